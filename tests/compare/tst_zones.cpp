// Zone places, zone values, compared pairs and bleaching marks, without widgets.

#include "tests/compare/comparefixture.h"

#include "analysis/colorimetry.h"
#include "analysis/image.h"
#include "analysis/preprocess.h"
#include "compare/zonevalues.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace comparezones;

namespace
{

// A record whose plane k holds base[k] + (399 - x) at [x][y]: its picture
// column x reads plane column 399 - x.
FileInfoStruct rampRecord(const int base[6])
{
    // Each caller gets a record with allocated tables and ends its test with releaseTables(). The
    // planes must outlive this function, because zoneValues reads them through the returned
    // record.
    FileInfoStruct file;
    file.allocateTables();
    // The lists hold pointers to the record's own tables, so writing through raw and normalised
    // fills the record itself.
    QList<quint16**> raw = file.lambdas();
    QList<quint16**> normalised = file.lambdasNormalised();
    for (int k = 0; k < PlaneCount; ++k)
        for (int x = 0; x < CaptureSide; ++x)
            for (int y = 0; y < CaptureSide; ++y) {
                // The ramp rises with the plane column: with base 100, plane column 389 holds 489,
                // which picture column 10 reads through the mirror. A mean therefore tells which
                // columns were read.
                raw[k][x][y] = quint16(base[k] + x);
                // Flat values, from 1000 up. With the literal bases used below (at most 600) the
                // raw ramp stops at 999, so a mean taken from the wrong set of planes cannot match
                // the expected Lab.
                normalised[k][x][y] = quint16(1000 + k);
            }
    file.calibration = synth::defaultCalibrationBlock();
    return file;
}

// Accepts every pixel, so the rectangle alone decides what a zone covers.
const auto everywhere = [](int, int) { return true; };

} // namespace

// Checks the zone geometry and values with plain calls on synthetic records. Qt Test runs the
// private slots in order of declaration and feeds each row of a _data slot to the slot of the same
// name. Every test that needs a record builds its own, so none depends on another having run.
class tst_Zones : public QObject
{
    Q_OBJECT

private slots:
    void places()
    {
        // The two-point QRect constructor includes both corners: 150 to 249 is a side of 100. The
        // delta is added to that side in pixels, giving 125 for 25 and 75 for -25.
        QCOMPARE(globalZone(0), QRect(QPoint(150, 150), QPoint(249, 249)));
        QCOMPARE(globalZone(25).size(), QSize(125, 125));
        QCOMPARE(globalZone(-25).size(), QSize(75, 75));
        QCOMPARE(globalZone(25).center(), QPoint(200, 200)); // whole pixels: centre of a 125 side
        const QVector<QRect> three = threeZones(0);
        QCOMPARE(three.size(), 3);
        QCOMPARE(three.at(0), QRect(175, 137, 50, 25));
        QCOMPARE(three.at(1), QRect(175, 187, 50, 25));
        QCOMPARE(three.at(2), QRect(175, 237, 50, 25));
        // The delta goes to the width and the height is half of it, rounded down: 50 + 25 = 75 and
        // 75 / 2 = 37. With -25 the size is 25 by 12.
        QCOMPARE(threeZones(25).at(0).size(), QSize(75, 37));
        QCOMPARE(threeZones(-25).at(2), QRect(188, 243, 25, 12));
    }

    void deltaSteps()
    {
        int delta = 0;
        // A step is 5 and the limit 25, so the fifth call reaches 25 and the sixth must leave it
        // there.
        for (int i = 0; i < 6; ++i)
            delta = steppedDelta(delta, 1);
        QCOMPARE(delta, 25);
        // Ten steps lead from 25 down to -25; the last two check that the lower limit holds as
        // well.
        for (int i = 0; i < 12; ++i)
            delta = steppedDelta(delta, -1);
        QCOMPARE(delta, -25);
        QCOMPARE(steppedDelta(0, -1), -5);
    }

