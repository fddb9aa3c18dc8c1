/*
 * Checks how a shade per pixel, or a set of spectral planes, is turned into a tooth picture with
 * shade names or shade colours on it. A mode number selects the zones; each zone then gets one
 * shade, by majority vote or by matching its mean spectrum, and the name is drawn around the
 * zone's centre, while mode 6 colours pixel by pixel. The first tests take these steps one at a
 * time through the zonemap functions, and the slot tests run the whole chain through
 * image::carteTeinteDiscretes on synthetic captures. The palette and fonts prepared in
 * initTestCase are shared by the tests that follow.
 */
#include "analysis/image.h"
#include "analysis/legends.h"
#include "analysis/zonemap.h"
#include "tst_zoning_fixture.h"

#include <QtTest>

#include <memory>

using zoning::ZoneMap;

namespace
{

shade_guide guideNamed(const QString& which)
{
    // The second argument of loadGuide goes with the flag layout. A name other than these two ends
    // at the last line and gives the guide without flag.
    if (which == "general")
        return loadGuide(synth::generalGuide(), true);
    if (which == "vita flag")
        return loadGuide(synth::vitaClassicalGuide(true), true);
    return loadGuide(synth::vitaClassicalGuide(false), false);
}

// A flat tooth picture.
QImage toothPicture()
{
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(qRgb(210, 200, 170));
    return picture;
}

// Pixels where two pictures differ, and whether they all lie in the boxes.
int changedOutside(const QImage& before, const QImage& after, const QVector<QRect>& boxes, int* changed)
{
    // Two results at once: the return value counts changed pixels outside the boxes, and *changed
    // counts the changed pixels overall. Callers need both, because an untouched picture also has
    // 0 pixels outside.
    int outside = 0;
    *changed = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            if (before.pixel(x, y) == after.pixel(x, y))
                continue;
            ++*changed;
            bool in = false;
            for (const QRect& box : boxes)
                in = in || box.contains(x, y);
            outside += !in;
        }
    return outside;
}

// Where a name of the given length may be drawn around a zone's centre.
QRect nameBox(const zonemap::ZoneShade& z, int length)
{
    // Allows 17 pixels per letter where nameOrigin centres with 13, so wide letters still fit. For
    // centre (200, 150) and 4 letters the origin is 174, and the box spans x 171 to 248 and y 128
    // to 157.
    const QPoint origin = zonemap::nameOrigin(z.cx, z.cy, length);
    return QRect(origin.x() - 3, z.cy - 22, length * 17 + 10, 30);
}

} // namespace

// initTestCase runs before the other slots, and a failure in it stops the whole class.
class TestZoneMap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void nameOrigin();
    void zonesOfModes_data();
    void zonesOfModes();
    void majorityShadePerZone_data();
    void majorityShadePerZone();
    void namesDrawnAtZoneCentres_data();
    void namesDrawnAtZoneCentres();
    void perPixelColours_data();
    void perPixelColours();
    void otherModeLeavesPicture();
    void tinyContourGivesPlainPicture();
    void emptyCollarGivesNoNames();
    void guideWithoutShadeDrawsNoName();
    void intensityZoneSpectra();
    void intensityZeroSumIsLoggedAndCounted();
    void intensityZeroSumsLoggedOnce();
    void slotSpectralPath_data();
    void slotSpectralPath();
    void slotIntensityPath_data();
    void slotIntensityPath();
    void slotRefusesMissingInputs();
    void screenshot();
};

void TestZoneMap::initTestCase()
{
    // The fonts must be registered before a name is drawn and the palette set up before
    // paletteTeintes is read, so both calls belong here and not in single tests.
    useProgramFonts();
    initPaletteTeintes();
    QVERIFY(QFontDatabase().families().contains(QStringLiteral("backwards")));
}

void TestZoneMap::nameOrigin()
{
    QCOMPARE(zonemap::nameOrigin(200, 150, 4), QPoint(174, 150)); // 26 pixels left of the centre
    QCOMPARE(zonemap::nameOrigin(200, 150, 3), QPoint(181, 150)); // 39 / 2 truncated
    // An empty name has no width to centre, so the origin is the centre itself.
    QCOMPARE(zonemap::nameOrigin(10, 20, 0), QPoint(10, 20));
}

