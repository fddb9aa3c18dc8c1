/*
 * Runs the company and user classes against a test database server that holds a local and a cloud
 * database. init() resets both and builds SQL_tools first, then the societe and utilisateur that
 * work through it. A test usually connects the local company, calls the store, then reads the rows
 * back with localValue, cloudValue and cloudCount, so that the stored data is judged along with
 * the return value. Some tests first break or stall the cloud, with renamed tables, a refused
 * port, a held lock or a silent listener, and check that local data stays and the failure is
 * reported.
 */
#include "store/adressedata.h"
#include "store/dbsettings.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "tests/store/companyfixture.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/logcapture.h"
#include "tests/support/noticelog.h"
#include "tests/support/testdbserver.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <optional>

using namespace CompanyFixture;

namespace
{
// Has to differ from the fixture's Login, because the tests tell the two companies' cloud rows
// apart by login.
const QString OtherLogin = QStringLiteral("1labo-martin");

// A second company already on the cloud, with one user: the rows this
// installation must never change.
uint addOtherCompanyOnCloud()
{
    // The latitude of 1 and the count of 5 are marks: later tests compare them to see that this
    // row was left alone. Returns 0 when the insert fails.
    if (!TestDbServer::execCloud(QStringLiteral("INSERT INTO societe (nom, login, type, mail, lat, nb_util) VALUES "
                                                "('Labo Martin', '%1', '1', 'labo@martin.example', 1, 5)")
                                     .arg(OtherLogin)))
        return 0;
    const uint id = cloudValue(QStringLiteral("idSocieteCloud"), QStringLiteral("societe"),
        QStringLiteral("WHERE login = '%1'").arg(OtherLogin))
                        .toUInt();
    TestDbServer::execCloud(
        QStringLiteral("INSERT INTO utilisateur (nom, prenom, telephone, idSocieteCloud, mail) VALUES ('Martin', "
                       "'Luc', 'Mr.', %1, 'luc@martin.example')")
            .arg(id));
    return id;
}
} // namespace

// The company and its users on the cloud: registration, synchronisation,
// address, counters and lookups, with a reachable and an unreachable cloud.
class tst_CloudCompany : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs without a server.
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    void init();
    // Runs after each test, also one that a failed check left early. The user and company were
    // built with the SQL_tools pointer, so they go before it.
    void cleanup()
    {
        user.reset();
        company.reset();
        sql.reset();
    }

    void registerCompanyIsIdempotent();
    void registerOnGuiThreadClosesCloud();
    void registerTakesExistingLogin();
    void failedLookupNeverInserts();
    void missingLocalRowRegistersNothing();
    void syncIsIdempotentAndExact();
    void syncLeavesOtherCompanies();
    void addressOnCloudNeedsOwnLogin();
    void cloudCounters();
    void heldAddressKeptAndSentAtTheNextCheck();
    void registerUserIsIdempotent();
    void unknownLoginMakesNoOrphanUser();
    void syncUserWithoutPassword();
    void userOfAnotherCompanyIsNotChanged();
    void fullName_data();
    void fullName();
    void lookupsTellNoRowFromFailure();
    void unreachableCloudLeavesLocalData();
    void registrationGivesUpByItsDeadline_data();
    void registrationGivesUpByItsDeadline();

private:
    bool connectCompany();
    uint addAndLoadUser();

    // Declared first and so destroyed last, after the two objects that were given its pointer.
    QScopedPointer<SQL_tools> sql;
    QScopedPointer<societe> company;
    QScopedPointer<utilisateur> user;
};

void tst_CloudCompany::init()
{
    // The settings are in place before SQL_tools is built; tests that change the cloud port later
    // have to build a new one.
    TestDbServer::applySettings();
    QVERIFY(TestDbServer::resetLocal());
    QVERIFY(TestDbServer::resetCloud());
    // Makes the account without a societe row, so a test that registers the company sees the cloud
    // count go from 0 to 1.
    QVERIFY(TestDbServer::addCloudAccount(Login, Credential));
    sql.reset(new SQL_tools);
    company.reset(new societe(sql.data()));
    user.reset(new utilisateur(sql.data()));
}

// Adds the fixture's company to the local database and loads it into the company object. Most
// tests start with it, since registration and user creation need company->idSociete. The
// connection is not tried when the row can't be added.
bool tst_CloudCompany::connectCompany()
{
    return addCompany(*sql) && company->connectSociete();
}

// Needs connectCompany() first, for the company id the user is attached to. load(1) reaches the
// new user because init() reset the local database and no other was added. Returns 0 if either
// step fails.
uint tst_CloudCompany::addAndLoadUser()
{
    if (!user->addLocal(QStringLiteral("Dupont"), QStringLiteral("Anne"), QStringLiteral("Dr."), company->idSociete))
        return 0;
    return user->load(1) ? user->idUtilisateur : 0;
}

