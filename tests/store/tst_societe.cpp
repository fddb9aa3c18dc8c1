/*
 * Checks how the local company record moves between its database row, the members of a societe
 * object and the shared SQL_tools object. Before each test the fixture fills sql for a fresh local
 * database; a test then usually inserts a row, loads it with connectSociete(), calls one operation
 * and compares the members with the row as the database holds it. Both sides are read because some
 * operations change the row alone while others change row and members together. Signal spies on
 * sql->progress() and captured log lines cover the progress reports and what reaches the log.
 */
#include "store/adressedata.h"
#include "store/secretstore.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "tests/store/companyfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace CompanyFixture;

// The local company record: load, create, change, counters and address.
class tst_Societe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    // QtTest runs this before each data row as well as before each plain test, so a company
    // inserted for one row is gone before the next. connectSociete() depends on that, since it
    // refuses a table holding more than one company.
    void init() { QVERIFY(freshLocal(sql)); }
    void cleanup() { sql.reset(); }

    void degreesToMicro_data();
    void degreesToMicro();
    void connectRefusesOtherThanOneRow_data();
    void connectRefusesOtherThanOneRow();
    void connectLoadsTheRow();
    void addLocalStoresCredentialProtected();
    void legacyClearCredentialIsProtectedOnConnect();
    void foreignCredentialLoadsEmpty();
    void coordinatesRoundTrip_data();
    void coordinatesRoundTrip();
    void updateLocalChangesRowNotMembers();
    void setVersionWritesRow();
    void versionBeforeLoadIsMinusOne();
    void incrementWithoutCloud();
    void decrementFailureLeavesCount();
    void countUtilisateurs();
    void saveAdresseLocalOnly();
    void setAdresseFailureLeavesMembers();
    void counterStatementsMatchById();
    void polledWaitReportsProgress();
    void blockingWaitIsSilent();

private:
    // Filled by freshLocal() and destroyed in cleanup(). The societe objects keep the bare pointer
    // from sql.data(); they are locals of the test functions, so they are gone before cleanup()
    // deletes what they point to.
    QScopedPointer<SQL_tools> sql;
};

void tst_Societe::degreesToMicro_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("micro");
    QTest::newRow("paris") << "48.856614" << 48856614;
    QTest::newRow("negative") << "-3.25" << -3250000;
    QTest::newRow("truncated toward zero") << "12.3456789" << 12345678;
    QTest::newRow("negative truncated toward zero") << "-12.3456789" << -12345678;
    QTest::newRow("one millionth") << "0.000001" << 1;
    // The same value as the row above, in the form QString::number() gives a double this small by
    // default, so text produced that way must be read too.
    QTest::newRow("exponent") << "1e-06" << 1;
    QTest::newRow("edge of the world") << "-179.999999" << -179999999;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
}

// After the text is read, the integer goes through text and through double and must come back
// unchanged. Truncation makes this delicate: a product such as 12.345678 times a million can land
// just under the whole number, and a plain cut would then lose one millionth.
void tst_Societe::degreesToMicro()
{
    QFETCH(QString, text);
    QFETCH(int, micro);
    QCOMPARE(kvDegreesTextToMicro(text), micro);
    QCOMPARE(kvDegreesTextToMicro(kvMicroToDegreesText(micro)), micro);
    QCOMPARE(kvDegreesToMicro(kvMicroToDegrees(micro)), micro);
}

// None and two are the nearest row counts on either side of the one that is accepted.
void tst_Societe::connectRefusesOtherThanOneRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0;
    QTest::newRow("two") << 2;
}

