/*
 * Checks how a tooth photo becomes a map of grey translucency levels and how such a map is carried
 * from one tooth outline onto another. Small helpers build elliptical masks, striped maps and
 * contours, so the expected values follow from arithmetic and not from stored pictures. The tests
 * climb from single formulas (threshold, level, orientation, triangle test) through the steps of
 * mapWarper to the whole calls on image. Tables are indexed column first, [x][y], and several
 * outputs are prefilled with a colour the result must not contain, so that pixels left unwritten
 * show up.
 */
#include "analysis/capture.h"
#include "analysis/contour.h"
#include "analysis/image.h"
#include "analysis/translu.h"
#include "analysis/translu_warp.h"
#include "tools/synthetic/synthetic.h"

#include <QtTest>

#include <memory>

namespace
{

// Maps are passed as pointers to rows of this length, so the value is part of their type: an
// int[][Side] with another Side would no longer fit the mapWarper constructor.
constexpr int Side = 400;
using Mask = CaptureTable<quint8>;

Mask ellipseMask(int cx, int cy, int rx, int ry)
{
    Mask m;
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y) {
            // The casts keep the division in floating point, and both radii must be non-zero. The
            // rim counts as inside: with centre (200, 210) and rx 100, the pixel (300, 210) gives
            // u = 1, v = 0 and is set.
            const double u = double(x - cx) / rx, v = double(y - cy) / ry;
            m[x][y] = u * u + v * v <= 1.0 ? 255 : 0;
        }
    return m;
}

// A map of translucency levels in vertical stripes inside the mask, 255 outside.
std::unique_ptr<int[][Side]> stripedMap(const Mask& mask)
{
    // None of the stripe levels is 255, so 255 in a map means outside the mask and nothing else.
    // Stripes are 20 columns wide and repeat every 100: column 250 gives 12 % 5 = 2, hence level
    // 80.
    static const int levels[] = { 0, 40, 80, 160, 195 };
    auto map = std::make_unique<int[][Side]>(Side);
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            map[x][y] = mask.at(x, y) ? levels[(x / 20) % 5] : 255;
    return map;
}

int maskCount(const Mask& m)
{
    int n = 0;
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            n += m.at(x, y) ? 1 : 0;
    return n;
}

resultSnake snakeOf(const QList<QPoint>& points)
{
    resultSnake s;
    // Keeps the order of the points, which is the order of the outline. Coordinates must not be
    // negative, since the cast to quint16 would wrap them to large values.
    for (const QPoint& p : points)
        s.append(quint16(p.x()), quint16(p.y()));
    return s;
}

// Compares exactly, without tolerance, so a grey blended between two neighbouring levels is caught
// by the tests that call this.
bool isLevel(int g)
{
    for (int level : translu::GreyLevels)
        if (g == level)
            return true;
    return false;
}

} // namespace

// Qt Test runs each private slot as a test. A slot with the suffix _data runs first and fills the
// table, then the slot of the same name runs once per row and reads it with QFETCH.
class TestTranslu : public QObject
{
    Q_OBJECT

private slots:
    void threshold_data()
    {
        QTest::addColumn<double>("seuil");
        QTest::addColumn<int>("expected");
        // The arguments 100 and 400 are the minimum and mean of the hand-computed blocks further
        // down, so these three results are the thresholds T used there. A positive seuil raises T
        // and a negative one lowers it.
        QTest::newRow("0") << 0.0 << 300;
        QTest::newRow("+0.3") << 0.3 << 350;
        QTest::newRow("-0.3") << -0.3 << 266;
    }
    void threshold()
    {
        QFETCH(double, seuil);
        QFETCH(int, expected);
        QCOMPARE(translu::threshold(100, 400, seuil), expected);
    }