// The first call must insert one cloud row and store its id both in memory and in the local row;
// the second must return that same id without inserting, and neither may raise a notice.
void tst_CloudCompany::registerCompanyIsIdempotent()
{
    QVERIFY(connectCompany());
    NoticeLog answers(company.data());
    const uint id = company->registerOnCloud();
    QVERIFY(id != 0);
    QCOMPARE(company->idCloud, id);
    QCOMPARE(localValue(QStringLiteral("idCloud")).toUInt(), id);
    const QString where = QStringLiteral("WHERE idSocieteCloud = %1").arg(id);
    QCOMPARE(cloudValue(QStringLiteral("login"), QStringLiteral("societe"), where).toString(), Login);
    QCOMPARE(cloudValue(QStringLiteral("nom"), QStringLiteral("societe"), where).toString(), Nom);
    // Coordinates are stored as whole millionths of a degree: 48856614 stands for 48.856614.
    QCOMPARE(cloudValue(QStringLiteral("lat"), QStringLiteral("societe"), where).toInt(), 48856614);
    QCOMPARE(cloudValue(QStringLiteral("lon"), QStringLiteral("societe"), where).toInt(), 2352221);
    // Read as a double, so a float widened on its way to the cloud would fail here: 1.201f is
    // about 1.2009999752.
    QCOMPARE(cloudValue(QStringLiteral("version"), QStringLiteral("societe"), where).toDouble(), 1.201);
    QCOMPARE(cloudValue(QStringLiteral("date_inscription"), QStringLiteral("societe"), where).toDateTime(),
        localValue(QStringLiteral("date")).toDateTime());
    QVERIFY(!sql->isCloudOpen());

    QCOMPARE(company->registerOnCloud(), id);
    QCOMPARE(cloudCount(QStringLiteral("societe")), 1);
    QCOMPARE(answers.notices.size(), 0);
}

// Calls SQL_tools directly, without the societe object, and checks that the connection is closed
// again on this thread.
void tst_CloudCompany::registerOnGuiThreadClosesCloud()
{
    QVERIFY(connectCompany());
    LogCapture log;
    const uint id = sql->registerSocieteOnCloud(company->idSociete);
    QVERIFY(id != 0);
    QVERIFY(!sql->isCloudOpen());
    // A closed cloud would also be seen if it had never been opened here, so the log has to show
    // both the opening and the closing.
    QVERIFY(log.contains(QStringLiteral("-> db : Cloud on")));
    QVERIFY(log.contains(QStringLiteral("-> db : Cloud off")));
    // The lookup answers with two texts, the cloud id and the version.
    QCOMPARE(sql->getCloudSocieteByLogin(), QStringList({ QString::number(id), QStringLiteral("1.201") }));
}

// When the login already has a cloud row, registration adopts its id instead of inserting a second
// one. The other company is added first so that the lookup has a wrong row to pick.
void tst_CloudCompany::registerTakesExistingLogin()
{
    QVERIFY(connectCompany());
    QVERIFY(addOtherCompanyOnCloud() != 0);
    // The name differs from the fixture's Nom on purpose: if registration overwrote the row, the
    // last check would show it.
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO societe (nom, login) VALUES ('Cabinet Dupont (cloud)', '%1')").arg(Login)));
    const uint existing = cloudValue(
        QStringLiteral("idSocieteCloud"), QStringLiteral("societe"), QStringLiteral("WHERE login = '%1'").arg(Login))
                              .toUInt();
    QCOMPARE(company->registerOnCloud(), existing);
    QCOMPARE(localValue(QStringLiteral("idCloud")).toUInt(), existing);
    // The other company and the row inserted above; a third would mean that registration inserted
    // one.
    QCOMPARE(cloudCount(QStringLiteral("societe")), 2);
    // Nothing was written to the existing row.
    QCOMPARE(cloudValue(QStringLiteral("nom"), QStringLiteral("societe"),
                 QStringLiteral("WHERE idSocieteCloud = %1").arg(existing))
                 .toString(),
        QStringLiteral("Cabinet Dupont (cloud)"));
}

// A lookup that fails is not the same as one that finds no row. Taking the error for "not
// registered" could add a duplicate company, so registration must stop, return 0 and leave both
// ids at 0.
void tst_CloudCompany::failedLookupNeverInserts()
{
    QVERIFY(connectCompany());
    company->idCloud = 0;
    // With the column renamed, a search by login is an SQL error and not an empty result. The
    // default lets a row without a login still be inserted, so the renamed column itself does not
    // prevent one.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("ALTER TABLE societe CHANGE login login_away VARCHAR(128) NOT "
                                                   "NULL DEFAULT ''")));
    NoticeLog answers(company.data());
    const uint id = company->registerOnCloud();
    // The column is put back before the results are compared, because a failed QCOMPARE leaves the
    // function at once.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("ALTER TABLE societe CHANGE login_away login VARCHAR(128) NOT "
                                                   "NULL")));
    QCOMPARE(id, 0u);
    QCOMPARE(cloudCount(QStringLiteral("societe")), 0);
    QCOMPARE(company->idCloud, 0u);
    QCOMPARE(localValue(QStringLiteral("idCloud")).toUInt(), 0u);
    QCOMPARE(answers.notices.size(), 1);
    QCOMPARE(answers.notices.first().title, QStringLiteral("Attention"));
    QVERIFY(!sql->isCloudOpen());
}

