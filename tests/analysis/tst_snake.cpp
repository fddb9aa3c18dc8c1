/*
 * Checks the closed-contour search that outlines a tooth in a binary mask, first stage by stage
 * and then as a whole. Stage tests work on a private snakeState: load a mask, build the distance
 * map, seed an ellipse, then prune, refine, move or rasterise its points. Whole searches go
 * through automaticContour and contourFromClick, which share one state and hold a SnakeLock from
 * reset to result. Their contours are compared with an outline computed directly from the drawn
 * shape.
 */
#include "analysis/contour.h"
#include "analysis/snake.h"

#include <QtConcurrent>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using contour::MaskTable;

namespace
{

using Shape = std::function<bool(int, int)>;

// Writes every pixel, inside or not, so earlier content of the mask does not matter.
void drawShape(MaskTable& mask, const Shape& inside)
{
    for (int x = 0; x < ContourPictureSide; ++x)
        for (int y = 0; y < ContourPictureSide; ++y)
            mask.at(x, y) = inside(x, y) ? 255 : 0;
}

// The centre and radii are captured by value, because the returned function outlives this call.
// Pixels exactly on the ellipse count as inside.
Shape ellipse(double cx, double cy, double rx, double ry)
{
    return [=](int x, int y) {
        const double u = (x - cx) / rx;
        const double v = (y - cy) / ry;
        return u * u + v * v <= 1.0;
    };
}

// A crown whose axis bends: an ellipse sheared along a parabola (34 pixels at the ends).
Shape bentTooth()
{
    return [](int x, int y) {
        const double v = (y - 200) / 130.0;
        const double u = (x - 190 - 0.002 * (y - 200) * (y - 200)) / 75.0;
        return u * u + v * v <= 1.0;
    };
}

// A crown that narrows toward the gum: an egg, half-width 60 near the top and 110 near the bottom.
Shape taperedCrown()
{
    return [](int x, int y) {
        const double v = (y - 200) / 130.0;
        // The divisor stays positive over the whole picture: at y = 0, v is about -1.54 and the
        // half-width still about 46.
        const double u = (x - 200) / (85 + 25 * v);
        return u * u + v * v <= 1.0;
    };
}

// Allocated on the heap because the state holds several picture-sized tables, too much to put on a
// test's stack. The reset also wants a result to clear, which is thrown away here.
std::unique_ptr<snakeState> newState()
{
    std::unique_ptr<snakeState> s(new snakeState());
    resultSnake scratch;
    resetSnakeState(*s, scratch);
    return s;
}

// Any non-zero mask value becomes 255. Clearing the one-pixel frame gives a shape that runs off
// the picture a boundary along the edge, which it otherwise lacks.
void loadMask(snakeState& s, const MaskTable& mask, bool clearFrame)
{
    for (int x = 0; x < ContourPictureSide; ++x)
        for (int y = 0; y < ContourPictureSide; ++y) {
            const bool frame = x == 0 || y == 0 || x == ContourPictureSide - 1 || y == ContourPictureSide - 1;
            s.image[x][y] = mask.at(x, y) != 0 && !(clearFrame && frame) ? 255 : 0;
        }
}

void setWeights(snakeState& s, int continuity, int curvature, int distance, int edge, int iterations)
{
    s.continuityWeight = continuity;
    s.curvatureWeight = curvature;
    s.distanceWeight = distance;
    s.edgeWeight = edge;
    // The limit is stored in 16 bits, so larger iteration counts would wrap.
    s.iterationLimit = quint16(iterations);
}

// The automatic search as the capture pipeline runs it.
resultSnake automaticContour(const MaskTable& mask)
{
    // The lock is taken before the shared state is reset and held until the search returns, so no
    // other search can change the mask or weights in between. The result is returned by value and
    // stays usable after the lock is released.
    SnakeLock lock;
    snakeState& s = resetSnake(lock);
    loadMask(s, mask, false);
    setWeights(s, 100, 110, 200, 200, 200);
    return runSnake(lock, 5);
}

// The search from a click as the retouch dialog runs it (frame cleared).
resultSnake contourFromClick(const MaskTable& mask, int x, int y)
{
    SnakeLock lock;
    snakeState& s = resetSnake(lock);
    loadMask(s, mask, true);
    // The continuity weight is 110 here and 100 in the automatic search; the other weights are
    // equal.
    setWeights(s, 110, 110, 200, 200, 200);
    return runSnakeFromCentre(lock, 5, x, y);
}

// Pixels of the mask with a 4-neighbour outside it (the picture's edge counting as outside).
QVector<QPoint> trueOutline(const MaskTable& mask)
{
    QVector<QPoint> outline;
    const auto in = [&](int x, int y) {
        // The bounds are tested first, so mask.at is never called with a coordinate off the
        // picture.
        return x >= 0 && y >= 0 && x < ContourPictureSide && y < ContourPictureSide && mask.at(x, y) != 0;
    };
    for (int x = 0; x < ContourPictureSide; ++x)
        for (int y = 0; y < ContourPictureSide; ++y)
            if (in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1)))
                outline.append(QPoint(x, y));
    return outline;
}

