/*
 * Checks how SQL_tools writes its cloud log, install log and device log, by running the real calls
 * against a test database server. The server is started once. Before every test the cloud is reset
 * and the company's account added again, so a test can count rows from an empty table. Each test
 * makes its own SQL_tools, gives it a login, calls a writer, then reads the table back through
 * cloudRows and looks at whether the connection was left closed. Captured log text serves as
 * further evidence where a call's result is not used.
 */
#include "core/buildinfo.h"
#include "core/constants.h"
#include "store/sql_tools.h"
#include "tests/support/logcapture.h"
#include "tests/support/onworker.h"
#include "tests/support/testdbserver.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <ctime>

namespace
{

// init() creates the account under this pair and login() signs in with it, so both must go on
// using the same constants.
const QString Login = QStringLiteral("0cabinet-logs");
const QString Credential = QStringLiteral("logs-secret");

// Rows of a cloud table as the administrator reads them.
QVector<QSqlRecord> cloudRows(const QString& select)
{
    // Reading does not go through the SQL_tools under test, so rows can be checked even after it
    // was given a wrong credential.
    QSqlQuery query(TestDbServer::adminDatabase());
    QVector<QSqlRecord> rows;
    // USE comes first because the callers' statements name tables without a database; when it
    // fails, the select is not run.
    if (!query.exec(QStringLiteral("USE `%1`").arg(TestDbServer::cloudDatabaseName())) || !query.exec(select)) {
        qWarning() << query.lastError().text() << select;
        return rows;
    }
    // A query starts before its first row, so next() is needed even for a single one. The records
    // keep their own values and outlive the query.
    while (query.next())
        rows.append(query.record());
    return rows;
}

} // namespace

// QtTest runs the private slots as tests, so a new test must be declared there. A slot with the
// suffix _data feeds its namesake, which runs once for each row.
class tst_CloudLogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void cloudLog_data();
    void cloudLog();
    void cloudLogOnPoolThread();
    void cloudLogUnreachable();
    void cloudLogFailedInsert();

    void installLog_data();
    void installLog();
    void installLogUnreachable();

    void deviceLog_data();
    void deviceLog();
    void deviceLogEmptyWritesNothing_data();
    void deviceLogEmptyWritesNothing();
    void deviceLogOnPoolThread();

private:
    // Sets the login without connecting. The default credential is the one init() registered; the
    // unreachable tests pass a wrong one instead.
    void login(SQL_tools& sql, const QString& credential = Credential) const;
};

void tst_CloudLogs::initTestCase()
{
    // A time zone far from UTC, so that local and UTC times cannot be mistaken.
    qputenv("TZ", "UTC-14");
    // Makes the C library read TZ again. The sign in a POSIX zone is reversed: UTC-14 lies 14
    // hours ahead, so 12:00 UTC is 02:00 local time on the next day.
    tzset();
    QVERIFY(TestDbServer::start());
}

void tst_CloudLogs::init()
{
    // The reset must precede the account, and it also removes the rows of the test before, on
    // which the exact row counts depend.
    QVERIFY(TestDbServer::resetCloud());
    QVERIFY(TestDbServer::addCloudAccount(Login, Credential));
}

void tst_CloudLogs::login(SQL_tools& sql, const QString& credential) const
{
    sql.setLogin(Login);
    sql.setCredential(credential);
}

void tst_CloudLogs::cloudLog_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("fiche open") << "Lambda data truncated. Checked on fiche open."
                                << QByteArray("loginSociete:0cabinet-logs\nidCloudfiche:412");
    QTest::newRow("case file import") << "Lambda data truncated on loadficheUser."
                                      << QByteArray("loginSociete:0cabinet-logs");
    QTest::newRow("usb import") << "Lambda data truncated on USB import."
                                << QByteArray("loginSociete:0cabinet-logs\ndeleted:1");
    // The length is given because the first byte is zero: without it the array would end there and
    // be empty. The quote (0x27) and the backslash (0x5c) must also come back unchanged.
    QTest::newRow("binary data") << "bytes" << QByteArray("\x00\xff\x27\x5c", 4);
}

