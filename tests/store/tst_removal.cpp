/*
 * Checks two operations that span both databases: deleting a user together with his cases,
 * contacts and cloud row, and copying a company with its users from the cloud into an empty local
 * database. init() prepares both sides for each test; the removal tests then add local rows, while
 * the restore tests start without a local company. Beyond the successful path, most tests provoke
 * a refusal or a failure and check that neither side is left half changed. Some run the operation
 * a second time, since a retry must complete the work without doing any of it twice.
 */
#include "store/secretstore.h"
#include "store/sql_tools.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/onworker.h"
#include "tests/support/testdbserver.h"

#include <QtTest>

using namespace PeopleFixture;

namespace
{

// Local users: Anne and Paul have cloud accounts, Claire has none.
constexpr uint Anne = 1;
constexpr uint Paul = 2;
constexpr uint Claire = 3;

// Fills the local side to match the cloud rows: Anne and Paul carry the cloud ids 11 and 12, and
// Claire's idCloud 0 means she has no cloud account. nb_util is written by hand, so it must be
// kept equal to the number of users inserted here.
bool addLocalUsers()
{
    return TestDbServer::execLocal(QStringLiteral(
        "INSERT INTO societe (idSociete, nom, idCloud, login, nb_util) VALUES (1, 'Cabinet Martin', 1, "
        "'0cabinet-martin', 3);\n"
        "INSERT INTO utilisateur (idUtilisateur, nom, prenom, idCloud, idSociete) VALUES (1, 'Martin', 'Anne', 11, 1), "
        "(2, 'Martin', 'Paul', 12, 1), (3, 'Durand', 'Claire', 0, 1);"));
}

// Cases and contacts of the three users. Paul's manual contact has the id 11,
// Anne's cloud id: his case addressed to it must survive Anne's removal.
bool addCasesAndContacts()
{
    // Anne has three cases (local only, sent, received), Paul three and Claire two. The tests rely
    // on these numbers: 5 of the 8 remain after Anne's removal and 6 after Claire's. Entries with
    // only a name and a user leave the other fields at their defaults.
    const QVector<Case> cases = {
        { QStringLiteral("anne-local"), Anne },
        { QStringLiteral("anne-sent-finished"), Anne, 501, CloudAnne, 0, OwnSociete, LaboAlpha, 3 },
        { QStringLiteral("anne-received"), Anne, 502, CloudOther, CloudAnne, OtherSociete, OwnSociete, 3 },
        { QStringLiteral("paul-local"), Paul },
        { QStringLiteral("paul-to-contact-11"), Paul, 0, CloudPaul, CloudAnne, OwnSociete, 0, 4 },
        { QStringLiteral("paul-sent"), Paul, 503, CloudPaul, 0, OwnSociete, LaboAlpha, 3 },
        { QStringLiteral("claire-local"), Claire },
        { QStringLiteral("claire-pdf"), Claire, 0, 0, 0, 0, 0, 4 },
    };
    for (const Case& c : cases) {
        if (!addLocalCase(c))
            return false;
    }
    // Two of the four contacts are Anne's and one is Claire's, so 2 remain after Anne's removal
    // and 3 after Claire's. The ids are fixed because the first must equal Anne's cloud id.
    return addLocalContact(11, Paul, 0, QStringLiteral("Labo manuel de Paul"))
        && addLocalContact(12, Anne, LaboAlpha, QStringLiteral("Labo Alpha"))
        && addLocalContact(13, Anne, 0, QStringLiteral("Labo manuel d'Anne"))
        && addLocalContact(14, Claire, 0, QStringLiteral("Labo manuel de Claire"));
}

// A cloud case in transit between two users.
bool addCloudCase(uint idCloudUser1, uint idCloudSociete, uint idCloudUser2, uint idCloudSociete2)
{
    // A receiving user of 0 means that the case is addressed to a company and nobody there has
    // taken it yet. The chained arg() calls fill the lowest marker left, so their order must
    // follow the column list.
    return TestDbServer::execCloud(QStringLiteral("INSERT INTO fiche (idCloudUser1, idCloudSociete, idCloudUser2, "
                                                  "idCloudSociete2, avancement) VALUES (%1, %2, %3, %4, 1)")
                                       .arg(idCloudUser1)
                                       .arg(idCloudSociete)
                                       .arg(idCloudUser2)
                                       .arg(idCloudSociete2));
}

// Everything a removal may touch, to tell that nothing changed.
QString snapshot()
{
    // Joins the local case names and five row counts into one text, such as
    // "anne-local,...|3|4|..." with 3 local users and 4 contacts, so that one comparison covers
    // both databases. It holds names and counts, not column values: a test that cares about the
    // content of a row has to check it separately.
    QStringList parts;
    parts << localCaseNames().join(QLatin1Char(','));
    for (const QString& table : { QStringLiteral("utilisateur"), QStringLiteral("contact") })
        parts << QString::number(localCount(table));
    for (const QString& table : { QStringLiteral("utilisateur"), QStringLiteral("fiche"), QStringLiteral("societe") })
        parts << QString::number(cloudCount(table));
    return parts.join(QLatin1Char('|'));
}

// IF EXISTS lets cleanup() run this after every test, including those that created no trigger.
const QString DropTriggers = QStringLiteral("DROP TRIGGER IF EXISTS %1;\n"
                                            "DROP TRIGGER IF EXISTS kv_test_block_user;")
                                 .arg(ContactBlocker);

} // namespace