void TestZoneMap::zonesOfModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVector<int>>("ids");
    QTest::newRow("one zone") << 0 << QVector<int> { 11 };
    QTest::newRow("three bands") << 2 << QVector<int> { 11, 21, 31 };
    QTest::newRow("nine zones") << 5 << QVector<int> { 11, 21, 31, 12, 22, 32, 13, 23, 33 };
    // Mode 6 lists no ids although its table is filled: colours are painted per pixel and no zone
    // needs a name.
    QTest::newRow("per pixel") << 6 << QVector<int> {};
}

void TestZoneMap::zonesOfModes()
{
    QFETCH(int, mode);
    QFETCH(QVector<int>, ids);
    ToothFixture t { synth::ToothScene() };
    zonemap::ModeZones zones;
    QVERIFY(zonemap::zonesOfMode(mode, t.contour, t.maskDent.rows(), t.gum.rows(), &zones));
    QVector<int> got;
    // The ids are stored as quint8 and widened here for the comparison with the expected list.
    // Their order matters, since later results are indexed by position in ids and not by the id.
    for (quint8 id : zones.ids)
        got << id;
    QCOMPARE(got, ids);
    for (int id : ids)
        QVERIFY(zoning::countZone(zones.table.rows(), quint8(id)) > 0);
    // Shrunk zones lie inside the tooth, the whole tooth is not shrunk.
    int wholeTooth = 0;
    // Counts the pixels of the zones together and checks on the way that none lies outside the
    // tooth mask.
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            if (zones.table.at(x, y) != 0)
                QCOMPARE(int(t.maskDent.at(x, y)), 255);
            wholeTooth += zones.table.at(x, y) != 0;
        }
    const int toothPixels = zoning::countZone(t.maskDent.rows(), 255);
    if (mode == 6)
        QCOMPARE(wholeTooth, toothPixels);
    else
        QVERIFY(wholeTooth < toothPixels * 3 / 4);
    // A mode without zones is refused with false. zones still holds the earlier result at this
    // point, so the return value is what tells a caller whether to use it.
    QVERIFY(!zonemap::zonesOfMode(3, t.contour, t.maskDent.rows(), t.gum.rows(), &zones));
}

void TestZoneMap::majorityShadePerZone_data()
{
    QTest::addColumn<QString>("guideName");
    QTest::newRow("general guide") << "general";
    QTest::newRow("vita classical, flag layout") << "vita flag";
    QTest::newRow("vita classical, without flag") << "vita";
}

void TestZoneMap::majorityShadePerZone()
{
    QFETCH(QString, guideName);
    const shade_guide guide = guideNamed(guideName);
    ToothFixture t { synth::ToothScene() };
    zonemap::ModeZones zones;
    QVERIFY(zonemap::zonesOfMode(5, t.contour, t.maskDent.rows(), t.gum.rows(), &zones));

    // Zone i mostly holds shade i + 4, with a minority of shade 1 and a few indices past the guide.
    ShadeTable shades;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            // indexOf gives -1 for pixels outside the zones. They get shade 2, which would show up
            // in a result if pixels off the zones were counted.
            const int slot = zones.ids.indexOf(zones.table.at(x, y));
            quint8 v = 2;
            // Among 35 consecutive values of x + y, 7 give shade 1, 4 give 250 and 24 give the
            // zone's own shade, which therefore wins clearly. 250 is beyond nbPoudres and must be
            // skipped without reading past the guide.
            if (slot >= 0)
                v = (x + y) % 5 == 0 ? 1 : (x + y) % 7 == 0 ? 250 : quint8(slot + 4);
            shades.table[x][y] = v;
        }
    QVector<zonemap::ZoneShade> result;
    QVERIFY(zonemap::majorityShades(zones, shades.map(), guide.nbPoudres, &result));
    QCOMPARE(result.size(), 9);
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(result[i].id, zones.ids[i]);
        QCOMPARE(result[i].shade, i + 4);
        // The count is the size of the zone and includes the pixels whose index was out of range.
        QCOMPARE(result[i].count, zoning::countZone(zones.table.rows(), zones.ids[i]));
        // The centre has to lie on the zone it names, otherwise the name would appear over a
        // neighbour.
        QCOMPARE(int(zones.table.at(result[i].cx, result[i].cy)), int(zones.ids[i]));
    }

    // A tie goes to the smaller index.
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            shades.table[x][y] = (x + y) % 2 ? 7 : 3;
    zonemap::ModeZones block;
    block.ids = { 11 };
    // A 10 x 10 block has 50 even and 50 odd sums x + y, so shades 3 and 7 are level at 50 each.
    for (int x = 100; x < 110; ++x)
        for (int y = 100; y < 110; ++y)
            block.table[x][y] = 11;
    QVERIFY(zonemap::majorityShades(block, shades.map(), guide.nbPoudres, &result));
    QCOMPARE(result[0].shade, 3);
    // The mean of 100 to 109 is 104.5, cut to 104.
    QCOMPARE(QPoint(result[0].cx, result[0].cy), QPoint(104, 104));
}

