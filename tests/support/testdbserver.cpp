/*
 * Runs one private MariaDB server per test process in a temporary folder and plays both the local
 * and the cloud database on it. The first start() prepares the data folder, launches the server,
 * creates the accounts and both databases and loads their schemas; later calls return the
 * remembered outcome. The functions share one ServerState and one named administrator connection
 * over the Unix socket. Between tests, resetLocal and resetCloud empty only the used tables, or
 * rebuild a database whose layout has changed. Shutdown happens in stop(), backed by an exit
 * handler and a parent-death signal.
 */
#include "tests/support/testdbserver.h"

#include "store/dbsettings.h"
#include "tests/support/loopbackports.h"
#include "tests/support/retryingexec.h"
#include "tests/support/stalefolders.h"
#include "tests/support/testhome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

const QString AdminConnection = QStringLiteral("kvtest_admin");
const QString LocalDb = QStringLiteral("orvel_tane");
const QString CloudDb = QStringLiteral("kv_cloud");

// What the process knows about its single server. attempted stays true once set, even after a
// failure or stop(), so a second server is never started; ok is true only between a complete start
// and stop().
struct ServerState {
    bool attempted = false;
    bool ok = false;
    // Owns the server's folder: resetting it deletes data, socket and logs, so the server has to
    // be dead first. The path getters return an empty string while it is null.
    std::unique_ptr<QTemporaryDir> dir;
    pid_t pid = -1;
    int port = 0;
    // The local account's password, made for this server like an installation's.
    QString localPassword;
    // Logins made by addCloudAccount since the last resetCloud, which drops them. Accounts belong
    // to the server, not to a database, so emptying tables would leave them behind.
    QStringList cloudAccounts;
};

// Built on first use. startOnce calls this before it registers killAtExit, and exit runs handlers
// and static destructors in reverse order, so the state still exists when killAtExit needs it.
ServerState& state()
{
    static ServerState s;
    return s;
}

QString tempBase()
{
    // Unix socket paths are limited to about 107 bytes.
    const QString base = QDir::tempPath();
    // With a base of 60 ASCII characters the socket path is 60 + 12 ("/kvdb-XXXXXX") + 11
    // ("/mysql.sock") = 83 bytes, well within the limit. A longer base is replaced by /tmp.
    return base.size() > 60 ? QStringLiteral("/tmp") : base;
}

// The search path comes first; the fixed folders help ordinary users, whose search path often
// lacks the sbin folders where server programs live. Empty when the program is in none of them.
QString findProgram(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            name, { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/bin") });
    return path;
}

// Passed as --user to the installer and the server, because mariadbd refuses to run as root unless
// root is named explicitly.
QString osUserName()
{
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("root");
}

QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

int freePort()
{
    return freeLoopbackTcpUdpPort();
}

// Escapes a value for use between single quotes in SQL; the caller adds the quotes. For example,
// a'b\c becomes a''b\\c. The server's SQL mode leaves backslash as an escape character, so it has
// to be doubled too.
QString sqlStringBody(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("''"));
    return value;
}

bool runInstallDbInto(const QString& folder);

// Target folder to must not exist yet: cp would otherwise put the copy inside it, as data/data. A
// copy that fails may leave part of the tree behind, which the caller has to clear.
bool copyTree(const QString& from, const QString& to)
{
    QProcess cp;
    cp.setProcessChannelMode(QProcess::MergedChannels);
    cp.start(QStringLiteral("cp"), { QStringLiteral("-a"), from, to });
    if (!cp.waitForFinished(120000) || cp.exitStatus() != QProcess::NormalExit || cp.exitCode() != 0) {
        qWarning().noquote() << "TestDbServer: cp -a" << from << to
                             << "failed:" << QString::fromLocal8Bit(cp.readAll());
        return false;
    }
    return true;
}

// A freshly installed data folder is the same for every test program: the
// first one keeps a copy (per user and server build) that the others copy,
// which is much faster than installing.
QString templatePath()
{
    // Size and modification time of the server program are part of the name, so an upgraded server
    // gets a template of its own instead of data files made by another build.
    const QFileInfo server(findProgram(QStringLiteral("mariadbd")));
    return tempBase()
        + QStringLiteral("/kvdb-template-%1-%2-%3")
              .arg(geteuid())
              .arg(server.size())
              .arg(server.lastModified().toSecsSinceEpoch());
}

