// The hang watch linked into every test program: a test that hangs (two
// threads waiting on each other here), or a step watched on its own, has
// every thread's stack printed, naming the calls they wait in, and is aborted
// once its bound has passed, well before anything else would end it. Without
// the watch's variable the program as a whole is not watched.
#include "tests/support/hangwatch.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <chrono>
#include <csignal>

#include <cstring>
#include <mutex>
#include <thread>

namespace
{
std::mutex first;
std::mutex second;

// Two threads, each holding one lock and waiting for the other's.
extern "C" __attribute__((noinline)) void kvHangProbeTakesSecond()
{
    std::lock_guard<std::mutex> held(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> wanted(second);
}

extern "C" __attribute__((noinline)) void kvHangProbeTakesFirst()
{
    std::lock_guard<std::mutex> held(second);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> wanted(first);
}

int hangForGood()
{
    std::thread other(kvHangProbeTakesSecond);
    kvHangProbeTakesFirst();
    other.join();
    return 0;
}

// The probe's bound, and the most its run may take with gdb on a busy
// machine: the watch's own bound on gdb is 60 s.
constexpr int WatchSeconds = 2;
constexpr int RunBoundMs = 150000;
} // namespace

class TestHangWatch : public QObject
{
    Q_OBJECT
private:
    struct Run {
        bool finished = false;
        QProcess::ExitStatus status = QProcess::NormalExit;
        int code = 0;
        QString output;
        qint64 ms = 0;
    };

    static Run runProbe(const QString& mode, bool watched)
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("KV_HANG_WATCH_S"));
        if (watched)
            env.insert(QStringLiteral("KV_HANG_WATCH_S"), QString::number(WatchSeconds));
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        probe.start(QCoreApplication::applicationFilePath(), { mode });
        Run run;
        if (!probe.waitForStarted())
            return run;
        run.finished
            = probe.waitForFinished(mode == QLatin1String("--hang") && !watched ? WatchSeconds * 2000 : RunBoundMs);
        if (!run.finished) {
            probe.kill();
            probe.waitForFinished();
        }
        run.ms = clock.elapsed();
        run.status = probe.exitStatus();
        run.code = probe.exitCode();
        run.output = QString::fromLocal8Bit(probe.readAll());
        return run;
    }

private slots:
    void aHungTestPrintsEveryStackThenAborts_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<QString>("told");
        QTest::newRow("the whole test") << "--hang" << true << "Hang watch: the test still runs after 2 s";
        // A step watched on its own, in a program not watched as a whole.
        QTest::newRow("a step") << "--step-hangs" << false << "Hang watch: the probe's step still runs after 2 s";
    }
    void aHungTestPrintsEveryStackThenAborts()
    {
        QFETCH(QString, mode);
        QFETCH(bool, watched);
        QFETCH(QString, told);
        const Run run = runProbe(mode, watched);
        QVERIFY2(run.finished, qPrintable(run.output));
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.code, SIGABRT);
        QVERIFY2(run.ms >= WatchSeconds * 1000, qPrintable(QString::number(run.ms)));
        QVERIFY2(run.output.contains(told), qPrintable(run.output));
        // Both threads, and the calls they wait in.
        QVERIFY2(run.output.contains(QStringLiteral("kvHangProbeTakesFirst")), qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("kvHangProbeTakesSecond")), qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("Hang watch: aborting")), qPrintable(run.output));
    }

    void aTestThatEndsIsLeftAlone_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("watched");
        QTest::newRow("the whole test") << "--end" << true;
        QTest::newRow("a step") << "--step-ends" << false;
    }
    void aTestThatEndsIsLeftAlone()
    {
        QFETCH(QString, mode);
        QFETCH(bool, watched);
        const Run run = runProbe(mode, watched);
        QVERIFY(run.finished);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.code, 0);
        QVERIFY2(!run.output.contains(QStringLiteral("Hang watch")), qPrintable(run.output));
    }

    void noWatchWithoutItsVariable()
    {
        // Run by hand, a test is not watched: the hang lasts.
        const Run run = runProbe(QStringLiteral("--hang"), false);
        QVERIFY(!run.finished);
        QVERIFY2(!run.output.contains(QStringLiteral("Hang watch")), qPrintable(run.output));
    }
};

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--hang") == 0)
        return hangForGood();
    if (argc == 2 && std::strcmp(argv[1], "--step-hangs") == 0) {
        HangWatch::Bound bound(WatchSeconds, "the probe's step");
        return hangForGood();
    }
    if (argc == 2 && std::strcmp(argv[1], "--step-ends") == 0) {
        HangWatch::Bound bound(WatchSeconds, "the probe's step");
        std::this_thread::sleep_for(std::chrono::milliseconds(WatchSeconds * 500));
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--end") == 0) {
        // Half its bound, then done.
        std::this_thread::sleep_for(std::chrono::milliseconds(WatchSeconds * 500));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestHangWatch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hangwatch.moc"
