/*
 * Fits a closed polygon to a binary mask by greedy energy minimisation (an active contour) and
 * turns it into a list of contour pixels. One state and one result are shared by the whole
 * process, so callers hold a SnakeLock from resetSnake, through filling the image, to the end of
 * runSnake or runSnakeFromCentre. A run derives distance and edge maps from the image, seeds an
 * ellipse of points around a centre, moves and resamples them until they settle or the iteration
 * limit is reached, then rasterises the sides. The maps, point count and result are built up on
 * top of what reset leaves, so each run needs its own reset and image.
 */
#include "analysis/snake.h"

#include "analysis/preprocess.h"

#include <QDebug>
#include <QMutex>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{

struct SnakeEngine {
    snakeState state;
    resultSnake result;
};

// Guards the single engine for the whole life of a SnakeLock. QMutex is not recursive: a second
// SnakeLock on the same thread while one is alive would deadlock.
QMutex engineMutex;

SnakeEngine& engine()
{
    // Value-initialised once (thread-safe static): maps and lists start at zero.
    static const std::unique_ptr<SnakeEngine> e(new SnakeEngine());
    return *e;
}

int sideOf(quint16 v)
{
    return qMin<int>(v, ContourPictureSide);
}

// Number of points the polygon may hold: the caller's limit, capped so that indices stay within
// ContourPointLimit.
int effectiveLimit(const snakeState& s)
{
    return qMin<int>(s.limit, ContourPointLimit);
}

qint64 squaredDistance(int x1, int y1, int x2, int y2)
{
    const qint64 dx = x1 - x2;
    const qint64 dy = y1 - y2;
    return dx * dx + dy * dy;
}

qint64 squaredDistance(const SnakePoint& a, const SnakePoint& b)
{
    return squaredDistance(a.x, a.y, b.x, b.y);
}

void clearGrid(qint64 grid[SnakeGridSide][SnakeGridSide])
{
    // The parameter is really a pointer, so sizeof(grid) would not give the table's size; the nine
    // cells are counted explicitly.
    std::memset(grid, 0, sizeof(qint64) * 9);
}

} // namespace

SnakeLock::SnakeLock()
{
    initSnakeEngine();
    engineMutex.lock();
}

SnakeLock::~SnakeLock()
{
    engineMutex.unlock();
}

void initSnakeEngine()
{
    engine();
}

// Clears only what the current limit, width and height cover, so these must be set beforehand.
// Weights, iteration limit, period and the two distances keep their values.
void resetSnakeState(snakeState& s, resultSnake& result)
{
    s.count = 0;
    result.count = 0;
    result.seedCount = 0;
    result.controlCount = 0;
    result.iterationCount = 0;
    const int limit = effectiveLimit(s);
    for (int i = 0; i < limit; ++i) {
        s.points[i] = SnakePoint();
        result.points[i] = SnakePoint();
    }
    const int w = sideOf(s.width);
    const int h = sideOf(s.height);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            s.image[x][y] = 0;
            s.edgeMap[x][y] = 0;
            // -1 marks a pixel no distance has reached; 0 would make it a boundary pixel from
            // which distances spread.
            s.distanceMap[x][y] = -1;
        }
    }
    clearGrid(s.continuityGrid);
    clearGrid(s.curvatureGrid);
    clearGrid(s.distanceGrid);
    clearGrid(s.edgeGrid);
    s.centreX = 200;
    s.centreY = 200;
}

// The reference points into the shared engine, so it may be used only while the caller's lock is
// alive.
snakeState& resetSnake(const SnakeLock&)
{
    SnakeEngine& e = engine();
    resetSnakeState(e.state, e.result);
    return e.state;
}

