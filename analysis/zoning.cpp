/*
 * Turns a tooth mask and its contour into a table of zone ids: cut lines are written as 0, and the
 * regions left between them are filled one by one. coupeOrientable copies the mask, finds the axis
 * on that copy and passes both to one of the cuts, which write over the same copy, so the axis has
 * to be known first. ReduceZones shrinks the zones of such a map in place. getZonageValide runs
 * these steps for the collar, the three bands and the nine zones to see which keep any pixels. No
 * state is kept between calls.
 */
#include "analysis/zoning.h"

#include "analysis/contour.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace zoning
{

// Column by column, each from band 1 to band 3. The extern declaration in the header gives this
// const object external linkage; without it the object would be local to this file.
const QVector<quint8> ZoneIdOrder = { 11, 21, 31, 12, 22, 32, 13, 23, 33 };

namespace
{

constexpr int Side = CaptureSide;

bool onPicture(int x, int y)
{
    return x >= 0 && y >= 0 && x < Side && y < Side;
}

void fillTable(quint8** t, quint8 v)
{
    for (int x = 0; x < Side; ++x)
        std::fill(t[x], t[x] + Side, v);
}

int truncated(double v)
{
    return int(std::trunc(v));
}

// A zone column: its ids from band 1 on, and where its probe walks.
struct ProbeColumn {
    // Fixed during the walk, so a band is found only where it crosses this x.
    int x = 0;
    QVector<quint8> ids;
};

// Cuts rows across the whole map at the given y.
void cutRow(quint8** output, int y)
{
    if (y < 0 || y >= Side)
        return;
    for (int x = 0; x < Side; ++x)
        output[x][y] = 0;
}

void cutColumn(quint8** output, const QVector<QPoint>& mediane, int dx)
{
    for (const QPoint& p : mediane) {
        const int x = p.x() + dx;
        if (onPicture(x, p.y()))
            output[x][p.y()] = 0;
    }
}

// Tests the eight neighbours, not the centre. There is no bounds check here: the caller must keep
// px and py at least one pixel inside the map.
bool fullBlockAround(quint8** output, int px, int py)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if ((dx != 0 || dy != 0) && output[px + dx][py + dy] != Unzoned)
                return false;
    return true;
}

// Walks the probes toward larger y; each probe that sits in an untouched 3 x 3
// block of tooth fills that region with its column's next id. Orientation 0
// hands the ids out from band 1 on, orientation 2 from the last band back.
void fillZones(quint8** output, QVector<ProbeColumn> columns, int orientation)
{
    const bool forward = orientation == OrientationFirstEnd;
    // The probes meet the regions in order of growing y. With band 1 at the last end the first
    // region met is the highest band, so 11, 21, 31 are handed out as 31, 21, 11.
    QVector<int> next(columns.size());
    for (int c = 0; c < columns.size(); ++c)
        next[c] = forward ? 0 : columns[c].ids.size() - 1;

    for (int y = 0; y < Side; ++y) {
        for (int c = 0; c < columns.size(); ++c) {
            const int px = columns[c].x;
            // px and y run from 2 to 398, so the 3 x 3 block reaches 399 at most.
            if (px < 2 || px > Side - 2 || y < 2 || y > Side - 2)
                continue;
            if (next[c] < 0 || next[c] >= columns[c].ids.size())
                continue;
            // After a fill the block holds the new id instead of 255, so the probe waits until it
            // has passed the next cut. With a cut at y = 149 the next block that fits is centred
            // on 151 and covers 150 to 152.
            if (!fullBlockAround(output, px, y))
                continue;
            contour::remplissage(output, ushort(px), ushort(y), columns[c].ids[next[c]], Unzoned);
            next[c] += forward ? 1 : -1;
        }
    }
}

struct CutPlan {
    int bands = 3; // 2 or 3
    int columns = 1; // 1, 2 or 3
};

// Draws all cut lines before the first fill, because a fill started earlier would run on into the
// neighbouring zone. columnHalfGap matters for three columns only.
void cutAndFill(
    const CutPlan& plan, const ToothAxis& axis, int columnHalfGap, quint8** output, float a, quint8** zoneDetourage)
{
    const int f
        = detectionSensDent(axis.firstX, axis.firstY, axis.lastX, axis.lastY, a, axis.perpendiculaire, zoneDetourage);
    const double k = slopeFactor(a);
    const double h = axis.length();
    if (plan.bands == 2) {
        cutRow(output, axis.firstY + truncated(h * 0.5 / k));
    } else {
        // For an axis from y = 50 to 349, h is 299 and g is 99, so the cuts lie at 149 and 248 and
        // the bands hold 99, 98 and 101 rows on the axis. The last band takes what the truncation
        // leaves over.
        const int g = truncated(h / 3 / k);
        cutRow(output, axis.firstY + g);
        cutRow(output, axis.firstY + 2 * g);
    }

    // Column 1 is the left column for orientation 0 and the right one for orientation 2.
    const int s = f == OrientationFirstEnd ? 1 : -1;
    const int bx = axis.baryX;
    QVector<ProbeColumn> columns;
    // Column 2 with three bands gives 12, 22, 32.
    const auto ids = [&plan](int column) {
        QVector<quint8> list;
        for (int band = 1; band <= plan.bands; ++band)
            list.append(quint8(band * 10 + column));
        return list;
    };
    switch (plan.columns) {
    case 1:
        columns = { { bx - s * 3, ids(1) } };
        break;
    case 2:
        cutColumn(output, axis.mediane, 0);
        // Three pixels off the axis, a probe's block covers bx + 2 to bx + 4 (or the mirror of it)
        // and so misses the cut at bx.
        columns = { { bx - s * 3, ids(1) }, { bx + s * 3, ids(2) } };
        break;
    default: {
        const int q = columnHalfGap;
        cutColumn(output, axis.mediane, -q);
        cutColumn(output, axis.mediane, q);
        // With q = 30 and s = 1 the cuts stand at bx - 30 and bx + 30 and the probes at bx - 33,
        // bx - 27 and bx + 33: one in each strip, three pixels from a cut.
        columns = { { bx - s * (q + 3), ids(1) }, { bx - s * (q - 3), ids(2) }, { bx + s * (q + 3), ids(3) } };
        break;
    }
    }
    fillZones(output, columns, f);
}

// The moved position of v when shrinking toward c by 100 / zoom.
int shrinkToward(int v, int c, int zoom)
{
    // With zoom 130 and c = 200, 250 moves to 200 + 5000 / 130 = 238 and 150 to 162. For a zoom of
    // 100 or more the result lies between c and v, so it stays on the map.
    return v >= c ? c + (v - c) * 100 / zoom : c - (c - v) * 100 / zoom;
}

} // namespace

