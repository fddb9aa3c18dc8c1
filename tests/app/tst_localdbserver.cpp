#include "app/localdbserver.h"
#include "core/constants.h"
#include "store/dbsettings.h"
#include "store/secretstore.h"
#include "tests/app/apptestutil.h"
#include "tests/support/testhome.h"

#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// The database folder that the build prepares (BDD.zip), unpacked and run the
// way the program does it, on a port of its own.
class TestLocalDbServer : public QObject
{
    Q_OBJECT
private:
    QString m_dbPath;
    int m_port = 0;
    QProcess m_server;

private slots:
    void initTestCase()
    {
#ifndef KV_BDD_ZIP
        QFAIL("the build made no BDD.zip");
#define KV_BDD_ZIP ""
#endif
        TestHome::setUp();
        m_dbPath = DocumentsBaseDir() + QStringLiteral("BDD");
        m_port = AppTestUtil::freeLoopbackPort();
        QVERIFY(m_port > 0);
        // The port setting reaches the server through its launcher.
        qunsetenv("KV_LOCAL_DB_PORT");
        QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"))
            .setValue(QStringLiteral("Database/localPort"), m_port);
    }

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
        f.close();
        QCOMPARE(readInstalledDbVersion(dir.path()), version);
    }

    void unpackedFolder()
    {
        QVERIFY(QFile::exists(QStringLiteral(KV_BDD_ZIP)));
        QVERIFY(unpackDatabaseArchive(QStringLiteral(KV_BDD_ZIP), DocumentsBaseDir()) > 10);
        QCOMPARE(readInstalledDbVersion(m_dbPath), 1);
        for (const char* tool : { "mysqld", "mysqladmin", "mysql" }) {
            const QFileInfo info(m_dbPath + QStringLiteral("/bin/") + QLatin1String(tool));
            QVERIFY2(info.isFile() && info.isExecutable(), tool);
        }
        QVERIFY(QFileInfo(m_dbPath + QStringLiteral("/my.cnf")).isFile());
        QVERIFY(QFileInfo(m_dbPath + QStringLiteral("/data/orvel_tane")).isDir());
    }

    void serverRunsAndStops()
    {
        QProcess& server = m_server;
        QVERIFY2(startLocalDbServer(server, m_dbPath), server.readAllStandardError().constData());

        // As unpacked, the program's account is locked: no password opens it
        // until this installation gives it its own.
        QVERIFY(!AppTestUtil::accountOpens(m_port, AppTestUtil::FixedLocalPassword));
        QVERIFY(DbSettings::localPassword().isEmpty());
        QVERIFY(secureLocalDbAccount(m_dbPath));
        QVERIFY(DbSettings::hasOwnLocalPassword());
        const QString own = DbSettings::localPassword();
        QCOMPARE(own.size(), 32);
        QVERIFY(AppTestUtil::accountOpens(m_port, own));
        QVERIFY(!AppTestUtil::accountOpens(m_port, AppTestUtil::FixedLocalPassword));
        // The setting keeps it protected, never in the clear.
        QVERIFY(!QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"))
                     .value(QStringLiteral("Database/localPassword"))
                     .toString()
                     .contains(own));
        // A later start keeps it.
        QVERIFY(secureLocalDbAccount(m_dbPath));
        QCOMPARE(DbSettings::localPassword(), own);

        // The option file now names this folder and the port given.
        QFile cnf(m_dbPath + QStringLiteral("/my.cnf"));
        QVERIFY(cnf.open(QIODevice::ReadOnly));
        const QString options = QString::fromUtf8(cnf.readAll());
        QVERIFY(options.contains(QStringLiteral("port=%1\n").arg(m_port)));
        QVERIFY(options.contains(QStringLiteral("bind-address=127.0.0.1\n")));
        QVERIFY(options.contains(QStringLiteral("datadir=\"%1/data\"").arg(QDir(m_dbPath).canonicalPath())));

        {
            QSqlDatabase db = AppTestUtil::openFolderDatabase(
                QStringLiteral("kvtest_local"), m_port, QStringLiteral("OrvelTane"), DbSettings::localPassword());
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
            QCOMPARE(q.value(0).toLongLong(), 31536000LL);
            db.close();

            // The administrator is not reachable over the network.
            QSqlDatabase root = AppTestUtil::openFolderDatabase(
                QStringLiteral("kvtest_root"), m_port, QStringLiteral("root"), QString());
            QVERIFY(!root.isOpen());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("kvtest_local"));
        QSqlDatabase::removeDatabase(QStringLiteral("kvtest_root"));

        // The command-line client of the folder reaches the schema through the socket.
        QProcess client;
        client.start(m_dbPath + QStringLiteral("/bin/mysql"),
            { QStringLiteral("--user=OrvelTane"), QStringLiteral("--password=") + DbSettings::localPassword(),
                QStringLiteral("--host=localhost"), QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
                QStringLiteral("--execute=SELECT COUNT(*) FROM fiche"), QStringLiteral("orvel_tane") });
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.readAllStandardOutput().trimmed(), QByteArray("0"));

        QVERIFY(stopLocalDbServer(server, m_dbPath));
        QCOMPARE(server.state(), QProcess::NotRunning);
        QCOMPARE(server.exitCode(), 0);
    }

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
        QTest::newRow("read through the exchange folder")
            << QStringLiteral("LOAD DATA INFILE '%1../version' INTO TABLE kv_probe").arg(exchange) << false;
        QTest::newRow("write into the data folder")
            << QStringLiteral("SELECT 1 INTO OUTFILE '%1out.txt'").arg(DocumentsBaseDir()) << false;
        QTest::newRow("write into the temporary folder") << QStringLiteral("SELECT 1 INTO OUTFILE '%1/kv-probe-%2.txt'")
                                                                .arg(QDir::tempPath())
                                                                .arg(QCoreApplication::applicationPid())
                                                         << false;
        QTest::newRow("write in the exchange folder")
            << QStringLiteral("SELECT 1 INTO OUTFILE '%1probe.txt'").arg(exchange) << true;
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
                QStringLiteral("kvtest_files"), m_port, QStringLiteral("OrvelTane"), DbSettings::localPassword());
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TEMPORARY TABLE kv_probe (line LONGBLOB)")));
            const bool ran = q.exec(statement);
            QVERIFY2(ran == allowed, qPrintable(statement + QLatin1Char(' ') + q.lastError().text()));
            if (!allowed) {
                // Refused as the server's option, not for a missing file.
                QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("1290"));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("kvtest_files"));
        QVERIFY(!QFile::exists(DocumentsBaseDir() + QStringLiteral("out.txt")));
    }

    void folderIsPrivate()
    {
        for (const QString& sub : { QString(), QStringLiteral("/data"), QStringLiteral("/exchange"),
                 QStringLiteral("/run"), QStringLiteral("/tmp") })
            QVERIFY2(AppTestUtil::fileMode(m_dbPath + sub) == 0700, qPrintable(sub));
    }

    void stopAfterFileChecks()
    {
        QVERIFY(stopLocalDbServer(m_server, m_dbPath));
    }

    // The option file follows the port setting from one start to the next.
    void portChangeReachesTheServer()
    {
        const int otherPort = AppTestUtil::freeLoopbackPort();
        QVERIFY(otherPort > 0 && otherPort != m_port);
        QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        settings.setValue(QStringLiteral("Database/localPort"), otherPort);
        settings.sync();
        QVERIFY2(startLocalDbServer(m_server, m_dbPath), m_server.readAllStandardError().constData());
        QFile cnf(m_dbPath + QStringLiteral("/my.cnf"));
        QVERIFY(cnf.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(cnf.readAll()).contains(QStringLiteral("port=%1\n").arg(otherPort)));
        QVERIFY(waitForLocalDbPort(otherPort, 1000));
        QVERIFY(!waitForLocalDbPort(m_port, 200));
        QVERIFY(stopLocalDbServer(m_server, m_dbPath));
        settings.setValue(QStringLiteral("Database/localPort"), m_port);
    }

    // A server left by a failed check is stopped all the same.
    void cleanupTestCase()
    {
        if (m_server.state() != QProcess::NotRunning)
            stopLocalDbServer(m_server, m_dbPath);
    }

    // A second unpacking over the stopped folder (version below 1) keeps it usable.
    void unpackAgainOverExisting()
    {
        QFile version(m_dbPath + QStringLiteral("/version"));
        QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
        version.write("0");
        version.close();
        QCOMPARE(readInstalledDbVersion(m_dbPath), 0);
        QVERIFY(unpackDatabaseArchive(QStringLiteral(KV_BDD_ZIP), DocumentsBaseDir()) > 10);
        QCOMPARE(readInstalledDbVersion(m_dbPath), 1);
    }
};

QTEST_GUILESS_MAIN(TestLocalDbServer)
#include "tst_localdbserver.moc"
