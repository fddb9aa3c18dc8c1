#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QSqlDatabase;
class QSqlDriver;
class QSqlError;

// The program's own local database server as the statements see it: which of
// this thread's connections lead to it, whether a failed statement found it
// gone, how to bring it back, and whether a connection reached the server of
// the expected data folder rather than another one.
//
// A statement on a local connection that fails because the connection is gone
// calls recover(): the restart function that the program has set runs (one at
// a time; callers that come meanwhile wait and share its outcome), then the
// statement's connection is opened again and the statement runs once more
// (SQL_tools::execPrepared). Once a restart has failed, every later recovery
// fails at once and the failure function runs (once), so that the program can
// tell the person and close.
namespace KvLocalServer
{

// Starts the server again when it does not answer; true when it answers.
using Restarter = std::function<bool()>;
void setRestarter(Restarter restart);
// Runs once, on the thread whose recovery failed first.
void setFailureHandler(std::function<void()> onFailure);

// See above. False without a restart function.
bool recover();
// Whether a recovery has failed (the server is gone for good).
bool hasFailed();
// Forgets the functions and a failed recovery (tests, a new window).
void reset();

// Connections of the calling thread that lead to the local server, by driver.
void registerConnection(const QSqlDriver* driver, const QString& connectionName);
void unregisterConnection(const QSqlDriver* driver);
// The local connection of this thread with that driver, empty when none.
QString connectionNameOf(const QSqlDriver* driver);

// Whether the error says that the connection to the server is gone or could
// not be made (as opposed to a refused statement).
bool isConnectionLost(const QSqlError& error);

// The data folder of the program's own server; empty: any server is taken.
void setExpectedDataDir(const QString& dataDir);
QString expectedDataDir();
// Asks the open connection's server for its data folder and compares it with
// the expected one (true when none is expected).
bool isOwnServer(QSqlDatabase& db);

// The tables of the connection's schema that cannot be read (a table file
// missing or damaged), and "fiche", "societe" or "utilisateur" when absent.
// Empty when all are readable.
QStringList unreadableTables(QSqlDatabase& db);

} // namespace KvLocalServer