    void quantise_data()
    {
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("level");
        // The rows sit on both sides of each step: 235/236, 220/221, 190/191, 160/161 and 60/61.
        // The upper end of a range belongs to the lower level, so 160 still gives 40 while 161
        // gives 80.
        const int rows[][2] = { { 254, 255 }, { 236, 255 }, { 235, 195 }, { 221, 195 }, { 220, 160 }, { 191, 160 },
            { 190, 80 }, { 161, 80 }, { 160, 40 }, { 127, 40 }, { 61, 40 }, { 60, 0 }, { 0, 0 } };
        for (const auto& r : rows)
            QTest::addRow("%d", r[0]) << r[0] << r[1];
    }
    void quantise()
    {
        QFETCH(int, g);
        QFETCH(int, level);
        QCOMPARE(translu::quantiseLevel(g), level);
    }

    // Four uniform stripes whose blocks have, by hand, v = 3 R R / B of 100
    // (R 10, B 3), 150 (R 10, B 2), 290 (R 22, B 5) and 1225 (R 35, B 3); with
    // 25, 25, 25 and 20 blocks in the mask the minimum is 100 and the mean
    // 38000 / 95 = 400, so T = 300. Then v = 100 gives A = 85 and v = 150
    // gives A = 127 (level 40), v = 290 gives A = 246 (level 255, white) and
    // v = 1225 lies above T (white). With seuil +0.3, T = 350 and v = 290
    // gives A = 211 (level 160); with seuil -0.3, T = 266 and v = 290 stays white.
    void intensityOnHandComputedBlocks_data()
    {
        QTest::addColumn<double>("seuil");
        QTest::addColumn<int>("stripe");
        QTest::addColumn<int>("level");
        QTest::newRow("v 100") << 0.0 << 0 << 40;
        QTest::newRow("v 150") << 0.0 << 1 << 40;
        QTest::newRow("v 290") << 0.0 << 2 << 255;
        QTest::newRow("v 1225") << 0.0 << 3 << 255;
        QTest::newRow("v 290, +0.3") << 0.3 << 2 << 160;
        // Here v = 150 gives A = 150 x 255 / 350 = 109, and with seuil -0.3 it gives 150 x 255 /
        // 266 = 143. Both stay between 61 and 160, so the level remains 40.
        QTest::newRow("v 150, +0.3") << 0.3 << 1 << 40;
        QTest::newRow("v 290, -0.3") << -0.3 << 2 << 255;
        QTest::newRow("v 150, -0.3") << -0.3 << 1 << 40;
    }
    void intensityOnHandComputedBlocks()
    {
        QFETCH(double, seuil);
        QFETCH(int, stripe);
        QFETCH(int, level);
        const QRgb colours[4] = { qRgb(10, 0, 3), qRgb(10, 0, 2), qRgb(22, 0, 5), qRgb(35, 0, 3) };
        // The fourth patch has one block row less to make the mean come out whole: 2500 + 3750 +
        // 7250 + 24500 = 38000 over 95 blocks is exactly 400. Changing a colour or a row count
        // shifts T for all four stripes.
        const int blockRows[4] = { 5, 5, 5, 4 };
        QImage photo(Side, Side, QImage::Format_RGB32);
        Mask mask;
        for (int x = 0; x < Side; ++x)
            for (int y = 0; y < Side; ++y)
                photo.setPixel(x, y, colours[x / 100]);
        // A patch of 5 blocks across and 5 (or 4) down in the middle of each
        // stripe, far from its edges so that the blur leaves it as it is.
        for (int s = 0; s < 4; ++s)
            for (int x = s * 100 + 40; x < s * 100 + 50; ++x)
                for (int y = 190; y < 190 + 2 * blockRows[s]; ++y)
                    mask[x][y] = 255;
        QImage out(Side, Side, QImage::Format_RGB32);
        translu::toIntensity(seuil, photo, mask.rows(), &out);
        for (int x = stripe * 100 + 40; x < stripe * 100 + 50; ++x)
            for (int y = 190; y < 190 + 2 * blockRows[stripe]; ++y)
                QCOMPARE(qRed(out.pixel(x, y)), level);
        QCOMPARE(out.pixel(0, 0), qRgb(255, 255, 255)); // outside the tooth
    }