// Neither id has a local row. With nothing to copy, registration returns 0 and must not create an
// empty cloud row.
void tst_CloudCompany::missingLocalRowRegistersNothing()
{
    QVERIFY(connectCompany());
    QCOMPARE(sql->registerSocieteOnCloud(company->idSociete + 10), 0u);
    QCOMPARE(cloudCount(QStringLiteral("societe")), 0);
    QCOMPARE(sql->registerUtilisateurOnCloud(42), 0u);
    QCOMPARE(cloudCount(QStringLiteral("utilisateur")), 0);
}

// Name, mail, latitude and version are changed on the object, the user count in the local row. The
// cloud must end up with all of them exactly, while values that were not touched, such as the
// longitude, stay the same.
void tst_CloudCompany::syncIsIdempotentAndExact()
{
    QVERIFY(connectCompany());
    const uint id = company->registerOnCloud();
    QVERIFY(id != 0);
    company->nom = QStringLiteral("Cabinet Dupont-Durand");
    company->mail = QStringLiteral("accueil@dupont.example");
    // The count goes as this computer's row holds it, whatever memory holds.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE societe SET nb_util = 4")));
    // Differs from the 4 just written to the local row, so the check for 4 below shows which of
    // the two was sent.
    company->nb_util = 5;
    // A negative latitude goes from millionths to degrees and back: -33868821 becomes -33.868821
    // and has to return without being off by one.
    company->lat = kvMicroToDegrees(-33868821);
    company->setVersion(1.3f);
    QVERIFY(company->syncCloudFromLocal());
    // The row already holds these values the second time; the call must still succeed and must not
    // add a row.
    QVERIFY(company->syncCloudFromLocal());
    QVERIFY(!sql->isCloudOpen());
    QCOMPARE(cloudCount(QStringLiteral("societe")), 1);
    const QString where = QStringLiteral("WHERE idSocieteCloud = %1").arg(id);
    QCOMPARE(cloudValue(QStringLiteral("nom"), QStringLiteral("societe"), where).toString(),
        QStringLiteral("Cabinet Dupont-Durand"));
    QCOMPARE(cloudValue(QStringLiteral("mail"), QStringLiteral("societe"), where).toString(),
        QStringLiteral("accueil@dupont.example"));
    QCOMPARE(cloudValue(QStringLiteral("nb_util"), QStringLiteral("societe"), where).toUInt(), 4u);
    QCOMPARE(cloudValue(QStringLiteral("lat"), QStringLiteral("societe"), where).toInt(), -33868821);
    QCOMPARE(cloudValue(QStringLiteral("lon"), QStringLiteral("societe"), where).toInt(), 2352221);
    // 1.3f is about 1.2999999523 as a double, so this passes only if the version reaches the cloud
    // as the decimal 1.3.
    QCOMPARE(cloudValue(QStringLiteral("version"), QStringLiteral("societe"), where).toDouble(), 1.3);
    QCOMPARE(cloudValue(QStringLiteral("date_inscription"), QStringLiteral("societe"), where).toDateTime(),
        localValue(QStringLiteral("date")).toDateTime());
    QVERIFY(cloudValue(QStringLiteral("derniere_connection"), QStringLiteral("societe"), where).toDateTime().isValid());
}

// The call succeeds although the id in memory belongs to the other company, so the return value
// proves nothing here. The other row is read back: its name must still be Labo Martin and its
// count 5.
void tst_CloudCompany::syncLeavesOtherCompanies()
{
    QVERIFY(connectCompany());
    const uint other = addOtherCompanyOnCloud();
    QVERIFY(company->registerOnCloud() != 0);
    company->idCloud = other; // even a wrong id in memory cannot reach another row
    QVERIFY(company->syncCloudFromLocal());
    const QString where = QStringLiteral("WHERE idSocieteCloud = %1").arg(other);
    QCOMPARE(
        cloudValue(QStringLiteral("nom"), QStringLiteral("societe"), where).toString(), QStringLiteral("Labo Martin"));
    QCOMPARE(cloudValue(QStringLiteral("nb_util"), QStringLiteral("societe"), where).toUInt(), 5u);
}

