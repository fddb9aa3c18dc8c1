#include "app/localdbserver.h"

#include "core/config.h"
#include "core/logtext.h"
#include "core/nomemory.h"
#include "core/privatefiles.h"
#include "store/dbsettings.h"
#include "store/secretstore.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iterator>
#include <mutex>
#include <vector>

#include <JlCompress.h>

namespace
{
constexpr int WaitMs = 30000;
// Between two looks at the server's socket while it starts.
constexpr int PollMs = 10;
}

int readInstalledDbVersion(const QString& dbPath)
{
    if (!QDir(dbPath).exists()) {
        qDebug() << "DB folder not present";
        return -1;
    }
    QFile version(dbPath + QStringLiteral("/version"));
    if (!version.open(QIODevice::ReadOnly)) {
        qDebug() << "Version file not found";
        return -2;
    }
    return version.readAll().toInt();
}

int unpackDatabaseArchive(const QString& zipPath, const QString& baseDir)
{
    if (!QFile::exists(zipPath)) {
        qDebug() << "DB zipped file not present";
        return -1;
    }
    const QStringList files = JlCompress::extractDir(zipPath, baseDir);
    qDebug() << "Number of extracted files :" << files.size();
    return files.size();
}

int refreshDatabaseLaunchers(const QString& zipPath, const QString& baseDir)
{
    if (!QFile::exists(zipPath))
        return -1;
    QStringList launchers;
    for (const QString& entry : JlCompress::getFileList(zipPath)) {
        if (entry.startsWith(QLatin1String("BDD/bin/")) && !entry.endsWith(QLatin1Char('/')))
            launchers << entry;
    }
    if (launchers.isEmpty())
        return -1;
    // Unpacked beside the folder first; only the launchers that differ replace theirs.
    QTemporaryDir staging(QDir(baseDir).filePath(QStringLiteral("BDD/kv-launchers-XXXXXX")));
    if (!staging.isValid() || JlCompress::extractFiles(zipPath, launchers, staging.path()).size() != launchers.size()) {
        qWarning() << "DB launchers not unpacked from" << logExcerpt(zipPath, MaxLoggedTextChars);
        return -1;
    }
    int replaced = 0;
    for (const QString& entry : qAsConst(launchers)) {
        const QString fresh = QDir(staging.path()).filePath(entry);
        const QString installed = QDir(baseDir).filePath(entry);
        QFile a(fresh);
        QFile b(installed);
        if (a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll()
            && a.permissions() == b.permissions())
            continue;
        a.close();
        b.close();
        // rename() replaces the launcher at once: no half-written script ever runs.
        if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(installed).constData()) != 0) {
            qWarning().noquote() << "DB launcher not replaced:" << logExcerpt(installed, MaxLoggedTextChars);
            continue;
        }
        ++replaced;
    }
    if (replaced > 0)
        qDebug() << "DB launchers replaced by this version's :" << replaced;
    return replaced;
}

