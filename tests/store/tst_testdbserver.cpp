/*
 * Checks the shared database server through TestDbServer's static functions. initTestCase starts
 * the server, and the later tests change its local and cloud databases, reset them, and look at
 * what is left. Tests that count rows or columns reset the local database first, so their figures
 * do not depend on earlier tests. Results are read through the administrator connection or through
 * connections like those a program opens. The last tests cover the splitting of SQL text and the
 * report of a failed statement.
 */
#include "core/constants.h"
#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testhome.h"

#include <QSqlError>
#include <QtTest>

namespace
{
// Gives the first column of the first row as a number. A failed statement or an empty result gives
// -1, which no count can equal; a NULL, such as MAX over an empty table, gives 0.
int scalar(const QString& statement)
{
    QSqlQuery q(TestDbServer::adminDatabase());
    if (!q.exec(statement) || !q.next())
        return -1;
    return q.value(0).toInt();
}
} // namespace

// The test database server that every database test relies on.
class TestTestDbServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(TestDbServer::start());
        QVERIFY(TestDbServer::start()); // once per process
    }

    void serverSettings()
    {
        QVERIFY(TestDbServer::isRunning());
        QSqlQuery q(TestDbServer::adminDatabase());
        QVERIFY(q.exec("SELECT @@bind_address, @@sql_mode, @@max_allowed_packet, @@port"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("127.0.0.1"));
        // sql_mode is a comma-separated list, hence the search. Strict mode makes the server
        // refuse values that do not fit instead of cutting them, which resetRecreatesChangedTables
        // relies on.
        QVERIFY(q.value(1).toString().contains("STRICT_ALL_TABLES"));
        // A lower bound of 67108864 bytes; a larger limit passes too.
        QVERIFY(q.value(2).toLongLong() >= 64 * 1024 * 1024);
        QCOMPARE(q.value(3).toInt(), TestDbServer::port());
        // QDir::tempPath() follows TMPDIR, so a folder directly under /tmp is accepted as well.
        QVERIFY(TestDbServer::dataDir().startsWith(QDir::tempPath()) || TestDbServer::dataDir().startsWith("/tmp"));
    }

    void documentsFolderIsTemporary()
    {
        QVERIFY(DocumentsBaseDir().startsWith(TestHome::documentsPath() + "/KELVORANTE/"));
    }

    void resetEmptiesTablesAndRestartsIds()
    {
        QVERIFY(TestDbServer::resetLocal());
        // fiche hands out ids 1 and 2. contact ends up empty, yet its id counter has moved on, so
        // a reset that only looked for rows would miss it.
        QVERIFY(TestDbServer::execLocal("INSERT INTO fiche (nom) VALUES ('a');\n"
                                        "INSERT INTO fiche (nom) VALUES ('b');\n"
                                        "INSERT INTO societeData (idSociete, preferences) VALUES (4, 'x');\n"
                                        "INSERT INTO contact (contactName) VALUES ('c');\n"
                                        "DELETE FROM contact;\n"));
        QVERIFY(TestDbServer::resetLocal());
        QCOMPARE(scalar("SELECT COUNT(*) FROM orvel_tane.fiche"), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM orvel_tane.societeData"), 0);
        // With the counters restarted both rows get id 1; otherwise they would get 3 and 2.
        QVERIFY(TestDbServer::execLocal("INSERT INTO fiche (nom) VALUES ('c');\n"
                                        "INSERT INTO contact (contactName) VALUES ('d');\n"));
        QCOMPARE(scalar("SELECT MAX(idFiche) FROM orvel_tane.fiche"), 1);
        QCOMPARE(scalar("SELECT MAX(IdContact) FROM orvel_tane.contact"), 1);
    }

    void resetRecreatesChangedTables_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("dropped") << "DROP TABLE societe";
        QTest::newRow("column added") << "ALTER TABLE societe ADD COLUMN extra INT";
        QTest::newRow("column changed") << "ALTER TABLE societe MODIFY nom VARCHAR(3)";
        QTest::newRow("table added") << "CREATE TABLE stray (a INT)";
    }

    void resetRecreatesChangedTables()
    {
        QFETCH(QString, change);
        QVERIFY(TestDbServer::resetLocal());
        QVERIFY(TestDbServer::execLocal(change));
        QVERIFY(TestDbServer::resetLocal());
        // The column count exposes a dropped table or an added column, and the table count below
        // exposes the stray one. A changed column alters neither, so the 200-character name is
        // inserted last: VARCHAR(3) would refuse it.
        QCOMPARE(scalar("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = 'orvel_tane' "
                        "AND table_name = 'societe'"),
            25);
        QCOMPARE(scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'orvel_tane'"), 5);
        QVERIFY(
            TestDbServer::execLocal(QStringLiteral("INSERT INTO societe (nom) VALUES ('%1')").arg(QString(200, 'n'))));
    }

    // A program's open connection survives the resets.
    void openConnectionSurvivesReset()
    {
        // Created before the table is dropped, so the query below runs on a connection older than
        // the rebuilt table.
        SQL_tools sql;
        QVERIFY(TestDbServer::execLocal("DROP TABLE fiche"));
        QVERIFY(TestDbServer::resetLocal());
        QSqlQuery q(sql.localDatabase());
        QVERIFY2(q.exec("SELECT COUNT(*) FROM fiche"), qPrintable(q.lastError().text()));
    }

    void resetCloudDropsCompanyAccounts()
    {
        QVERIFY(TestDbServer::resetCloud());
        QVERIFY(TestDbServer::addCloudAccount("1labo", "pw"));
        {
            // The block ends the first connection before the reset; the second one reuses its
            // name.
            TaskConnection conn(TestDbServer::cloudParams("1labo", "pw"), "probe");
            QVERIFY(conn.isOpen());
        }
        QVERIFY(TestDbServer::resetCloud());
        TaskConnection conn(TestDbServer::cloudParams("1labo", "pw"), "probe");
        QVERIFY(!conn.isOpen());
    }

    void companyAccountRights()
    {
        QVERIFY(TestDbServer::resetCloud());
        // The quotes and the backslash need escaping in SQL. Logging in with the same strings
        // shows that they arrive unchanged.
        QVERIFY(TestDbServer::addCloudAccount("0cab'inet", "p'w\\x"));
        TaskConnection conn(TestDbServer::cloudParams("0cab'inet", "p'w\\x"), "rights");
        QVERIFY(conn.isOpen());
        QSqlQuery q(conn.database());
        QVERIFY(q.exec("INSERT INTO societeData (idSociete, preferences) VALUES (1, 'a')"));
        // REPLACE needs both the INSERT and the DELETE right.
        QVERIFY(q.exec("REPLACE INTO societeData (idSociete, preferences) VALUES (1, 'b')"));
        QVERIFY(q.exec("UPDATE societeData SET preferences = 'c'"));
        QVERIFY(q.exec("DELETE FROM societeData"));
        // Rights on rows must not bring rights on the schema.
        QVERIFY(!q.exec("DROP TABLE societeData"));
        QVERIFY(!q.exec("CREATE TABLE x (a INT)"));
    }

    void splitStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("one") << "SELECT 1" << QStringList { "SELECT 1" };
        QTest::newRow("two lines") << "SELECT 1;\nSELECT 2;\n" << QStringList { "SELECT 1", "SELECT 2" };
        // Comment lines are dropped whole, indented or not, including any semicolons in them.
        QTest::newRow("comments") << "-- a; comment;\nSELECT 1;\n  -- b\nSELECT 2;"
                                  << QStringList { "SELECT 1", "SELECT 2" };
        // Only the semicolon at the line end separates; the space before it and the carriage
        // return are trimmed.
        QTest::newRow("semicolon inside a line")
            << "SELECT ';' ;\r\nSELECT 2;" << QStringList { "SELECT ';'", "SELECT 2" };
        QTest::newRow("multi-line statement") << "CREATE TABLE t (\n a INT\n);\n"
                                              << QStringList { "CREATE TABLE t (\n a INT\n)" };
        QTest::newRow("empty") << "\n\n" << QStringList {};
    }

    void splitStatements()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, statements);
        QCOMPARE(TestDbServer::splitStatements(sql), statements);
    }

    void failingStatementReported()
    {
        // Must be registered before the call. The test also fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TestDbServer: statement failed:.*nosuch"));
        QVERIFY(!TestDbServer::execLocal("SELECT * FROM nosuch"));
    }
};

QTEST_GUILESS_MAIN(TestTestDbServer)
#include "tst_testdbserver.moc"