// Fills folder/data from the template or by a real installation, and reports which through
// fromTemplate, so that startOnce can tell a bad template from a server that cannot start at all.
// Failing to publish a template is not an error: this program has its data already, and the next
// one installs for itself.
bool runInstallDb(const QString& folder, bool* fromTemplate)
{
    const QString tpl = templatePath();
    *fromTemplate = QFile::exists(tpl + QStringLiteral("/complete"))
        && copyTree(tpl + QStringLiteral("/data"), folder + QStringLiteral("/data"));
    if (*fromTemplate)
        return true;
    // A copy that broke off halfway would mix with the new installation.
    QDir(folder + QStringLiteral("/data")).removeRecursively();
    if (!runInstallDbInto(folder))
        return false;
    // Publish the template atomically; a concurrent program may win the race.
    QTemporaryDir staging(tempBase() + QStringLiteral("/kvdb-staging-XXXXXX"));
    // The copy is taken before the server has ever run on the data, so a template holds no test
    // databases, accounts or passwords. The marker file is written only after the whole copy has
    // succeeded, and readers look for it first.
    if (staging.isValid() && copyTree(folder + QStringLiteral("/data"), staging.path() + QStringLiteral("/data"))) {
        QFile marker(staging.path() + QStringLiteral("/complete"));
        if (marker.open(QIODevice::WriteOnly)) {
            marker.close();
            // Staging and template share a parent folder, so this is a plain rename within one
            // file system. It fails when another program's filled template is already there;
            // staging then stays under its own name and is removed with the object.
            if (::rename(QFile::encodeName(staging.path()).constData(), QFile::encodeName(tpl).constData()) == 0)
                staging.setAutoRemove(false);
        }
    }
    return true;
}

bool runInstallDbInto(const QString& folder)
{
    const QString installDb = findProgram(QStringLiteral("mariadb-install-db"));
    if (installDb.isEmpty()) {
        qWarning() << "TestDbServer: mariadb-install-db not found (package mariadb-server)";
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The "normal" method gives root an empty password in place of socket authentication, which is
    // what openAdmin logs in with. The small log and buffer sizes keep the installation light.
    p.start(installDb,
        { QStringLiteral("--no-defaults"), QStringLiteral("--user=") + osUserName(),
            QStringLiteral("--datadir=") + folder + QStringLiteral("/data"),
            QStringLiteral("--tmpdir=") + folder + QStringLiteral("/tmp"),
            QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db"),
            QStringLiteral("--innodb-log-file-size=4M"), QStringLiteral("--innodb-buffer-pool-size=16M") });
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << "TestDbServer: mariadb-install-db failed:\n" << QString::fromLocal8Bit(p.readAll());
        // After a timeout the installer may still be running and writing to the folder; it has to
        // be gone before the caller deletes or reuses it.
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    return true;
}

// Starts mariadbd as a child that dies with this process.
pid_t spawnServer(const QString& folder, int port)
{
    const QString mariadbd = findProgram(QStringLiteral("mariadbd"));
    if (mariadbd.isEmpty()) {
        qWarning() << "TestDbServer: mariadbd not found (package mariadb-server)";
        return -1;
    }
    // TCP listens on loopback only, and --secure-file-priv confines the server's file import and
    // export to the exchange folder. Turning off the log flush at commit and the doublewrite
    // buffer gives up crash safety for speed, which costs nothing here because the data is thrown
    // away with the folder.
    const QStringList args = { QStringLiteral("--no-defaults"), QStringLiteral("--user=") + osUserName(),
        QStringLiteral("--datadir=") + folder + QStringLiteral("/data"),
        QStringLiteral("--socket=") + folder + QStringLiteral("/mysql.sock"),
        QStringLiteral("--pid-file=") + folder + QStringLiteral("/mysqld.pid"),
        QStringLiteral("--tmpdir=") + folder + QStringLiteral("/tmp"),
        QStringLiteral("--log-error=") + folder + QStringLiteral("/error.log"),
        QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--port=") + QString::number(port),
        QStringLiteral("--skip-name-resolve"), QStringLiteral("--skip-log-bin"),
        QStringLiteral("--sql-mode=STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION"),
        QStringLiteral("--max-allowed-packet=64M"), QStringLiteral("--character-set-server=utf8mb4"),
        QStringLiteral("--secure-file-priv=") + folder + QStringLiteral("/exchange"),
        QStringLiteral("--innodb-buffer-pool-size=32M"), QStringLiteral("--innodb-log-file-size=4M"),
        QStringLiteral("--innodb-flush-log-at-trx-commit=0"), QStringLiteral("--innodb-doublewrite=0"),
        QStringLiteral("--performance-schema=OFF"), QStringLiteral("--wait-timeout=31536000") };

    // The argument list is built before fork, since the child must not allocate memory. argv
    // points into the strings of storage, so it is filled only after storage has its final size: a
    // later push_back could move them.
    std::vector<std::string> storage;
    storage.push_back(QFile::encodeName(mariadbd).toStdString());
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // Catches what the server prints before it opens its own error log; launchServer shows both
    // when the start fails.
    const std::string outPath = QFile::encodeName(folder + QStringLiteral("/mariadbd.out")).toStdString();
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would ever come. The child then
        // already has another parent, which this check notices, and it leaves instead of running
        // on as an orphan.
        if (getppid() != parent)
            _exit(127);
        const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            dup2(devNull, 0);
            close(devNull);
        }
        // The death signal set above survives exec, so it guards the server itself. execv returns
        // only on failure; _exit then skips the exit handlers inherited from the parent, which
        // would otherwise run in the child too.
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        qWarning() << "TestDbServer: fork failed" << strerror(errno);
    return pid;
}

