// Laboratory directory benchmark: fills the test cloud with 10,000 companies, then prints the
// median time of findLaboratoriesInBounds (the member cloud connection opened and closed
// around it, rows copied out) beside the same statement run bare on a connection opened and
// closed for it, in the same run.

#include "bench/benchtiming.h"
#include "cloud/cloudexchange.h"
#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace
{

// The count is used both in the insert and in the printed summary. Runs is the number of timed
// repetitions for each area.
constexpr int CompanyCount = 10000;
constexpr int Runs = 41;
const QString Login = QStringLiteral("0bench-cabinet");
const QString Credential = QStringLiteral("bench-credential");

// Companies over France and around: most are laboratories, a share without address.
bool fill()
{
    // One company in 5 is not a laboratory and one in 11 has no address data, which leaves 10000 -
    // 2000 - 909 + 181 = 7272 that the search can return. Positions are in millionths of a degree:
    // latitude from 42 to under 51, longitude from -4 to under 8. The casts matter because seq is
    // unsigned, and company 1's longitude, 104729 - 4000000, would otherwise fall below zero in
    // unsigned arithmetic.
    return TestDbServer::execCloud(QStringLiteral(
        "INSERT INTO societe (nom, complement_nom, adresse, code_postal, ville, telephone, login, type, marketURL,"
        " mail, description, rawAdresseData, lat, lon, idPlace, `rank`)"
        " SELECT CONCAT('Labo ', seq), 'Prothèses dentaires', CONCAT(seq, ' rue des Artisans'), '75000', 'Paris',"
        " '0102030405', CONCAT('1bench', seq), IF(seq % 5 = 0, '0', '1'), 'https://labo.example',"
        " CONCAT('labo', seq, '@labo.example'), REPEAT('Laboratoire de prothèse. ', 8),"
        " IF(seq % 11 = 0, '', REPEAT('<result>geocoder</result>', 40)),"
        " 42000000 + CAST((seq * 7919) % 9000000 AS SIGNED), CAST((seq * 104729) % 12000000 AS SIGNED) - 4000000, "
        "CONCAT('place-', seq), seq % 97"
        " FROM seq_1_to_%1")
                                       .arg(CompanyCount));
}

// The statement written out by hand, on a connection opened and closed for it.
int bareSearch(const DbConnectionParams& params, qint64 latMin, qint64 lonMin, qint64 latMax, qint64 lonMax)
{
    // The inner braces end the lives of the query and the database handle before removeDatabase(),
    // which Qt requires: a connection removed while handles still refer to it triggers a warning
    // and leaves them unusable.
    int rows = 0;
    {
        QSqlDatabase db = kvAddMysqlConnection(QStringLiteral("bare"), params);
        if (!db.open()) {
            std::fprintf(stderr, "bare open failed: %s\n", qPrintable(db.lastError().text()));
            // No row count can equal -1, so a connection that did not open also shows up in main's
            // comparison.
            return -1;
        }
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // The limit caps the result at 100 rows however many companies lie in the area. Ranks
        // repeat, since they come from seq % 97, so ties leave open which companies come back;
        // main compares only the number of rows.
        query.prepare(QStringLiteral(
            "SELECT idSocieteCloud, nom, complement_nom, adresse, code_postal, ville, telephone, marketUrl, mail,"
            " description, rawAdresseData, lat, lon, idPlace FROM societe WHERE type = '1' AND rawAdresseData IS NOT"
            " NULL AND rawAdresseData <> '' AND lat > :latMin AND lat < :latmax AND lon > :longMin AND lon < :lonMax"
            " ORDER BY `rank` DESC LIMIT 100"));
        // The bounds are whole numbers in the unit of the lat and lon columns, already converted
        // by the caller. The comparisons are strict, so a company exactly on the edge is left out.
        query.bindValue(QStringLiteral(":latMin"), latMin);
        query.bindValue(QStringLiteral(":latmax"), latMax);
        query.bindValue(QStringLiteral(":longMin"), lonMin);
        query.bindValue(QStringLiteral(":lonMax"), lonMax);
        if (!query.exec())
            std::fprintf(stderr, "bare search failed: %s\n", qPrintable(query.lastError().text()));
        const int columns = query.record().count();
        while (query.next()) {
            for (int c = 0; c < columns; ++c)
                query.value(c);
            ++rows;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The order matters: the server must run before its cloud tables are reset, and the account is
    // added after the reset so that it is there when the login below is used.
    if (!TestDbServer::start() || !TestDbServer::resetCloud() || !TestDbServer::addCloudAccount(Login, Credential))
        return 1;
    SQL_tools sql;
    sql.setLogin(Login);
    sql.setCredential(Credential);
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!fill())
        return 1;
    // Gives the server's planner fresh statistics for the newly filled table, outside the fill's
    // success check.
    TestDbServer::execCloud(QStringLiteral("ANALYZE TABLE societe"));
    std::printf(
        "filled %d companies in %.1f s; medians of %d runs\n\n", CompanyCount, fillTimer.elapsed() / 1000.0, Runs);

    // Bounds in degrees, as the search takes them. The wide area encloses all the positions the
    // fill creates, so there the limit decides the result; the smaller ones show what the position
    // test costs.
    struct Area {
        const char* name;
        float latMin, lonMin, latMax, lonMax;
    };
    const Area areas[] = {
        { "France (wide)", 41.0f, -5.0f, 51.5f, 9.0f },
        { "Paris region", 48.0f, 1.5f, 49.5f, 3.5f },
        { "one town", 45.70f, 4.75f, 45.80f, 4.90f },
    };
    CloudExchange exchange(&sql);
    // Taken once, before the timing, so that the bare side pays for opening its connection but not
    // for working out the parameters.
    const DbConnectionParams params = sql.cloudParams();
    bool within = true;
    for (const Area& a : areas) {
        int rows = 0;
        int bareRows = 0;
        const auto [ms, bare] = benchtiming::medianPairMs(
            [&] {
                const CloudColumnMap map
                    = exchange.findLaboratoriesInBounds(a.latMin, a.lonMin, a.latMax, a.lonMax, {});
                // The result is kept by column, so the length of one column is the number of rows.
                // A missing column gives 0.
                rows = map.value(QStringLiteral("idSocieteCloud")).size();
            },
            [&] {
                // The same conversion is applied to each bound, so that the hand-written statement
                // searches the area in the column's own unit.
                bareRows
                    = bareSearch(params, CloudExchange::microDegrees(a.latMin), CloudExchange::microDegrees(a.lonMin),
                        CloudExchange::microDegrees(a.latMax), CloudExchange::microDegrees(a.lonMax));
            },
            Runs);
        if (rows != bareRows)
            std::fprintf(stderr, "%s: %d rows, bare %d rows\n", a.name, rows, bareRows);
        const double ratio = bare > 0 ? ms / bare : 0.0;
        std::printf("findLaboratoriesInBounds %-14s %8.3f ms   bare %8.3f ms   ratio %5.2f   (%d rows)\n", a.name, ms,
            bare, ratio, rows);
        // One area over either limit is enough to turn the verdict, and later areas cannot turn it
        // back. The verdict is only printed; the exit code stays 0.
        within = within && ms < 30.0 && ratio <= 1.2;
    }
    std::printf("\naim: within 1.2 times the bare statement and under 30 ms: %s\n", within ? "met" : "NOT met");
    return 0;
}
