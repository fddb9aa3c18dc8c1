/*
 * Renders tooth previews with image::buildPreviewImage from synthetic captures and compares them
 * pixel by pixel with pictures the tests draw themselves. Expectations come from two sources:
 * readTemplate takes zone centres and collar rows from the template picture, while levelTable,
 * collarTable and majorityShade work out which shade each captured zone should get. The slot
 * rewrites the shade map those majorities are counted on, so a run has to come before the
 * counting. Most tests share one nine-shade capture built in initTestCase, and its shade map
 * carries over from one run to the next. Further tests cover refused input, translucency and
 * optional screenshots.
 */
#include "analysis/contour.h"
#include "analysis/image.h"
#include "analysis/preview.h"
#include "analysis/translu.h"
#include "tst_templates_fixture.h"
#include "tst_zoning_fixture.h"

#include <QtTest>

#include <QMap>
#include <QPainter>
#include <QSet>

#include <memory>

using zoning::ZoneMap;

namespace
{

// The alpha byte is part of these values, so a comparison with pixel() matches opaque pixels only.
constexpr QRgb Black = 0xff000000;
constexpr QRgb White = 0xffffffff;
constexpr QRgb Blue = 0xff0000ff;

// The conversion to RGB32 matters because QImage equality also compares the format. A missing
// resource yields a null image, which the caller has to check for itself.
QImage errorPicture()
{
    return QImage(QStringLiteral(":/Icon/icon/image_erreur.png")).convertToFormat(QImage::Format_RGB32);
}

// The template codes of each requirement level.
QVector<int> zoneIds(int exigence)
{
    // The tens digit is the band counted from the gum and the units digit the column, so 23 is the
    // second band, third column. Level 0 has the single captured zone 11, although its template
    // marks the whole tooth with 112.
    switch (exigence) {
    case 0:
        return { 11 };
    case 1:
        return { 11, 21, 31 };
    default:
        return { 11, 12, 13, 21, 22, 23, 31, 32, 33 };
    }
}

// What the test reads of a template on its own: zone centres and collar rows.
struct TemplateFacts {
    QImage picture;
    // Mean pixel position of each code found in the picture; a code without pixels has no entry.
    QMap<int, QPoint> centre;
    // The start values lie outside the 0 to 399 range on opposite sides, so the first collar pixel
    // replaces both.
    int collarTop = 400;
    int collarBottom = -1;
};

// Scans the template once and sums coordinates for each zone code, while collar pixels only widen
// the row range. It works from the picture alone, which keeps the expected label positions
// independent of the slot.
TemplateFacts readTemplate(int tooth, int exigence)
{
    TemplateFacts f;
    // Variant 0 is the plain template without zones, so requirement level 0 reads variant 1.
    f.picture = QImage(templateFile(tooth, exigence + 1));
    const QSet<int> codes = templateCodes(exigence + 1);
    QMap<int, qint64> sx, sy, n;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            // The green channel carries the zone code. Black outline pixels and greens outside the
            // level's codes are left out of the sums.
            const int c = qGreen(f.picture.pixel(x, y));
            if (f.picture.pixel(x, y) == Black || !codes.contains(c))
                continue;
            // Collar pixels leave the loop here, so code 111 gets no centre; its label is placed
            // from the row range and another zone's centre.
            if (c == 111) {
                f.collarTop = qMin(f.collarTop, y);
                f.collarBottom = qMax(f.collarBottom, y);
                continue;
            }
            sx[c] += x;
            sy[c] += y;
            ++n[c];
        }
    // Only codes that were seen have a count, so the division never meets zero. It truncates:
    // columns 10 and 11 give 21 / 2 = 10.
    for (int c : n.keys())
        f.centre[c] = QPoint(int(sx[c] / n[c]), int(sy[c] / n[c]));
    return f;
}

