#pragma once

#include <QString>

class QProcess;

// The program's own database server in the database folder dbPath
// (DocumentsBaseDir() + "/BDD"): its programs under "bin", its "version" file.

// The version of the unpacked database files: -1 when the folder does not
// exist, -2 when its "version" file cannot be read, else the file's content
// as a decimal integer (0 when it is not a number).
int readInstalledDbVersion(const QString& dbPath);

// Unpacks the archive (normally "./BDD.zip", whose entries start with "BDD/")
// into baseDir, overwriting what is there. Returns the number of files
// extracted, or -1 when the archive is missing.
int unpackDatabaseArchive(const QString& zipPath, const QString& baseDir);

// Starts dbPath/bin/mysqld with "--wait_timeout=31536000" on process, on the
// local database port (DbSettings::localPort(): setting or environment), and
// waits up to 30 s for the process to start. Returns whether it runs; the
// server accepts connections a moment later (waitForLocalDbPort).
bool launchLocalDbServer(QProcess& process, const QString& dbPath);

// Waits up to 30 s until the server launched on process accepts a connection
// on the local database port (it writes nothing on its output, so the port is
// polled). Returns whether it accepts connections while its process runs;
// callers find out for sure by opening the database.
bool waitForLocalDbServer(QProcess& process);

// launchLocalDbServer, then waitForLocalDbServer.
bool startLocalDbServer(QProcess& process, const QString& dbPath);

// Stops the server with "bin/mysqladmin -u root shutdown", waits up to 30 s
// for the server process to end and kills it when it still runs. Returns
// whether the server ended by itself.
bool stopLocalDbServer(QProcess& process, const QString& dbPath);

// What start-up does with the database folder, given its installed version
// (readInstalledDbVersion): keep an installed folder (version 1 or more),
// unpack the archive into a folder that holds no database yet (no "data"
// folder: missing, or only the log), and never unpack over a database whose
// "version" file is missing, unreadable or not a number: that folder is
// reported damaged and left as it is.
enum class DbFolderAction { Keep, Unpack, Damaged };
DbFolderAction chooseDbFolderAction(const QString& dbPath, int installedVersion);

// Polls 127.0.0.1:port until a connection is accepted or timeoutMs have
// passed; true when the server accepts connections. With a server process
// given, gives up as soon as that process has ended (so that another program
// on the port is not taken for it).
bool waitForLocalDbPort(int port, int timeoutMs, QProcess* server = nullptr);