double slopeFactor(float a)
{
    // About 0.999988 for SlopeConstant. Multiplying by it pushes a whole number just below itself,
    // which a later truncation turns into one less; dividing by it does not.
    return std::cos(std::atan(1.0 / double(a)));
}

double ToothAxis::length() const
{
    // findToothAxis puts both ends on one column, so this is lastY - firstY: rows 50 to 349 give
    // 299, one less than their number of pixels.
    return std::hypot(double(lastX - firstX), double(lastY - firstY));
}

int countZone(quint8** map, quint8 id)
{
    int n = 0;
    for (int x = 0; x < Side; ++x)
        n += int(std::count(map[x], map[x] + Side, id));
    return n;
}

// When the column misses the map, the barycentre and mediane are already written but the ends are
// not, so use the axis only after a true result.
bool findToothAxis(quint8** map, const resultSnake& snake, ToothAxis* axis)
{
    const int count = qMin<int>(snake.count, ContourPointLimit);
    qint64 sumX = 0;
    qint64 sumY = 0;
    for (int i = 0; i < count; ++i) {
        sumX += snake.points[i].x;
        sumY += snake.points[i].y;
    }
    if (count == 0)
        return false;
    const int bx = qBound(0, int(sumX / count), Side - 1);
    const int by = qBound(0, int(sumY / count), Side - 1);
    axis->baryX = bx;
    axis->baryY = by;
    axis->mediane.resize(Side);
    for (int y = 0; y < Side; ++y)
        axis->mediane[y] = QPoint(bx, y);

    bool found = false;
    int firstY = 0;
    int lastY = 0;
    if (bx <= Side - 2) {
        // Any change of value counts, whatever the ids. The first change is the entry and the last
        // one the exit, so the axis of a bent tooth can span a gap. The map needs its cleared
        // frame here: a tooth starting at row 0 would show no change on entry.
        for (int y = 1; y < Side; ++y) {
            if (map[bx][y - 1] == map[bx][y])
                continue;
            if (!found)
                firstY = y;
            found = true;
            lastY = y - 1;
        }
    }
    if (!found)
        return false;
    axis->firstX = qMin(bx, Side - 1);
    axis->firstY = qMin(firstY, Side - 1);
    axis->lastX = qMin(bx, Side - 1);
    axis->lastY = qMin(lastY, Side - 1);
    axis->perpendiculaire.resize(Side);
    for (int x = 0; x < Side; ++x)
        axis->perpendiculaire[x] = QPoint(x, axis->firstY);
    return true;
}