// Most frequent shade of the map over one zone of a table; 0 when none.
int majorityShade(const ZoneMap& table, int id, ShadeTable& carte, int shades)
{
    // Map values at or above the shade count get no vote, such as the 200 that Capture fills in.
    // Ties keep the lower number: votes 0, 5, 5 give shade 1.
    QVector<int> votes(shades, 0);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            if (table.at(x, y) == id && carte.table.at(x, y) < shades)
                ++votes[carte.table.at(x, y)];
    int best = 0;
    for (int i = 1; i < shades; ++i)
        if (votes[i] > votes[best])
            best = i;
    return best;
}

// The captured tooth's zones of a level and its collar (zone 11 of the second table).
ZoneMap levelTable(ToothFixture& t, int exigence)
{
    // Level 0 takes the whole tooth from a contour shrunk by 1.5. The other levels cut the mask
    // into 3 or 9 zones and then let ReduceZones shrink them in place. The zones decide which
    // pixels vote, so these numbers have to follow the ones the slot measures with.
    ZoneMap table;
    if (exigence == 0) {
        table = zoning::coupe1zonesV2(contour::reduceResultSnake(t.contour, 1.5f));
    } else {
        table = zoning::coupeOrientable(t.maskDent.rows(), t.contour, exigence == 1 ? 3 : 9, t.gum.rows());
        zoning::ReduceZones(table.rows(), exigence == 1 ? 130 : 120);
    }
    return table;
}

// Unlike level 0 above, the first table comes from the unshrunk contour; it then serves as the
// mask for a cut with zone count 0.
ZoneMap collarTable(ToothFixture& t)
{
    ZoneMap whole = zoning::coupe1zonesV2(t.contour);
    return zoning::coupeOrientable(whole.rows(), t.contour, 0, t.gum.rows());
}

// The outline of a template in black on white, with names written in boxes.
QImage expectedPicture(const QImage& templ, const QVector<QPair<QRect, QString>>& names)
{
    // Zone colours of the template are dropped and only its black outline is kept. Labels go
    // through preview::drawLabel, so a comparison checks position, text and drawing order but not
    // the glyphs themselves. Where boxes overlap, the later name is drawn over the earlier one, so
    // the order of names matters.
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(White);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            if (templ.pixel(x, y) == Black)
                picture.setPixel(x, y, Black);
    QPainter painter(&picture);
    for (const auto& name : names)
        preview::drawLabel(painter, name.first, name.second);
    return picture;
}

// With left = x - 35 and top = y - 25 the box is centred on x, y, as preview::zoneLabelRect does.
QRect box(int left, int top)
{
    return QRect(left, top, 70, 50);
}

// A synthetic capture with what the slot takes beside it.
struct Capture {
    // Members are initialised in this order, so the guide is loaded with the constructor
    // parameter; the member intensity is set later than guide.
    ToothFixture tooth;
    shade_guide guide;
    ShadeTable carte;
    ZoneMap numeroZones;
    ZoneMap numeroTeintes;
    CaptureTable<int> coef;
    bool intensity;

    Capture(const synth::ToothScene& scene, bool isIntensity)
        : tooth(scene)
        , guide(loadGuide(scene.guide, isIntensity))
        , intensity(isIntensity)
    {
        // 200 is higher than any shade number of the guides used here, so majorityShade skips
        // pixels that no run has rewritten.
        carte.table.fill(200);
    }

    // Calls the slot with this capture's inputs and leaves the results in numeroZones,
    // numeroTeintes and carte for the test to read. A typeTranslu of 255 asks for translucency,
    // and translu is then the picture to lay in.
    QImage run(image& img, int idDent, int exigence, int inversion, uchar typeTranslu = 0, QImage* translu = nullptr)
    {
        // Both tables are refilled before each run, so a pixel the slot leaves unwritten shows up
        // as 77 instead of as a value from an earlier run. The shade map is not reset.
        numeroZones.fill(77);
        numeroTeintes.fill(77);
        return img.buildPreviewImage(uchar(idDent), uchar(exigence), typeTranslu, guide, &tooth.contour,
            tooth.maskDent.rows(), tooth.gum.rows(), translu, tooth.cap.planes.list(), numeroZones.rows(),
            numeroTeintes.rows(), carte.map(), inversion, intensity, nullptr, coef.rows());
    }
    QString name(int shade) const { return guide.poudresCalibrees.at(shade).nom; }
};

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpers();
    void zoneLayoutAndLabels_data();
    void zoneLayoutAndLabels();
    void bandShadesOnBothPaths_data();
    void bandShadesOnBothPaths();
    void errorPicture_data();
    void errorPicture();
    void spectralEmptyCollarNamesFirstEntry();
    void translucencyLaidIn();
    void screenshot();

