/*
 * Checks the case list of SQL_tools against simple reference SQL run on the same local connection.
 * The set-up fills fiche with generated cases; the tests then compare pages, totals and state
 * counts for several users and filters. Reference statements are put together from shared
 * condition texts and bound by bindList(), and rowsOf() turns both results into comparable text.
 * The tests share one SQL_tools object and one table, so a test that alters the table has to
 * restore it.
 */
#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

// The case list's pages and counts against the plain statements they stand for: every page
// of an OFFSET ... LIMIT over the list's condition and order, and one COUNT(*) per state
// group, on a table of cases with every kind of owner, state, ties and missing values.
class TestCaseListPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pagesMatchPlainPages_data();
    void pagesMatchPlainPages();
    void countsMatchPlainCounts_data();
    void countsMatchPlainCounts();
    void failedCountsAreZero();

private:
    // Every row of every column, as text, in the order read.
    static QStringList rowsOf(QSqlQuery& query);
    QStringList plainPage(
        uint idUser, const QString& filter, uint idCloudUser, uint idCloudSociete, int page, int pageSize);
    uint plainCount(
        const QString& statement, const QString& filter, uint idUser, uint idCloudUser, uint idCloudSociete);

    // Created in initTestCase() once the tables are empty; the tests and the reference queries
    // both use its local connection.
    std::unique_ptr<SQL_tools> sql;
};

namespace
{

// States 0 and 4 belong to the local owner, states 1 to 3 are matched by cloud ids, and state 5 is
// not listed. The "> 0" guards matter for a user without cloud ids: his 0 would otherwise match
// every case whose cloud side is 0.
const QString PlainOwnership = QStringLiteral(
    "((avancement IN (0, 4) AND idUser = :idUser)"
    " OR (avancement IN (1, 2, 3) AND ((idCloudUser1 = :idCloudUser AND idCloudUser1 > 0)"
    " OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0 AND idCloudSociete2 > 0)"
    " OR (idCloudSociete2 = :idCloudSociete AND idCloudSociete2 > 0 AND idCloudUser2 = 0 AND send = 1))))");

// LIKE compares ids and dates as text, so a filter such as "12" can match a case number as well as
// a creation date.
const QString PlainFilter = QStringLiteral(
    " AND (nom LIKE :filter ESCAPE '|' OR prenom LIKE :filter ESCAPE '|' OR date_creation LIKE :filter ESCAPE '|'"
    " OR idFiche LIKE :filter ESCAPE '|' OR nom_societe1 LIKE :filter ESCAPE '|'"
    " OR nom_societe2 LIKE :filter ESCAPE '|')");

// The counts use another ownership rule than the list: no company id is involved, and the local
// owner counts only while the second cloud user or company is 0. A NULL there is not equal to 0.
const QString PlainCountOwnership
    = QStringLiteral("((idUser = :idUser AND (idCloudUser2 = 0 OR idCloudSociete2 = 0))"
                     " OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0 AND idCloudSociete2 > 0)"
                     " OR (idCloudUser1 = :idCloudUser AND idCloudUser1 > 0))");

// The :filter placeholder appears only for a filter that is not empty, which is the same test
// bindList() makes before binding it.
QString plainWhere(const QString& filter)
{
    return QStringLiteral(" WHERE ") + PlainOwnership + (filter.isEmpty() ? QString() : PlainFilter);
}

void bindList(QSqlQuery& query, const QString& filter, uint idUser, uint idCloudUser, uint idCloudSociete)
{
    query.bindValue(QStringLiteral(":idUser"), idUser);
    query.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
    // PlainCountOwnership has no :idCloudSociete, so the value is bound only where the statement
    // asks for it.
    if (query.lastQuery().contains(QLatin1String(":idCloudSociete")))
        query.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
    if (!filter.isEmpty()) {
        QString pattern = filter;
        // Only the escape character is doubled; % and _ stay wildcards. "D_p" becomes "%D_p%" and
        // finds "Dupont", while "|" becomes "%||%" and looks for a real bar.
        pattern.replace(QLatin1Char('|'), QStringLiteral("||"));
        query.bindValue(QStringLiteral(":filter"), QString(QLatin1Char('%') + pattern + QLatin1Char('%')));
    }
}

// 600 cases: owners 1 to 3, states 0 to 5, cloud sides 0, 40, 41 or NULL, companies 0, 9, 10 or
// NULL, send 0 to 2, and modification dates out of six values (one of them NULL), so that most
// cases share their date with many others and the id decides their order.
const QString Cases = QStringLiteral(
    "INSERT INTO fiche (idUser, avancement, idCloudUser1, idCloudUser2, idCloudSociete2, send, idCloudSociete,"
    " idCloudFiche, date_modif, date_creation, dateDeliver, nom, prenom, nom_societe1, nom_societe2, version,"
    " isIntensityLambdas)"
    " SELECT 1 + seq % 3, seq % 6, ELT(1 + seq % 4, 0, 40, 41, NULL), ELT(1 + (seq DIV 4) % 4, 0, 40, 41, NULL),"
    " ELT(1 + (seq DIV 3) % 4, 0, 9, 10, NULL), (seq DIV 5) % 3, IF(seq % 7 = 0, 9, 10), seq % 11,"
    " IF(seq % 17 = 0, NULL, '2024-03-01 10:00:00' + INTERVAL (seq * 7) % 5 DAY),"
    " '2023-12-01 08:00:00' + INTERVAL seq * 97 MINUTE, IF(seq % 2 = 0, '2024-05-12', NULL),"
    " IF(seq % 23 = 0, NULL, CONCAT(ELT(1 + seq % 5, 'Dupont', 'Martin', 'Du_pond', 'Petit', '100%'), ' ', seq)),"
    " ELT(1 + seq % 4, 'Anne', 'Luc', 'Zoé', NULL), ELT(1 + seq % 3, 'Cabinet Ouest', 'Cabinet Est', NULL),"
    " ELT(1 + seq % 3, 'Labo Nord', NULL, 'Labo Sud'), 1.2, seq % 2"
    " FROM seq_1_to_600");

} // namespace

