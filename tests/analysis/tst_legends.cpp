/*
 * Checks the legends drawn beside the analysis pictures: the shade guide legend, with one named
 * and coloured cell per shade, the translucency scale and the empty transparent legend.
 * initTestCase loads fonts and palette first, because cell colours and cell counts depend on them.
 * Shade tests build a guide, ask shadeLegendLayout where the cells go, then compare the picture
 * from shadeLegend with that layout. The last tests check that the slots of image return the same
 * pictures and, on request, save samples to disk.
 */
#include "analysis/colorimetry.h"
#include "analysis/image.h"
#include "analysis/legends.h"
#include "tst_zoning_fixture.h"

#include <QtTest>

#include <memory>

namespace
{

// Makes a guide whose shades are called S0, S1 and so on, with no measured values, which is enough
// for layout and text.
shade_guide namedGuide(const QString& nom, int shades, bool normalise)
{
    shade_guide guide;
    guide.nom = nom;
    guide.normalise = normalise;
    for (int i = 0; i < shades; ++i) {
        poudre p;
        p.nom = QStringLiteral("S%1").arg(i);
        guide.poudres << p;
    }
    // The calibrated list and the count are kept in step with the shades;
    // guideWithoutShadeGivesNullLegend breaks the count on purpose.
    guide.poudresCalibrees = guide.poudres;
    guide.nbPoudres = shades;
    return guide;
}

} // namespace

// Qt Test runs these slots in the order declared, with initTestCase before all others.
class TestLegends : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void shadeLegendLayout_data();
    void shadeLegendLayout();
    void shadeLegendPixels_data();
    void shadeLegendPixels();
    void guideWithoutShadeGivesNullLegend();
    void translucencyLegend_data();
    void translucencyLegend();
    void translucencyLegendTexts();
    void transparentLegend();
    void slotsOfImage();
    void screenshot();
};

void TestLegends::initTestCase()
{
    useProgramFonts();
    initPaletteTeintes();
    // The expected cell counts rest on this size: 29 colours allow 29 cells, or 29 - 3 = 26 when
    // the first 3 colours are passed over.
    QCOMPARE(paletteTeintes.size(), 29);
}

void TestLegends::shadeLegendLayout_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("shades");
    QTest::addColumn<bool>("normalise");
    QTest::addColumn<int>("firstEntry");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("cells");
    QTest::addColumn<QSize>("size");
    // Both forms of this guide start at palette colour 3. With the flag the first 3 entries are
    // skipped (entry 3, offset 0); without it entry 0 is drawn with offset 3.
    const QString vita = VitaClassicalName;
    QTest::newRow("vita with flag, 19 entries") << vita << 19 << true << 3 << 0 << 16 << QSize(60, 320);
    QTest::newRow("vita without flag, 16 entries") << vita << 16 << false << 0 << 3 << 16 << QSize(60, 320);
    QTest::newRow("14 shades") << "Teintier" << 14 << true << 0 << 0 << 14 << QSize(60, 280);
    QTest::newRow("21 shades") << "Teintier" << 21 << false << 0 << 0 << 21 << QSize(60, 420);
    // A column holds 21 cells of 60 x 20 pixels, so the 22nd shade opens a second column and the
    // height stays at 21 x 20 = 420.
    QTest::newRow("22 shades") << "Teintier" << 22 << false << 0 << 0 << 22 << QSize(120, 420);
    QTest::newRow("29 shades") << "Teintier" << 29 << false << 0 << 0 << 29 << QSize(120, 420);
    QTest::newRow("one shade") << "Teintier" << 1 << false << 0 << 0 << 1 << QSize(60, 20);
    // The guide name is compared exactly: in lower case it gets neither the skipped entries nor
    // the palette offset.
    QTest::newRow("name differs in case") << "vita classical" << 16 << false << 0 << 0 << 16 << QSize(60, 320);
    // Past the palette the extra shades are left out rather than read past it.
    QTest::newRow("30 shades") << "Teintier" << 30 << false << 0 << 0 << 29 << QSize(120, 420);
    // Entries 0 to 25 use colours 3 to 28, the last in the palette, so the other 4 entries get no
    // cell.
    QTest::newRow("vita without flag, 30") << vita << 30 << false << 0 << 3 << 26 << QSize(120, 420);
    QTest::newRow("vita with flag, 32") << vita << 32 << true << 3 << 0 << 26 << QSize(120, 420);
    // Skipping 3 of 3 entries leaves no cell. The size in this row is not compared, since the
    // legend is null.
    QTest::newRow("vita with flag, 3 entries") << vita << 3 << true << 3 << 0 << 0 << QSize(0, 0);
}

