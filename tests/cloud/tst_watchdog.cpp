/*
 * Tests the status poller in two ways. CloudStatusPoll() is called directly on the test's thread
 * to see what one poll copies to the local cases, counts and signals; go() is run on a thread of
 * its own to see when its loop polls, skips a poll or stops. Cases are inserted straight into the
 * cloud and local test databases, and init() empties and rebuilds both sides before each test. The
 * poller works through the same SQL_tools, user and company objects that the test holds, so
 * changing these changes what it sees.
 */
#include "cloud/watchdog.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/support/timebounds.h"
#include "tests/support/testdbserver.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <limits>
#include <memory>

using namespace CloudFixture;

namespace
{
constexpr uint PracticeId = 1, LabId = 2, OtherId = 3, PracticeUser = 11, LabUser = 21;

// The parameters follow the order of the text rows in counts_data(), not that of the SQL columns:
// avancement comes second here and last in the statement.
bool cloudCase(uint id, uint avancement, uint send, uint user1, uint societe, uint societe2, uint user2)
{
    return TestDbServer::execCloud(QStringLiteral("INSERT INTO fiche (idFicheCloud, send, idCloudUser1, "
                                                  "idCloudSociete, idCloudSociete2, idCloudUser2, avancement) "
                                                  "VALUES (%1, %2, %3, %4, %5, %6, %7)")
                                       .arg(id)
                                       .arg(send)
                                       .arg(user1)
                                       .arg(societe)
                                       .arg(societe2)
                                       .arg(user2)
                                       .arg(avancement));
}

// Every local case belongs to the practice and its user and is addressed to the lab; only the ids,
// the state, the send flag and the receiving user vary. idCloud is what ties it to a cloud case.
bool localCase(uint idFiche, uint idCloud, uint avancement, uint send, uint user2 = 0)
{
    return TestDbServer::execLocal(QStringLiteral("INSERT INTO fiche (idFiche, idCloudFiche, send, idCloudUser1, "
                                                  "idCloudSociete, idCloudSociete2, idCloudUser2, avancement) "
                                                  "VALUES (%1, %2, %3, %4, %5, %6, %7, %8)")
                                       .arg(idFiche)
                                       .arg(idCloud)
                                       .arg(send)
                                       .arg(PracticeUser)
                                       .arg(PracticeId)
                                       .arg(LabId)
                                       .arg(user2)
                                       .arg(avancement));
}

// The number of connections when nothing else is at work; gating() adds a third name to it.
const QStringList TwoConnections = { QStringLiteral("local"), QStringLiteral("cloud") };
} // namespace

// The background status poller: what one poll copies and counts, and when
// its loop polls, skips and stops.
class tst_WatchDog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    void init();
    void cleanup();

    void fetchedThenTaken();
    void counts_data();
    void counts();
    void unreachableCloudLeavesNoConnection();
    void gating_data();
    void gating();
    void stopEndsLoopWithinATurn();
    void turnRunOutBetweenLooksEndsTheTurn();

private:
    // Runs go() on a thread for about ms, then stops it; the polls it emitted.
    int runLoop(watchDog& dog, int ms);

    // Made anew for each test. The user and the company are built on sql, and the pollers are
    // given bare pointers to all three.
    QScopedPointer<SQL_tools> sql;
    QScopedPointer<utilisateur> user;
    QScopedPointer<societe> company;
};

void tst_WatchDog::init()
{
    QVERIFY(TestDbServer::resetLocal());
    TestDbServer::applySettings();
    sql.reset(new SQL_tools);
    QVERIFY(resetCloudFor(*sql));
    user.reset(new utilisateur(sql.data()));
    company.reset(new societe(sql.data()));
    user->idUtilisateur = 1;
    // These ids decide whose cases count: rows with user 11 and company 1 are this user's own,
    // those with 50 and 3 come from elsewhere.
    user->idCloud = PracticeUser;
    company->idCloud = PracticeId;
}

// The user and the company were given the SQL_tools pointer, so they go before the object it
// points to.
void tst_WatchDog::cleanup()
{
    user.reset();
    company.reset();
    sql.reset();
}

