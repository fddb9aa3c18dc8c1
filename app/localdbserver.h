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

// Replaces the launchers of an installed database folder (the archive's
// "BDD/bin/" entries, unpacked under baseDir) by the archive's when they
// differ, so that a folder unpacked by an earlier version runs its server the
// way this version does (at its next start the launcher writes the option file
// of this version). The data are not touched. Returns the number of files
// replaced, -1 when the archive is missing or holds no launcher.
int refreshDatabaseLaunchers(const QString& zipPath, const QString& baseDir);

// Starts dbPath/bin/mysqld with "--wait_timeout=31536000" and
// "--skip-networking" on process (the server listens on the folder's socket
// alone) and waits up to 30 s for the process to start. Returns whether it
// runs; the server accepts connections a moment later (waitForLocalDbServer).
bool launchLocalDbServer(QProcess& process, const QString& dbPath);

// Waits up to 30 s until the folder's socket accepts a connection while the
// server launched on process runs (it writes nothing on its output, so the
// socket is looked at every 10 ms). False as soon as the process has ended;
// callers find out for sure by opening the database.
bool waitForLocalDbServer(QProcess& process, const QString& dbPath);

// Whether something accepts connections on the folder's socket right now.
bool localDbSocketAnswers(const QString& dbPath);

// launchLocalDbServer, then waitForLocalDbServer.
bool startLocalDbServer(QProcess& process, const QString& dbPath);

// Stops the server with its own shutdown, asked as its administrator through
// the folder's socket ("bin/mysqladmin -u root shutdown" when that fails),
// waits up to 30 s for the server process to end and kills it when it still
// runs. A server of the folder that is not process (started again after a
// loss, or left by a crashed run) is stopped the same way. Returns whether the
// server ended by itself.
bool stopLocalDbServer(QProcess& process, const QString& dbPath);

// Gives the program's account on the folder's server its password and unlocks
// it, as the server's administrator through the folder's socket: the password
// made for this installation (DbSettings::hasOwnLocalPassword), or, when the
// setting holds none (a first start, or a folder of an older version whose
// account had one built-in password everywhere), a new one, kept in the
// setting once the server took it. True when the account has the setting's
// password; else why, when given, gets the server's or the connection's error.
bool secureLocalDbAccount(const QString& dbPath, QString* why = nullptr);

// Makes the data folder baseDir (created when missing), its database folder
// and its log the account's alone; an older installation's are closed too.
void makeDataFolderPrivate(const QString& baseDir);

// The socket of the folder's server: dbPath + "/run/mysql.sock".
QString localDbSocketPath(const QString& dbPath);
// The process id that the folder's pid file names when that process is a
// server of this folder (started with its option file) and still runs; else 0.
qint64 runningFolderServerPid(const QString& dbPath);
// Asks the folder's server, through its socket, to shut down. True when it
// took the request.
bool shutdownFolderServer(const QString& dbPath);
// Stops the folder's server pid, which is not a child of this program: its own
// shutdown, then up to 30 s for it to end, then SIGKILL. True when it ended by
// itself.
bool stopFolderServerProcess(const QString& dbPath, qint64 pid);

// Start-up of the folder's own server: a server of the folder left by a
// crashed run is stopped and the server launched on process. Connections
// are then checked to reach this folder's server (its data folder).
bool launchOwnLocalDbServer(QProcess& process, const QString& dbPath);

// Starts the folder's server again after it was lost, detached from the
// caller's thread; true once it accepts connections on the folder's socket.
// A server of the folder that already answers is kept. Any thread.
bool restartLocalDbServer(const QString& dbPath);

// What start-up does with the database folder, given its installed version
// (readInstalledDbVersion): keep an installed folder (version 1 or more),
// unpack the archive into a folder that holds no database yet (no "data"
// folder: missing, or only the log), and never unpack over a database whose
// "version" file is missing, unreadable or not a number: that folder is
// reported damaged and left as it is.
enum class DbFolderAction { Keep, Unpack, Damaged };
DbFolderAction chooseDbFolderAction(const QString& dbPath, int installedVersion);

// Why the folder's server could not be started or used, as its error log
// (since its launch on process), its outputs, the system's refusal to run it
// and clientError (the error of a connection to it) tell: what the person can
// act on, or None when nothing tells.
enum class DbServerCause { None, ThreadsOrProcesses, Memory, SocketInUse, DiskFull };
DbServerCause localDbServerFailureCause(QProcess& process, const QString& dbPath, const QString& clientError = QString());
