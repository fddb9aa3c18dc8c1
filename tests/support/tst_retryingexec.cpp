// A fixture's statement that meets another session's locks, as a statement
// of the program cut by its time-out and still rolled back on the server:
// made the deadlock's victim, or out of its lock wait, it runs again once the
// other session is through, and the fixture goes on as if nothing had met it.
#include "tests/support/retryingexec.h"
#include "tests/support/testdbserver.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <thread>

namespace
{
const QString Setup = QStringLiteral("DROP TABLE IF EXISTS kv_pair;\n"
                                     "DROP TABLE IF EXISTS kv_bulk;\n"
                                     "CREATE TABLE kv_pair (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB;\n"
                                     "INSERT INTO kv_pair VALUES (1, 0), (2, 0);\n"
                                     "CREATE TABLE kv_bulk (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB;\n"
                                     "INSERT INTO kv_bulk SELECT seq, 0 FROM seq_1_to_300;");
const QString FixtureStatement = QStringLiteral("UPDATE kv_pair SET v = v + 10 WHERE id IN (1, 2)");

// The writes of a source's QSqlQuery objects that do not go through the
// retrying exec: a statement run on one (INSERT, UPDATE, DELETE, REPLACE,
// TRUNCATE), or a prepared one whose next exec is the query's own.
QStringList plainWrites(const QString& text)
{
    static const QString Write
        = QStringLiteral("\\s*(QStringLiteral\\()?\\s*\"\\s*(INSERT|UPDATE|DELETE|REPLACE|TRUNCATE)\\b");
    QStringList found;
    QRegularExpressionMatchIterator queries
        = QRegularExpression(QStringLiteral("\\bQSqlQuery\\s+(\\w+)\\s*[({;]")).globalMatch(text);
    QSet<QString> names;
    while (queries.hasNext())
        names << queries.next().captured(1);
    for (const QString& name : qAsConst(names)) {
        const QString q = QRegularExpression::escape(name);
        QRegularExpressionMatchIterator direct
            = QRegularExpression(QStringLiteral("\\b%1\\.exec\\(%2").arg(q, Write)).globalMatch(text);
        while (direct.hasNext())
            found << direct.next().captured(0).simplified();
        QRegularExpressionMatchIterator prepared
            = QRegularExpression(QStringLiteral("\\b%1\\.prepare\\(%2").arg(q, Write)).globalMatch(text);
        const QRegularExpression nextExec(
            QStringLiteral("(RetryingExec::exec\\(\\s*%1\\s*\\))|(\\b%1\\.exec\\(\\s*\\))").arg(q));
        while (prepared.hasNext()) {
            const QRegularExpressionMatch m = prepared.next();
            const QRegularExpressionMatch exec = nextExec.match(text, m.capturedEnd());
            if (exec.hasMatch() && !exec.captured(2).isEmpty())
                found << m.captured(0).simplified();
        }
    }
    return found;
}

int valueOf(int id)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    if (!query.exec(
            QStringLiteral("SELECT v FROM %1.kv_pair WHERE id = %2").arg(TestDbServer::localDatabaseName()).arg(id))
        || !query.next())
        return -1;
    return query.value(0).toInt();
}

// The other session, on a thread of its own while the fixture's statement
// waits on the main thread: it writes much (the server then rolls back the
// fixture's statement, which did less), takes row 2, waits until the
// fixture's statement holds row 1 and waits for row 2; then, for a
// deadlock, asks for row 1, or, for a lock wait, holds row 2 past the
// fixture's lock wait time-out; and commits.
class OtherSession
{
public:
    OtherSession(const QString& adminConnection, bool deadlock)
        : m_thread([this, adminConnection, deadlock] { run(adminConnection, deadlock); })
    {
    }
    ~OtherSession() { m_thread.join(); }

    std::atomic<bool> holdsRowTwo { false };
    std::atomic<bool> ok { true };

private:
    void run(const QString& adminConnection, bool deadlock)
    {
        const QString name = QStringLiteral("kv_retrying_other");
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(adminConnection, name);
            const auto exec = [&](const QString& statement) {
                QSqlQuery query(db);
                if (query.exec(statement))
                    return true;
                qWarning().noquote() << "other session:" << statement << query.lastError().text();
                ok = false;
                return false;
            };
            const auto fixtureWaits = [&] {
                QSqlQuery query(db);
                return query.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE "
                                                 "time_ms > 300 AND info LIKE 'UPDATE kv_pair SET v = v + 10 %'"))
                    && query.next() && query.value(0).toInt() == 1;
            };
            if (db.open() && exec(QStringLiteral("USE ") + TestDbServer::localDatabaseName())
                && exec(QStringLiteral("START TRANSACTION")) && exec(QStringLiteral("UPDATE kv_bulk SET v = v + 1"))
                && exec(QStringLiteral("UPDATE kv_pair SET v = v + 1 WHERE id = 2"))) {
                holdsRowTwo = true;
                QElapsedTimer waited;
                waited.start();
                while (!fixtureWaits() && waited.elapsed() < 20000)
                    QThread::msleep(50);
                if (waited.elapsed() >= 20000) {
                    qWarning() << "other session: the fixture's statement never waited for row 2";
                    ok = false;
                }
                if (deadlock)
                    exec(QStringLiteral("UPDATE kv_pair SET v = v + 1 WHERE id = 1"));
                else
                    QThread::msleep(2500);
                exec(QStringLiteral("COMMIT"));
            } else {
                ok = false;
                holdsRowTwo = true;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::thread m_thread;
};
} // namespace