double nearest(const QPoint& p, const QVector<QPoint>& set)
{
    // An empty set returns 1e9, which fails every tolerance instead of passing as a perfect match.
    double best = 1e9;
    for (const QPoint& q : set)
        best = std::min(best, std::hypot(double(p.x() - q.x()), double(p.y() - q.y())));
    return best;
}

QVector<QPoint> contourPixels(const resultSnake& r)
{
    QVector<QPoint> pts;
    // Only the first count entries belong to the contour; the array behind them is larger.
    for (int i = 0; i < r.count; ++i)
        pts.append(QPoint(r.points[i].x, r.points[i].y));
    return pts;
}

// Two equal points also pass, so a repeated pixel does not count as a gap.
bool eightConnected(const SnakePoint& a, const SnakePoint& b)
{
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
}

} // namespace

// Needed for the Shape column of the contour test; the macro must stand at global scope, after the
// alias it names.
Q_DECLARE_METATYPE(Shape)

class TestSnake : public QObject
{
    Q_OBJECT
private slots:
    void rasteriseSegment_data();
    void rasteriseSegment();
    void rasteriseTriangle();
    void rasteriseStopsAt2000();
    void seedCountFormula();
    void seedEllipse();
    void seedEllipseNearBorderDropsPoints();
    void distanceMapOfSquare();
    void distanceMapOfEmptyMask();
    void pruneRemovesEverythingBelowThreePoints_data();
    void pruneRemovesEverythingBelowThreePoints();
    void pruneCutsLoop();
    void refineSplitsLongSegments();
    void refineStopsAtLimit();
    void curvatureNeeds64Bits();
    void normaliseKeepsSignAndScale();
    void greedyStepAtPictureEdge_data();
    void greedyStepAtPictureEdge();
    void zeroIterationsRasterisesSeed();
    void automaticContourFollowsOutline_data();
    void automaticContourFollowsOutline();
    void maskTouchingBorder();
    void emptyMaskGivesNothing();
    void centreOutsideSquareStaysAtMiddle();
    void searchFromClick();
    void searchFromClickOffPicture();
    void searchesAreSerialised();
};

