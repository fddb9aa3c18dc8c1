/*
 * Runs the steps that follow a send (accept, reject, ship, finish, delete) through CloudExchange
 * and checks the cloud row, the order row in commandes, the local copy, the stored objects and the
 * signals. seed() lays down one case that the practice sent to the laboratory, login() picks the
 * side and whether the cloud lets it in, and a test then runs one step, on its own thread or in a
 * pool task. Later tests cover local writes given up, a store that refuses connections, and steps
 * taken from a copy that the cloud has since outrun.
 */
#include "cloud/begunsteps.h"
#include "cloud/cloudexchange.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/config.h"
#include "store/sql_tools.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/testdbserver.h"

#include <QTcpServer>
#include <QtConcurrent>
#include <QtTest>

using namespace CloudFixture;

namespace
{
// The practice is company 1 with user 11, the laboratory company 2 with users 21 and 22. The
// expected texts use the same digits: "1/21" is a sent case held by LabUser.
constexpr uint PracticeId = 1, LabId = 2, PracticeUser = 11, LabUser = 21, OtherLabUser = 22;
// The two ids differ, so a step that mixes up the cloud id and the local id misses its row.
constexpr uint CloudCase = 1, LocalCase = 7;

// The cloud case as "avancement/idCloudUser2", or "gone".
QString cloudCaseNow()
{
    // An invalid value is taken as a missing row, which is how a finished or deleted case is told
    // from one in state 0.
    const QVariant av
        = cloudRead(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = %1").arg(CloudCase));
    return av.isValid()
        ? QStringLiteral("%1/%2")
              .arg(av.toInt())
              .arg(cloudRead(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = %1").arg(CloudCase))
                       .toUInt())
        : QStringLiteral("gone");
}

// What a step may change of the cloud case: its row and its order row.
QString cloudSnapshot()
{
    // Reads through the administrator's connection, so it doesn't depend on the login that the
    // test gave to sql. staleStep() takes one snapshot before the step and one after, and compares
    // the texts.
    QSqlQuery query(TestDbServer::adminDatabase());
    if (!query.exec(QStringLiteral("USE `%1`").arg(TestDbServer::cloudDatabaseName())))
        return QStringLiteral("unread");
    QStringList parts;
    query.exec(QStringLiteral("SELECT avancement, idCloudUser2, date_modif, dateDeliver, note_realisation FROM fiche "
                              "WHERE idFicheCloud = %1")
                   .arg(CloudCase));
    // A shipped case reads "row 2/21" followed by its dates and note. With date_modif in the text,
    // a step that rewrites the same values but touches the date still counts as a change.
    parts << (query.next() ? QStringLiteral("row %1/%2 %3 %4 %5")
                                 .arg(query.value(0).toInt())
                                 .arg(query.value(1).toUInt())
                                 .arg(query.value(2).toString(), query.value(3).toString(), query.value(4).toString())
                           : QStringLiteral("no row"));
    query.exec(QStringLiteral("SELECT etat, dateRealisation FROM commandes WHERE idCloudFiche = %1").arg(CloudCase));
    parts << (query.next() ? QStringLiteral("order %1 %2").arg(query.value(0).toInt()).arg(query.value(1).toString())
                           : QStringLiteral("no order"));
    return parts.join(QLatin1String(", "));
}

// What transition() hears from SQL_tools during a step. stopState stays -1 as long as no
// ficheloadingStop arrives.
struct Signals {
    QStringList events;
    int stopState = -1;
};
} // namespace

// Accept, reject, ship, finish and delete of a sent case, by the right
// company, a stranger, with the cloud down and with the order ledger refused.
class tst_CloudTransitions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { sql.reset(); }

    void transition_data();
    void transition();
    void finishDeletesNineObjectsInOrder();
    void deleteCloudFiche_data();
    void deleteCloudFiche();
    void deleteSentBackMarksOrder_data();
    void deleteSentBackMarksOrder();
    void localWriteGivenUp_data();
    void localWriteGivenUp();
    void deletionsMetADownStore_data();
    void deletionsMetADownStore();
    void staleStep_data();
    void staleStep();
    void refusalCutThenLandedIsThisComputers();

private:
    // A case sent by the practice to the laboratory (holder = idCloudUser2),
    // its order row, its nine objects, and the local copy of one side.
    bool seed(uint holder, int localAvancement);
    void login(const QString& login, bool reachable);

    CloudRig rig;
    // Remade for each test row, and twice more inside deletionsMetADownStore(), since the storage
    // client keeps the settings it was made with.
    QScopedPointer<SQL_tools> sql;
};

void tst_CloudTransitions::initTestCase()
{
    QVERIFY(TestDbServer::start());
    QVERIFY(rig.start());
}

void tst_CloudTransitions::init()
{
    QVERIFY(TestDbServer::resetLocal());
    TestDbServer::applySettings();
    rig.applyStorageSettings();
    sql.reset(new SQL_tools);
    QVERIFY(resetCloudFor(*sql));
    // transition() leaves its trigger behind, and refusalCutThenLandedIsThisComputers() leaves its
    // own if a check fails before the drop. Both would refuse writes of the next test.
    QVERIFY(TestDbServer::execCloud("DROP TRIGGER IF EXISTS refuse_commandes"));
    QVERIFY(TestDbServer::execCloud("DROP TRIGGER IF EXISTS refuse_fiche"));
    // Each test uses cloud case 1 again, so a kept deletion from an earlier test could remove the
    // objects that seed() puts there.
    QFile::remove(cloud_storage::keptDeletionsPath());
    rig.clearRequests();
}

// The order row starts at etat 1 even for a shipped case, which is why refused finishes expect 1
// in the tables below. The local copy starts with idCloudUser2 0, so a later 21 shows that an
// acceptance reached the local database.
bool tst_CloudTransitions::seed(uint holder, int localAvancement)
{
    // Each arg() fills the lowest marker still open, so the order of the calls is the numbering:
    // companies, the two logins, case, sender, holder, state. The practice's own number for the
    // case, 3, differs from LocalCase.
    if (!TestDbServer::execCloud(QStringLiteral(
            "INSERT INTO societe (idSocieteCloud, nom, login, type, mail) VALUES (%1, 'Cabinet', '%3', '0', ''), "
            "(%2, 'Labo', '%4', '1', 'labo@test.example');\n"
            "INSERT INTO fiche (idFicheCloud, idFiche, idCloudUser1, idCloudSociete, idCloudSociete2, idCloudUser2, "
            "avancement) VALUES (%5, 3, %6, %1, %2, %7, %8);\n"
            "INSERT INTO commandes VALUES (NULL, '%3', '%4', NOW(), NULL, 1, %5)")
                                     .arg(PracticeId)
                                     .arg(LabId)
                                     .arg(PracticeLogin, LabLogin)
                                     .arg(CloudCase)
                                     .arg(PracticeUser)
                                     .arg(holder)
                                     // A shipped case for the practice's copy in state 2.
                                     .arg(localAvancement == 2 ? 2 : 1)))
        return false;
    for (const QString& suffix : CloudObjectName::allSuffixes())
        rig.server()->putObject(BuildLabel, CloudObjectName::make(CloudCase, suffix), "x");
    // Requests are counted from here, so a test sees those of its step alone.
    rig.clearRequests();
    // A copy received from the cloud (send 1).
    return TestDbServer::execLocal(
        QStringLiteral(
            "INSERT INTO fiche (idFiche, idCloudFiche, avancement, idCloudUser2, send) VALUES (%1, %2, %3, 0, 1)")
            .arg(LocalCase)
            .arg(CloudCase)
            .arg(localAvancement));
}

// An unreachable cloud is made with a credential that the database refuses. The server keeps
// running, so the checks can still read what the cloud holds.
void tst_CloudTransitions::login(const QString& login, bool reachable)
{
    sql->setLogin(login);
    sql->setCredential(reachable ? Credential : QStringLiteral("wrong"));
}

void tst_CloudTransitions::transition_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("ledgerRefused");
    QTest::addColumn<uint>("holder"); // idCloudUser2 on the cloud before
    QTest::addColumn<uint>("cloudId"); // the id the operation is given
    QTest::addColumn<uint>("localId");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("cloudAfter"); // "avancement/idCloudUser2", or "gone"
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("localAfter"); // local idCloudUser2, or "gone"
    QTest::addColumn<int>("objects"); // left of nine
    QTest::addColumn<int>("stop"); // state of ficheloadingStop; -1 none