private:
    // Built once and shared by several tests. Runs rewrite its tables and shade map, so a test
    // should read them only after its own run.
    std::unique_ptr<Capture> m_nine;
};

void TestPreview::initTestCase()
{
    useProgramFonts();
    initPaletteTeintes();
    // A failure here stops the whole program run, since Qt Test executes no test function once
    // initTestCase has failed.
    QVERIFY(QFontDatabase().families().contains(QStringLiteral("backwards")));
    m_nine = std::make_unique<Capture>(nineShadeScene(), false);
}

void TestPreview::helpers()
{
    // 100 is subtracted only from numbers above 100: 121 gives 21 and 101 gives 1, while 100
    // itself stays as it is.
    QCOMPARE(preview::previewTooth(121), 21);
    QCOMPARE(preview::previewTooth(101), 1);
    QCOMPARE(preview::previewTooth(100), 100);
    QCOMPARE(preview::previewTooth(48), 48);
    QVERIFY(preview::isUpperTooth(28));
    QVERIFY(!preview::isUpperTooth(31));
    QCOMPARE(preview::templatePath(11, 2), templateFile(11, 3));
    // The corners are inclusive: 100 - 35 = 65 to 134 makes 70 columns, and 200 - 25 = 175 to 224
    // makes 50 rows.
    QCOMPARE(preview::zoneLabelRect(QPoint(100, 200)), QRect(QPoint(65, 175), QPoint(134, 224)));
    // Only level C with 2 or -1 swaps the outer columns.
    QCOMPARE(int(preview::labelSourceZone(11, 2, 2)), 13);
    QCOMPARE(int(preview::labelSourceZone(33, 2, -1)), 31);
    // The middle column mirrors onto itself, so even a swapping inversion leaves 22 alone.
    QCOMPARE(int(preview::labelSourceZone(22, 2, 2)), 22);
    QCOMPARE(int(preview::labelSourceZone(11, 2, -2)), 11);
    QCOMPARE(int(preview::labelSourceZone(11, 1, 2)), 11);
    QCOMPARE(int(preview::labelSourceZone(11, 0, -1)), 11);
}

void TestPreview::zoneLayoutAndLabels_data()
{
    QTest::addColumn<int>("tooth");
    QTest::addColumn<int>("exigence");
    QTest::addColumn<int>("inversion");
    QTest::addColumn<bool>("swapped"); // template columns 1 and 3 show the captured 3 and 1
    // One upper and one lower tooth, three levels and four inversions make 24 rows; swapped is
    // true in four of them.
    for (int tooth : { 11, 41 })
        for (int exigence : { 0, 1, 2 })
            for (int inversion : { 1, -1, 2, -2 })
                QTest::addRow("tooth %d, level %c, inversion %d", tooth, "ABC"[exigence], inversion)
                    << tooth << exigence << inversion << (exigence == 2 && (inversion == 2 || inversion == -1));
}