// The pixel count is the larger of the two extents plus one: (30, 40) to (10, 10) spans 20 by 30
// and gives 31. Pixels are listed in increasing order along the longer axis, whichever end is
// passed first, so first and last can be the reverse of a and b.
void TestSnake::rasteriseSegment_data()
{
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QPoint>("first");
    QTest::addColumn<QPoint>("last");

    QTest::newRow("horizontal") << QPoint(10, 10) << QPoint(30, 10) << 21 << QPoint(10, 10) << QPoint(30, 10);
    QTest::newRow("vertical") << QPoint(30, 10) << QPoint(30, 40) << 31 << QPoint(30, 10) << QPoint(30, 40);
    QTest::newRow("vertical reversed") << QPoint(30, 40) << QPoint(30, 10) << 31 << QPoint(30, 10) << QPoint(30, 40);
    QTest::newRow("steep from right") << QPoint(30, 40) << QPoint(10, 10) << 31 << QPoint(10, 10) << QPoint(30, 40);
    QTest::newRow("shallow down") << QPoint(0, 50) << QPoint(40, 30) << 41 << QPoint(0, 50) << QPoint(40, 30);
    QTest::newRow("diagonal") << QPoint(5, 5) << QPoint(15, 15) << 11 << QPoint(5, 5) << QPoint(15, 15);
    QTest::newRow("single pixel") << QPoint(7, 9) << QPoint(7, 9) << 1 << QPoint(7, 9) << QPoint(7, 9);
    QTest::newRow("picture corners") << QPoint(399, 399) << QPoint(0, 0) << 400 << QPoint(0, 0) << QPoint(399, 399);
}

void TestSnake::rasteriseSegment()
{
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QFETCH(int, pixels);
    QFETCH(QPoint, first);
    QFETCH(QPoint, last);

    resultSnake r;
    QVERIFY(rasteriseSnakeSegment(r, a.x(), a.y(), b.x(), b.y()));
    QCOMPARE(int(r.count), pixels);
    QCOMPARE(QPoint(r.points[0].x, r.points[0].y), first);
    QCOMPARE(QPoint(r.points[r.count - 1].x, r.points[r.count - 1].y), last);
    // Starts at 1 because each pixel is compared with the one before it.
    for (int i = 1; i < r.count; ++i)
        QVERIFY2(eightConnected(r.points[i - 1], r.points[i]), qPrintable(QString::number(i)));
}

void TestSnake::rasteriseTriangle()
{
    auto s = newState();
    s->points[0] = { 10, 10 };
    s->points[1] = { 30, 10 };
    s->points[2] = { 30, 40 };
    s->count = 3;
    resultSnake r;
    QVERIFY(rasteriseSnake(*s, r));
    // Each corner is listed twice, once per segment that meets there. The segments take entries 0
    // to 20, 21 to 51 and 52 to 82.
    QCOMPARE(int(r.count), 21 + 31 + 31);
    // The closing segment (30, 40) -> (10, 10) is drawn from (10, 10) upward in y.
    QCOMPARE(r.points[52], (SnakePoint { 10, 10 }));
    QCOMPARE(r.points[82], (SnakePoint { 30, 40 }));
    for (int i = 53; i < 83; ++i)
        QCOMPARE(int(r.points[i].y), int(r.points[i - 1].y) + 1);
}

void TestSnake::rasteriseStopsAt2000()
{
    // A zigzag across the picture would draw 20 x 400 pixels.
    auto s = newState();
    // Neighbouring points lie 399 apart in x, so each of the 20 closed segments asks for 400
    // pixels or 8000 in all, far beyond the limit.
    for (int i = 0; i < 20; ++i)
        s->points[s->count++] = { quint16(i % 2 ? 399 : 0), quint16(i) };
    resultSnake r;
    // Marker values, set so that a write past the end of the point list would show as a changed
    // field.
    r.seedCount = 11;
    r.controlCount = 22;
    r.iterationCount = 33;
    QVERIFY(!rasteriseSnake(*s, r));
    QCOMPARE(int(r.count), ContourPointLimit);
    // The fields after the list are untouched.
    QCOMPARE(int(r.seedCount), 11);
    QCOMPARE(int(r.controlCount), 22);
    QCOMPARE(int(r.iterationCount), 33);
    // A full list refuses further points instead of overwriting one.
    QVERIFY(!r.append(1, 1));
}

void TestSnake::seedCountFormula()
{
    for (int radius = 0; radius <= 400; ++radius)
        QCOMPARE(snakeSeedCount(radius, 21), 157 * radius / 525);
    // A spacing of 0 gives no points rather than a division by zero.
    QCOMPARE(snakeSeedCount(40, 0), 0);
}

