/*
 * Runs the read queries of CloudExchange against a live test database and checks the rows, their
 * order and the log text. The server starts once; before each test, and each row of a data table,
 * both databases are reset and a new SQL_tools gets the practice's login. A test then seeds the
 * cloud tables directly, builds a CloudExchange on that shared SQL_tools and reads the result as a
 * map of columns or a list of entries. Many tests end by checking that the cloud connection was
 * closed again.
 */
#include "cloud/cloudexchange.h"
#include "store/sql_tools.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace CloudFixture;

namespace
{
// Takes the company ids out of a result, in row order. A result without that column gives an empty
// list, so a search that finds nothing compares equal to no ids.
QList<uint> ids(const CloudColumnMap& map)
{
    QList<uint> out;
    for (const QVariant& v : map.value(QStringLiteral("idSocieteCloud")))
        out.append(v.toUInt());
    return out;
}

// Laboratories and other companies of the directory tests.
bool seedDirectory()
{
    // Positions are whole micro-degrees. Three laboratories can be found, with ids that all
    // contain 12 and ranks that do not follow the ids. Delta 12 and Epsilon 12 have an empty and a
    // NULL address, Cabinet 12 is of type 0; their names match "12" and their ranks are high, so
    // one let in by mistake would head the list. The backquotes are there because rank is a
    // reserved word in MySQL 8.
    return TestDbServer::execCloud(QStringLiteral(
        "INSERT INTO societe (idSocieteCloud, nom, login, type, rawAdresseData, lat, lon, `rank`) VALUES "
        "(12, 'Alpha', '1a', '1', '<a/>', 45000000, -1234567, 5),\n"
        "(112, 'Beta', '1b', '1', '<b/>', 45100000, 1000000, 9),\n"
        "(1200, 'Gamma', '1c', '1', '<c/>', 46000000, 2000000, 1),\n"
        "(7, 'Delta 12', '1d', '1', '', 45000000, 1000000, 100),\n"
        "(9, 'Epsilon 12', '1f', '1', NULL, 45000000, 1000000, 100),\n"
        "(8, 'Cabinet 12', '0e', '0', '<e/>', 45000000, 1000000, 50)"));
}
} // namespace

// The queries of what the cloud publishes: guides, versions, change log,
// notifications and the laboratory directory.
class tst_CloudInfo : public QObject
{
    Q_OBJECT

private slots:
    // If this check fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    void init();
    void cleanup() { sql.reset(); }

    void queryToMap_data();
    void queryToMap();

    void newerVersionsUnsetVersion();
    void newerVersionsComparesNumbers();

    void laboratorySearch_data();
    void laboratorySearch();
    void laboratorySearchAtMost100();
    void microDegrees_data();
    void microDegrees();

    void language_data();
    void language();
    void changelogBoundaryAndOrder();
    void notificationsOldestFirst();
    void shadeGuideRows();

    void unreachableCloudGivesEmptyResults();

private:
    // Each CloudExchange is a local built on this raw pointer, so it is gone before cleanup()
    // deletes the object.
    QScopedPointer<SQL_tools> sql;
};

void tst_CloudInfo::init()
{
    QVERIFY(TestDbServer::resetLocal());
    // Built before resetCloudFor(), which writes the login and the credential into it. If a check
    // in init() fails, the test function itself is skipped.
    sql.reset(new SQL_tools);
    QVERIFY(resetCloudFor(*sql));
}

void tst_CloudInfo::queryToMap_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("rows");

    // Without rows the map has no keys at all, not two empty columns.
    QTest::newRow("no rows") << "SELECT 1 AS a FROM DUAL WHERE 1 = 0" << QStringList() << 0;
    // A NULL keeps its place as a null value, so the columns stay equally long and one index means
    // the same row in each.
    QTest::newRow("one row with NULL") << "SELECT 1 AS a, NULL AS b" << QStringList { "a", "b" } << 1;
    QTest::newRow("three rows") << "SELECT 1 AS a, 'x' AS b UNION ALL SELECT 2, NULL UNION ALL SELECT 3, 'z'"
                                << QStringList { "a", "b" } << 3;
}