// Checks the two zone tables first, then each label box, then the whole picture, so a failure
// points to the narrowest cause. The expected shades are recomputed from the map the run has just
// rewritten.
void TestPreview::zoneLayoutAndLabels()
{
    QFETCH(int, tooth);
    QFETCH(int, exigence);
    QFETCH(int, inversion);
    QFETCH(bool, swapped);
    Capture& c = *m_nine;
    auto img = std::make_unique<image>();
    const QImage out = c.run(*img, tooth, exigence, inversion);
    QCOMPARE(out.size(), QSize(400, 400));

    // The shades the slot must have measured: majorities of the map it rewrote.
    const int shades = c.guide.nbPoudres;
    // Has to follow the run above: the zones depend on the contour and masks, but the votes are
    // read from the shade map the slot rewrites.
    const ZoneMap level = levelTable(c.tooth, exigence);
    QMap<int, int> captured;
    for (int id : zoneIds(exigence))
        captured[id] = majorityShade(level, id, c.carte, shades);
    const int collar = majorityShade(collarTable(c.tooth), 11, c.carte, shades);
    if (exigence == 2) // the scene gives each zone its own shade, so a swap shows
    {
        const QList<int> values = captured.values();
        QCOMPARE(QSet<int>(values.begin(), values.end()).size(), 9);
    }

    // Zone tables: the template's codes of the level and the matching captured shades.
    const TemplateFacts f = readTemplate(tooth, exigence);
    const QSet<int> codes = templateCodes(exigence + 1);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            const QRgb p = f.picture.pixel(x, y);
            // Black is tested before the code lookup, so the outline always becomes 255, like
            // every pixel whose green is not a code of this level.
            const int code = p != Black && codes.contains(qGreen(p)) ? qGreen(p) : 255;
            QCOMPARE(int(c.numeroZones.at(x, y)), code);
            // Pixels outside the zones hold shade 0, and 112 stands for the captured zone 11. An
            // inversion does not touch this table: with level C and inversion 2, a pixel of code
            // 11 still holds captured[11], while the label there names captured[13].
            const int shade = code == 255 ? 0 : code == 111 ? collar : code == 112 ? captured[11] : captured[code];
            QCOMPARE(int(c.numeroTeintes.at(x, y)), shade);
        }

    // Labels: the collar's above the collar's top row (upper) or about its bottom row (lower),
    // centred on the middle column; one per zone about its centre.
    const bool upper = tooth < 30;
    // The column that centres the collar label: the whole tooth at level A, the single column of
    // the first band at level B, and its middle zone at level C.
    const int anchor = exigence == 0 ? 112 : exigence == 2 ? 12 : 11;
    QVector<QPair<QRect, QString>> names;
    // For an upper tooth with its collar starting at row 60 the box covers rows 50 to 99. For a
    // lower one whose collar ends at row 340 it covers 305 to 354.
    names.append({ box(f.centre[anchor].x() - 35, upper ? f.collarTop - 10 : f.collarBottom - 35), c.name(collar) });
    for (int id : zoneIds(exigence)) {
        const QPoint centre = f.centre[exigence == 0 ? 112 : id];
        int source = id;
        // Column 1 reads two codes up and column 3 two codes down, so 21 takes its shade from 23
        // and 33 from 31.
        if (swapped && id % 10 != 2)
            source = id % 10 == 1 ? id + 2 : id - 2;
        names.append({ box(centre.x() - 35, centre.y() - 25), c.name(captured[source]) });
    }
    const QImage expected = expectedPicture(f.picture, names);
    // The boxes are compared before the full picture so that a failure names the label and pixel.
    // Both sides draw with the same function and would agree on blank text too, hence the separate
    // demand for more than 10 ink pixels.
    for (const auto& name : names) {
        int ink = 0;
        for (int x = name.first.left(); x <= name.first.right(); ++x)
            for (int y = name.first.top(); y <= name.first.bottom(); ++y) {
                QVERIFY2(out.pixel(x, y) == expected.pixel(x, y),
                    qPrintable(QStringLiteral("label %1 at %2,%3").arg(name.second).arg(x).arg(y)));
                ink += out.pixel(x, y) == preview::LabelInk;
            }
        QVERIFY2(ink > 10, qPrintable(name.second));
    }
    QCOMPARE(out, expected);
    // Without translucency the preview holds the outline and the labels only.
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            // Exact colours are required, so blended edge pixels in the text or leftover zone
            // colours from the template would fail here.
            const QRgb p = out.pixel(x, y);
            QVERIFY(p == White || p == Black || p == preview::LabelInk);
        }
}