void tst_Societe::connectRefusesOtherThanOneRow()
{
    QFETCH(int, rows);
    for (int i = 0; i < rows; ++i)
        QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO societe (nom) VALUES ('S%1')").arg(i)));
    societe company(sql.data());
    // A marker: a refused load that cleared or filled the members would overwrite it.
    company.nom = QStringLiteral("unchanged");
    QSignalSpy start(sql->progress(), &KvProgress::loadingStart);
    QSignalSpy inc(sql->progress(), &KvProgress::loadingInc);
    QSignalSpy stop(sql->progress(), &KvProgress::loadingStop);
    LogCapture log;
    QVERIFY(!company.connectSociete());
    QVERIFY(log.contains(QStringLiteral("connection impossible numbe rof societe in local DB is wrong")));
    // Counts cannot be negative, so a zero sum means that none of the three signals fired. The
    // refusal comes before any progress is announced, and no progress display is left waiting for
    // its stop.
    QCOMPARE(start.count() + inc.count() + stop.count(), 0);
    QCOMPARE(company.nom, QStringLiteral("unchanged"));
}

void tst_Societe::connectLoadsTheRow()
{
    QVERIFY(addCompany(*sql));
    societe company(sql.data());
    QSignalSpy start(sql->progress(), &KvProgress::loadingStart);
    QSignalSpy stop(sql->progress(), &KvProgress::loadingStop);
    QVERIFY(company.connectSociete());
    // One start and one stop for the whole load, however many statements it runs, so a progress
    // display opens and closes once.
    QCOMPARE(start.count(), 1);
    QCOMPARE(stop.count(), 1);
    QCOMPARE(company.nom, Nom);
    QCOMPARE(company.complement_nom, QStringLiteral("Dr Dupont & associés"));
    QCOMPARE(company.description, QStringLiteral("Cabinet dentaire"));
    QCOMPARE(company.telephone, QStringLiteral("0102030405"));
    QCOMPARE(company.adresse, QStringLiteral("3 rue de la Paix"));
    QCOMPARE(company.code_postal, QStringLiteral("75002"));
    QCOMPARE(company.ville, QStringLiteral("Paris"));
    QCOMPARE(company.pays, QStringLiteral("France"));
    QCOMPARE(company.idPlace, QStringLiteral("place-1"));
    QCOMPARE(company.rawAdresseData, QStringLiteral("<xml/>"));
    QCOMPARE(company.nb_util, 2u);
    QCOMPARE(company.idCloud, 0u);
    QCOMPARE(company.login, Login);
    QCOMPARE(company.type, QStringLiteral("0"));
    QCOMPARE(company.marketURL, QStringLiteral("https://dupont.example"));
    QCOMPARE(company.mail, QStringLiteral("contact@dupont.example"));
    QCOMPARE(company.getMail(), company.mail);
    // QCOMPARE compares floats with a small relative tolerance, so the trip through the database
    // column does not have to be exact to the last bit.
    QCOMPARE(company.version, 1.201f);
    QVERIFY(company.idSociete != 0);
    // The time specification is checked first because secsTo() converts between zones. Two minutes
    // allow for a slow run, while a local time mislabelled as UTC would be off by the whole zone
    // offset.
    QCOMPARE(company.date.timeSpec(), Qt::UTC);
    QVERIFY(qAbs(company.date.secsTo(QDateTime::currentDateTimeUtc())) < 120);
    QCOMPARE(company.date, company.derniere_modification);
    QCOMPARE(company.CloudCredential, Credential);
    // Loading also hands login and credential to the SQL_tools object, which takes its cloud
    // account from them. Without this step a loaded company could not open its cloud connection.
    QCOMPARE(sql->getLogin(), Login);
    QCOMPARE(sql->getCredential(), Credential);
}