// Reads a full ContourPictureSide square from mask, whatever width and height say. Any nonzero
// value becomes 255, the value the centre search and the seeding compare with.
void fillSnakeImage(snakeState& s, quint8** mask, bool clearFrame)
{
    constexpr int last = ContourPictureSide - 1;
    for (int x = 0; x < ContourPictureSide; ++x) {
        const quint8* in = mask[x];
        quint8* out = s.image[x];
        for (int y = 0; y < ContourPictureSide; ++y)
            out[y] = in[y] != 0 ? 255 : 0;
        // The boundary search visits inside pixels only. With the outermost frame black, a mask
        // that runs to the picture's edge still shows a change of value next to the frame.
        if (clearFrame) {
            if (x == 0 || x == last)
                std::fill(out, out + ContourPictureSide, quint8(0));
            out[0] = 0;
            out[last] = 0;
        }
    }
}

// Expects the maps as reset leaves them: only boundary pixels are written here before the
// distances spread, so marks from an earlier run would count as boundary.
void buildSnakeDistanceMap(snakeState& s)
{
    const int w = sideOf(s.width);
    const int h = sideOf(s.height);

    // Boundary pixels: every pixel of the inside (1 .. w - 2, 1 .. h - 2) next to one of the
    // other value, with that neighbour; only the inside pixel starts the distances.
    for (int x = 1; x <= w - 2; ++x) {
        const quint8* before = s.image[x - 1];
        const quint8* here = s.image[x];
        const quint8* after = s.image[x + 1];
        // Which pixels differ from a neighbour, in one plain loop; the few that do are then marked.
        quint8 differs[ContourPictureSide];
        for (int y = 1; y <= h - 2; ++y) {
            const quint8 v = here[y];
            // XOR is nonzero exactly where two pixels differ, so ORing the eight results flags any
            // difference without a branch. Entries outside 1 .. h - 2 stay unset and are not read.
            differs[y] = quint8((before[y - 1] ^ v) | (before[y] ^ v) | (before[y + 1] ^ v) | (here[y - 1] ^ v)
                | (here[y + 1] ^ v) | (after[y - 1] ^ v) | (after[y] ^ v) | (after[y + 1] ^ v));
        }
        for (int y = 1; y <= h - 2; ++y) {
            if (!differs[y])
                continue;
            const quint8 v = here[y];
            s.distanceMap[x][y] = 0;
            // Marks the pixel and its differing neighbours, so the edge map may reach the outer
            // frame although the distance map gets no zero there.
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (s.image[x + dx][y + dy] != v || (dx == 0 && dy == 0))
                        s.edgeMap[x + dx][y + dy] = 65535;
        }
    }

    preprocess::chamferDistance(s.distanceMap, w, h);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            s.distanceMap[x][y] /= 3; // an unreached -1 becomes 0

    // Centre: the first mask pixel of the central square strictly farthest from the boundary.
    int best = 0;
    // A pixel needs a distance of at least 1 to win. If none in the square has it, the centre
    // stays where it was, at 200, 200 after a reset.
    for (int x = 101; x <= qMin(299, w - 1); ++x) {
        for (int y = 101; y <= qMin(299, h - 1); ++y) {
            if (s.image[x][y] == 255 && s.distanceMap[x][y] > best) {
                best = s.distanceMap[x][y];
                s.centreX = quint16(x);
                s.centreY = quint16(y);
            }
        }
    }
}

// Points spaced insertionDistance apart on a circle of this radius, rounded down: radius 50 and
// distance 21 give 314 / 21 = 14. The zero return also avoids dividing by zero.
int snakeSeedCount(int radius, int insertionDistance)
{
    if (radius <= 0 || insertionDistance <= 0)
        return 0;
    const float perimeter = float(6.28 * radius);
    return int(std::floor(perimeter / float(insertionDistance)));
}

