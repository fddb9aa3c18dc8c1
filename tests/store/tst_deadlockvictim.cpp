// A statement the server rolls back to end a deadlock did nothing: on its own
// it is run again, as a client of such a server does, so that a write that
// met another session's (a registration's insert beside the one a cut
// connection left running on the cloud) is not told failed. Inside a
// transaction the server rolled back more than that statement: it is not run
// again alone, and the transaction fails whole.

#include "store/localtransaction.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "tests/core/codeonly.h"
#include "tests/core/programsources.h"
#include "tests/support/testdbserver.h"

#include <QFuture>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace
{
const QString OtherSession = QStringLiteral("kv_deadlock_other_session");

// The rows the statement under test and the other session share, and a
// table the other session writes much of first: the server ends a deadlock
// by rolling back the transaction that did less, the statement under test.
const QString Setup
    = QStringLiteral("DROP TABLE IF EXISTS kv_pair;\n"
                     "DROP TABLE IF EXISTS kv_bulk;\n"
                     "DROP TABLE IF EXISTS kv_mark;\n"
                     "CREATE TABLE kv_pair (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB;\n"
                     "INSERT INTO kv_pair VALUES (1, 0), (2, 0);\n"
                     "CREATE TABLE kv_bulk (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB;\n"
                     "INSERT INTO kv_bulk SELECT seq, 0 FROM seq_1_to_300;\n"
                     "CREATE TABLE kv_mark (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(20)) ENGINE=InnoDB;");

int valueOf(int id)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    if (!query.exec(
            QStringLiteral("SELECT v FROM %1.kv_pair WHERE id = %2").arg(TestDbServer::localDatabaseName()).arg(id))
        || !query.next())
        return -1;
    return query.value(0).toInt();
}

// The places of a file's text that begin a transaction: a driver's
// transaction() and the statements that begin one or end autocommit.
QStringList transactionsBegun(const QString& src)
{
    QStringList found;
    static const QRegularExpression call(QStringLiteral("(\\.|->)\\s*transaction\\s*\\("));
    if (call.match(codeOnly(src)).hasMatch())
        found << QStringLiteral("transaction()");
    static const QRegularExpression statement(
        QStringLiteral("\"\\s*(START\\s+TRANSACTION|BEGIN\\b|SET\\s+(SESSION\\s+|@@)?autocommit|XA\\s+START)"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto m = statement.globalMatch(src); m.hasNext();)
        found << m.next().captured(1);
    return found;
}

int markCount()
{
    QSqlQuery query(TestDbServer::adminDatabase());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM %1.kv_mark").arg(TestDbServer::localDatabaseName()))
        || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Sessions of the server running the statement under test for half a second
// and more: on two rows, only a lock holds it that long.
int lockWaits()
{
    QSqlQuery query(TestDbServer::adminDatabase());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE time_ms > 500 AND "
                                   "info LIKE 'UPDATE kv_pair SET v = v + 10 %'"))
        || !query.next())
        return -1;
    return query.value(0).toInt();
}
} // namespace

class tst_DeadlockVictim : public QObject
{
    Q_OBJECT
private:
    QSqlDatabase other;

    bool otherExec(const QString& statement)
    {
        QSqlQuery query(other);
        if (query.exec(statement))
            return true;
        qWarning().noquote() << statement << query.lastError().text();
        return false;
    }