// waitpid returns 0 only while the child runs. Once it has ended, the first call collects its exit
// status and later calls fail; both count as not alive.
bool childAlive(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
}

void killChild(pid_t pid)
{
    // Without this guard a pid of -1 would make kill signal every process the user may signal.
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that its folder can be deleted afterwards; a wait
    // interrupted by a signal is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
}

QSqlDatabase openAdmin(const QString& folder)
{
    // The named connection is reused when it exists, and the false keeps Qt from opening it before
    // the socket path below is set. A failed open is not reported here: callers check isOpen(),
    // and waitReady simply tries again.
    QSqlDatabase db = QSqlDatabase::contains(AdminConnection)
        ? QSqlDatabase::database(AdminConnection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), AdminConnection);
    db.setHostName(QStringLiteral("localhost"));
    db.setUserName(QStringLiteral("root"));
    db.setPassword(QString());
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + folder + QStringLiteral("/mysql.sock"));
    db.open();
    return db;
}

// Waits until the server accepts the administrator; false when it died or
// stayed silent for 60 s.
bool waitReady(const QString& folder, pid_t pid)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        if (!childAlive(pid))
            return false;
        if (QFile::exists(folder + QStringLiteral("/mysql.sock"))) {
            QSqlDatabase db = openAdmin(folder);
            if (db.isOpen())
                return true;
        }
        QThread::msleep(30);
    }
    return false;
}

// Runs the statements in order and stops at the first failure; those before it stay in effect.
// With a name in database it switches the shared connection there first, and that choice lasts for
// later calls. An empty database leaves the current one alone, so such SQL should name its
// databases itself.
bool runStatements(const QString& sql, const QString& database)
{
    QSqlDatabase db = TestDbServer::adminDatabase();
    if (!db.isOpen()) {
        qWarning() << "TestDbServer: no administrator connection";
        return false;
    }
    QSqlQuery q(db);
    if (!database.isEmpty() && !q.exec(QStringLiteral("USE `%1`").arg(database))) {
        qWarning().noquote() << "TestDbServer: USE" << database << "failed:" << q.lastError().text();
        return false;
    }
    for (const QString& statement : TestDbServer::splitStatements(sql)) {
        if (!RetryingExec::exec(q, statement)) {
            qWarning().noquote() << "TestDbServer: statement failed:" << q.lastError().text() << "\n" << statement;
            return false;
        }
    }
    return true;
}