// Appends to the points already present. The radius comes from the mask pixels counted on the row
// and column through the centre: 120 and 180 with a divisor of 4 give radius 30, hence 188.4 / 21
// = 8 points, on an ellipse 1.5 times as tall as wide.
void seedSnakeEllipse(snakeState& s, int radiusDivisor)
{
    const int w = sideOf(s.width);
    const int h = sideOf(s.height);
    int across = 0;
    int along = 0;
    // A centre off the picture has no extent, so nothing is seeded.
    if (s.centreX < w && s.centreY < h) {
        for (int x = 1; x <= w - 2; ++x)
            if (s.image[x][s.centreY] == 255)
                ++across;
        for (int y = 1; y <= h - 2; ++y)
            if (s.image[s.centreX][y] == 255)
                ++along;
    }
    const int radius = radiusDivisor > 0 ? qMin(across, along) / radiusDivisor : 0;
    const int n = snakeSeedCount(radius, s.insertionDistance);
    const int limit = effectiveLimit(s);
    for (int i = 0; i < n; ++i) {
        const double angle = i * 6.28 / n;
        const double x = s.centreX + radius * std::cos(angle);
        const double y = s.centreY + 1.5 * radius * std::sin(angle);
        // Tested on the doubles, before the cast to quint16 could wrap a negative coordinate.
        // Points off the picture are dropped, so fewer than n may be seeded.
        if (x >= 0 && x < w && y >= 0 && y < h && s.count < limit) {
            s.points[s.count].x = quint16(x);
            s.points[s.count].y = quint16(y);
            ++s.count;
        }
    }
}

// Includes the closing side from the last point to the first. A single point is its own neighbour
// and gives 0.
qint64 snakeLengthSum(const snakeState& s)
{
    qint64 sum = 0;
    for (int j = 0; j < s.count; ++j)
        sum += squaredDistance(s.points[j], s.points[(j + 1) % s.count]);
    return sum;
}

// Squared length of 2s - p - q, scaled by a million and divided by both squared distances. Midway
// between its neighbours a point costs 0; a right-angled corner with sides of 10 gives 10000000 /
// 10000 = 1000 per axis, so 2000000. A candidate lying on a neighbour returns 0 instead of
// dividing by zero.
qint64 curvatureEnergy(int sx, int sy, const SnakePoint& p, const SnakePoint& q)
{
    const qint64 a = squaredDistance(sx, sy, p.x, p.y);
    const qint64 b = squaredDistance(sx, sy, q.x, q.y);
    if (a == 0 || b == 0)
        return 0;
    // Bounded by 2e6 per axis: |2s - p - q| <= sqrt(a) + sqrt(b). On the picture every numerator
    // and a b stay far below 2^53, where the truncated double quotient is the integer one.
    const qint64 ab = a * b;
    const qint64 nx = (2 * qint64(sx) - p.x - q.x) * 1000000;
    const qint64 ny = (2 * qint64(sy) - p.y - q.y) * 1000000;
    constexpr qint64 Exact = qint64(1) << 53;
    const bool exact = ab < Exact && nx < Exact && nx > -Exact && ny < Exact && ny > -Exact;
    const qint64 ux = exact ? preprocess::exactQuotient(nx, ab) : nx / ab;
    const qint64 uy = exact ? preprocess::exactQuotient(ny, ab) : ny / ab;
    return ux * ux + uy * uy;
}

// Rescales the cells to percentages of the summed magnitudes, signs kept, so that the weights
// compare terms of very different size: 300 and 100 among zeros become 75 and 25. An all-zero grid
// stays as it is.
void normaliseEnergyGrid(qint64 grid[SnakeGridSide][SnakeGridSide])
{
    qint64 total = 0;
    for (int i = 0; i < SnakeGridSide; ++i)
        for (int j = 0; j < SnakeGridSide; ++j)
            total += std::llabs(grid[i][j]);
    if (total == 0)
        return;
    // Below 2^53 the truncated double quotient is the integer one, and much cheaper.
    constexpr qint64 Exact = qint64(1) << 46;
    // 2^46 x 100 is about 7.0e15, under 2^53 at about 9.0e15, so both v * 100 and total are exact
    // as doubles.
    const bool exact = total < Exact * 100;
    for (int i = 0; i < SnakeGridSide; ++i)
        for (int j = 0; j < SnakeGridSide; ++j) {
            const qint64 v = grid[i][j];
            grid[i][j] = exact && v < Exact && v > -Exact ? preprocess::exactQuotient(v * 100, total) : v * 100 / total;
        }
}