// Writes the same address twice: first with the other company's cloud id, then through the company
// itself. The first call reports success for the local row but must leave the other cloud row
// alone; the second must reach the company's own row.
void tst_CloudCompany::addressOnCloudNeedsOwnLogin()
{
    QVERIFY(connectCompany());
    const uint other = addOtherCompanyOnCloud();
    const uint own = company->registerOnCloud();
    const AdresseData values = { QStringLiteral("<r/>"), QStringLiteral("France"), QStringLiteral("Lyon"),
        QStringLiteral("69001"), QStringLiteral("1 place"), QStringLiteral("45.767299"), QStringLiteral("4.834329"),
        QStringLiteral("lyon-1") };
    QVERIFY(sql->setSocieteAdresse(values, other)); // the local row is written
    QVERIFY(!sql->isCloudOpen());
    QCOMPARE(localValue(QStringLiteral("ville")).toString(), QStringLiteral("Lyon"));
    // Still the 1 it was inserted with; a stray write would have made it 45767299.
    QCOMPARE(cloudValue(QStringLiteral("lat"), QStringLiteral("societe"),
                 QStringLiteral("WHERE idSocieteCloud = %1").arg(other))
                 .toInt(),
        1);

    // This time the id is the company's own, set by registerOnCloud(). The coordinate texts are
    // turned into millionths, so "4.834329" is stored as 4834329.
    QVERIFY(company->saveAdresse(values));
    const QString where = QStringLiteral("WHERE idSocieteCloud = %1").arg(own);
    QCOMPARE(cloudValue(QStringLiteral("ville"), QStringLiteral("societe"), where).toString(), QStringLiteral("Lyon"));
    QCOMPARE(cloudValue(QStringLiteral("lat"), QStringLiteral("societe"), where).toInt(), 45767299);
    QCOMPARE(cloudValue(QStringLiteral("lon"), QStringLiteral("societe"), where).toInt(), 4834329);
    QCOMPARE(
        cloudValue(QStringLiteral("idPlace"), QStringLiteral("societe"), where).toString(), QStringLiteral("lyon-1"));
}

// The address saved while the cloud holds its company table: kept here at
// once, the caller's thread answering, told; marked until the next check
// that answers sends it, told again.
void tst_CloudCompany::heldAddressKeptAndSentAtTheNextCheck()
{
    // Holds the cloud id of the company whose address is waiting to be sent.
    const QString mark = QStringLiteral("Cloud/addressToSend");
    // Opens the settings anew on each call to read the current value. A missing key gives 0, which
    // therefore means that no address is waiting.
    const auto marked = [&mark] { return QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).value(mark).toUInt(); };
    // Settings outlive a test run, unlike the database rows, so a mark left behind by an earlier
    // run is removed first.
    QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).remove(mark);
    QVERIFY(connectCompany());
    const uint id = company->registerOnCloud();
    QVERIFY(id != 0);
    // Two listeners because the notices come from different objects: the company tells that the
    // address is held, SQL_tools that it was sent later. Both start after the registration, so
    // they count the address alone.
    NoticeLog companyTold(company.data());
    NoticeLog toolsTold(sql.data());
    const AdresseData values = { QStringLiteral("<r/>"), QStringLiteral("France"), QStringLiteral("Lille"),
        QStringLiteral("59000"), QStringLiteral("7 rue"), QStringLiteral("50.629250"), QStringLiteral("3.057256"),
        QStringLiteral("lille-7") };
    const QString where = QStringLiteral("WHERE idSocieteCloud = %1").arg(id);
    {
        // The lock lasts until the end of this block, so everything checked inside happens while
        // the cloud can't take the address.
        CloudTableLock lock(QStringLiteral("societe"));
        QVERIFY(lock.isLocked());
        GuiStallWatch stalls;
        // Returns true because the local row is written, even though the cloud has not taken the
        // address.
        QVERIFY(company->saveAdresse(values));
        // The longest time the event loop stood still during the save; waiting for the lock on
        // this thread would exceed the bound.
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QCOMPARE(localValue(QStringLiteral("ville")).toString(), QStringLiteral("Lille"));
        QCOMPARE(marked(), id);
        QCOMPARE(companyTold.notices.size(), 1);
        QVERIFY2(companyTold.notices.first().text.contains(QStringLiteral("adresse")),
            qPrintable(companyTold.notices.first().text));
    }
    // The lock is gone by now. result() waits for the check's own answer; the address may follow
    // after it, which is why the next comparison polls for up to 20 seconds.
    QVERIFY(sql->startCloudCheck(SQL_tools::CloudCheck::DatabaseOnly).result().isValid());
    QTRY_COMPARE_WITH_TIMEOUT(
        cloudValue(QStringLiteral("ville"), QStringLiteral("societe"), where).toString(), QStringLiteral("Lille"), 20000);
    QCOMPARE(cloudValue(QStringLiteral("lat"), QStringLiteral("societe"), where).toInt(), 50629250);
    QCOMPARE(cloudValue(QStringLiteral("idPlace"), QStringLiteral("societe"), where).toString(), QStringLiteral("lille-7"));
    QTRY_COMPARE(toolsTold.notices.size(), 1);
    QCOMPARE(toolsTold.notices.first().title, QStringLiteral("Adresse envoyée"));
    // A mark that stayed would have the address sent again at a later check.
    QCOMPARE(marked(), 0u);
    // Still the single notice from the save: the later sending is not announced through the
    // company.
    QCOMPARE(companyTold.notices.size(), 1);
}