// Table and column layout of a database, to tell whether a test changed it.
QString layoutOf(const QString& database)
{
    QSqlQuery q(TestDbServer::adminDatabase());
    q.prepare(QStringLiteral("SELECT table_name, column_name, column_type, ordinal_position FROM "
                             "information_schema.columns WHERE table_schema = :db ORDER BY table_name, "
                             "ordinal_position"));
    q.bindValue(QStringLiteral(":db"), database);
    if (!q.exec())
        return QString();
    QString layout;
    while (q.next())
        layout += QStringLiteral("%1.%2 %3 %4;")
                      .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
    return layout;
}

// Layout of each database as it was right after its schema was last loaded. It starts empty, so
// the first reset of a database always takes the recreateTables path.
QHash<QString, QString>& loadedLayouts()
{
    static QHash<QString, QString> layouts;
    return layouts;
}

bool recreateTables(const QString& database, const QString& schemaFile);

// Empties the tables that hold rows or have used ids (TRUNCATE restarts the
// counters); recreates everything when the layout is not the loaded one.
bool resetTables(const QString& database, const QString& schemaFile)
{
    const QString layout = layoutOf(database);
    // An empty layout means that the query failed or that there are no tables yet; both call for a
    // full load.
    if (layout.isEmpty() || layout != loadedLayouts().value(database))
        return recreateTables(database, schemaFile);
    QStringList tables;
    {
        QSqlQuery q(TestDbServer::adminDatabase());
        q.prepare(QStringLiteral("SELECT table_name, auto_increment FROM information_schema.tables "
                                 "WHERE table_schema = :db"));
        q.bindValue(QStringLiteral(":db"), database);
        if (!q.exec())
            return recreateTables(database, schemaFile);
        QStringList probes;
        while (q.next()) {
            const QString table = q.value(0).toString();
            // A counter above 1 shows that ids were used, even if the rows are gone again, so the
            // table is truncated without a look inside. Tables without a counter give NULL, which
            // reads as 0, and those are probed for rows.
            if (q.value(1).toLongLong() > 1)
                tables << table;
            else
                probes << QStringLiteral("(SELECT '%1' FROM `%2`.`%1` LIMIT 1)").arg(table, database);
        }
        // One combined query replaces a query per table: each part yields its table's name if
        // there is at least one row and nothing otherwise. With rows in a and c but not in b, the
        // result is just a and c.
        if (!probes.isEmpty()) {
            QSqlQuery rows(TestDbServer::adminDatabase());
            if (!rows.exec(probes.join(QStringLiteral(" UNION ALL "))))
                return recreateTables(database, schemaFile);
            while (rows.next())
                tables << rows.value(0).toString();
        }
    }
    QString sql;
    for (const QString& table : qAsConst(tables))
        sql += QStringLiteral("TRUNCATE TABLE `%1`;\n").arg(table);
    // When no table was used, sql is empty and this only selects the database.
    return runStatements(sql, database);
}