// Moves each point in turn to the cheapest pixel of its 3 x 3 neighbourhood. Moves apply at once:
// a point sees its predecessor already moved and, except for the last point, its successor not
// yet. False means that nothing moved, which ends the iteration.
bool snakeGreedyStep(snakeState& s)
{
    const int n = s.count;
    const int w = sideOf(s.width);
    const int h = sideOf(s.height);
    bool anyMoved = false;
    // The polygon's squared side lengths, kept up to date as points move: a move changes the
    // two sides at the point.
    qint64 lengthSum = snakeLengthSum(s);
    for (int i = 0; i < n; ++i) {
        SnakePoint& c = s.points[i];
        if (c.x >= w || c.y >= h)
            continue; // never produced by the engine; nothing safe to read for it
        const SnakePoint p = s.points[(i - 1 + n) % n];
        const SnakePoint q = s.points[(i + 1) % n];
        const qint64 meanLength = lengthSum / n;

        // Candidates off the maps (a point on the picture's edge) are skipped.
        bool inside[SnakeGridSide][SnakeGridSide];
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const int gx = dx + 1;
                const int gy = dy + 1;
                const int sx = c.x + dx;
                const int sy = c.y + dy;
                inside[gx][gy] = sx >= 0 && sy >= 0 && sx < w && sy < h;
                if (!inside[gx][gy]) {
                    s.continuityGrid[gx][gy] = 0;
                    s.curvatureGrid[gx][gy] = 0;
                    s.distanceGrid[gx][gy] = 0;
                    s.edgeGrid[gx][gy] = 0;
                    continue;
                }
                // Favours even spacing: the penalty grows as the squared gap to the previous point
                // departs from the mean squared side. With a mean of 441, a gap of 20 gives (400 -
                // 441)^2 = 1681.
                const qint64 d = squaredDistance(sx, sy, p.x, p.y) - meanLength;
                s.continuityGrid[gx][gy] = d * d;
                s.curvatureGrid[gx][gy] = curvatureEnergy(sx, sy, p, q);
                // Signed change from the present pixel: negative towards the boundary, so a
                // positive weight draws the point there.
                s.distanceGrid[gx][gy] = qint64(s.distanceMap[sx][sy] - s.distanceMap[c.x][c.y]) * 1000;
                // Reads the edge map at the current point, not at the candidate: on an edge,
                // staying costs 0, a straight step 65535 and a diagonal one twice that, or 0, 8
                // and 16 after normalising a full grid. Off an edge the term is 0 everywhere.
                s.edgeGrid[gx][gy] = qint64(s.edgeMap[c.x][c.y]) * (dx * dx + dy * dy);
            }
        }
        normaliseEnergyGrid(s.continuityGrid);
        normaliseEnergyGrid(s.curvatureGrid);
        normaliseEnergyGrid(s.distanceGrid);
        normaliseEnergyGrid(s.edgeGrid);

        bool found = false;
        qint64 best = 0;
        int bestDx = 0;
        int bestDy = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int gx = dx + 1;
                const int gy = dy + 1;
                if (!inside[gx][gy])
                    continue;
                const qint64 total = s.continuityWeight * s.continuityGrid[gx][gy]
                    + s.curvatureWeight * s.curvatureGrid[gx][gy] + s.distanceWeight * s.distanceGrid[gx][gy]
                    + s.edgeWeight * s.edgeGrid[gx][gy];
                // Strictly less, so the first candidate in scan order wins a tie; the centre comes
                // fifth and loses to an equal one scanned before it.
                if (!found || total < best) {
                    found = true;
                    best = total;
                    bestDx = dx;
                    bestDy = dy;
                }
            }
        }
        // Keeps points off row and column 0. A point sitting there is pushed to 1 even when
        // staying was cheapest, and that counts as a move.
        const quint16 nx = quint16(qBound(1, c.x + bestDx, w - 1));
        const quint16 ny = quint16(qBound(1, c.y + bestDy, h - 1));
        if (nx != c.x || ny != c.y) {
            anyMoved = true;
            // Must run before c is overwritten, as it subtracts the old sides. With one point,
            // both neighbours are the point itself and the sum stays 0.
            if (n > 1)
                lengthSum += squaredDistance(nx, ny, p.x, p.y) + squaredDistance(nx, ny, q.x, q.y)
                    - squaredDistance(c, p) - squaredDistance(c, q);
        }
        c.x = nx;
        c.y = ny;
    }
    return anyMoved;
}