    const QString lab = LabLogin, practice = PracticeLogin;
    // op, login, reachable, ledger refused, holder, cloud id, local id | result, cloud, etat, local, objects, stop
    QTest::newRow("accept a free case") << "accept" << lab << true << false << 0u << CloudCase << LocalCase << true
                                        << "1/21" << 1 << "21" << 9 << -1;
    // Accepting twice is no error: the second call finds the case held by the same user and
    // succeeds without changing the outcome.
    QTest::newRow("accept again by the same user") << "accept" << lab << true << false << LabUser << CloudCase
                                                   << LocalCase << true << "1/21" << 1 << "21" << 9 << -1;
    // The first user to accept keeps the case. The local copy stays at 0, so it does not claim a
    // case held by user 22.
    QTest::newRow("accept a case another user took") << "accept" << lab << true << false << OtherLabUser << CloudCase
                                                     << LocalCase << false << "1/22" << 1 << "0" << 9 << -1;
    QTest::newRow("accept by a stranger") << "accept" << practice << true << false << 0u << CloudCase << LocalCase
                                          << false << "1/0" << 1 << "0" << 9 << -1;
    QTest::newRow("accept offline") << "accept" << lab << false << false << 0u << CloudCase << LocalCase << false
                                    << "1/0" << 1 << "0" << 9 << -1;

    // A refusal puts the case back to state 0 without a holder and its order at -1. The nine
    // objects stay, because the sender still has the case.
    QTest::newRow("reject an unaccepted case")
        << "reject" << lab << true << false << 0u << CloudCase << LocalCase << true << "0/0" << -1 << "0" << 9 << -1;
    QTest::newRow("reject after another user accepted") << "reject" << lab << true << false << OtherLabUser << CloudCase
                                                        << LocalCase << false << "1/22" << 1 << "0" << 9 << -1;
    QTest::newRow("reject by a stranger") << "reject" << practice << true << false << 0u << CloudCase << LocalCase
                                          << false << "1/0" << 1 << "0" << 9 << -1;
    QTest::newRow("reject offline") << "reject" << lab << false << false << 0u << CloudCase << LocalCase << false
                                    << "1/0" << 1 << "0" << 9 << -1;