void TestSnake::seedEllipse()
{
    // The distance map is not built here, so the centre has to be set by hand before seeding.
    MaskTable mask;
    drawShape(mask, ellipse(200, 200, 100, 100));
    auto s = newState();
    loadMask(*s, mask, false);
    s->centreX = 200;
    s->centreY = 200;
    seedSnakeEllipse(*s, 5);
    // Extents are 201 both ways: R = 40, n = floor(6.28 * 40 / 21) = 11.
    QCOMPARE(int(s->count), 11);
    // The first point lies at angle 0, R to the right of the centre: 200 + 40.
    QCOMPARE(s->points[0], (SnakePoint { 240, 200 }));
    for (int i = 0; i < s->count; ++i) {
        // The seed is half as tall again as it is wide, with half-axes of 40 and 60. One pixel is
        // 0.025 of the smaller axis, so the 5 % margin covers rounding to whole pixels.
        const double u = (s->points[i].x - 200) / 40.0;
        const double v = (s->points[i].y - 200) / 60.0;
        QVERIFY(std::fabs(std::sqrt(u * u + v * v) - 1.0) < 0.05);
    }
}

void TestSnake::seedEllipseNearBorderDropsPoints()
{
    MaskTable mask(255);
    auto s = newState();
    loadMask(*s, mask, false);
    // With R = 79 the seed would reach from x = -59 to 99. Points off the picture are dropped, not
    // moved to its edge, so fewer than 23 remain.
    s->centreX = 20;
    s->centreY = 200;
    seedSnakeEllipse(*s, 5);
    // Extents 398: R = 79, n = 23, but the left half of the ellipse lies off the picture.
    QVERIFY(s->count > 0);
    QVERIFY(s->count < 23);
    for (int i = 0; i < s->count; ++i)
        QVERIFY(s->points[i].x < 400 && s->points[i].y < 400);
}

void TestSnake::distanceMapOfSquare()
{
    MaskTable mask;
    drawShape(mask, [](int x, int y) { return x >= 100 && x <= 299 && y >= 100 && y <= 299; });
    auto s = newState();
    loadMask(*s, mask, false);
    buildSnakeDistanceMap(*s);

    // Pixels on both sides of a transition count as edge, the last outside as well as the first
    // inside. Distances are therefore measured from 100 when inside and from 99 when outside.
    QCOMPARE(s->edgeMap[100][200], 65535);
    QCOMPARE(s->edgeMap[99][200], 65535);
    QCOMPARE(s->edgeMap[101][200], 0);
    QCOMPARE(s->distanceMap[100][200], 0);
    QCOMPARE(s->distanceMap[99][200], 0);
    QCOMPARE(s->distanceMap[150][200], 50);
    QCOMPARE(s->distanceMap[49][200], 50);
    // A diagonal step costs 4/3 of a straight one, so 99 of them give 132.
    QCOMPARE(s->distanceMap[0][0], (4 * 99) / 3); // diagonal to the corner pixel (99, 99)
    QCOMPARE(s->distanceMap[200][200], 99);
    // The first pixel (in x, then y order) of the largest distance.
    QCOMPARE(int(s->centreX), 199);
    QCOMPARE(int(s->centreY), 199);
}

void TestSnake::distanceMapOfEmptyMask()
{
    auto s = newState();
    buildSnakeDistanceMap(*s);
    // Without any edge every distance is 0, and no pixel can beat the starting centre, which stays
    // at (200, 200).
    QCOMPARE(s->distanceMap[0][0], 0);
    QCOMPARE(s->distanceMap[200][200], 0);
    QCOMPARE(s->edgeMap[200][200], 0);
    QCOMPARE(int(s->centreX), 200);
    QCOMPARE(int(s->centreY), 200);
}

void TestSnake::pruneRemovesEverythingBelowThreePoints_data()
{
    QTest::addColumn<int>("points");
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
}

void TestSnake::pruneRemovesEverythingBelowThreePoints()
{
    QFETCH(int, points);
    auto s = newState();
    // The points are 50 apart, well over the limit of 20, so it is their number and not their
    // distance that empties the list.
    for (int i = 0; i < points; ++i)
        s->points[s->count++] = { quint16(100 + 50 * i), 100 };
    pruneCloseSnakePoints(*s, 20);
    QCOMPARE(int(s->count), 0);
    // A step on an empty contour reports no movement, so a caller looping until nothing moves will
    // stop.
    QVERIFY(!snakeGreedyStep(*s));
}

