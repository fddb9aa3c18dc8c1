/*
 * Gives the zones of a tooth their shades and writes the names into a picture. A mode is first
 * turned into a table of zone ids, one per pixel, with the list of ids that count. The zones then
 * get a pixel count, a mean position and a shade, either by majority vote over a finished shade
 * map or by matching their mean spectra against a guide. A zone without pixels fails the step
 * before a name is drawn. The per-pixel mode names no zones and colours pixels directly.
 */
#include "analysis/zonemap.h"

#include "analysis/contour.h"
#include "analysis/legends.h"
#include "analysis/preprocess.h"
#include "analysis/shadematch.h"

#include <QDebug>
#include <QFont>
#include <QPainter>

#include <algorithm>

namespace zonemap
{

namespace
{

constexpr int Side = CaptureSide;

// Index of each zone id of the table in the list, -1 for other values.
QVector<int> slotOfId(const ModeZones& zones)
{
    // A direct lookup by id: for ids 11, 21, 31, slot[21] is 1 and slot[0] is -1. Ids must lie
    // within 0..255.
    QVector<int> slot(256, -1);
    for (int i = 0; i < zones.ids.size(); ++i)
        slot[zones.ids[i]] = i;
    return slot;
}

bool everyZoneHoldsPixels(const QVector<ZoneShade>& zones)
{
    for (const ZoneShade& z : zones)
        if (z.count == 0)
            return false;
    return true;
}

QVector<ZoneShade> emptyZones(const ModeZones& zones)
{
    QVector<ZoneShade> result(zones.ids.size());
    for (int i = 0; i < zones.ids.size(); ++i)
        result[i].id = zones.ids[i];
    return result;
}

} // namespace

// Table and ids belong together, since the shade functions skip pixels whose value is not listed
// in ids. The per-pixel mode leaves ids empty: its table is only tested for non-zero. An unknown
// mode returns false with zones untouched.
bool zonesOfMode(int mode, const resultSnake& contour, quint8** snakeMask, quint8** zonGencive, ModeZones* zones)
{
    switch (mode) {
    case ModeOneZone:
        zones->table = zoning::coupe1zonesV2(contour::reduceResultSnake(contour, 1.5f));
        zones->ids = { 11 };
        return true;
    case ModeThreeBands:
        zones->table = zoning::coupeOrientable(snakeMask, contour, 3, zonGencive);
        zoning::ReduceZones(zones->table.rows(), 130);
        zones->ids = { 11, 21, 31 };
        return true;
    case ModeNineZones:
        zones->table = zoning::coupeOrientable(snakeMask, contour, 9, zonGencive);
        zoning::ReduceZones(zones->table.rows(), 120);
        zones->ids = zoning::ZoneIdOrder;
        return true;
    case ModePerPixel:
        zones->table = zoning::coupe1zonesV2(contour);
        zones->ids.clear();
        return true;
    default:
        return false;
    }
}

// The whole-tooth table serves as the mask for the cut, so it is built first and kept in a local
// that outlives the call.
ModeZones collarZones(const resultSnake& contour, quint8** zonGencive)
{
    zoning::ZoneMap whole = zoning::coupe1zonesV2(contour);
    ModeZones collar;
    collar.table = zoning::coupeOrientable(whole.rows(), contour, 0, zonGencive);
    collar.ids = { 11 };
    return collar;
}

int collarPixels(const resultSnake& contour, quint8** zonGencive)
{
    ModeZones collar = collarZones(contour, zonGencive);
    return zoning::countZone(collar.table.rows(), 11);
}

bool majorityShades(const ModeZones& zones, ShadeMap carteTeinte, int shadeCount, QVector<ZoneShade>* result)
{
    *result = emptyZones(zones);
    const QVector<int> slot = slotOfId(zones);
    QVector<QVector<int>> histograms(zones.ids.size(), QVector<int>(qMax(shadeCount, 0), 0));
    QVector<qint64> sumX(zones.ids.size(), 0), sumY(zones.ids.size(), 0);
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y) {
            const int z = slot[zones.table.at(x, y)];
            if (z < 0)
                continue;
            ZoneShade& zone = (*result)[z];
            ++zone.count;
            sumX[z] += x;
            sumY[z] += y;
            const int shade = carteTeinte[x][y];
            // A pixel whose value is not below shadeCount still counts towards the zone's size and
            // centre but casts no vote.
            if (shade < shadeCount)
                ++histograms[z][shade];
        }
    for (int z = 0; z < result->size(); ++z) {
        ZoneShade& zone = (*result)[z];
        if (zone.count == 0)
            continue;
        zone.cx = int(sumX[z] / zone.count);
        zone.cy = int(sumY[z] / zone.count);
        const QVector<int>& votes = histograms[z];
        // With no vote cast there is no winner; -1 makes drawZoneNames skip the zone.
        zone.shade
            = std::any_of(votes.begin(), votes.end(), [](int v) { return v > 0; }) ? shadematch::maxValue(votes) : -1;
    }
    return everyZoneHoldsPixels(*result);
}