void tst_CloudInfo::queryToMap()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, keys);
    QFETCH(int, rows);

    QVERIFY(sql->openCloud());
    CloudColumnMap map;
    {
        // The inner block destroys the query before closeCloud(), as a QSqlQuery should not
        // outlive its open connection. The map is read only after that.
        QSqlQuery query(sql->cloudDatabase());
        QVERIFY(query.exec(statement));
        map = CloudExchange::queryToMap(&query);
    }
    sql->closeCloud();
    QCOMPARE(map.keys(), keys);
    for (const QString& key : keys)
        QCOMPARE(map.value(key).size(), rows);
    // Asking for a column the statement did not select gives an empty list.
    QVERIFY(map.value(QStringLiteral("idVersion")).isEmpty());
    if (rows == 1) {
        QVERIFY(map.value("b").first().isNull());
        QCOMPARE(map.value("a").first().toInt(), 1);
    }
    if (rows == 3) {
        QCOMPARE(map.value("a").at(1).toInt(), 2);
        QVERIFY(map.value("b").at(1).isNull());
        QCOMPARE(map.value("b").at(2).toString(), QStringLiteral("z"));
    }
}

void tst_CloudInfo::newerVersionsUnsetVersion()
{
    // A version is on offer, so the empty answer below comes from the unset own version and not
    // from an empty table.
    QVERIFY(TestDbServer::execCloud("INSERT INTO Logiciel_version (numero_version) VALUES (9.5)"));
    CloudExchange exchange(sql.data());
    LogCapture log;
    QVERIFY(exchange.getNewerVersions().isEmpty());
    QVERIFY(log.contains(QStringLiteral("KelvoranteVersion -1.00000")));
    QVERIFY(log.contains(QStringLiteral("Updater problem, version is at default -1")));
    // With the version still at -1, the cloud is not even opened.
    QVERIFY(!log.contains(QStringLiteral("-> db : Cloud on")));
}

void tst_CloudInfo::newerVersionsComparesNumbers()
{
    QVERIFY(TestDbServer::execCloud(
        "INSERT INTO Logiciel_version (numero_version, critical, nom_fichier) VALUES "
        "(10.0, 1, 'setup-10.exe'), (1.201, 0, 'setup-1201.exe'), (1.2, 0, 'old.exe'), (1.3, 0, 'setup-13.exe')"));
    // As a float this is about 1.20099998, slightly below the 1.201 in the table. The program's
    // own version must still not be reported as newer.
    sql->setVersion(1.201f);
    CloudExchange exchange(sql.data());
    LogCapture log;
    const CloudColumnMap map = exchange.getNewerVersions();
    QVERIFY(log.contains(QStringLiteral("KelvoranteVersion 1.20100")));
    // Versions 1.201 and 1.2 are left out; 10.0 and 1.3 remain, in this order.
    QCOMPARE(map.value("nom_fichier"), (QVariantList { "setup-10.exe", "setup-13.exe" }));
    QCOMPARE(map.value("idVersion").size(), 2);
    QCOMPARE(map.value("critical").first().toInt(), 1);
    QVERIFY(!sql->isCloudOpen());
    QVERIFY(log.contains(QStringLiteral("-> db : Cloud off")));
}