void TestSnake::pruneCutsLoop()
{
    // 0 (100,100) -> 1 (140,100) -> 2 (140,140) -> 3 (105,102): the loop 1..3 comes back near 0.
    auto s = newState();
    // Points 0 and 3 are about 5.4 apart, under the limit of 8. Points 1 to 3 are cut and point 0
    // stays, joined directly to the former point 4.
    const SnakePoint pts[] = { { 100, 100 }, { 140, 100 }, { 140, 140 }, { 105, 102 }, { 60, 200 }, { 30, 150 } };
    for (const SnakePoint& p : pts)
        s->points[s->count++] = p;
    pruneCloseSnakePoints(*s, 8);
    QCOMPARE(int(s->count), 3);
    QCOMPARE(s->points[0], (SnakePoint { 100, 100 }));
    QCOMPARE(s->points[1], (SnakePoint { 60, 200 }));
    QCOMPARE(s->points[2], (SnakePoint { 30, 150 }));
    QCOMPARE(s->points[3], SnakePoint()); // freed entries are cleared
}

void TestSnake::refineSplitsLongSegments()
{
    auto s = newState();
    s->points[s->count++] = { 100, 100 };
    s->points[s->count++] = { 200, 100 };
    refineLongSnakeSegments(*s, 21);
    // Each 100-pixel side is halved down to 12 or 13 pixels: 8 segments each way.
    QCOMPARE(int(s->count), 16);
    for (int i = 0; i < s->count; ++i) {
        // The modulo brings in the closing side from the last point back to the first.
        const SnakePoint a = s->points[i], b = s->points[(i + 1) % s->count];
        QVERIFY(std::abs(a.x - b.x) <= 21);
        QCOMPARE(int(a.y), 100);
    }
}

void TestSnake::refineStopsAtLimit()
{
    auto s = newState();
    // There is room for one more point only. The first split uses it, and refinement has to stop
    // even though the segments are still longer than 21.
    s->limit = 3;
    s->points[s->count++] = { 100, 100 };
    s->points[s->count++] = { 200, 100 };
    refineLongSnakeSegments(*s, 21);
    QCOMPARE(int(s->count), 3);
    QVERIFY(!insertSnakePoint(*s, 1, { 1, 1 }));
}

// The energy is largest where the contour turns sharply over a short distance, as with neighbours
// one pixel away at a right angle. 2e12 is about a thousand times the 32-bit limit.
void TestSnake::curvatureNeeds64Bits()
{
    // Neighbours one pixel away: u = -1e6 per axis, u^2 + u^2 = 2e12.
    QCOMPARE(curvatureEnergy(10, 10, { 11, 10 }, { 10, 11 }), Q_INT64_C(2000000000000));
    // Far neighbours: a x b is about 1e10, past 32 bits, and the term vanishes.
    QCOMPARE(curvatureEnergy(0, 0, { 300, 0 }, { 0, 300 }), Q_INT64_C(0));
    // The previous point coincides with the candidate, so its distance is 0. The energy is then
    // defined as 0, which avoids dividing by that distance.
    QCOMPARE(curvatureEnergy(10, 10, { 10, 10 }, { 12, 10 }), Q_INT64_C(0));
}

void TestSnake::normaliseKeepsSignAndScale()
{
    // Energies of very different size are brought to a common small scale before they are
    // weighted. Here 2e12 becomes 50 and its negative -50.
    qint64 grid[3][3] = { { Q_INT64_C(2000000000000), 0, 0 }, { 0, -Q_INT64_C(2000000000000), 0 }, { 0, 0, 0 } };
    normaliseEnergyGrid(grid);
    QCOMPARE(grid[0][0], Q_INT64_C(50));
    QCOMPARE(grid[1][1], Q_INT64_C(-50));
    // A grid without any variation has nothing to scale by and must stay 0 instead of dividing by
    // zero.
    qint64 zero[3][3] = {};
    normaliseEnergyGrid(zero);
    QCOMPARE(zero[2][2], Q_INT64_C(0));
}