void removeSnakePoint(snakeState& s, int index)
{
    if (index < 0 || index >= s.count)
        return;
    for (int i = index; i < s.count - 1; ++i)
        s.points[i] = s.points[i + 1];
    --s.count;
    s.points[s.count] = SnakePoint();
}

// An index equal to count appends. A full table or a bad index returns false and changes nothing.
// The point is passed by value, so shifting the table cannot alter it.
bool insertSnakePoint(snakeState& s, int index, SnakePoint p)
{
    if (s.count >= effectiveLimit(s) || index < 0 || index > s.count)
        return false;
    for (int i = s.count; i > index; --i)
        s.points[i] = s.points[i - 1];
    s.points[index] = p;
    ++s.count;
    return true;
}

// When a partner j places ahead lies within distance, the j points after i go, partner included:
// if points 2 and 5 of ten are close, 3, 4 and 5 are removed. A gap exactly equal to distance
// counts as close.
void pruneCloseSnakePoints(snakeState& s, int distance)
{
    const qint64 limit = qint64(distance) * distance;
    for (int i = 0; i < s.count; ++i) {
        // Farthest partner first, so a loop that comes back near point i goes whole.
        for (int j = s.count / 2 + 1; j >= 1; --j) {
            const int k = (i + j) % s.count;
            if (squaredDistance(s.points[i], s.points[k]) > limit)
                continue;
            for (int r = 0; r < j && s.count > 0; ++r)
                removeSnakePoint(s, (i + 1) % s.count);
            break;
        }
    }
}

// Inserts midpoints until no side exceeds distance or the table is full. With 21, a side from 0 to
// 50 gains 25, then 12, then 37. For the closing side the midpoint is appended, which keeps the
// ring order.
void refineLongSnakeSegments(snakeState& s, int distance)
{
    const qint64 limit = qint64(distance) * distance;
    int i = 0;
    while (i < s.count) {
        const SnakePoint a = s.points[i];
        const SnakePoint b = s.points[(i + 1) % s.count];
        if (squaredDistance(a, b) > limit) {
            SnakePoint mid;
            mid.x = quint16((a.x + b.x) / 2);
            mid.y = quint16((a.y + b.y) / 2);
            if (insertSnakePoint(s, i + 1, mid))
                continue; // halve the same segment again until it is short enough
        }
        ++i;
    }
}

// Integer line drawing with both ends included; 0,0 to 4,2 gives 0,0 1,0 2,1 3,1 4,2. Ends are
// swapped so that the longer axis ascends, so pixels may come out from the second end to the
// first. False when the result refused a pixel.
bool rasteriseSnakeSegment(resultSnake& result, int x1, int y1, int x2, int y2)
{
    bool complete = true;
    auto put = [&](int x, int y) {
        if (!result.append(quint16(x), quint16(y)))
            complete = false;
    };
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int dx = x2 - x1;
    int dy = y2 - y1;
    if (std::abs(dy) <= std::abs(dx)) {
        int e = dx;
        int y = y1;
        for (int i = 0; i <= dx && complete; ++i) {
            put(x1 + i, y);
            e -= std::abs(2 * dy);
            if (e < 0) {
                y += dy > 0 ? 1 : -1;
                e += 2 * dx;
            }
        }
    } else {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        dx = x2 - x1;
        dy = y2 - y1;
        int e = dy;
        int x = x1;
        for (int i = 0; i <= dy && complete; ++i) {
            put(x, y1 + i);
            e -= std::abs(2 * dx);
            if (e < 0) {
                x += dx > 0 ? 1 : -1;
                e += 2 * dy;
            }
        }
    }
    return complete;
}

