// The kept deletions' run, on the network pool, meets no memory in Qt's code:
// the program ends there with one line and its abnormal end's hook (which
// stops the program's database server; here a stand-in process), never going
// on with Qt's state unknown, never a hang. The test program's own operator
// new fails on demand (tests/support/failingalloc.cpp), on the pool's thread.
#include "cloudstorage/cloud_storage.h"
#include "core/config.h"
#include "core/nomemory.h"
#include "core/threadpool.h"
#include "tests/support/processstate.h"
#include "tests/support/failingalloc.h"
#include "tests/support/testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace
{
const char* const Child = "KV_TEST_KEPT_RUN_CHILD";

// What stands for the database server: a process that runs until told to stop.
std::atomic<qint64> standIn { 0 };

void stopStandIn() noexcept
{
    if (const qint64 pid = standIn.exchange(0))
        ::kill(pid_t(pid), SIGTERM);
}

// The program whose kept deletions' run meets no memory: its stand-in server
// started and the hook set as the program's start sets its own, one object
// kept, the run asked for while the network pool's one thread is held, then
// that thread armed to fail its next allocation, the run's first. A status of
// its own when it went on.
int runKeptDeletions(int argc, char** argv)
{
    KvGuardedApplication<QCoreApplication> app(argc, argv);
    qint64 pid = 0;
    if (!QProcess::startDetached(QStringLiteral("sleep"), { QStringLiteral("600") }, QString(), &pid))
        return 2;
    standIn = pid;
    kvSetAbnormalEndHook(stopStandIn);
    std::printf("stand-in %lld\n", pid);
    std::fflush(stdout);

    QDir().mkpath(QFileInfo(cloud_storage::keptDeletionsPath()).absolutePath());
    QFile kept(cloud_storage::keptDeletionsPath());
    if (!kept.open(QIODevice::WriteOnly) || kept.write("41_pd\n") != 6)
        return 2;
    kept.close();
    if (cloud_storage::keptDeletions() != QStringList { "41_pd" })
        return 2;

    kvNetworkPool()->setMaxThreadCount(1);
    static QSemaphore go;
    kvPoolStart("a test's task", kvNetworkPool(), [] {
        go.acquire();
        FailingAlloc::failNextHere(1);
    });
    CloudStorageSettings settings;
    settings.baseUrl = QStringLiteral("http://127.0.0.1:9");
    cloud_storage::deleteKeptLater(settings);
    go.release();
    kvNetworkPool()->waitForDone(30000);
    QThread::sleep(30);
    return 3;
}
} // namespace

class tst_KeptRunEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestHome::setUp(); }

    void noMemoryEndsTheProgram()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(Child), QStringLiteral("1"));
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(), QStringList());
        // Bounds a hang only: the end is at once.
        const bool ended = program.waitForFinished(60000);
        const QByteArray said = program.readAllStandardOutput();
        const qint64 pid = said.startsWith("stand-in ") ? said.mid(9).trimmed().toLongLong() : 0;
        const auto cleanup = qScopeGuard([pid, &program] {
            program.kill();
            program.waitForFinished(10000);
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        });
        QVERIFY2(ended, "the program did not end");
        QVERIFY2(pid > 0, said.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 70);
        QCOMPARE(program.readAllStandardError(), QByteArray("No memory in the kept deletions' run: the program ends now\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 10000);
        // The name is still kept for a later run.
        QCOMPARE(cloud_storage::keptDeletions(), QStringList { "41_pd" });
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(Child))
        return runKeptDeletions(argc, argv);
    QCoreApplication app(argc, argv);
    tst_KeptRunEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keptrunend.moc"
