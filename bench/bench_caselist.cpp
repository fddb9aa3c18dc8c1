// Case list benchmark: fills a throwaway server with 10,000 cases, then prints the median
// time of one list page and of the counts through SQL_tools, beside the same statements run
// bare through QSqlQuery in the same run.

#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace
{

constexpr int CaseCount = 10000;
constexpr int Runs = 41;
constexpr int PageSize = 200;

// The measured user: local id 1, cloud id 101, company 9. He owns a quarter of the cases and
// takes part in a share of the others.
constexpr uint UserId = 1;
constexpr uint CloudUserId = 101;
constexpr uint CompanyId = 9;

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
    if (!query.exec(statement.arg(CaseCount))) {
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(query.lastError().text()));
        return false;
    }
    query.exec(QStringLiteral("ANALYZE TABLE fiche"));
    return true;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs the measured call and its bare baseline alternately, so that a busy moment of the
// machine weighs on both alike; returns both medians in ms.
std::pair<double, double> medianPairMs(const std::function<int()>& measured, const std::function<int()>& bare)
{
    for (int i = 0; i < 3; ++i) {
        measured();
        bare();
    }
    std::vector<double> a;
    std::vector<double> b;
    QElapsedTimer timer;
    for (int i = 0; i < Runs; ++i) {
        timer.start();
        measured();
        a.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        bare();
        b.push_back(timer.nsecsElapsed() / 1e6);
    }
    return { median(a), median(b) };
}

// Reads every value of every row, as the case list does.
int readAll(QSqlQuery& query)
{
    int rows = 0;
    const int columns = query.record().count();
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            query.value(c);
        ++rows;
    }
    return rows;
}

// The list and count statements written out by hand, bound and run directly.
const QString BareOwnership = QStringLiteral(
    "((avancement IN (0, 4) AND idUser = :idUser) OR (avancement IN (1, 2, 3) AND ((idCloudUser1 = :idCloudUser"
    " AND idCloudUser1 > 0) OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0 AND idCloudSociete2 > 0)"
    " OR (idCloudSociete2 = :idCloudSociete AND idCloudSociete2 > 0 AND idCloudUser2 = 0 AND send = 1))))");

int bareList(QSqlDatabase db, const QString& filter, int page)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QString text
        = QStringLiteral(
              "SELECT idFiche, avancement, nom, idCloudFiche, date_creation, prenom, nom_societe1, nom_societe2, send,"
              " idCloudUser2, idCloudSociete, dateDeliver, date_modif, version, isIntensityLambdas FROM fiche WHERE ")
        + BareOwnership;
    if (!filter.isEmpty())
        text += QStringLiteral(" AND (nom LIKE :filter ESCAPE '|' OR prenom LIKE :filter ESCAPE '|'"
                               " OR date_creation LIKE :filter ESCAPE '|' OR idFiche LIKE :filter ESCAPE '|'"
                               " OR nom_societe1 LIKE :filter ESCAPE '|' OR nom_societe2 LIKE :filter ESCAPE '|')");
    text += QStringLiteral(" ORDER BY date_modif DESC, idFiche ASC LIMIT :debut, :fin");
    query.prepare(text);
    query.bindValue(QStringLiteral(":idUser"), UserId);
    query.bindValue(QStringLiteral(":idCloudUser"), CloudUserId);
    query.bindValue(QStringLiteral(":idCloudSociete"), CompanyId);
    if (!filter.isEmpty())
        query.bindValue(QStringLiteral(":filter"), QString(QLatin1Char('%') + filter + QLatin1Char('%')));
    query.bindValue(QStringLiteral(":debut"), qint64(page) * PageSize);
    query.bindValue(QStringLiteral(":fin"), PageSize);
    if (!query.exec())
        std::fprintf(stderr, "bare list failed: %s\n", qPrintable(query.lastError().text()));
    return readAll(query);
}

int bareCount(QSqlDatabase db, const QString& states)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE ((idUser = :idUser AND (idCloudUser2 = 0 OR"
                                 " idCloudSociete2 = 0)) OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0 AND"
                                 " idCloudSociete2 > 0) OR (idCloudUser1 = :idCloudUser AND idCloudUser1 > 0))"
                                 " AND avancement IN (")
        + states + QStringLiteral(")"));
    query.bindValue(QStringLiteral(":idUser"), UserId);
    query.bindValue(QStringLiteral(":idCloudUser"), CloudUserId);
    if (!query.exec() || !query.next())
        std::fprintf(stderr, "bare count failed: %s\n", qPrintable(query.lastError().text()));
    return query.value(0).toInt();
}

void report(const char* what, double ms, double bareMs, int rows)
{
    std::printf("%-34s %8.3f ms   bare %8.3f ms   ratio %5.2f   (%d rows)\n", what, ms, bareMs,
        bareMs > 0 ? ms / bareMs : 0.0, rows);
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
    std::printf("filled %d cases in %.1f s; medians of %d runs\n\n", CaseCount, fillTimer.elapsed() / 1000.0, Runs);

    struct ListCase {
        const char* name;
        QString filter;
        int page;
    };
    const ListCase lists[] = {
        { "list page 0", QString(), 0 },
        { "list page 5", QString(), 5 },
        { "list page 0, filter \"Dup\"", QStringLiteral("Dup"), 0 },
        { "list page 0, filter \"12\"", QStringLiteral("12"), 0 },
    };
    for (const ListCase& c : lists) {
        int rows = 0;
        int bareRows = 0;
        const auto [ms, bare] = medianPairMs(
            [&] {
                QSqlQuery query = sql.getFicheList(UserId, c.filter, CloudUserId, CompanyId, c.page, PageSize);
                return rows = readAll(query);
            },
            [&] { return bareRows = bareList(db, c.filter, c.page); });
        if (rows != bareRows)
            std::fprintf(stderr, "%s: %d rows, bare %d rows\n", c.name, rows, bareRows);
        report(c.name, ms, bare, rows);
    }

    int open = 0;
    int finished = 0;
    const auto [countMs, bareCountMs] = medianPairMs(
        [&] {
            open = int(sql.countFichesEnCours(UserId, CloudUserId));
            finished = int(sql.countFichesTerminees(UserId, CloudUserId));
            return open + finished;
        },
        [&] { return bareCount(db, QStringLiteral("0, 1, 2")) + bareCount(db, QStringLiteral("3, 4")); });
    report("counts (open + finished)", countMs, bareCountMs, open + finished);

    int listed = 0;
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < Runs; ++i) {
        timer.start();
        listed = int(sql.countFicheList(UserId, QString(), CloudUserId, CompanyId));
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double listCountMs = median(times);
    std::printf("%-34s %8.3f ms   (%d cases listed)\n", "list count", listCountMs, listed);
    return 0;
}