    void syntheticCaptureUsesOnlySixLevels_data()
    {
        QTest::addColumn<double>("seuil");
        QTest::newRow("0") << 0.0;
        QTest::newRow("+0.3") << 0.3;
        QTest::newRow("-0.3") << -0.3;
    }
    void syntheticCaptureUsesOnlySixLevels()
    {
        QFETCH(double, seuil);
        synth::ToothScene scene;
        scene.noisePercent = 8;
        const synth::Capture cap = synth::makeToothCapture(scene);
        Mask mask;
        // The scene's own record of what each pixel is serves as the mask, so no segmentation
        // result can influence this test.
        for (int x = 0; x < Side; ++x)
            for (int y = 0; y < Side; ++y)
                mask[x][y] = cap.kind.at(x, y) == synth::Tooth ? 255 : 0;
        QImage photo = cap.colour;
        QImage out(Side, Side, QImage::Format_RGB32);
        // Red has unequal channels, so a pixel that toIntensity never wrote fails the grey check
        // below.
        out.fill(Qt::red);
        image im;
        im.toIntensity(seuil, &photo, mask.rows(), &out);

        int marked = 0;
        for (int x = 0; x < Side; x += 2)
            for (int y = 0; y < Side; y += 2) {
                const QRgb p = out.pixel(x, y);
                QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
                QVERIFY2(isLevel(qRed(p)), qPrintable(QString::number(qRed(p))));
                // The picture is made of 2 x 2 blocks of one level. d = 1, 2, 3 visits (x, y + 1),
                // (x + 1, y) and (x + 1, y + 1), which must equal the block's first pixel.
                for (int d = 1; d < 4; ++d)
                    QCOMPARE(out.pixel(x + d / 2, y + d % 2), p);
                if (qRed(p) != 255) {
                    QVERIFY(mask.at(x, y));
                    ++marked;
                }
            }
        QVERIFY(marked > 0);
    }

    void emptyMaskLeavesWhite()
    {
        // Relies on a new Mask reading 0 everywhere. The output starts black, so white has to be
        // written by the call and cannot be left over.
        Mask mask;
        QImage photo(Side, Side, QImage::Format_RGB32);
        photo.fill(qRgb(120, 80, 60));
        QImage out(Side, Side, QImage::Format_RGB32);
        out.fill(Qt::black);
        image im;
        im.toIntensity(0.0, &photo, mask.rows(), &out);
        QImage white(Side, Side, QImage::Format_RGB32);
        white.fill(Qt::white);
        QCOMPARE(out, white);
    }

    void orientation_data()
    {
        QTest::addColumn<int>("inverse");
        QTest::addColumn<QPoint>("expected");
        // In a picture 400 wide and high, a mirrored coordinate c becomes 399 - c: x 10 turns into
        // 389 and y 20 into 379. Value 2 mirrors x, -1 mirrors y, -2 mirrors both, and 0 and 1
        // change nothing.
        QTest::newRow("1") << 1 << QPoint(10, 20);
        QTest::newRow("0") << 0 << QPoint(10, 20);
        QTest::newRow("2") << 2 << QPoint(389, 20);
        QTest::newRow("-2") << -2 << QPoint(389, 379);
        QTest::newRow("-1") << -1 << QPoint(10, 379);
    }
    void orientation()
    {
        QFETCH(int, inverse);
        QFETCH(QPoint, expected);
        QCOMPARE(translu::orientPoint(QPoint(10, 20), inverse), expected);
        // The point and the picture must be turned the same way, so one black pixel is followed
        // through orientPicture to the place orientPoint gave.
        QImage pic(Side, Side, QImage::Format_RGB32);
        pic.fill(Qt::white);
        pic.setPixel(10, 20, qRgb(0, 0, 0));
        QCOMPARE(translu::orientPicture(pic, inverse).pixel(expected), qRgb(0, 0, 0));
    }