void TestZoneMap::namesDrawnAtZoneCentres_data()
{
    QTest::addColumn<QString>("guideName");
    QTest::addColumn<int>("mode");
    for (const char* g : { "general", "vita flag", "vita" }) {
        QTest::addRow("%s, one zone", g) << g << 0;
        QTest::addRow("%s, three bands", g) << g << 2;
        QTest::addRow("%s, nine zones", g) << g << 5;
    }
}

void TestZoneMap::namesDrawnAtZoneCentres()
{
    QFETCH(QString, guideName);
    QFETCH(int, mode);
    const shade_guide guide = guideNamed(guideName);
    ToothFixture t { synth::ToothScene() };
    zonemap::ModeZones zones;
    QVERIFY(zonemap::zonesOfMode(mode, t.contour, t.maskDent.rows(), t.gum.rows(), &zones));
    ShadeTable shades;
    // Each zone holds a single shade, 5 for the first up to 13 for the ninth, so the vote is never
    // close. Pixels off the zones also get 5, because qMax turns the -1 of indexOf into 0.
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            shades.table[x][y] = quint8(qMax(0, zones.ids.indexOf(zones.table.at(x, y))) + 5);

    const QImage before = toothPicture();
    QImage picture = before;
    QVERIFY(zonemap::drawSpectral(&picture, shades.map(), guide, mode, t.contour, t.maskDent.rows(), t.gum.rows()));

    // The expected places come from the zones and shades computed separately here, and the length
    // of each shade's name sets the width of its box.
    QVector<zonemap::ZoneShade> expected;
    QVERIFY(zonemap::majorityShades(zones, shades.map(), guide.nbPoudres, &expected));
    QVector<QRect> boxes;
    for (const zonemap::ZoneShade& z : expected)
        boxes << nameBox(z, guide.poudresCalibrees.at(z.shade).nom.size());
    int changed = 0;
    QCOMPARE(changedOutside(before, picture, boxes, &changed), 0);
    // Every name leaves black ink in its own box, and the ink is black only.
    for (const QRect& box : boxes) {
        // Counted per box, because a total over the picture could hide one missing name behind the
        // ink of the others.
        int ink = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            for (int y = box.top(); y <= box.bottom(); ++y)
                if (picture.pixel(x, y) != before.pixel(x, y)) {
                    QCOMPARE(picture.pixel(x, y), qRgb(0, 0, 0));
                    ++ink;
                }
        QVERIFY2(ink > 10, qPrintable(QStringLiteral("box at %1,%2").arg(box.x()).arg(box.y())));
    }
}

void TestZoneMap::perPixelColours_data()
{
    QTest::addColumn<QString>("guideName");
    QTest::addColumn<int>("offset");
    QTest::newRow("general guide") << "general" << 0;
    QTest::newRow("vita classical, flag layout") << "vita flag" << 3;
    QTest::newRow("vita classical, without flag") << "vita" << 3;
}

void TestZoneMap::perPixelColours()
{
    QFETCH(QString, guideName);
    QFETCH(int, offset);
    const shade_guide guide = guideNamed(guideName);
    // The offset is added to the shade before the palette is read. It is 0 for the general guide
    // and 3 for both Vita guides on this path.
    QCOMPARE(zonemap::spectralColourOffset(guide), offset);
    ToothFixture t { synth::ToothScene() };
    // Shades by column, with indices past the guide or the palette (and the "no shade" 255) in one strip.
    const quint8 strip[5] = { 13, 26, 27, 28, 255 };
    const int entries = zonemap::shadeCount(guide);
    ShadeTable shades;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            shades.table[x][y] = y >= 200 && y < 210 ? strip[x % 5] : quint8(x % 14);
    const QImage before = toothPicture();
    QImage picture = before;
    QVERIFY(zonemap::drawSpectral(&picture, shades.map(), guide, 6, t.contour, t.maskDent.rows(), t.gum.rows()));
    const ZoneMap whole = zoning::coupe1zonesV2(t.contour);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            // Kept as int so that 255 + 3 gives 258 and does not wrap to a small valid index. With
            // offset 3, shade 26 reaches 29, one past the last palette index tested here, and its
            // pixel stays as it was.
            const int index = shades.table.at(x, y) + offset;
            // Three conditions must hold for a pixel to be painted: it is in the tooth zone, its
            // shade exists in the guide and its index fits the palette.
            if (whole.at(x, y) != 0 && shades.table.at(x, y) < entries && index < 29)
                QCOMPARE(picture.pixel(x, y), paletteTeintes.at(index));
            else
                QCOMPARE(picture.pixel(x, y), before.pixel(x, y));
        }
    // The intensity path's colours carry no offset.
    picture = before;
    zonemap::paintShadePerPixel(&picture, whole, shades.map(), entries, 0);
    // Looks at one pixel of the contour, which belongs to the whole-tooth zone as well.
    QCOMPARE(picture.pixel(t.contour.points[0].x, t.contour.points[0].y),
        paletteTeintes.at(shades.table.at(t.contour.points[0].x, t.contour.points[0].y)));
}