void tst_CloudInfo::laboratorySearch_data()
{
    // Chooses which of the two searches a row runs; the other search's column is left empty.
    QTest::addColumn<bool>("byFilter");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QVector<float>>("bounds"); // latMin, lonMin, latMax, lonMax
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<QList<uint>>("expected");

    // This area holds all three laboratories that can be found, so their order comes from the
    // ranks 9, 5 and 1.
    const QVector<float> wide { 44.0f, -2.0f, 47.0f, 3.0f };
    QTest::newRow("area: laboratories with an address, best rank first")
        << false << QString() << wide << QStringList() << QList<uint> { 112, 12, 1200 };
    // -1.2345678 is bound as -1234567 (toward zero), so the laboratory at
    // exactly -1234567 is not strictly inside; rounding would have let it in.
    QTest::newRow("area: longitude truncated toward zero")
        << false << QString() << QVector<float> { 44.0f, -1.2345678f, 47.0f, 3.0f } << QStringList()
        << QList<uint> { 112, 1200 };
    // This longitude is bound below -1234567, so laboratory 12 is inside again.
    QTest::newRow("area: bound just beyond") << false << QString() << QVector<float> { 44.0f, -1.234569f, 47.0f, 3.0f }
                                             << QStringList() << QList<uint> { 112, 12, 1200 };
    // Alpha lies exactly on latitude 45 and Gamma exactly on 46, so only Beta at 45.1 remains.
    QTest::newRow("area: bounds are strict")
        << false << QString() << QVector<float> { 45.0f, -2.0f, 46.0f, 3.0f } << QStringList() << QList<uint> { 112 };
    // A list of logins narrows the search to them; an empty list sets no limit.
    QTest::newRow("area: two logins") << false << QString() << wide << QStringList { "1a", "1c" }
                                      << QList<uint> { 12, 1200 };
    // Naming the login does not lift the need for an address.
    QTest::newRow("area: login of a laboratory without address")
        << false << QString() << wide << QStringList { "1d" } << QList<uint>();
    // The text is looked for anywhere in the id. The three companies with 12 in their name stay
    // out because of their address or type.
    QTest::newRow("filter: 12 finds ids 12, 112 and 1200")
        << true << "12" << QVector<float>() << QStringList() << QList<uint> { 112, 12, 1200 };
    QTest::newRow("filter: name anywhere")
        << true << "amm" << QVector<float>() << QStringList() << QList<uint> { 1200 };
    // A percent sign in the filter keeps its LIKE meaning, and so does the underscore of the next
    // row.
    QTest::newRow("filter: % finds all") << true << "%" << QVector<float>() << QStringList()
                                         << QList<uint> { 112, 12, 1200 };
    QTest::newRow("filter: _ is a wildcard")
        << true << "B_ta" << QVector<float>() << QStringList() << QList<uint> { 112 };
    QTest::newRow("filter: with one login")
        << true << "12" << QVector<float>() << QStringList { "1b" } << QList<uint> { 112 };
    // The quotes are part of the text searched for; no name or id contains it, so nothing is
    // found.
    QTest::newRow("filter: quote is data")
        << true << "' OR '1'='1" << QVector<float>() << QStringList() << QList<uint>();
}

void tst_CloudInfo::laboratorySearch()
{
    QFETCH(bool, byFilter);
    QFETCH(QString, filter);
    QFETCH(QVector<float>, bounds);
    QFETCH(QStringList, logins);
    QFETCH(QList<uint>, expected);

    QVERIFY(seedDirectory());
    CloudExchange exchange(sql.data());
    LogCapture log;
    // Only the chosen branch is evaluated, which matters because the filter rows leave bounds
    // empty and indexing it would go out of range.
    const CloudColumnMap map = byFilter
        ? exchange.findLaboratoriesByFilter(filter, logins)
        : exchange.findLaboratoriesInBounds(bounds[0], bounds[1], bounds[2], bounds[3], logins);
    QCOMPARE(ids(map), expected);
    // Columns are checked only where rows are expected, since an empty result may have none.
    if (!expected.isEmpty()) {
        QCOMPARE(map.keys().size(), CloudExchange::LaboratoryColumns.size());
        for (const QString& column : CloudExchange::LaboratoryColumns)
            QCOMPARE(map.value(column).size(), expected.size());
    }
    if (byFilter)
        QVERIFY(log.contains(QStringLiteral("collaboList.size %1").arg(logins.size())));
    QVERIFY(!sql->isCloudOpen());
}

void tst_CloudInfo::laboratorySearchAtMost100()
{
    QString values;
    // The rank equals the number in the name. The first arg() fills %1, the comma before each row
    // but the first; the second fills every %2 at once.
    for (int i = 1; i <= 150; ++i)
        values += QStringLiteral("%1('Labo %2', '1l%2', '1', '<x/>', 45000000, 1000000, %2)")
                      .arg(i == 1 ? "" : ",")
                      .arg(i);
    QVERIFY(TestDbServer::execCloud(
        "INSERT INTO societe (nom, login, type, rawAdresseData, lat, lon, `rank`) VALUES " + values));
    CloudExchange exchange(sql.data());
    const CloudColumnMap byArea = exchange.findLaboratoriesInBounds(44.0f, 0.0f, 46.0f, 2.0f, {});
    QCOMPARE(byArea.value("nom").size(), 100);
    QCOMPARE(byArea.value("nom").first().toString(), QStringLiteral("Labo 150"));
    // The best 100 of 150 ranks are 150 down to 51, so the cut comes after the sorting.
    QCOMPARE(byArea.value("nom").last().toString(), QStringLiteral("Labo 51"));
    QCOMPARE(exchange.findLaboratoriesByFilter(QStringLiteral("Labo"), {}).value("nom").size(), 100);
}