void tst_Societe::addLocalStoresCredentialProtected()
{
    societe company(sql.data());
    QSignalSpy start(sql->progress(), &KvProgress::loadingStart);
    QSignalSpy stop(sql->progress(), &KvProgress::loadingStop);
    LogCapture log;
    QVERIFY(company.addLocal(QStringLiteral("Labo"), QStringLiteral("cpl"), QStringLiteral("desc"),
        QStringLiteral("01"), Credential, QStringLiteral("1labo"), QStringLiteral("1"), QStringLiteral("http://l")));
    // addLocal() emits a stop without a start, unlike connectSociete(), so a listener must accept
    // a stop that closes nothing.
    QCOMPARE(start.count(), 0);
    QCOMPARE(stop.count(), 1);
    QVERIFY(company.nom.isEmpty()); // members untouched until connectSociete
    const QString stored = localValue(QStringLiteral("cloudCredential")).toString();
    QVERIFY(SecretStore::isProtectedText(stored));
    // Searching for a short fragment instead of the whole credential also catches a value that was
    // protected only in part.
    QVERIFY(!stored.contains(QStringLiteral("ential")));
    // The capture was running during addLocal(), so a logged statement or message quoting the
    // credential it was given would turn up here.
    for (const QString& line : log.messages())
        QVERIFY2(!line.contains(QStringLiteral("ential-42")), qPrintable(line));
    QVERIFY(company.connectSociete());
    QCOMPARE(company.CloudCredential, Credential);
    QCOMPARE(company.type, QStringLiteral("1"));
}

// A row written with a clear credential must load normally and be rewritten in protected form by
// that same load, so connectSociete() is not a pure read.
void tst_Societe::legacyClearCredentialIsProtectedOnConnect()
{
    // Plain SQL bypasses addLocal() and its protection, which leaves clear text in the column.
    QVERIFY(TestDbServer::execLocal(
        QStringLiteral("INSERT INTO societe (nom, login, cloudCredential) VALUES ('Old', '0old', 'plain-cred')")));
    societe company(sql.data());
    QVERIFY(company.connectSociete());
    QCOMPARE(company.CloudCredential, QStringLiteral("plain-cred"));
    QCOMPARE(sql->getCredential(), QStringLiteral("plain-cred"));
    const QString stored = localValue(QStringLiteral("cloudCredential")).toString();
    QVERIFY(SecretStore::isProtectedText(stored));
    // The row now holds protected text, so this second load takes the other path: it has to decode
    // the value and must not return the stored text or protect it once more.
    societe again(sql.data());
    QVERIFY(again.connectSociete());
    QCOMPARE(again.CloudCredential, QStringLiteral("plain-cred"));
}

void tst_Societe::foreignCredentialLoadsEmpty()
{
    // The company is written before the folder changes, so its credential is protected under the
    // first configuration folder and read under another.
    QVERIFY(addCompany(*sql));
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir other;
    qputenv("XDG_CONFIG_HOME", other.path().toLocal8Bit());
    societe company(sql.data());
    const bool ok = company.connectSociete();
    // Put back before the checks, because a failing QVERIFY returns from the function at once and
    // the following tests would then run with the temporary folder.
    qputenv("XDG_CONFIG_HOME", home);
    QVERIFY(ok); // the company works locally; only its cloud credential is unreadable
    QVERIFY(company.CloudCredential.isEmpty());
    QCOMPARE(company.nom, Nom);
    // The protected value was left as it was.
    QVERIFY(SecretStore::isProtectedText(localValue(QStringLiteral("cloudCredential")).toString()));
}

// Coordinates are whole millionths of a degree. The extremes, 90000000 and -180000000, fit a
// 32-bit int, and the small and uneven values show up a conversion that drops the last digit.
void tst_Societe::coordinatesRoundTrip_data()
{
    QTest::addColumn<int>("latMicro");
    QTest::addColumn<int>("lonMicro");
    QTest::newRow("paris") << 48856614 << 2352221;
    QTest::newRow("south west") << -33868820 << -151209295;
    QTest::newRow("millionths") << 1 << -1;
    QTest::newRow("poles and date line") << 90000000 << -180000000;
    QTest::newRow("noisy digits") << 12345679 << 99999999;
}