void TestZoneMap::otherModeLeavesPicture()
{
    const shade_guide guide = guideNamed("general");
    ToothFixture t { synth::ToothScene() };
    ShadeTable shades;
    shades.table.fill(4);
    const QImage before = toothPicture();
    // A mode without a drawing is not an error: both functions return true and leave the picture
    // alone, in contrast to zonesOfMode, which returns false for mode 3.
    for (int mode : { 1, 3, 4, 7, -1 }) {
        QImage picture = before;
        QVERIFY(zonemap::drawSpectral(&picture, shades.map(), guide, mode, t.contour, t.maskDent.rows(), t.gum.rows()));
        QCOMPARE(picture, before);
        // The coefficients, the shift and the matcher may be null here because these modes have no
        // zone to match.
        QVERIFY(zonemap::drawIntensityNames(&picture, guide, mode, t.contour, t.maskDent.rows(), t.gum.rows(),
            t.cap.planes.list(), nullptr, nullptr, nullptr));
        QCOMPARE(picture, before);
    }
}

void TestZoneMap::tinyContourGivesPlainPicture()
{
    // Shrunk by 1.5 the contour keeps 20 pixels or fewer: the one zone is empty.
    const shade_guide guide = guideNamed("general");
    const resultSnake contour = rectangleContour(200, 200, 207, 207);
    ZoneMap mask = maskOf(contour);
    ZoneMap gum;
    gum.fill(255);
    ShadeTable shades;
    const QImage before = toothPicture();
    QImage picture = before;
    // Failure is reported by the return value, and the picture must come back exactly as it went
    // in, with no partial drawing.
    QVERIFY(!zonemap::drawSpectral(&picture, shades.map(), guide, 0, contour, mask.rows(), gum.rows()));
    QCOMPARE(picture, before);
}

void TestZoneMap::emptyCollarGivesNoNames()
{
    // A spike at the top of the axis: the collar's seed falls outside the tooth, the bands do not.
    const shade_guide guide = guideNamed("general");
    SpikeTooth spike;
    const resultSnake& contour = spike.contour;
    ZoneMap& mask = spike.mask;
    ZoneMap& gum = spike.gum;
    QCOMPARE(zonemap::collarPixels(contour, gum.rows()), 0);
    zonemap::ModeZones zones;
    // The bands themselves succeed and are all filled, so the false expected from drawSpectral
    // below can be traced to the empty collar alone.
    QVERIFY(zonemap::zonesOfMode(2, contour, mask.rows(), gum.rows(), &zones));
    for (quint8 id : zones.ids)
        QVERIFY(zoning::countZone(zones.table.rows(), id) > 0);

    ShadeTable shades;
    // Shade 2 everywhere gives each band a clear vote, which rules out a missing shade as the
    // reason for drawing nothing.
    shades.table.fill(2);
    const QImage before = toothPicture();
    QImage picture = before;
    QVERIFY(!zonemap::drawSpectral(&picture, shades.map(), guide, 2, contour, mask.rows(), gum.rows()));
    QCOMPARE(picture, before);
}

void TestZoneMap::guideWithoutShadeDrawsNoName()
{
    ToothFixture t { synth::ToothScene() };
    ShadeTable shades;
    const QImage before = toothPicture();
    QImage picture = before;
    // ignoreMessage also makes the test fail when the message does not arrive, so this line checks
    // the log as well as silencing it.
    QTest::ignoreMessage(QtDebugMsg, "Zone map : zone 11 has no shade of the guide");
    // A default guide offers no shade to vote for. The zone is then left without a name, but the
    // call still succeeds, unlike the case of an empty zone.
    QVERIFY(
        zonemap::drawSpectral(&picture, shades.map(), shade_guide(), 0, t.contour, t.maskDent.rows(), t.gum.rows()));
    QCOMPARE(picture, before);
    QVERIFY(
        zonemap::drawSpectral(&picture, shades.map(), shade_guide(), 6, t.contour, t.maskDent.rows(), t.gum.rows()));
    QCOMPARE(picture, before);
}

