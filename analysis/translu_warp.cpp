/*
 * Redraws a map inside another outline by pulling destination pixels from matching places in the
 * source. The centres come first, since their rows start the tracing; tracing then puts both
 * contours in the same order, so that sector k of one answers to sector k of the other. The map
 * and contours are centred, the sectors are paired, thinned and filled, and the result is moved
 * back. The steps hand on their data through members, so their order in warp matters.
 */
#include "analysis/translu_warp.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace
{

constexpr int Side = mapWarper::Side;

bool inside(int x, int y)
{
    return x >= 0 && y >= 0 && x < Side && y < Side;
}

// A 400 x 400 grid of marks, [x][y].
class Marks
{
public:
    Marks()
        : m_cells(size_t(Side) * Side, 0)
    {
    }
    explicit Marks(const QList<QPoint>& points)
        : Marks()
    {
        for (const QPoint& p : points)
            set(p.x(), p.y());
    }
    void set(int x, int y)
    {
        if (inside(x, y))
            m_cells[size_t(x) * Side + size_t(y)] = 1;
    }
    bool has(int x, int y) const { return inside(x, y) && m_cells[size_t(x) * Side + size_t(y)]; }

private:
    std::vector<quint8> m_cells;
};

void fillNoValue(int map[][Side])
{
    for (int x = 0; x < Side; ++x)
        std::fill(map[x], map[x] + Side, mapWarper::NoValue);
}

// Middle of the bounding box of points, per axis.
QPoint boxMiddle(const QList<QPoint>& points)
{
    if (points.isEmpty())
        return QPoint(0, 0);
    int minX = points.first().x(), maxX = minX, minY = points.first().y(), maxY = minY;
    for (const QPoint& p : points) {
        minX = qMin(minX, p.x());
        maxX = qMax(maxX, p.x());
        minY = qMin(minY, p.y());
        maxY = qMax(maxY, p.y());
    }
    return QPoint(minX + (maxX - minX) / 2, minY + (maxY - minY) / 2);
}

} // namespace

// s and u are the weights of corners 2 and 3, and the rest up to 1 belongs to corner 1; dividing
// by the signed double area w makes the winding irrelevant. For corners (200, 200), (300, 200),
// (200, 300) and the point (225, 250), w is 10000, s 0.25 and u 0.5, so the point is inside.
bool pointInTriangle(const warpTriangle& t, int px, int py)
{
    const double x1 = t.x1, y1 = t.y1, x2 = t.x2, y2 = t.y2, x3 = t.x3, y3 = t.y3;
    const double w = (y2 - y3) * x1 + (x3 - x2) * y1 + y3 * x2 - y2 * x3;
    if (w == 0.0)
        return false;
    const double s = ((y3 - y1) * px + (x1 - x3) * py - y3 * x1 + x3 * y1) / w;
    const double u = (px * (y2 - y1) + py * (x1 - x2) - y2 * x1 + x2 * y1) / -w;
    return s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0 && s + u <= 1.0;
}

mapWarper::mapWarper(const int map[][Side], const QList<QPoint>& from, const QList<QPoint>& to, int stepValue)
    : contourFrom(from)
    , contourTo(to)
{
    for (int x = 0; x < Side; ++x)
        std::copy(map[x], map[x] + Side, sourceMap[x]);
    fillNoValue(resultMap);
    if (stepValue >= 5 && stepValue <= 100)
        step = stepValue;
    else
        errorFlag = true;
}

// Changes the contours and the source map in place, so one mapWarper serves one warp: a second
// call would start from centred data and not put the result back where contourTo lay. A run that
// stops early leaves resultMap at NoValue throughout.
void mapWarper::warp()
{
    fillNoValue(resultMap);
    errorFlag = false;
    findCentres();
    contourFrom = traceContour(dropCornerPoints(contourFrom), cyFrom);
    if (errorFlag)
        return;
    contourTo = traceContour(dropCornerPoints(contourTo), cyTo);
    if (errorFlag)
        return;
    centreOnMiddle();
    buildTriangles();
    if (trianglesFrom.isEmpty())
        return;
    keepCoveredTriangles();
    fillTriangles();
    restorePosition();
}

void mapWarper::findCentres()
{
    const QPoint from = boxMiddle(contourFrom), to = boxMiddle(contourTo);
    cxFrom = from.x();
    cyFrom = from.y();
    cxTo = to.x();
    cyTo = to.y();
    dxFrom = 200 - cxFrom;
    dyFrom = 200 - cyFrom;
    dxTo = 200 - cxTo;
    dyTo = 200 - cyTo;
}