// Removing a user with his cases, contacts and cloud rows; restoring a
// company and its users from the cloud.
class tst_Removal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    void init()
    {
        // The order matters: setUpCloud() dereferences the object that freshLocal() puts into sql.
        QVERIFY(freshLocal(sql));
        QVERIFY(setUpCloud(*sql));
    }
    void cleanup()
    {
        // A trigger belongs to the schema and outlives the connection. Qt Test calls cleanup()
        // after a failed test too, so a trigger left by an aborted test cannot block the rows of
        // the next one.
        QVERIFY(TestDbServer::execLocal(DropTriggers));
        sql.reset();
    }

    void removesCloudUserAndOnlyHisRows_data();
    void removesCloudUserAndOnlyHisRows();
    void refusedWhileCloudCaseNamesHim_data();
    void refusedWhileCloudCaseNamesHim();
    void cloudUnreachableChangesNothing();
    void userOfAnotherCompanyRefused();
    void removesUserWithoutCloudIdOffline();
    void localFailureLeavesUserWhole();
    void removalRunAgainRemovesNothingMore_data();
    void removalRunAgainRemovesNothingMore();
    void restoreCopiesCompanyAndUsers_data();
    void restoreCopiesCompanyAndUsers();
    void restoreTwiceGivesOneCompany();
    void restoreUnreachableWritesNothing();
    void restoreOfAnotherCompanyRefused();
    void restoreNextToAnotherCompanyRefused();
    void restoreFailingUserLeavesNothing();

private:
    QScopedPointer<SQL_tools> sql;
};

void tst_Removal::removalRunAgainRemovesNothingMore_data()
{
    QTest::addColumn<uint>("user");
    QTest::addColumn<uint>("idCloud");
    QTest::newRow("cloud user") << Anne << CloudAnne;
    // With no cloud id, the removal is still expected to report done, but without a cloud row
    // deleted.
    QTest::newRow("user without cloud id") << Claire << 0u;
}

// A removal run again (a retry after one told as failed) finds him gone: done,
// and no row of his removed a second time, so no count is lowered twice.
void tst_Removal::removalRunAgainRemovesNothingMore()
{
    QFETCH(uint, user);
    QFETCH(uint, idCloud);
    QVERIFY(addLocalUsers());
    SQL_tools::UserRemoval first;
    QVERIFY(sql->deleteUtilisateur(user, idCloud, &first));
    QVERIFY(first.done);
    QVERIFY(first.localRow);
    // The expectation follows the data row: true for Anne with cloud id 11, false for Claire with
    // 0.
    QCOMPARE(first.cloudRow, idCloud != 0);
    // A new object, so that flags set by the first run cannot pass for results of the second.
    SQL_tools::UserRemoval again;
    QVERIFY(sql->deleteUtilisateur(user, idCloud, &again));
    // done says that the user is absent now, while localRow and cloudRow say that this very call
    // deleted something. A caller that adjusts a count must go by the row flags, not by done.
    QVERIFY(again.done);
    QVERIFY(!again.localRow);
    QVERIFY(!again.cloudRow);
}