void tst_CloudLogs::cloudLog()
{
    QFETCH(QString, description);
    QFETCH(QByteArray, data);

    SQL_tools sql;
    login(sql);
    QVERIFY(sql.addCloudLog(0, QStringLiteral("dataCorruption"), description, data));
    QVERIFY(!sql.isCloudOpen());

    const auto rows = cloudRows(QStringLiteral("SELECT errorNumber, type, description, data FROM log"));
    // QCOMPARE leaves the test on a mismatch, so rows[0] below is reached only when the row
    // exists.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("errorNumber")).toInt(), 0);
    QCOMPARE(rows[0].value(QStringLiteral("type")).toString(), QStringLiteral("dataCorruption"));
    QCOMPARE(rows[0].value(QStringLiteral("description")).toString(), description);
    // Compared as bytes, not as text, so that the binary row is checked without any character
    // conversion.
    QCOMPARE(rows[0].value(QStringLiteral("data")).toByteArray(), data);
}

// The restore of a user's cases reports from a pool task, on a connection of its own.
void tst_CloudLogs::cloudLogOnPoolThread()
{
    SQL_tools sql;
    login(sql);
    // The lambda holds sql by reference, so the object must stay alive until the worker has
    // finished with it.
    const bool ok = onWorker([&sql] {
        return sql.addCloudLog(7, QStringLiteral("dataCorruption"),
            QStringLiteral("Lambda data truncated on restoreDBUser."), QByteArray("loginSociete:0cabinet-logs"));
    });
    QVERIFY(ok);
    QVERIFY(!sql.isCloudOpen());
    const auto rows = cloudRows(QStringLiteral("SELECT errorNumber, description FROM log"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("errorNumber")).toInt(), 7);

    // The GUI thread's open connection is neither used nor closed by the task.
    QVERIFY(sql.openCloud());
    QVERIFY(onWorker(
        [&sql] { return sql.addCloudLog(8, QStringLiteral("dataCorruption"), QStringLiteral("x"), QByteArray("y")); }));
    QVERIFY(sql.isCloudOpen());
    sql.closeCloud();
    // The row numbered 7 is still in the table; filtering on 8 counts the second write alone.
    QCOMPARE(cloudRows(QStringLiteral("SELECT errorNumber FROM log WHERE errorNumber = 8")).size(), 1);
}

void tst_CloudLogs::cloudLogUnreachable()
{
    SQL_tools sql;
    login(sql, QStringLiteral("wrong credential"));
    QVERIFY(!sql.addCloudLog(0, QStringLiteral("dataCorruption"), QStringLiteral("x"), QByteArray("y")));
    QVERIFY(!sql.isCloudOpen());
    QVERIFY(cloudRows(QStringLiteral("SELECT * FROM log")).isEmpty());
}

// A failed insert is logged (driver error, then the statement) and leaves
// the cloud connection closed.
void tst_CloudLogs::cloudLogFailedInsert()
{
    // The account stays valid, so the connection can open and it is the INSERT that fails.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("DROP TABLE log")));
    SQL_tools sql;
    login(sql);
    LogCapture log;
    QVERIFY(!sql.addCloudLog(0, QStringLiteral("dataCorruption"), QStringLiteral("x"), QByteArray("y")));
    QVERIFY(!sql.isCloudOpen());
    QVERIFY(log.contains(QStringLiteral("INSERT INTO log")));
    QVERIFY(log.contains(QStringLiteral("-> db : Cloud off")));
}

void tst_CloudLogs::installLog_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("account created") << "install";
    QTest::newRow("account restored") << "update";
}

