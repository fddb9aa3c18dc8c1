/*
 * Runs the database server from a real unpacked archive and follows it through its life:
 * unpacking, first start, securing of the account, file access, restart with an older option file,
 * and unpacking again. The tests share one folder, one port number and one server process, and
 * they depend on their order of declaration, which Qt Test keeps. The first start gives the
 * account the password that later tests read from DbSettings, and a test that starts the server
 * counts on an earlier one having stopped it. The socket path and source tree checks need no
 * running server.
 */
#include "app/localdbserver.h"
#include "core/constants.h"
#include "store/dbsettings.h"
#include "store/secretstore.h"
#include "tests/app/apptestutil.h"
#include "tests/support/socketpaths.h"
#include "tests/support/testhome.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// The database folder that the build prepares (BDD.zip), unpacked and run the
// way the program does it, reached through the folder's socket.
class TestLocalDbServer : public QObject
{
    Q_OBJECT
private:
    QString m_dbPath;
    // A port that was free at the start and that no server may open; the tests probe it to show
    // that TCP stays off.
    int m_port = 0;
    // A member and not a local, because the server must stay up across several tests; a QProcess
    // kills its running program when it is destroyed.
    QProcess m_server;
    // Made only when the socket rows are built, and kept here because those rows name folders
    // inside it that must still exist when each row runs.
    std::unique_ptr<QTemporaryDir> m_socketBase;

private slots:
    void initTestCase()
    {
#ifndef KV_BDD_ZIP
        QFAIL("the build made no BDD.zip");
// QFAIL leaves initTestCase and Qt Test then skips the other tests; this definition only lets the
// later uses of KV_BDD_ZIP compile.
#define KV_BDD_ZIP ""
#endif
        TestHome::setUp();
        // Joined without a slash, so DocumentsBaseDir() is expected to end with one.
        m_dbPath = DocumentsBaseDir() + QStringLiteral("BDD");
        // The port of older versions, still in the settings: no server listens on it.
        m_port = AppTestUtil::freeLoopbackPort();
        QVERIFY(m_port > 0);
        // The port is offered through the environment and through the settings, so a server that
        // took it from either would be found by the later probes.
        qputenv("KV_LOCAL_DB_PORT", QByteArray::number(m_port));
        QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"))
            .setValue(QStringLiteral("Database/localPort"), m_port);
    }

    // Has to run before unpackedFolder, while there is still nothing on disk: -1 means no folder,
    // -2 a folder without a version file. A missing archive gives -1 from the unpacking as well.
    void versionBeforeUnpacking()
    {
        QCOMPARE(readInstalledDbVersion(m_dbPath), -1);
        QDir().mkpath(m_dbPath);
        QCOMPARE(readInstalledDbVersion(m_dbPath), -2);
        QCOMPARE(unpackDatabaseArchive(QStringLiteral("/nonexistent/BDD.zip"), DocumentsBaseDir()), -1);
    }

