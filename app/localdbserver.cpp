#include "app/localdbserver.h"

#include "store/dbsettings.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <csignal>

#include <JlCompress.h>

namespace
{
constexpr int WaitMs = 30000;
// Between two connection attempts on the server's port.
constexpr int PollMs = 2;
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

namespace
{
QProcessEnvironment serverEnvironment()
{
    // The launcher writes the port into the folder's option file: the same
    // port that the database connection uses.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(DbSettings::EnvLocalPort), QString::number(DbSettings::localPort()));
    return env;
}

const QStringList ServerArguments = { QStringLiteral("--wait_timeout=31536000") };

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
} // namespace

bool launchLocalDbServer(QProcess& process, const QString& dbPath)
{
    process.setProcessEnvironment(serverEnvironment());
    process.start(dbPath + QStringLiteral("/bin/mysqld"), ServerArguments, QIODevice::ReadWrite);
    return process.waitForStarted(WaitMs);
}

bool waitForLocalDbServer(QProcess& process)
{
    return waitForLocalDbPort(DbSettings::localPort(), WaitMs, &process);
}

bool startLocalDbServer(QProcess& process, const QString& dbPath)
{
    return launchLocalDbServer(process, dbPath) && waitForLocalDbServer(process);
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

bool shutdownFolderServer(const QString& dbPath)
{
    const QString name = QStringLiteral("kv-shutdown-%1").arg(++shutdownConnections);
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(QStringLiteral("root"));
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + localDbSocketPath(dbPath));
        if (db.open()) {
            QSqlQuery query(db);
            done = query.exec(QStringLiteral("SHUTDOWN"));
            if (!done)
                qWarning().noquote() << "Local DB server shutdown refused:" << query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

bool stopFolderServerProcess(const QString& dbPath, qint64 pid)
{
    if (!shutdownFolderServer(dbPath) && !stopWithAdminTool(dbPath))
        ::kill(pid_t(pid), SIGTERM);
    if (waitForProcessEnd(pid, WaitMs))
        return true;
    ::kill(pid_t(pid), SIGKILL);
    waitForProcessEnd(pid, WaitMs);
    return false;
}

bool stopLocalDbServer(QProcess& process, const QString& dbPath)
{
    bool ended = true;
    if (process.state() != QProcess::NotRunning) {
        // The server's own shutdown, then the wait on its process: no polling.
        if (!shutdownFolderServer(dbPath))
            stopWithAdminTool(dbPath);
        ended = process.waitForFinished(WaitMs);
        if (!ended) {
            process.kill();
            process.waitForFinished(WaitMs);
        }
    }
    // A server of the folder started after a loss is no child of process.
    if (const qint64 pid = runningFolderServerPid(dbPath))
        ended = stopFolderServerProcess(dbPath, pid) && ended;
    return ended;
}

int recordedLocalDbPort(const QString& dbPath)
{
    QFile cnf(dbPath + QStringLiteral("/my.cnf"));
    if (!cnf.open(QIODevice::ReadOnly))
        return 0;
    while (!cnf.atEnd()) {
        const QByteArray line = cnf.readLine().trimmed();
        if (line.startsWith("port="))
            return line.mid(5).toInt();
    }
    return 0;
}

bool localPortAnswers(int port)
{
    if (port <= 0 || port > 65535)
        return false;
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(port));
    const bool answers = probe.waitForConnected(500);
    probe.abort();
    return answers;
}

int chooseLocalDbPort(const QString& dbPath, int configuredPort)
{
    if (!localPortAnswers(configuredPort))
        return configuredPort;
    const int recorded = recordedLocalDbPort(dbPath);
    if (recorded > 0 && recorded != configuredPort && !localPortAnswers(recorded))
        return recorded;
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return configuredPort;
    return probe.serverPort();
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
    const int configured = DbSettings::localPort();
    const int port = chooseLocalDbPort(dbPath, configured);
    if (port != configured) {
        qDebug() << "Local DB port" << configured << "is held by another program, the folder's server uses" << port;
        DbSettings::useLocalPort(port);
    }
    return launchLocalDbServer(process, dbPath);
}

bool restartLocalDbServer(const QString& dbPath)
{
    const int port = DbSettings::localPort();
    if (runningFolderServerPid(dbPath) && localPortAnswers(port))
        return true;
    QProcess server;
    server.setProgram(dbPath + QStringLiteral("/bin/mysqld"));
    server.setArguments(ServerArguments);
    server.setProcessEnvironment(serverEnvironment());
    qint64 pid = 0;
    if (!server.startDetached(&pid)) {
        qWarning() << "Local DB server could not be started again";
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // The server listens a moment before it writes its pid file: until then
    // the file still names the lost server, so both are waited for.
    while (clock.elapsed() < WaitMs) {
        if (!processRuns(pid))
            return false;
        if (localPortAnswers(port) && runningFolderServerPid(dbPath) == pid)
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

bool waitForLocalDbPort(int port, int timeoutMs, QProcess* server)
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (server && server->state() == QProcess::NotRunning)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (probe.waitForConnected(500)) {
            probe.abort();
            return !server || server->state() != QProcess::NotRunning;
        }
        probe.abort();
        if (server) {
            if (server->waitForFinished(PollMs))
                return false;
        } else {
            QThread::msleep(PollMs);
        }
    } while (clock.elapsed() < timeoutMs);
    return false;
}