GumShift gumShiftOf(const int* vecteurGencive)
{
    const preprocess::GumShift shift(vecteurGencive);
    return [shift](int coef, int out[PlaneCount]) { shift.apply(coef, out); };
}

// The guide is held by reference, so it must outlive the matcher.
ZoneMatcher guideMatcher(const shade_guide& guide)
{
    return [&guide](const QVector<int>& raw, const QVector<int>& normalised) {
        return shadematch::selectBestPoudreAvance1(guide, raw.constData(), normalised.constData());
    };
}

// Averages raw and normalised values separately and asks the matcher once per zone. That happens
// only after each zone is known to hold a pixel, so no mean divides by zero; on false the matcher
// has not been called.
bool matchedShades(const ModeZones& zones, const QList<quint16**>& lambdas, int** carteCoef, const GumShift& gumShift,
    const ZoneMatcher& matcher, QVector<ZoneShade>* result)
{
    *result = emptyZones(zones);
    if (lambdas.size() < PlaneCount) {
        qDebug() << "Zone map : six spectral planes needed," << lambdas.size() << "given";
        return false;
    }
    const QVector<int> slot = slotOfId(zones);
    const int n = zones.ids.size();
    QVector<qint64> sumX(n, 0), sumY(n, 0);
    QVector<QVector<qint64>> raw(n, QVector<qint64>(PlaneCount, 0)), norm(n, QVector<qint64>(PlaneCount, 0));
    int zeroSums = 0;
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y) {
            const int z = slot[zones.table.at(x, y)];
            if (z < 0)
                continue;
            int shift[PlaneCount] = {};
            gumShift(carteCoef[x][y], shift);
            int s = 0;
            for (int p = 0; p < PlaneCount; ++p)
                s += lambdas[p][x][y];
            if (s == 0) {
                // The first one is logged where it lies, the others only counted.
                if (zeroSums++ == 0)
                    qDebug() << "Divisor is zero at pixel " << x << y;
                // With s at 0 all the plane values are 0 too, so the quotient is 0 whatever the
                // divisor; 1 only keeps the division defined.
                s = 1;
            }
            for (int p = 0; p < PlaneCount; ++p) {
                const int v = lambdas[p][x][y];
                raw[z][p] += v;
                // Scaling by the pixel's own sum takes brightness out: six planes of 500 sum to
                // 3000 and give 500 * 6000 / 3000 = 1000 each, as do six of 900. The product is at
                // most 65535 * 6000 = 393210000 and fits an int.
                norm[z][p] += v * 6000 / s - shift[p];
            }
            ++(*result)[z].count;
            sumX[z] += x;
            sumY[z] += y;
        }
    if (zeroSums > 1)
        qDebug() << "Divisor is zero at" << zeroSums << "pixels of the zones";
    if (!everyZoneHoldsPixels(*result))
        return false;
    for (int z = 0; z < n; ++z) {
        ZoneShade& zone = (*result)[z];
        QVector<int> meanRaw(PlaneCount), meanNorm(PlaneCount);
        for (int p = 0; p < PlaneCount; ++p) {
            meanRaw[p] = int(raw[z][p] / zone.count);
            meanNorm[p] = int(norm[z][p] / zone.count);
        }
        zone.cx = int(sumX[z] / zone.count);
        zone.cy = int(sumY[z] / zone.count);
        zone.shade = matcher(meanRaw, meanNorm);
    }
    return true;
}

