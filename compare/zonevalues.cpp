/*
 * Does the geometry and arithmetic of the comparison on plain values, without drawing. globalZone
 * and threeZones give the starting rectangles, and clampedPosition works from roundedBounds to
 * hold a zone on the picture. zoneValues averages the corrected pixels within given bounds into
 * two mean spectra, from which the shade and the Lab values follow. The functions keep no state
 * between calls.
 */
#include "compare/zonevalues.h"

#include "analysis/colorimetry.h"
#include "analysis/image.h"
#include "analysis/preprocess.h"
#include "analysis/shade_guide.h"
#include "compare/fileinfo.h"

#include <QStringList>

#include <cmath>

namespace comparezones
{

int steppedDelta(int delta, int direction)
{
    // A direction of 0 counts as enlarging. The limit can cut a step short: 23 enlarged gives 25,
    // not 28.
    return qBound(-DeltaLimit, delta + (direction >= 0 ? DeltaStep : -DeltaStep), DeltaLimit);
}

QRect globalZone(int delta)
{
    // With delta 5, t is 105 and its half 52, so the zone covers 148 to 252 on both axes.
    const int t = 100 + delta;
    return QRect(200 - t / 2, 200 - t / 2, t, t);
}

QVector<QRect> threeZones(int delta, float heightRatio)
{
    const int w = 50 + delta;
    const float h = float(w) * heightRatio;
    QVector<QRect> zones;
    // At delta 0 and ratio 0.5 a zone is 50 by 25 and the tops are 137, 187 and 237, the half
    // pixel being cut off.
    for (const float centre : { 150.f, 200.f, 250.f })
        zones << QRect(200 - w / 2, int(centre - h / 2), w, int(h));
    return zones;
}

QRect roundedBounds(const QRectF& bounds)
{
    const int left = qRound(bounds.left());
    const int top = qRound(bounds.top());
    // The width is rounded by itself, not through the right edge, so moving a zone does not change
    // its size. Left 10.4 and width 20.3 cover columns 10 to 29.
    const int width = qRound(bounds.width());
    const int height = qRound(bounds.height());
    return QRect(QPoint(left, top), QPoint(left + width - 1, top + height - 1));
}

QPointF clampedPosition(const QRectF& bounds, const QPointF& pos)
{
    const QRect r = roundedBounds(bounds);
    QPointF out = pos;
    if (r.left() < 0)
        out.setX(0);
    if (r.top() < 0)
        out.setY(0);
    // right - left is the width less one, so a zone 20 wide is placed at CaptureSide - 20.
    if (r.right() > CaptureSide - 1)
        out.setX(r.left() - r.right() + CaptureSide - 1);
    if (r.bottom() > CaptureSide - 1)
        out.setY(r.top() - r.bottom() + CaptureSide - 1);
    return out;
}

ZoneValues zoneValues(const FileInfoStruct& file, const colorimetry& colours, const shade_guide* guide,
    const QRect& bounds, const std::function<bool(int x, int y)>& contains, const QString& zoneName)
{
    ZoneValues values;
    values.zoneName = zoneName;
    values.shadeName = QStringLiteral("-");
    const QList<quint16**> raw = file.lambdas();
    const QList<quint16**> normalised = file.lambdasNormalised();
    int** coefRaw = file.carteCoefRaw();
    int** coef = file.carteCoef();
    const int* gum = file.vecteurGencive();
    // When an input is missing, the result keeps "-" as its shade and hasLab stays false.
    if (raw.size() != PlaneCount || normalised.size() != PlaneCount || !coef || !coefRaw || !gum)
        return values;

    // 64-bit: a zone's corrected values may go below zero.
    qint64 rawTotals[PlaneCount] = {};
    qint64 normTotals[PlaneCount] = {};
    qint64 count = 0;
    for (int x = bounds.left(); x < bounds.right(); ++x) {
        for (int y = bounds.top(); y < bounds.bottom(); ++y) {
            // Tested before the mirroring, so that c and y are valid plane indices.
            if (x < 0 || x >= CaptureSide || y < 0 || y >= CaptureSide || !contains(x, y))
                continue;
            const int c = CaptureSide - 1 - x; // the picture is mirrored, the planes are not
            int sum = 0;
            for (int k = 0; k < PlaneCount; ++k)
                sum += raw[k][c][y];
            int rawCorrection[PlaneCount];
            int normCorrection[PlaneCount];
            // The raw correction also takes the pixel's own level; the normalised one depends on
            // the coefficient and the gum vector alone.
            scaleVecteurGencive(coefRaw[c][y], gum, sum / 6, rawCorrection);
            preprocess::traitement_decalage_courbe_gencive(coef[c][y], gum, normCorrection);
            for (int k = 0; k < PlaneCount; ++k) {
                rawTotals[k] += qint64(raw[k][c][y]) - rawCorrection[k];
                normTotals[k] += qint64(normalised[k][c][y]) - normCorrection[k];
            }
            ++count;
        }
    }
    // An empty zone has zero totals; dividing them by one gives zero means instead of a division
    // by zero.
    if (count == 0)
        count = 1;
    QVector<int> rawMeans(PlaneCount);
    QVector<int> normMeans(PlaneCount);
    for (int k = 0; k < PlaneCount; ++k) {
        // Clamping after the division lets negative pixels offset positive ones within the zone. A
        // total of -30 over 10 pixels ends as 0.
        rawMeans[k] = int(qMax<qint64>(0, rawTotals[k] / count));
        normMeans[k] = int(qMax<qint64>(0, normTotals[k] / count));
    }

    if (guide && file.analysis()) {
        const int best = file.analysis()->selectBestPoudreAvance1(*guide, rawMeans, normMeans);
        // An index outside the guide leaves the shade at "-".
        if (best >= 0 && best < guide->poudresCalibrees.size())
            values.shadeName = guide->poudresCalibrees.at(best).nom;
    }
    values.hasLab = colours.lambdasToLab(rawMeans, &values.L, &values.a, &values.b);
    return values;
}

QVector<QPair<int, int>> comparedPairs(int count)
{
    QVector<QPair<int, int>> pairs;
    for (int i = 1; i < count; ++i)
        pairs.append({ i - 1, i });
    // Three acquisitions give (0, 1), (1, 2), (0, 2); fewer than two give no pair.
    if (count == 3)
        pairs.append({ 0, 2 });
    return pairs;
}

bool isBleachingGuide(const QString& guideName)
{
    return guideName.contains(QStringLiteral("Bleachedguide"), Qt::CaseSensitive);
}

int bleachTabCentre(int k)
{
    static const int centres[15] = { 66, 110, 153, 197, 240, 284, 328, 371, 415, 459, 502, 545, 589, 633, 678 };
    return k >= 0 && k < 15 ? centres[k] : 0;
}

QVector<BleachMark> bleachMarks(
    const QStringList& entryNames, const QString& firstShade, const QString& secondShade, int first, int second)
{
    const int i1 = entryNames.lastIndexOf(firstShade);
    const int i2 = entryNames.lastIndexOf(secondShade);
    if (i1 < 0 || i2 < 0)
        return {};
    // Two marks on the same tab would cover each other, so one carries both numbers, such as "1 -
    // 2".
    if (i1 == i2)
        return { { bleachTabCentre(i1), QStringLiteral("%1 - %2").arg(first).arg(second), BleachMark::GreenRed } };
    return { { bleachTabCentre(i1), QString::number(first), BleachMark::Green },
        { bleachTabCentre(i2), QString::number(second), BleachMark::Red } };
}

double fitFactor(double logicalHeight, double availableHeight)
{
    // Pages are shrunk but not enlarged: 1200 into 900 gives 0.75, 600 into 900 gives 1.
    if (logicalHeight <= 0 || logicalHeight <= availableHeight)
        return 1.0;
    return availableHeight / logicalHeight;
}

} // namespace comparezones