// Follows a coordinate along its full path: integer in the row, double in the member, text for the
// cloud, then integer in the row again. A loss of one millionth at any step would make the
// position drift a little with each save.
void tst_Societe::coordinatesRoundTrip()
{
    QFETCH(int, latMicro);
    QFETCH(int, lonMicro);
    QVERIFY(addCompany(*sql, latMicro, lonMicro));
    societe company(sql.data());
    QVERIFY(company.connectSociete());
    QCOMPARE(kvDegreesToMicro(company.lat), latMicro);
    QCOMPARE(kvDegreesToMicro(company.lon), lonMicro);
    // What the cloud synchronisation sends maps back to the same integers.
    const QStringList texts = company.cloudTexts();
    // This list is read by position: 11 and 12 are the coordinates here, and
    // versionBeforeLoadIsMinusOne() takes the version at 15. An entry inserted earlier in the list
    // would shift them all.
    QCOMPARE(texts.size(), 17);
    QCOMPARE(kvDegreesTextToMicro(texts.at(11)), latMicro);
    QCOMPARE(kvDegreesTextToMicro(texts.at(12)), lonMicro);
    // Written again through the address path, the row does not move.
    const AdresseData values = { company.rawAdresseData, company.pays, company.ville, company.code_postal,
        company.adresse, texts.at(11), texts.at(12), company.idPlace };
    // The eight values go in a fixed order, the same as the arguments of setAdresse(): raw data,
    // country, city, postal code, street, latitude, longitude, place id.
    QVERIFY(company.saveAdresse(values));
    QCOMPARE(localValue(QStringLiteral("lat")).toInt(), latMicro);
    QCOMPARE(localValue(QStringLiteral("lon")).toInt(), lonMicro);
}

void tst_Societe::updateLocalChangesRowNotMembers()
{
    QVERIFY(addCompany(*sql));
    societe company(sql.data());
    QVERIFY(company.connectSociete());
    // updateLocal() takes these by position. The checks below tie index 0 to nom, 2 to
    // description, 4 to type, 5 to marketURL and 6 to data_varChar1, the column the mail is kept
    // in.
    const QString values[7] = { QStringLiteral("Nouveau"), QStringLiteral("cpl2"), QStringLiteral("desc2"),
        QStringLiteral("099"), QStringLiteral("1"), QStringLiteral("http://n"), QStringLiteral("new@x.example") };
    QVERIFY(company.updateLocal(values));
    QCOMPARE(company.nom, Nom);
    QCOMPARE(localValue(QStringLiteral("nom")).toString(), QStringLiteral("Nouveau"));
    QCOMPARE(localValue(QStringLiteral("data_varChar1")).toString(), QStringLiteral("new@x.example"));
    QCOMPARE(localValue(QStringLiteral("marketURL")).toString(), QStringLiteral("http://n"));
    QCOMPARE(localValue(QStringLiteral("type")).toString(), QStringLiteral("1"));
    // The first object still shows the old values, so a new load is needed to see the change.
    societe reloaded(sql.data());
    QVERIFY(reloaded.connectSociete());
    QCOMPARE(reloaded.description, QStringLiteral("desc2"));
    QCOMPARE(reloaded.derniere_modification, company.derniere_modification);
}

// One call has to reach three places: the member, the SQL_tools object and the row. 2.5 has an
// exact binary form, so the row can be compared as a double without float noise.
void tst_Societe::setVersionWritesRow()
{
    QVERIFY(addCompany(*sql));
    societe company(sql.data());
    QVERIFY(company.connectSociete());
    company.setVersion(2.5f);
    QCOMPARE(company.version, 2.5f);
    QCOMPARE(sql->getVersion(), 2.5f);
    QCOMPARE(localValue(QStringLiteral("version")).toDouble(), 2.5);
}

void tst_Societe::versionBeforeLoadIsMinusOne()
{
    societe company(sql.data());
    const QStringList texts = company.cloudTexts();
    QCOMPARE(texts.at(15), QStringLiteral("-1"));
    company.version = 1.201f;
    // 1.201 has no exact float form; the text must be the short decimal and not the longer digits
    // that widening to double brings out.
    QCOMPARE(company.cloudTexts().at(15), QStringLiteral("1.201"));
}