    // The other session takes row 2 after writing much, the statement under
    // test (already started) takes row 1 and waits for row 2, and the other
    // session asks for row 1: a deadlock, whose victim is the statement.
    // The other session's transaction is then committed.
    bool meetAtRowOne(const std::function<bool()>& started, const std::function<bool()>& finished)
    {
        if (!otherExec(QStringLiteral("START TRANSACTION"))
            || !otherExec(QStringLiteral("UPDATE kv_bulk SET v = v + 1"))
            || !otherExec(QStringLiteral("UPDATE kv_pair SET v = v + 1 WHERE id = 2")))
            return false;
        if (!started())
            return false;
        if (!QTest::qWaitFor([&] { return lockWaits() == 1 || finished(); }, 20000) || lockWaits() != 1) {
            qWarning() << "the statement under test never waited for row 2; ended:" << finished();
            return false;
        }
        return otherExec(QStringLiteral("UPDATE kv_pair SET v = v + 1 WHERE id = 1"))
            && otherExec(QStringLiteral("COMMIT"));
    }

private slots:
    // What the scan below takes for beginning a transaction.
    void scanFinds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("begun");
        QTest::newRow("driver's call") << "if (!connection.transaction())" << 1;
        QTest::newRow("through a pointer") << "db->transaction();" << 1;
        QTest::newRow("statement") << "query.exec(QStringLiteral(\"START TRANSACTION\"));" << 1;
        QTest::newRow("begin") << "run(\"begin work\");" << 1;
        QTest::newRow("autocommit off") << "run(\"SET autocommit = 0\");" << 1;
        QTest::newRow("commit and rollback") << "connection.commit();\nconnection.rollback();" << 0;
        QTest::newRow("comment") << "// a transaction() here" << 0;
        QTest::newRow("word in a text") << "qDebug() << \"the transaction failed\";" << 0;
    }
    void scanFinds()
    {
        QFETCH(QString, source);
        QFETCH(int, begun);
        QCOMPARE(transactionsBegun(source).size(), begun);
    }

    // Every transaction of the program is begun by kvRunInTransaction, so
    // that a statement inside one is known there and never run again alone.
    void transactionsBeginInOnePlace()
    {
        const QVector<SourceFile> files = programSources(QStringLiteral("store/localtransaction.cpp"));
        QStringList report;
        for (const SourceFile& file : files) {
            if (file.path == QLatin1String("store/localtransaction.cpp"))
                continue;
            for (const QString& begun : transactionsBegun(file.text))
                report << file.path + QStringLiteral(": ") + begun;
        }
        QVERIFY(files.size() > 100);
        for (const QString& line : qAsConst(report))
            qWarning().noquote() << line;
        QVERIFY2(report.isEmpty(), "transactions begun outside kvRunInTransaction (listed above)");
    }

    void initTestCase() { QVERIFY(TestDbServer::start()); }
    void init()
    {
        QVERIFY(TestDbServer::execLocal(Setup));
        other = QSqlDatabase::cloneDatabase(TestDbServer::adminDatabase(), OtherSession);
        QVERIFY(other.open());
        QVERIFY(otherExec(QStringLiteral("USE ") + TestDbServer::localDatabaseName()));
        QVERIFY(otherExec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 30")));
    }
    void cleanup()
    {
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(OtherSession);
        TestDbServer::execLocal(QStringLiteral("DROP TABLE IF EXISTS kv_pair;\nDROP TABLE IF EXISTS kv_bulk;\n"
                                               "DROP TABLE IF EXISTS kv_mark"));
    }

    // A statement on its own that the server chose as the deadlock's victim
    // is run again once the other session is through, and tells it ran.
    void aloneRunsAgain()
    {
        QFuture<bool> ran;
        QVERIFY(meetAtRowOne(
            [&] {
                ran = QtConcurrent::run(QThreadPool::globalInstance(), [] {
                    StatementRunner db(TestDbServer::localParams(), QStringLiteral("kv_deadlock_victim"));
                    return db.exec(QStringLiteral("UPDATE kv_pair SET v = v + 10 WHERE id IN (1, 2) "), {});
                });
                return true;
            },
            [&] { return ran.isFinished(); }));
        QVERIFY(QTest::qWaitFor([&] { return ran.isFinished(); }, 30000));
        QVERIFY(ran.result());
        QCOMPARE(valueOf(1), 11);
        QCOMPARE(valueOf(2), 11);
    }

    // Inside a transaction the victim's earlier writes were rolled back with
    // it: the transaction fails and leaves nothing, instead of the statement
    // running again alone and the transaction telling it was kept.
    void inATransactionFailsWhole()
    {
        QFuture<bool> kept;
        QVERIFY(meetAtRowOne(
            [&] {
                kept = QtConcurrent::run(QThreadPool::globalInstance(), [] {
                    StatementRunner db(TestDbServer::localParams(), QStringLiteral("kv_deadlock_victim"));
                    return kvRunInTransaction(db, [&db] {
                        return db.insert(QStringLiteral("INSERT INTO kv_mark (what) VALUES ('first')"), {}) != 0
                            && db.exec(QStringLiteral("UPDATE kv_pair SET v = v + 10 WHERE id IN (1, 2) "), {});
                    });
                });
                return true;
            },
            [&] { return kept.isFinished(); }));
        QVERIFY(QTest::qWaitFor([&] { return kept.isFinished(); }, 30000));
        QVERIFY(!kept.result());
        QCOMPARE(markCount(), 0);
        QCOMPARE(valueOf(1), 1);
        QCOMPARE(valueOf(2), 1);
    }
};

QTEST_MAIN(tst_DeadlockVictim)
#include "tst_deadlockvictim.moc"