void TestPreview::bandShadesOnBothPaths_data()
{
    QTest::addColumn<bool>("intensity");
    QTest::addColumn<int>("idDent");
    QTest::addColumn<int>("exigence");
    QTest::addColumn<int>("inversion");
    // Each path gets the same four cases, eight rows in all. Number 121 is there to check that the
    // slot draws tooth 21 for it.
    for (bool intensity : { false, true }) {
        const char* path = intensity ? "intensity" : "spectral";
        QTest::addRow("%s, 121 draws 21, level B", path) << intensity << 121 << 1 << 2;
        QTest::addRow("%s, 21, level C", path) << intensity << 21 << 2 << -1;
        QTest::addRow("%s, 34, level B", path) << intensity << 34 << 1 << -2;
        QTest::addRow("%s, 34, level A", path) << intensity << 34 << 0 << 1;
    }
}

void TestPreview::bandShadesOnBothPaths()
{
    QFETCH(bool, intensity);
    QFETCH(int, idDent);
    QFETCH(int, exigence);
    QFETCH(int, inversion);
    // Bands A3, A2, A1 from the gum: each band's zones name its shade, the collar A3.
    synth::ToothScene scene;
    // The guide, the scene and the Capture each take the intensity flag, and all three have to
    // agree for the shades to match the guide.
    scene.guide = synth::vitaClassicalGuide(intensity);
    scene.isIntensity = intensity;
    Capture c(scene, intensity);
    auto img = std::make_unique<image>();
    const QImage out = c.run(*img, idDent, exigence, inversion);

    // Gives the same tooth as preview::previewTooth for the numbers used here. The two differ at
    // 100, where the remainder is 0 and the helper keeps 100.
    const int tooth = idDent % 100;
    const bool upper = tooth < 30;
    const TemplateFacts f = readTemplate(tooth, exigence);
    const int anchor = exigence == 0 ? 112 : exigence == 2 ? 12 : 11;
    QVector<QPair<QRect, QString>> names;
    names.append({ box(f.centre[anchor].x() - 35, upper ? f.collarTop - 10 : f.collarBottom - 35), "A3" });
    if (exigence != 0) {
        for (int id : zoneIds(exigence)) {
            const QPoint centre = f.centre[id];
            // The band index is the tens digit less one: zone 21 gives 2 - 1 = 1, the second band
            // from the gum.
            names.append({ box(centre.x() - 35, centre.y() - 25), scene.bandShades.at(id / 10 - 1) });
        }
    }
    QImage expected;
    // At level A only the collar name is known beforehand, so the zone's box is left out of the
    // exact comparison and just has to contain ink.
    if (exigence == 0) {
        // The whole tooth mixes the three bands: only its box may change beside the collar's.
        const QPoint centre = f.centre[112];
        const QRect zoneBox = box(centre.x() - 35, centre.y() - 25);
        expected = expectedPicture(f.picture, names);
        int ink = 0;
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y) {
                if (zoneBox.contains(x, y)) {
                    // The collar label may reach into this box. Ink it already has in the expected
                    // picture is not counted, so the total belongs to the zone's own label.
                    ink += out.pixel(x, y) == preview::LabelInk && expected.pixel(x, y) != preview::LabelInk;
                    continue;
                }
                QCOMPARE(out.pixel(x, y), expected.pixel(x, y));
            }
        QVERIFY(ink > 10);
    } else {
        QCOMPARE(out, expectedPicture(f.picture, names));
    }

    // The shade map is rewritten with blocks of 4 on both paths.
    for (int x = 160; x < 240; x += 4)
        for (int y = 200; y < 280; y += 4)
            for (int k = 1; k < 16; ++k)
                QCOMPARE(c.carte.table.at(x + k % 4, y + k / 4), c.carte.table.at(x, y));
    // On the spectral path the map is also held against the scene's own shade number. The cast
    // gives both sides one type, as QCOMPARE requires.
    if (!intensity)
        QCOMPARE(c.carte.table.at(200, 330), quint8(c.tooth.cap.shade.at(200, 330)));
}