void tst_Removal::removesCloudUserAndOnlyHisRows_data()
{
    QTest::addColumn<bool>("task");
    QTest::newRow("GUI thread") << false;
    QTest::newRow("pool task") << true;
}

void tst_Removal::removesCloudUserAndOnlyHisRows()
{
    QFETCH(bool, task);
    QVERIFY(addLocalUsers());
    QVERIFY(addCasesAndContacts());
    // Paul's case in transit keeps its cloud row.
    QVERIFY(addCloudCase(CloudPaul, OwnSociete, 0, LaboAlpha));

    // The lambda captures a plain pointer because a QScopedPointer cannot be copied. The result is
    // taken before the checks start, so the object outlives its use on the worker.
    SQL_tools* tools = sql.data();
    const bool removed = task ? onWorker([tools] { return tools->deleteUtilisateur(Anne, CloudAnne); })
                              : sql->deleteUtilisateur(Anne, CloudAnne);
    QVERIFY(removed);
    QVERIFY(!sql->isCloudOpen());

    // The names are expected in alphabetical order, not in order of insertion: paul-to-contact-11
    // was added before paul-sent. A new case has to be placed here by its name.
    QCOMPARE(localCaseNames(),
        QStringList({ "claire-local", "claire-pdf", "paul-local", "paul-sent", "paul-to-contact-11" }));
    QCOMPARE(localCount(QStringLiteral("utilisateur"), QStringLiteral("WHERE idUtilisateur = 1")), 0);
    QCOMPARE(localCount(QStringLiteral("utilisateur")), 2);
    // The total below is checked as well, because a removal that deleted too much would also pass
    // this line.
    QCOMPARE(localCount(QStringLiteral("contact"), QStringLiteral("WHERE IdUser = 1")), 0);
    QCOMPARE(localCount(QStringLiteral("contact")), 2);
    QCOMPARE(cloudCount(QStringLiteral("utilisateur"), QStringLiteral("WHERE idUtilisateurCloud = 11")), 0);
    QCOMPARE(cloudCount(QStringLiteral("utilisateur")), 3);
    // The one row left is Paul's case in transit, which does not name Anne.
    QCOMPARE(cloudCount(QStringLiteral("fiche")), 1);
}

void tst_Removal::refusedWhileCloudCaseNamesHim_data()
{
    QTest::addColumn<uint>("user1");
    QTest::addColumn<uint>("societe1");
    QTest::addColumn<uint>("user2");
    QTest::addColumn<uint>("societe2");
    // Each row names Anne in one place, as sender in the first two and as receiver in the third,
    // so a check of one column alone would let a removal through. The zero is written 0u because
    // Qt Test requires the exact type of the column, here uint.
    QTest::newRow("sender") << CloudAnne << OwnSociete << 0u << LaboAlpha;
    QTest::newRow("sender, taken by the laboratory") << CloudAnne << OwnSociete << CloudLabo << LaboAlpha;
    QTest::newRow("receiver") << CloudOther << OtherSociete << CloudAnne << OwnSociete;
}

void tst_Removal::refusedWhileCloudCaseNamesHim()
{
    QFETCH(uint, user1);
    QFETCH(uint, societe1);
    QFETCH(uint, user2);
    QFETCH(uint, societe2);
    QVERIFY(addLocalUsers());
    QVERIFY(addCasesAndContacts());
    QVERIFY(addCloudCase(user1, societe1, user2, societe2));
    // Taken after the cloud case is added, so the case that causes the refusal is counted too and
    // must still be there afterwards.
    const QString before = snapshot();

    QVERIFY(!sql->deleteUtilisateur(Anne, CloudAnne));
    QCOMPARE(snapshot(), before);
    QVERIFY(!sql->isCloudOpen());
}

void tst_Removal::cloudUnreachableChangesNothing()
{
    QVERIFY(addLocalUsers());
    QVERIFY(addCasesAndContacts());
    const QString before = snapshot();
    // Only the connection used by sql is broken: snapshot() does not go through it and can still
    // count the cloud rows afterwards.
    makeCloudUnreachable(*sql);
    QVERIFY(!sql->deleteUtilisateur(Anne, CloudAnne));
    QCOMPARE(snapshot(), before);
}

