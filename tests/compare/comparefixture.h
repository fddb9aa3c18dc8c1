#pragma once

// Stored synthetic cases for the comparison tests: captures of the synthetic
// generator written into table fiche as the administrator, with stored
// contours of a chosen number of points, and the case files made from them.

#include "analysis/contour.h"
#include "analysis/shade_guide.h"
#include "analysis/snake.h"
#include "compare/fileinfo.h"
#include "store/sql_tools.h"
#include "tests/store/tst_files_fixture.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include <QDirIterator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantMap>

namespace CompareFixture
{

constexpr uint Owner = 1; // the local user who owns the stored cases

// The owner's row, so that his cases can be exported.
inline bool addOwner()
{
    return TestDbServer::execLocal(QStringLiteral(
        "INSERT INTO utilisateur (idUtilisateur, nom, prenom, idCloud) VALUES (1, 'Martin', 'Anne', 11)"));
}

// A tooth left of the axis with the gum at low y: the picture's mirror shows.
inline synth::ToothScene asymmetricScene(bool isIntensity = true)
{
    synth::ToothScene scene;
    scene.axisX = 130;
    scene.halfWidth = 70;
    scene.isIntensity = isIntensity;
    return scene;
}

inline const synth::Capture& asymmetricCapture()
{
    static const synth::Capture capture = synth::makeToothCapture(asymmetricScene());
    return capture;
}

// A closed square chain of exactly `points` pixels (the last ones repeat the
// first corner), around (x0, y0) with side 25: 100 pixels before repeats.
inline resultSnake squareContour(int points, int x0 = 100, int y0 = 200)
{
    resultSnake r;
    const int c[4][2] = { { x0, y0 }, { x0 + 25, y0 }, { x0 + 25, y0 + 25 }, { x0, y0 + 25 } };
    for (int i = 0; i < 4; ++i)
        rasteriseSnakeSegment(r, c[i][0], c[i][1], c[(i + 1) % 4][0], c[(i + 1) % 4][1]);
    while (r.count > points)
        --r.count;
    while (r.count < points)
        r.append(quint16(x0), quint16(y0));
    return r;
}

inline QByteArray storedContour(int points)
{
    return contour::serializeResultSnake(squareContour(points));
}

// Inserts a case of capture as the administrator (through the case-file
// tests' row maker); columns override the defaults. Returns its id, 0 on failure.
inline uint storeCase(const synth::Capture& capture, const QVariantMap& columns = {})
{
    QVariantMap values = {
        { "idUser", Owner },
        { "idCloudUser1", 11u },
        { "nom", QStringLiteral("Lefèvre") },
        { "prenom", QStringLiteral("Zoé") },
        { "date_creation", QStringLiteral("2025-06-07 08:09:10") },
        { "date_modif", QStringLiteral("2025-06-07 08:09:10") },
        { "id_dent", 2311u },
        { "photo_dent", capture.storedPhotoDent() },
        { "carte_dent", capture.storedCarteDent() },
        { "matrice_calibration", capture.matrice_calibration },
        { "typeContour", storedContour(101) },
        { "version", 2.5 },
        { "isIntensityLambdas", capture.isIntensityLambdas ? 1 : 0 },
    };
    for (auto it = columns.begin(); it != columns.end(); ++it)
        values[it.key()] = it.value();
    return FilesFixture::addCase(values);
}

inline int ficheCount()
{
    return FilesFixture::ficheIds().size();
}

// Exports case idFiche of the owner into folder and returns the file's path.
inline QString exportCase(SQL_tools& sql, uint idFiche, const QString& folder)
{
    if (!sql.exportFiche(folder, Owner, idFiche, false, QStringLiteral("Lefevre")))
        return QString();
    QDirIterator it(folder, { QStringLiteral("*.file-user-NORVA") }, QDir::Files);
    return it.hasNext() ? it.next() : QString();
}

// A record with its tables, as the dialog prepares it before a load.
inline FileInfoStruct preparedRecord()
{
    FileInfoStruct file;
    file.allocateTables();
    return file;
}

// The comparison's guides: the synthetic capture's own guide.
inline QVector<shade_guide> guidesOf(const synth::Guide& guide, const QString& folder)
{
    const QString path = folder + QStringLiteral("/") + guide.nom + QStringLiteral(".shade_NORVA");
    if (!guide.write(path))
        return {};
    shade_guide loaded;
    if (loaded.loadFile(path, true) != 1)
        return {};
    return { loaded };
}

} // namespace CompareFixture

namespace CompareFixture
{

// Writes guides into <folder>/shade_data, the folder the dialog reads.
inline bool writeShadeData(const QString& folder, const QVector<synth::Guide>& guides)
{
    const QString dir = folder + QStringLiteral("/shade_data");
    if (!QDir().mkpath(dir))
        return false;
    for (const synth::Guide& guide : guides)
        if (!guide.write(dir + QStringLiteral("/") + guide.nom + QStringLiteral(".shade_NORVA")))
            return false;
    return true;
}

} // namespace CompareFixture