void TestSnake::greedyStepAtPictureEdge_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QPoint>("expected");
    QTest::addColumn<bool>("moves");
    // A point on the edge of a mask that fills the picture: its off-picture
    // candidates are skipped, the others all cost the same, so the first one
    // visited wins and is clamped back into 1..399.
    QTest::newRow("left edge") << QPoint(0, 200) << QPoint(1, 199) << true;
    QTest::newRow("right edge") << QPoint(399, 200) << QPoint(398, 199) << true;
    QTest::newRow("top-left corner") << QPoint(0, 0) << QPoint(1, 1) << true;
    QTest::newRow("bottom-right corner") << QPoint(399, 399) << QPoint(398, 398) << true;
    // The first candidate (0, 0) wins and is clamped to (1, 1), where the point already was.
    // Movement is judged after clamping; otherwise such a point would count as moving on every
    // step.
    QTest::newRow("clamped back in place") << QPoint(1, 1) << QPoint(1, 1) << false;
}

void TestSnake::greedyStepAtPictureEdge()
{
    QFETCH(QPoint, point);
    QFETCH(QPoint, expected);
    QFETCH(bool, moves);

    MaskTable mask(255);
    auto s = newState();
    loadMask(*s, mask, false);
    // The mask has no transition, so the distance map is 0 everywhere. Together with the zero
    // continuity and curvature weights this makes all candidates on the picture cost the same.
    buildSnakeDistanceMap(*s);
    setWeights(*s, 0, 0, 200, 200, 1);
    s->points[0] = { quint16(point.x()), quint16(point.y()) };
    s->count = 1;
    QCOMPARE(snakeGreedyStep(*s), moves);
    QCOMPARE(QPoint(s->points[0].x, s->points[0].y), expected);
}

void TestSnake::zeroIterationsRasterisesSeed()
{
    MaskTable mask;
    drawShape(mask, ellipse(200, 200, 100, 100));
    auto s = newState();
    resultSnake r;
    resetSnakeState(*s, r);
    loadMask(*s, mask, false);
    // With an iteration limit of 0 the points are seeded and rasterised but not moved, so the seed
    // and control counts agree.
    setWeights(*s, 100, 110, 200, 200, 0);
    runSnakeOn(*s, r, 5);
    QCOMPARE(int(r.iterationCount), 0);
    QCOMPARE(int(r.seedCount), 11);
    QCOMPARE(int(r.controlCount), 11);
    // Eleven segments, each listing both of its ends.
    QVERIFY(r.count > 22);
    // Each control point is an end of a segment, so it must appear among the contour's pixels
    // exactly.
    for (int i = 0; i < s->count; ++i) {
        bool listed = false;
        for (int k = 0; k < r.count && !listed; ++k)
            listed = r.points[k] == s->points[i];
        QVERIFY(listed);
    }
}

void TestSnake::automaticContourFollowsOutline_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<double>("tolerance");

    QTest::newRow("round") << ellipse(200, 200, 100, 100) << 3.0;
    QTest::newRow("tall ellipse") << ellipse(200, 210, 80, 140) << 3.0;
    QTest::newRow("wide ellipse off centre") << ellipse(170, 230, 130, 90) << 3.0;
    QTest::newRow("small ellipse") << ellipse(220, 190, 45, 60) << 4.0;
    QTest::newRow("bent tooth") << bentTooth() << 3.0;
    QTest::newRow("tapered crown") << taperedCrown() << 3.0;
}