    void pointInTriangleCountsEdges()
    {
        warpTriangle t;
        t.x1 = 0;
        t.y1 = 0;
        t.x2 = 10;
        t.y2 = 0;
        t.x3 = 0;
        t.y3 = 10;
        // A corner, the middle of the slanted side (5 + 5 = 10) and a point on the base all count
        // as inside, while (6, 6) lies beyond the slanted side.
        QVERIFY(pointInTriangle(t, 0, 0));
        QVERIFY(pointInTriangle(t, 5, 5));
        QVERIFY(pointInTriangle(t, 3, 0));
        QVERIFY(!pointInTriangle(t, 6, 6));
        // The three corners fall on one line and enclose no area. Such a triangle contains no
        // point, not even its own corner (5, 0).
        warpTriangle flat;
        flat.x2 = 5;
        flat.x3 = 10;
        QVERIFY(!pointInTriangle(flat, 5, 0));
    }

    void cornerPixelIsDropped()
    {
        auto map = std::make_unique<int[][Side]>(Side);
        mapWarper w(map.get(), {}, {}, 20);
        // (10, 10) is the inner step of an L: its neighbours (11, 10) and (10, 11) already touch
        // diagonally, so the outline stays connected without it. The order of the remaining points
        // must not change.
        const QList<QPoint> points = { { 10, 10 }, { 11, 10 }, { 10, 11 }, { 12, 9 } };
        QTest::ignoreMessage(QtDebugMsg, " Wrong pixel : 10 10");
        const QList<QPoint> kept = w.dropCornerPoints(points);
        QCOMPARE(kept, (QList<QPoint> { { 11, 10 }, { 10, 11 }, { 12, 9 } }));
    }

    void openContourFailsTrace()
    {
        auto map = std::make_unique<int[][Side]>(Side);
        mapWarper w(map.get(), {}, {}, 20);
        // A straight run of 50 pixels whose ends do not meet, so following it can never come back
        // to the start. The failure is reported through errorFlag.
        QList<QPoint> line;
        for (int y = 50; y < 100; ++y)
            line.append(QPoint(60, y));
        w.traceContour(line, 50);
        QVERIFY(w.errorFlag);
    }

    void invalidStepRaisesFlag()
    {
        auto map = std::make_unique<int[][Side]>(Side);
        // A step of 5 is accepted while 4 and 101 are refused. The constructor only raises the
        // flag, so callers have to read errorFlag.
        QVERIFY(mapWarper(map.get(), {}, {}, 4).errorFlag);
        QVERIFY(!mapWarper(map.get(), {}, {}, 5).errorFlag);
        QVERIFY(mapWarper(map.get(), {}, {}, 101).errorFlag);
    }