void TestLegends::shadeLegendLayout()
{
    QFETCH(QString, nom);
    QFETCH(int, shades);
    QFETCH(bool, normalise);
    QFETCH(int, firstEntry);
    QFETCH(int, offset);
    QFETCH(int, cells);
    QFETCH(QSize, size);
    const shade_guide guide = namedGuide(nom, shades, normalise);
    const legends::ShadeLegendLayout layout = legends::shadeLegendLayout(guide);
    QCOMPARE(layout.firstEntry, firstEntry);
    QCOMPARE(layout.paletteOffset, offset);
    QCOMPARE(layout.cells, cells);
    const QImage legend = legends::shadeLegend(guide);
    // The legend is null exactly when the layout has no cell, so a caller can test for that
    // instead of for an empty size.
    QCOMPARE(legend.isNull(), cells == 0);
    if (cells)
        QCOMPARE(legend.size(), size);
    if (cells > 21) // the 22nd cell alone at the top of the second column
        QCOMPARE(layout.cellRect(21), QRect(60, 0, 60, 20));
}

void TestLegends::shadeLegendPixels_data()
{
    QTest::addColumn<QString>("guideName");
    QTest::newRow("general guide") << "general";
    QTest::newRow("vita classical, flag layout") << "vita flag";
    QTest::newRow("vita classical, without flag") << "vita";
    QTest::newRow("22 shades") << "22";
}

void TestLegends::shadeLegendPixels()
{
    QFETCH(QString, guideName);
    shade_guide guide;
    if (guideName == "general")
        guide = loadGuide(synth::generalGuide(), true);
    else if (guideName == "vita flag")
        guide = loadGuide(synth::vitaClassicalGuide(true), true);
    else if (guideName == "vita")
        guide = loadGuide(synth::vitaClassicalGuide(false), false);
    else
        guide = namedGuide("Teintier", 22, false);
    const legends::ShadeLegendLayout layout = legends::shadeLegendLayout(guide);
    const QImage legend = legends::shadeLegend(guide);
    QCOMPARE(legend.format(), QImage::Format_ARGB32);
    QCOMPARE(legend.size(), layout.size());

    const QRgb white = qRgba(255, 255, 255, 255);
    // One flag per pixel, stored row by row. With 22 shades the second column is empty below its
    // first cell, and the final loop requires those pixels to be transparent.
    QVector<bool> covered(legend.width() * legend.height(), false);
    for (int k = 0; k < layout.cells; ++k) {
        const int entry = layout.firstEntry + k;
        // The entry number and the palette index differ by the offset, so a cell must be looked up
        // with both added.
        const QRgb colour = paletteTeintes.at(entry + layout.paletteOffset);
        const QRect cell = layout.cellRect(k);
        QCOMPARE(cell.size(), QSize(60, 20));
        // QRect::right() and bottom() are the last pixels inside the rectangle, hence <= here. The
        // text loops below use < to leave the border out.
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                covered[y * legend.width() + x] = true;
        // Outermost pixels white, the inside in the shade's colour (corners of the inside, away from the text).
        for (const QPoint& p : { cell.topLeft(), cell.topRight(), cell.bottomLeft(), cell.bottomRight(),
                 QPoint(cell.center().x(), cell.top()), QPoint(cell.left(), cell.center().y()) })
            QCOMPARE(legend.pixel(p), white);
        for (const QPoint& p : { cell.topLeft() + QPoint(1, 1), cell.bottomRight() - QPoint(1, 1),
                 QPoint(cell.left() + 2, cell.bottom() - 1), QPoint(cell.right() - 1, cell.top() + 2) })
            QCOMPARE(legend.pixel(p), colour);
        // The name is written in the contrasting colour: pixels of the inside move toward it.
        const QColor pen = contrastTextColor(QColor(colour));
        int toward = 0;
        int away = 0;
        for (int x = cell.left() + 1; x < cell.right(); ++x)
            for (int y = cell.top() + 1; y < cell.bottom(); ++y) {
                const QRgb v = legend.pixel(x, y);
                if (v == colour)
                    continue;
                // A pixel that differs from the cell colour but has the same lightness gives d = 0
                // and counts as away.
                const int d = QColor(v).lightness() - QColor(colour).lightness();
                (pen.lightness() > QColor(colour).lightness() ? d > 0 : d < 0) ? ++toward : ++away;
            }
        QVERIFY2(toward > 10, qPrintable(QStringLiteral("cell %1: %2 text pixels").arg(k).arg(toward)));
        // Integer division: with 25 pixels towards the pen colour, at most 2 may go the other way.
        QVERIFY(away <= toward / 10);
    }
    // Whatever no cell covers stays transparent.
    for (int x = 0; x < legend.width(); ++x)
        for (int y = 0; y < legend.height(); ++y)
            if (!covered[y * legend.width() + x])
                QCOMPARE(qAlpha(legend.pixel(x, y)), 0);
}

void TestLegends::guideWithoutShadeGivesNullLegend()
{
    QVERIFY(legends::shadeLegend(shade_guide()).isNull());
    // A count that promises more entries than the guide holds draws only those it holds.
    shade_guide guide = namedGuide("Teintier", 5, false);
    // 5 cells of 20 rows give a height of 100, where trusting the count would read past the list.
    guide.nbPoudres = 40;
    QCOMPARE(legends::shadeLegend(guide).size(), QSize(60, 100));
}