    void versionFileContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("version");
        QTest::newRow("one") << QByteArray("1") << 1;
        QTest::newRow("zero") << QByteArray("0") << 0;
        // Content that is no number reads as 0, the same as a real "0"; the negative results are
        // kept for a missing folder or file.
        QTest::newRow("not a number") << QByteArray("abc") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("three") << QByteArray("3") << 3;
    }

    void versionFileContent()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, version);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("version")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing writes out the buffered bytes; the function opens the file by its path and could
        // otherwise find it empty.
        f.close();
        QCOMPARE(readInstalledDbVersion(dir.path()), version);
    }

    // A start's error as the server or its client words it: the system's
    // error number names the cause as a whole number, never by its first
    // digits (122, a disk quota, is no 12; 110 to 115 are no 11).
    void failureCauseByErrno_data()
    {
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("cause");
        // The cause goes into the table as an int, so the enum needs no metatype declaration of
        // its own.
        const auto row = [](const char* name, const char* said, DbServerCause cause) {
            QTest::newRow(name) << QString::fromLatin1(said) << int(cause);
        };
        row("12, memory", "[ERROR] mysqld: Out of resources (errno: 12)", DbServerCause::Memory);
        row("12 without colon", "Can't create thread (errno 12)", DbServerCause::Memory);
        row("122, disk quota", "[ERROR] Can't create/write to file './ibtmp1' (Errcode: 122 \"Disk quota exceeded\")",
            DbServerCause::None);
        row("122 with errno", "[ERROR] mysqld: Error writing file (errno: 122 \"Disk quota exceeded\")",
            DbServerCause::None);
        row("11, threads", "[ERROR] Can't create thread to handle request (errno: 11)",
            DbServerCause::ThreadsOrProcesses);
        row("110, timed out", "[ERROR] Lost connection (errno: 110 \"Connection timed out\")", DbServerCause::None);
        row("111, refused", "Can't connect to server on '127.0.0.1' (errno: 111)", DbServerCause::None);
        row("113, no route", "[Warning] connect failed (errno: 113 \"No route to host\")", DbServerCause::None);
        row("115, in progress", "[Warning] connect (errno: 115 \"Operation now in progress\")", DbServerCause::None);
        row("28, disk full", "[ERROR] Error writing file './ib_logfile0' (errno: 28)", DbServerCause::DiskFull);
        row("280", "[ERROR] unknown (errno: 280)", DbServerCause::None);
        // Both spellings, errno and Errcode, must be understood, with or without the system's text
        // after the number.
        row("28 as Errcode", "Can't create/write to file (Errcode: 28 \"No space left on device\")",
            DbServerCause::DiskFull);
        row("98, address in use", "[ERROR] Can't start server: Bind on TCP/IP port (errno: 98)",
            DbServerCause::SocketInUse);
        row("981", "[ERROR] something (errno: 981)", DbServerCause::None);
        row("112 of 12 read", "[ERROR] (errno: 112)", DbServerCause::None);
        // The text has the numbers the other way round from the row's name: 122 comes first and
        // must not end the search, so that the later 12 still gives Memory.
        row("12 then 122", "(errno: 122) then (errno: 12)", DbServerCause::Memory);
    }

    void failureCauseByErrno()
    {
        QFETCH(QString, said);
        QFETCH(int, cause);
        QTemporaryDir folder;
        // The process was never started and the folder does not exist, which leaves the text as
        // the only source of a cause.
        QProcess notRun;
        QCOMPARE(int(localDbServerFailureCause(notRun, folder.filePath(QStringLiteral("BDD")), said)), cause);
    }

    void unpackedFolder()
    {
        QVERIFY(QFile::exists(QStringLiteral(KV_BDD_ZIP)));
        // A result above 10 rules out the -1 of a failed unpacking as well as an archive with next
        // to nothing in it.
        QVERIFY(unpackDatabaseArchive(QStringLiteral(KV_BDD_ZIP), DocumentsBaseDir()) > 10);
        QCOMPARE(readInstalledDbVersion(m_dbPath), 1);
        // The unpacking has to restore the executable bit too, or these programs could not be
        // started from the folder.
        for (const char* tool : { "mysqld", "mysqladmin", "mysql" }) {
            const QFileInfo info(m_dbPath + QStringLiteral("/bin/") + QLatin1String(tool));
            QVERIFY2(info.isFile() && info.isExecutable(), tool);
        }
        QVERIFY(QFileInfo(m_dbPath + QStringLiteral("/my.cnf")).isFile());
        QVERIFY(QFileInfo(m_dbPath + QStringLiteral("/data/orvel_tane")).isDir());
    }

    // Takes the server from its first start to a clean stop. The password made here stays in the
    // settings, and the later tests open the account with it.
    void serverRunsAndStops()
    {
        QProcess& server = m_server;
        QVERIFY2(startLocalDbServer(server, m_dbPath), server.readAllStandardError().constData());

        // As unpacked, the program's account is locked: no password opens it
        // until this installation gives it its own.
        QVERIFY(!AppTestUtil::accountOpens(m_dbPath, AppTestUtil::FixedLocalPassword));
        // Nothing is stored before the account is secured, so the password read below can only
        // come from that call.
        QVERIFY(DbSettings::localPassword().isEmpty());
        QVERIFY(secureLocalDbAccount(m_dbPath));
        QVERIFY(DbSettings::hasOwnLocalPassword());
        const QString own = DbSettings::localPassword();
        QCOMPARE(own.size(), 32);
        QVERIFY(AppTestUtil::accountOpens(m_dbPath, own));
        QVERIFY(!AppTestUtil::accountOpens(m_dbPath, AppTestUtil::FixedLocalPassword));
        // The setting keeps it protected, never in the clear.
        QVERIFY(!QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"))
                     .value(QStringLiteral("Database/localPassword"))
                     .toString()
                     .contains(own));
        // A later start keeps it.
        QVERIFY(secureLocalDbAccount(m_dbPath));
        QCOMPARE(DbSettings::localPassword(), own);

        // The option file now names this folder, and no TCP port: the
        // server is reached through the folder's socket alone.
        QFile cnf(m_dbPath + QStringLiteral("/my.cnf"));
        QVERIFY(cnf.open(QIODevice::ReadOnly));
        const QString options = QString::fromUtf8(cnf.readAll());
        // The line breaks on both sides make this a match of the whole line; a commented or longer
        // option would not pass.
        QVERIFY(options.contains(QStringLiteral("\nskip-networking\n")));
        QVERIFY(!options.contains(QStringLiteral("port=")));
        QVERIFY(!options.contains(QStringLiteral("bind-address")));
        // The option file holds the path with its links resolved, so m_dbPath itself could differ
        // if the home lies behind a symbolic link.
        QVERIFY(options.contains(QStringLiteral("datadir=\"%1/data\"").arg(QDir(m_dbPath).canonicalPath())));
        QVERIFY(options.contains(QStringLiteral("socket=\"%1/run/mysql.sock\"").arg(QDir(m_dbPath).canonicalPath())));
        QVERIFY(localDbSocketAnswers(m_dbPath));

        {
            // The block ends the life of the connection and its query before removeDatabase is
            // called, which would otherwise warn that the connection is still in use.
            QSqlDatabase db = AppTestUtil::openFolderDatabase(
                QStringLiteral("kvtest_local"), m_dbPath, QStringLiteral("OrvelTane"), DbSettings::localPassword());
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SHOW TABLES")));
            QStringList tables;
            while (q.next())
                tables.append(q.value(0).toString());
            for (const char* table : { "fiche", "societe", "utilisateur", "contact", "societeData" })
                QVERIFY2(tables.contains(QLatin1String(table)), qPrintable(tables.join(QLatin1Char(','))));
            QVERIFY(q.exec(QStringLiteral("SELECT @@wait_timeout")));
            QVERIFY(q.next());
            // 365 days of 86400 seconds: an idle connection is kept for a year, where MySQL's
            // usual limit is eight hours.
            QCOMPARE(q.value(0).toLongLong(), 31536000LL);
            QVERIFY(q.exec(QStringLiteral("SELECT @@skip_networking")) && q.next());
            // Asks the running server itself, as the option file only tells what it was meant to
            // do.
            QCOMPARE(q.value(0).toInt(), 1);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("kvtest_local"));
        // Nothing listens on the port of older versions.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        QVERIFY(!probe.waitForConnected(500));

        // The command-line client of the folder reaches the schema through the
        // socket, as the SQL-file replay runs it; a TCP connection finds nothing.
        for (const QStringList& way : { QStringList { QStringLiteral("--protocol=socket"),
                                            QStringLiteral("--socket=") + localDbSocketPath(m_dbPath) },
                 QStringList { QStringLiteral("--protocol=tcp"), QStringLiteral("--port=%1").arg(m_port) } }) {
            QProcess client;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The client reads its password from this variable, so it neither prompts for it nor
            // shows it among its arguments.
            env.insert(QStringLiteral("MYSQL_PWD"), DbSettings::localPassword());
            client.setProcessEnvironment(env);
            client.start(m_dbPath + QStringLiteral("/bin/mysql"),
                QStringList { QStringLiteral("--user=OrvelTane") } + way
                    + QStringList { QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
                        QStringLiteral("--execute=SELECT COUNT(*) FROM fiche"), QStringLiteral("orvel_tane") });
            QVERIFY(client.waitForFinished(30000));
            const bool socket = way.first() == QLatin1String("--protocol=socket");
            // The table is empty after unpacking, so the socket way prints 0 and ends with 0. The
            // TCP way prints nothing on its standard output and ends with an error code.
            QCOMPARE(client.readAllStandardOutput().trimmed(), socket ? QByteArray("0") : QByteArray());
            QCOMPARE(client.exitCode() == 0, socket);
        }

        QVERIFY(stopLocalDbServer(server, m_dbPath));
        QCOMPARE(server.state(), QProcess::NotRunning);
        // An exit code of 0 tells an orderly shutdown from a killed process.
        QCOMPARE(server.exitCode(), 0);
    }

    // A test of its own, because the body of a test with data runs once for each row; the server
    // is started once here and stays up until stopAfterFileChecks.
    void startAgainForFileChecks()
    {
        QVERIFY2(startLocalDbServer(m_server, m_dbPath), m_server.readAllStandardError().constData());
    }

    // The server reads and writes files only in the folder's exchange folder,
    // which, like the folder, is the account's alone.
    void serverFilesStayInExchange_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("allowed");
        const QString exchange = QDir(m_dbPath).canonicalPath() + QStringLiteral("/exchange/");
        const QString key = SecretStore::keyFilePath();
        QTest::newRow("read the secret key")
            << QStringLiteral("LOAD DATA INFILE '%1' INTO TABLE kv_probe").arg(key) << false;
        QTest::newRow("read the settings")
            << QStringLiteral("LOAD DATA INFILE '%1/KELVORANTE.conf' INTO TABLE kv_probe")
                   .arg(QFileInfo(key).absolutePath())
            << false;
        QTest::newRow("read the log")
            << QStringLiteral("LOAD DATA INFILE '%1/kv.log' INTO TABLE kv_probe").arg(m_dbPath) << false;
        // Resolves to the folder's own version file, which exists. A check that only compared the
        // start of the path would let it through.
        QTest::newRow("read through the exchange folder")
            << QStringLiteral("LOAD DATA INFILE '%1../version' INTO TABLE kv_probe").arg(exchange) << false;
        QTest::newRow("write into the data folder")
            << QStringLiteral("SELECT 1 INTO OUTFILE '%1out.txt'").arg(DocumentsBaseDir()) << false;
        // The process number keeps the name new for each run, since the server also refuses to
        // write over an existing file, but with another error.
        QTest::newRow("write into the temporary folder") << QStringLiteral("SELECT 1 INTO OUTFILE '%1/kv-probe-%2.txt'")
                                                                .arg(QDir::tempPath())
                                                                .arg(QCoreApplication::applicationPid())
                                                         << false;
        QTest::newRow("write in the exchange folder")
            << QStringLiteral("SELECT 1 INTO OUTFILE '%1probe.txt'").arg(exchange) << true;
        // Reads the probe.txt that the row before has written, so the two rows must keep their
        // order and this one cannot be run alone.
        QTest::newRow("read in the exchange folder")
            << QStringLiteral("LOAD DATA INFILE '%1probe.txt' INTO TABLE kv_probe").arg(exchange) << true;
    }

    void serverFilesStayInExchange()
    {
        QFETCH(QString, statement);
        QFETCH(bool, allowed);
        // The key exists, as it does once anything was protected.
        QVERIFY(QFile::exists(SecretStore::keyFilePath()));
        {
            QSqlDatabase db = AppTestUtil::openFolderDatabase(
                QStringLiteral("kvtest_files"), m_dbPath, QStringLiteral("OrvelTane"), DbSettings::localPassword());
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            // A temporary table belongs to its connection: each row starts with an empty one, and
            // nothing is left in the schema.
            QVERIFY(q.exec(QStringLiteral("CREATE TEMPORARY TABLE kv_probe (line LONGBLOB)")));
            const bool ran = q.exec(statement);
            QVERIFY2(ran == allowed, qPrintable(statement + QLatin1Char(' ') + q.lastError().text()));
            // 1290 is MySQL's error for a statement that a server option bars. An account without
            // the FILE right would get 1045, so this also shows that the option does the refusing.
            if (!allowed) {
                // Refused as the server's option, not for a missing file.
                QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("1290"));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("kvtest_files"));
        // Checked after every row, so a file that was written despite a reported error would be
        // noticed too.
        QVERIFY(!QFile::exists(DocumentsBaseDir() + QStringLiteral("out.txt")));
    }

    // Runs while the server is up, so the modes are those of a folder in use. The empty entry
    // stands for the folder itself; 0700 leaves the group and all others without any right.
    void folderIsPrivate()
    {
        for (const QString& sub : { QString(), QStringLiteral("/data"), QStringLiteral("/exchange"),
                 QStringLiteral("/run"), QStringLiteral("/tmp") })
            QVERIFY2(AppTestUtil::fileMode(m_dbPath + sub) == 0700, qPrintable(sub));
    }

    // The next test rewrites the option file and starts the server with the same m_server, so the
    // process must have ended by then.
    void stopAfterFileChecks()
    {
        QVERIFY(stopLocalDbServer(m_server, m_dbPath));
    }

    // A folder whose option file (left by an older launcher) still names a
    // port: the server started by the program still listens on no TCP port.
    void olderOptionFileStillNoTcp()
    {
        const QString path = m_dbPath + QStringLiteral("/my.cnf");
        QString options = QString::fromUtf8(AppTestUtil::readAll(path));
        // Without this line in the file the replacement below would change nothing, and the test
        // would pass without having tried a port.
        QVERIFY(options.contains(QStringLiteral("\nskip-networking\n")));
        options.replace(
            QStringLiteral("\nskip-networking\n"), QStringLiteral("\nport=%1\nbind-address=127.0.0.1\n").arg(m_port));
        {
            // The block closes the file, and so writes it out, before the server reads it.
            QFile cnf(path);
            QVERIFY(cnf.open(QIODevice::WriteOnly | QIODevice::Truncate));
            cnf.write(options.toUtf8());
        }
        QVERIFY2(startLocalDbServer(m_server, m_dbPath), m_server.readAllStandardError().constData());
        // The start has left the port line in place, so the refused connection below is owed to
        // the way the server is started and not to a corrected file.
        QVERIFY(AppTestUtil::readAll(path).contains(QByteArray("port=") + QByteArray::number(m_port)));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        QVERIFY(!probe.waitForConnected(500));
        // Shows that the server is up; the failed probe would mean nothing if it had not started.
        QVERIFY(AppTestUtil::accountOpens(m_dbPath, DbSettings::localPassword()));
        QVERIFY(stopLocalDbServer(m_server, m_dbPath));
        QVERIFY(!localDbSocketAnswers(m_dbPath));
    }

    // Folders whose socket path the driver would not reach whole (cut to a
    // socket address, split at ";" or its blanks simplified): the
    // administrator's connection is not tried, and nothing reaches the socket
    // the driver would have gone to. The folders whose path it takes are
    // reached at their own socket.
    void socketPathRefused_data()
    {
        // The base is kept short because a socket address holds only about a hundred bytes, and
        // the folders below it add to the length.
        m_socketBase = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kvsock-XXXXXX"));
        QVERIFY(m_socketBase->isValid());
        // Has to provide the columns "folder" and "problem" that the test fetches.
        SocketPaths::addFolderRows(m_socketBase->path());
    }

    // A listener waits where the driver would end up: at the folder's own socket if the path is
    // taken, at the altered path if it is refused. The number of connections it sees then tells
    // whether the program tried to connect.
    void socketPathRefused()
    {
        QFETCH(QString, folder);
        QFETCH(int, problem);
        QVERIFY(!folder.isEmpty());
        const QString socket = localDbSocketPath(folder);
        QCOMPARE(int(DbSettings::socketPathProblem(socket)), problem);
        QVERIFY(SocketPaths::makeFolders(folder));
        const bool taken = problem == int(DbSettings::SocketPathProblem::None);
        const QString reached = taken ? socket : SocketPaths::pathTheDriverReaches(socket);
        // For a refused path the driver must really end up elsewhere, or the row would not show
        // what the refusal prevents.
        QVERIFY(reached != socket || taken);
        CountingSocketListener listener(reached);
        QVERIFY(listener.isListening());
        // Both calls must fail in every row: for a refused path nothing is tried, and for a taken
        // one the listener gives no database session.
        QVERIFY(!shutdownFolderServer(folder));
        QVERIFY(!secureLocalDbAccount(folder));
        // Two calls were made, so a taken path counts two connections, while a single one on a
        // refused path fails the row.
        QCOMPARE(listener.count(), taken ? 2 : 0);
        QVERIFY(DbSettings::socketPathFits(localDbSocketPath(m_dbPath)));
    }

    // The program's sources put a socket path into the driver's connect
    // options in one place only, the one that checks it; the task connection
    // only reads the option's name to tell a local connection.
    void socketOptionsMadeInOnePlace()
    {
        const QString root = qEnvironmentVariable("KV_SOURCE_DIR");
        // Looks for a folder known to be in the source tree, so a wrong or unset variable fails
        // here and not with a puzzling list of files.
        QVERIFY(QDir(root).exists(QStringLiteral("store")));
        QStringList naming;
        QDirIterator files(
            root, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = QDir(root).relativeFilePath(files.next());
            // "build" has no slash, so folders such as build-debug are left out too, along with
            // anything else at the top whose name starts that way. The tests are left out because
            // this very file contains the text searched for.
            if (path.startsWith(QLatin1String("build")) || path.startsWith(QLatin1String("tests/")))
                continue;
            // A plain search of the text: a mention in a comment counts as well, and a new file
            // that names the option must be added to the list below.
            if (AppTestUtil::readAll(QDir(root).filePath(path)).contains("UNIX_SOCKET"))
                naming << path;
        }
        // The iterator promises no order, so the list is sorted to compare equal on every file
        // system.
        naming.sort();
        QCOMPARE(naming,
            QStringList({ QStringLiteral("store/dbsettings.cpp"), QStringLiteral("store/dbsettings.h"),
                QStringLiteral("store/taskconnection.cpp") }));
    }

    // A server left by a failed check is stopped all the same.
    void cleanupTestCase()
    {
        // Qt Test calls cleanupTestCase after the last test wherever it is declared, so
        // unpackAgainOverExisting still runs before it. The state is checked because the server is
        // normally stopped by then.
        if (m_server.state() != QProcess::NotRunning)
            stopLocalDbServer(m_server, m_dbPath);
    }

    // A second unpacking over the stopped folder (version below 1) keeps it usable.
    void unpackAgainOverExisting()
    {
        // Relies on the server having been stopped by olderOptionFileStillNoTcp, since the
        // unpacking writes into the folder it runs from.
        QFile version(m_dbPath + QStringLiteral("/version"));
        QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
        version.write("0");
        version.close();
        QCOMPARE(readInstalledDbVersion(m_dbPath), 0);
        QVERIFY(unpackDatabaseArchive(QStringLiteral(KV_BDD_ZIP), DocumentsBaseDir()) > 10);
        // The version goes from the 0 written above back to 1, which shows that the unpacking
        // replaces files that are already there.
        QCOMPARE(readInstalledDbVersion(m_dbPath), 1);
    }
};

// Processes, sockets and SQL connections need only a QCoreApplication, so the tests run without a
// display.
QTEST_GUILESS_MAIN(TestLocalDbServer)
#include "tst_localdbserver.moc"