    // Onto the same outline the warp gives back the map within a pixel.
    void warpOntoSameOutlineIsIdentity()
    {
        const Mask mask = ellipseMask(200, 210, 100, 140);
        const auto map = stripedMap(mask);
        const QList<QPoint> contour = contour::getSnakePoints(const_cast<Mask&>(mask).rows());
        auto w = std::make_unique<mapWarper>(map.get(), contour, contour, 20);
        w->warp();
        QVERIFY(!w->errorFlag);
        int valued = 0;
        for (int x = 0; x < Side; ++x)
            for (int y = 0; y < Side; ++y) {
                // No stripe holds 255, so this value marks a pixel the warp gave no value, and the
                // count below limits how many of those there may be inside the tooth.
                const int v = w->resultMap[x][y];
                if (v == 255)
                    continue;
                ++valued;
                bool near = false;
                // The value may come from any of the nine pixels around (x, y), because rounding
                // can move a stripe's edge by one pixel. The bounds are tested before the map is
                // read, and the loops stop at the first match.
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        near = x + dx >= 0 && x + dx < Side && y + dy >= 0 && y + dy < Side && map[x + dx][y + dy] == v;
                QVERIFY2(near, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        QVERIFY(valued > maskCount(mask) * 9 / 10);
    }

    // Onto another outline every warped value lands inside that outline.
    void warpOntoOtherOutlineStaysInside_data()
    {
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::addColumn<int>("rx");
        QTest::addColumn<int>("ry");
        QTest::newRow("smaller, moved") << 170 << 180 << 70 << 100;
        QTest::newRow("wider") << 210 << 200 << 150 << 120;
        // This ellipse covers x 10 to 170 and y 210 to 390, close to two sides of the picture
        // without being cut by them.
        QTest::newRow("at the border") << 90 << 300 << 80 << 90;
    }
    void warpOntoOtherOutlineStaysInside()
    {
        QFETCH(int, cx);
        QFETCH(int, cy);
        QFETCH(int, rx);
        QFETCH(int, ry);
        Mask from = ellipseMask(200, 210, 100, 140);
        Mask to = ellipseMask(cx, cy, rx, ry);
        QImage ref(Side, Side, QImage::Format_RGB32);
        const auto map = stripedMap(from);
        // The reference picture carries the level in all three channels, with white outside the
        // tooth, the same form in which the result is read back below.
        for (int x = 0; x < Side; ++x)
            for (int y = 0; y < Side; ++y)
                ref.setPixel(x, y, qRgb(map[x][y], map[x][y], map[x][y]));
        resultSnake snake = snakeOf(contour::getSnakePoints(from.rows()));
        QImage target(Side, Side, QImage::Format_RGB32);
        target.fill(Qt::red);
        image im;
        im.generateCustomTransluMap(&target, &ref, &snake, to.rows(), 1);
        int valued = 0;
        for (int x = 0; x < Side; ++x)
            for (int y = 0; y < Side; ++y) {
                const QRgb p = target.pixel(x, y);
                QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
                if (qRed(p) == 255)
                    continue;
                // The warp has to pick existing levels and must not blend them, otherwise greys
                // between two stripes would appear here.
                QVERIFY2(isLevel(qRed(p)), qPrintable(QString::number(qRed(p))));
                QVERIFY2(to.at(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                ++valued;
            }
        // Without a lower bound a completely white target would pass the checks above. The limit
        // is looser than in the identity test because the outlines differ in shape.
        QVERIFY(valued > maskCount(to) * 8 / 10);
    }

    void shortOrEmptyContours()
    {
        Mask from = ellipseMask(200, 210, 100, 140);
        resultSnake snake = snakeOf(contour::getSnakePoints(from.rows()));
        QImage ref(Side, Side, QImage::Format_RGB32);
        ref.fill(qRgb(40, 40, 40));
        image im;

        // A target outline of fewer than 20 border pixels: all white.
        Mask tiny;
        // Nine pixels, of which eight form the border.
        for (int x = 100; x < 103; ++x)
            for (int y = 100; y < 103; ++y)
                tiny[x][y] = 255;
        QImage target(Side, Side, QImage::Format_RGB32);
        target.fill(Qt::red);
        im.generateCustomTransluMap(&target, &ref, &snake, tiny.rows(), 1);
        QImage white(Side, Side, QImage::Format_RGB32);
        white.fill(Qt::white);
        QCOMPARE(target, white);

        // An empty outline leaves the target as it was.
        Mask empty;
        // Red again, since the previous call left the target white. An empty outline differs from
        // a short one: it returns before writing anything, so the old content stays.
        target.fill(Qt::red);
        im.generateCustomTransluMap(&target, &ref, &snake, empty.rows(), 1);
        QCOMPARE(target.pixel(5, 5), QColor(Qt::red).rgb());
        resultSnake none;
        im.generateCustomTransluMap(&target, &ref, &none, from.rows(), 1);
        // This pixel lies inside the target mask, where a warped value would have landed had the
        // empty source contour been used.
        QCOMPARE(target.pixel(200, 200), QColor(Qt::red).rgb());
    }
};

// No GUI application is created, as the tests work on QImage and draw no text. The moc output has
// to follow the class because its Q_OBJECT sits in a .cpp file.
QTEST_GUILESS_MAIN(TestTranslu)
#include "tst_translu.moc"