// Two changes on the cloud reach the local case one after the other: first the send flag, then the
// user who took the case. Each one signals the icon of local case 101, not of cloud case 1, and a
// poll that copies nothing signals none.
void tst_WatchDog::fetchedThenTaken()
{
    QVERIFY(cloudCase(1, 1, 1, PracticeUser, PracticeId, LabId, 0));
    QVERIFY(localCase(101, 1, 1, 0));
    watchDog dog(sql.data(), user.data(), company.data());
    QSignalSpy icons(&dog, &watchDog::FicheUIsetIcon);
    QVERIFY(dog.CloudStatusPoll(dog.session()));
    QCOMPARE(icons.size(), 1);
    QCOMPARE(icons.at(0).at(0).toUInt(), 101u);
    QCOMPARE(localRead("SELECT send FROM fiche WHERE idFiche = 101").toUInt(), 1u);
    QCOMPARE(localRead("SELECT idCloudUser2 FROM fiche WHERE idFiche = 101").toUInt(), 0u);

    QVERIFY(TestDbServer::execCloud(QStringLiteral("UPDATE fiche SET idCloudUser2 = %1").arg(LabUser)));
    QVERIFY(dog.CloudStatusPoll(dog.session()));
    QCOMPARE(icons.size(), 2);
    QCOMPARE(icons.at(1).at(0).toUInt(), 101u);
    QCOMPARE(localRead("SELECT idCloudUser2 FROM fiche WHERE idFiche = 101").toUInt(), LabUser);
    // Nothing more to copy.
    QVERIFY(dog.CloudStatusPoll(dog.session()));
    QCOMPARE(icons.size(), 2);
}

// One situation per row, with the counter it must raise: a for a case new to the company or one
// whose cloud state is shipped or returned while it is sent here, b for one shipped here but still
// sent on the cloud, c for an unfinished local case gone from the cloud, d for a case this user
// received and has no copy of.
void tst_WatchDog::counts_data()
{
    QTest::addColumn<QString>("cloudRows"); // id avancement send user1 societe societe2 user2; ...
    QTest::addColumn<QString>("localRows"); // idFiche idCloud avancement send; ...
    QTest::addColumn<QVector<int>>("abcd");
    QTest::newRow("nothing") << ""
                             << "" << QVector<int> { 0, 0, 0, 0 };
    QTest::newRow("new case for the company") << "1 1 0 50 3 1 0"
                                              << "" << QVector<int> { 1, 0, 0, 0 };
    // Read as case 1, state 2, send 1, user 11, company 1, for company 2, taken by user 21. The
    // local case 101 points to it and is still in state 1, so a becomes 1.
    QTest::newRow("shipped on the cloud") << "1 2 1 11 1 2 21"
                                          << "101 1 1 1" << QVector<int> { 1, 0, 0, 0 };
    QTest::newRow("returned on the cloud") << "1 0 1 11 1 2 0"
                                           << "101 1 1 1" << QVector<int> { 1, 0, 0, 0 };
    QTest::newRow("sent on the cloud, shipped here") << "1 1 1 11 1 2 0"
                                                     << "101 1 2 1" << QVector<int> { 0, 1, 0, 0 };
    QTest::newRow("gone, in preparation") << ""
                                          << "101 1 0 1" << QVector<int> { 0, 0, 1, 0 };
    QTest::newRow("gone, sent") << ""
                                << "101 1 1 1" << QVector<int> { 0, 0, 1, 0 };
    // State 3 is finished: its absence from the cloud is expected and raises no counter, unlike
    // states 0 and 1 in the rows above.
    QTest::newRow("gone, finished") << ""
                                    << "101 1 3 1" << QVector<int> { 0, 0, 0, 0 };
    QTest::newRow("received by the user, no copy") << "1 1 1 50 3 1 11"
                                                   << "" << QVector<int> { 0, 0, 0, 1 };
    // Differs from the row before only in its state, 2 instead of 1, and that is enough for it not
    // to count.
    QTest::newRow("received shipped, no copy") << "1 2 1 50 3 1 11"
                                               << "" << QVector<int> { 0, 0, 0, 0 };
    QTest::newRow("in step") << "1 1 1 11 1 2 0"
                             << "101 1 1 1" << QVector<int> { 0, 0, 0, 0 };
}