void TestZoneMap::intensityZoneSpectra()
{
    ToothFixture t { synth::ToothScene() };
    zonemap::ModeZones zones;
    QVERIFY(zonemap::zonesOfMode(2, t.contour, t.maskDent.rows(), t.gum.rows(), &zones));
    // Planes 100, 200, ..., 600 over band 11, twice that elsewhere; coefficient 7 everywhere.
    LambdaPlanes planes;
    for (int p = 0; p < 6; ++p)
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y)
                planes[p][x][y] = quint16((p + 1) * 100 * (zones.table.at(x, y) == 11 ? 1 : 2));
    CaptureTable<int> coef;
    coef.fill(7);
    QVector<QVector<int>> seenRaw, seenNorm;
    // The shift depends on the coefficient and on the plane: with coefficient 7 it takes 7 from
    // the first plane and 42 from the sixth.
    const zonemap::GumShift shift = [](int c, int out[6]) {
        for (int p = 0; p < 6; ++p)
            out[p] = c * (p + 1);
    };
    // Records what it is given and answers with the number of calls plus 2, so the three bands get
    // shades 3, 4 and 5. This shows that zones are matched one by one in the order of ids.
    const zonemap::ZoneMatcher matcher = [&](const QVector<int>& raw, const QVector<int>& norm) {
        seenRaw << raw;
        seenNorm << norm;
        return seenRaw.size() + 2;
    };
    QVector<zonemap::ZoneShade> result;
    QVERIFY(zonemap::matchedShades(zones, planes.list(), coef.rows(), shift, matcher, &result));
    QCOMPARE(seenRaw.size(), 3);
    QCOMPARE(seenRaw[0], (QVector<int> { 100, 200, 300, 400, 500, 600 }));
    QCOMPARE(seenRaw[1], (QVector<int> { 200, 400, 600, 800, 1000, 1200 }));
    // 6000 x value / 2100, less the shift 7 x (p + 1).
    QCOMPARE(seenNorm[0], (QVector<int> { 285 - 7, 571 - 14, 857 - 21, 1142 - 28, 1428 - 35, 1714 - 42 }));
    QCOMPARE(seenNorm[1], seenNorm[0]);
    QCOMPARE(result[0].shade, 3);
    QCOMPARE(result[2].shade, 5);

    // Names go where the matcher says.
    const shade_guide guide = guideNamed("general");
    const QImage before = toothPicture();
    QImage picture = before;
    // The constant matcher names each band with shade 6. The centres in result can be reused for
    // the boxes, since the zones are the same whichever shade is chosen.
    QVERIFY(zonemap::drawIntensityNames(&picture, guide, 2, t.contour, t.maskDent.rows(), t.gum.rows(), planes.list(),
        coef.rows(), shift, [](const QVector<int>&, const QVector<int>&) { return 6; }));
    QVector<QRect> boxes;
    for (const zonemap::ZoneShade& z : result)
        boxes << nameBox(z, guide.poudresCalibrees.at(6).nom.size());
    int changed = 0;
    QCOMPARE(changedOutside(before, picture, boxes, &changed), 0);
    // Three names are expected, so a handful of stray pixels is not enough.
    QVERIFY(changed > 30);

    // An empty zone: nothing is drawn.
    const resultSnake tiny = rectangleContour(200, 200, 207, 207);
    ZoneMap tinyMask = maskOf(tiny);
    picture = before;
    QVERIFY(!zonemap::drawIntensityNames(
        &picture, guide, 0, tiny, tinyMask.rows(), t.gum.rows(), planes.list(), coef.rows(), shift, matcher));
    QCOMPARE(picture, before);
}

