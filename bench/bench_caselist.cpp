// Case list benchmark: fills a throwaway server with 10,000 cases, then prints the median
// time of list pages (the first, a middle one and the last, with and without a filter) and
// of the counts through SQL_tools, beside the same statements run bare through QSqlQuery in
// the same run, and beside the plain forms (OFFSET pages, one COUNT per state group) that
// read every row before the page.

#include "bench/benchtiming.h"
#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>

namespace
{

// The fill writes this many rows, and main reads the count back in its first printed line. Each
// timing is the median of Runs repetitions. PageSize is also the divisor for the last page's
// number, so the pages asked for and the page count stay in step.
constexpr int CaseCount = 10000;
constexpr int Runs = 41;
constexpr int PageSize = 200;

// The measured user: local id 1, cloud id 101, company 9. He owns a quarter of the cases and
// takes part in a share of the others.
constexpr uint UserId = 1;
// These ids tie the statements to the rows fill() writes. Cases whose number divides by 4 get
// idUser 1 and idCloudUser1 101, those that divide by 13 get idCloudUser2 101, and idCloudSociete2
// runs over 9, 10 and 11. Changing an id here without the fill leaves the measured user with few
// or no cases.
constexpr uint CloudUserId = 101;
constexpr uint CompanyId = 9;

// Each column is derived from the sequence number, so every run times the same rows. Case 3, for
// example, gets state 3, idUser 5, idCloudUser2 0, send 1 and idCloudSociete2 9, so the list shows
// it to the user through his company alone. The modification date adds 0 to 49 days to the
// creation date, so the list's order is not the order of insertion.
bool fill(QSqlDatabase db)
{
    QSqlQuery query(db);
    // Rows of realistic shape: pictures large enough to live off-page like real captures.
    const QString statement = QStringLiteral(
        "INSERT INTO fiche (idCloudFiche, send, idUser, idCloudUser2, idCloudUser1, nom_societe1, nom_societe2,"
        " idCloudSociete, idCloudSociete2, date_creation, date_modif, nom, prenom, avancement, id_dent,"
        " photo_dent, carte_dent, typeCommande, version, isIntensityLambdas)"
        " SELECT IF(seq % 5 BETWEEN 1 AND 3, seq, 0), seq % 2, IF(seq % 4 = 0, 1, 2 + seq % 7),"
        " IF(seq % 13 = 0, 101, IF(seq % 2 = 1, 0, 200 + seq % 5)), IF(seq % 4 = 0, 101, 102 + seq % 7),"
        " 'Cabinet Ouest', ELT(1 + seq % 3, 'Labo Nord', 'Labo Sud', 'Labo Est'), 9, 9 + seq % 3,"
        " '2021-01-01 08:00:00' + INTERVAL seq * 137 MINUTE,"
        " '2021-01-01 08:00:00' + INTERVAL seq * 137 MINUTE + INTERVAL seq % 50 DAY,"
        " CONCAT(ELT(1 + seq % 10, 'Dupont', 'Martin', 'Bernard', 'Thomas', 'Petit', 'Robert', 'Richard',"
        " 'Durand', 'Dubois', 'Moreau'), ' ', seq), ELT(1 + seq % 4, 'Anne', 'Luc', 'Zoé', 'Marc'), seq % 5,"
        " 1121, REPEAT('p', 300), REPEAT(CHAR(seq % 256), 9000), REPEAT('c', 200), 1.201, seq % 2"
        " FROM seq_1_to_%1");
    // Only %1 is a place marker for arg(). The modulo signs are followed by a space, which keeps
    // QString from reading them as markers too.
    if (!query.exec(statement.arg(CaseCount))) {
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(query.lastError().text()));
        return false;
    }
    // Refreshes the table's statistics after the bulk insert, so that the server chooses its plans
    // from the rows now present. The result is not checked, as the figures can still be taken
    // without it.
    query.exec(QStringLiteral("ANALYZE TABLE fiche"));
    return true;
}

// Reads every value of every row, as the case list does.
int readAll(QSqlQuery& query)
{
    int rows = 0;
    // The column count is read once, before the loop, since it is the same for each row. After a
    // failed exec the record is empty and next() returns false, so the function returns 0 and
    // main's row comparison shows the difference.
    const int columns = query.record().count();
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            query.value(c);
        ++rows;
    }
    return rows;
}

// The list and count statements written out by hand, bound and run directly.
const QString BareColumns
    = QStringLiteral("idFiche, avancement, nom, idCloudFiche, date_creation, prenom, nom_societe1, nom_societe2, send,"
                     " idCloudUser2, idCloudSociete, dateDeliver, date_modif, version, isIntensityLambdas");