    void clamping_data()
    {
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QPointF>("clamped");
        QTest::newRow("inside") << QRectF(10, 10, 50, 50) << QPointF(10, 10) << QPointF(10, 10);
        QTest::newRow("past the left") << QRectF(-7, 30, 50, 50) << QPointF(-7, 30) << QPointF(0, 30);
        QTest::newRow("past the top") << QRectF(30, -0.6, 50, 50) << QPointF(30, -0.6) << QPointF(30, 0);
        // A side of 50 inside a picture of 400 leaves positions 0 to 350, so 380 comes back to
        // 350. The other axis keeps its value.
        QTest::newRow("past the right") << QRectF(380, 30, 50, 50) << QPointF(380, 30) << QPointF(350, 30);
        QTest::newRow("past the bottom") << QRectF(30, 360.4, 50, 50) << QPointF(30, 360.4) << QPointF(30, 350);
        // 350 + 50 = 400 is an exclusive edge: the last pixel covered is 399, so this zone is
        // still inside and must not move.
        QTest::newRow("right edge on 399") << QRectF(350, 30, 50, 50) << QPointF(350, 30) << QPointF(350, 30);
        QTest::newRow("corner") << QRectF(-3, 390, 50, 50) << QPointF(-3, 390) << QPointF(0, 350);
    }

    void clamping()
    {
        QFETCH(QRectF, bounds);
        QFETCH(QPointF, pos);
        QFETCH(QPointF, clamped);
        QCOMPARE(clampedPosition(bounds, pos), clamped);
        // Once clamped the zone stays.
        const QRectF moved = bounds.translated(clamped - pos);
        QCOMPARE(clampedPosition(moved, clamped), clamped);
        // QRect::right() is left + width - 1, so a zone 50 wide at 350 ends on 399. The rounding
        // to whole pixels must not push it out again.
        const QRect r = roundedBounds(moved);
        QVERIFY(r.left() >= 0 && r.top() >= 0 && r.right() <= 399 && r.bottom() <= 399);
    }

    void pairs()
    {
        QCOMPARE(comparedPairs(1), (QVector<QPair<int, int>> {}));
        QCOMPARE(comparedPairs(2), (QVector<QPair<int, int>> { { 0, 1 } }));
        // Neighbours come first and the outer pair last; the order is part of what is checked.
        QCOMPARE(comparedPairs(3), (QVector<QPair<int, int>> { { 0, 1 }, { 1, 2 }, { 0, 2 } }));
    }

    void meansReadTheMirroredColumn()
    {
        const int base[6] = { 100, 200, 300, 400, 500, 600 };
        FileInfoStruct file = rampRecord(base);
        colorimetry colours;
        QVERIFY(colours.loadCalibration(file.calibration));
        // Picture columns 10..13 (right excluded), rows 20..23: plane columns 389..386.
        const ZoneValues v
            = zoneValues(file, colours, nullptr, QRect(QPoint(10, 20), QPoint(14, 24)), everywhere, "Zone 2");
        QCOMPARE(v.zoneName, QStringLiteral("Zone 2"));
        QCOMPARE(v.shadeName, QStringLiteral("-"));
        QVector<int> expected;
        // Integer arithmetic on purpose: the mean of a plane is truncated before the Lab
        // conversion. For base 100 it is (16 * 499 - 184) / 16 = 7800 / 16, so 487 and not 487.5.
        for (int k = 0; k < 6; ++k)
            expected << (16 * (base[k] + 399) - 4 * (10 + 11 + 12 + 13)) / 16;
        float L, a, b;
        QVERIFY(colours.lambdasToLab(expected, &L, &a, &b));
        QVERIFY(v.hasLab);
        QCOMPARE(v.L, L);
        QCOMPARE(v.a, a);
        QCOMPARE(v.b, b);
        // The unmirrored column would read other values.
        QVector<int> straight;
        for (int k = 0; k < 6; ++k)
            straight << base[k] + 11;
        float L2, a2, b2;
        colours.lambdasToLab(straight, &L2, &a2, &b2);
        // Shows that the ramp is steep enough for the comparisons above to notice a missing
        // mirror.
        QVERIFY(qAbs(L2 - v.L) > 1.f);
        file.releaseTables();
    }

