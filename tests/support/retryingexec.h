#pragma once

#include <QString>

class QSqlQuery;

// Runs a fixture's statement on a database that the program under test also
// writes to. A statement of the program cut by its own time-out is still
// being run or rolled back on the server for a while: a fixture's statement
// that meets it is made the victim of a deadlock (MariaDB error 1213) or
// waits out its lock (1205), and runs again after a short pause, until it
// passes or fails otherwise, for at most RetryBoundMs. Every fixture
// statement is a transaction of its own (autocommit), so running it again
// repeats all that the server rolled back.
// statement empty: the query's prepared statement, with its bound values.
namespace RetryingExec
{
constexpr int RetryBoundMs = 120000;
constexpr int PauseMs = 100;

bool exec(QSqlQuery& query, const QString& statement = QString());
// Whether the server rolled the statement back for another session's locks.
bool isLockConflict(int nativeErrorCode);
} // namespace RetryingExec