void tst_CloudInfo::microDegrees_data()
{
    QTest::addColumn<float>("degrees");
    QTest::addColumn<qint64>("micro");
    QTest::newRow("45.5") << 45.5f << qint64(45500000);
    // -1234567.8 loses its fraction and is not rounded to -1234568. The area search relies on this
    // for its longitude row.
    QTest::newRow("-1.2345678") << -1.2345678f << qint64(-1234567);
    QTest::newRow("0") << 0.0f << qint64(0);
    QTest::newRow("-180") << -180.0f << qint64(-180000000);
}

void tst_CloudInfo::microDegrees()
{
    QFETCH(float, degrees);
    QFETCH(qint64, micro);
    QCOMPARE(CloudExchange::microDegrees(degrees), micro);
}

void tst_CloudInfo::language_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("code");
    // The code is the part of the locale before the underscore. French is taken without a
    // translation file, and so is English below.
    QTest::newRow("fr_CA, no folder needed") << "fr_CA" << QStringList() << "fr";
    QTest::newRow("de_DE with de.qm") << "de_DE" << QStringList { "de.qm", "en.qm" } << "de";
    // "dee.qm" only begins with the code; the base name must equal it, so English is the fallback.
    QTest::newRow("de_DE without") << "de_DE" << QStringList { "en.qm", "dee.qm" } << "en";
    QTest::newRow("en_US") << "en_US" << QStringList() << "en";
    QTest::newRow("es_ES, base name up to the first dot") << "es_ES" << QStringList { "es.v2.qm" } << "es";
    // A locale without an underscore is used whole.
    QTest::newRow("C") << "C" << QStringList { "C.qm" } << "C";
}

void tst_CloudInfo::language()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, files);
    QFETCH(QString, code);
    QTemporaryDir dir;
    // Empty files will do, since the names alone decide.
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(CloudExchange::interfaceLanguage(locale, dir.path()), code);
    CloudExchange exchange(sql.data());
    // The member form must give the same answer as the static one once it has the same locale and
    // folder.
    exchange.setLanguageSource(locale, dir.path());
    QCOMPARE(exchange.interfaceLanguage(), code);
}

void tst_CloudInfo::changelogBoundaryAndOrder()
{
    // The French entry at 1.201 is kept and the one at 1.3 is not. Ids 2, 5 and 1 come back newest
    // first, which is neither the id order nor the order of insertion.
    QVERIFY(TestDbServer::execCloud("INSERT INTO changelog (idChangelog, content, version, dateCreation, lang) VALUES "
                                    "(1, 'older', 1.1, '2020-05-01 08:00:00', 'fr'),\n"
                                    "(2, 'own', 1.201, '2021-03-02 23:30:00', 'fr'),\n"
                                    "(3, 'later', 1.3, '2021-09-01 08:00:00', 'fr'),\n"
                                    "(4, 'english', 1.2, '2021-01-01 08:00:00', 'en'),\n"
                                    "(5, 'middle', 1.15, '2020-09-01 08:00:00', 'fr')"));
    CloudExchange exchange(sql.data());
    exchange.setLanguageSource(QStringLiteral("fr_FR"), QString());
    const QList<ChangelogEntry> entries = exchange.getChangelogs();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).content, QStringLiteral("own"));
    QCOMPARE(entries.at(0).idChangelog, 2);
    QCOMPARE(entries.at(0).version, 1.201f);
    // The stored time is read as UTC. At 23:30, a shift of one hour forward would change the day
    // as well.
    QCOMPARE(entries.at(0).dateCreation, QDateTime(QDate(2021, 3, 2), QTime(23, 30), Qt::UTC));
    QCOMPARE(entries.at(1).content, QStringLiteral("middle"));
    QCOMPARE(entries.at(2).content, QStringLiteral("older"));

    exchange.setLanguageSource(QStringLiteral("en_GB"), QString());
    QCOMPARE(exchange.getChangelogs().size(), 1);
    QVERIFY(!sql->isCloudOpen());
}

