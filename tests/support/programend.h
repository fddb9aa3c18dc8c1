#pragma once

// The end of a program run as a child by a test or a benchmark. The program
// starts its database server in a session of its own, so that the server
// outlives a program killed outright (its next start stops it cleanly): a
// child killed here takes that server with it, and nothing outlives the test.

#include <QList>
#include <QProcess>
#include <QString>

namespace ProgramEnd
{

// The database server processes (mariadbd, mysqld, or a launcher of one)
// whose command line names folder: the program's data folder, or a home
// holding one.
QList<qint64> serversUnder(const QString& folder);

// Stops them: each asked to shut down (SIGTERM), and killed when still
// running after waitMs. True when none is left.
bool stopServersUnder(const QString& folder, int waitMs = 30000);

// Kills program (SIGKILL) when it still runs and waits for its end, then
// stops the database servers under folder. True when neither is left.
bool kill(QProcess& program, const QString& folder);

} // namespace ProgramEnd