bool recreateTables(const QString& database, const QString& schemaFile)
{
    // Read before anything is dropped, so an unreadable schema file leaves the database as it was.
    const QString schema = TestDbServer::sqlFile(schemaFile);
    if (schema.isEmpty())
        return false;
    QStringList tables;
    {
        QSqlQuery q(TestDbServer::adminDatabase());
        q.prepare(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = :db"));
        q.bindValue(QStringLiteral(":db"), database);
        if (!q.exec()) {
            qWarning().noquote() << "TestDbServer: listing tables failed:" << q.lastError().text();
            return false;
        }
        while (q.next())
            tables << QStringLiteral("`%1`").arg(q.value(0).toString());
    }
    QString sql;
    if (!tables.isEmpty())
        sql = QStringLiteral("DROP TABLE IF EXISTS %1;\n").arg(tables.join(QStringLiteral(", ")));
    if (!runStatements(sql + schema, database))
        return false;
    // Recorded only after the whole schema has loaded. After a failure the older entry stays, and
    // the next resetTables compares the real layout with it.
    loadedLayouts().insert(database, layoutOf(database));
    return true;
}

// At exit Qt's globals may be gone already: only the child and the folder.
void killAtExit()
{
    ServerState& s = state();
    killChild(s.pid);
    s.pid = -1;
    s.dir.reset();
}

// Runs while the application object is being destroyed, when Qt's SQL classes still work, so the
// connection can be closed properly. killAtExit then finds no child and no folder left and does
// nothing.
void stopWithApplication()
{
    TestDbServer::stop();
}

// Starts the server on a free port and waits until it accepts the
// administrator; prints the error log when it does not start.
bool launchServer(const QString& folder)
{
    ServerState& s = state();
    // The free port may be taken between the probe and the bind: try again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        s.port = freePort();
        // The log is searched below for a port clash, so text from the previous attempt must not
        // be in it.
        QFile::remove(folder + QStringLiteral("/error.log"));
        s.pid = spawnServer(folder, s.port);
        if (s.pid < 0)
            return false;
        if (waitReady(folder, s.pid))
            break;
        const QString log = TestDbServer::errorLog();
        killChild(s.pid);
        s.pid = -1;
        // Only a port clash is worth another attempt with a new port; any other cause, a timeout
        // included, would come back and ends the start at once.
        if (!log.contains(QLatin1String("Address already in use")) && !log.contains(QLatin1String("Bind on TCP/IP"))) {
            qWarning().noquote() << "TestDbServer: mariadbd did not start. Error log:\n"
                                 << log << "\nOutput:\n"
                                 << readFile(folder + QStringLiteral("/mariadbd.out"));
            return false;
        }
    }
    // Reached with -1 only when all four attempts ended in a port clash; after a successful wait
    // the pid is still set.
    if (s.pid < 0) {
        qWarning().noquote() << "TestDbServer: no free port. Error log:\n" << TestDbServer::errorLog();
        return false;
    }
    return true;
}

// The order matters: the exit handlers are registered before the launch, so that a failure in any
// later step cannot leave a server behind; accounts need the running server, and the resets need
// the databases made just before them.
bool startOnce()
{
    ServerState& s = state();
    TestHome::setUp();
    kvRemoveStaleFolders(tempBase(), QStringLiteral("kvdb-*"));

    s.dir = std::make_unique<QTemporaryDir>(tempBase() + QStringLiteral("/kvdb-XXXXXX"));
    if (!s.dir->isValid()) {
        qWarning() << "TestDbServer: cannot create a temporary folder:" << s.dir->errorString();
        return false;
    }
    const QString folder = s.dir->path();
    QDir().mkpath(folder + QStringLiteral("/tmp"));
    // The server reads and writes files there only, as the program's own does.
    QDir().mkpath(folder + QStringLiteral("/exchange"));
    QFile::setPermissions(
        folder + QStringLiteral("/exchange"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    kvMarkFolderOwner(folder);
    bool fromTemplate = false;
    if (!runInstallDb(folder, &fromTemplate))
        return false;
    std::atexit(killAtExit);
    // Qt runs post routines when the application object is destroyed, so one is added only if that
    // object exists; without it, killAtExit does the work.
    if (QCoreApplication::instance())
        qAddPostRoutine(stopWithApplication);

    if (!launchServer(folder)) {
        if (!fromTemplate)
            return false;
        // A damaged cached installation: set it aside and install afresh.
        qWarning() << "TestDbServer: the cached installation did not start, installing afresh";
        const QString tpl = templatePath();
        // The process id keeps programs that find the same damage apart. Renaming first takes the
        // template away in one step, so no other program copies from a half-deleted one. A later
        // program finds none and publishes a new one.
        const QString aside = tpl + QStringLiteral("-broken-") + QString::number(getpid());
        if (::rename(QFile::encodeName(tpl).constData(), QFile::encodeName(aside).constData()) == 0)
            QDir(aside).removeRecursively();
        QDir(folder + QStringLiteral("/data")).removeRecursively();
        if (!runInstallDbInto(folder) || !launchServer(folder))
            return false;
    }

    // The password is new for every server and goes into the account script as an escaped SQL
    // string; applySettings later stores the same value for the program's own connections.
    s.localPassword = DbSettings::newLocalPassword();
    const QString accounts = TestDbServer::sqlFile(QStringLiteral("local_accounts.sql"))
                                 .replace(QStringLiteral("@LOCAL_DB@"), LocalDb)
                                 .replace(QStringLiteral("@LOCAL_PASSWORD@"), sqlStringBody(s.localPassword));
    // The administrator is reached through the socket alone: drop the
    // password-less TCP root accounts that the installation made.
    QStringList rootDrops;
    {
        QSqlQuery q(TestDbServer::adminDatabase());
        if (!q.exec(QStringLiteral("SELECT host FROM mysql.user WHERE user = 'root' AND host <> 'localhost'"))) {
            qWarning().noquote() << "TestDbServer: listing accounts failed:" << q.lastError().text();
            return false;
        }
        while (q.next())
            rootDrops << QStringLiteral("DROP USER 'root'@'%1';").arg(sqlStringBody(q.value(0).toString()));
    }
    if (!rootDrops.isEmpty() && !runStatements(rootDrops.join(QLatin1Char('\n')) + QLatin1Char('\n'), QString()))
        return false;
    // Database names are filled in first and the account script is appended after that, so a
    // percent sign followed by a digit in the password is not taken for a placeholder.
    if (accounts.isEmpty()
        || !runStatements(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4;\n"
                                         "CREATE DATABASE `%2` CHARACTER SET utf8mb4;\n")
                              .arg(LocalDb, CloudDb)
                + accounts,
            QString()))
        return false;
    // Both databases are still empty, so each reset loads its full schema.
    if (!TestDbServer::resetLocal() || !TestDbServer::resetCloud())
        return false;
    TestDbServer::applySettings();
    return true;
}

} // namespace

