/*
 * Checks the cutting of a tooth mask into numbered zones, the reduction of those zones and the
 * test of which zonings are possible, on 400 by 400 maps. A test builds a contour by drawing it or
 * from a synthetic tooth, fills it into a mask of 0 and 255, passes both with a gum mask to the
 * zoning functions, and compares the resulting map with values worked out from the geometry. Map
 * values serve as zone ids, band times ten plus column, with 0 for background and cut lines and
 * 255 for tooth left unzoned. The map helpers at the top reduce a map to its distinct values, or
 * to counts and mean positions per value. Tests share no state, so they can run alone or in
 * another order.
 */
#include "analysis/image.h"
#include "analysis/zoning.h"
#include "tst_zoning_fixture.h"

#include <QtTest>

#include <map>
#include <memory>
#include <set>

using zoning::ZoneMap;

// QTest keeps column values in QVariant, so the enum must be a declared metatype before addColumn
// and QFETCH can use it.
Q_DECLARE_METATYPE(synth::GumEnd)

namespace
{

// Running totals for one map value. minY and maxY start just outside the 0 to 399 range, so the
// first pixel replaces both. The means are -1, not a division by zero, when nothing was counted.
struct ZoneStats {
    int count = 0;
    qint64 sumX = 0;
    qint64 sumY = 0;
    int minY = 400;
    int maxY = -1;
    double meanX() const { return count ? double(sumX) / count : -1; }
    double meanY() const { return count ? double(sumY) / count : -1; }
};

// Groups the pixels by map value in one pass. Background 0 gets an entry like a zone does, and a
// value that does not occur has no entry, so at() on the result throws for a missing zone.
std::map<int, ZoneStats> statsOf(const ZoneMap& map)
{
    std::map<int, ZoneStats> stats;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            ZoneStats& s = stats[map.at(x, y)];
            ++s.count;
            s.sumX += x;
            s.sumY += y;
            s.minY = qMin(s.minY, y);
            s.maxY = qMax(s.maxY, y);
        }
    return stats;
}

// The distinct values found, including 0 and 255. Comparing this set exactly therefore catches an
// extra or leftover value as well as a missing zone.
std::set<int> valuesOf(const ZoneMap& map)
{
    std::set<int> values;
    for (const auto& kv : statsOf(map))
        values.insert(kv.first);
    return values;
}

synth::ToothScene sceneWithGum(synth::GumEnd gum)
{
    synth::ToothScene scene;
    scene.gum = gum;
    return scene;
}

} // namespace

class TestZoning : public QObject
{
    Q_OBJECT
private slots:
    void cutsGiveTheirZones_data();
    void cutsGiveTheirZones();
    void otherModesGiveClearedMask_data();
    void otherModesGiveClearedMask();
    void emptyContourGivesEmptyMap();
    void axisMissingTheMaskLeavesMapUncut();
    void orientation_data();
    void orientation();
    void collarAtTheGumEnd_data();
    void collarAtTheGumEnd();
    void collarDepth_data();
    void collarDepth();
    void collarFailsWhenSeedOutsideTooth();
    void wholeTooth();
    void wholeToothOfTinyContourIsEmpty();
    void wholeToothOfBentContourStaysInside();
    void nineZonesOfNarrowToothMissMiddleColumn();
    void reduceShrinksAboutBorderCentre();
    void reduceByHundredKeepsZonesDropsRest();
    void reduceRefusesFactorBelowHundred();
    void reduceBentZoneDoesNotFloodBackground();
    void validZonings_data();
    void validZonings();
    void slotsOfImage();
};

void TestZoning::cutsGiveTheirZones_data()
{
    QTest::addColumn<synth::GumEnd>("gum");
    QTest::addColumn<int>("nbzones");
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("columns");
    // Each zone count is bands times columns, for instance 6 = 3 x 2. Both gum ends are run
    // because the numbering starts from the gum.
    for (const auto& gum : { std::make_pair(synth::GumEnd::LowY, "gum at low y"),
             std::make_pair(synth::GumEnd::HighY, "gum at high y") }) {
        QTest::addRow("2 zones, %s", gum.second) << gum.first << 2 << 2 << 1;
        QTest::addRow("3 zones, %s", gum.second) << gum.first << 3 << 3 << 1;
        QTest::addRow("4 zones, %s", gum.second) << gum.first << 4 << 2 << 2;
        QTest::addRow("6 zones, %s", gum.second) << gum.first << 6 << 3 << 2;
        QTest::addRow("9 zones, %s", gum.second) << gum.first << 9 << 3 << 3;
    }
}