// The distance is measured both ways, since one direction alone can hide an error: a short arc
// lying on the outline would pass the first and fail the second. The way back is allowed twice the
// tolerance, because control points are joined by straight segments that cut curves.
void TestSnake::automaticContourFollowsOutline()
{
    QFETCH(Shape, shape);
    QFETCH(double, tolerance);

    MaskTable mask;
    drawShape(mask, shape);
    const resultSnake r = automaticContour(mask);
    QVERIFY2(r.count > 100, qPrintable(QString::number(r.count)));
    QVERIFY(r.seedCount > 0);
    QVERIFY(r.iterationCount > 0);

    const QVector<QPoint> outline = trueOutline(mask);
    const QVector<QPoint> found = contourPixels(r);
    double worstOnContour = 0;
    for (const QPoint& p : found)
        worstOnContour = std::max(worstOnContour, nearest(p, outline));
    double worstOnOutline = 0;
    for (const QPoint& p : outline)
        worstOnOutline = std::max(worstOnOutline, nearest(p, found));
    qDebug() << "pixels" << r.count << "control points" << r.controlCount << "iterations" << r.iterationCount
             << "contour to outline" << worstOnContour << "outline to contour" << worstOnOutline;
    QVERIFY2(worstOnContour <= tolerance, qPrintable(QString::number(worstOnContour)));
    QVERIFY2(worstOnOutline <= 2 * tolerance, qPrintable(QString::number(worstOnOutline)));

    // The tooth mask built from it covers the shape.
    MaskTable tooth;
    QVERIFY(contour::getSnakeMask(tooth.rows(), r));
    int both = 0, either = 0;
    for (int x = 0; x < ContourPictureSide; ++x)
        for (int y = 0; y < ContourPictureSide; ++y) {
            // Each comparison adds 0 or 1, so the two sums are the areas of the intersection and
            // the union. Their ratio falls both when the contour leaks out and when it misses part
            // of the shape.
            both += mask.at(x, y) && tooth.at(x, y);
            either += mask.at(x, y) || tooth.at(x, y);
        }
    QVERIFY2(double(both) / either > 0.95, qPrintable(QString::number(double(both) / either)));
}

void TestSnake::maskTouchingBorder()
{
    // A crown cut by the bottom edge of the picture.
    MaskTable mask;
    // The ellipse would reach down to y = 480 and is cut at 399.
    drawShape(mask, ellipse(200, 330, 110, 150));

    // The automatic search sees no boundary along the edge: its contour stays
    // inside the crown, short of the edge.
    const resultSnake automatic = automaticContour(mask);
    QVERIFY(automatic.count > 100);
    MaskTable tooth;
    QVERIFY(contour::getSnakeMask(tooth.rows(), automatic));
    int both = 0;
    for (int x = 0; x < ContourPictureSide; ++x)
        for (int y = 0; y < ContourPictureSide; ++y)
            both += mask.at(x, y) && tooth.at(x, y);
    const int toothArea = tooth.countOf(255), maskArea = mask.countOf(255);
    qDebug() << "inside" << double(both) / toothArea << "covered" << double(both) / maskArea;
    // Two separate shares: nearly all of the found tooth must lie in the crown, while the crown
    // may be missing up to 15 % near the edge.
    QVERIFY(double(both) / toothArea > 0.98);
    QVERIFY(double(both) / maskArea > 0.85);

    // With the frame cleared, as the retouch dialog searches, the edge is a
    // boundary and the contour follows it too.
    const resultSnake fromClick = contourFromClick(mask, 200, 320);
    QVERIFY(fromClick.count > 100);
    MaskTable framed;
    // Copies all but the outermost pixels, the same frame that loadMask clears. The expected
    // outline therefore runs along y = 398 at the cut.
    for (int x = 1; x < ContourPictureSide - 1; ++x)
        for (int y = 1; y < ContourPictureSide - 1; ++y)
            framed.at(x, y) = mask.at(x, y);
    const QVector<QPoint> outline = trueOutline(framed);
    // The two sharp corners where the crown meets the edge are cut by a few pixels.
    double worst = 0;
    int close = 0;
    for (int i = 0; i < fromClick.count; ++i) {
        QVERIFY(fromClick.points[i].x < 400 && fromClick.points[i].y < 400);
        const double d = nearest(QPoint(fromClick.points[i].x, fromClick.points[i].y), outline);
        worst = std::max(worst, d);
        close += d <= 2.0;
    }
    qDebug() << "from a click: contour to outline" << worst << "within 2 pixels" << double(close) / fromClick.count;
    QVERIFY2(worst <= 6.0, qPrintable(QString::number(worst)));
    QVERIFY(double(close) / fromClick.count > 0.95);
}