class TestRetryingExec : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    void init() { QVERIFY(TestDbServer::execLocal(Setup)); }
    void cleanup()
    {
        QVERIFY(TestDbServer::execLocal(QStringLiteral("SET SESSION innodb_lock_wait_timeout = DEFAULT")));
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TABLE IF EXISTS kv_pair;\nDROP TABLE IF EXISTS kv_bulk")));
    }

    void aStatementThatMetAnotherSessionsLocksRunsAgain_data()
    {
        QTest::addColumn<bool>("deadlock");
        // Row 1 as the other session leaves it: it asks for that row only to
        // make the deadlock.
        QTest::addColumn<int>("rowOne");
        QTest::newRow("deadlock's victim") << true << 11;
        QTest::newRow("lock wait time-out") << false << 10;
    }
    void aStatementThatMetAnotherSessionsLocksRunsAgain()
    {
        QFETCH(bool, deadlock);
        QFETCH(int, rowOne);
        if (!deadlock)
            QVERIFY(TestDbServer::execLocal(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        bool ran = false;
        {
            OtherSession other(TestDbServer::adminDatabase().connectionName(), deadlock);
            QVERIFY(QTest::qWaitFor([&] { return other.holdsRowTwo.load(); }, 20000));
            ran = TestDbServer::execLocal(FixtureStatement);
            // Joined here.
            QVERIFY(other.ok);
        }
        QVERIFY(ran);
        QCOMPARE(valueOf(1), rowOne);
        QCOMPARE(valueOf(2), 11);
    }

    // The scan below finds a plain write, run or prepared, and passes one
    // through the retrying exec.
    void theScanFindsPlainWrites_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("plain");
        QTest::newRow("run") << "QSqlQuery q(db);\nq.exec(QStringLiteral(\"DELETE FROM fiche\"));" << 1;
        QTest::newRow("run, plain literal") << "QSqlQuery q(db);\nq.exec(\"UPDATE fiche SET nom = 'a'\");" << 1;
        QTest::newRow("prepared") << "QSqlQuery query(db);\nquery.prepare(QStringLiteral(\"INSERT INTO fiche (a) "
                                     "VALUES (?)\"));\nquery.addBindValue(1);\nif (!query.exec()) return;"
                                  << 1;
        QTest::newRow("retried") << "QSqlQuery q(db);\nRetryingExec::exec(q, QStringLiteral(\"DELETE FROM fiche\"));"
                                 << 0;
        QTest::newRow("prepared, retried")
            << "QSqlQuery query(db);\nquery.prepare(QStringLiteral(\"INSERT INTO fiche (a) VALUES (?)\"));\n"
               "RetryingExec::exec(query);"
            << 0;
        QTest::newRow("a read") << "QSqlQuery q(db);\nq.exec(QStringLiteral(\"SELECT nom FROM fiche\"));" << 0;
        QTest::newRow("the program's runner") << "StatementRunner local(p);\nlocal.exec(QStringLiteral(\"DELETE "
                                                 "FROM utilisateur\"), {});"
                                              << 0;
    }
    void theScanFindsPlainWrites()
    {
        QFETCH(QString, source);
        QFETCH(int, plain);
        QCOMPARE(plainWrites(source).size(), plain);
    }

    // The fixtures of the window's tests write where the program's roads
    // write: each of their writes goes through the retrying exec (the
    // statements of TestDbServer's exec functions do).
    void fixtureWritesGoThroughTheRetryingExec()
    {
        const QString root = qEnvironmentVariable("KV_SOURCE_DIR");
        QVERIFY2(!root.isEmpty(), "KV_SOURCE_DIR not set");
        QStringList report;
        int files = 0;
        for (const QString& folder : { QStringLiteral("tests/app"), QStringLiteral("tests/support") }) {
            QDirIterator it(QDir(root).filePath(folder), { QStringLiteral("*.cpp"), QStringLiteral("*.h") });
            while (it.hasNext()) {
                const QString path = it.next();
                if (path.endsWith(QLatin1String("/tst_retryingexec.cpp")))
                    continue;
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                ++files;
                for (const QString& write : plainWrites(QString::fromUtf8(file.readAll())))
                    report << QStringLiteral("%1: %2").arg(QDir(root).relativeFilePath(path), write);
            }
        }
        QVERIFY(files > 50);
        for (const QString& line : qAsConst(report))
            qWarning().noquote() << line;
        QVERIFY2(report.isEmpty(), "fixture writes not run through RetryingExec::exec (listed above)");
    }

    // Any other failure is told at once.
    void anotherFailureIsNotRunAgain()
    {
        QElapsedTimer clock;
        clock.start();
        QSqlQuery query(TestDbServer::adminDatabase());
        QVERIFY(!RetryingExec::exec(query, QStringLiteral("UPDATE kv_no_such_table SET v = 1")));
        QCOMPARE(query.lastError().nativeErrorCode().toInt(), 1146);
        QVERIFY(clock.elapsed() < RetryingExec::PauseMs * 10);
    }
};

QTEST_GUILESS_MAIN(TestRetryingExec)
#include "tst_retryingexec.moc"