// Raises and lowers the user count and compares the object, the local row and the cloud after the
// changes: 2 + 1 = 3, then two decrements give 1. The other company's 5 shows that the cloud
// update is limited to one row.
void tst_CloudCompany::cloudCounters()
{
    QVERIFY(connectCompany());
    const uint other = addOtherCompanyOnCloud();
    const uint id = company->registerOnCloud();
    QVERIFY(company->syncCloudFromLocal()); // cloud nb_util = 2
    QVERIFY(company->incrementNbUtil());
    QCOMPARE(company->nb_util, 3u);
    QCOMPARE(localValue(QStringLiteral("nb_util")).toUInt(), 3u);
    const QString where = QStringLiteral("WHERE idSocieteCloud = %1").arg(id);
    QCOMPARE(cloudValue(QStringLiteral("nb_util"), QStringLiteral("societe"), where).toUInt(), 3u);
    QVERIFY(company->decrementNbUtil());
    QVERIFY(company->decrementNbUtil());
    QCOMPARE(company->nb_util, 1u);
    QCOMPARE(cloudValue(QStringLiteral("nb_util"), QStringLiteral("societe"), where).toUInt(), 1u);
    QCOMPARE(cloudValue(QStringLiteral("nb_util"), QStringLiteral("societe"),
                 QStringLiteral("WHERE idSocieteCloud = %1").arg(other))
                 .toUInt(),
        5u);
    QVERIFY(!sql->isCloudOpen());
}

// Follows the company's registration pattern for a user: one insert, the id kept in memory and in
// the local row, and the same id on a repeated call. The company must be registered first, as its
// cloud id links the user to it.
void tst_CloudCompany::registerUserIsIdempotent()
{
    QVERIFY(connectCompany());
    const uint idSocieteCloud = company->registerOnCloud();
    QVERIFY(addAndLoadUser() != 0);
    const uint id = user->registerOnCloud(idSocieteCloud);
    QVERIFY(id != 0);
    QCOMPARE(user->idCloud, id);
    QCOMPARE(localValue(QStringLiteral("idCloud"), QStringLiteral("utilisateur")).toUInt(), id);
    const QString where = QStringLiteral("WHERE idUtilisateurCloud = %1").arg(id);
    QCOMPARE(
        cloudValue(QStringLiteral("idSocieteCloud"), QStringLiteral("utilisateur"), where).toUInt(), idSocieteCloud);
    QCOMPARE(
        cloudValue(QStringLiteral("nom"), QStringLiteral("utilisateur"), where).toString(), QStringLiteral("Dupont"));
    // The column named telephone holds the user's title, here "Dr.", not a phone number.
    QCOMPARE(cloudValue(QStringLiteral("telephone"), QStringLiteral("utilisateur"), where).toString(),
        QStringLiteral("Dr."));
    QCOMPARE(user->registerOnCloud(idSocieteCloud), id);
    QCOMPARE(cloudCount(QStringLiteral("utilisateur")), 1);
    QVERIFY(!sql->isCloudOpen());

    // A cloud row that went away is made again.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("DELETE FROM utilisateur")));
    const uint again = user->registerOnCloud(idSocieteCloud);
    // A different id shows that a new row was inserted; the id still stored locally was not simply
    // returned.
    QVERIFY(again != 0 && again != id);
    QCOMPARE(cloudCount(QStringLiteral("utilisateur")), 1);
}

void tst_CloudCompany::unknownLoginMakesNoOrphanUser()
{
    QVERIFY(connectCompany()); // the account exists, the company row does not
    QVERIFY(addAndLoadUser() != 0);
    // 0 is what the company's cloud id is before registration. A user inserted now would belong to
    // no company, so nothing may be written on either side.
    QCOMPARE(user->registerOnCloud(0), 0u);
    QCOMPARE(user->idCloud, 0u);
    QCOMPARE(cloudCount(QStringLiteral("utilisateur")), 0);
    QCOMPARE(localValue(QStringLiteral("idCloud"), QStringLiteral("utilisateur")).toUInt(), 0u);
}