int detectionSensDent(
    int maxX, int maxY, int minX, int minY, float a, const QVector<QPoint>& perpendiculaire, quint8** zoneDetourage)
{
    const double h = std::hypot(double(minX - maxX), double(minY - maxY));
    // For a whole-number length the truncation gives h back (299 / 0.999988 is 299.004), so with
    // perpendiculaire at firstY the second row tested is lastY.
    const int shift = truncated(h / slopeFactor(a));
    int atFirstEnd = 0;
    int atOtherEnd = 0;
    for (const QPoint& p : perpendiculaire) {
        if (onPicture(p.x(), p.y()) && zoneDetourage[p.x()][p.y()] == 0)
            ++atFirstEnd;
        const int y = p.y() + shift;
        if (onPicture(p.x(), y) && zoneDetourage[p.x()][y] == 0)
            ++atOtherEnd;
    }
    // A tie, also when neither row has a 0 pixel, gives OrientationLastEnd.
    return atFirstEnd <= atOtherEnd ? OrientationLastEnd : OrientationFirstEnd;
}

void coupe2zones(const ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage)
{
    cutAndFill({ 2, 1 }, axis, 0, output, a, zoneDetourage);
}

void coupe3zones(const ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage)
{
    cutAndFill({ 3, 1 }, axis, 0, output, a, zoneDetourage);
}

void coupe4zones(const ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage)
{
    // Zones 11 and 21 lie on one side of the axis, 12 and 22 on the other; the orientation decides
    // which side is which.
    cutAndFill({ 2, 2 }, axis, 0, output, a, zoneDetourage);
}

void coupe6zones(const ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage)
{
    cutAndFill({ 3, 2 }, axis, 0, output, a, zoneDetourage);
}

void coupe9zones(const resultSnake& snake, const ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage)
{
    const int count = qMin<int>(snake.count, ContourPointLimit);
    int minX = Side;
    int maxX = -1;
    for (int i = 0; i < count; ++i) {
        minX = qMin<int>(minX, snake.points[i].x);
        maxX = qMax<int>(maxX, snake.points[i].x);
    }
    // A contour from x = 100 to 280 gives q = 30; with the barycentre at 190 the cuts fall at 160
    // and 220, which makes three strips of about equal width.
    const int q = count > 0 ? (maxX - minX) / 6 : 0;
    cutAndFill({ 3, 3 }, axis, q, output, a, zoneDetourage);
}

int collarDepth(double axisLength, float a)
{
    // An axis of 160 gives 9.9999 and so 9; one of 165 gives 10.31 and so 10.
    return truncated(axisLength * 0.0625 * slopeFactor(a));
}

void detectionColier(const ToothAxis& axis, float a, const resultSnake& snake, quint8** output, quint8** zoneDetourage,
    quint8** maskDent)
{
    // output may be the very map the axis was found on. It is wiped here, which is why the seed
    // test below reads maskDent instead.
    fillTable(output, 0);
    const int f
        = detectionSensDent(axis.firstX, axis.firstY, axis.lastX, axis.lastY, a, axis.perpendiculaire, zoneDetourage);
    const double k = slopeFactor(a);
    const double h = axis.length();
    const int d = collarDepth(h, a);

    // Barriers: the contour, its copy moved d pixels into the tooth, and a limit line.
    const int count = qMin<int>(snake.count, ContourPointLimit);
    const int shift = f == OrientationFirstEnd ? d : -d;
    for (int i = 0; i < count; ++i) {
        const int x = snake.points[i].x;
        const int y = snake.points[i].y;
        if (!onPicture(x, y))
            continue;
        // The fill starts on 0 and the growth step looks for 11, so the barrier values only have
        // to differ from both.
        output[x][y] = 30;
        if (onPicture(x, y + shift))
            output[x][y + shift] = 100;
    }
    // Holds the band within a third of the axis from its gum end, should the fill get past the
    // moved contour. With firstY = 50 and h = 299 the line is y = 149, or 249 for the other
    // orientation.
    const int limitY
        = f == OrientationFirstEnd ? axis.firstY + truncated(h / 3 / k) : axis.firstY + truncated((h / 3 + h / 3) / k);
    if (limitY >= 1 && limitY < Side)
        for (int x = 1; x < Side; ++x)
            output[x][limitY] = 50;

    int sx;
    int sy;
    if (f == OrientationFirstEnd) {
        // a is negative and large, so the x term is a small fraction: firstX = 200 and d = 18 give
        // int(199.955) = 199. At the last end the term itself truncates to 0 and sx stays lastX.
        sx = int(float(axis.firstX) + float(d / 2) / a);
        sy = axis.firstY + d / 2;
    } else {
        sx = axis.lastX - int(float(d / 2) / a);
        sy = axis.lastY - d / 2;
    }
    // Comes before the mask reads: the loop stops at once when this is false, so maskDent is not
    // read outside the map.
    bool seedInside = sx >= 3 && sx <= Side - 4 && sy >= 3 && sy <= Side - 4;
    for (int dx = -1; dx <= 1 && seedInside; ++dx)
        if (maskDent[sx + dx][sy - 1] == 0 || maskDent[sx + dx][sy] == 0)
            seedInside = false;
    if (!seedInside) {
        fillTable(output, 0);
        return;
    }
    contour::remplissage(output, ushort(sx), ushort(sy), 11, 0);

    // Keep zone 11 grown by one pixel; the barriers go.
    ZoneMap band;
    // The growth goes into a separate table, since in output the new pixels would be grown again
    // during the same scan. Only neighbours are marked; a pixel of the zone stays because another
    // zone pixel beside it marks it.
    for (int x = 1; x < Side - 1; ++x)
        for (int y = 1; y < Side - 1; ++y) {
            if (output[x][y] != 11)
                continue;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (dx != 0 || dy != 0)
                        band[x + dx][y + dy] = 11;
        }
    for (int x = 0; x < Side; ++x)
        std::copy(band[x], band[x] + Side, output[x]);
}

