/*
 * Opens a named QMYSQL connection for one task and takes it down with the object. The constructor
 * reserves a free name, announces the connection to the local server code or the cloud
 * bookkeeping, and then opens it. A failed open is logged and shows in isOpen(), so callers test
 * that before they use database().
 */
#include "store/taskconnection.h"

#include "core/logtext.h"
#include "store/dbsettings.h"
#include "store/localserver.h"
#include "store/sql_tools.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>

namespace
{
// Guards the check-then-add of a connection name across pool threads.
QMutex& namesMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

void kvSetConnectionParams(QSqlDatabase& db, const DbConnectionParams& params)
{
    db.setHostName(params.host);
    db.setPort(params.port);
    db.setDatabaseName(params.database);
    db.setUserName(params.user);
    db.setPassword(params.password);
    db.setConnectOptions(params.connectOptions);
}

QSqlDatabase kvAddMysqlConnection(const QString& name, const DbConnectionParams& params)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    kvSetConnectionParams(db, params);
    return db;
}

TaskConnection::TaskConnection(const DbConnectionParams& params, const QString& name)
{
    {
        QMutexLocker lock(&namesMutex());
        m_name = name;
        // With "localtmp12" and "localtmp12#2" taken, this one becomes "localtmp12#3". Adding a
        // name already in use would replace the other task's connection.
        for (int n = 2; QSqlDatabase::contains(m_name); ++n)
            m_name = name + QLatin1Char('#') + QString::number(n);
        if (m_name != name)
            qDebug().noquote() << "-> db : connection" << name << "in use, task uses" << m_name;
        m_db = kvAddMysqlConnection(m_name, params);
    }
    // All three must match; the same schema name on another host counts as cloud.
    const bool local = params.database == DbSettings::LocalSchema && params.host == DbSettings::LocalSocketHost
        && params.connectOptions.startsWith(QLatin1String("UNIX_SOCKET="));
    if (local)
        KvLocalServer::registerConnection(m_db.driver(), m_name);
    else
        SQL_tools::noteCloudOpen();
    if (params.user.isEmpty()) {
        qWarning().noquote() << "-> db :" << m_name << "failed to open: no account";
    } else if (!m_db.open()) {
        qWarning().noquote() << "-> db :" << m_name
                             << "failed to open:" << logExcerpt(m_db.lastError().text(), MaxLoggedTextChars);
        // The local server gone: started again once, then one more try.
        if (!local)
            SQL_tools::noteCloudConnectionFailure(m_db.lastError());
        // The order matters: recover() runs only for a lost connection, and the second open() only
        // once recovery succeeded.
        if (local && KvLocalServer::isConnectionLost(m_db.lastError()) && KvLocalServer::recover() && !m_db.open())
            qWarning().noquote() << "-> db :" << m_name
                                 << "failed to open again:" << logExcerpt(m_db.lastError().text(), MaxLoggedTextChars);
    }
}

TaskConnection::~TaskConnection()
{
    // Comes first, while m_db still has its driver.
    KvLocalServer::unregisterConnection(m_db.driver());
    m_db.close();
    // removeDatabase expects no handle to be left, so the member lets go of the connection before
    // the name is removed.
    m_db = QSqlDatabase();
    QMutexLocker lock(&namesMutex());
    QSqlDatabase::removeDatabase(m_name);
}

bool TaskConnection::isOpen() const
{
    return m_db.isOpen();
}

QString TaskConnection::localName(quint64 id)
{
    return QStringLiteral("localtmp") + QString::number(id);
}

QString TaskConnection::cloudName(quint64 id)
{
    return QStringLiteral("cloudtmp") + QString::number(id);
}