void TestSnake::emptyMaskGivesNothing()
{
    const resultSnake r = automaticContour(MaskTable());
    // All counts must be 0 and not just the pixel count, so no trace of an earlier search in the
    // shared state may remain.
    QCOMPARE(int(r.count), 0);
    QCOMPARE(int(r.seedCount), 0);
    QCOMPARE(int(r.controlCount), 0);
    QCOMPARE(int(r.iterationCount), 0);
}

void TestSnake::centreOutsideSquareStaysAtMiddle()
{
    // No mask pixel in 101..299: the seed stays at (200, 200), where the mask is empty.
    MaskTable mask;
    // The shape spans 10 to 90 both ways, so it lies wholly outside the square in which the centre
    // is looked for.
    drawShape(mask, ellipse(50, 50, 40, 40));
    auto s = newState();
    loadMask(*s, mask, false);
    buildSnakeDistanceMap(*s);
    QCOMPARE(int(s->centreX), 200);
    QCOMPARE(int(s->centreY), 200);
    QCOMPARE(int(automaticContour(mask).count), 0);
}

void TestSnake::searchFromClick()
{
    // Two teeth; a click inside the right one outlines that one.
    MaskTable mask;
    // The teeth cover x = 40 to 180 and 220 to 360. A contour that strayed to the left one would
    // be at least 40 pixels from the outline below, far over the 3 allowed.
    drawShape(mask, [](int x, int y) { return ellipse(110, 200, 70, 110)(x, y) || ellipse(290, 200, 70, 110)(x, y); });
    const resultSnake r = contourFromClick(mask, 290, 200);
    QVERIFY(r.count > 100);
    MaskTable right;
    drawShape(right, ellipse(290, 200, 70, 110));
    const QVector<QPoint> outline = trueOutline(right);
    for (int i = 0; i < r.count; ++i)
        QVERIFY(nearest(QPoint(r.points[i].x, r.points[i].y), outline) <= 3.0);
}

void TestSnake::searchFromClickOffPicture()
{
    SnakeLock lock;
    snakeState& s = resetSnake(lock);
    // The mask is full, so the empty result can only come from the position of the click and not
    // from a missing shape.
    std::memset(s.image, 255, sizeof s.image);
    setWeights(s, 110, 110, 200, 200, 200);
    const resultSnake r = runSnakeFromCentre(lock, 5, 450, -3);
    QCOMPARE(int(r.count), 0);
    QCOMPARE(int(r.seedCount), 0);
}

void TestSnake::searchesAreSerialised()
{
    // The same searches run from several threads at once must give what they give alone.
    const QVector<Shape> shapes
        = { ellipse(200, 200, 100, 100), bentTooth(), taperedCrown(), ellipse(220, 190, 45, 60) };
    QVector<std::shared_ptr<MaskTable>> masks;
    QVector<resultSnake> alone;
    for (const Shape& shape : shapes) {
        masks.append(std::make_shared<MaskTable>());
        drawShape(*masks.last(), shape);
        // These reference results are computed one after another, before any thread is started.
        alone.append(automaticContour(*masks.last()));
    }
    QVector<int> jobs;
    // Twelve jobs, each shape three times, with different shapes next to each other so that a
    // mix-up of their state would change a result.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < masks.size(); ++i)
            jobs.append(i);
    QVector<QFuture<bool>> runs;
    for (int i : jobs)
        runs.append(QtConcurrent::run([&, i] { return automaticContour(*masks.at(i)) == alone.at(i); }));
    // result() blocks until that search has finished.
    for (QFuture<bool>& run : runs)
        QVERIFY(run.result());
}

QTEST_GUILESS_MAIN(TestSnake)
#include "tst_snake.moc"
