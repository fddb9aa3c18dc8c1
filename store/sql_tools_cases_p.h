#pragma once

// Shared by the case statement sources only.

#include "store/sql_tools.h"

#include <QSqlDatabase>
#include <QThread>

#include <optional>

namespace kvcases {

// The local connection of one case statement: "local" when called on the object's own
// (GUI) thread, a task connection of its own ("localtmp" + id) from a worker. Queries on it
// are declared after it so that they go first.
class LocalConnection {
public:
    LocalConnection(const SQL_tools* tools, quint64 id)
    {
        if (QThread::currentThread() == tools->thread()) {
            m_db = tools->localDatabase();
        } else {
            m_task.emplace(tools->localParams(), TaskConnection::localName(id));
            m_db = m_task->database();
        }
    }
    bool isOpen() const { return m_db.isOpen(); }
    QSqlDatabase database() const { return m_db; }

private:
    std::optional<TaskConnection> m_task; // declared first: the handle below is released before it
    QSqlDatabase m_db;
};

// Whether the caller runs on the object's own thread; methods that hand back a live query
// need it, since a query cannot outlive a worker's own connection.
bool onOwnThread(const SQL_tools* tools, const char* method);

// After an UPDATE that changed no row: whether case idFiche exists (logged when not). Reuses
// the query, which must be on the connection of that UPDATE.
bool ficheExists(QSqlQuery& query, uint idFiche);

} // namespace kvcases