    void onlyContainedPixelsCount()
    {
        const int base[6] = { 0, 0, 0, 0, 0, 0 };
        FileInfoStruct file = rampRecord(base);
        colorimetry colours;
        colours.loadCalibration(file.calibration);
        // Only picture column 50 inside: plane column 349.
        const ZoneValues v = zoneValues(
            file, colours, nullptr, QRect(QPoint(40, 40), QPoint(60, 60)), [](int x, int) { return x == 50; },
            "Global");
        // The rows do not change the ramp, so the single column left by the predicate gives a mean
        // of exactly 349 in all six planes.
        float L, a, b;
        colours.lambdasToLab(QVector<int>(6, 349), &L, &a, &b);
        QCOMPARE(v.L, L);
        // An empty zone reads zeros without dividing by zero.
        const ZoneValues none = zoneValues(
            file, colours, nullptr, QRect(QPoint(40, 40), QPoint(60, 60)), [](int, int) { return false; }, "Global");
        // The expected result is the Lab of six zero means, not a missing one.
        colours.lambdasToLab(QVector<int>(6, 0), &L, &a, &b);
        QCOMPARE(none.L, L);
        file.releaseTables();
    }

    void negativeMeansCountAsZero()
    {
        const int base[6] = { 10, 10, 10, 10, 10, 10 };
        FileInfoStruct file = rampRecord(base);
        // A gum far from flat and a huge coefficient: corrections above the values for some planes.
        const int gum[6] = { 100, 100, 100, 100, 100, 4000 };
        std::copy(gum, gum + 6, file.vecteurGencive());
        // The coefficient is the same over the whole map, so the result does not depend on which
        // column of it is read.
        for (int x = 0; x < CaptureSide; ++x)
            std::fill(file.carteCoefRaw()[x], file.carteCoefRaw()[x] + CaptureSide, 2000000);
        int correction[6];
        scaleVecteurGencive(2000000, gum, 10 + 389, correction);
        // The premise of the test: the pixel holds 10 + 389 = 399, so without a correction above
        // that, plane 5 would never reach the limit at zero.
        QVERIFY(correction[5] > 399); // plane 5 goes below zero
        colorimetry colours;
        colours.loadCalibration(file.calibration);
        // The right and bottom edges are excluded, so this rectangle covers the single picture
        // pixel (10, 10), read at plane column 389.
        const ZoneValues v
            = zoneValues(file, colours, nullptr, QRect(QPoint(10, 10), QPoint(11, 11)), everywhere, "Global");
        // Plane 5 keeps its 0 here; the loop fills only the other five with value minus
        // correction.
        QVector<int> expected(6, 0);
        for (int k = 0; k < 5; ++k)
            expected[k] = 10 + 389 - correction[k];
        float L, a, b;
        colours.lambdasToLab(expected, &L, &a, &b);
        QCOMPARE(v.L, L);
        QCOMPARE(v.b, b);
        file.releaseTables();
    }

    void unusableCalibrationHasNoLab_data()
    {
        QTest::addColumn<QByteArray>("calibration");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("51 bytes") << synth::defaultCalibrationBlock().left(51);
    }

    void unusableCalibrationHasNoLab()
    {
        QFETCH(QByteArray, calibration);
        const int base[6] = { 100, 200, 300, 400, 500, 600 };
        FileInfoStruct file = rampRecord(base);
        colorimetry colours;
        // The return value is left aside: zoneValues must cope with a colorimetry whose
        // calibration did not load and report it through hasLab.
        colours.loadCalibration(calibration);
        QVERIFY(!zoneValues(file, colours, nullptr, QRect(0, 0, 5, 5), everywhere, "Global").hasLab);
        file.releaseTables();
    }