void tst_CloudLogs::installLog()
{
    QFETCH(QString, type);

    SQL_tools sql;
    login(sql);
    LogCapture log;
    // The two seconds on either side allow for a time stored in whole seconds: an insert at
    // 10:00:05.9 kept as 10:00:05 would otherwise fall before a start taken at 10:00:05.8.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    // This login differs from the one signed in, so the row shows that the argument is stored and
    // not the session's login.
    sql.addInstallLog(QStringLiteral("1labo-du-port"), type);
    const QDateTime after = QDateTime::currentDateTime().addSecs(2);
    QVERIFY(log.contains(QStringLiteral("Logging intall - type :") + type));
    QVERIFY(!sql.isCloudOpen());

    const auto rows = cloudRows(QStringLiteral("SELECT * FROM installLog"));
    QCOMPARE(rows.size(), 1);
    const QSqlRecord& row = rows[0];
    QCOMPARE(row.value(QStringLiteral("login")).toString(), QStringLiteral("1labo-du-port"));
    QCOMPARE(row.value(QStringLiteral("installType")).toString(), type);
    // Local time of the insert, read back as the wall-clock text it was stored as.
    const QDateTime stored = row.value(QStringLiteral("installDatetime")).toDateTime();
    // Date and time are taken over as local, whatever time zone the driver attached. Had UTC been
    // stored, the value would lie 14 hours before the window and the check would fail.
    const QDateTime storedLocal(stored.date(), stored.time(), Qt::LocalTime);
    QVERIFY2(storedLocal >= before && storedLocal <= after, qPrintable(stored.toString(Qt::ISODate)));
    QCOMPARE(row.value(QStringLiteral("compileTime")).toString(), kvCompileTime());
    // Pins the form of the text too: a day below ten is padded with a space, as in " 5", which the
    // class [ 0-9] accepts.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$"))
                .match(kvCompileTime())
                .hasMatch());
    // QCOMPARE compares doubles with a small relative tolerance, so 1.201 need not come back bit
    // for bit.
    QCOMPARE(row.value(QStringLiteral("commercialVersion")).toDouble(), 1.201);
    QCOMPARE(row.value(QStringLiteral("internalVersion")).toString(), InternalVersion);
    QCOMPARE(row.value(QStringLiteral("aditionalInformation")).toString(), OsName);
}

void tst_CloudLogs::installLogUnreachable()
{
    SQL_tools sql;
    login(sql, QStringLiteral("wrong credential"));
    LogCapture log;
    sql.addInstallLog(Login, QStringLiteral("install"));
    // The line announces the attempt, not its success: it is expected although no row gets
    // written.
    QVERIFY(log.contains(QStringLiteral("Logging intall - type :install")));
    QVERIFY(!sql.isCloudOpen());
    QVERIFY(cloudRows(QStringLiteral("SELECT * FROM installLog")).isEmpty());
}

void tst_CloudLogs::deviceLog_data()
{
    QTest::addColumn<int>("existingRows");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<int>("rowsWithNewCamera");

    QTest::newRow("first report inserts") << 0 << 1 << 1;
    QTest::newRow("one row is updated") << 1 << 1 << 1;
    // With OLD0 and OLD1 present, the table must end as OLD0 and KV2-000123: still two rows, one
    // of them with the new camera.
    QTest::newRow("two rows: the newest is updated") << 2 << 2 << 1;
    QTest::newRow("three rows: the newest is updated") << 3 << 3 << 1;
}