// Takes NamePointSize as the width of a letter and moves left by half the name, which centres it
// roughly on cx; cy is the text baseline, so the letters stand above the centre.
QPoint nameOrigin(int cx, int cy, int length)
{
    return QPoint(cx - (length * NamePointSize) / 2, cy);
}

QFont mirroredFont(int pointSize)
{
    QFont font(QStringLiteral("backwards"));
    font.setPointSize(pointSize);
    font.setWeight(75);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void drawZoneNames(QImage* picture, const QVector<ZoneShade>& zones, const shade_guide& guide)
{
    QPainter painter(picture);
    painter.setPen(Qt::black);
    painter.setFont(mirroredFont(NamePointSize));
    for (const ZoneShade& zone : zones) {
        // The range is checked against the guide's own list, so neither -1 nor an index past its
        // end reaches at(); the remaining zones are still named.
        if (zone.shade < 0 || zone.shade >= guide.poudresCalibrees.size()) {
            qDebug() << "Zone map : zone" << zone.id << "has no shade of the guide";
            continue;
        }
        const QString name = guide.poudresCalibrees.at(zone.shade).nom;
        painter.drawText(nameOrigin(zone.cx, zone.cy, name.size()), preprocess::reveseString(name));
    }
}

// Takes the smaller of the two, so that an index below the count is valid in poudresCalibrees
// whatever nbPoudres says.
int shadeCount(const shade_guide& guide)
{
    return qMin(guide.nbPoudres, guide.poudresCalibrees.size());
}

void paintShadePerPixel(QImage* picture, const zoning::ZoneMap& whole, ShadeMap carteTeinte, int shadeCount, int offset)
{
    const int width = qMin(picture->width(), Side);
    const int height = qMin(picture->height(), Side);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            QRgb colour;
            // A pixel that fails one of these tests keeps what the picture held.
            if (whole.at(x, y) != 0 && carteTeinte[x][y] < shadeCount
                && legends::shadeColour(carteTeinte[x][y], offset, &colour))
                picture->setPixel(x, y, colour);
        }
}

int spectralColourOffset(const shade_guide& guide)
{
    return guide.nom == VitaClassicalName ? 3 : 0;
}

// True also covers modes with nothing to draw; false means that a mode with named zones found no
// collar pixels or an empty zone, and the picture is untouched. The collar is only a condition
// here and is not drawn.
bool drawSpectral(QImage* picture, ShadeMap carteTeinte, const shade_guide& guide, int mode, const resultSnake& contour,
    quint8** snakeMask, quint8** zonGencive)
{
    ModeZones zones;
    if (!zonesOfMode(mode, contour, snakeMask, zonGencive, &zones))
        return true;
    if (mode == ModePerPixel) {
        paintShadePerPixel(picture, zones.table, carteTeinte, shadeCount(guide), spectralColourOffset(guide));
        return true;
    }
    const bool collar = collarPixels(contour, zonGencive) > 0;
    QVector<ZoneShade> shades;
    const bool zonesFull = majorityShades(zones, carteTeinte, shadeCount(guide), &shades);
    if (!collar || !zonesFull)
        return false;
    drawZoneNames(picture, shades, guide);
    return true;
}

bool drawIntensityNames(QImage* picture, const shade_guide& guide, int mode, const resultSnake& contour,
    quint8** snakeMask, quint8** zonGencive, const QList<quint16**>& lambdas, int** carteCoef, const GumShift& gumShift,
    const ZoneMatcher& matcher)
{
    // Ruling out other modes here lets the result of zonesOfMode go unchecked below. The per-pixel
    // mode thus returns true with nothing drawn.
    if (mode != ModeOneZone && mode != ModeThreeBands && mode != ModeNineZones)
        return true;
    ModeZones zones;
    zonesOfMode(mode, contour, snakeMask, zonGencive, &zones);
    QVector<ZoneShade> shades;
    if (!matchedShades(zones, lambdas, carteCoef, gumShift, matcher, &shades))
        return false;
    drawZoneNames(picture, shades, guide);
    return true;
}

} // namespace zonemap
