#pragma once

#include "store/sql_tools.h"

#include <functional>
#include <memory>

// The connection a company or user statement runs on. These statements are
// called both on the GUI thread and inside pool tasks: on the thread that owns
// SQL_tools they use "local" or the member "cloud" (opened here and closed
// when this goes out of scope), elsewhere a TaskConnection of their own.
// Declare queries after it so that they go first.
class RecordDb
{
public:
    enum Kind { Local, Cloud };

    RecordDb(SQL_tools* tools, Kind kind, const QString& purpose);
    ~RecordDb();
    RecordDb(const RecordDb&) = delete;
    RecordDb& operator=(const RecordDb&) = delete;

    bool isOpen() const { return m_open; }
    QSqlDatabase database() const { return m_db; }

    // Runs one statement and copies its rows out; ok tells whether it ran.
    SqlRows select(const QString& statement, const SqlBindings& bindings, bool* ok) const;
    // Runs one statement.
    bool exec(const QString& statement, const SqlBindings& bindings) const;
    // Runs an INSERT and returns the new key, 0 when it failed.
    quint32 insert(const QString& statement, const SqlBindings& bindings) const;

private:
    SQL_tools* m_tools;
    Kind m_kind;
    bool m_open = false;
    bool m_sharedCloud = false;
    std::unique_ptr<TaskConnection> m_task;
    QSqlDatabase m_db;
};

// The cloud id of the company whose login is login, 0 when there is none;
// ran tells whether the lookup itself ran.
uint kvCloudSocieteIdByLogin(const RecordDb& cloud, const QString& login, bool* ran);

// A DATETIME read back: the program stores UTC wall time.
QDateTime kvUtcDateTime(const QVariant& value);

// Registration of a local row (table, key column and id) on the cloud: reads
// the row (nothing goes up when it cannot be read), opens the cloud, looks up
// the current login's company (ran tells whether that lookup ran) and lets
// put find or insert the cloud row. A cloud id other than 0 is written back
// into the row's idCloud column and returned.
using KvPutOnCloud = std::function<uint(const RecordDb& cloud, const QSqlRecord& row, uint idSocieteCloud, bool ran)>;
uint kvRegisterOnCloud(
    SQL_tools* tools, const QString& table, const QString& keyColumn, uint id, const KvPutOnCloud& put);
