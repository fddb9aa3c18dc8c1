#pragma once

#include "store/sql_tools.h"

#include <functional>
#include <memory>

// The one way a statement of SQL_tools reaches its server: a connection for
// the scope of this object, the statement prepared with every value bound,
// and the rows copied out so that they outlive the connection.
//
// Local and Cloud: on the thread that owns SQL_tools, "local" or the member
// "cloud" (opened here and closed when this goes out of scope); on any other
// thread a TaskConnection of its own, named "localtmp-"/"cloudtmp-" + purpose,
// or TaskConnection::localName(id) / cloudName(id) for the work on one row.
// A third form opens a task connection with given parameters, whatever the
// thread. Declare queries after it so that they go first.
class StatementRunner
{
public:
    enum Kind { Local, Cloud };

    StatementRunner(SQL_tools* tools, Kind kind, const QString& purpose);
    StatementRunner(SQL_tools* tools, Kind kind, quint64 id);
    StatementRunner(const DbConnectionParams& params, const QString& connectionName);
    ~StatementRunner();
    StatementRunner(const StatementRunner&) = delete;
    StatementRunner& operator=(const StatementRunner&) = delete;

    bool isOpen() const { return m_open; }
    QSqlDatabase database() const { return m_db; }

    // Runs one statement and copies its rows out; ok tells whether it ran.
    SqlRows select(const QString& statement, const SqlBindings& bindings, bool* ok) const;
    // Runs one statement.
    bool exec(const QString& statement, const SqlBindings& bindings) const;
    // Runs an INSERT and returns the new key, 0 when it failed.
    quint32 insert(const QString& statement, const SqlBindings& bindings) const;

private:
    void open(Kind kind, const QString& taskName);
    void openTask(const DbConnectionParams& params, const QString& name);

    SQL_tools* m_tools = nullptr;
    bool m_open = false;
    bool m_sharedCloud = false;
    std::unique_ptr<TaskConnection> m_task;
    QSqlDatabase m_db;
};

// The cloud id of the company whose login is login, 0 when there is none;
// ran tells whether the lookup itself ran.
uint kvCloudSocieteIdByLogin(const StatementRunner& cloud, const QString& login, bool* ran);

// A DATETIME read back: the program stores UTC wall time.
QDateTime kvUtcDateTime(const QVariant& value);

// Longer than a registration's own statements take up to their time-outs.
constexpr int kvRegistrationTurnWaitMs = 60000;

// Registration of a local row (table, key column and id) on the cloud, one
// at a time per record in the process (a second one waits for the first, at
// most kvRegistrationTurnWaitMs, then finds its row; past that it refuses
// with 0). Any thread but the GUI thread, which must not wait. Reads
// the row (nothing goes up when it cannot be read), opens the cloud, looks up
// the current login's company (ran tells whether that lookup ran) and lets
// put find or insert the cloud row. A cloud id other than 0 is written back
// into the row's idCloud column and returned.
using KvPutOnCloud
    = std::function<uint(const StatementRunner& cloud, const QSqlRecord& row, uint idSocieteCloud, bool ran)>;
uint kvRegisterOnCloud(
    SQL_tools* tools, const QString& table, const QString& keyColumn, uint id, const KvPutOnCloud& put);