    // A shipped case leaves the laboratory's database but keeps its nine objects, which go when
    // the practice finishes it.
    QTest::newRow("ship") << "ship" << lab << true << false << LabUser << CloudCase << LocalCase << true << "2/21" << 2
                          << "gone" << 9 << 2;
    // A failed ship still emits start, unselect and stop, and the stop carries 1, the state that
    // the local copy had before.
    QTest::newRow("ship by a stranger") << "ship" << practice << true << false << LabUser << CloudCase << LocalCase
                                        << false << "1/21" << 1 << "0" << 9 << 1;
    QTest::newRow("ship offline") << "ship" << lab << false << false << LabUser << CloudCase << LocalCase << false
                                  << "1/21" << 1 << "0" << 9 << 1;
    // The order row is secondary: when its update is refused the ship still succeeds, and etat
    // stays at the 1 that seed() wrote.
    QTest::newRow("ship with the ledger refused") << "ship" << lab << true << true << LabUser << CloudCase << LocalCase
                                                  << true << "2/21" << 1 << "gone" << 9 << 2;
    QTest::newRow("ship cloud id 0") << "ship" << lab << true << false << LabUser << 0u << LocalCase << false << "1/21"
                                     << 1 << "0" << 9 << 1;

    // The end of a case: its row, local copy and nine objects go, and the order row stays as the
    // record, at 3.
    QTest::newRow("finish") << "finish" << practice << true << false << LabUser << CloudCase << LocalCase << true
                            << "gone" << 3 << "gone" << 0 << 3;
    // The case was seeded as shipped, so a refused finish stops with state 2, where a refused ship
    // stops with 1.
    QTest::newRow("finish by a stranger") << "finish" << lab << true << false << LabUser << CloudCase << LocalCase
                                          << false << "2/21" << 1 << "0" << 9 << 2;
    QTest::newRow("finish offline") << "finish" << practice << false << false << LabUser << CloudCase << LocalCase
                                    << false << "2/21" << 1 << "0" << 9 << 2;
    QTest::newRow("finish with the ledger refused") << "finish" << practice << true << true << LabUser << CloudCase
                                                    << LocalCase << true << "gone" << 1 << "gone" << 0 << 3;
    QTest::newRow("finish cloud id 0") << "finish" << practice << true << false << LabUser << 0u << LocalCase << false
                                       << "2/21" << 1 << "0" << 9 << 2;
    // Without a usable local id the step is refused before its first signal, hence -1. The cloud
    // id is valid in this row, so a check made too late would delete the case.
    QTest::newRow("finish local id 0") << "finish" << practice << true << false << LabUser << CloudCase << 0u << false
                                       << "2/21" << 1 << "0" << 9 << -1;
    // The largest 32-bit unsigned value, which becomes -1 when converted to int. It is refused in
    // the same way as 0.
    QTest::newRow("finish local id 4294967295") << "finish" << practice << true << false << LabUser << CloudCase
                                                << 4294967295u << false << "2/21" << 1 << "0" << 9 << -1;
}

