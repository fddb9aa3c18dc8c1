// The local server as the statements see it: a statement whose connection
// lost its server starts it again once and runs again, a failed restart is
// told once, a statement of a transaction is never run again alone, a
// connection to another folder's server is refused, and the
// tables that cannot be read are listed.
#include "store/localserver.h"
#include "store/localtransaction.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "tests/support/testdbserver.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

class TestLocalServer : public QObject
{
    Q_OBJECT
private:
    // Ends the server's side of the connection: the client finds it gone.
    static bool endSession(QSqlDatabase db)
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !query.next())
            return false;
        return TestDbServer::execAdmin(QStringLiteral("KILL %1").arg(query.value(0).toULongLong()));
    }

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }

    void init()
    {
        KvLocalServer::reset();
        QVERIFY(TestDbServer::resetLocal());
        QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO societe (nom) VALUES ('Cabinet Blanc')")));
    }

    void cleanup() { KvLocalServer::reset(); }

    void lostConnection_data()
    {
        QTest::addColumn<bool>("restartWorks");
        QTest::newRow("restart works") << true;
        QTest::newRow("restart fails") << false;
    }

    void lostConnection()
    {
        QFETCH(bool, restartWorks);
        SQL_tools sql;
        QVERIFY(sql.isLocalOpen());
        int restarts = 0;
        int told = 0;
        KvLocalServer::setRestarter([&] {
            ++restarts;
            return restartWorks;
        });
        KvLocalServer::setFailureHandler([&] { ++told; });

        QVERIFY(endSession(sql.localDatabase()));
        QCOMPARE(sql.countSocietes(), restartWorks ? 1u : 0u);
        QCOMPARE(restarts, 1);
        QCOMPARE(told, restartWorks ? 0 : 1);
        QCOMPARE(KvLocalServer::hasFailed(), !restartWorks);

        // The next statement: no second restart, and a failure is told once.
        QCOMPARE(sql.countSocietes(), restartWorks ? 1u : 0u);
        QCOMPARE(restarts, 1);
        QCOMPARE(told, restartWorks ? 0 : 1);
    }

    // A connection lost inside a transaction took the transaction's earlier
    // writes with it: its statement is not run again alone on a new
    // connection, the transaction fails and leaves nothing, and the next
    // statement outside it brings the server back.
    void lostInsideATransaction()
    {
        SQL_tools sql;
        int restarts = 0;
        KvLocalServer::setRestarter([&] {
            ++restarts;
            return true;
        });
        bool secondRan = true;
        {
            StatementRunner db(&sql, StatementRunner::Local, QStringLiteral("transaction"));
            QVERIFY(!kvRunInTransaction(db, [&] {
                if (db.insert(QStringLiteral("INSERT INTO societe (nom) VALUES ('Cabinet Rouge')"), {}) == 0
                    || !endSession(db.database()))
                    return false;
                secondRan = db.insert(QStringLiteral("INSERT INTO societe (nom) VALUES ('Cabinet Vert')"), {}) != 0;
                return secondRan;
            }));
        }
        QVERIFY(!secondRan);
        QCOMPARE(sql.countSocietes(), 1u);
        QCOMPARE(restarts, 1);
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM societe WHERE nom = 'Cabinet Blanc'")));
        QCOMPARE(sql.countSocietes(), 0u);
    }

    // A refused statement is not a lost server: nothing is restarted.
    void refusedStatementRestartsNothing()
    {
        SQL_tools sql;
        int restarts = 0;
        KvLocalServer::setRestarter([&] {
            ++restarts;
            return true;
        });
        QSqlQuery query(sql.localDatabase());
        QVERIFY(!SQL_tools::execPrepared(query, QStringLiteral("SELECT nothing FROM nowhere")));
        QCOMPARE(restarts, 0);
    }

    void otherFoldersServerIsRefused_data()
    {
        QTest::addColumn<bool>("ownFolder");
        QTest::newRow("this folder's server") << true;
        QTest::newRow("another folder's server") << false;
    }

    void otherFoldersServerIsRefused()
    {
        QFETCH(bool, ownFolder);
        KvLocalServer::setExpectedDataDir(
            ownFolder ? TestDbServer::dataDir() : QDir::tempPath() + QStringLiteral("/kv-other-folder/data"));
        SQL_tools sql;
        QCOMPARE(sql.isLocalOpen(), ownFolder);
    }

    void unreadableTables()
    {
        SQL_tools sql;
        QSqlDatabase db = sql.localDatabase();
        QCOMPARE(KvLocalServer::unreadableTables(db), QStringList());
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TABLE utilisateur")));
        QCOMPARE(KvLocalServer::unreadableTables(db), QStringList({ QStringLiteral("utilisateur") }));
    }

    void lostErrors_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("lost");
        QTest::newRow("gone away") << "2006" << int(QSqlError::StatementError) << true;
        QTest::newRow("lost during query") << "2013" << int(QSqlError::StatementError) << true;
        QTest::newRow("cannot connect") << "2003" << int(QSqlError::ConnectionError) << true;
        QTest::newRow("syntax") << "1064" << int(QSqlError::StatementError) << false;
        QTest::newRow("duplicate key") << "1062" << int(QSqlError::StatementError) << false;
    }

    void lostErrors()
    {
        QFETCH(QString, code);
        QFETCH(int, type);
        QFETCH(bool, lost);
        QCOMPARE(
            KvLocalServer::isConnectionLost(QSqlError(QString(), QString(), QSqlError::ErrorType(type), code)), lost);
    }
};

QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