// Thins stair corners so that the trace can step diagonally. Of (10, 10), (11, 10), (11, 11) the
// middle one has a neighbour to the left and one below, and goes; the other two still touch
// diagonally. Neighbours are looked up in the full input, so the order of the list does not change
// which points go.
QList<QPoint> mapWarper::dropCornerPoints(const QList<QPoint>& points) const
{
    const Marks marks(points);
    QList<QPoint> kept;
    for (const QPoint& p : points) {
        const int x = p.x(), y = p.y();
        const bool vertical = marks.has(x, y - 1) || marks.has(x, y + 1);
        const bool horizontal = marks.has(x - 1, y) || marks.has(x + 1, y);
        if (vertical && horizontal)
            qDebug().noquote().nospace() << " Wrong pixel : " << x << " " << y;
        else
            kept.append(p);
    }
    return kept;
}

// Starts at the rightmost point of row startY and tries growing y first, which gives both contours
// the same starting side and direction. Each step takes an unused marked neighbour, so the walk
// ends after at most as many steps as there are points.
QList<QPoint> mapWarper::traceContour(const QList<QPoint>& points, int startY)
{
    const Marks marks(points);
    QList<QPoint> out;
    int startX = -1;
    for (const QPoint& p : points)
        if (p.y() == startY && inside(p.x(), p.y()))
            startX = qMax(startX, p.x());
    if (startX < 0) {
        errorFlag = true;
        return out;
    }
    Marks used;
    out.append(QPoint(startX, startY));
    used.set(startX, startY);

    QPoint current(startX, startY), previous = current;
    // Moves to the first marked neighbour in the given order that is neither
    // the point just left nor already traced.
    const auto advance = [&](const auto& moves) {
        for (const QPoint& d : moves) {
            const QPoint next = current + d;
            if (!marks.has(next.x(), next.y()) || next == previous || used.has(next.x(), next.y()))
                continue;
            previous = current;
            current = next;
            out.append(current);
            used.set(current.x(), current.y());
            return true;
        }
        return false;
    };
    static const QPoint firstMoves[] = { { 0, 1 }, { -1, 1 }, { 1, 1 }, { -1, 0 }, { 1, 0 } };
    if (!advance(firstMoves))
        return out;
    static const QPoint moves[]
        = { { 1, 0 }, { 1, -1 }, { 1, 1 }, { 0, 1 }, { 0, -1 }, { -1, -1 }, { -1, 0 }, { -1, 1 } };
    while (advance(moves)) { }
    // A closed contour ends next to its start: from (300, 200), an end at (301, 199) passes and
    // one at (298, 200) does not.
    if (qAbs(current.x() - startX) >= 2 || qAbs(current.y() - startY) >= 2)
        errorFlag = true;
    return out;
}

void mapWarper::centreOnMiddle()
{
    const auto shift = [](QList<QPoint>& points, int dx, int dy) {
        for (QPoint& p : points)
            p = QPoint(qBound(0, p.x() + dx, Side - 1), qBound(0, p.y() + dy, Side - 1));
    };
    shift(contourFrom, dxFrom, dyFrom);
    shift(contourTo, dxTo, dyTo);

    // A second buffer is needed because moving cells in place would overwrite values not yet read.
    // Cells pushed out of the grid are lost, and those nothing lands on stay NoValue.
    std::vector<int> moved(size_t(Side) * Side, NoValue);
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y) {
            const int nx = x + dxFrom, ny = y + dyFrom;
            if (inside(nx, ny))
                moved[size_t(nx) * Side + size_t(ny)] = sourceMap[x][y];
        }
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            sourceMap[x][y] = moved[size_t(x) * Side + size_t(y)];
}