bool rasteriseSnake(const snakeState& s, resultSnake& result)
{
    bool complete = true;
    for (int i = 0; i < s.count; ++i) {
        const SnakePoint& a = s.points[i];
        const SnakePoint& b = s.points[(i + 1) % s.count];
        // The call stands before && so that each side is attempted even after an earlier one
        // failed.
        complete = rasteriseSnakeSegment(result, a.x, a.y, b.x, b.y) && complete;
    }
    return complete;
}

namespace
{

// Greedy iterations with clean-ups; answers the number of iterations that moved a point.
int iterateSnake(snakeState& s, bool cleanEveryIteration)
{
    int moved = 0;
    for (int i = 0; i < s.iterationLimit; ++i) {
        if (!snakeGreedyStep(s))
            break;
        ++moved;
        // With a period of 50 this cleans at iterations 3, 53, 103 and so on; a period of 1 to 3
        // never matches.
        const bool periodic = s.period > 0 && i % s.period == 3;
        if (cleanEveryIteration || periodic || i == s.iterationLimit - 1) {
            // Pruning comes first, so the gaps it opens are filled again by the refinement that
            // follows.
            pruneCloseSnakePoints(s, s.removalDistance);
            refineLongSnakeSegments(s, s.insertionDistance);
        }
    }
    return moved;
}

void finishSnake(snakeState& s, resultSnake& result, int moved)
{
    result.iterationCount = quint16(moved);
    result.controlCount = s.count;
    if (!rasteriseSnake(s, result))
        qWarning() << "Snake contour longer than" << ContourPointLimit << "pixels, truncated";
}

} // namespace

void runSnakeOn(snakeState& s, resultSnake& result, int radiusDivisor)
{
    // Set before seeding, which takes its point spacing from insertionDistance.
    s.removalDistance = 20;
    s.insertionDistance = 21;
    buildSnakeDistanceMap(s);
    seedSnakeEllipse(s, radiusDivisor);
    qDebug() << "Snake starting";
    result.seedCount = s.count;
    finishSnake(s, result, iterateSnake(s, false));
}

void runSnakeFromCentreOn(snakeState& s, resultSnake& result, int radiusDivisor, int centreX, int centreY)
{
    s.insertionDistance = 21;
    // Halves of a side just over 21 are about 10 long, above this removal distance, so the
    // clean-up after each iteration does not at once undo the midpoints of the one before.
    s.removalDistance = 8;
    buildSnakeDistanceMap(s);
    // A centre off the picture seeds nothing (see seedSnakeEllipse).
    const bool onPicture = centreX >= 0 && centreY >= 0 && centreX < sideOf(s.width) && centreY < sideOf(s.height);
    // Assigned after the distance map is built, since that step writes its own centre.
    // ContourPictureSide is never below the clamped width or height, so it marks a centre that
    // seeds nothing, and the result has no points.
    s.centreX = onPicture ? quint16(centreX) : quint16(ContourPictureSide);
    s.centreY = onPicture ? quint16(centreY) : quint16(ContourPictureSide);
    seedSnakeEllipse(s, radiusDivisor);
    result.seedCount = s.count;
    finishSnake(s, result, iterateSnake(s, true));
}

// The unused lock parameter makes callers show that they hold the engine. The image must already
// be in the state returned by resetSnake.
resultSnake runSnake(const SnakeLock&, int radiusDivisor)
{
    SnakeEngine& e = engine();
    runSnakeOn(e.state, e.result, radiusDivisor);
    return e.result;
}

resultSnake runSnakeFromCentre(const SnakeLock&, int radiusDivisor, int centreX, int centreY)
{
    SnakeEngine& e = engine();
    runSnakeFromCentreOn(e.state, e.result, radiusDivisor, centreX, centreY);
    return e.result;
}