void TestLegends::translucencyLegend_data()
{
    // Six bands of 43 rows fill rows 0 to 257, and two black rows close the picture at 260. The
    // points sit on both sides of band limits, such as rows 42 and 43, and keep clear of the
    // texts.
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<int>("grey");
    QTest::newRow("(20, 100) band 3") << QPoint(20, 100) << 160;
    QTest::newRow("(0, 100) border") << QPoint(0, 100) << 0;
    QTest::newRow("(39, 100) border") << QPoint(39, 100) << 0;
    QTest::newRow("(20, 258) foot") << QPoint(20, 258) << 0;
    QTest::newRow("(20, 259) foot") << QPoint(20, 259) << 0;
    QTest::newRow("(20, 0) top border") << QPoint(20, 0) << 0;
    QTest::newRow("(20, 40) band 1") << QPoint(20, 40) << 255;
    QTest::newRow("(3, 42) band 1 end") << QPoint(3, 42) << 255;
    QTest::newRow("(3, 43) band 2") << QPoint(3, 43) << 195;
    QTest::newRow("(20, 85) band 2 end") << QPoint(20, 85) << 195;
    QTest::newRow("(20, 129) band 4") << QPoint(20, 129) << 80;
    QTest::newRow("(20, 214) band 5 end") << QPoint(20, 214) << 40;
    QTest::newRow("(2, 250) band 6") << QPoint(2, 250) << 0;
}

void TestLegends::translucencyLegend()
{
    QFETCH(QPoint, pixel);
    QFETCH(int, grey);
    const QImage legend = legends::translucencyLegend();
    QCOMPARE(legend.size(), QSize(40, 260));
    // This format has no transparency and pixel() reports alpha 255, so a comparison with qRgb
    // holds.
    QCOMPARE(legend.format(), QImage::Format_RGB32);
    QCOMPARE(legend.pixel(pixel), qRgb(grey, grey, grey));
}

void TestLegends::translucencyLegendTexts()
{
    const QImage legend = legends::translucencyLegend();
    // "0" in black in the top band, "100 %" in white in the bottom band.
    int dark = 0;
    // Columns 0 and 39 are the black border and would be counted as dark text, so the loop runs
    // from 1 to 38.
    for (int x = 1; x < 39; ++x)
        for (int y = 5; y <= 30; ++y)
            dark += qGray(legend.pixel(x, y)) < 128;
    QVERIFY(dark > 5);
    int light = 0;
    // The last band starts at 5 x 43 = 215 and is black, so bright pixels in it can only belong to
    // the text.
    for (int x = 1; x < 39; ++x)
        for (int y = 215; y < 258; ++y)
            light += qGray(legend.pixel(x, y)) > 128;
    QVERIFY(light > 10);
    // Bands with no text keep their grey.
    for (int x = 1; x < 39; ++x)
        for (int y = 86; y < 215; ++y) {
            // Row 86 gives index 2 and row 214 gives index 4, so the loop covers the third to
            // fifth bands.
            const int grey = legends::TranslucencyGreys[y / legends::TranslucencyBandRows];
            QCOMPARE(legend.pixel(x, y), qRgb(grey, grey, grey));
        }
}

void TestLegends::transparentLegend()
{
    const QImage legend = legends::transparentLegend();
    QCOMPARE(legend.size(), QSize(40, 350));
    // An alpha channel is needed here, since each pixel must be fully transparent and not just
    // black.
    QCOMPARE(legend.format(), QImage::Format_ARGB32);
    for (int y = 0; y < legend.height(); ++y)
        for (int x = 0; x < legend.width(); ++x)
            QCOMPARE(legend.pixel(x, y), QRgb(0));
}

void TestLegends::slotsOfImage()
{
    // The smart pointer also frees the object when a failing QCOMPARE returns early.
    auto img = std::make_unique<image>();
    const shade_guide guide = loadGuide(synth::vitaClassicalGuide(true), true);
    // QImage compares contents, so the slot may return its own copy but must match in size, format
    // and pixels.
    QCOMPARE(img->generationEchelleTeinte(guide), legends::shadeLegend(guide));
    QCOMPARE(img->generationEchelleTranslu(), legends::translucencyLegend());
    QCOMPARE(img->generationEchelleTransparent(), legends::transparentLegend());
}

void TestLegends::screenshot()
{
    // Pictures to look at by eye; the test only checks they were written.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("KV_SCREENSHOT_DIR not set");
    // save() does not create directories, so the folder named by the variable must already exist.
    QVERIFY(legends::shadeLegend(loadGuide(synth::generalGuide(), true)).save(dir + "/legend_general.png"));
    QVERIFY(legends::shadeLegend(loadGuide(synth::vitaClassicalGuide(true), true)).save(dir + "/legend_vita.png"));
    // 25 shades show the second column partly filled, with 4 cells under each other.
    QVERIFY(legends::shadeLegend(namedGuide("Teintier", 25, false)).save(dir + "/legend_25.png"));
    QVERIFY(legends::translucencyLegend().save(dir + "/legend_translu.png"));
}

// Text is painted into the legends, and Qt needs a GUI application for fonts, so the variant
// without one would not do.
QTEST_MAIN(TestLegends)
#include "tst_legends.moc"
