// A registration on the cloud is made once per record: two registrations of
// the same company or user at once (a login retried while the first is in
// flight) leave one cloud row, while the cloud holds the table they look in.

#include "core/threadpool.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "tests/store/companyfixture.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/testdbserver.h"

#include <QFuture>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace CompanyFixture;

class tst_RegisterOnce : public QObject
{
    Q_OBJECT
private:
    QScopedPointer<SQL_tools> sql;

    uint registerRecord(bool user, uint id) const
    {
        return user ? sql->registerUtilisateurOnCloud(id) : sql->registerSocieteOnCloud(id);
    }

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    void init()
    {
        TestDbServer::applySettings();
        QVERIFY(TestDbServer::resetLocal());
        QVERIFY(TestDbServer::resetCloud());
        QVERIFY(TestDbServer::addCloudAccount(Login, Credential));
        sql.reset(new SQL_tools);
        QVERIFY(addCompany(*sql));
        sql->setLogin(Login);
        sql->setCredential(Credential);
    }
    void cleanup() { sql.reset(); }

    uint addUser()
    {
        const uint company = localValue(QStringLiteral("idSociete")).toUInt();
        if (sql->registerSocieteOnCloud(company) == 0)
            return 0;
        const QString names[3] = { QStringLiteral("Dupont"), QStringLiteral("Anne"), QStringLiteral("Dr.") };
        if (!sql->addUtilisateur(names, company))
            return 0;
        return localValue(QStringLiteral("idUtilisateur"), QStringLiteral("utilisateur")).toUInt();
    }

    void twoAtOnceMakeOneRow_data()
    {
        QTest::addColumn<bool>("user");
        QTest::newRow("company") << false;
        QTest::newRow("user") << true;
    }

    // The second registration starts while the first waits on the held table;
    // the table freed, both give the same cloud id and the cloud has one row.
    void twoAtOnceMakeOneRow()
    {
        QFETCH(bool, user);
        const QString table = user ? QStringLiteral("utilisateur") : QStringLiteral("societe");
        const uint id = user ? addUser() : localValue(QStringLiteral("idSociete")).toUInt();
        QVERIFY(id != 0);

        CloudTableLock lock(table);
        QVERIFY(lock.isLocked());
        const QFuture<uint> first = QtConcurrent::run(kvNetworkPool(), [this, user, id] { return registerRecord(user, id); });
        QTest::qWait(300);
        const QFuture<uint> second
            = QtConcurrent::run(kvNetworkPool(), [this, user, id] { return registerRecord(user, id); });
        // Both are under way; the table is freed before a read gives up.
        QTest::qWait(1000);
        QVERIFY(!first.isFinished());
        QVERIFY(lock.unlock());
        QVERIFY(QTest::qWaitFor([&] { return first.isFinished() && second.isFinished(); }, 30000));

        QVERIFY(first.result() != 0);
        QCOMPARE(second.result(), first.result());
        QCOMPARE(cloudCount(table), 1);
        QCOMPARE(localValue(QStringLiteral("idCloud"), table).toUInt(), first.result());
    }

    // A registration whose insert waits on the server past the read's
    // time-out is cut (no id here) and its insert lands later; the next
    // registration, started before it lands, takes that row up instead of
    // making a second one.
    void cutInsertLandingLaterIsTakenUp()
    {
        const uint id = addUser();
        QVERIFY(id != 0);
        CloudTableLock lock(QStringLiteral("utilisateur"), CloudTableLock::Read);
        QVERIFY(lock.isLocked());
        const QFuture<uint> cut = QtConcurrent::run(kvNetworkPool(), [this, id] { return registerRecord(true, id); });
        QVERIFY(QTest::qWaitFor([&] { return cut.isFinished(); }, 30000));
        QCOMPARE(cut.result(), 0u);
        const QFuture<uint> next = QtConcurrent::run(kvNetworkPool(), [this, id] { return registerRecord(true, id); });
        QTest::qWait(500);
        QVERIFY(!next.isFinished());
        QVERIFY(lock.unlock());
        QVERIFY(QTest::qWaitFor([&] { return next.isFinished(); }, 30000));

        QVERIFY(next.result() != 0);
        QCOMPARE(cloudCount(QStringLiteral("utilisateur")), 1);
        QCOMPARE(localValue(QStringLiteral("idCloud"), QStringLiteral("utilisateur")).toUInt(), next.result());
    }
};

QTEST_MAIN(tst_RegisterOnce)
#include "tst_registeronce.moc"