void TestZoneMap::intensityZeroSumIsLoggedAndCounted()
{
    zonemap::ModeZones zones;
    zones.ids = { 11 };
    // Two pixels, one dark in all planes and one with 1000 in each, are the smallest zone that
    // shows how a zero sum enters the mean.
    zones.table[10][20] = 11;
    zones.table[10][21] = 11;
    LambdaPlanes planes;
    for (int p = 0; p < 6; ++p)
        planes[p][10][21] = 1000; // (10, 20) sums to 0
    CaptureTable<int> coef;
    QVector<int> norm;
    QTest::ignoreMessage(QtDebugMsg, "Divisor is zero at pixel  10 20");
    QVector<zonemap::ZoneShade> result;
    QVERIFY(zonemap::matchedShades(
        zones, planes.list(), coef.rows(), [](int, int out[6]) { std::fill(out, out + 6, 0); },
        [&](const QVector<int>&, const QVector<int>& n) {
            norm = n;
            return 0;
        },
        &result));
    QCOMPARE(result[0].count, 2);
    // Each pixel is normalised before averaging: the dark one gives 0, the other 6000 x 1000 /
    // 6000 = 1000, and the mean is 500. Normalising the zone's mean spectrum instead would give
    // 1000, and so would leaving the dark pixel out.
    QCOMPARE(norm, QVector<int>(6, 500)); // (0 + 1000) / 2
}

namespace
{

// At file scope because a Qt message handler is a plain function without a context pointer. It
// keeps its lines between calls, so a test has to clear it before use.
QStringList debugLines;
void keepDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // Messages of other types are dropped while this handler is installed.
    if (type == QtDebugMsg)
        debugLines.append(msg);
}

} // namespace

void TestZoneMap::intensityZeroSumsLoggedOnce()
{
    // A whole zone of zero sums: the first pixel is logged, the others only counted.
    zonemap::ModeZones zones;
    zones.ids = { 11 };
    // 50 columns by 50 rows, 2500 pixels. The planes stay unfilled, so each of them has a zero
    // sum.
    for (int x = 10; x < 60; ++x)
        for (int y = 20; y < 70; ++y)
            zones.table[x][y] = 11;
    LambdaPlanes planes;
    CaptureTable<int> coef;
    QVector<zonemap::ZoneShade> result;
    debugLines.clear();
    // A list of the lines is needed to prove there are exactly two. ignoreMessage would accept the
    // expected ones without noticing a further line per pixel.
    const QtMessageHandler previous = qInstallMessageHandler(keepDebug);
    const bool ok = zonemap::matchedShades(
        zones, planes.list(), coef.rows(), [](int, int out[6]) { std::fill(out, out + 6, 0); },
        [](const QVector<int>&, const QVector<int>&) { return 0; }, &result);
    // Restored before the first check, because a failing QVERIFY returns from the function at once
    // and would leave keepDebug in place for the following tests.
    qInstallMessageHandler(previous);
    QVERIFY(ok);
    QCOMPARE(result[0].count, 2500);
    QCOMPARE(
        debugLines, QStringList({ "Divisor is zero at pixel  10 20", "Divisor is zero at 2500 pixels of the zones" }));
}

namespace
{

// A synthetic capture and what the zone shade map slot takes with it.
struct SlotScene {
    // The tooth is declared, and therefore built, before the guide. The slot receives pointers
    // into these members, so the object must outlive each call of run.
    ToothFixture tooth;
    shade_guide guide;
    ShadeTable truth; // the scene's shade per pixel (0 off the tooth)
    // The shade map handed to the slot. It starts at 200, which lies outside the shades the tests
    // expect, so a pixel the slot has written can be told from one it has not.
    ShadeTable carte;
    CaptureTable<int> coef;

    SlotScene(bool intensity, const synth::Guide& g)
        : tooth(sceneFor(intensity, g))
        , guide(loadGuide(g, intensity))
    {
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y)
                truth.table[x][y] = quint8(qMax<int>(0, tooth.cap.shade.at(x, y)));
        carte.table.fill(200);
    }
    static synth::ToothScene sceneFor(bool intensity, const synth::Guide& g)
    {
        // The capture is made with the same guide and the same kind of path the slot is tested on,
        // so the scene's shades can be found again by matching.
        synth::ToothScene scene;
        scene.guide = g;
        scene.isIntensity = intensity;
        return scene;
    }
    bool run(image& img, int mode, bool intensity, QImage* out)
    {
        // The intensity flag must agree with the one given to the constructor, since the capture
        // and the guide were prepared for that path.
        return img.carteTeinteDiscretes(carte.map(), guide, mode, &tooth.contour, &tooth.cap.colour,
            tooth.maskDent.rows(), tooth.gum.rows(), out, tooth.cap.planes.list(), 1, intensity, nullptr, coef.rows());
    }
    // The picture with the names of the scene's majority shade per zone.
    QImage namedPicture(int mode, QVector<zonemap::ZoneShade>* shades)
    {
        // Builds the expected picture from the scene's true shades and not from the map the slot
        // wrote, so an error in the slot's matching shows as a difference. The shades are also
        // handed back to the caller.
        zonemap::ModeZones zones;
        zonemap::zonesOfMode(mode, tooth.contour, tooth.maskDent.rows(), tooth.gum.rows(), &zones);
        zonemap::majorityShades(zones, truth.map(), zonemap::shadeCount(guide), shades);
        // Drawn on a copy, because the capture's own picture is still compared with the result
        // afterwards.
        QImage picture = tooth.cap.colour.copy();
        zonemap::drawZoneNames(&picture, *shades, guide);
        return picture;
    }
};