void TestZoning::cutsGiveTheirZones()
{
    QFETCH(synth::GumEnd, gum);
    QFETCH(int, nbzones);
    QFETCH(int, bands);
    QFETCH(int, columns);

    ToothFixture t(sceneWithGum(gum));
    // Guards against a fixture that produced hardly any contour, which would make the failures
    // below misleading.
    QVERIFY(t.contour.count > 100);
    ZoneMap map = zoning::coupeOrientable(t.maskDent.rows(), t.contour, nbzones, t.gum.rows());

    // For 6 zones the loops give 11, 12, 21, 22, 31 and 32, next to the 0 of the background and
    // cut lines.
    std::set<int> expected = { 0 };
    for (int b = 1; b <= bands; ++b)
        for (int c = 1; c <= columns; ++c)
            expected.insert(b * 10 + c);
    QCOMPARE(valuesOf(map), expected); // every zone present, no tooth pixel left at 255

    // Zones lie on the tooth; a tooth pixel off a zone lies on a cut line.
    zoning::ToothAxis axis;
    // The axis is found again from the same mask and contour, so that the expected cut positions
    // can be derived here without reading them from the map.
    QVERIFY(zoning::findToothAxis(t.maskDent.rows(), t.contour, &axis));
    const int h = axis.lastY - axis.firstY;
    // The second cut is twice the rounded third, not a rounded two thirds. With h = 290 the cuts
    // lie 96 and 192 below firstY, while 2 * 290 / 3 would give 193.
    std::set<int> cutRows;
    if (bands == 2)
        cutRows = { axis.firstY + h / 2 };
    else
        cutRows = { axis.firstY + h / 3, axis.firstY + 2 * (h / 3) };
    int xmin = 400, xmax = -1;
    for (int i = 0; i < t.contour.count; ++i) {
        xmin = qMin<int>(xmin, t.contour.points[i].x);
        xmax = qMax<int>(xmax, t.contour.points[i].x);
    }
    // Stays empty for a single column, so only cut rows can then excuse a zero on the tooth. Three
    // columns are cut a sixth of the contour's width to either side of the barycentre, not at
    // thirds of the bounding box.
    std::set<int> cutColumns;
    if (columns == 2)
        cutColumns = { axis.baryX };
    if (columns == 3)
        cutColumns = { axis.baryX - (xmax - xmin) / 6, axis.baryX + (xmax - xmin) / 6 };
    // Checks both directions: a zoned pixel must be tooth, and an unzoned tooth pixel must be on a
    // cut. The one-pixel frame is left out of the second check because the cutting clears it.
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            const int v = map.at(x, y);
            const bool frame = x == 0 || y == 0 || x == 399 || y == 399;
            if (v != 0)
                QVERIFY2(t.maskDent.at(x, y) == 255 && !frame, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            else if (t.maskDent.at(x, y) == 255 && !frame)
                QVERIFY2(cutRows.count(y) || cutColumns.count(x), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    // A cut row is zero across the full width of the map, so bands cannot touch each other
    // anywhere.
    for (int y : cutRows)
        for (int x = 0; x < 400; ++x)
            QCOMPARE(int(map.at(x, y)), 0);

    // Band 1 at the gum end; column 1 on the left for a gum at low y, on the right otherwise.
    const auto stats = statsOf(map);
    // Moving the gum to the other end turns the numbering by half a turn, so band order and column
    // order both reverse. The set comparison above has already returned if an id is missing, so
    // the at() calls find their entries.
    const bool gumAtLowY = gum == synth::GumEnd::LowY;
    for (int c = 1; c <= columns; ++c)
        for (int b = 1; b < bands; ++b) {
            const double y1 = stats.at(b * 10 + c).meanY(), y2 = stats.at((b + 1) * 10 + c).meanY();
            QVERIFY2(gumAtLowY ? y1 < y2 : y1 > y2, qPrintable(QStringLiteral("band %1 column %2").arg(b).arg(c)));
        }
    for (int b = 1; b <= bands; ++b)
        for (int c = 1; c < columns; ++c) {
            const double x1 = stats.at(b * 10 + c).meanX(), x2 = stats.at(b * 10 + c + 1).meanX();
            QVERIFY2(gumAtLowY ? x1 < x2 : x1 > x2, qPrintable(QStringLiteral("band %1 column %2").arg(b).arg(c)));
        }
}

void TestZoning::otherModesGiveClearedMask_data()
{
    QTest::addColumn<int>("nbzones");
    // Zone counts without a cut of their own. 0 is not among them because it asks for the collar.
    for (int n : { 1, 5, 7, 8, -1, 10 })
        QTest::addRow("%d", n) << n;
}

void TestZoning::otherModesGiveClearedMask()
{
    QFETCH(int, nbzones);
    const resultSnake contour = rectangleContour(100, 80, 300, 350);
    ZoneMap mask(maskOf(contour));
    for (int i = 0; i < 400; ++i) // the frame holds tooth too, and must come out cleared
        mask[i][0] = mask[0][i] = mask[i][399] = mask[399][i] = 255;
    ZoneMap gum;
    // 255 marks a pixel without gum, so this mask holds no gum at all.
    gum.fill(255);
    const ZoneMap map = zoning::coupeOrientable(mask.rows(), contour, nbzones, gum.rows());
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            const bool frame = x == 0 || y == 0 || x == 399 || y == 399;
            QCOMPARE(int(map.at(x, y)), frame ? 0 : int(mask.at(x, y)));
        }
}

void TestZoning::emptyContourGivesEmptyMap()
{
    // The mask is full tooth, yet the result must be empty: without a contour the mask is not even
    // copied through.
    ZoneMap mask;
    mask.fill(255);
    const ZoneMap map = zoning::coupeOrientable(mask.rows(), resultSnake(), 3, mask.rows());
    QCOMPARE(int(*std::max_element(map.data(), map.data() + CapturePixels)), 0);
}

void TestZoning::axisMissingTheMaskLeavesMapUncut()
{
    // The contour's barycentre column (x = 100) does not meet the mask at x 250..350.
    const resultSnake contour = rectangleContour(50, 100, 150, 300);
    const ZoneMap mask = maskOf(rectangleContour(250, 100, 350, 300));
    ZoneMap gum;
    gum.fill(255);
    // Must be registered before the call that logs it. QTest also fails the test if the message
    // never comes, so this checks that the miss is reported.
    QTest::ignoreMessage(QtDebugMsg, "Zoning : the tooth axis misses the mask, zones not cut");
    // The const_cast only gives access to rows(); mask is the reference for the comparison below
    // and must stay unchanged. It lies clear of the frame, so the clearing of the frame makes no
    // difference here.
    const ZoneMap map = zoning::coupeOrientable(const_cast<ZoneMap&>(mask).rows(), contour, 3, gum.rows());
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            QCOMPARE(map.at(x, y), mask.at(x, y));
}

void TestZoning::orientation_data()
{
    QTest::addColumn<int>("removedAtFirstEnd");
    QTest::addColumn<int>("removedAtOtherEnd");
    QTest::addColumn<int>("lastY");
    QTest::addColumn<int>("orientation");
    // The result is 0 only when strictly more pixels are removed on the first line; a tie, or
    // nothing removed, gives 2. The 11 against 10 row checks that a lead of one is enough, with
    // the other line on the map's last row.
    QTest::newRow("more at the first end") << 30 << 10 << 300 << 0;
    QTest::newRow("tie") << 20 << 20 << 300 << 2;
    QTest::newRow("more at the other end") << 5 << 40 << 300 << 2;
    QTest::newRow("none anywhere") << 0 << 0 << 300 << 2;
    QTest::newRow("one more at the first end") << 11 << 10 << 399 << 0;
}

void TestZoning::orientation()
{
    QFETCH(int, removedAtFirstEnd);
    QFETCH(int, removedAtOtherEnd);
    QFETCH(int, lastY);
    QFETCH(int, orientation);
    const int firstY = 100;
    ZoneMap detourage;
    detourage.fill(255);
    // The two lines are thinned with different spacing and from opposite sides, so only the number
    // of removed pixels can decide. 30 pixels reach x = 87 here, and 40 reach down to x = 321 on
    // the other line.
    for (int x = 0; x < removedAtFirstEnd; ++x)
        detourage[x * 3][firstY] = 0;
    for (int x = 0; x < removedAtOtherEnd; ++x)
        detourage[399 - x * 2][lastY] = 0;
    // Removed pixels off both lines count for nothing.
    for (int x = 0; x < 400; ++x)
        detourage[x][firstY + 1] = detourage[x][lastY - 1] = 0;
    // Only the line across the first end is passed; the expected results need the row at lastY to
    // be counted as well.
    QVector<QPoint> perpendicular;
    for (int x = 0; x < 400; ++x)
        perpendicular << QPoint(x, firstY);
    QCOMPARE(zoning::detectionSensDent(200, firstY, 200, lastY, zoning::SlopeConstant, perpendicular, detourage.rows()),
        orientation);
}

void TestZoning::collarAtTheGumEnd_data()
{
    QTest::addColumn<synth::GumEnd>("gum");
    QTest::newRow("gum at low y") << synth::GumEnd::LowY;
    QTest::newRow("gum at high y") << synth::GumEnd::HighY;
}

void TestZoning::collarAtTheGumEnd()
{
    QFETCH(synth::GumEnd, gum);
    ToothFixture t(sceneWithGum(gum));
    // The collar is cut from the whole-tooth map, whose tooth pixels hold 11 instead of the 255 of
    // a plain mask.
    ZoneMap whole = zoning::coupe1zonesV2(t.contour);
    const ZoneMap collar = zoning::coupeOrientable(whole.rows(), t.contour, 0, t.gum.rows());
    QCOMPARE(valuesOf(collar), (std::set<int> { 0, 11 }));

    zoning::ToothAxis axis;
    QVERIFY(zoning::findToothAxis(whole.rows(), t.contour, &axis));
    const int h = axis.lastY - axis.firstY;
    // The set comparison above ensures that 11 is present.
    const ZoneStats s = statsOf(collar).at(11);
    QVERIFY(s.count > 200);
    if (gum == synth::GumEnd::LowY) {
        // From the tooth's gum end down to the limit line a third of the way along (grown by one).
        QVERIFY(s.minY >= axis.firstY - 1);
        QVERIFY(s.maxY <= axis.firstY + h / 3 + 1);
    } else {
        QVERIFY(s.minY >= axis.firstY + 2 * h / 3 - 1);
        QVERIFY(s.maxY <= axis.lastY + 1);
    }
    // The band follows the contour: it never reaches the tooth's middle column far from the end.
    const int depth = zoning::collarDepth(h, zoning::SlopeConstant);
    for (int y = 0; y < 400; ++y) {
        const int fromEnd = gum == synth::GumEnd::LowY ? y - axis.firstY : axis.lastY - y;
        if (fromEnd > depth + 1)
            QCOMPARE(int(collar.at(axis.baryX, y)), 0);
    }
}

void TestZoning::collarDepth_data()
{
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("depth");
    // The rows agree with counting the 16-pixel steps that stay strictly below the length. Ten
    // steps reach 160, so 160 gives 9 and 161 gives 10; 18 steps make 288, which fits 290. Lengths
    // up to 16 give 0, never a negative depth.
    QTest::newRow("160") << 160.0 << 9;
    QTest::newRow("161") << 161.0 << 10;
    QTest::newRow("175") << 175.0 << 10;
    QTest::newRow("16") << 16.0 << 0;
    QTest::newRow("15") << 15.0 << 0;
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("290") << 290.0 << 18;
}

void TestZoning::collarDepth()
{
    QFETCH(double, length);
    QFETCH(int, depth);
    QCOMPARE(zoning::collarDepth(length, zoning::SlopeConstant), depth);
}

void TestZoning::collarFailsWhenSeedOutsideTooth()
{
    const resultSnake contour = rectangleContour(100, 80, 300, 350);
    ZoneMap mask = maskOf(contour);
    zoning::ToothAxis axis;
    QVERIFY(zoning::findToothAxis(mask.rows(), contour, &axis));
    ZoneMap gum;
    gum.fill(255);
    ZoneMap out;
    // A value that is no zone id shows that a failed collar still clears the output and does not
    // leave old content behind.
    out.fill(77);
    ZoneMap noTooth; // the seed's block is not in the tooth mask
    zoning::detectionColier(axis, zoning::SlopeConstant, contour, out.rows(), gum.rows(), noTooth.rows());
    QCOMPARE(valuesOf(out), std::set<int> { 0 });

    // The same call with the real tooth mask succeeds, which ties the empty result above to the
    // seed and not to the axis, contour or gum.
    zoning::detectionColier(axis, zoning::SlopeConstant, contour, out.rows(), gum.rows(), mask.rows());
    QCOMPARE(valuesOf(out), (std::set<int> { 0, 11 }));
}

void TestZoning::wholeTooth()
{
    const resultSnake contour = polygonContour({ { 120, 60 }, { 280, 70 }, { 300, 330 }, { 200, 370 }, { 100, 320 } });
    const ZoneMap mask = maskOf(contour);
    // Expected to cover exactly the pixels of the filled mask, border included, with 11 in place
    // of 255.
    const ZoneMap whole = zoning::coupe1zonesV2(contour);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            QCOMPARE(int(whole.at(x, y)), mask.at(x, y) == 255 ? 11 : 0);
}

void TestZoning::wholeToothOfTinyContourIsEmpty()
{
    // The border of this 5 by 5 square has 16 distinct pixels. The count of 20 fits four sides of
    // 5 that each include both corners, so the limit applies to listed points, not distinct ones.
    const resultSnake tiny = rectangleContour(200, 200, 204, 204); // 20 pixels
    QCOMPARE(int(tiny.count), 20);
    QCOMPARE(valuesOf(zoning::coupe1zonesV2(tiny)), std::set<int> { 0 });
    // One row taller gives 5 + 6 + 5 + 6 = 22 listed points, just over the 20 that still yield an
    // empty map.
    const resultSnake small = rectangleContour(200, 200, 204, 205);
    QVERIFY(small.count > 20);
    QCOMPARE(valuesOf(zoning::coupe1zonesV2(small)), (std::set<int> { 0, 11 }));
}

void TestZoning::wholeToothOfBentContourStaysInside()
{
    const resultSnake contour = bentToothContour();
    const ZoneMap mask = maskOf(contour);
    // Fixes the premise of the test: a fill started at the barycentre would start in the
    // background. At the same height, x = 135 is the middle of the C's back, which spans 100 to
    // 170.
    QCOMPARE(int(mask.at(192, 200)), 0); // the barycentre lies in the mouth
    QCOMPARE(int(mask.at(135, 200)), 255);
    const ZoneMap whole = zoning::coupe1zonesV2(contour);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            QCOMPARE(int(whole.at(x, y)), mask.at(x, y) == 255 ? 11 : 0);
    // These points are compared with fixed values, because the loop above would also pass if mask
    // and whole were both filled wrongly in the same way.
    for (const QPoint& corner : { QPoint(0, 0), QPoint(399, 0), QPoint(0, 399), QPoint(399, 399) })
        QCOMPARE(int(whole.at(corner.x(), corner.y())), 0);
    // The bars of the C are inside; its mouth is not.
    QCOMPARE(int(whole.at(200, 95)), 11);
    QCOMPARE(int(whole.at(200, 305)), 11);
    QCOMPARE(int(whole.at(250, 200)), 0);
}

void TestZoning::nineZonesOfNarrowToothMissMiddleColumn()
{
    // 15 pixels wide: q = 2, so the middle probe's block always touches a column cut.
    const resultSnake contour = rectangleContour(190, 60, 204, 360);
    ZoneMap mask = maskOf(contour);
    ZoneMap gum;
    gum.fill(255);
    const ZoneMap map = zoning::coupeOrientable(mask.rows(), contour, 9, gum.rows());
    // The contour is 14 wide from edge to edge and 14 / 6 = 2, so the cuts fall two pixels either
    // side of the barycentre, near x = 195 and 199. The three columns between them get no id: 12,
    // 22 and 32 are missing and their pixels stay 255.
    QCOMPARE(valuesOf(map), (std::set<int> { 0, 11, 13, 21, 23, 31, 33, 255 }));
}

void TestZoning::reduceShrinksAboutBorderCentre()
{
    // A new map is all 0, so only the square drawn below is a zone.
    ZoneMap map;
    for (int x = 100; x <= 199; ++x)
        for (int y = 50; y <= 149; ++y)
            map[x][y] = 21;
    QVERIFY(zoning::ReduceZones(map.rows(), 130));
    // Border centre (149, 99); 100 -> 149 - 49 * 100 / 130 = 112, 199 -> 149 + 50 * 100 / 130 = 187.
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            // The y range follows in the same way from centre 99: 99 - 49 * 100 / 130 = 62 and 99
            // + 50 * 100 / 130 = 137. Integer division drops the fractions 37.69 and 38.46 to 37
            // and 38.
            const bool inside = x >= 112 && x <= 187 && y >= 62 && y <= 137;
            QCOMPARE(int(map.at(x, y)), inside ? 21 : 0);
        }
}