// Local states 0 and 4 belong to the local user, while states 1 to 3 are decided by the cloud ids:
// the sender, the named recipient, or the recipient company as long as no user has taken the case.
// The three branches need the outer parentheses, because callers append AND clauses to this text.
const QString BareOwnership = QStringLiteral(
    "((avancement IN (0, 4) AND idUser = :idUser) OR (avancement IN (1, 2, 3) AND ((idCloudUser1 = :idCloudUser"
    " AND idCloudUser1 > 0) OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0 AND idCloudSociete2 > 0)"
    " OR (idCloudSociete2 = :idCloudSociete AND idCloudSociete2 > 0 AND idCloudUser2 = 0 AND send = 1))))");

// The escape character is a bar, so a backslash needs no doubling in the C++ string. The date and
// the id are compared as text, which is why a filter such as 12 also finds dates and case numbers.
const QString BareFilter = QStringLiteral(
    "(nom LIKE :filter ESCAPE '|' OR prenom LIKE :filter ESCAPE '|' OR date_creation LIKE :filter ESCAPE '|'"
    " OR idFiche LIKE :filter ESCAPE '|' OR nom_societe1 LIKE :filter ESCAPE '|'"
    " OR nom_societe2 LIKE :filter ESCAPE '|')");

// Not the list's rule: it has no branch for the company, and the sender and recipient branches do
// not look at the state. Case 3 is therefore listed but not counted, while case 39, in state 4
// with the user as recipient, is counted but not listed. The two totals are not expected to agree.
const QString BareCountOwnership
    = QStringLiteral("((idUser = :idUser AND (idCloudUser2 = 0 OR idCloudSociete2 = 0)) OR (idCloudUser2 = :idCloudUser"
                     " AND idCloudUser2 > 0 AND idCloudSociete2 > 0) OR (idCloudUser1 = :idCloudUser AND"
                     " idCloudUser1 > 0))");

// Must follow prepare(), because it looks at the query's text to choose what to bind. One
// bindValue per name serves each place where that name occurs, such as the six uses of :filter.
void bindUser(QSqlQuery& query, const QString& filter)
{
    query.bindValue(QStringLiteral(":idUser"), UserId);
    query.bindValue(QStringLiteral(":idCloudUser"), CloudUserId);
    // The count statements contain no company placeholder, so the value is bound only where the
    // text asks for it.
    if (query.lastQuery().contains(QLatin1String(":idCloudSociete")))
        query.bindValue(QStringLiteral(":idCloudSociete"), CompanyId);
    // An empty filter leaves the LIKE clauses out of the text, so there is no :filter to bind.
    // Otherwise the signs around the text make it match anywhere in a column: Dup becomes %Dup%.
    if (!filter.isEmpty())
        query.bindValue(QStringLiteral(":filter"), QString(QLatin1Char('%') + filter + QLatin1Char('%')));
}

// Shared by the plain page and the bare list count, so the count that gives the last page's number
// covers exactly the rows being paged.
QString listWhere(const QString& filter)
{
    return QStringLiteral(" WHERE ") + BareOwnership
        + (filter.isEmpty() ? QString() : QStringLiteral(" AND ") + BareFilter);
}

// The ids of a page as the program asks for them: the ownership decided in the list index and
// the filter tested on the rows of the user's cases only; a later filtered page from one read of
// the table, its matches sorted.
QString pageIds(const QString& filter, int page)
{
    // The id is renamed pageId so that the outer join can name it without clashing with
    // fiche.idFiche.
    const QString ids = QStringLiteral("SELECT idFiche AS pageId FROM fiche WHERE ") + BareOwnership;
    if (filter.isEmpty())
        return ids + QStringLiteral(" ORDER BY date_modif DESC, idFiche ASC LIMIT :debut, :fin");
    // The filter sits in a subquery on idFiche, apart from the ownership test, so that the outer
    // query can still walk the list index and stop once the first page is full.
    if (page == 0)
        return ids + QStringLiteral(" AND idFiche IN (SELECT idFiche FROM fiche AS searched WHERE ") + BareFilter
            + QStringLiteral(") ORDER BY date_modif DESC, idFiche ASC LIMIT :debut, :fin");
    // Adding 0 leaves the order of the rows unchanged but makes the key an expression, which an
    // index on idFiche cannot deliver in order. The server then sorts the matches instead of
    // walking the list index far into the result.
    return ids + QStringLiteral(" AND ") + BareFilter
        + QStringLiteral(" ORDER BY date_modif DESC, idFiche + 0 ASC LIMIT :debut, :fin");
}