void tst_WatchDog::counts()
{
    QFETCH(QString, cloudRows);
    QFETCH(QString, localRows);
    QFETCH(QVector<int>, abcd);
    // An empty text gives no parts and so inserts nothing, which is how the rows leave one side
    // without cases.
    for (const QString& row : cloudRows.split(';', Qt::SkipEmptyParts)) {
        const QStringList v = row.split(' ', Qt::SkipEmptyParts);
        QVERIFY(cloudCase(
            v[0].toUInt(), v[1].toUInt(), v[2].toUInt(), v[3].toUInt(), v[4].toUInt(), v[5].toUInt(), v[6].toUInt()));
    }
    for (const QString& row : localRows.split(';', Qt::SkipEmptyParts)) {
        const QStringList v = row.split(' ', Qt::SkipEmptyParts);
        QVERIFY(localCase(v[0].toUInt(), v[1].toUInt(), v[2].toUInt(), v[3].toUInt()));
    }
    watchDog dog(sql.data(), user.data(), company.data());
    QSignalSpy total(&dog, &watchDog::setIconFicheOnCloud);
    CloudPollCounts counts;
    QVERIFY(dog.CloudStatusPoll(dog.session(), &counts));
    QCOMPARE(QVector<int>({ counts.a, counts.b, counts.c, counts.d }), abcd);
    // The total is signalled once per poll, even when it is 0, so the display can go back to
    // nothing.
    QCOMPARE(total.size(), 1);
    QCOMPARE(total.at(0).at(0).toInt(), abcd[0] + abcd[1] + abcd[2] + abcd[3]);
    Q_UNUSED(OtherId);
}

void tst_WatchDog::unreachableCloudLeavesNoConnection()
{
    // A login the cloud does not know makes the poll fail. It must then return false and signal no
    // total, since a 0 would look like a real count.
    sql->setLogin(QStringLiteral("nobody-here"));
    watchDog dog(sql.data(), user.data(), company.data());
    QSignalSpy total(&dog, &watchDog::setIconFicheOnCloud);
    QVERIFY(!dog.CloudStatusPoll(dog.session()));
    QCOMPARE(total.size(), 0);
    // Qt keeps its database connections in one list for the whole process, so a failed poll has to
    // remove both of its names or they would stay there.
    QVERIFY(!QSqlDatabase::connectionNames().contains(watchDog::CloudConnection));
    QVERIFY(!QSqlDatabase::connectionNames().contains(watchDog::LocalConnection));
}

int tst_WatchDog::runLoop(watchDog& dog, int ms)
{
    QSignalSpy total(&dog, &watchDog::setIconFicheOnCloud);
    QThread thread;
    dog.moveToThread(&thread);
    thread.start();
    // Queued, so go() runs on the new thread; a direct call would run the loop here and block the
    // test.
    QMetaObject::invokeMethod(&dog, &watchDog::go, Qt::QueuedConnection);
    QTest::qWait(ms);
    // Called straight from this thread while the loop runs on the other. quit() only ends the
    // thread's event loop, which gets its turn once go() has returned, so the stop has to come
    // first.
    dog.stopRunning();
    thread.quit();
    thread.wait();
    dog.moveToThread(QThread::currentThread());
    // Read after wait(), when the poller's thread can no longer add to the spy.
    return total.size();
}

// Each refusing row changes one condition of the "clear" row, so every one of the three is shown
// to hold the poll back by itself.
void tst_WatchDog::gating_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("cloudOpen");
    QTest::addColumn<int>("connections");
    QTest::addColumn<bool>("polls");
    QTest::newRow("clear") << true << false << 2 << true;
    QTest::newRow("logged out") << false << false << 2 << false;
    QTest::newRow("cloud open") << true << true << 2 << false;
    QTest::newRow("third connection") << true << false << 3 << false;
}