void TestPreview::errorPicture_data()
{
    QTest::addColumn<QString>("capture");
    QTest::addColumn<bool>("intensity");
    QTest::addColumn<int>("idDent");
    QTest::addColumn<int>("exigence");
    QTest::addColumn<QString>("message");
    // The message prints the level as a number, so level A appears as 0.
    const QString emptyZone = QStringLiteral("Preview : a zone of level %1 of the captured tooth is empty");
    QTest::newRow("level A, contour too small") << "tiny" << false << 11 << 0 << emptyZone.arg(0);
    QTest::newRow("level B, bands not found") << "short" << false << 11 << 1 << emptyZone.arg(1);
    QTest::newRow("level C, zones not found") << "short" << false << 11 << 2 << emptyZone.arg(2);
    QTest::newRow("intensity, no collar") << "spike" << true << 11 << 1 << emptyZone.arg(1);
    QTest::newRow("tooth 19 has no template")
        << "tooth" << false << 19 << 1 << QStringLiteral("Preview : no template for tooth 19");
    QTest::newRow("no production tooth") << "tooth" << false << 0 << 1
                                         << QStringLiteral("Preview : no template for tooth 0");
    // The subtraction of 100 happens before the template lookup, so the message names 155 and not
    // the 255 passed in.
    QTest::newRow("tooth 155 (255 - 100)")
        << "tooth" << false << 255 << 2 << QStringLiteral("Preview : no template for tooth 155");
    QTest::newRow("unknown level") << "tooth" << false << 11 << 3
                                   << QStringLiteral("Preview : requirement level 3 unknown");
    const QString missing
        = QStringLiteral("Preview : contour, masks, shade map, spectral planes or coefficient map missing");
    QTest::newRow("no spectral planes") << "no planes" << false << 11 << 1 << missing;
    QTest::newRow("no contour") << "no contour" << false << 11 << 1 << missing;
    // Coefficients count as missing on the intensity path only; the spectral spike test passes
    // null for them and still gets a preview.
    QTest::newRow("intensity without coefficients") << "no coef" << true << 11 << 1 << missing;
}

// Each row spoils one input and expects the error picture together with the debug message that
// names the reason.
void TestPreview::errorPicture()
{
    QFETCH(QString, capture);
    QFETCH(bool, intensity);
    QFETCH(int, idDent);
    QFETCH(int, exigence);
    QFETCH(QString, message);
    const shade_guide guide = loadGuide(synth::generalGuide(), intensity);
    // These locals start from the shared capture. The special cases below assign new values to
    // them and not to m_nine, which later tests still need.
    resultSnake contour = m_nine->tooth.contour;
    ZoneMap mask = m_nine->tooth.maskDent;
    ZoneMap gum = m_nine->tooth.gum;
    if (capture == "tiny") {
        contour = rectangleContour(200, 200, 207, 207); // shrunk by 1.5 it keeps 20 pixels or fewer
    } else if (capture == "short") {
        contour = rectangleContour(150, 200, 250, 203); // four rows: too short for bands
    }
    // The mask has to describe the same shape as the replaced contour; with the shared tooth's
    // mask the row would test a mismatch instead of a small tooth.
    if (capture == "tiny" || capture == "short")
        mask = maskOf(contour);
    if (capture == "spike") {
        // The collar's seed falls outside the tooth at the spike's end; the bands are found.
        const SpikeTooth spike;
        contour = spike.contour;
        mask = spike.mask;
        gum = spike.gum;
    }
    LambdaPlanes planes = m_nine->tooth.cap.planes;
    QList<quint16**> lambdas = capture == "no planes" ? QList<quint16**>() : planes.list();
    CaptureTable<int> coef;
    ShadeTable carte;
    ZoneMap zones, zoneShades;
    int vecteur[6] = { 0, 0, 0, 0, 0, 0 };
    auto img = std::make_unique<image>();
    // Has to be registered before the call. Qt Test fails the row if the message never arrives, so
    // the reason is checked as well as the picture.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    const QImage out = img->buildPreviewImage(uchar(idDent), uchar(exigence), 255, guide,
        capture == "no contour" ? nullptr : &contour, mask.rows(), gum.rows(), nullptr, lambdas, zones.rows(),
        zoneShades.rows(), carte.map(), 1, intensity, vecteur, capture == "no coef" ? nullptr : coef.rows());
    // The scope operator is needed because the test method of the same name hides the helper
    // inside the class.
    QCOMPARE(out, ::errorPicture());
    // Two null images compare equal, so without this check a missing resource could let every row
    // pass.
    QVERIFY(!out.isNull());
}

