#include "app/localdbserver.h"

#include "store/dbsettings.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QThread>

#include <JlCompress.h>

namespace
{
constexpr int WaitMs = 30000;
// Between two connection attempts on the server's port.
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

bool launchLocalDbServer(QProcess& process, const QString& dbPath)
{
    // The launcher writes the port into the folder's option file: the same
    // port that the database connection uses (setting or environment).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(DbSettings::EnvLocalPort), QString::number(DbSettings::localPort()));
    process.setProcessEnvironment(env);
    process.start(
        dbPath + QStringLiteral("/bin/mysqld"), { QStringLiteral("--wait_timeout=31536000") }, QIODevice::ReadWrite);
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

bool stopLocalDbServer(QProcess& process, const QString& dbPath)
{
    QProcess admin;
    admin.start(dbPath + QStringLiteral("/bin/mysqladmin"),
        { QStringLiteral("-u"), QStringLiteral("root"), QStringLiteral("shutdown") }, QIODevice::ReadWrite);
    if (admin.waitForStarted(WaitMs))
        admin.waitForFinished(WaitMs);
    if (process.state() == QProcess::NotRunning)
        return true;
    const bool ended = process.waitForFinished(WaitMs);
    if (!ended) {
        process.kill();
        process.waitForFinished(WaitMs);
    }
    return ended;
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