void tst_WatchDog::gating()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, cloudOpen);
    QFETCH(int, connections);
    QFETCH(bool, polls);
    if (!loggedIn)
        user->idUtilisateur = utilisateur::NoUser;
    if (cloudOpen)
        QVERIFY(sql->openCloud());
    QStringList names = TwoConnections;
    if (connections > 2)
        names << QStringLiteral("cloudtmp7");
    watchDog dog(sql.data(), user.data(), company.data());
    // With no interval and turns of 5 ms, the 400 ms of the run leave time for many turns, so a
    // run without a poll means that polls were refused, not that none was due.
    dog.setInterval(0);
    dog.setTurnMs(5);
    // The list is supplied by the test, so the outcome does not depend on the connections really
    // open. The lambda holds its own copy because the poller calls it from another thread.
    dog.setConnectionNames([names] { return names; });
    const int polled = runLoop(dog, 400);
    if (cloudOpen)
        sql->closeCloud();
    // Only whether it polled is compared, as the number of polls depends on the speed of the
    // machine.
    QCOMPARE(polled > 0, polls);
}

// A stop asked in the middle of a turn ends the loop without waiting the turn
// out: the turn is longer than the bound, and the wait outlasts the turn, so
// that a loop that slept its whole turn shows as a stop over the bound.
void tst_WatchDog::stopEndsLoopWithinATurn()
{
    watchDog dog(sql.data(), user.data(), company.data());
    constexpr int TurnMs = 2 * int(TimeBounds::PromptMs); // the interval is never reached
    dog.setTurnMs(TurnMs);
    QThread thread;
    dog.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&dog, &watchDog::go, Qt::QueuedConnection);
    // Gives the queued go() time to start, so that the stop falls inside a turn.
    QTest::qWait(100);
    QElapsedTimer stop;
    stop.start();
    // Direct, so the stop runs on this thread at once. Queued, it would wait in the poller's
    // thread behind the very loop it is meant to end.
    QMetaObject::invokeMethod(&dog, &watchDog::stopRunning, Qt::DirectConnection);
    thread.quit();
    const bool ended = thread.wait(ulong(TurnMs + TimeBounds::CloseMs));
    const qint64 took = stop.elapsed();
    QVERIFY2(ended && took < TimeBounds::PromptMs, qPrintable(QString::number(took)));
    QVERIFY(!dog.isRunning());
    dog.moveToThread(QThread::currentThread());
}

// A busy machine may let a turn's time run out between two looks at the
// clock: the turn ends then, and a stop still ends the loop. Every look here
// finds the clock 3 ms on, so that a turn of 10 ms has 1 ms left at one look
// and none at the next; a slice of the time below zero would sleep for ever.
void tst_WatchDog::turnRunOutBetweenLooksEndsTheTurn()
{
    // On the heap: a loop that does not end is left to the test's end,
    // neither waited for nor destroyed under it.
    auto* dog = new watchDog(sql.data(), user.data(), company.data());
    // Atomic because the poller's thread counts while this one reads, and shared so that the clock
    // keeps it alive if the loop outlives this function.
    auto looks = std::make_shared<std::atomic<qint64>>(0);
    dog->setClock([looks] { return 3 * looks->fetch_add(1); });
    dog->setInterval(std::numeric_limits<qint64>::max()); // no poll: the turns alone
    // The clock reads 0, 3, 6, 9, 12: at 9 the turn has 1 ms left, at 12 it is 2 ms over. The wait
    // for more than 40 looks covers about 120 ms of this clock, many times one turn.
    dog->setTurnMs(10);
    auto* thread = new QThread;
    dog->moveToThread(thread);
    thread->start();
    QMetaObject::invokeMethod(dog, &watchDog::go, Qt::QueuedConnection);
    // Several turns go by meanwhile: each one takes a few ms of real time.
    const bool turned = QTest::qWaitFor([&] { return looks->load() > 40; }, int(TimeBounds::PromptMs));
    dog->stopRunning();
    thread->quit();
    QVERIFY2(thread->wait(ulong(TimeBounds::CloseMs)) && turned,
        qPrintable(QStringLiteral("the poller's loop did not end: a turn slept on past its time (%1 looks at the "
                                  "clock)")
                       .arg(looks->load())));
    // Reached only when the thread has ended: QVERIFY2 returns from the test on a failure and
    // leaves both objects alone.
    delete thread;
    delete dog;
}

QTEST_MAIN(tst_WatchDog)
#include "tst_watchdog.moc"