// The same spike shape makes the intensity path return the error picture, but here the preview
// goes ahead with shade 0 for the collar. The three band labels still have to name their measured
// shades.
void TestPreview::spectralEmptyCollarNamesFirstEntry()
{
    // The spike capture of the intensity error above, on the spectral path: the collar
    // label names the guide's first entry.
    const shade_guide guide = loadGuide(synth::generalGuide(), false);
    SpikeTooth spike;
    resultSnake& contour = spike.contour;
    ZoneMap& mask = spike.mask;
    ZoneMap& gum = spike.gum;
    // Every plane value of the nine-shade capture, so the map names entries other than the first.
    LambdaPlanes planes = m_nine->tooth.cap.planes;
    ShadeTable carte;
    ZoneMap zones, zoneShades;
    auto img = std::make_unique<image>();
    const QImage out = img->buildPreviewImage(11, 1, 0, guide, &contour, mask.rows(), gum.rows(), nullptr,
        planes.list(), zones.rows(), zoneShades.rows(), carte.map(), 1, false, nullptr, nullptr);
    QVERIFY(out != ::errorPicture());
    const TemplateFacts f = readTemplate(11, 1);
    QVector<QPair<QRect, QString>> names;
    names.append({ box(f.centre[11].x() - 35, f.collarTop - 10), guide.poudresCalibrees.at(0).nom });
    ZoneMap level = zoning::coupeOrientable(mask.rows(), contour, 3, gum.rows());
    zoning::ReduceZones(level.rows(), 130);
    for (int id : { 11, 21, 31 }) {
        const int shade = majorityShade(level, id, carte, guide.nbPoudres);
        // Entry 0 is also what majorityShade returns when no pixel votes, so a nonzero result
        // shows that the band was measured and can be told from the collar's fallback.
        QVERIFY(shade != 0);
        names.append({ box(f.centre[id].x() - 35, f.centre[id].y() - 25), guide.poudresCalibrees.at(shade).nom });
    }
    QCOMPARE(out, expectedPicture(f.picture, names));
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            if (zones.at(x, y) == 111)
                QCOMPARE(int(zoneShades.at(x, y)), 0);
}