void tst_CloudLogs::deviceLog()
{
    QFETCH(int, existingRows);
    QFETCH(int, rowsAfter);
    QFETCH(int, rowsWithNewCamera);

    // Inserted in turn, so OLD0 has the lowest id and the highest number is the newest row.
    for (int i = 0; i < existingRows; ++i) {
        QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO kelvoranteToLogin (login, kvSerialNumber, "
                                                       "kvEmbeddedVersion) VALUES ('%1', 'OLD%2', 'v0.9')")
                                            .arg(Login)
                                            .arg(i)));
    }
    // Another company's row is never touched.
    QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO kelvoranteToLogin (login, kvSerialNumber, "
                                                   "kvEmbeddedVersion) VALUES ('1other', 'SN-OTHER', 'v1.0')")));

    SQL_tools sql;
    login(sql);
    LogCapture log;
    sql.addDeviceLog(QStringLiteral("KV2-000123"), QStringLiteral("FW 2.14 build 7"));
    QVERIFY(log.contains(QStringLiteral("Logging kelvorante to login ") + Login));
    QVERIFY(!sql.isCloudOpen());

    // Ordering by id is what makes rows.last() the newest row in the checks below.
    const auto rows = cloudRows(QStringLiteral("SELECT kvSerialNumber, kvEmbeddedVersion FROM kelvoranteToLogin "
                                               "WHERE login = '%1' ORDER BY id")
                                    .arg(Login));
    QCOMPARE(rows.size(), rowsAfter);
    int matching = 0;
    for (const QSqlRecord& r : rows) {
        // Serial number and firmware must both match, so a row where only one of them was updated
        // is not counted.
        if (r.value(0).toString() == QLatin1String("KV2-000123")
            && r.value(1).toString() == QLatin1String("FW 2.14 build 7"))
            ++matching;
    }
    QCOMPARE(matching, rowsWithNewCamera);
    // The newest row holds the camera; the older ones keep theirs.
    QCOMPARE(rows.last().value(0).toString(), QStringLiteral("KV2-000123"));
    // Stops before the last row, already checked above. With three rows it compares OLD0 and OLD1;
    // with one row it does nothing.
    for (int i = 0; i + 1 < rows.size(); ++i)
        QCOMPARE(rows[i].value(0).toString(), QStringLiteral("OLD%1").arg(i));
    const auto other = cloudRows(QStringLiteral("SELECT kvSerialNumber FROM kelvoranteToLogin WHERE login = '1other'"));
    QCOMPARE(other.size(), 1);
    QCOMPARE(other[0].value(0).toString(), QStringLiteral("SN-OTHER"));
}

// One value is left empty at a time, so each of them alone must be enough to stop the report.
void tst_CloudLogs::deviceLogEmptyWritesNothing_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("firmware");
    QTest::newRow("no serial number") << ""
                                      << "FW 2.14";
    QTest::newRow("no firmware version") << "KV2-1"
                                         << "";
}

void tst_CloudLogs::deviceLogEmptyWritesNothing()
{
    QFETCH(QString, serial);
    QFETCH(QString, firmware);

    SQL_tools sql;
    login(sql);
    LogCapture log;
    sql.addDeviceLog(serial, firmware);
    QVERIFY(!log.contains(QStringLiteral("Logging kelvorante to login")));
    // The call must give up before connecting, not merely before writing, so no opening of the
    // cloud may be logged either.
    QVERIFY(!log.contains(QStringLiteral("-> db : Cloud on")));
    QVERIFY(cloudRows(QStringLiteral("SELECT * FROM kelvoranteToLogin")).isEmpty());
}

// The camera link reports from a pool task during a USB exchange.
void tst_CloudLogs::deviceLogOnPoolThread()
{
    SQL_tools sql;
    login(sql);
    // The constant result only satisfies onWorker; whether the report arrived is judged from the
    // table.
    onWorker([&sql] {
        sql.addDeviceLog(QStringLiteral("KV2-9"), QStringLiteral("FW 3"));
        return true;
    });
    QVERIFY(!sql.isCloudOpen());
    const auto rows = cloudRows(QStringLiteral("SELECT login, kvSerialNumber FROM kelvoranteToLogin"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(0).toString(), Login);
    QCOMPARE(rows[0].value(1).toString(), QStringLiteral("KV2-9"));

    // The GUI thread's open connection is neither used nor closed by the task.
    QVERIFY(sql.openCloud());
    onWorker([&sql] {
        sql.addDeviceLog(QStringLiteral("KV2-10"), QStringLiteral("FW 3"));
        return true;
    });
    QVERIFY(sql.isCloudOpen());
    sql.closeCloud();
    const auto updated = cloudRows(QStringLiteral("SELECT kvSerialNumber FROM kelvoranteToLogin"));
    // The second report finds the row left by the first and updates it: KV2-9 becomes KV2-10 and
    // the count stays at one.
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated[0].value(0).toString(), QStringLiteral("KV2-10"));
}

// Supplies main(). The moc file has to be included after it because the Q_OBJECT class is defined
// in this source and not in a header.
QTEST_MAIN(tst_CloudLogs)
#include "tst_cloudlogs.moc"