// Synchronises a user whose mail account has a password. The mail settings must reach the cloud,
// but the password must appear neither in its rows nor in the log.
void tst_CloudCompany::syncUserWithoutPassword()
{
    QVERIFY(connectCompany());
    const uint idSocieteCloud = company->registerOnCloud();
    QVERIFY(addAndLoadUser() != 0);
    const uint id = user->registerOnCloud(idSocieteCloud);
    const QString password = QStringLiteral("mdp-tres-secret");
    // The server is left empty here, yet the cloud is expected to hold smtp.dupont.example: it is
    // derived from the mail address by putting "smtp." before its domain.
    QVERIFY(user->setMail(QStringLiteral("anne@dupont.example"), password, QString(), 1));
    // Capturing starts after setMail(), so the log check covers the two synchronisations.
    LogCapture log;
    QVERIFY(user->syncCloud(idSocieteCloud));
    QVERIFY(user->syncCloud(idSocieteCloud));
    QVERIFY(!sql->isCloudOpen());
    QCOMPARE(cloudCount(QStringLiteral("utilisateur")), 1);
    const QString where = QStringLiteral("WHERE idUtilisateurCloud = %1").arg(id);
    QCOMPARE(cloudValue(QStringLiteral("mail"), QStringLiteral("utilisateur"), where).toString(),
        QStringLiteral("anne@dupont.example"));
    QCOMPARE(cloudValue(QStringLiteral("mailServer"), QStringLiteral("utilisateur"), where).toString(),
        QStringLiteral("smtp.dupont.example"));
    QCOMPARE(cloudValue(QStringLiteral("mailType"), QStringLiteral("utilisateur"), where).toInt(), 1);
    QCOMPARE(cloudValue(QStringLiteral("date_inscription"), QStringLiteral("utilisateur"), where).toDateTime(),
        localValue(QStringLiteral("date"), QStringLiteral("utilisateur")).toDateTime());
    // Nowhere on the cloud, nowhere in the log.
    QSqlQuery all(TestDbServer::adminDatabase());
    // Selects every column instead of naming some, so the password would be found wherever it was
    // written, also in a column added later.
    QVERIFY(all.exec(QStringLiteral("SELECT * FROM %1.utilisateur").arg(TestDbServer::cloudDatabaseName())));
    while (all.next())
        for (int i = 0; i < all.record().count(); ++i)
            QVERIFY(!all.value(i).toString().contains(QStringLiteral("secret")));
    for (const QString& line : log.messages())
        QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
}

// Calls the update with the id of another company's user. The statement runs and returns true but
// must match no row, so the proof is the unchanged row and not the return value.
void tst_CloudCompany::userOfAnotherCompanyIsNotChanged()
{
    QVERIFY(connectCompany());
    const uint idSocieteCloud = company->registerOnCloud();
    const uint other = addOtherCompanyOnCloud();
    const uint foreignUser = cloudValue(QStringLiteral("idUtilisateurCloud"), QStringLiteral("utilisateur"),
        QStringLiteral("WHERE idSocieteCloud = %1").arg(other))
                                 .toUInt();
    QVERIFY(foreignUser != 0);
    // Position 3 carries this company's cloud id. If the update matched, the user would be renamed
    // and moved to this company, which the two comparisons below would show.
    const QStringList values
        = { QStringLiteral("Pirate"), QStringLiteral("X"), QString(), QString::number(idSocieteCloud),
              QStringLiteral("1"), QStringLiteral("x@x.example"), QString(), QStringLiteral("0") };
    QVERIFY(sql->updateCloudUtilisateur(values, QDateTime::currentDateTimeUtc(), foreignUser));
    const QString where = QStringLiteral("WHERE idUtilisateurCloud = %1").arg(foreignUser);
    QCOMPARE(
        cloudValue(QStringLiteral("nom"), QStringLiteral("utilisateur"), where).toString(), QStringLiteral("Martin"));
    QCOMPARE(cloudValue(QStringLiteral("idSocieteCloud"), QStringLiteral("utilisateur"), where).toUInt(), other);
    QVERIFY(!sql->updateCloudUtilisateur(values.mid(0, 5), QDateTime(), foreignUser)); // short list refused
}

// Title and first name are each followed by a space when present and leave none behind when empty.
// The last name is simply appended, so an empty one leaves the trailing space in "Dr. F ".
void tst_CloudCompany::fullName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prenom");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all") << "Dr."
                         << "F"
                         << "N"
                         << "Dr. F N";
    QTest::newRow("no title") << ""
                              << "F"
                              << "N"
                              << "F N";
    QTest::newRow("no first name") << "Dr."
                                   << ""
                                   << "N"
                                   << "Dr. N";
    QTest::newRow("no name") << "Dr."
                             << "F"
                             << ""
                             << "Dr. F ";
}

void tst_CloudCompany::fullName()
{
    QFETCH(QString, title);
    QFETCH(QString, prenom);
    QFETCH(QString, nom);
    QFETCH(QString, expected);
    QVERIFY(connectCompany());
    // The id is given as 9 so that the lookups can ask for it, and the title goes into the
    // telephone column. No company is set, as these lookups go by the user id alone.
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, telephone) VALUES (9, '%1', '%2', "
                       "'%3')")
            .arg(nom, prenom, title)));
    QCOMPARE(sql->getCloudUtilisateurFullName(9), expected);
    QCOMPARE(sql->getCloudUtilisateurName(9), QStringList({ nom, prenom }));
    // The same row in three shapes: one joined text, name and first name, then both with the
    // title.
    QCOMPARE(sql->getCloudUtilisateur(9), QStringList({ nom, prenom, title }));
    QVERIFY(!sql->isCloudOpen());
}