void tst_Removal::userOfAnotherCompanyRefused()
{
    QVERIFY(addLocalUsers());
    // Makes the local row agree with the cloud id passed below, so that the refusal must come from
    // the company the cloud user belongs to and not from a mismatch between the two ids.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE utilisateur SET idCloud = 41 WHERE idUtilisateur = 1")));
    const QString before = snapshot();
    LogCapture log;
    QVERIFY(!sql->deleteUtilisateur(Anne, CloudOther));
    QCOMPARE(snapshot(), before);
    QCOMPARE(cloudCount(QStringLiteral("utilisateur"), QStringLiteral("WHERE idUtilisateurCloud = 41")), 1);
    // The log message shows that the call was refused for this reason and not through some other
    // failure that also returns false.
    QVERIFY(log.contains(QStringLiteral("belongs to another company")));
}

void tst_Removal::removesUserWithoutCloudIdOffline()
{
    QVERIFY(addLocalUsers());
    QVERIFY(addCasesAndContacts());
    makeCloudUnreachable(*sql);
    LogCapture log;
    // Cloud id 0 means there is nothing to delete on the cloud, so the removal must succeed
    // although the cloud cannot be reached.
    QVERIFY(sql->deleteUtilisateur(Claire, 0));
    // An attempt to open the unreachable cloud would log a line with this start; its absence shows
    // that no connection was tried.
    QVERIFY(!log.contains(QStringLiteral("-> db : Cloud")));
    QCOMPARE(localCaseNames(),
        QStringList(
            { "anne-local", "anne-received", "anne-sent-finished", "paul-local", "paul-sent", "paul-to-contact-11" }));
    QCOMPARE(localCount(QStringLiteral("utilisateur")), 2);
    QCOMPARE(localCount(QStringLiteral("contact"), QStringLiteral("WHERE IdUser = 3")), 0);
    QCOMPARE(localCount(QStringLiteral("contact")), 3);
}

void tst_Removal::localFailureLeavesUserWhole()
{
    QVERIFY(addLocalUsers());
    QVERIFY(addCasesAndContacts());
    // Makes the server refuse the deletion of contacts, so that the removal fails in the middle of
    // its local work rather than before it.
    QVERIFY(blockContacts(QStringLiteral("DELETE")));
    const QStringList cases = localCaseNames();

    QVERIFY(!sql->deleteUtilisateur(Anne, CloudAnne));
    // Nothing of his is gone locally: his cases and his row are still there.
    QCOMPARE(localCaseNames(), cases);
    QCOMPARE(localCount(QStringLiteral("utilisateur"), QStringLiteral("WHERE idUtilisateur = 1")), 1);
    QCOMPARE(localCount(QStringLiteral("contact"), QStringLiteral("WHERE IdUser = 1")), 2);

    // Run again once the database accepts it: the removal completes.
    QVERIFY(TestDbServer::execLocal(DropTriggers));
    // The cloud is not looked at between the two runs, so the test leaves open which of them
    // deletes the cloud row. The second call, with the same arguments, must complete in either
    // case.
    QVERIFY(sql->deleteUtilisateur(Anne, CloudAnne));
    QCOMPARE(localCount(QStringLiteral("utilisateur"), QStringLiteral("WHERE idUtilisateur = 1")), 0);
    QCOMPARE(localCount(QStringLiteral("contact"), QStringLiteral("WHERE IdUser = 1")), 0);
    // 8 cases less Anne's 3.
    QCOMPARE(localCaseNames().size(), 5);
    QCOMPARE(cloudCount(QStringLiteral("utilisateur"), QStringLiteral("WHERE idUtilisateurCloud = 11")), 0);
}

void tst_Removal::restoreCopiesCompanyAndUsers_data()
{
    QTest::addColumn<bool>("task");
    QTest::newRow("GUI thread") << false;
    QTest::newRow("pool task") << true;
}

