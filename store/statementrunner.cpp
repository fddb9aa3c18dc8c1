#include "store/statementrunner.h"
#include "store/roadwrites.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

namespace
{
// The registrations under way in this process, by table and local key. Two
// of the same record would both look before either inserts, and make two
// cloud rows: the second waits for the first to end, then finds its row.
struct RegistrationsInFlight {
    QMutex mutex;
    QWaitCondition ended;
    QSet<QString> records;
};

RegistrationsInFlight& registrationsInFlight()
{
    static RegistrationsInFlight inFlight;
    return inFlight;
}

// Holds the record's turn for its scope; held() is false when the turn did
// not come within kvRegistrationTurnWaitMs (the first is still in flight).
class RegistrationTurn
{
public:
    explicit RegistrationTurn(const QString& record)
        : m_record(record)
    {
        RegistrationsInFlight& all = registrationsInFlight();
        QMutexLocker lock(&all.mutex);
        QDeadlineTimer deadline(kvRegistrationTurnWaitMs);
        if (all.records.contains(m_record))
            qDebug().noquote() << "Register :" << m_record << "already in flight, waiting for it";
        while (all.records.contains(m_record)) {
            if (!all.ended.wait(&all.mutex, deadline))
                break;
        }
        m_held = !all.records.contains(m_record);
        if (m_held)
            all.records.insert(m_record);
    }
    ~RegistrationTurn()
    {
        if (!m_held)
            return;
        RegistrationsInFlight& all = registrationsInFlight();
        QMutexLocker lock(&all.mutex);
        all.records.remove(m_record);
        all.ended.wakeAll();
    }
    RegistrationTurn(const RegistrationTurn&) = delete;
    RegistrationTurn& operator=(const RegistrationTurn&) = delete;

    bool held() const { return m_held; }

private:
    QString m_record;
    bool m_held = false;
};
} // namespace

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
    // Read after the turn comes: a registration that ended meanwhile has
    // written the cloud id into the row.
    const RegistrationTurn turn(table + QLatin1Char(':') + QString::number(id));
    if (!turn.held()) {
        qWarning() << "Register :" << table << id << "still in flight elsewhere, not registered again";
        return 0;
    }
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
        // The cloud row and its id written back here are one step.
        if (!KvRoadWrites::keptStep())
            return 0;
        idCloud = put(cloud, rows.first(), idSocieteCloud, ran);
    }
    if (idCloud != 0) {
        StatementRunner db(tools, StatementRunner::Local, table);
        db.exec(QStringLiteral("UPDATE %1 SET idCloud = :idCloud WHERE %2 = :id").arg(table, keyColumn),
            { { QStringLiteral(":idCloud"), idCloud }, { QStringLiteral(":id"), id } });
    }
    return idCloud;
}