void TestZoning::reduceByHundredKeepsZonesDropsRest()
{
    const resultSnake contour = rectangleContour(100, 80, 300, 350);
    ZoneMap mask = maskOf(contour);
    ZoneMap gum;
    gum.fill(255);
    ZoneMap map = zoning::coupeOrientable(mask.rows(), contour, 9, gum.rows());
    // A patch off the tooth, so it overlaps no zone and its removal can be seen separately.
    for (int x = 20; x < 30; ++x)
        for (int y = 20; y < 30; ++y)
            map[x][y] = 255; // unzoned pixels
    // The reduction works in place, so the comparison needs a copy taken first.
    const ZoneMap before = map;
    QVERIFY(zoning::ReduceZones(map.rows(), 100));
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            const int v = before.at(x, y);
            // A factor of 100 must not move a single pixel of a zone or close the cut lines, but a
            // value outside the id list becomes 0.
            const bool zone = zoning::ZoneIdOrder.contains(quint8(v));
            QCOMPARE(int(map.at(x, y)), zone ? v : 0);
        }
}

void TestZoning::reduceRefusesFactorBelowHundred()
{
    ZoneMap map;
    // Nearly fills the map, so that enlarging would run off it. By the arithmetic of the shrink
    // test, a factor of 50 would send x = 10 to 199 - 189 * 100 / 50 = -179.
    for (int x = 10; x <= 389; ++x)
        for (int y = 10; y <= 389; ++y)
            map[x][y] = 11;
    const ZoneMap before = map;
    QTest::ignoreMessage(QtDebugMsg, "Zoning : zone shrink factor 50 refused, at least 100 is needed");
    QVERIFY(!zoning::ReduceZones(map.rows(), 50));
    // The full buffer is compared because a refusal must leave the map untouched, not partly
    // reduced.
    QVERIFY(std::equal(map.data(), map.data() + CapturePixels, before.data()));
}