// The text must contain :debut and :fin as well as the ownership names. A failed statement is
// reported and then read as 0 rows.
int runList(QSqlDatabase db, const QString& text, const QString& filter, int page)
{
    QSqlQuery query(db);
    // Has to be set before the statement is prepared. The rows are read once from first to last,
    // so Qt need not keep them for moving backwards.
    query.setForwardOnly(true);
    query.prepare(text);
    bindUser(query, filter);
    // The offset counts rows, not pages: page 5 starts at 5 * 200 = 1000. Widening before the
    // multiplication keeps the product in 64 bits.
    query.bindValue(QStringLiteral(":debut"), qint64(page) * PageSize);
    query.bindValue(QStringLiteral(":fin"), PageSize);
    if (!query.exec())
        std::fprintf(stderr, "bare list failed: %s\n", qPrintable(query.lastError().text()));
    return readAll(query);
}

// The page as the program asks for it: its ids from the list index, then its rows.
int bareList(QSqlDatabase db, const QString& filter, int page)
{
    // The inner query settles which 200 ids make the page, and only those rows are then read for
    // their wide columns. The order is repeated outside because a join does not keep the order of
    // a derived table.
    return runList(db,
        QStringLiteral("SELECT ") + BareColumns + QStringLiteral(" FROM (") + pageIds(filter, page)
            + QStringLiteral(
                ") AS page JOIN fiche ON fiche.idFiche = page.pageId ORDER BY date_modif DESC, idFiche ASC"),
        filter, page);
}

// The plain page: every row before it read and skipped.
int plainList(QSqlDatabase db, const QString& filter, int page)
{
    // Same conditions, order and limits as bareList, so both must return the same number of rows
    // and only the way of reaching them differs.
    return runList(db,
        QStringLiteral("SELECT ") + BareColumns + QStringLiteral(" FROM fiche") + listWhere(filter)
            + QStringLiteral(" ORDER BY date_modif DESC, idFiche ASC LIMIT :debut, :fin"),
        filter, page);
}

// Hands back the query already placed on its single row, so callers read value() without calling
// next(). After a failure the values are invalid and convert to 0.
QSqlQuery runCount(QSqlDatabase db, const QString& text)
{
    QSqlQuery query(db);
    query.prepare(text);
    bindUser(query, QString());
    if (!query.exec() || !query.next())
        std::fprintf(stderr, "bare count failed: %s\n", qPrintable(query.lastError().text()));
    return query;
}

// Both counts in one statement.
int bareCounts(QSqlDatabase db)
{
    // COUNT skips NULL, and a CASE without ELSE gives NULL for the other states, so one pass over
    // the rows fills both counters.
    QSqlQuery query = runCount(db,
        QStringLiteral("SELECT COUNT(CASE WHEN avancement IN (0, 1, 2) THEN 1 END),"
                       " COUNT(CASE WHEN avancement IN (3, 4) THEN 1 END) FROM fiche WHERE ")
            + BareCountOwnership + QStringLiteral(" AND avancement IN (0, 1, 2, 3, 4)"));
    return query.value(0).toInt() + query.value(1).toInt();
}

// One COUNT(*) per state group.
int plainCounts(QSqlDatabase db)
{
    // Reads the user's cases once for each state group. The sum is what main compares with the
    // single statement's total.
    int total = 0;
    for (const char* states : { "0, 1, 2", "3, 4" })
        total += runCount(db,
            QStringLiteral("SELECT COUNT(*) FROM fiche WHERE ") + BareCountOwnership
                + QStringLiteral(" AND avancement IN (") + QLatin1String(states) + QStringLiteral(")"))
                     .value(0)
                     .toInt();
    return total;
}

int bareListCount(QSqlDatabase db, const QString& filter)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM fiche") + listWhere(filter));
    bindUser(query, filter);
    if (!query.exec() || !query.next())
        std::fprintf(stderr, "bare list count failed: %s\n", qPrintable(query.lastError().text()));
    return query.value(0).toInt();
}

