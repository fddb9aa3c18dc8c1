#pragma once

#include <QSqlDatabase>
#include <QString>

// Everything needed to open a MySQL connection.
struct DbConnectionParams {
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString password;
    // Driver options ("MYSQL_OPT_CONNECT_TIMEOUT=10" and the like).
    QString connectOptions;
};

// Sets every parameter of a (closed) connection.
void kvSetConnectionParams(QSqlDatabase& db, const DbConnectionParams& params);

// Adds the QMYSQL connection `name` with `params` without opening it. Replaces
// an earlier connection of that name on the same thread.
QSqlDatabase kvAddMysqlConnection(const QString& name, const DbConnectionParams& params);

// The database connection of one worker task, opened for the task alone and
// closed and removed when it goes out of scope. A connection belongs to the
// thread that opened it: a pool task never touches "local" or "cloud".
//
//     bool SQL_tools::someTask(uint idFiche)
//     {
//         TaskConnection conn(localParams(), TaskConnection::localName(idFiche));
//         if (!conn.isOpen())
//             return false;
//         QSqlQuery query(conn.database());   // declared after conn: dies first
//         ...
//         return fetchRows(query);            // rows copied out before the close
//     }
//
// Queries on it must be destroyed before it (declare them after it); rows
// that outlive the task are copied out first (SQL_tools::fetchRows), since
// closing a connection invalidates its queries.
//
// When another task of the process already holds the name, a suffix "#n" is
// added so that the two never share a connection.
class TaskConnection
{
public:
    TaskConnection(const DbConnectionParams& params, const QString& name);
    ~TaskConnection();
    TaskConnection(const TaskConnection&) = delete;
    TaskConnection& operator=(const TaskConnection&) = delete;

    bool isOpen() const;
    // The connection; do not keep copies of it beyond the TaskConnection.
    QSqlDatabase database() const { return m_db; }
    // The name actually used (the requested one, or with a suffix).
    QString name() const { return m_name; }

    // "localtmp" + id and "cloudtmp" + id, the names of a task working on a case.
    static QString localName(quint64 id);
    static QString cloudName(quint64 id);

private:
    QString m_name;
    QSqlDatabase m_db;
};