void TestCaseListPages::initTestCase()
{
    QVERIFY(TestDbServer::start());
    QVERIFY(TestDbServer::resetLocal());
    sql = std::make_unique<SQL_tools>();
    QVERIFY(sql->isLocalOpen());
    QVERIFY(TestDbServer::execLocal(Cases));
    // Only a few cases of each owner in the same state would make the test pointless.
    QVERIFY(
        plainCount(QStringLiteral("SELECT COUNT(*) FROM fiche") + plainWhere(QString()), QString(), 1, 40, 9) > 100);
}

void TestCaseListPages::cleanupTestCase()
{
    sql.reset();
}

// Reads the query to its end, so it needs one that has just been executed. Field names go into the
// text, so a different column list or column order fails the comparison as well.
QStringList TestCaseListPages::rowsOf(QSqlQuery& query)
{
    QStringList rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QStringList values;
        for (int c = 0; c < record.count(); ++c) {
            const QVariant value = record.value(c);
            // NULL is spelled out, because toString() would make it look the same as an empty
            // text.
            values << record.fieldName(c) + QLatin1Char('=')
                    + (value.isNull() ? QStringLiteral("NULL") : value.toString());
        }
        rows << values.join(QLatin1Char(' '));
    }
    return rows;
}

// Pages count from 0: page 2 with 7 rows a page skips 14 rows and returns rows 15 to 21.
QStringList TestCaseListPages::plainPage(
    uint idUser, const QString& filter, uint idCloudUser, uint idCloudSociete, int page, int pageSize)
{
    QSqlQuery query(sql->localDatabase());
    // idFiche breaks ties between equal modification dates. With the date alone, the order of tied
    // cases would be open and two pages could repeat or miss one.
    query.prepare(QStringLiteral("SELECT idFiche, avancement, nom, idCloudFiche, date_creation, prenom, nom_societe1,"
                                 " nom_societe2, send, idCloudUser2, idCloudSociete, dateDeliver, date_modif,"
                                 " version, isIntensityLambdas FROM fiche")
        + plainWhere(filter) + QStringLiteral(" ORDER BY date_modif DESC, idFiche ASC LIMIT :debut, :fin"));
    bindList(query, filter, idUser, idCloudUser, idCloudSociete);
    // The cast comes before the multiplication, so the offset is computed in 64 bits.
    query.bindValue(QStringLiteral(":debut"), qint64(page) * pageSize);
    query.bindValue(QStringLiteral(":fin"), pageSize);
    if (!query.exec())
        qWarning() << query.lastError().text();
    return rowsOf(query);
}

uint TestCaseListPages::plainCount(
    const QString& statement, const QString& filter, uint idUser, uint idCloudUser, uint idCloudSociete)
{
    QSqlQuery query(sql->localDatabase());
    query.prepare(statement);
    bindList(query, filter, idUser, idCloudUser, idCloudSociete);
    // A failed statement also returns 0, so the logged warning is what tells it from a real count
    // of zero.
    if (!query.exec() || !query.next()) {
        qWarning() << query.lastError().text();
        return 0;
    }
    return query.value(0).toUInt();
}

void TestCaseListPages::pagesMatchPlainPages_data()
{
    QTest::addColumn<uint>("idUser");
    QTest::addColumn<uint>("idCloudUser");
    QTest::addColumn<uint>("idCloudSociete");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("pageSize");

    QTest::newRow("owner, 50 a page") << 1u << 40u << 9u << QString() << 50;
    QTest::newRow("owner, 200 a page") << 2u << 41u << 10u << QString() << 200;
    QTest::newRow("owner, 7 a page") << 3u << 40u << 10u << QString() << 7;
    // Cloud ids of 0 must match no cloud case, so only the owner's cases in states 0 and 4 remain.
    QTest::newRow("without cloud ids") << 1u << 0u << 0u << QString() << 30;
    // Owners run from 1 to 3 and no case has cloud id 99, so the list is empty; the page loop
    // still runs once, for page 0.
    QTest::newRow("unknown user") << 9u << 99u << 99u << QString() << 50;
    QTest::newRow("filter on names") << 1u << 40u << 9u << QStringLiteral("Dup") << 20;
    QTest::newRow("filter on ids and dates") << 2u << 40u << 9u << QStringLiteral("12") << 25;
    QTest::newRow("filter on a company") << 3u << 41u << 9u << QStringLiteral("Labo Nord") << 10;
    QTest::newRow("filter with a wildcard") << 1u << 41u << 10u << QStringLiteral("D_p") << 15;
    QTest::newRow("filter with a percent sign") << 2u << 40u << 10u << QStringLiteral("0%") << 15;
    QTest::newRow("filter with the escape character") << 1u << 40u << 9u << QStringLiteral("|") << 15;
    QTest::newRow("filter that matches nothing") << 1u << 40u << 9u << QStringLiteral("Zyxw") << 50;
}

