#include "store/statementrunner.h"

#include <QDebug>
#include <QThread>

StatementRunner::StatementRunner(SQL_tools* tools, Kind kind, const QString& purpose)
    : m_tools(tools)
{
    open(kind, (kind == Local ? QStringLiteral("localtmp-") : QStringLiteral("cloudtmp-")) + purpose);
}

StatementRunner::StatementRunner(SQL_tools* tools, Kind kind, quint64 id)
    : m_tools(tools)
{
    open(kind, kind == Local ? TaskConnection::localName(id) : TaskConnection::cloudName(id));
}

StatementRunner::StatementRunner(const DbConnectionParams& params, const QString& connectionName)
{
    openTask(params, connectionName);
}

void StatementRunner::open(Kind kind, const QString& taskName)
{
    if (QThread::currentThread() == m_tools->thread()) {
        if (kind == Local) {
            m_db = m_tools->localDatabase();
            m_open = m_db.isOpen();
        } else {
            m_sharedCloud = true;
            m_open = m_tools->openCloud();
            m_db = m_tools->cloudDatabase();
        }
        return;
    }
    const DbConnectionParams params = kind == Local ? m_tools->localParams() : m_tools->cloudParams();
    if (params.user.isEmpty()) {
        // Without an account the client library would log in as the system
        // user (no company login; the local one said why it has none).
        if (kind == Cloud)
            qWarning() << "-> db : Cloud failed to open"
                       << "no company login";
        return;
    }
    openTask(params, taskName);
    if (!m_open && kind == Cloud)
        qWarning() << "-> db : Cloud failed to open";
}

void StatementRunner::openTask(const DbConnectionParams& params, const QString& name)
{
    m_task = std::make_unique<TaskConnection>(params, name);
    m_db = m_task->database();
    m_open = m_task->isOpen();
}

StatementRunner::~StatementRunner()
{
    m_db = QSqlDatabase();
    if (m_sharedCloud)
        m_tools->closeCloud();
    // m_task closes and removes its connection.
}

SqlRows StatementRunner::select(const QString& statement, const SqlBindings& bindings, bool* ok) const
{
    SqlRows rows;
    bool ran = false;
    if (m_open) {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        ran = SQL_tools::execPrepared(query, statement, bindings);
        if (ran)
            rows = SQL_tools::fetchRows(query);
    }
    if (ok)
        *ok = ran;
    return rows;
}

bool StatementRunner::exec(const QString& statement, const SqlBindings& bindings) const
{
    if (!m_open)
        return false;
    QSqlQuery query(m_db);
    return SQL_tools::execPrepared(query, statement, bindings);
}

quint32 StatementRunner::insert(const QString& statement, const SqlBindings& bindings) const
{
    if (!m_open)
        return 0;
    QSqlQuery query(m_db);
    if (!SQL_tools::execPrepared(query, statement, bindings))
        return 0;
    return query.lastInsertId().toUInt();
}

uint kvCloudSocieteIdByLogin(const StatementRunner& cloud, const QString& login, bool* ran)
{
    const SqlRows rows = cloud.select(QStringLiteral("SELECT idSocieteCloud FROM societe WHERE (login = :login)"),
        { { QStringLiteral(":login"), login } }, ran);
    return rows.isEmpty() ? 0 : rows.first().value(0).toUInt();
}

QDateTime kvUtcDateTime(const QVariant& value)
{
    QDateTime dt = value.toDateTime();
    if (dt.isValid())
        dt.setTimeSpec(Qt::UTC);
    return dt;
}

uint kvRegisterOnCloud(
    SQL_tools* tools, const QString& table, const QString& keyColumn, uint id, const KvPutOnCloud& put)
{
    SqlRows rows;
    {
        StatementRunner db(tools, StatementRunner::Local, table);
        // Table and column are constants of the callers, never values.
        rows = db.select(QStringLiteral("SELECT * FROM %1 WHERE %2 = :id").arg(table, keyColumn),
            { { QStringLiteral(":id"), id } }, nullptr);
    }
    if (rows.isEmpty()) {
        qWarning() << "Register : no local row" << table << id << "to register on the cloud";
        return 0;
    }
    uint idCloud = 0;
    {
        StatementRunner cloud(tools, StatementRunner::Cloud, table);
        if (!cloud.isOpen())
            return 0;
        bool ran = false;
        const uint idSocieteCloud = kvCloudSocieteIdByLogin(cloud, tools->getLogin(), &ran);
        idCloud = put(cloud, rows.first(), idSocieteCloud, ran);
    }
    if (idCloud != 0) {
        StatementRunner db(tools, StatementRunner::Local, table);
        db.exec(QStringLiteral("UPDATE %1 SET idCloud = :idCloud WHERE %2 = :id").arg(table, keyColumn),
            { { QStringLiteral(":idCloud"), idCloud }, { QStringLiteral(":id"), id } });
    }
    return idCloud;
}