void tst_CloudTransitions::transition()
{
    QFETCH(QString, op);
    QFETCH(QString, login);
    QFETCH(bool, reachable);
    QFETCH(bool, ledgerRefused);
    QFETCH(uint, holder);
    QFETCH(uint, cloudId);
    QFETCH(uint, localId);
    QFETCH(bool, result);
    QFETCH(QString, cloudAfter);
    QFETCH(int, etat);
    QFETCH(QString, localAfter);
    QFETCH(int, objects);
    QFETCH(int, stop);

    // A finish starts from a shipped case on both sides; the other steps start from a sent one.
    QVERIFY(seed(holder, op == QLatin1String("finish") ? 2 : 1));
    if (ledgerRefused)
        QVERIFY(TestDbServer::execCloud("CREATE TRIGGER refuse_commandes BEFORE UPDATE ON commandes FOR EACH ROW "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    // The fetched value named login hides the method, hence the explicit this.
    this->login(login, reachable);
    Signals seen;
    // The step runs on this thread, so these connections call the lambdas directly and the list is
    // complete when the step returns.
    connect(sql.data(), &SQL_tools::ficheloadingStart, this,
        [&](uint id) { seen.events << QStringLiteral("start %1").arg(id); });
    connect(sql.data(), &SQL_tools::sendUnselectFiche, this, [&] { seen.events << QStringLiteral("unselect"); });
    connect(sql.data(), &SQL_tools::ficheloadingStop, this, [&](uint id, uint, int state) {
        seen.events << QStringLiteral("stop %1").arg(id);
        seen.stopState = state;
    });

    CloudExchange exchange(sql.data());
    bool got = false;
    // The step gets the row's cloudId, which may be 0, while the checks below always look at
    // CloudCase. A call with a bad id must leave the real case as it was.
    if (op == QLatin1String("accept"))
        got = exchange.setFicheReceivingUser({ LocalCase, cloudId, LabUser });
    else if (op == QLatin1String("reject"))
        got = exchange.rejectCloudFiche(cloudId, 0, QStringLiteral("Délai dépassé"));
    else if (op == QLatin1String("ship"))
        got = exchange.shipCloudFiche({ cloudId, localId }, QDateTime(QDate(2021, 6, 1), QTime(0, 0), Qt::UTC));
    else
        got = exchange.finishCloudFiche({ cloudId, localId });

    QCOMPARE(got, result);
    QCOMPARE(cloudCaseNow(), cloudAfter);
    QCOMPARE(
        cloudRead(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = %1").arg(CloudCase)).toInt(), etat);
    const QVariant local
        = localRead(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFiche = %1").arg(LocalCase));
    QCOMPARE(local.isValid() ? local.toString() : QStringLiteral("gone"), localAfter);
    QCOMPARE(rig.objectsOf(CloudCase, CloudObjectName::allSuffixes()).size(), objects);
    if (op == QLatin1String("reject") && result)
        QCOMPARE(cloudRead("SELECT note_realisation FROM fiche").toString(), QStringLiteral("Délai dépassé"));
    // The step was given midnight in UTC, and the value read back carries no zone, so it is
    // compared with the same clock time in local time: the date must be stored without a shift.
    if (op == QLatin1String("ship") && result)
        QCOMPARE(cloudRead("SELECT dateDeliver FROM fiche").toDateTime(), QDateTime(QDate(2021, 6, 1), QTime(0, 0)));
    if (stop < 0) {
        QVERIFY(seen.events.isEmpty());
    } else {
        QCOMPARE(seen.events,
            (QStringList {
                QStringLiteral("start %1").arg(localId), "unselect", QStringLiteral("stop %1").arg(localId) }));
        QCOMPARE(seen.stopState, stop);
    }
    // Holds for refused steps too: whichever way a step ends, it must not leave the cloud
    // connection open.
    QVERIFY(!sql->isCloudOpen());
}

void tst_CloudTransitions::finishDeletesNineObjectsInOrder()
{
    QVERIFY(seed(LabUser, 2));
    login(PracticeLogin, true);
    CloudExchange exchange(sql.data());
    QVERIFY(exchange.finishCloudFiche({ CloudCase, LocalCase }));
    QStringList expected;
    // The whole request list is compared, so an additional request or another order fails too. The
    // 1 in the text is CloudCase.
    for (const QString& suffix : CloudObjectName::allSuffixes())
        expected << QStringLiteral("DELETE 1") + suffix;
    QCOMPARE(rig.objectRequests(), expected);
}

void tst_CloudTransitions::deleteCloudFiche_data()
{
    QTest::addColumn<uint>("user");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("rowLeft");
    QTest::addColumn<QStringList>("objectsLeft");
    QTest::addColumn<bool>("inTask");
    // The delete covers the six objects that a send uploads. seed() puts nine on the store, so
    // these three remain.
    const QStringList notSent { "_pp", "_cp", "_ct5" };
    QTest::newRow("sender") << PracticeUser << true << true << false << notSent << false;
    // The receiving side never deletes the case its sender still needs.
    QTest::newRow("receiver") << LabUser << true << true << true << CloudObjectName::allSuffixes() << false;
    // User 99 is neither the sender nor the holder. As for the receiver, the call returns true
    // although it deletes nothing, so the result alone does not say that the case is gone.
    QTest::newRow("stranger") << 99u << true << true << true << CloudObjectName::allSuffixes() << false;
    QTest::newRow("cloud down") << PracticeUser << false << false << true << CloudObjectName::allSuffixes() << false;
    // Repeats the sender's delete from a pool thread, where the outcome has to be the same as on
    // the test's own thread.
    QTest::newRow("sender, in a task") << PracticeUser << true << true << false << notSent << true;
    QTest::newRow("cloud down, in a task")
        << PracticeUser << false << false << true << CloudObjectName::allSuffixes() << true;
}

void tst_CloudTransitions::deleteCloudFiche()
{
    QFETCH(uint, user);
    QFETCH(bool, reachable);
    QFETCH(bool, result);
    QFETCH(bool, rowLeft);
    QFETCH(QStringList, objectsLeft);
    QFETCH(bool, inTask);
    QVERIFY(seed(LabUser, 1));
    // The login is the practice's in every row. What tells the sender from the others is the user
    // id handed to deleteCloudFiche().
    login(PracticeLogin, reachable);
    CloudExchange exchange(sql.data());
    const bool got = inTask ? QtConcurrent::run([&] { return exchange.deleteCloudFiche(CloudCase, user); }).result()
                            : exchange.deleteCloudFiche(CloudCase, user);
    QCOMPARE(got, result);
    QCOMPARE(cloudRead("SELECT COUNT(*) FROM fiche").toInt(), rowLeft ? 1 : 0);
    QStringList left = rig.objectsOf(CloudCase, CloudObjectName::allSuffixes());
    QStringList expected = objectsLeft;
    // The order in which the names are listed is no part of this test, so both lists are sorted
    // first.
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
    QVERIFY(!sql->isCloudOpen());
}

// The sender's delete of a case the laboratory sent back leaves its order
// row at -1, whatever became of the refusal's own write; a withdrawn case,
// or another side's delete, changes no order row.
void tst_CloudTransitions::deleteSentBackMarksOrder_data()
{
    QTest::addColumn<int>("avancement");
    QTest::addColumn<uint>("user");
    QTest::addColumn<int>("orderBefore");
    QTest::addColumn<int>("orderAfter");
    // The state left when a refusal changed the case row but not its order: avancement is 0 while
    // etat is still 1. The delete has to bring the order to -1, since no case row remains
    // afterwards to show the refusal.
    QTest::newRow("sent back, order still sent") << 0 << PracticeUser << 1 << -1;
    QTest::newRow("sent back, order marked") << 0 << PracticeUser << -1 << -1;
    QTest::newRow("withdrawn while sent") << 1 << PracticeUser << 1 << 1;
    // Differs from the first row in the user alone, which shows that the order is marked for the
    // sender and not for the state by itself.
    QTest::newRow("sent back, the laboratory's delete") << 0 << LabUser << 1 << 1;
}

void tst_CloudTransitions::deleteSentBackMarksOrder()
{
    QFETCH(int, avancement);
    QFETCH(uint, user);
    QFETCH(int, orderBefore);
    QFETCH(int, orderAfter);
    QVERIFY(seed(0, 1));
    // No WHERE clause is needed, as seed() leaves one row in each of the two tables.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("UPDATE fiche SET avancement = %1").arg(avancement)));
    QVERIFY(TestDbServer::execCloud(QStringLiteral("UPDATE commandes SET etat = %1").arg(orderBefore)));
    login(user == LabUser ? LabLogin : PracticeLogin, true);
    QVERIFY(CloudExchange(sql.data()).deleteCloudFiche(CloudCase, user));
    QCOMPARE(cloudRead("SELECT etat FROM commandes").toInt(), orderAfter);
}

// The cloud change made, its local write given up: by the acceptance's
// caller, which no longer waits for it, or by the program's close. The cloud
// row changes, the local copy stays as it was.
void tst_CloudTransitions::localWriteGivenUp_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("by"); // "caller" or "close"
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("cloudAfter");
    // The acceptance returns false although the cloud now says 1/21, so a caller can't read false
    // as "nothing happened". A ship or a finish returns true in the same situation.
    QTest::newRow("acceptance given up by its caller") << "accept"
                                                       << "caller" << false << "1/21";
    QTest::newRow("acceptance during the close") << "accept"
                                                 << "close" << false << "1/21";
    QTest::newRow("ship during the close") << "ship"
                                           << "close" << true << "2/21";
    QTest::newRow("finish during the close") << "finish"
                                             << "close" << true << "gone";
}

void tst_CloudTransitions::localWriteGivenUp()
{
    QFETCH(QString, op);
    QFETCH(QString, by);
    QFETCH(bool, result);
    QFETCH(QString, cloudAfter);
    // An acceptance needs a case that nobody holds, a ship one held by the laboratory's user, and
    // a finish one already shipped.
    QVERIFY(seed(op == QLatin1String("accept") ? 0u : LabUser, op == QLatin1String("finish") ? 2 : 1));
    login(op == QLatin1String("finish") ? PracticeLogin : LabLogin, true);
    // Called before the step begins, so the step meets the close when it comes to its local write.
    if (by == QLatin1String("close"))
        CloudExchange::giveUpLocalWrites(sql.data(), 0);
    // From a pool task, as the roads run them; the transition is listed meanwhile.
    QList<uint> listed;
    const bool got = QtConcurrent::run([&] {
        CloudExchange exchange(sql.data());
        if (op == QLatin1String("accept"))
            return exchange.setFicheReceivingUser({ LocalCase, CloudCase, LabUser }, [] { return false; });
        // The direct connection runs the lambda inside the emitting call, while the step is still
        // under way, so the list is sampled at the right moment. An acceptance returns above
        // without connecting, and listed stays empty for it.
        QObject::connect(
            sql.data(), &SQL_tools::ficheloadingStart, sql.data(),
            [&] { listed = CloudExchange::transitionsRunning(sql.data()); }, Qt::DirectConnection);
        if (op == QLatin1String("ship"))
            return exchange.shipCloudFiche(
                { CloudCase, LocalCase }, QDateTime(QDate(2021, 6, 1), QTime(0, 0), Qt::UTC));
        return exchange.finishCloudFiche({ CloudCase, LocalCase });
    }).result();
    QCOMPARE(got, result);
    QCOMPARE(cloudCaseNow(), cloudAfter);
    // Also shows that the row is still there: a ship or finish that had completed its local write
    // would have removed the copy.
    QCOMPARE(localRead(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFiche = %1").arg(LocalCase)).toString(),
        QStringLiteral("0"));
    QCOMPARE(listed, op == QLatin1String("accept") ? QList<uint>() : QList<uint> { LocalCase });
    // A step must leave the list when it ends, even if its local write was given up.
    QCOMPARE(CloudExchange::transitionsRunning(sql.data()), QList<uint>());
}

// Rows: every route that deletes a case's objects on the store.
void tst_CloudTransitions::deletionsMetADownStore_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QStringList>("objectsLeft"); // once the store answers again
    // As in deleteCloudFiche_data(): deleting a case removes the six sent objects, while a finish
    // removes all nine.
    const QStringList notSent { "_pp", "_cp", "_ct5" };
    QTest::newRow("finish") << "finish" << QStringList();
    QTest::newRow("finish applied by the refresh") << "refresh finish" << QStringList();
    QTest::newRow("delete of a sent case") << "delete" << notSent;
    QTest::newRow("refresh's clean-up of a case sent to nobody") << "orphan" << notSent;
}

// The store down for a moment (its connections refused) while a route
// deletes the case's row and objects: the row goes, the objects stay on the
// store for now, and the next refresh once the store answers deletes them.
void tst_CloudTransitions::deletionsMetADownStore()
{
    QFETCH(QString, route);
    QFETCH(QStringList, objectsLeft);
    // Matches both "finish" and "refresh finish", which start from a shipped case.
    QVERIFY(seed(LabUser, route.contains(QLatin1String("finish")) ? 2 : 1));
    // Gives the case no laboratory and a last change two hours ago, the condition in which the
    // refresh is expected to clean it up.
    if (route == QLatin1String("orphan"))
        QVERIFY(TestDbServer::execCloud(QStringLiteral(
            "UPDATE fiche SET idCloudSociete2 = 0, date_modif = UTC_TIMESTAMP() - INTERVAL 2 HOUR")));
    // The system picks a free port, and the listener closes at the end of the block. Nothing
    // listens there afterwards, so connections are refused at once instead of timing out.
    quint16 closedPort = 0;
    {
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        closedPort = gone.serverPort();
    }
    // The storage client reads its settings when SQL_tools is made.
    const auto remake = [this] {
        // Emptied first so that the old object is destroyed before the new one is built; a single
        // reset(new ...) would build the new one while the old still exists.
        sql.reset();
        sql.reset(new SQL_tools);
        login(PracticeLogin, true);
    };
    // The order of these three calls matters. The client made by remake() keeps the closed port,
    // and the settings are put right straight after it, so that the second remake() below reaches
    // the real store.
    KvConfig::set(KvConfig::Key::CloudStorageBaseUrl, QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    remake();
    rig.applyStorageSettings();
    // Drops the four lists and returns whether the comparison was complete, because this test
    // needs the refresh for its effect on the store.
    const auto refresh = [](SQL_tools* tools) {
        QList<QPair<uint, uint>> toUpdate;
        QList<uint> localNotOnCloud, cloudNotOnLocal, deletedFromCloud;
        bool complete = false;
        CloudExchange(tools).compareCloudFiches(
            PracticeId, PracticeUser, &toUpdate, &localNotOnCloud, &cloudNotOnLocal, &deletedFromCloud, &complete);
        return complete;
    };
    // From a pool task, as the roads run them.
    QtConcurrent::run([&] {
        CloudExchange exchange(sql.data());
        // Four ways to the same deletion: the user's finish, a finish applied to the case with
        // state 3, the sender's delete, and the clean-up inside a refresh.
        if (route == QLatin1String("finish"))
            exchange.finishCloudFiche({ CloudCase, LocalCase });
        else if (route == QLatin1String("refresh finish"))
            exchange.applyCloudFiche(CloudCase, 3);
        else if (route == QLatin1String("delete"))
            exchange.deleteCloudFiche(CloudCase, PracticeUser);
        else
            refresh(sql.data());
    }).waitForFinished();
    // The row goes although the store can't be reached. From here on, the kept deletions are what
    // still links the objects to the case.
    QCOMPARE(cloudCaseNow(), QStringLiteral("gone"));
    QCOMPARE(rig.objectsOf(CloudCase, CloudObjectName::allSuffixes()), CloudObjectName::allSuffixes());

    remake();
    QVERIFY(QtConcurrent::run([&] { return refresh(sql.data()); }).result());
    // The deletions may end after the refresh has returned, so the store is polled. The list of
    // kept deletions must empty too, or later refreshes would repeat them.
    QTRY_COMPARE_WITH_TIMEOUT(rig.objectsOf(CloudCase, CloudObjectName::allSuffixes()), objectsLeft, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cloud_storage::keptDeletions(), QStringList(), 10000);
}

// A step from a stale copy: another computer of the company (or the other
// side) moved the case since this copy was read, and this computer began no
// step of it. The cloud refuses the step and nothing there changes; the copy
// leaves only where the next refresh would take it away. A step this
// computer began earlier (its record kept) and that landed late is its own.
void tst_CloudTransitions::staleStep_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("cloudNow"); // statements putting the cloud case where the other computer left it
    QTest::addColumn<bool>("recordBefore"); // this computer began the same step earlier
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("cloudChanged");
    // Here "left" means departed: true expects the local copy to be gone after the step.
    QTest::addColumn<bool>("copyLeft");
    QTest::addColumn<QString>("kind"); // what the step's outcome says

    // The statements are split at the line break and run one by one, so none of them may contain
    // one.
    const QString shipped = QStringLiteral(
        "UPDATE fiche SET avancement = 2, idCloudUser2 = 21, date_modif = '2026-12-10 08:00:00', dateDeliver = "
        "'2026-12-18 00:00:00';\nUPDATE commandes SET etat = 2, dateRealisation = '2026-12-10 08:00:00'");
    const QString refused = QStringLiteral("UPDATE fiche SET avancement = 0, idCloudUser2 = 0, note_realisation = "
                                           "'Délai dépassé';\nUPDATE commandes SET etat = -1");
    const QString finished = QStringLiteral("DELETE FROM fiche;\nUPDATE commandes SET etat = 3");
    const QString takenByOther = QStringLiteral("UPDATE fiche SET idCloudUser2 = 22");
    // Differs from the finished case in the order row alone. With the case row gone in both, etat
    // 3 tells "Finished" and etat 2 tells "Gone".
    const QString shippedNotFinished = QStringLiteral("DELETE FROM fiche;\nUPDATE commandes SET etat = 2");

    // op, cloud, record before | result, cloud changed, copy left, outcome
    QTest::newRow("second ship, the same date") << "ship" << shipped << false << false << false << true << "Shipped";
    // "ship 24" asks for delivery on the 24th while the cloud holds the 18th. The outcome is the
    // same as for equal dates, and the cloud keeps its date.
    QTest::newRow("second ship, another date") << "ship 24" << shipped << false << false << false << true << "Shipped";
    QTest::newRow("ship of a refused case") << "ship" << refused << false << false << false << true << "Refused";
    QTest::newRow("ship of a finished case") << "ship" << finished << false << false << false << true << "Finished";
    // Another user of the same laboratory holds the case, and the ship still lands: shipping is
    // open to the company, not just to the user who accepted.
    QTest::newRow("ship of a case taken by another user")
        << "ship" << takenByOther << false << true << true << true << "Landed";
    QTest::newRow("second finish") << "finish" << finished << false << false << false << true << "Finished";
    // Nothing shows who removed the case or why, so the copy stays, unlike in the row above.
    QTest::newRow("finish of a case gone without its finish")
        << "finish" << shippedNotFinished << false << false << false << false << "Gone";
    QTest::newRow("acceptance of a refused case")
        << "accept" << refused << false << false << false << true << "Refused";
    // The copy stays here, since the case is still alive at the laboratory under another user.
    QTest::newRow("acceptance of a case another user accepted")
        << "accept" << takenByOther << false << false << false << false << "AcceptedBy";
    QTest::newRow("acceptance of a shipped case")
        << "accept" << shipped << false << false << false << true << "Shipped";
    QTest::newRow("refusal of an accepted case")
        << "reject" << takenByOther << false << false << false << false << "AcceptedBy";
    // An equal reason is not enough to claim the refusal. Without a record of its own, this
    // computer is told that the case was already refused.
    QTest::newRow("refusal of a case refused with the same reason")
        << "reject" << refused << false << false << false << true << "Refused";
    QTest::newRow("refusal of a shipped case") << "reject" << shipped << false << false << false << true << "Shipped";
    // This computer's own earlier step, landed late.
    QTest::newRow("ship begun here landed late, the same date")
        << "ship" << shipped << true << true << true << true << "Landed";
    // The cloud is the same as in the row for a case gone without its finish; the record alone
    // turns "Gone" into "Landed". The case row no longer exists, so the change expected on the
    // cloud can only be in the order row.
    QTest::newRow("finish begun here landed late")
        << "finish" << shippedNotFinished << true << true << true << true << "Landed";
}

void tst_CloudTransitions::staleStep()
{
    QFETCH(QString, op);
    QFETCH(QString, cloudNow);
    QFETCH(bool, recordBefore);
    QFETCH(bool, result);
    QFETCH(bool, cloudChanged);
    QFETCH(bool, copyLeft);
    QFETCH(QString, kind);
    const bool finish = op == QLatin1String("finish");
    const bool ship = op.startsWith(QLatin1String("ship"));
    // The copy as this computer last saw it: sent and accepted here (a ship),
    // sent and not accepted (an acceptance, a refusal), shipped (a finish).
    QVERIFY(seed(ship ? LabUser : 0u, finish ? 2 : 1));
    QVERIFY(TestDbServer::execCloud(QStringLiteral("UPDATE fiche SET avancement = %1").arg(finish ? 2 : 1)));
    // seed() leaves the companies and the sender out of the local copy. They are filled in here so
    // that it looks like a copy from an earlier refresh.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET idCloudSociete = %1, idCloudSociete2 = %2, "
                                                   "idCloudUser1 = %3, idCloudUser2 = %4")
                                        .arg(PracticeId)
                                        .arg(LabId)
                                        .arg(PracticeUser)
                                        .arg(ship || finish ? LabUser : 0u)));
    // Gives user 22 a name, which the message about a case accepted by a colleague must contain.
    QVERIFY(TestDbServer::execCloud(QStringLiteral(
        "INSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, idSocieteCloud) VALUES (22, 'Roux', 'Jean', %1)")
                                        .arg(LabId)));
    // Plays the earlier attempt of this computer: a step that was begun and whose end was never
    // noted. The delivery date is the one that the shipped statements set, so the landed ship
    // matches the record.
    if (recordBefore) {
        BegunStep earlier;
        earlier.kind = finish ? BegunStep::Kind::Finish : BegunStep::Kind::Ship;
        earlier.idFiche = LocalCase;
        earlier.idCloudFiche = CloudCase;
        earlier.idCloudUser = finish ? PracticeUser : LabUser;
        earlier.when = QDateTime::currentDateTimeUtc();
        earlier.deliver = QDateTime(QDate(2026, 12, 18), QTime(0, 0));
        QVERIFY(BegunSteps::begin(earlier));
    }
    for (const QString& statement : cloudNow.split(QStringLiteral("\n")))
        QVERIFY(TestDbServer::execCloud(statement));
    // Taken after the other computer's changes and before the step, so a difference can only come
    // from the step.
    const QString before = cloudSnapshot();
    login(finish ? PracticeLogin : LabLogin, true);

    const QDateTime deliver(QDate(2026, 12, op == QLatin1String("ship 24") ? 24 : 18), QTime(0, 0));
    const QString reason = QStringLiteral("Délai dépassé");
    // From a pool task, as the roads run them.
    CloudExchange::StepOutcome outcome;
    // The outcome is filled in by the pool task and read after result() has returned, when the
    // task is done with it.
    const bool got = QtConcurrent::run([&] {
        CloudExchange exchange(sql.data());
        if (op == QLatin1String("accept"))
            return exchange.setFicheReceivingUser({ LocalCase, CloudCase, LabUser }, {}, &outcome);
        if (op == QLatin1String("reject"))
            return exchange.rejectCloudFiche(CloudCase, 0, reason, &outcome);
        if (ship)
            return exchange.shipCloudFiche({ CloudCase, LocalCase }, deliver, {}, &outcome);
        return exchange.finishCloudFiche({ CloudCase, LocalCase }, {}, &outcome);
    }).result();

    QCOMPARE(got, result);
    if (cloudChanged)
        QVERIFY(cloudSnapshot() != before);
    else
        QCOMPARE(cloudSnapshot(), before);
    QCOMPARE(localRead(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = %1").arg(LocalCase)).toInt(),
        copyLeft ? 0 : 1);
    // No step record is left behind, and none is taken over.
    QVERIFY(!BegunSteps::find(LocalCase));
    // The nine objects go with a finish made here alone.
    QCOMPARE(rig.objectsOf(CloudCase, CloudObjectName::allSuffixes()).size(),
        finish && result ? 0 : CloudObjectName::allSuffixes().size());
    // What the case became, told in the step's side's words.
    using Kind = CloudExchange::StepOutcome::Kind;
    // A kind used in the rows must be listed here: value() returns the enumerator with value 0 for
    // a name it doesn't find, without any warning.
    const QMap<QString, Kind> kinds { { "Landed", Kind::Landed }, { "Shipped", Kind::Shipped },
        { "Refused", Kind::Refused }, { "Finished", Kind::Finished }, { "AcceptedBy", Kind::AcceptedBy },
        { "Gone", Kind::Gone } };
    QCOMPARE(int(outcome.kind), int(kinds.value(kind)));
    QCOMPARE(outcome.landed(), result);
    // The outcome reports a departed copy just for steps that did not land. After a landed ship or
    // finish the copy is gone too, but that is the normal end.
    QCOMPARE(outcome.copyLeft, copyLeft && !result);
    const QString told = outcome.text();
    // A landed step has nothing to explain, so text() is empty exactly when the step succeeded.
    QCOMPARE(told.isEmpty(), result);
    if (outcome.kind == Kind::Shipped) {
        // The time written as 08:00 in the cloud is read as UTC. The delivery date is the cloud's
        // 18th, also for the row that asked for the 24th.
        QCOMPARE(outcome.when, QDateTime(QDate(2026, 12, 10), QTime(8, 0), Qt::UTC));
        QCOMPARE(outcome.deliver.date(), QDate(2026, 12, 18));
        QVERIFY2(told.contains(QStringLiteral("autre poste de votre société")), qPrintable(told));
    }
    if (outcome.kind == Kind::AcceptedBy) {
        QCOMPARE(outcome.user, 22u);
        QVERIFY2(told.contains(QStringLiteral("Jean Roux")), qPrintable(told));
    }
    if (outcome.kind == Kind::Refused)
        QVERIFY2(told.contains(QStringLiteral("rejetée")), qPrintable(told));
    if (outcome.kind == Kind::Finished)
        QVERIFY2(told.contains(QStringLiteral("finalisée")), qPrintable(told));
}

// A refusal whose statement failed here (it may still land, as a statement
// cut by its time-out does), found landed with its reason by the next call
// of this computer: its own, done.
void tst_CloudTransitions::refusalCutThenLandedIsThisComputers()
{
    QVERIFY(seed(0, 1));
    login(LabLogin, true);
    const QString reason = QStringLiteral("Teinte illisible");
    // Refuses the update of the case row itself, so the first call fails before anything changes
    // on the cloud.
    QVERIFY(TestDbServer::execCloud("CREATE TRIGGER refuse_fiche BEFORE UPDATE ON fiche FOR EACH ROW "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    CloudExchange exchange(sql.data());
    CloudExchange::StepOutcome outcome;
    QVERIFY(!exchange.rejectCloudFiche(CloudCase, 0, reason, &outcome));
    // A failed statement is reported as not reached, not as a refusal by the cloud, because the
    // caller can't tell yet whether it will land.
    QCOMPARE(int(outcome.kind), int(CloudExchange::StepOutcome::Kind::NotReached));
    // Has to come before the update below, which the trigger would refuse as well.
    QVERIFY(TestDbServer::execCloud("DROP TRIGGER refuse_fiche"));
    // Puts in place what the cut statement would have written. The order row is left at 1, so the
    // -1 checked further down must come from the second call.
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("UPDATE fiche SET avancement = 0, idCloudUser2 = 0, note_realisation = 'Teinte illisible'")));
    // Same case and same reason as the failed call, through the same exchange. In staleStep() a
    // refusal found with an equal reason but without such an earlier attempt comes back as
    // "Refused".
    QVERIFY(exchange.rejectCloudFiche(CloudCase, 0, reason, &outcome));
    QVERIFY(outcome.landed());
    QCOMPARE(cloudRead("SELECT etat FROM commandes").toInt(), -1);
    // Known now: a third call is told what the case became.
    QVERIFY(!exchange.rejectCloudFiche(CloudCase, 0, reason, &outcome));
    QCOMPARE(int(outcome.kind), int(CloudExchange::StepOutcome::Kind::Refused));
}

QTEST_GUILESS_MAIN(tst_CloudTransitions)
#include "tst_cloudtransitions.moc"