    void bestShadeOfTheGuide()
    {
        QTemporaryDir folder;
        const synth::Guide source = synth::generalGuide();
        const QVector<shade_guide> guides = CompareFixture::guidesOf(source, folder.path());
        QCOMPARE(guides.size(), 1);
        const int target = source.indexOf(QStringLiteral("Y2"));
        // at() below needs a valid index, and indexOf gives -1 when the name is absent.
        QVERIFY(target >= 0);
        int base[6];
        for (int k = 0; k < 6; ++k)
            base[k] = source.shades.at(target).bands[k];
        FileInfoStruct file = rampRecord(base);
        // Flat spectrum of the shade itself over the zone, normalised as the loader does.
        QList<quint16**> raw = file.lambdas();
        QList<quint16**> normalised = file.lambdasNormalised();
        for (int x = 0; x < CaptureSide; ++x)
            for (int y = 0; y < CaptureSide; ++y) {
                quint16 v[6];
                // The assignment stores the plain value in the raw plane and a copy in v, so the
                // normalisation that follows changes v alone.
                for (int k = 0; k < 6; ++k)
                    v[k] = raw[k][x][y] = quint16(base[k]);
                normaliseLambdas(v[0], v[1], v[2], v[3], v[4], v[5]);
                for (int k = 0; k < 6; ++k)
                    normalised[k][x][y] = v[k];
            }
        file.analysis()->shadeGuides = guides;
        QVERIFY(file.analysis()->loadAlphaMatrix(synth::identityAlphaMatrix(), true));
        colorimetry colours;
        colours.loadCalibration(file.calibration);
        // With a guide given, the zone names its closest shade; the earlier test passes nullptr
        // and gets "-".
        const ZoneValues v = zoneValues(
            file, colours, &file.analysis()->shadeGuides.first(), QRect(0, 0, 10, 10), everywhere, "Global");
        QCOMPARE(v.shadeName, QStringLiteral("Y2"));
        file.releaseTables();
    }

    void bleachingMarks_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("xs");
        QTest::addColumn<QList<int>>("pointers");
        QTest::newRow("equal shades at index 4")
            << "BL5"
            << "BL5" << QStringList { "1 - 2" } << QList<int> { 240 } << QList<int> { BleachMark::GreenRed };
        QTest::newRow("different shades") << "BL1"
                                          << "BL15" << QStringList { "1", "2" } << QList<int> { 66, 678 }
                                          << QList<int> { BleachMark::Green, BleachMark::Red };
        // One missing name drops both marks, even though BL3 is in the guide.
        QTest::newRow("a missing name") << "BL3"
                                        << "-" << QStringList {} << QList<int> {} << QList<int> {};
        // Two absent names share the same failed lookup, which must not pass for equal shades and
        // give a merged mark.
        QTest::newRow("both missing") << "X"
                                      << "Y" << QStringList {} << QList<int> {} << QList<int> {};
    }

    void bleachingMarks()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, xs);
        QFETCH(QList<int>, pointers);
        QStringList names;
        for (const synth::Shade& shade : synth::bleachingGuide().shades)
            names << shade.nom;
        const QVector<BleachMark> marks = bleachMarks(names, first, second, 1, 2);
        // Comes before the loop, since texts, xs and pointers are indexed by the position of the
        // mark.
        QCOMPARE(marks.size(), texts.size());
        for (int i = 0; i < marks.size(); ++i) {
            QCOMPARE(marks.at(i).text, texts.at(i));
            QCOMPARE(marks.at(i).x, xs.at(i));
            QCOMPARE(int(marks.at(i).pointer), pointers.at(i));
        }
    }

    void bleachingGuideNames()
    {
        QVERIFY(isBleachingGuide(synth::bleachingGuide().nom));
        QVERIFY(!isBleachingGuide(QStringLiteral("bleachedguide")));
        QVERIFY(!isBleachingGuide(QStringLiteral("Vita classical")));
        // Index 15 is one past the last tab and -1 is a failed lookup; both give 0 instead of a
        // position.
        QCOMPARE(bleachTabCentre(15), 0);
        QCOMPARE(bleachTabCentre(-1), 0);
        // Repeated names: the last entry wins.
        QCOMPARE(bleachMarks({ "A", "B", "A" }, "A", "A", 1, 3).first().x, bleachTabCentre(2));
    }

    void fitting()
    {
        // The factor only shrinks: 1000 already fits in 1169 and stays at 1, while 2338 is halved.
        // A size of 0 gives 1 rather than a division by zero.
        QCOMPARE(fitFactor(1000, 1169), 1.0);
        QCOMPARE(fitFactor(2338, 1169), 0.5);
        QCOMPARE(fitFactor(0, 1169), 1.0);
    }
};

QTEST_MAIN(tst_Zones)
#include "tst_zones.moc"