// A bare time of 0 prints a ratio of 0 instead of dividing by zero.
void report(const char* what, double ms, double bareMs, double plainMs, int rows)
{
    std::printf("%-34s %7.3f ms   bare %7.3f ms   ratio %5.2f   plain %7.3f ms   (%d rows)\n", what, ms, bareMs,
        bareMs > 0 ? ms / bareMs : 0.0, plainMs, rows);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!TestDbServer::start())
        return 1;
    SQL_tools sql;
    if (!sql.isLocalOpen())
        return 1;
    QSqlDatabase db = sql.localDatabase();

    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!fill(db))
        return 1;
    const int listed = bareListCount(db, QString());
    // Subtracting 1 first keeps a full last page from adding an empty one: 200 cases give page 0
    // and 201 give page 1. With no case at all, -1 / 200 truncates to 0, so the first page is
    // still asked for.
    const int lastPage = (listed - 1) / PageSize;
    const int listed12 = bareListCount(db, QStringLiteral("12"));
    const int lastPage12 = (listed12 - 1) / PageSize;
    std::printf("filled %d cases in %.1f s (%d listed for the user, %d pages); medians of %d runs\n\n", CaseCount,
        fillTimer.elapsed() / 1000.0, listed, lastPage + 1, Runs);

    // The name is an owned byte array, not a literal pointer, because two of the names are put
    // together at run time from the last page's number.
    struct ListCase {
        QByteArray name;
        QString filter;
        int page;
    };
    // Dup matches the name Dupont, given to each tenth case. Those are all in state 0, so only the
    // user's own are listed: the multiples of 20, 500 cases, enough for a full first page.
    const ListCase lists[] = {
        { "list page 0", QString(), 0 },
        { "list page 5", QString(), 5 },
        { "list page " + QByteArray::number(lastPage) + " (last)", QString(), lastPage },
        { "list page 0, filter \"Dup\"", QStringLiteral("Dup"), 0 },
        { "list page 0, filter \"12\"", QStringLiteral("12"), 0 },
        { "list page " + QByteArray::number(lastPage12) + " (last), filter \"12\"", QStringLiteral("12"), lastPage12 },
    };
    for (const ListCase& c : lists) {
        int rows = 0;
        int bareRows = 0;
        const auto [ms, bare] = benchtiming::medianPairMs(
            [&] {
                // Reading the rows belongs to the measured time, as on the bare side. Timing the
                // query alone would leave out the cost of fetching the page.
                QSqlQuery query = sql.getFicheList(UserId, c.filter, CloudUserId, CompanyId, c.page, PageSize);
                rows = readAll(query);
            },
            [&] { bareRows = bareList(db, c.filter, c.page); }, Runs);
        int plainRows = 0;
        // The bare list runs again only as the partner of the plain one; its second time is
        // dropped by taking first.
        const double plain = benchtiming::medianPairMs(
            [&] { plainRows = plainList(db, c.filter, c.page); }, [&] { bareList(db, c.filter, c.page); }, Runs)
                                 .first;
        // The times compare like with like only if the three ways return equally many rows. A
        // difference is printed on stderr and the benchmark goes on.
        if (rows != bareRows || rows != plainRows)
            std::fprintf(
                stderr, "%s: %d rows, bare %d rows, plain %d rows\n", c.name.constData(), rows, bareRows, plainRows);
        report(c.name.constData(), ms, bare, plain, rows);
    }

    int counted = 0;
    int bareCounted = 0;
    const auto [countMs, bareCountMs] = benchtiming::medianPairMs(
        [&] {
            // The two groups are added because the hand-written forms return one total. The check
            // below therefore compares sums, not the split between open and finished.
            const FicheCounts counts = sql.countFiches(UserId, CloudUserId);
            counted = int(counts.enCours + counts.terminees);
        },
        [&] { bareCounted = bareCounts(db); }, Runs);
    int plainCounted = 0;
    const double plainCountMs
        = benchtiming::medianPairMs([&] { plainCounted = plainCounts(db); }, [&] { bareCounts(db); }, Runs).first;
    if (counted != bareCounted || counted != plainCounted)
        std::fprintf(stderr, "counts: %d, bare %d, plain %d\n", counted, bareCounted, plainCounted);
    report("counts (open + finished)", countMs, bareCountMs, plainCountMs, counted);

    for (const QString& filter : { QString(), QStringLiteral("12") }) {
        int count = 0;
        const auto [ms, bare] = benchtiming::medianPairMs(
            [&] { count = int(sql.countFicheList(UserId, filter, CloudUserId, CompanyId)); },
            [&] { bareListCount(db, filter); }, Runs);
        const QByteArray name
            = filter.isEmpty() ? QByteArray("list count") : "list count, filter \"" + filter.toUtf8() + "\"";
        // The count has one hand-written form, so its time fills both the bare and the plain
        // column.
        report(name.constData(), ms, bare, bare, count);
    }
    return 0;
}