// Tries once per process. A failure is remembered, so further tests fail at once instead of
// waiting for another launch; stop() then clears away whatever the failed start left.
bool TestDbServer::start()
{
    ServerState& s = state();
    if (!s.attempted) {
        s.attempted = true;
        s.ok = startOnce();
        if (!s.ok)
            stop();
    }
    return s.ok;
}

// Can be called repeatedly, and after a start that failed halfway. The connection goes first, then
// the server, then the folder it was using.
void TestDbServer::stop()
{
    ServerState& s = state();
    if (QSqlDatabase::contains(AdminConnection)) {
        {
            // This handle has to go out of scope before removeDatabase, which otherwise warns that
            // the connection is still in use.
            QSqlDatabase db = QSqlDatabase::database(AdminConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(AdminConnection);
    }
    killChild(s.pid);
    s.pid = -1;
    s.dir.reset();
    s.ok = false;
}

bool TestDbServer::isRunning()
{
    return state().ok && childAlive(state().pid);
}

int TestDbServer::port()
{
    return state().port;
}

QString TestDbServer::socketPath()
{
    return state().dir ? state().dir->path() + QStringLiteral("/mysql.sock") : QString();
}

QString TestDbServer::dataDir()
{
    return state().dir ? state().dir->path() + QStringLiteral("/data") : QString();
}

QString TestDbServer::errorLog()
{
    return state().dir ? readFile(state().dir->path() + QStringLiteral("/error.log")) : QString();
}

QString TestDbServer::localPassword()
{
    return state().localPassword;
}

QString TestDbServer::exchangeDir()
{
    return state().dir ? state().dir->path() + QStringLiteral("/exchange") : QString();
}

QString TestDbServer::localDatabaseName()
{
    return LocalDb;
}

QString TestDbServer::cloudDatabaseName()
{
    return CloudDb;
}

DbConnectionParams TestDbServer::localParams()
{
    DbConnectionParams p;
    // Through the socket, as the program reaches its own server.
    p.host = DbSettings::LocalSocketHost;
    p.database = LocalDb;
    p.user = DbSettings::LocalUser;
    p.password = localPassword();
    p.connectOptions = QStringLiteral("UNIX_SOCKET=") + socketPath();
    return p;
}

// Reaches the same server as localParams, but over TCP and in the cloud database, with a login
// that addCloudAccount has usually made.
DbConnectionParams TestDbServer::cloudParams(const QString& login, const QString& password)
{
    DbConnectionParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = port();
    p.database = CloudDb;
    p.user = login;
    p.password = password;
    return p;
}

// Writes the connection settings for both databases, which differ in name but share one port.
// Stored cloud logins are removed, so a test begins without one; calling this again undoes a
// test's changes to these keys.
void TestDbServer::applySettings()
{
    qunsetenv(DbSettings::EnvLocalPort);
    // The local connections of this process reach the server through its socket.
    DbSettings::useLocalSocket(socketPath());
    QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
    settings.setValue(DbSettings::KeyLocalPort, port());
    settings.setValue(DbSettings::KeyLocalPassword, localPassword());
    settings.setValue(DbSettings::KeyCloudHostProduction, QStringLiteral("127.0.0.1"));
    settings.setValue(DbSettings::KeyCloudHostOther, QStringLiteral("127.0.0.1"));
    settings.setValue(DbSettings::KeyCloudPort, port());
    settings.setValue(DbSettings::KeyCloudSchema, CloudDb);
    settings.remove(DbSettings::KeyCloudUser);
    settings.remove(DbSettings::KeyCloudPassword);
    // Port 1 of loopback refuses: no test reaches the internet by accident.
    settings.setValue(DbSettings::KeyConnectivityTestUrl, QStringLiteral("http://127.0.0.1:1/"));
    // Writes the values out now, so that another process reading the same settings finds them.
    settings.sync();
}

bool TestDbServer::resetLocal()
{
    return resetTables(LocalDb, QStringLiteral("local_schema.sql"));
}

// Accounts go before the tables. If dropping them fails, the list is kept, and IF EXISTS lets the
// next call repeat the drops harmlessly.
bool TestDbServer::resetCloud()
{
    ServerState& s = state();
    QString drops;
    for (const QString& login : s.cloudAccounts)
        drops += QStringLiteral("DROP USER IF EXISTS '%1'@'%';\n").arg(sqlStringBody(login));
    if (!drops.isEmpty() && !runStatements(drops, QString()))
        return false;
    s.cloudAccounts.clear();
    return resetTables(CloudDb, QStringLiteral("cloud_schema.sql"));
}

bool TestDbServer::addCloudAccount(const QString& login, const QString& password)
{
    const QString sql = sqlFile(QStringLiteral("cloud_account.sql"))
                            .replace(QStringLiteral("@LOGIN@"), sqlStringBody(login))
                            .replace(QStringLiteral("@PASSWORD@"), sqlStringBody(password))
                            .replace(QStringLiteral("@CLOUD_DB@"), CloudDb);
    if (sql.isEmpty() || !runStatements(sql, QString()))
        return false;
    // Noted only after the whole script has succeeded; resetCloud drops exactly the logins in this
    // list.
    state().cloudAccounts << login;
    return true;
}

bool TestDbServer::execLocal(const QString& sql)
{
    return runStatements(sql, LocalDb);
}

bool TestDbServer::execCloud(const QString& sql)
{
    return runStatements(sql, CloudDb);
}

bool TestDbServer::execAdmin(const QString& sql)
{
    return runStatements(sql, QString());
}

// Gives an invalid connection before the first openAdmin and after stop(), so callers have to
// check isOpen(). A connection that was closed in between is opened again while the folder exists.
QSqlDatabase TestDbServer::adminDatabase()
{
    if (!QSqlDatabase::contains(AdminConnection))
        return QSqlDatabase();
    QSqlDatabase db = QSqlDatabase::database(AdminConnection, false);
    if (!db.isOpen() && state().dir)
        db = openAdmin(state().dir->path());
    return db;
}

// Drops whole-line comments, then splits where a semicolon ends a line. "SELECT 1; SELECT 2;" on
// one line therefore stays one statement, and a semicolon inside a line of text does no harm,
// while a comment after the semicolon on the same line prevents the split.
QStringList TestDbServer::splitStatements(const QString& sql)
{
    QString text;
    const QStringList lines = sql.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        text += line + QLatin1Char('\n');
    }
    QStringList statements;
    static const QRegularExpression end(QStringLiteral(";[ \\t\\r]*\\n"));
    for (const QString& part : (text + QLatin1Char('\n')).split(end)) {
        const QString statement = part.trimmed();
        if (!statement.isEmpty())
            statements << statement;
    }
    return statements;
}

// An empty file counts as unreadable, so callers need only test the result for emptiness.
QString TestDbServer::sqlFile(const QString& name)
{
    const QString path = QStringLiteral(KV_SQL_DIR) + QLatin1Char('/') + name;
    const QString text = readFile(path);
    if (text.isEmpty())
        qWarning().noquote() << "TestDbServer: cannot read" << path;
    return text;
}