// First asks for rows that don't exist, then repeats two lookups while their tables are renamed
// away. For a mail, no row gives an empty text and a failure gives "error"; for a user's name, no
// row gives two empty texts and a failure an empty list.
void tst_CloudCompany::lookupsTellNoRowFromFailure()
{
    QVERIFY(connectCompany());
    const uint other = addOtherCompanyOnCloud();
    QCOMPARE(sql->getCloudSocieteMail(other), QStringLiteral("labo@martin.example"));
    QCOMPARE(sql->getCloudSocieteMail(other + 100), QString());
    QCOMPARE(sql->getCloudUtilisateurFullName(999), QString());
    QCOMPARE(sql->getCloudUtilisateurName(999), QStringList({ QString(), QString() }));
    QCOMPARE(sql->getCloudUtilisateur(999), QStringList({ QString(), QString(), QString() }));
    // The company was never registered in this test, so its own login has no row: id and version
    // are both "0".
    QCOMPARE(sql->getCloudSocieteByLogin(), QStringList({ QStringLiteral("0"), QStringLiteral("0") }));

    // A statement that fails is told apart where the callers need it.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("RENAME TABLE societe TO societe_away")));
    QVERIFY(TestDbServer::execCloud(QStringLiteral("RENAME TABLE utilisateur TO utilisateur_away")));
    // The answers are only stored while the tables are away. They are compared after the names are
    // restored, as a failed check would leave the function before that.
    const QString mail = sql->getCloudSocieteMail(other);
    const QStringList name = sql->getCloudUtilisateurName(1);
    QVERIFY(TestDbServer::execCloud(QStringLiteral("RENAME TABLE societe_away TO societe")));
    QVERIFY(TestDbServer::execCloud(QStringLiteral("RENAME TABLE utilisateur_away TO utilisateur")));
    QCOMPARE(mail, QStringLiteral("error"));
    QVERIFY(name.isEmpty());
    QVERIFY(!sql->isCloudOpen());
}

// Goes through registration, synchronisation, address and lookups with a cloud that refuses
// connections. Each call must return its failure value and leave the local rows usable.
void tst_CloudCompany::unreachableCloudLeavesLocalData()
{
    // Port 1 of loopback refuses every connection.
    {
        // The block ends the QSettings object, which writes the port out before SQL_tools is built
        // again.
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        settings.setValue(DbSettings::KeyCloudPort, 1);
    }
    user.reset();
    company.reset();
    sql.reset(); // the connection names are taken until the old one goes
    sql.reset(new SQL_tools);
    company.reset(new societe(sql.data()));
    user.reset(new utilisateur(sql.data()));
    QVERIFY(connectCompany());
    QVERIFY(addAndLoadUser() != 0);

    NoticeLog answers(company.data());
    QCOMPARE(company->registerOnCloud(), 0u);
    // Counted right after the registration, so the single notice belongs to it and not to the
    // calls that follow.
    QCOMPARE(answers.notices.size(), 1);
    QCOMPARE(company->idCloud, 0u);
    QVERIFY(!company->syncCloudFromLocal());
    QCOMPARE(user->registerOnCloud(0), 0u);
    QVERIFY(!user->syncCloud(0));
    QVERIFY(!sql->incrementCloudNbUtil());

    // A cloud id other than 0 makes the company look registered, so saving the address has a cloud
    // row to aim for. The save must still succeed on the strength of the local row.
    company->idCloud = 12; // as if registered earlier
    const AdresseData values = { QStringLiteral("<r/>"), QStringLiteral("France"), QStringLiteral("Nantes"),
        QStringLiteral("44000"), QStringLiteral("5 quai"), QStringLiteral("47.218371"), QStringLiteral("-1.553621"),
        QStringLiteral("n-1") };
    QVERIFY(company->saveAdresse(values));
    QCOMPARE(localValue(QStringLiteral("lon")).toInt(), -1553621);

    QCOMPARE(sql->getCloudSocieteMail(12), QStringLiteral("error"));
    // These are the same answers as for a missing row, so a caller can't recognise a failure from
    // this lookup; the mail and name lookups around it can be told apart.
    QCOMPARE(sql->getCloudSocieteByLogin(), QStringList({ QStringLiteral("0"), QStringLiteral("0") }));
    QVERIFY(sql->getCloudUtilisateurName(1).isEmpty());
    QCOMPARE(sql->getCloudUtilisateurFullName(1), QString());
    QCOMPARE(sql->getCloudUtilisateur(1), QStringList({ QString(), QString(), QString() }));
    QVERIFY(!sql->isCloudOpen());

    // The local rows are as they were.
    QCOMPARE(sql->countSocietes(), 1u);
    QCOMPARE(localValue(QStringLiteral("nom")).toString(), Nom);
    // The 12 was set in memory alone; saving the address must not have written it to the local
    // row.
    QCOMPARE(localValue(QStringLiteral("idCloud")).toUInt(), 0u);
    QCOMPARE(sql->countUtilisateurs(), 1u);
    QCOMPARE(localValue(QStringLiteral("idCloud"), QStringLiteral("utilisateur")).toUInt(), 0u);
    QCOMPARE(cloudCount(QStringLiteral("societe")), 0);
}