void TestPreview::translucencyLaidIn()
{
    // A translucency picture: opaque blue outside the tooth of the plain template, grey
    // stripes of the six levels inside, one opaque white square and one half-transparent one.
    Capture& c = *m_nine;
    const QImage plain(templateFile(11, 0));
    QImage translu(400, 400, QImage::Format_ARGB32);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            // Stripes are 30 rows high and the six levels repeat every 180 rows: row 300 gives 300
            // / 30 = 10, and 10 % 6 = 4.
            const int level = translu::GreyLevels[(y / 30) % 6];
            QRgb p = plain.pixel(x, y) == Blue ? Blue : qRgb(level, level, level);
            if (x >= 180 && x < 220 && y >= 300 && y < 340)
                p = White;
            // Half-transparent white differs from White in its alpha byte, so it counts as a pixel
            // to take and has to come out opaque.
            if (x >= 100 && x < 120 && y >= 300 && y < 320)
                p = qRgba(255, 255, 255, 128);
            translu.setPixel(x, y, p);
        }
    auto img = std::make_unique<image>();
    const QImage bare = c.run(*img, 11, 1, 1);
    const QImage laid = c.run(*img, 11, 1, 1, 255, &translu);
    int taken = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            const QRgb t = translu.pixel(x, y);
            // A pixel is taken unless it is exactly opaque white or blue, and only where the bare
            // preview's green is above 200. The alpha is then forced to full: 0x80ffffff becomes
            // 0xffffffff.
            const bool take = t != White && t != Blue && qGreen(bare.pixel(x, y)) > 200;
            QCOMPARE(laid.pixel(x, y), take ? (t | 0xff000000) : bare.pixel(x, y));
            taken += take;
        }
    // Guards against a run in which almost nothing is laid in, where the comparison above would
    // prove little.
    QVERIFY(taken > 20000);
    // The outline and the labels stay on top; the white square keeps the preview's white.
    QCOMPARE(laid.pixel(200, 320), White);
    QVERIFY(laid != bare);

    // Asked for without a picture: the preview without translucency.
    QTest::ignoreMessage(QtDebugMsg, "Preview : no translucency picture to lay in");
    QCOMPARE(c.run(*img, 11, 1, 1, 255, nullptr), bare);
}

// Writes pictures for a person to look at and compares nothing. It is skipped unless the
// environment variable names a folder, which has to exist because save() does not create it.
void TestPreview::screenshot()
{
    // One preview of each level, as the order tab shows it (mirrored back), with the
    // captured tooth's incisal third translucent, warped onto the tooth to be made.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("KV_SCREENSHOT_DIR not set");
    Capture& c = *m_nine;
    QImage reference(400, 400, QImage::Format_RGB32);
    reference.fill(White);
    int top = 400, bottom = -1;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            if (c.tooth.maskDent.at(x, y)) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            if (c.tooth.maskDent.at(x, y)) {
                // Twelve steps over the tooth's height: with 240 rows, row 150 from the top gives
                // 150 * 12 / 240 = 7. Steps 0 to 5 stay white, step 6 takes grey index 1, and
                // steps 10 and 11 both take index 5.
                const int step = (y - top) * 12 / qMax(1, bottom - top + 1); // 0..11 from the gum
                const int level = step < 6 ? 255 : translu::GreyLevels[qMin(5, step - 5)];
                reference.setPixel(x, y, qRgb(level, level, level));
            }
    struct Shot {
        int tooth;
        int exigence;
        int inversion;
    };
    for (const Shot& s : { Shot { 11, 0, 1 }, Shot { 21, 1, 2 }, Shot { 41, 2, -1 } }) {
        const QImage plain(templateFile(s.tooth, 0));
        // Target mask for the warp, read from the plain template: its blue background becomes 0
        // and everything else 255.
        ZoneMap target;
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y)
                target[x][y] = plain.pixel(x, y) == Blue ? 0 : 255;
        QImage warped(400, 400, QImage::Format_RGB32);
        warped.fill(White);
        // The inversion goes to the warp as well as to the preview below, so the translucency and
        // the labels are turned the same way.
        translu::generateCustomTransluMap(&warped, reference, c.tooth.contour, target.rows(), s.inversion);
        auto img = std::make_unique<image>();
        const QImage out = c.run(*img, s.tooth, s.exigence, s.inversion, 255, &warped);
        const QString name = QStringLiteral("/preview_%1_%2").arg(QChar("ABC"[s.exigence])).arg(s.tooth);
        QVERIFY(out.save(dir + name + QStringLiteral("_raw.png")));
        QVERIFY(out.mirrored(true, false).save(dir + name + QStringLiteral(".png")));
    }
}

// Fonts and text painting need a GUI application object, which this macro creates when the test is
// linked with Qt's GUI modules.
QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