namespace
{
// The server listens on the folder's socket alone: no TCP, also when an older
// launcher's option file still names a port.
const QStringList ServerArguments = { QStringLiteral("--wait_timeout=31536000"), QStringLiteral("--skip-networking") };

// Whether pid is a process that has not ended (a zombie has).
bool processRuns(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

bool waitForProcessEnd(qint64 pid, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (processRuns(pid)) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

bool stopWithAdminTool(const QString& dbPath)
{
    QProcess admin;
    admin.start(dbPath + QStringLiteral("/bin/mysqladmin"),
        { QStringLiteral("-u"), QStringLiteral("root"), QStringLiteral("shutdown") }, QIODevice::ReadWrite);
    return admin.waitForStarted(WaitMs) && admin.waitForFinished(WaitMs) && admin.exitCode() == 0;
}

std::atomic<int> shutdownConnections { 0 };

// The server this program runs, asked to stop when the program ends
// abnormally (an exception that crossed Qt's code or that nothing caught, an
// abort, a crash): its own shutdown on SIGTERM, with nothing but kill(), which
// a signal handler may call.
std::atomic<qint64> ownServerPid { 0 };
std::terminate_handler previousTerminate = nullptr;

// The signals of a crash, each with the action it had before this program's.
constexpr int CrashSignals[] = { SIGABRT, SIGSEGV, SIGBUS };
struct sigaction previousActions[std::size(CrashSignals)];

void stopOwnServerNow() noexcept
{
    const qint64 pid = ownServerPid.exchange(0);
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
}

// The server stopped, then the signal raised again under the action it had
// before: the process ends as it would have (its core, its status), or that
// action (a sanitizer's report) runs.
void onCrashSignal(int signal)
{
    const int saved = errno;
    stopOwnServerNow();
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i) {
        if (CrashSignals[i] == signal)
            ::sigaction(signal, &previousActions[i], nullptr);
    }
    // Blocked while this handler runs: taken once it returns, or at once by
    // the faulting instruction run again.
    ::raise(signal);
    errno = saved;
}

[[noreturn]] void onTerminate()
{
    stopOwnServerNow();
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

// A stack of its own for the crash handler on the thread that arms it (the
// window's): a stack overflow there still stops the server. Not when the
// thread has one already (a sanitizer's).
void giveCrashHandlerAStack()
{
    stack_t current {};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    static std::vector<char> stack(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
    stack_t own {};
    own.ss_sp = stack.data();
    own.ss_size = stack.size();
    ::sigaltstack(&own, nullptr);
}

void keepOwnServer(qint64 pid)
{
    static std::once_flag armed;
    std::call_once(armed, [] {
        previousTerminate = std::set_terminate(onTerminate);
        giveCrashHandlerAStack();
        struct sigaction action {};
        action.sa_handler = onCrashSignal;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(CrashSignals); ++i)
            ::sigaction(CrashSignals[i], &action, &previousActions[i]);
        // An exception that crossed Qt's code ends the program through
        // kvEndAbnormally, which runs this before the process goes.
        kvSetAbnormalEndHook(stopOwnServerNow);
    });
    ownServerPid = pid;
}

std::atomic<qint64> logSizeAtLaunch { 0 };

QString serverErrorLogPath(const QString& dbPath)
{
    return dbPath + QStringLiteral("/mysqld.log");
}

void forgetOwnServer(qint64 pid)
{
    qint64 expected = pid;
    ownServerPid.compare_exchange_strong(expected, 0);
}
} // namespace

bool launchLocalDbServer(QProcess& process, const QString& dbPath)
{
    // What the server writes to its error log from here on is this start's.
    logSizeAtLaunch = QFileInfo(serverErrorLogPath(dbPath)).size();
    process.start(dbPath + QStringLiteral("/bin/mysqld"), ServerArguments, QIODevice::ReadWrite);
    const bool started = process.waitForStarted(WaitMs);
    if (started)
        keepOwnServer(process.processId());
    return started;
}

bool localDbSocketAnswers(const QString& dbPath)
{
    const QString path = localDbSocketPath(dbPath);
    if (!DbSettings::socketPathFits(path))
        return false;
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool answers = probe.waitForConnected(500);
    probe.abort();
    return answers;
}

bool waitForLocalDbServer(QProcess& process, const QString& dbPath)
{
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        if (localDbSocketAnswers(dbPath))
            return process.state() != QProcess::NotRunning;
        if (clock.elapsed() > WaitMs || process.waitForFinished(PollMs))
            return false;
    }
    return false;
}

bool startLocalDbServer(QProcess& process, const QString& dbPath)
{
    return launchLocalDbServer(process, dbPath) && waitForLocalDbServer(process, dbPath);
}

QString localDbSocketPath(const QString& dbPath)
{
    return dbPath + QStringLiteral("/run/mysql.sock");
}

qint64 runningFolderServerPid(const QString& dbPath)
{
    QFile pidFile(dbPath + QStringLiteral("/run/mysqld.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    if (!processRuns(pid))
        return 0;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray args = cmdline.readAll();
    // The launcher starts the server with the folder's own option file.
    for (const QString& folder : { QDir(dbPath).canonicalPath(), QDir(dbPath).absolutePath() }) {
        if (!folder.isEmpty()
            && args.contains(QByteArray("--defaults-file=") + QFile::encodeName(folder) + QByteArray("/my.cnf")))
            return pid;
    }
    return 0;
}

namespace
{
// Runs work on a connection to the folder's server as its administrator,
// through the folder's socket; false when it cannot be opened.
template <typename Work> bool asFolderAdmin(const QString& dbPath, Work work, QString* openError = nullptr)
{
    const QString options = DbSettings::socketConnectOptions(localDbSocketPath(dbPath));
    if (options.isEmpty())
        return false;
    const QString name = QStringLiteral("kv-admin-%1").arg(++shutdownConnections);
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(QStringLiteral("root"));
        db.setConnectOptions(options);
        if (db.open())
            done = work(db);
        else if (openError)
            *openError = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}
} // namespace

bool shutdownFolderServer(const QString& dbPath)
{
    return asFolderAdmin(dbPath, [](QSqlDatabase& db) {
        QSqlQuery query(db);
        const bool done = query.exec(QStringLiteral("SHUTDOWN"));
        if (!done)
            qWarning().noquote() << "Local DB server shutdown refused:"
                                 << logExcerpt(query.lastError().text(), MaxLoggedTextChars);
        return done;
    });
}

bool secureLocalDbAccount(const QString& dbPath, QString* why)
{
    const bool own = DbSettings::hasOwnLocalPassword();
    const QString password = own ? DbSettings::localPassword() : DbSettings::newLocalPassword();
    if (password.isEmpty())
        return false;
    const bool set = asFolderAdmin(dbPath, [&password, why](QSqlDatabase& db) {
        // The server takes no placeholder here: the literal is escaped by the driver.
        QSqlField field(QString(), QVariant::String);
        field.setValue(password);
        const QString literal = db.driver()->formatValue(field);
        for (const QString& host : { DbSettings::LocalHost, QStringLiteral("localhost") }) {
            QSqlQuery query(db);
            // The statement carries the password: only the server's answer is logged.
            if (!query.exec(QStringLiteral("ALTER USER '%1'@'%2' IDENTIFIED BY %3 ACCOUNT UNLOCK")
                                .arg(DbSettings::LocalUser, host, literal))) {
                qWarning().noquote() << "Local DB account not secured:"
                                     << logExcerpt(query.lastError().databaseText(), MaxLoggedTextChars);
                if (why)
                    *why = query.lastError().text();
                return false;
            }
        }
        return true;
    }, why);
    if (!set)
        return false;
    if (!own && !DbSettings::storeLocalPassword(password)) {
        // Made again at the next start.
        qWarning() << "Local DB password not kept in the settings";
        return false;
    }
    if (!own)
        qDebug() << "Local DB account given a password of this installation";
    return true;
}

void makeDataFolderPrivate(const QString& baseDir)
{
    // The log is written into the database folder before the folder is
    // unpacked: both are made here first, the account's alone.
    const QString dbFolder = QDir(baseDir).filePath(QStringLiteral("BDD"));
    const QString log = QDir(dbFolder).filePath(QStringLiteral("kv.log"));
    if (!kvMakePrivatePath(dbFolder))
        qWarning().noquote() << "Data folder not created:" << logExcerpt(dbFolder, MaxLoggedTextChars);
    QFile logFile(log);
    if (!logFile.exists() && logFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        logFile.close();
    for (const QString& path : { baseDir, dbFolder, log }) {
        if (QFileInfo::exists(path))
            kvMakeOwnerOnly(path);
    }
    // The settings and the secret key beside them hold secrets (the mail
    // account's password, the local account's): the account's alone before
    // this run writes them, whatever an earlier version left.
    if (!KvConfig::makeSettingsPrivate())
        qWarning() << "Settings file not made owner-only";
    if (QFileInfo::exists(SecretStore::keyFilePath()))
        kvMakeOwnerOnly(SecretStore::keyFilePath());
}

bool stopFolderServerProcess(const QString& dbPath, qint64 pid)
{
    if (!shutdownFolderServer(dbPath) && !stopWithAdminTool(dbPath))
        ::kill(pid_t(pid), SIGTERM);
    const bool ended = waitForProcessEnd(pid, WaitMs);
    if (!ended) {
        ::kill(pid_t(pid), SIGKILL);
        waitForProcessEnd(pid, WaitMs);
    }
    forgetOwnServer(pid);
    return ended;
}

bool stopLocalDbServer(QProcess& process, const QString& dbPath)
{
    bool ended = true;
    if (process.state() != QProcess::NotRunning) {
        // The server's own shutdown, then the wait on its process: no polling.
        // With no administrator to ask (its account unusable), the child this
        // program started is asked by SIGTERM, on which the server shuts down
        // the same way.
        if (!shutdownFolderServer(dbPath) && !stopWithAdminTool(dbPath)) {
            qWarning() << "Local DB server : no administrator to ask, stopping it by its process";
            process.terminate();
        }
        ended = process.waitForFinished(WaitMs);
        if (!ended) {
            process.kill();
            process.waitForFinished(WaitMs);
        }
    }
    // Stopped, or gone already: no pid of it is kept for an abnormal end.
    ownServerPid = 0;
    // A server of the folder started after a loss is no child of process.
    if (const qint64 pid = runningFolderServerPid(dbPath))
        ended = stopFolderServerProcess(dbPath, pid) && ended;
    return ended;
}

bool launchOwnLocalDbServer(QProcess& process, const QString& dbPath)
{
    if (const qint64 stray = runningFolderServerPid(dbPath)) {
        // Left by a run that ended without its close handling: stopped cleanly
        // so that this run's server can take the folder.
        qDebug() << "Local DB server of an earlier run found, stopping it";
        const bool clean = stopFolderServerProcess(dbPath, stray);
        qDebug() << "Earlier local DB server stopped cleanly :" << clean;
    }
    return launchLocalDbServer(process, dbPath);
}

bool restartLocalDbServer(const QString& dbPath)
{
    if (runningFolderServerPid(dbPath) && localDbSocketAnswers(dbPath))
        return true;
    QProcess server;
    server.setProgram(dbPath + QStringLiteral("/bin/mysqld"));
    server.setArguments(ServerArguments);
    qint64 pid = 0;
    if (!server.startDetached(&pid)) {
        qWarning() << "Local DB server could not be started again";
        return false;
    }
    keepOwnServer(pid);
    QElapsedTimer clock;
    clock.start();
    // The server listens a moment before it writes its pid file: until then
    // the file still names the lost server, so both are waited for.
    while (clock.elapsed() < WaitMs) {
        if (!processRuns(pid))
            return false;
        if (runningFolderServerPid(dbPath) == pid && localDbSocketAnswers(dbPath))
            return true;
        QThread::msleep(PollMs);
    }
    return false;
}

DbFolderAction chooseDbFolderAction(const QString& dbPath, int installedVersion)
{
    if (installedVersion >= 1)
        return DbFolderAction::Keep;
    if (!QDir(dbPath + QStringLiteral("/data")).exists())
        return DbFolderAction::Unpack;
    return DbFolderAction::Damaged;
}

DbServerCause localDbServerFailureCause(QProcess& process, const QString& dbPath, const QString& clientError)
{
    // What the server said of this start: its error log since the launch
    // (its last 64 KiB at most), what it wrote on its outputs, why it could
    // not be run at all, and the client's error.
    QByteArray said;
    QFile log(serverErrorLogPath(dbPath));
    if (log.open(QIODevice::ReadOnly)) {
        const qint64 from = qMax(logSizeAtLaunch.load(), log.size() - 65536);
        if (from >= 0 && from <= log.size() && log.seek(from))
            said = log.read(65536);
    }
    said += process.readAllStandardError();
    said += process.readAllStandardOutput();
    const QString text = QString::fromUtf8(said).toLower() + QLatin1Char('\n')
        + (process.error() == QProcess::FailedToStart ? process.errorString().toLower() : QString())
        + QLatin1Char('\n') + clientError.toLower();
    const auto says = [&text](std::initializer_list<const char*> marks) {
        for (const char* mark : marks)
            if (text.contains(QLatin1String(mark)))
                return true;
        return false;
    };
    // The system's error numbers told ("errno: 12", "errno= 11", "Errcode:
    // 28", "error number 28"), each read whole: 122 (a disk quota) is no 12,
    // 110 to 115 (the network's) are no 11.
    static const QRegularExpression numbered(QStringLiteral("\\b(?:errno|errcode|error number)\\s*[:=]?\\s*(\\d+)\\b"));
    QSet<int> errnos;
    for (auto it = numbered.globalMatch(text); it.hasNext();)
        errnos.insert(it.next().captured(1).toInt());
    const auto tells = [&errnos](int number) { return errnos.contains(number); };
    // From the most particular to the most general: a thread refused for
    // want of memory says so in its own words.
    if (says({ "address already in use", "another mysqld server running" }) || tells(EADDRINUSE))
        return DbServerCause::SocketInUse;
    if (says({ "no space left on device", "disk full", "disk is full" }) || tells(ENOSPC))
        return DbServerCause::DiskFull;
    if (says({ "out of memory", "cannot allocate memory" }) || tells(ENOMEM))
        return DbServerCause::Memory;
    if (says({ "can't create thread", "can't create a new thread", "cannot create thread", "pthread_create",
            "resource temporarily unavailable" })
        || tells(EAGAIN))
        return DbServerCause::ThreadsOrProcesses;
    return DbServerCause::None;
}