void TestZoning::reduceBentZoneDoesNotFloodBackground()
{
    // A U-shaped zone whose border centre lies in the U's mouth, off the zone.
    ZoneMap map;
    int original = 0;
    for (int x = 100; x <= 300; ++x)
        for (int y = 100; y <= 300; ++y) {
            // The mouth is 119 wide and 160 high and opens towards low y. It leaves 201 * 201 -
            // 119 * 160 = 21361 zone pixels.
            const bool mouth = x > 140 && x < 260 && y < 260;
            if (!mouth) {
                map[x][y] = 31;
                ++original;
            }
        }
    QCOMPARE(int(map.at(200, 200)), 0);
    QVERIFY(zoning::ReduceZones(map.rows(), 130));
    // Scaling both directions by 100 / 130 should leave about 21361 / 1.69, or 12640 pixels. The
    // limits of 7120 and 21361 leave room for rounding but catch a lost zone or a flooded map.
    const int shrunk = zoning::countZone(map.rows(), 31);
    QVERIFY(shrunk > original / 3);
    QVERIFY(shrunk < original);
    // The background and the mouth stay empty.
    QCOMPARE(int(map.at(200, 150)), 0);
    // Row 50 and column 50 lie outside the original zone, so a fill that escaped into the
    // background would show up here.
    for (int i = 0; i < 400; ++i) {
        QCOMPARE(int(map.at(i, 50)), 0);
        QCOMPARE(int(map.at(50, i)), 0);
    }
}

