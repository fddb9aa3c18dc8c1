// A window's road to the cloud: run on the network pool behind the check, the
// GUI thread answering; bounded, told, closed to a second start and given up
// at once by the program's close.

#include "store/cloudroad.h"
#include "store/dbsettings.h"
#include "store/roadwrites.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "tests/store/companyfixture.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testhome.h"
#include "tests/support/testhttpserver.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace
{
const QString CompanyLogin = QStringLiteral("0cabinet-road");
const QString CompanyCredential = QStringLiteral("road-pass");

void setSetting(const QString& key, const QVariant& value)
{
    QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
    settings.setValue(key, value);
    settings.sync();
}

// The number of companies on the cloud, read on the calling pool thread; -1
// when the read failed.
int countCompanies(SQL_tools* tools)
{
    StatementRunner cloud(tools, StatementRunner::Cloud, QStringLiteral("roadtest"));
    bool ok = false;
    const SqlRows rows = cloud.select(QStringLiteral("SELECT COUNT(*) FROM societe"), {}, &ok);
    return ok && !rows.isEmpty() ? rows.first().value(0).toInt() : -1;
}

} // namespace

class TestCloudRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<SQL_tools> m_sql;

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }

    void init()
    {
        TestDbServer::applySettings();
        QVERIFY(TestDbServer::resetLocal());
        QVERIFY(TestDbServer::resetCloud());
        QVERIFY(TestDbServer::addCloudAccount(CompanyLogin, CompanyCredential));
        m_sql = std::make_unique<SQL_tools>();
        m_sql->setLogin(CompanyLogin);
        m_sql->setCredential(CompanyCredential);
    }

    void cleanup()
    {
        // A road left running still uses the object: wait for the pool.
        kvNetworkPool()->waitForDone(20000);
        m_sql.reset();
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("cloud"); // 0 answers, 1 never answers, 2 answers the check then holds the table
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("state");
        QTest::newRow("answers") << 0 << 15000 << int(CloudRoad::Outcome::Done) << 0
                                 << int(SQL_tools::CloudState::Answers);
        QTest::newRow("never answers") << 1 << 15000 << int(CloudRoad::Outcome::Offline) << 0
                                       << int(SQL_tools::CloudState::Silent);
        // The statement's read times out before the road's deadline: the
        // road is told it was cut, the cloud is silent; the work ran to its
        // end and its own result (the read failed) is given.
        QTest::newRow("holds, read time-out") << 2 << 15000 << int(CloudRoad::Outcome::TimedOut) << -1
                                              << int(SQL_tools::CloudState::Silent);
        // The road's deadline comes first: the window is given back, the
        // cloud is silent, the work's late result dropped.
        QTest::newRow("holds, deadline") << 2 << 2000 << int(CloudRoad::Outcome::TimedOut) << 0
                                         << int(SQL_tools::CloudState::Silent);
    }

    void outcomes()
    {
        QFETCH(int, cloud);
        QFETCH(int, deadlineMs);
        QFETCH(int, outcome);
        QFETCH(int, value);
        QFETCH(int, state);
        QTcpServer silent;
        if (cloud == 1) {
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            setSetting(DbSettings::KeyCloudPort, silent.serverPort());
            m_sql = std::make_unique<SQL_tools>();
            m_sql->setLogin(CompanyLogin);
            m_sql->setCredential(CompanyCredential);
        }
        std::unique_ptr<CloudTableLock> lock;
        if (cloud == 2) {
            lock = std::make_unique<CloudTableLock>(QStringLiteral("societe"));
            QVERIFY(lock->isLocked());
        }
        SQL_tools* tools = m_sql.get();
        CloudRoad::Options options;
        options.deadlineMs = deadlineMs;
        options.barText = QStringLiteral("Essai");
        QString barText;
        connect(tools->progress(), &KvProgress::loadingText, this, [&barText](const QString& text) { barText = text; });

        GuiStallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        const auto result = CloudRoad::run(tools, QStringLiteral("count"), [tools] { return countCompanies(tools); }, options);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.value, value);
        QCOMPARE(int(SQL_tools::cloudState()), state);
        QCOMPARE(barText, QStringLiteral("Essai"));
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        // Given back within its deadline (and the read time-out) plus a little.
        const qint64 bound = qMin<qint64>(deadlineMs, SQL_tools::CloudCheckTimeoutS * 1000 + SQL_tools::CloudReadTimeoutS * 1000) + 2500;
        QVERIFY2(elapsed < bound, qPrintable(QString::number(elapsed)));
        QCOMPARE(CloudRoad::isRunning(QStringLiteral("count")), false);
        QCOMPARE(CloudRoad::failureText(result.outcome, QStringLiteral("x")).isEmpty(), outcome == int(CloudRoad::Outcome::Done));

        // Silent: the next road takes its offline way after the check alone.
        if (lock)
            lock->unlock();
        if (state == int(SQL_tools::CloudState::Silent) && cloud == 2) {
            const auto again = CloudRoad::run(tools, QStringLiteral("count"), [tools] { return countCompanies(tools); });
            QCOMPARE(again.outcome, CloudRoad::Outcome::Done);
            QCOMPARE(again.value, 0);
            QCOMPARE(SQL_tools::cloudState(), SQL_tools::CloudState::Answers);
        }
    }

    // While a road waits, a second start of it (a second click served by the
    // wait's own loop) is refused at once; another road runs.
    void secondStartRefused()
    {
        SQL_tools* tools = m_sql.get();
        CloudRoad::Outcome second = CloudRoad::Outcome::Done;
        CloudRoad::Outcome other = CloudRoad::Outcome::Busy;
        int secondRuns = 0;
        QTimer::singleShot(300, this, [&] {
            second = CloudRoad::run(tools, QStringLiteral("send"), [&secondRuns] { return ++secondRuns; }).outcome;
            other = CloudRoad::run(tools, QStringLiteral("other"), [] { return 1; }).outcome;
        });
        int firstRuns = 0;
        const auto first = CloudRoad::run(tools, QStringLiteral("send"), [&firstRuns] {
            QThread::msleep(1500);
            return ++firstRuns;
        });
        QCOMPARE(first.outcome, CloudRoad::Outcome::Done);
        QCOMPARE(first.value, 1);
        QCOMPARE(second, CloudRoad::Outcome::Busy);
        QCOMPARE(secondRuns, 0);
        QCOMPARE(other, CloudRoad::Outcome::Done);
        QVERIFY(!CloudRoad::anyRunning());
    }

    // The program's close ends a road held by the cloud at once.
    void closeGivesUpAtOnce()
    {
        CloudTableLock lock(QStringLiteral("societe"));
        QVERIFY(lock.isLocked());
        SQL_tools* tools = m_sql.get();
        QElapsedTimer clock;
        qint64 askedAt = -1;
        QTimer::singleShot(1500, this, [&] {
            askedAt = clock.elapsed();
            CloudRoad::abandonAll();
        });
        clock.start();
        const auto result = CloudRoad::run(tools, QStringLiteral("count"), [tools] { return countCompanies(tools); });
        const qint64 after = clock.elapsed() - askedAt;
        QCOMPARE(result.outcome, CloudRoad::Outcome::Abandoned);
        QVERIFY(askedAt >= 0);
        QVERIFY2(after < 300, qPrintable(QString::number(after)));
        QVERIFY(!CloudRoad::isRunning(QStringLiteral("count")));
    }

    // The deadline bounds the cloud's silence, not the work's length: a cloud
    // whose every answer comes late, but before the deadline, carries the
    // road to its end however long it takes in all.
    void lateAnswersCarryTheRoad()
    {
        SQL_tools* tools = m_sql.get();
        CloudRoad::Options options;
        options.deadlineMs = 1500;
        GuiStallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        const auto result = CloudRoad::run(
            tools, QStringLiteral("late"),
            [tools] {
                StatementRunner cloud(tools, StatementRunner::Cloud, QStringLiteral("late"));
                int answered = 0;
                for (int i = 0; i < 5; ++i) {
                    bool ok = false;
                    cloud.select(QStringLiteral("SELECT SLEEP(0.8)"), {}, &ok);
                    answered += ok ? 1 : 0;
                }
                return answered;
            },
            options);
        QCOMPARE(result.outcome, CloudRoad::Outcome::Done);
        QCOMPARE(result.value, 5);
        QVERIFY2(clock.elapsed() > 3 * options.deadlineMs / 2, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(SQL_tools::cloudState(), SQL_tools::CloudState::Answers);
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
    }

    // Bytes that move keep the road alive and show on the bar.
    void movingBytesShowOnTheBar()
    {
        SQL_tools* tools = m_sql.get();
        CloudRoad::Options options;
        options.deadlineMs = 1000;
        options.barText = QStringLiteral("Envoi");
        QStringList texts;
        connect(tools->progress(), &KvProgress::loadingText, this, [&texts](const QString& text) { texts << text; });
        const auto result = CloudRoad::run(
            tools, QStringLiteral("bytes"),
            [] {
                KvRoad::expectBytes(4 * 1024 * 1024);
                for (int i = 0; i < 16; ++i) {
                    QThread::msleep(200);
                    KvRoad::moved(256 * 1024);
                    KvRoad::stepsDone(i / 4 + 1, 4);
                }
                return 1;
            },
            options);
        QCOMPARE(result.outcome, CloudRoad::Outcome::Done);
        QVERIFY2(texts.contains(QStringLiteral("Envoi")), qPrintable(texts.join(QLatin1Char('|'))));
        bool counted = false;
        for (const QString& text : texts)
            counted = counted || (text.startsWith(QStringLiteral("Envoi (")) && text.contains(QStringLiteral("4.0")));
        QVERIFY2(counted, qPrintable(texts.join(QLatin1Char('|'))));
    }

    // Bytes handed to the system at once are on their way unseen: the time
    // they take at the slowest pace a link keeps is no silence; past it the
    // road is given up as before.
    void bytesInFlightAreNoSilence_data()
    {
        QTest::addColumn<int>("quietMs");
        QTest::addColumn<int>("outcome");
        QTest::newRow("within their time") << 2500 << int(CloudRoad::Outcome::Done);
        QTest::newRow("past their time") << 6000 << int(CloudRoad::Outcome::TimedOut);
    }

    void bytesInFlightAreNoSilence()
    {
        QFETCH(int, quietMs);
        QFETCH(int, outcome);
        SQL_tools* tools = m_sql.get();
        CloudRoad::Options options;
        options.deadlineMs = 1000;
        const auto result = CloudRoad::run(
            tools, QStringLiteral("inflight"),
            [quietMs] {
                // Two seconds' worth at the slowest pace.
                KvRoad::inFlight(2 * KvRoadPulse::SlowestLinkBytesPerSecond);
                for (int waited = 0; waited < quietMs && !KvRoad::stopRequested(); waited += 50)
                    QThread::msleep(50);
                return 1;
            },
            options);
        QCOMPARE(int(result.outcome), outcome);
        kvNetworkPool()->waitForDone(10000);
    }

    // A road given up (its deadline after a silence, or the program's close)
    // stops its work before the next step that the cloud keeps: "not done"
    // is then true. A step already begun may have landed, and says so.
    void givenUpStopsKeptSteps_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::addColumn<bool>("stepBeforeSilence");
        QTest::addColumn<int>("outcome");
        QTest::newRow("silence, no step begun") << false << false << int(CloudRoad::Outcome::TimedOut);
        QTest::newRow("silence, step begun") << false << true << int(CloudRoad::Outcome::TimedOut);
        QTest::newRow("close, no step begun") << true << false << int(CloudRoad::Outcome::Abandoned);
        QTest::newRow("close, step begun") << true << true << int(CloudRoad::Outcome::Abandoned);
    }

    void givenUpStopsKeptSteps()
    {
        QFETCH(bool, byClose);
        QFETCH(bool, stepBeforeSilence);
        QFETCH(int, outcome);
        SQL_tools* tools = m_sql.get();
        CloudRoad::Options options;
        options.deadlineMs = byClose ? 60000 : 800;
        if (byClose)
            QTimer::singleShot(1000, this, [] { CloudRoad::abandonAll(); });
        auto stepsRun = std::make_shared<QAtomicInt>(0);
        QElapsedTimer clock;
        clock.start();
        const auto result = CloudRoad::run(
            tools, QStringLiteral("kept"),
            [stepsRun, stepBeforeSilence] {
                if (stepBeforeSilence && KvRoad::beginKeptStep())
                    stepsRun->ref();
                // Silent past the deadline (or until the close).
                for (int i = 0; i < 25 && !KvRoad::stopRequested(); ++i)
                    QThread::msleep(100);
                if (KvRoad::beginKeptStep())
                    stepsRun->ref();
                return 1;
            },
            options);
        QCOMPARE(int(result.outcome), outcome);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(result.mayHaveLanded, stepBeforeSilence);
        kvNetworkPool()->waitForDone(5000);
        QCOMPARE(stepsRun->loadAcquire(), stepBeforeSilence ? 1 : 0);
    }

    // Every write of a road's work belongs to a step the road began: a write
    // without one is reported (the test build stops on it), and refused once
    // the road was given up; a writer that looks first (keptStep) writes
    // nothing then. Reads and writes that keep nothing told pass as they are.
    void writesBelongToKeptSteps_data()
    {
        QTest::addColumn<int>("how"); // 0 begun, 1 not begun, 2 untold, 3 read, 4 writer that looks first
        QTest::addColumn<bool>("givenUp"); // the write comes after the road was given up
        QTest::addColumn<int>("reported");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("mayHaveLanded");
        QTest::newRow("step begun") << 0 << false << 0 << true << false;
        QTest::newRow("no step begun") << 1 << false << 1 << true << false;
        QTest::newRow("untold") << 2 << false << 0 << true << false;
        QTest::newRow("read") << 3 << false << 0 << false << false;
        QTest::newRow("writer that looks first") << 4 << false << 0 << true << false;
        QTest::newRow("given up, step begun before") << 0 << true << 0 << true << true;
        QTest::newRow("given up, no step begun") << 1 << true << 1 << false << false;
        QTest::newRow("given up, untold") << 2 << true << 0 << true << false;
        QTest::newRow("given up, writer that looks first") << 4 << true << 0 << false << false;
    }

    void writesBelongToKeptSteps()
    {
        QFETCH(int, how);
        QFETCH(bool, givenUp);
        QFETCH(int, reported);
        QFETCH(bool, written);
        QFETCH(bool, mayHaveLanded);
        auto unbegun = std::make_shared<QAtomicInt>(0);
        const KvRoadWrites::Handler before
            = KvRoadWrites::setUnbegunHandler([unbegun](const QString&) { unbegun->ref(); });
        SQL_tools* tools = m_sql.get();
        CloudRoad::Options options;
        options.deadlineMs = givenUp ? 800 : 15000;
        const auto result = CloudRoad::run(
            tools, QStringLiteral("writes"),
            [tools, how, givenUp] {
                if (how == 0)
                    KvRoad::beginKeptStep();
                // Silent past the deadline.
                for (int i = 0; givenUp && i < 100 && !KvRoad::stopRequested(); ++i)
                    QThread::msleep(100);
                const QString insert
                    = QStringLiteral("INSERT INTO log (errorNumber, type, description) VALUES (7, 'road', 'written')");
                std::unique_ptr<KvRoadWrites::Untold> untold;
                if (how == 2)
                    untold = std::make_unique<KvRoadWrites::Untold>();
                StatementRunner cloud(tools, StatementRunner::Cloud, QStringLiteral("writes"));
                if (how == 3) {
                    bool ok = false;
                    cloud.select(QStringLiteral("SELECT COUNT(*) FROM log"), {}, &ok);
                    return ok;
                }
                if (how == 4 && !KvRoadWrites::keptStep())
                    return false;
                return cloud.exec(insert, {});
            },
            options);
        kvNetworkPool()->waitForDone(20000);
        KvRoadWrites::setUnbegunHandler(before);
        QCOMPARE(result.outcome, givenUp ? CloudRoad::Outcome::TimedOut : CloudRoad::Outcome::Done);
        QCOMPARE(result.mayHaveLanded, mayHaveLanded);
        QCOMPARE(unbegun->loadAcquire(), reported);
        QCOMPARE(CompanyFixture::cloudCount(QStringLiteral("log"), QStringLiteral("WHERE type = 'road'")), written ? 1 : 0);
    }

    // The window's thread waiting on pool work that reaches the cloud outside
    // a road counts as a cloud connection of the window's own; the same
    // waits over local work, a road's work and a worker thread's waits do
    // not.
    void windowWaitsOnTheCloudCounted_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("counted");
        QTest::newRow("blocking wait, cloud") << 0 << 1;
        QTest::newRow("polled wait, cloud") << 1 << 1;
        QTest::newRow("blocking wait, local") << 2 << 0;
        QTest::newRow("road") << 3 << 0;
        QTest::newRow("blocking wait of a worker thread") << 5 << 0;
    }

    void windowWaitsOnTheCloudCounted()
    {
        QFETCH(int, how);
        QFETCH(int, counted);
        SQL_tools* tools = m_sql.get();
        const auto cloud = [tools] { return countCompanies(tools); };
        const quint64 before = SQL_tools::windowThreadCloudOpens();
        switch (how) {
        case 0:
            QCOMPARE(kvRunBlocking(cloud), 0);
            break;
        case 1:
            QCOMPARE(kvRunPolled(tools->progress(), cloud), 0);
            break;
        case 2:
            QCOMPARE(kvRunBlocking([tools] { return tools->countSocietes(); }), 0u);
            break;
        case 3:
            QVERIFY(CloudRoad::run(tools, QStringLiteral("count"), cloud).done());
            break;
        default:
            QCOMPARE(QtConcurrent::run(kvNetworkPool(), [cloud] { return kvRunBlocking(cloud); }).result(), 0);
            break;
        }
        QCOMPARE(SQL_tools::windowThreadCloudOpens() - before, quint64(counted));
    }

    // A cloud connection that cannot reach its server marks the cloud silent,
    // whatever thread and road it served.
    void taskConnectionFailureMarksSilent()
    {
        setSetting(DbSettings::KeyCloudPort, TestHttpServer::refusedUrl().port());
        SQL_tools tools;
        tools.setLogin(CompanyLogin);
        tools.setCredential(CompanyCredential);
        QCOMPARE(SQL_tools::cloudState(), SQL_tools::CloudState::Unknown);
        const int count = QtConcurrent::run(kvNetworkPool(), [&tools] { return countCompanies(&tools); }).result();
        QCOMPARE(count, -1);
        QCOMPARE(SQL_tools::cloudState(), SQL_tools::CloudState::Silent);
    }
};

QTEST_MAIN(TestCloudRoad)
#include "tst_cloudroad.moc"