void tst_CloudInfo::notificationsOldestFirst()
{
    // The French rows are inserted out of date order, so sorting has to give ids 2, 1 and 3. The
    // English one is dated between the first two and must not appear.
    QVERIFY(TestDbServer::execCloud(
        "INSERT INTO notification (idNotification, type, creationDate, message, url, lang) VALUES "
        "(1, 'update', '2021-05-01 12:00:00', 'second', 'https://example.test/b', 'fr'),\n"
        "(2, 'webinar', '2021-01-01 12:00:00', 'first', 'https://example.test/a', 'fr'),\n"
        "(3, 'other', '2021-07-01 12:00:00', 'third', '', 'fr'),\n"
        "(4, 'update', '2021-02-01 12:00:00', 'english', '', 'en')"));
    CloudExchange exchange(sql.data());
    exchange.setLanguageSource(QStringLiteral("fr_BE"), QString());
    const QList<NotificationEntry> entries = exchange.getNotifications();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).idNotification, 2);
    QCOMPARE(entries.at(0).type, QStringLiteral("webinar"));
    QCOMPARE(entries.at(0).url, QUrl(QStringLiteral("https://example.test/a")));
    QCOMPARE(entries.at(0).creationDate, QDateTime(QDate(2021, 1, 1), QTime(12, 0), Qt::UTC));
    QCOMPARE(entries.at(1).message, QStringLiteral("second"));
    QCOMPARE(entries.at(2).message, QStringLiteral("third"));
}

void tst_CloudInfo::shadeGuideRows()
{
    // SQL receives the escapes \r\n and stores a real line end, which the list must return
    // untrimmed. The second guide has no data.
    QVERIFY(TestDbServer::execCloud("INSERT INTO shadeGuides (idShadeGuide, version, nom, date, data) VALUES "
                                    "(3, 7, 'A1\\r\\n', '2021-03-02', 'abc'), (5, 0, 'B2', '2020-12-31', NULL)"));
    CloudExchange exchange(sql.data());
    const QList<CloudShadeGuideRow> rows = exchange.getCloudShadeGuides();
    QCOMPARE(rows.size(), 2);
    // A row holds id, version, name and date as text; the file content is fetched apart, by id.
    QCOMPARE(rows.at(0), (QStringList { "3", "7", "A1\r\n", "2021-03-02" }));
    QCOMPARE(rows.at(1), (QStringList { "5", "0", "B2", "2020-12-31" }));
    QCOMPARE(exchange.getCloudShadeGuideData(3), QByteArray("abc"));
    // A guide with NULL data and an id that does not exist both give empty bytes, so the caller
    // cannot tell them apart.
    QVERIFY(exchange.getCloudShadeGuideData(5).isEmpty());
    QVERIFY(exchange.getCloudShadeGuideData(99).isEmpty());
    QVERIFY(!sql->isCloudOpen());
}

void tst_CloudInfo::unreachableCloudGivesEmptyResults()
{
    // Every table queried below gets rows first, so an empty answer can only come from the failed
    // login and not from missing data.
    QVERIFY(seedDirectory());
    QVERIFY(TestDbServer::execCloud("INSERT INTO shadeGuides (nom, date, data) VALUES ('A1', '2021-03-02', 'abc');\n"
                                    "INSERT INTO Logiciel_version (numero_version) VALUES (9.0);\n"
                                    "INSERT INTO changelog (content, version, lang) VALUES ('x', 1.0, 'fr');\n"
                                    "INSERT INTO notification (message, lang) VALUES ('x', 'fr')"));
    sql->setCredential(QStringLiteral("wrong"));
    // With the version left at -1, getNewerVersions() would return before trying the cloud and the
    // test would prove nothing about it.
    sql->setVersion(1.201f);
    CloudExchange exchange(sql.data());
    exchange.setLanguageSource(QStringLiteral("fr_FR"), QString());
    QVERIFY(exchange.getCloudShadeGuides().isEmpty());
    QVERIFY(exchange.getCloudShadeGuideData(1).isEmpty());
    QVERIFY(exchange.getNewerVersions().isEmpty());
    QVERIFY(exchange.getChangelogs().isEmpty());
    QVERIFY(exchange.getNotifications().isEmpty());
    QVERIFY(exchange.findLaboratoriesInBounds(44.0f, -2.0f, 47.0f, 3.0f, {}).isEmpty());
    QVERIFY(exchange.findLaboratoriesByFilter(QStringLiteral("%"), {}).isEmpty());
    QVERIFY(!sql->isCloudOpen());
}

// The guiless main creates only a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(tst_CloudInfo)
#include "tst_cloudinfo.moc"