ZoneMap coupeOrientable(quint8** maskDent, const resultSnake& snake, int nbzones, quint8** zoneDetourage)
{
    ZoneMap map;
    if (snake.count == 0)
        return map;
    // The outer ring stays 0 and maskDent is not written, so a caller can cut one mask several
    // times, as getZonageValide does.
    for (int x = 1; x < Side - 1; ++x)
        for (int y = 1; y < Side - 1; ++y)
            map[x][y] = maskDent[x][y];

    ToothAxis axis;
    if (!findToothAxis(map.rows(), snake, &axis)) {
        qDebug() << "Zoning : the tooth axis misses the mask, zones not cut";
        return map;
    }
    const float a = SlopeConstant;
    switch (nbzones) {
    case 0:
        detectionColier(axis, a, snake, map.rows(), zoneDetourage, maskDent);
        break;
    case 2:
        coupe2zones(axis, map.rows(), a, zoneDetourage);
        break;
    case 3:
        coupe3zones(axis, map.rows(), a, zoneDetourage);
        break;
    case 4:
        coupe4zones(axis, map.rows(), a, zoneDetourage);
        break;
    case 6:
        coupe6zones(axis, map.rows(), a, zoneDetourage);
        break;
    case 9:
        coupe9zones(snake, axis, map.rows(), a, zoneDetourage);
        break;
    default:
        break;
    }
    return map;
}

ZoneMap coupe1zonesV2(const resultSnake& snake)
{
    ZoneMap map;
    const int count = qMin<int>(snake.count, ContourPointLimit);
    if (count <= 20)
        return map;
    // The tooth mask of the contour, filled from its barycentre, or from inside
    // the contour when a bent contour's barycentre falls outside it: the zone
    // never takes the background.
    ZoneMap tooth;
    if (!contour::getSnakeMask(tooth.rows(), snake))
        return map;
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            if (tooth[x][y] == 255)
                map[x][y] = 11;
    return map;
}