void tst_Societe::incrementWithoutCloud()
{
    QVERIFY(addCompany(*sql));
    societe company(sql.data());
    QVERIFY(company.connectSociete());
    LogCapture log;
    QVERIFY(!company.incrementNbUtil()); // no cloud id: false, and no cloud statement
    QVERIFY(!log.contains(QStringLiteral("-> db : Cloud")));
    // The local counter went from 2 to 3 although the call returned false, so false must not be
    // read as "nothing was written".
    QCOMPARE(company.nb_util, 3u);
    QCOMPARE(localValue(QStringLiteral("nb_util")).toUInt(), 3u);
}

void tst_Societe::decrementFailureLeavesCount()
{
    QVERIFY(addCompany(*sql));
    QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE societe SET nb_util = 0")));
    societe company(sql.data());
    QVERIFY(company.connectSociete());
    QSignalSpy stop(sql->progress(), &KvProgress::loadingStop);
    // An unsigned counter at 0 cannot go lower: the statement fails.
    QVERIFY(!company.decrementNbUtil());
    // The member follows the statement: it is lowered after a success, so a failure leaves object
    // and row in agreement.
    QCOMPARE(company.nb_util, 0u);
    // The stop signal comes on the failing path too, otherwise a progress display would stay open.
    QCOMPARE(stop.count(), 1);

    QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE societe SET nb_util = 4")));
    // The row was changed behind the object's back, so the member is brought to 4 by hand; both
    // must then reach 3.
    company.nb_util = 4;
    QVERIFY(company.decrementNbUtil());
    QCOMPARE(company.nb_util, 3u);
    QCOMPARE(localValue(QStringLiteral("nb_util")).toUInt(), 3u);
}

// Counting users needs no loaded company: there is no row in societe here, and both objects give
// the same number.
void tst_Societe::countUtilisateurs()
{
    societe company(sql.data());
    QCOMPARE(company.countUtilisateurs(), 0u);
    QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO utilisateur (nom) VALUES ('a'), ('b'), ('c')")));
    QCOMPARE(company.countUtilisateurs(), 3u);
    QCOMPARE(sql->countUtilisateurs(), 3u);
}

void tst_Societe::saveAdresseLocalOnly()
{
    QVERIFY(addCompany(*sql));
    societe company(sql.data());
    QVERIFY(company.connectSociete());
    const AdresseData values
        = { QStringLiteral("<r/>"), QStringLiteral("Belgique"), QStringLiteral("Liège"), QStringLiteral("4000"),
              QStringLiteral("1 quai"), QStringLiteral("50.632557"), QStringLiteral("5.579666"), QStringLiteral("p2") };
    QVERIFY(company.saveAdresse(values));
    QVERIFY(!sql->isCloudOpen());
    QCOMPARE(localValue(QStringLiteral("ville")).toString(), QStringLiteral("Liège"));
    // The text 50.632557 becomes the integer 50632557, so the address path converts degrees before
    // writing.
    QCOMPARE(localValue(QStringLiteral("lat")).toInt(), 50632557);
    QCOMPARE(localValue(QStringLiteral("lon")).toInt(), 5579666);
    QCOMPARE(localValue(QStringLiteral("idPlace")).toString(), QStringLiteral("p2"));
    QVERIFY(!company.saveAdresse(values.mid(0, 7))); // short list refused, nothing indexed past its end
}

void tst_Societe::setAdresseFailureLeavesMembers()
{
    QVERIFY(addCompany(*sql));
    societe company(sql.data());
    QVERIFY(company.connectSociete());
    // In contrast to updateLocal(), setAdresse() also updates the members when the statement
    // succeeds.
    QVERIFY(company.setAdresse(QStringLiteral("<r/>"), QStringLiteral("Suisse"), QStringLiteral("Genève"),
        QStringLiteral("1201"), QStringLiteral("2 rue"), QStringLiteral("46.2044"), QStringLiteral("6.1432"),
        QStringLiteral("p3")));
    QCOMPARE(company.ville, QStringLiteral("Genève"));
    QCOMPARE(kvDegreesToMicro(company.lat), 46204400);

    // With the table renamed the statement fails while the connection itself stays usable, which
    // isolates a write error from a connection error.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("RENAME TABLE societe TO societe_away")));
    const bool ok = company.setAdresse(QStringLiteral("<x/>"), QStringLiteral("Italie"), QStringLiteral("Rome"),
        QStringLiteral("00100"), QStringLiteral("3 via"), QStringLiteral("41.9"), QStringLiteral("12.5"),
        QStringLiteral("p4"));
    // The table returns before ok is examined, since a failing check would leave the function with
    // the table still renamed.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("RENAME TABLE societe_away TO societe")));
    QVERIFY(!ok);
    QCOMPARE(company.ville, QStringLiteral("Genève"));
    QCOMPARE(company.pays, QStringLiteral("Suisse"));
    QCOMPARE(kvDegreesToMicro(company.lat), 46204400);
}