void tst_Removal::restoreCopiesCompanyAndUsers()
{
    QFETCH(bool, task);
    // A third user, so that the company has three.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, "
                                                   "idSocieteCloud) VALUES (13, 'Martin', 'Zoé', 1)")));
    SQL_tools* tools = sql.data();
    const bool restored = task ? onWorker([tools] { return tools->restoreSocieteFromCloud(OwnSociete); })
                               : sql->restoreSocieteFromCloud(OwnSociete);
    QVERIFY(restored);
    QVERIFY(!sql->isCloudOpen());

    QCOMPARE(localCount(QStringLiteral("societe")), 1);
    const SqlRows rows = sql->getSociete();
    QCOMPARE(rows.size(), 1);
    const QSqlRecord& s = rows.first();
    QCOMPARE(s.value("nom").toString(), QStringLiteral("Cabinet Martin"));
    QCOMPARE(s.value("complement_nom").toString(), QStringLiteral("Drs Martin"));
    QCOMPARE(s.value("adresse").toString(), QStringLiteral("1 rue Haute"));
    QCOMPARE(s.value("code_postal").toString(), QStringLiteral("69001"));
    QCOMPARE(s.value("ville").toString(), QStringLiteral("Lyon"));
    QCOMPARE(s.value("telephone").toString(), QStringLiteral("0401020304"));
    // The two users of the cloud fixture and the one added above.
    QCOMPARE(s.value("nb_util").toUInt(), 3u);
    QCOMPARE(s.value("idCloud").toUInt(), OwnSociete);
    QCOMPARE(s.value("login").toString(), Login);
    QCOMPARE(s.value("type").toString(), QStringLiteral("0"));
    QCOMPARE(s.value("marketURL").toString(), QStringLiteral("https://martin.example"));
    QCOMPARE(s.value("description").toString(), QStringLiteral("Cabinet de ville"));
    QCOMPARE(s.value("rawAdresseData").toString(), QStringLiteral("<geo/>"));
    QCOMPARE(s.value("pays").toString(), QStringLiteral("France"));
    QCOMPARE(s.value("lat").toInt(), 45764043);
    QCOMPARE(s.value("lon").toInt(), 4835659);
    QCOMPARE(s.value("idPlace").toString(), QStringLiteral("place-lyon"));
    QCOMPARE(s.value("data_varChar1").toString(), QStringLiteral("cabinet@martin.example"));
    // Both dates must be those of the cloud row; a restore that let the database fill them in
    // would show the current time.
    QCOMPARE(s.value("date").toDateTime().toString(Qt::ISODate), QStringLiteral("2020-01-02T03:04:05"));
    QCOMPARE(
        s.value("derniere_modification").toDateTime().toString(Qt::ISODate), QStringLiteral("2021-05-06T07:08:09"));
    // The credential is stored protected and opens to the one in use.
    const QString stored = s.value("cloudCredential").toString();
    QVERIFY(SecretStore::isProtectedText(stored));
    QString clear;
    QVERIFY(SecretStore::unprotectText(stored, &clear));
    QCOMPARE(clear, Credential);

    // Local users refer to their company by the local key, which is separate from idCloud, so the
    // key is read back from the restored row.
    const uint idSociete = s.value("idSociete").toUInt();
    QCOMPARE(localCount(QStringLiteral("utilisateur"), QStringLiteral("WHERE idSociete = %1").arg(idSociete)), 3);
    const SqlRows anne = sql->getUtilisateur(adminValue(
        false, QStringLiteral("idUtilisateur"), QStringLiteral("utilisateur"), QStringLiteral("WHERE idCloud = 11"))
                                                 .toUInt());
    QCOMPARE(anne.size(), 1);
    // The columns are read by position, so the column list behind getUtilisateur() cannot be
    // reordered without changing these numbers.
    QCOMPARE(anne.first().value(1).toString(), QStringLiteral("Martin"));
    QCOMPARE(anne.first().value(2).toString(), QStringLiteral("Anne"));
    QCOMPARE(anne.first().value(3).toDateTime().toString(Qt::ISODate), QStringLiteral("2020-02-03T04:05:06"));
    QCOMPARE(anne.first().value(4).toString(), QStringLiteral("Dr."));
    QCOMPARE(anne.first().value(8).toString(), QStringLiteral("anne@martin.example"));
    QVERIFY(anne.first().value(9).isNull());
    QCOMPARE(anne.first().value(10).toString(), QStringLiteral("smtp.martin.example"));
    QCOMPARE(anne.first().value(11).toInt(), 1);
    // Users of other companies stay on the cloud.
    QCOMPARE(localCount(QStringLiteral("utilisateur"), QStringLiteral("WHERE idCloud IN (21, 41)")), 0);
}

