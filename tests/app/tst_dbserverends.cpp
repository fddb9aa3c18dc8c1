// The local database server at the program's edges: a start that fails says
// the cause the server gave (threads or processes refused, memory, its
// connection taken, a full disk), and a program that ends abnormally (an
// exception nothing caught or one that crossed Qt's code, an abort, a crash)
// leaves no server running behind it. The server here is a stand-in script in
// a database folder of its own. The test program's own operator new fails on
// demand (tests/support/failingalloc.cpp), as the system's does when memory
// runs out.
#include "app/localdbserver.h"
#include "core/nomemory.h"
#include "core/threadpool.h"
#include "tests/support/processstate.h"
#include "tests/support/failingalloc.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <exception>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// A folder whose bin/mysqld is script (a shell script's body).
bool makeFolder(const QString& dbPath, const QByteArray& script)
{
    if (!QDir().mkpath(dbPath + QStringLiteral("/bin")))
        return false;
    QFile server(dbPath + QStringLiteral("/bin/mysqld"));
    if (!server.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    server.write("#!/bin/sh\n" + script);
    server.close();
    return server.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A server that runs until SIGTERM, which it notes in the folder before it
// ends, as the real one shuts down on it.
const QByteArray RunningServer = "cd \"$(dirname \"$0\")/..\"\n"
                                 "echo $$ > server.pid\n"
                                 "trap 'echo stopped > server.stopped; exit 0' TERM\n"
                                 "while :; do sleep 0.05; done\n";

const char* const AbnormalEnd = "KV_TEST_ABNORMAL_END";
const char* const AbnormalFolder = "KV_TEST_ABNORMAL_FOLDER";
} // namespace

class tst_DbServerEnds : public QObject
{
    Q_OBJECT
private slots:
    void causeNamed_data()
    {
        QTest::addColumn<QByteArray>("earlierLog");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("clientError");
        QTest::addColumn<int>("cause");
        const QByteArray toLog = "cd \"$(dirname \"$0\")/..\"\necho \"$1\" >/dev/null\n";
        QTest::newRow("threads refused, on its output")
            << QByteArray() << QByteArray("echo '[ERROR] Can'\"'\"'t create thread to handle bootstrap (errno= 11)' >&2\nexit 1\n")
            << QString() << int(DbServerCause::ThreadsOrProcesses);
        QTest::newRow("threads refused, in its log")
            << QByteArray("2026-01-01 [Note] an earlier start went well\n")
            << toLog + "echo '[ERROR] mysqld: pthread_create failed: Resource temporarily unavailable' >> mysqld.log\nexit 1\n"
            << QString() << int(DbServerCause::ThreadsOrProcesses);
        QTest::newRow("a connection's thread refused")
            << QByteArray() << QByteArray("exit 1\n")
            << QStringLiteral("Can't create a new thread (errno 11); if you are not out of available memory, you can "
                              "consult the manual for a possible OS-dependent bug QMYSQL: Unable to connect")
            << int(DbServerCause::ThreadsOrProcesses);
        QTest::newRow("memory") << QByteArray()
                                << toLog + "echo '[ERROR] InnoDB: Cannot allocate memory for the buffer pool' >> mysqld.log\nexit 1\n"
                                << QString() << int(DbServerCause::Memory);
        QTest::newRow("connection taken")
            << QByteArray() << toLog + "echo '[ERROR] Can'\"'\"'t start server : Bind on unix socket: Address already in use' >> mysqld.log\nexit 1\n"
            << QString() << int(DbServerCause::SocketInUse);
        QTest::newRow("disk full") << QByteArray()
                                   << toLog + "echo '[ERROR] InnoDB: Error number 28 means '\"'\"'No space left on device'\"'\"'' >> mysqld.log\nexit 1\n"
                                   << QString() << int(DbServerCause::DiskFull);
        QTest::newRow("nothing told") << QByteArray() << QByteArray("echo '[ERROR] Aborting' >&2\nexit 1\n") << QString()
                                      << int(DbServerCause::None);
        QTest::newRow("an earlier start's trouble")
            << QByteArray("2026-01-01 [ERROR] InnoDB: No space left on device\n")
            << toLog + "echo '[ERROR] Aborting' >> mysqld.log\nexit 1\n" << QString() << int(DbServerCause::None);
    }

    void causeNamed()
    {
        QFETCH(QByteArray, earlierLog);
        QFETCH(QByteArray, script);
        QFETCH(QString, clientError);
        QFETCH(int, cause);
        QTemporaryDir home;
        const QString dbPath = home.filePath(QStringLiteral("BDD"));
        QVERIFY(makeFolder(dbPath, script));
        if (!earlierLog.isEmpty()) {
            QFile log(dbPath + QStringLiteral("/mysqld.log"));
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.write(earlierLog);
        }
        QProcess server;
        QVERIFY(launchLocalDbServer(server, dbPath));
        QVERIFY(!waitForLocalDbServer(server, dbPath));
        QCOMPARE(int(localDbServerFailureCause(server, dbPath, clientError)), cause);
    }

    // A server that cannot be run at all: the system's own refusal.
    void serverNotRunAtAll()
    {
        QTemporaryDir home;
        const QString dbPath = home.filePath(QStringLiteral("BDD"));
        QVERIFY(makeFolder(dbPath, "exit 0\n"));
        QFile(dbPath + QStringLiteral("/bin/mysqld")).setPermissions(QFile::ReadOwner);
        QProcess server;
        QVERIFY(!launchLocalDbServer(server, dbPath));
        QCOMPARE(localDbServerFailureCause(server, dbPath), DbServerCause::None);
    }

    // A server left running by an earlier run (its pid file in the folder)
    // is stopped before this run's starts; a pid file that names another
    // program (a pid taken again since) leaves that program alone.
    void leftServerStoppedFirst_data()
    {
        QTest::addColumn<bool>("folderServer");
        QTest::newRow("the folder's server") << true;
        QTest::newRow("another program under that pid") << false;
    }

    void leftServerStoppedFirst()
    {
        QFETCH(bool, folderServer);
        QTemporaryDir home;
        const QString dbPath = home.filePath(QStringLiteral("BDD"));
        QVERIFY(makeFolder(dbPath, RunningServer));
        QVERIFY(QDir().mkpath(dbPath + QStringLiteral("/run")));
        // Runs until SIGTERM, named on its command line as a server of the
        // folder is (its option file) or not.
        QStringList arguments { QStringLiteral("-c"), QStringLiteral("trap 'exit 0' TERM; while :; do sleep 0.05; done"),
            QStringLiteral("left") };
        if (folderServer)
            arguments << QStringLiteral("--defaults-file=%1/my.cnf").arg(QDir(dbPath).canonicalPath());
        qint64 left = 0;
        QVERIFY(QProcess::startDetached(QStringLiteral("/bin/sh"), arguments, QString(), &left));
        const auto stopLeft = qScopeGuard([left] { ::kill(pid_t(left), SIGKILL); });
        {
            QFile pidFile(dbPath + QStringLiteral("/run/mysqld.pid"));
            QVERIFY(pidFile.open(QIODevice::WriteOnly));
            pidFile.write(QByteArray::number(left) + '\n');
        }
        QCOMPARE(runningFolderServerPid(dbPath) == left, folderServer);

        QProcess server;
        QVERIFY(launchOwnLocalDbServer(server, dbPath));
        const auto stopServer = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished(10000);
        });
        // The left server had ended before this one was launched; another
        // program still runs.
        QCOMPARE(processRuns(left), !folderServer);
        QCOMPARE(server.state(), QProcess::Running);
    }

    // The program ends abnormally with its server running: the server is
    // asked to stop (it shuts down on SIGTERM) before the process is gone. An
    // exception that crossed Qt's code, in an event's handling or in a pool's
    // task or a thread of the program's, ends it at once with one line and
    // status 70, never a hang nor a line per thread; a crash ends it by its
    // signal.
    void abnormalEndStopsTheServer_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<bool>("crashes");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("line");
        const QByteArray noMemoryInATask = "No memory in a test's task: the program ends now\n";
        QTest::newRow("exception nothing caught") << QByteArray("terminate") << true << SIGABRT << QByteArray();
        QTest::newRow("abort") << QByteArray("abort") << true << SIGABRT << QByteArray();
        QTest::newRow("no memory in an event's handling")
            << QByteArray("event") << false << 70
            << QByteArray("No memory in an event's handling: the program ends now\n");
        QTest::newRow("no memory in a pool's task") << QByteArray("pool task") << false << 70 << noMemoryInATask;
        QTest::newRow("no memory in a pool's task that no future follows")
            << QByteArray("pool start") << false << 70 << noMemoryInATask;
        QTest::newRow("no memory in a thread's function") << QByteArray("thread") << false << 70 << noMemoryInATask;
        QTest::newRow("no memory in eight pool's tasks at once")
            << QByteArray("eight pool tasks") << false << 70 << noMemoryInATask;
        QTest::newRow("another exception in a pool's task")
            << QByteArray("pool task throws") << false << 70
            << QByteArray("Uncaught exception in a test's task: the program ends now\n");
        QTest::newRow("segmentation fault") << QByteArray("segv") << true << SIGSEGV << QByteArray();
        QTest::newRow("bus error") << QByteArray("bus") << true << SIGBUS << QByteArray();
    }

    void abnormalEndStopsTheServer()
    {
        QFETCH(QByteArray, how);
        QFETCH(bool, crashes);
        QFETCH(int, code);
        QFETCH(QByteArray, line);
        QTemporaryDir home;
        const QString dbPath = home.filePath(QStringLiteral("BDD"));
        QVERIFY(makeFolder(dbPath, RunningServer));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(AbnormalEnd), QString::fromLatin1(how));
        env.insert(QString::fromLatin1(AbnormalFolder), dbPath);
        // A crash ends the process by its signal, not by the sanitizer's report.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
            env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":handle_segv=0:handle_sigbus=0"));
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(), QStringList());
        // Bounds a hang only: the end is at once.
        const bool ended = program.waitForFinished(60000);
        const qint64 pid = QString::fromLatin1(QFile(dbPath + QStringLiteral("/server.pid")).exists() ? [&] {
            QFile f(dbPath + QStringLiteral("/server.pid"));
            f.open(QIODevice::ReadOnly);
            return f.readAll().trimmed();
        }() : QByteArray()).toLongLong();
        const auto cleanup = qScopeGuard([pid, &program] {
            program.kill();
            program.waitForFinished(10000);
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        });
        QVERIFY2(ended, "the program did not end");
        const QByteArray said = program.readAllStandardOutput();
        const QByteArray told = program.readAllStandardError();
        QVERIFY2(said.contains("server running"), said.constData());
        QCOMPARE(program.exitStatus(), crashes ? QProcess::CrashExit : QProcess::NormalExit);
        QCOMPARE(program.exitCode(), code);
        if (!line.isEmpty())
            QCOMPARE(told, line);
        else
            QVERIFY2(!told.contains("the program ends now"), told.constData());
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dbPath + QStringLiteral("/server.stopped")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 10000);
    }
};

