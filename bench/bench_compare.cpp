// Comparison loading benchmark: one stored synthetic case (noisy, so that its blobs
// inflate like real captures) loaded with SQL_tools::loadComparatorFiche, with its
// stored contour and without one (contour search), beside the floor of reading the
// row and inflating its two blobs, measured in the same run. Prints medians.

#include "analysis/capture.h"
#include "analysis/contour.h"
#include "analysis/shade_guide.h"
#include "compare/fileinfo.h"
#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

// Odd, so the middle element of the sorted times is the true median; the contour search passes 7,
// also odd.
constexpr int Runs = 21;

// Sorts the times in milliseconds and returns element size/2: with 21 runs that is index 10, with
// ten times on either side. An even count would give the upper of the two middle values, and runs
// must be at least 1, since an empty vector has no such element. The first run that returns false
// ends the measuring with -1, which no elapsed time can equal.
double median(const std::function<bool()>& run, int runs = Runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run()) {
            std::fprintf(stderr, "run failed\n");
            return -1;
        }
        // Read after run() has returned, so destroying the run's local objects is part of the
        // time.
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Returns the new row's id, or 0 when the insert fails; main stops on 0 before anything is
// measured.
uint store(const synth::Capture& capture, const QByteArray& contour)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    query.prepare(QStringLiteral("INSERT INTO %1.fiche (idUser, nom, prenom, date_creation, id_dent, photo_dent,"
                                 " carte_dent, matrice_calibration, typeContour, version, isIntensityLambdas)"
                                 " VALUES (1, 'Banc', 'Essai', '2025-01-02 03:04:05', 2311, ?, ?, ?, ?, 2.5, 1)")
                      .arg(TestDbServer::localDatabaseName()));
    // Values are bound by position, so these four calls must keep the order of the question marks:
    // photo_dent, carte_dent, matrice_calibration, typeContour.
    query.addBindValue(capture.storedPhotoDent());
    query.addBindValue(capture.storedCarteDent());
    query.addBindValue(capture.matrice_calibration);
    query.addBindValue(contour);
    if (!query.exec()) {
        std::fprintf(stderr, "insert failed: %s\n", qPrintable(query.lastError().text()));
        return 0;
    }
    return query.lastInsertId().toUInt();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object exists, because Qt picks its platform plugin
    // while constructing it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!TestDbServer::start() || !TestDbServer::resetLocal())
        return 1;
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));

    synth::ToothScene scene;
    scene.noisePercent = 3;
    const synth::Capture capture = synth::makeToothCapture(scene);
    // The tooth's own border as the stored contour.
    CaptureTable<quint8> tooth;
    for (int x = 0; x < CaptureSide; ++x)
        for (int y = 0; y < CaptureSide; ++y)
            tooth[x][y] = capture.kind.at(x, y) == synth::Tooth ? 255 : 0;
    resultSnake border;
    for (const QPoint& p : contour::getSnakePoints(tooth.rows()))
        border.append(quint16(p.x()), quint16(p.y()));
    // Both rows hold the same capture and differ only in the contour, so the gap between their
    // medians comes from the missing contour.
    const uint withContour = store(capture, contour::serializeResultSnake(border));
    const uint withoutContour = store(capture, QByteArray());
    if (withContour == 0 || withoutContour == 0)
        return 1;

    SQL_tools sql;
    if (!sql.isLocalOpen())
        return 1;
    const QVector<shade_guide> guides; // the comparison copies and calibrates whatever it is given

    // Builds the closure that median runs for one row. The id is captured by value because it is a
    // parameter of load and is gone by the time median calls the closure; sql and guides live in
    // main and can be referenced.
    const auto load = [&](uint id) {
        return [&sql, &guides, id] {
            FileInfoStruct file;
            file.allocateTables();
            // The result is kept in a variable so that the tables are released on failure too.
            // Allocation and release both fall inside the timed run.
            const bool ok = sql.loadComparatorFiche(id, file, guides);
            file.releaseTables();
            return ok;
        };
    };
    const double floor = median([&] {
        const FicheRecord row = sql.getFicheById(withContour);
        QByteArray photo, carte;
        return uncompressPhotoDent(row.photo_dent, &photo) && uncompressCarteDent(row.carte_dent, &carte);
    });
    const double stored = median(load(withContour));
    const double searched = median(load(withoutContour), 7);

    std::printf("comparison load, median of %d runs (ms)\n", Runs);
    std::printf("  floor: read the row and inflate its two blobs   %8.2f\n", floor);
    std::printf("  loadComparatorFiche, stored contour              %8.2f  (%.1f x floor)\n", stored, stored / floor);
    std::printf(
        "  loadComparatorFiche, contour search (7 runs)     %8.2f  (%.1f x floor)\n", searched, searched / floor);
    return 0;
}