void TestZoning::validZonings_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QList<bool>>("flags");
    QTest::newRow("synthetic tooth") << "tooth" << QList<bool> { true, true, true, true };
    // The false third flag agrees with the nine-zone test on this same rectangle, where the middle
    // column gets no ids.
    QTest::newRow("narrow tooth") << "narrow" << QList<bool> { true, true, false, true };
    QTest::newRow("tiny contour") << "tiny" << QList<bool> { false, false, false, false };
    QTest::newRow("bent tooth") << "bent" << QList<bool> { true, false, false, true };
    QTest::newRow("no contour") << "none" << QList<bool> { false, false, false, false };
}

void TestZoning::validZonings()
{
    QFETCH(QString, shape);
    QFETCH(QList<bool>, flags);
    // Stays empty for the "none" row, which matches no branch below; its mask is then made from a
    // contour without points.
    resultSnake contour;
    ZoneMap mask;
    ZoneMap gum;
    gum.fill(255);
    if (shape == "tooth") {
        // Braces are needed here: with parentheses the line would declare a function. The fixture
        // ends with this block, so its contour and masks are copied out.
        ToothFixture t { synth::ToothScene() };
        contour = t.contour;
        mask = t.maskDent;
        gum = t.gum;
    } else if (shape == "narrow") {
        contour = rectangleContour(190, 60, 204, 360);
    } else if (shape == "tiny") {
        contour = rectangleContour(200, 200, 204, 204);
    } else if (shape == "bent") {
        contour = bentToothContour();
    }
    if (shape != "tooth")
        mask = maskOf(contour);
    // Registered for this row only, since an expected message that does not arrive fails the test.
    if (shape == "tiny") // its whole-tooth map is empty, so the collar finds no axis
        QTest::ignoreMessage(QtDebugMsg, "Zoning : the tooth axis misses the mask, zones not cut");
    QCOMPARE(zoning::getZonageValide(contour, mask.rows(), gum.rows()), flags);
}

void TestZoning::slotsOfImage()
{
    auto img = std::make_unique<image>();
    ToothFixture t { synth::ToothScene() };
    // The image methods take the contour by pointer, unlike the zoning functions, which take it by
    // reference.
    ZoneMap bands = img->coupeOrientable(t.maskDent.rows(), &t.contour, 3, t.gum.rows());
    QVERIFY(img->ReduceZones(bands.rows(), 130));
    // Checked after the reduction: the three bands survive the shrinking and no 255 is left.
    QCOMPARE(valuesOf(bands), (std::set<int> { 0, 11, 21, 31 }));
    QCOMPARE(
        img->getZonageValide(&t.contour, t.maskDent.rows(), t.gum.rows()), (QList<bool> { true, true, true, true }));
    // A missing contour counts as one without pixels.
    QCOMPARE(valuesOf(img->coupe1zonesV2(nullptr)), std::set<int> { 0 });
}

// Runs with a QCoreApplication and no GUI application, so tests added here cannot use the
// fixture's font helper. The moc include below is needed because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestZoning)
#include "tst_zoning.moc"