namespace
{
// What a test's task meets: no memory in Qt's code, or another exception.
void failInQtCode()
{
    FailingAlloc::failNextHere(1);
    QFile file(QStringLiteral("where"));
}

// A page that cannot be read (a segmentation fault), or one of a file that
// is shorter (a bus error).
void crash(const QByteArray& how)
{
    void* page = MAP_FAILED;
    if (how == "segv") {
        page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else {
        QTemporaryFile empty;
        if (empty.open())
            page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, empty.handle(), 0);
    }
    if (page != MAP_FAILED)
        std::printf("%d\n", int(*static_cast<volatile char*>(page)));
}

// The program that ends abnormally, its server started; a status of its own
// when it went on.
int endAbnormally(int argc, char** argv, const QByteArray& how)
{
    // No core file of the crashes.
    const rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);
    KvGuardedApplication<QCoreApplication> app(argc, argv);
    static QProcess server;
    if (!launchLocalDbServer(server, qEnvironmentVariable(AbnormalFolder)))
        return 2;
    // The server has noted its pid before the end comes.
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(qEnvironmentVariable(AbnormalFolder) + QStringLiteral("/server.pid"))
        && clock.elapsed() < 10000)
        QThread::msleep(10);
    std::fputs("server running\n", stdout);
    std::fflush(stdout);
    const char* const where = "a test's task";
    if (how == "terminate")
        std::terminate();
    if (how == "abort")
        std::abort();
    if (how == "segv" || how == "bus")
        crash(how);
    if (how == "event") {
        QTimer::singleShot(0, &app, [] { failInQtCode(); });
        app.exec();
    }
    if (how == "pool task")
        kvPoolRun(where, [] { failInQtCode(); }).waitForFinished();
    if (how == "pool task throws")
        kvPoolRun(where, [] { throw std::runtime_error("thrown"); }).waitForFinished();
    if (how == "pool start")
        kvPoolStart(where, QThreadPool::globalInstance(), [] { failInQtCode(); });
    if (how == "thread") {
        QThread* thread = kvThreadCreate(where, [] { failInQtCode(); });
        thread->start();
        thread->wait();
    }
    if (how == "eight pool tasks") {
        // Eight threads meet no memory at once: one line for them all.
        static QThreadPool pool;
        pool.setMaxThreadCount(8);
        static QSemaphore ready;
        static QSemaphore go;
        for (int i = 0; i < 8; ++i)
            kvPoolStart(where, &pool, [] {
                ready.release();
                go.acquire();
                failInQtCode();
            });
        ready.acquire(8);
        go.release(8);
    }
    QThreadPool::globalInstance()->waitForDone(30000);
    QThread::sleep(30);
    return 3;
}
} // namespace

int main(int argc, char** argv)
{
    const QByteArray how = qgetenv(AbnormalEnd);
    if (!how.isEmpty())
        return endAbnormally(argc, argv, how);
    QCoreApplication app(argc, argv);
    tst_DbServerEnds test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbserverends.moc"
