#include "app/localdbserver.h"
#include "core/constants.h"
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

        // The option file now names this folder and the port given.
        QFile cnf(m_dbPath + QStringLiteral("/my.cnf"));
        QVERIFY(cnf.open(QIODevice::ReadOnly));
        const QString options = QString::fromUtf8(cnf.readAll());
        QVERIFY(options.contains(QStringLiteral("port=%1\n").arg(m_port)));
        QVERIFY(options.contains(QStringLiteral("bind-address=127.0.0.1\n")));
        QVERIFY(options.contains(QStringLiteral("datadir=\"%1/data\"").arg(QDir(m_dbPath).canonicalPath())));

        {
            QSqlDatabase db = AppTestUtil::openFolderDatabase(QStringLiteral("kvtest_local"), m_port,
                QStringLiteral("OrvelTane"), QStringLiteral("OrvTn-local-30569"));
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
            { QStringLiteral("--user=OrvelTane"), QStringLiteral("--password=OrvTn-local-30569"),
                QStringLiteral("--host=localhost"), QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
                QStringLiteral("--execute=SELECT COUNT(*) FROM fiche"), QStringLiteral("orvel_tane") });
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.readAllStandardOutput().trimmed(), QByteArray("0"));

        QVERIFY(stopLocalDbServer(server, m_dbPath));
        QCOMPARE(server.state(), QProcess::NotRunning);
        QCOMPARE(server.exitCode(), 0);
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