// The zoning modes of the map, and one without zones.
void addModeRows()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("one zone") << 0;
    QTest::newRow("three bands") << 2;
    QTest::newRow("nine zones") << 5;
    QTest::newRow("per pixel") << 6;
    // Mode 3 has no zones, so the slot must return the tooth picture without any drawing.
    QTest::newRow("mode 3") << 3;
}

} // namespace

void TestZoneMap::slotSpectralPath_data()
{
    addModeRows();
}

void TestZoneMap::slotSpectralPath()
{
    QFETCH(int, mode);
    // An older capture: the guide without its flag, matched on the raw planes.
    SlotScene s(false, synth::vitaClassicalGuide(false));
    auto img = std::make_unique<image>();
    // Left null on purpose: the slot has to report the wrong size and still deliver a 400 x 400
    // picture.
    QImage out;
    QTest::ignoreMessage(
        QtDebugMsg, "Error image::carteTeinteDiscrete() : returnImage give in argument is not 400*400");
    QVERIFY(s.run(*img, mode, false, &out));
    QCOMPARE(out.size(), QSize(400, 400));

    // The shade map is rewritten in every mode: the tooth's inside holds the scene's shades.
    for (const QPoint& p : { QPoint(200, 120), QPoint(200, 220), QPoint(200, 330), QPoint(150, 250) })
        QCOMPARE(s.carte.table.at(p.x(), p.y()), s.truth.table.at(p.x(), p.y()));

    if (mode == 6) {
        const ZoneMap whole = zoning::coupe1zonesV2(s.tooth.contour);
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y)
                QCOMPARE(out.pixel(x, y),
                    whole.at(x, y) ? paletteTeintes.at(s.carte.table.at(x, y) + 3) : s.tooth.cap.colour.pixel(x, y));
    } else if (mode == 3) {
        QCOMPARE(out, s.tooth.cap.colour);
    } else {
        QVector<zonemap::ZoneShade> shades;
        // The whole picture must match, names and background alike. The next line makes sure that
        // names were drawn at all, since two bare pictures would also be equal.
        QCOMPARE(out, s.namedPicture(mode, &shades));
        QVERIFY(out != s.tooth.cap.colour);
        if (mode == 2) { // A3 at the gum end, then A2, A1
            QCOMPARE(s.guide.poudresCalibrees.at(shades[0].shade).nom, QStringLiteral("A3"));
            QCOMPARE(s.guide.poudresCalibrees.at(shades[1].shade).nom, QStringLiteral("A2"));
            QCOMPARE(s.guide.poudresCalibrees.at(shades[2].shade).nom, QStringLiteral("A1"));
        }
    }
}

void TestZoneMap::slotIntensityPath_data()
{
    addModeRows();
}

void TestZoneMap::slotIntensityPath()
{
    QFETCH(int, mode);
    // A newer capture: the guide with its flag, zones matched on their mean spectra.
    SlotScene s(true, synth::vitaClassicalGuide(true));
    // On the heap, as in the other slot tests, which keeps the image object off the test's stack.
    auto img = std::make_unique<image>();
    QImage out(400, 400, QImage::Format_RGB32);
    QVERIFY(s.run(*img, mode, true, &out));
    if (mode == 6) {
        const ZoneMap whole = zoning::coupe1zonesV2(s.tooth.contour);
        // On the intensity path the map is rewritten in mode 6 only. One point is compared with
        // the scene, and the picture is then checked against the map itself, with no palette
        // offset.
        QCOMPARE(s.carte.table.at(200, 330), s.truth.table.at(200, 330));
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y)
                QCOMPARE(out.pixel(x, y),
                    whole.at(x, y) ? paletteTeintes.at(s.carte.table.at(x, y)) : s.tooth.cap.colour.pixel(x, y));
        return;
    }
    // Other modes leave the shade map alone.
    QCOMPARE(int(*std::min_element(s.carte.table.data(), s.carte.table.data() + CapturePixels)), 200);
    if (mode == 3) {
        QCOMPARE(out, s.tooth.cap.colour);
    } else if (mode == 0) {
        // The whole tooth's mean spectrum: one name near the centre.
        QVector<zonemap::ZoneShade> shades;
        s.namedPicture(0, &shades);
        int changed = 0;
        // The mean over bands of different shades need not match the majority shade, so the test
        // asks where the name is and not which one it is. The width for 4 letters also holds
        // shorter names: one of 2 letters starts 13 pixels left of the centre, and the box starts
        // 29 left.
        QCOMPARE(changedOutside(s.tooth.cap.colour, out, { nameBox(shades[0], 4) }, &changed), 0);
        QVERIFY(changed > 10);
    } else {
        // Each band and zone lies within one of the scene's bands: its name is that band's shade.
        QVector<zonemap::ZoneShade> shades;
        QCOMPARE(out, s.namedPicture(mode, &shades));
    }
}