void TestCaseListPages::pagesMatchPlainPages()
{
    QFETCH(uint, idUser);
    QFETCH(uint, idCloudUser);
    QFETCH(uint, idCloudSociete);
    QFETCH(QString, filter);
    QFETCH(int, pageSize);

    const uint listed = sql->countFicheList(idUser, filter, idCloudUser, idCloudSociete);
    QCOMPARE(listed,
        plainCount(QStringLiteral("SELECT COUNT(*) FROM fiche") + plainWhere(filter), filter, idUser, idCloudUser,
            idCloudSociete));
    // Every page that the page chooser offers, the last one included, and the one after it.
    const int pages = int((listed + uint(pageSize) - 1) / uint(pageSize));
    // Adds up the rows of all pages, to be held against the total at the end.
    int seen = 0;
    // The bound is inclusive on purpose: 50 cases at 7 a page give (50 + 6) / 7 = 8 pages,
    // numbered 0 to 7, and page 8 must come back empty.
    for (int page = 0; page <= pages; ++page) {
        QSqlQuery query = sql->getFicheList(idUser, filter, idCloudUser, idCloudSociete, page, pageSize);
        // Without this check a statement that failed would look like an empty page.
        QVERIFY(query.isActive());
        const QStringList rows = rowsOf(query);
        QCOMPARE(rows, plainPage(idUser, filter, idCloudUser, idCloudSociete, page, pageSize));
        QVERIFY(rows.size() <= pageSize);
        seen += rows.size();
    }
    QCOMPARE(uint(seen), listed);
}

void TestCaseListPages::countsMatchPlainCounts_data()
{
    QTest::addColumn<uint>("idUser");
    QTest::addColumn<uint>("idCloudUser");

    QTest::newRow("owner 1, cloud user 40") << 1u << 40u;
    QTest::newRow("owner 2, cloud user 41") << 2u << 41u;
    QTest::newRow("owner 3 without cloud id") << 3u << 0u;
    // No case belongs to owner 9, so this row counts through the cloud user conditions alone.
    QTest::newRow("cloud user only") << 9u << 40u;
    QTest::newRow("nobody's") << 9u << 99u;
}

void TestCaseListPages::countsMatchPlainCounts()
{
    QFETCH(uint, idUser);
    QFETCH(uint, idCloudUser);

    // The %1 is filled twice below, once for each group of states. State 5 is in neither group.
    const QString plain = QStringLiteral("SELECT COUNT(*) FROM fiche WHERE ") + PlainCountOwnership
        + QStringLiteral(" AND avancement IN (%1)");
    // The last argument, 0, is a company id that this statement has no placeholder for, so it is
    // never bound.
    const uint enCours = plainCount(plain.arg(QStringLiteral("0, 1, 2")), QString(), idUser, idCloudUser, 0);
    const uint terminees = plainCount(plain.arg(QStringLiteral("3, 4")), QString(), idUser, idCloudUser, 0);

    // countFiches() returns both groups at once and has to agree with the reference counts and
    // with the two single counters.
    const FicheCounts counts = sql->countFiches(idUser, idCloudUser);
    QCOMPARE(counts.enCours, enCours);
    QCOMPARE(counts.terminees, terminees);
    QCOMPARE(sql->countFichesEnCours(idUser, idCloudUser), enCours);
    QCOMPARE(sql->countFichesTerminees(idUser, idCloudUser), terminees);
}

// Renaming a column the counts depend on makes the statement fail while the connection stays open;
// both counts must then be 0.
void TestCaseListPages::failedCountsAreZero()
{
    // The statement fails on a table that cannot be read as it should.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("ALTER TABLE fiche RENAME COLUMN avancement TO avancement_x")));
    const FicheCounts counts = sql->countFiches(1, 40);
    // The column gets its name back before the counts are compared: a failing QCOMPARE leaves the
    // function at once, and the table would stay altered.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("ALTER TABLE fiche RENAME COLUMN avancement_x TO avancement")));
    QCOMPARE(counts.enCours, 0u);
    QCOMPARE(counts.terminees, 0u);
    // A count above 0 after the repair shows that the zeros came from the failure and not from a
    // user without cases.
    QVERIFY(sql->countFiches(1, 40).enCours > 0);
}

QTEST_MAIN(TestCaseListPages)
#include "tst_caselistpages.moc"