void mapWarper::buildTriangles()
{
    trianglesFrom.clear();
    trianglesTo.clear();
    // The shorter contour sets the count, at ten points or more a sector. For 1234 and 987 points
    // n is 98 and the strides are 12 and 10, so the last corners, 1164 and 970, stay within the
    // lists; the sector closing on point 0 takes up the remainder. With n = 1 that sector would
    // join point 0 to itself.
    const int n = qMin(contourFrom.size(), contourTo.size()) / 10;
    if (n < 2)
        return;
    const int sF = contourFrom.size() / n, sT = contourTo.size() / n;
    const auto sector = [](const QPoint& a, const QPoint& b) {
        warpTriangle t;
        t.x1 = 200;
        t.y1 = 200;
        t.x2 = a.x();
        t.y2 = a.y();
        t.x3 = b.x();
        t.y3 = b.y();
        return t;
    };
    for (int k = 1; k < n; ++k) {
        trianglesFrom.append(sector(contourFrom[(k - 1) * sF], contourFrom[k * sF]));
        trianglesTo.append(sector(contourTo[(k - 1) * sT], contourTo[k * sT]));
    }
    trianglesFrom.append(sector(contourFrom[(n - 1) * sF], contourFrom[0]));
    trianglesTo.append(sector(contourTo[(n - 1) * sT], contourTo[0]));
}

// Leaves out pairs whose source sector holds nothing but NoValue. Both candidate lists give up the
// same place i, which keeps source and destination paired although their order changes.
void mapWarper::keepCoveredTriangles()
{
    QList<warpTriangle> candFrom = trianglesFrom, candTo = trianglesTo;
    trianglesFrom.clear();
    trianglesTo.clear();
    for (int x = 0; x < Side && !candFrom.isEmpty(); ++x)
        for (int y = 0; y < Side; ++y) {
            if (sourceMap[x][y] == NoValue)
                continue;
            for (int i = 0; i < candFrom.size(); ++i) {
                if (!pointInTriangle(candFrom[i], x, y))
                    continue;
                trianglesFrom.append(candFrom.takeAt(i));
                trianglesTo.append(candTo.takeAt(i));
                // the candidate moved into place i waits for the next pixel
            }
        }
}

void mapWarper::fillTriangles()
{
    for (int i = 0; i < trianglesFrom.size(); ++i)
        fillTriangle(trianglesFrom[i], trianglesTo[i]);
}

// Walks the destination rather than the source, so that enlarging leaves no holes. The weights of
// a pixel in to are applied to the corners of from: with to as (200, 200), (300, 200), (200, 300)
// and from as (200, 200), (250, 200), (200, 250), pixel (225, 250) has weights 0.25, 0.25, 0.5 and
// reads source (212, 225).
void mapWarper::fillTriangle(const warpTriangle& from, const warpTriangle& to)
{
    const int minX = qMax(0, std::min({ to.x1, to.x2, to.x3 })), maxX = qMin(Side, std::max({ to.x1, to.x2, to.x3 }));
    const int minY = qMax(0, std::min({ to.y1, to.y2, to.y3 })), maxY = qMin(Side, std::max({ to.y1, to.y2, to.y3 }));
    const float x1 = float(to.x1), y1 = float(to.y1), x2 = float(to.x2), y2 = float(to.y2), x3 = float(to.x3),
                y3 = float(to.y3);
    const float k = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3);
    if (k == 0.f)
        return;
    for (int x = minX; x < maxX; ++x)
        for (int y = minY; y < maxY; ++y) {
            if (!pointInTriangle(to, x, y))
                continue;
            const float l1 = ((y2 - y3) * (float(x) - x3) + (x3 - x2) * (float(y) - y3)) / k;
            const float l2 = ((float(x) - x3) * (y3 - y1) + (float(y) - y3) * (x1 - x3)) / k;
            const float l3 = 1.f - l1 - l2;
            // Rounding can put the source point a pixel outside: keep it in the picture.
            const int sx = qBound(0, int(l1 * float(from.x1) + l2 * float(from.x2) + l3 * float(from.x3)), Side - 1);
            const int sy = qBound(0, int(l1 * float(from.y1) + l2 * float(from.y2) + l3 * float(from.y3)), Side - 1);
            resultMap[x][y] = sourceMap[sx][sy];
        }
}

// Undoes only dxTo and dyTo: once filled, the values lie on the centred destination outline, and
// the offsets of the source no longer matter.
void mapWarper::restorePosition()
{
    std::vector<int> placed(size_t(Side) * Side, NoValue);
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y) {
            if (resultMap[x][y] == NoValue)
                continue;
            const int nx = x - dxTo, ny = y - dyTo;
            if (inside(nx, ny))
                placed[size_t(nx) * Side + size_t(ny)] = resultMap[x][y];
        }
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            resultMap[x][y] = placed[size_t(x) * Side + size_t(y)];
}