bool ReduceZones(quint8** maskZones, int zoomFactor)
{
    if (zoomFactor < 100) {
        qDebug() << "Zoning : zone shrink factor" << zoomFactor << "refused, at least 100 is needed";
        return false;
    }

    // Border pixels: where two neighbours differ, the one holding the larger value.
    ZoneMap border;
    // Against a cut line or the background (0) the larger value puts the border pixel on the
    // zone's own side. The loops end one short because each step reads x + 1 and y + 1.
    for (int x = 0; x < Side - 1; ++x)
        for (int y = 0; y < Side - 1; ++y) {
            const quint8 v = maskZones[x][y];
            const quint8 down = maskZones[x][y + 1];
            if (v != down) {
                if (v > down)
                    border[x][y] = v;
                else
                    border[x][y + 1] = down;
            }
            const quint8 right = maskZones[x + 1][y];
            if (v != right) {
                if (v > right)
                    border[x][y] = v;
                else
                    border[x + 1][y] = right;
            }
        }

    ZoneMap original;
    for (int x = 0; x < Side; ++x)
        std::copy(maskZones[x], maskZones[x] + Side, original[x]);
    // From here the map is rebuilt from border and original. Tooth pixels still at 255 are not in
    // ZoneIdOrder, so they vanish.
    fillTable(maskZones, 0);

    for (const quint8 id : ZoneIdOrder) {
        QVector<QPoint> pixels;
        qint64 sumX = 0;
        qint64 sumY = 0;
        for (int x = 0; x < Side; ++x)
            for (int y = 0; y < Side; ++y)
                if (border.at(x, y) == id) {
                    pixels.append(QPoint(x, y));
                    sumX += x;
                    sumY += y;
                }
        if (pixels.isEmpty())
            continue;
        const int cx = int(sumX / pixels.size());
        const int cy = int(sumY / pixels.size());
        // The factor is at most 1, so border pixels that touched land no more than one step apart
        // and the shrunk border does not tear; several may fall on one point.
        for (const QPoint& p : pixels)
            maskZones[shrinkToward(p.x(), cx, zoomFactor)][shrinkToward(p.y(), cy, zoomFactor)] = id;

        // The centre of a bent zone can lie outside it: fill from a point of the
        // shrunk zone, and only when the fill stays off the map's frame.
        QVector<QPoint> seeds;
        if (original.at(cx, cy) == id)
            seeds.append(QPoint(cx, cy));
        QVector<QPoint> inside;
        for (int x = 1; x < Side - 1; ++x)
            for (int y = 1; y < Side - 1; ++y)
                if (original.at(x, y) == id) {
                    const QPoint moved(shrinkToward(x, cx, zoomFactor), shrinkToward(y, cy, zoomFactor));
                    if (maskZones[moved.x()][moved.y()] == 0)
                        inside.append(moved);
                }
        // Spreads at most 31 seeds over the zone: 1000 points give step 62 and 17 seeds, 20 points
        // give step 1 and all 20.
        const int step = qMax(1, inside.size() / 16);
        for (int i = 0; i < inside.size(); i += step)
            seeds.append(inside[i]);

        bool filled = false;
        for (const QPoint& seed : seeds) {
            if (maskZones[seed.x()][seed.y()] != 0)
                continue;
            // The fill runs on a copy, so a rejected one is dropped with it and the next seed
            // starts from the unchanged map. If no seed works, the zone keeps just its shrunk
            // border.
            ZoneMap trial;
            for (int x = 0; x < Side; ++x)
                std::copy(maskZones[x], maskZones[x] + Side, trial[x]);
            if (contour::remplissage(trial.rows(), ushort(seed.x()), ushort(seed.y()), id, 0) != 0
                || contour::frameHolds(trial.rows(), id))
                continue;
            for (int x = 0; x < Side; ++x)
                std::copy(trial[x], trial[x] + Side, maskZones[x]);
            filled = true;
            break;
        }
        if (!filled && !seeds.isEmpty())
            qDebug() << "Zoning : no inner point found to refill zone" << id;
    }
    return true;
}

QList<bool> getZonageValide(const resultSnake& snake, quint8** mask, quint8** zoneGencive)
{
    ZoneMap whole = coupe1zonesV2(snake);
    ZoneMap collar = coupeOrientable(whole.rows(), snake, 0, zoneGencive);
    const int c = countZone(collar.rows(), 11);

    const resultSnake shrunk = contour::reduceResultSnake(snake, 1.5f);
    ZoneMap shrunkWhole = coupe1zonesV2(shrunk);
    // A contour reduced to 20 pixels or fewer makes coupe1zonesV2 return an empty map, so r is 0.
    const int r = countZone(shrunkWhole.rows(), 11);

    ZoneMap bands = coupeOrientable(mask, snake, 3, zoneGencive);
    ReduceZones(bands.rows(), 130);
    bool bandsFull = true;
    for (const quint8 id : { 11, 21, 31 })
        bandsFull = bandsFull && countZone(bands.rows(), id) > 0;

    ZoneMap nine = coupeOrientable(mask, snake, 9, zoneGencive);
    ReduceZones(nine.rows(), 120);
    bool nineFull = true;
    for (const quint8 id : ZoneIdOrder)
        nineFull = nineFull && countZone(nine.rows(), id) > 0;

    // The collar and the shrunk whole tooth count for every zoning: if either is empty, all four
    // results are false.
    const bool first = c > 0 && r > 0;
    return { first, first && bandsFull, first && nineFull, first };
}

} // namespace zoning