void TestZoneMap::slotRefusesMissingInputs()
{
    SlotScene s(true, synth::vitaClassicalGuide(true));
    auto img = std::make_unique<image>();
    QImage out(400, 400, QImage::Format_RGB32);
    // Red shows whether the slot fills the output even when it refuses the call: the plain tooth
    // picture is expected in its place.
    out.fill(Qt::red);
    QTest::ignoreMessage(QtDebugMsg, "Zone map : coefficient map missing on the intensity path");
    QVERIFY(!img->carteTeinteDiscretes(s.carte.map(), s.guide, 2, &s.tooth.contour, &s.tooth.cap.colour,
        s.tooth.maskDent.rows(), s.tooth.gum.rows(), &out, s.tooth.cap.planes.list(), 1, true, nullptr, nullptr));
    QCOMPARE(out, s.tooth.cap.colour);
    QTest::ignoreMessage(QtDebugMsg, "Zone map : tooth picture, masks, shade map or spectral planes missing");
    // An empty list of planes is refused on the other path too, and with its own message.
    QVERIFY(!img->carteTeinteDiscretes(s.carte.map(), s.guide, 2, &s.tooth.contour, &s.tooth.cap.colour,
        s.tooth.maskDent.rows(), s.tooth.gum.rows(), &out, {}, 1, false, nullptr, nullptr));
    QCOMPARE(out, s.tooth.cap.colour);
    // Still the fill value, so neither refused call has touched the shade map.
    QCOMPARE(int(s.carte.table.at(200, 200)), 200);
    // Without an output picture there is nothing to fill, and the return value is the one sign of
    // the refusal.
    QVERIFY(!img->carteTeinteDiscretes(s.carte.map(), s.guide, 2, &s.tooth.contour, &s.tooth.cap.colour,
        s.tooth.maskDent.rows(), s.tooth.gum.rows(), nullptr, s.tooth.cap.planes.list(), 1, false, nullptr, nullptr));
}

void TestZoneMap::screenshot()
{
    // Pictures to look at by eye, made by the slot on an older capture with a shade per zone.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // Skipped in normal runs. The variable must name an existing directory, because save does not
    // create one and the QVERIFY around it would fail.
    if (dir.isEmpty())
        QSKIP("KV_SCREENSHOT_DIR not set");
    const synth::ToothScene scene = nineShadeScene();
    ToothFixture t(scene);
    const shade_guide guide = loadGuide(scene.guide, false);
    auto img = std::make_unique<image>();
    ShadeTable carte;
    CaptureTable<int> coef;
    // Four modes with two files each. The one shade map serves all of them, since the spectral
    // path rewrites it on each call.
    for (int mode : { 0, 2, 5, 6 }) {
        QImage picture(400, 400, QImage::Format_RGB32);
        QVERIFY(img->carteTeinteDiscretes(carte.map(), guide, mode, &t.contour, &t.cap.colour, t.maskDent.rows(),
            t.gum.rows(), &picture, t.cap.planes.list(), 4, false, nullptr, coef.rows()));
        QVERIFY(picture.save(dir + QStringLiteral("/zonemap_mode%1_raw.png").arg(mode)));
        // The second file is mirrored left to right, the _raw one is stored as the slot made it.
        QVERIFY(picture.mirrored(true, false).save(dir + QStringLiteral("/zonemap_mode%1.png").arg(mode)));
    }
}

// A full GUI application is needed here, unlike in a test without text, because the names are
// drawn with fonts.
QTEST_MAIN(TestZoneMap)
#include "tst_zonemap.moc"