void tst_Removal::restoreTwiceGivesOneCompany()
{
    QVERIFY(sql->restoreSocieteFromCloud(OwnSociete));
    const QVariant idSociete = adminValue(false, QStringLiteral("idSociete"), QStringLiteral("societe"));
    // Packs the users into one value to compare, a "local id:cloud id" pair for each, sorted by
    // cloud id so that the order of the rows does not matter.
    const QVariant users = adminValue(false,
        QStringLiteral("GROUP_CONCAT(idUtilisateur, ':', idCloud ORDER BY idCloud)"), QStringLiteral("utilisateur"));
    QCOMPARE(users.toString(), QStringLiteral("1:11,2:12"));

    QVERIFY(sql->restoreSocieteFromCloud(OwnSociete));
    QCOMPARE(localCount(QStringLiteral("societe")), 1);
    // The local ids must survive the second restore, because other local rows refer to them, as
    // contact does through IdUser. Deleting the rows and adding them again would give the users
    // new ids and orphan those references.
    QCOMPARE(adminValue(false, QStringLiteral("idSociete"), QStringLiteral("societe")), idSociete);
    QCOMPARE(adminValue(false, QStringLiteral("GROUP_CONCAT(idUtilisateur, ':', idCloud ORDER BY idCloud)"),
                 QStringLiteral("utilisateur")),
        users);
    // The count is still 2: the second run must not add its users to it again.
    QCOMPARE(adminValue(false, QStringLiteral("nb_util"), QStringLiteral("societe")).toUInt(), 2u);
}

void tst_Removal::restoreUnreachableWritesNothing()
{
    makeCloudUnreachable(*sql);
    QVERIFY(!sql->restoreSocieteFromCloud(OwnSociete));
    QCOMPARE(localCount(QStringLiteral("societe")), 0);
    QCOMPARE(localCount(QStringLiteral("utilisateur")), 0);
}

void tst_Removal::restoreOfAnotherCompanyRefused()
{
    // Neither id is that of the company signed in, and neither call may write anything locally.
    QVERIFY(!sql->restoreSocieteFromCloud(OtherSociete));
    QVERIFY(!sql->restoreSocieteFromCloud(GoneSociete));
    QCOMPARE(localCount(QStringLiteral("societe")), 0);
    QCOMPARE(localCount(QStringLiteral("utilisateur")), 0);
}

void tst_Removal::restoreNextToAnotherCompanyRefused()
{
    // This company has no cloud id, so it cannot be matched with the one being restored. The
    // restore must refuse rather than put a second company beside it.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO societe (nom, idCloud) VALUES ('Autre', 0)")));
    QVERIFY(!sql->restoreSocieteFromCloud(OwnSociete));
    QCOMPARE(localCount(QStringLiteral("societe")), 1);
    QCOMPARE(localCount(QStringLiteral("utilisateur")), 0);
}

void tst_Removal::restoreFailingUserLeavesNothing()
{
    // Refuses Paul's row alone and lets the others in, so the failure can strike when the company
    // and Anne are already written. SQLSTATE 45000 is the general code for an error raised by the
    // user, and it makes the insert fail.
    QVERIFY(TestDbServer::execLocal(
        QStringLiteral("CREATE TRIGGER kv_test_block_user BEFORE INSERT ON utilisateur FOR EACH ROW "
                       "BEGIN IF NEW.prenom = 'Paul' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'blocked'; "
                       "END IF; END")));
    QVERIFY(!sql->restoreSocieteFromCloud(OwnSociete));
    // All or nothing: without a rollback the company, and possibly Anne, would remain here.
    QCOMPARE(localCount(QStringLiteral("societe")), 0);
    QCOMPARE(localCount(QStringLiteral("utilisateur")), 0);

    QVERIFY(TestDbServer::execLocal(DropTriggers));
    // The same call succeeds once the trigger is gone, so the failed attempt left nothing that
    // stands in the way.
    QVERIFY(sql->restoreSocieteFromCloud(OwnSociete));
    QCOMPARE(localCount(QStringLiteral("societe")), 1);
    QCOMPARE(localCount(QStringLiteral("utilisateur")), 2);
}

// This creates a QCoreApplication without a GUI, so the data rows named "GUI thread" run on the
// main thread.
QTEST_GUILESS_MAIN(tst_Removal)
#include "tst_removal.moc"