void tst_Societe::counterStatementsMatchById()
{
    QVERIFY(addCompany(*sql));
    const uint id = localValue(QStringLiteral("idSociete")).toUInt();
    // With id 1 this asks for id 8. An UPDATE that matches no row is still a successful statement,
    // so true tells that it ran, not that a counter moved.
    QVERIFY(sql->incrementNbUtil(id + 7)); // no row matches: still true
    QCOMPARE(localValue(QStringLiteral("nb_util")).toUInt(), 2u);
    QVERIFY(sql->incrementNbUtil(id));
    QCOMPARE(localValue(QStringLiteral("nb_util")).toUInt(), 3u);
    QVERIFY(sql->decrementNbUtil(id));
    QCOMPARE(localValue(QStringLiteral("nb_util")).toUInt(), 2u);
    QCOMPARE(sql->countSocietes(), 1u);
}

void tst_Societe::polledWaitReportsProgress()
{
    QVERIFY(addCompany(*sql));
    societe company(sql.data());
    // The table is locked while the load runs, and unlocked from the progress
    // slot after some turns: the wait must keep turning meanwhile.
    QSqlQuery admin(TestDbServer::adminDatabase());
    // A WRITE lock makes other sessions wait even to read, so the load's query hangs until the
    // administrator's session unlocks the table.
    const QString lock = QStringLiteral("LOCK TABLES %1.societe WRITE").arg(TestDbServer::localDatabaseName());
    // The lock is taken in this slot and not before the call, because the row count precedes
    // loadingStart; blocked there, the load might never reach the turns that do the unlocking.
    connect(sql->progress(), &KvProgress::loadingStart, this, [&] { QVERIFY(admin.exec(lock)); });
    int turns = 0;
    connect(sql->progress(), &KvProgress::loadingInc, this, [&](int step) {
        QCOMPARE(step, 1);
        // Tested for equality so that the unlock runs once, on the 20th turn, and later turns
        // leave it alone.
        if (++turns == 20)
            QVERIFY(admin.exec(QStringLiteral("UNLOCK TABLES")));
    });
    QVERIFY(company.connectSociete());
    // The load can finish only after the unlock on turn 20, so fewer turns would mean that it
    // never waited for the lock.
    QVERIFY(turns >= 20);
    QCOMPARE(company.nom, Nom);
}

void tst_Societe::blockingWaitIsSilent()
{
    QVERIFY(addCompany(*sql));
    societe company(sql.data());
    QVERIFY(company.connectSociete());
    // The spies are created after connectSociete(), whose own start and stop would otherwise be
    // counted. updateLocal() and countUtilisateurs() must add none.
    QSignalSpy start(sql->progress(), &KvProgress::loadingStart);
    QSignalSpy inc(sql->progress(), &KvProgress::loadingInc);
    QSignalSpy stop(sql->progress(), &KvProgress::loadingStop);
    const QString values[7] = { Nom, QString(), QString(), QString(), QStringLiteral("0"), QString(), QString() };
    QVERIFY(company.updateLocal(values));
    QCOMPARE(company.countUtilisateurs(), 0u);
    QCOMPARE(start.count() + inc.count() + stop.count(), 0);
}

// The class is declared in a .cpp file, so its moc output has to be included after it; without
// that include the code behind Q_OBJECT is missing at link time.
QTEST_MAIN(tst_Societe)
#include "tst_societe.moc"