// The two rows stall at different points: the first while the connection is being opened, the
// second on a statement after a normal login.
void tst_CloudCompany::registrationGivesUpByItsDeadline_data()
{
    QTest::addColumn<bool>("silentListener");
    QTest::newRow("a listener that never speaks") << true;
    QTest::newRow("the company table locked") << false;
}

// A cloud that stalls: the registration runs while the caller's events do,
// is given up by its deadline with the notice, and the one left running is
// taken by the next call once the cloud answers, never started twice.
void tst_CloudCompany::registrationGivesUpByItsDeadline()
{
    QFETCH(bool, silentListener);
    // The system accepts connections on a listening port, but nothing here ever sends a byte, so
    // the database client keeps waiting for the server's greeting.
    QTcpServer silent;
    // Optional because just one of the two rows takes the lock, while it has to last beyond the
    // branch that creates it.
    std::optional<CloudTableLock> lock;
    if (silentListener) {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        settings.setValue(DbSettings::KeyCloudPort, silent.serverPort());
    } else {
        lock.emplace(QStringLiteral("societe"));
        QVERIFY(lock->isLocked());
    }
    // The old objects go first to free their connection names, then new ones pick up the changed
    // port. The user is not built again because this test doesn't use one.
    user.reset();
    company.reset();
    sql.reset();
    sql.reset(new SQL_tools);
    company.reset(new societe(sql.data()));
    QVERIFY(connectCompany());

    // Shortens the deadline to one second. It is a static setting shared by all companies, so the
    // guard below restores the default even when a check fails and leaves early.
    societe::setRegistrationDeadlineMs(1000);
    const auto deadline
        = qScopeGuard([] { societe::setRegistrationDeadlineMs(societe::DefaultRegistrationDeadlineMs); });
    NoticeLog answers(company.data());
    QSignalSpy starts(sql->progress(), &KvProgress::loadingStart);
    QSignalSpy stops(sql->progress(), &KvProgress::loadingStop);
    bool returned = false;
    bool firedWhileRegistering = false;
    // Fires only when events are processed. If that happens inside registerOnCloud(), returned is
    // still false and the flag becomes true; if the call blocked the thread, the timer would fire
    // later and the flag would stay false.
    QTimer::singleShot(0, [&] { firedWhileRegistering = !returned; });
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(company->registerOnCloud(), 0u);
    returned = true;
    const qint64 took = clock.elapsed();
    QVERIFY(firedWhileRegistering);
    // The lower bound shows that the call waited for its deadline of 1000 ms, with some room for
    // timer precision; the upper one shows that it did not wait for the cloud.
    QVERIFY2(took >= 900 && took < 5000, qPrintable(QString::number(took)));
    // One start and one stop: the progress display must also end when the registration is given
    // up.
    QCOMPARE(starts.size(), 1);
    QCOMPARE(stops.size(), 1);
    QVERIFY(log.contains(QStringLiteral("cloud registration given up")));
    QCOMPARE(answers.notices.size(), 1);
    QCOMPARE(answers.notices.first().title, QStringLiteral("Attention"));
    QVERIFY(answers.notices.first().text.contains(QStringLiteral("dès que le cloud répondra")));
    QCOMPARE(company->idCloud, 0u);

    if (silentListener) {
        // The registration left running ends as the line drops.
        silent.close();
        return;
    }
    QVERIFY(lock->unlock());
    // No further call is made between the unlock and this wait, so the id can only come from the
    // registration that was left running.
    QTRY_VERIFY_WITH_TIMEOUT(localValue(QStringLiteral("idCloud")).toUInt() != 0, 20000);
    // The company object still has 0 in memory here. This call takes over the finished
    // registration's id, and the single cloud row below shows that it did not insert another.
    QVERIFY(company->ensureOnCloud());
    QCOMPARE(company->idCloud, localValue(QStringLiteral("idCloud")).toUInt());
    QCOMPARE(cloudCount(QStringLiteral("societe")), 1);
    // The user count goes with the registration.
    QCOMPARE(cloudValue(QStringLiteral("nb_util"), QStringLiteral("societe")).toUInt(), 2u);
    QCOMPARE(cloudCount(QStringLiteral("installLog")), 1);
}

// Provides the application object whose event loop the timers, notices and polling waits rely on.
QTEST_MAIN(tst_CloudCompany)
#include "tst_cloudcompany.moc"
