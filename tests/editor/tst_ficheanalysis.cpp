// The analysis view and the shade-difference tool: the mirrored view, the
// measuring line, the guide menu, the shade under the cursor, the zone maps,
// the contour retouch, the square and its measurement, the brightness and
// contrast picture and the two information dialogs.
#include "editorcases.h"
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/shownastyped.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "analysis/colorimetry.h"
#include "analysis/image.h"
#include "analysis/shade_guide.h"
#include "core/config.h"
#include "editor/ficheanalysis.h"
#include "editor/fichedocument.h"
#include "editor/ui/ecartteinteinfo.h"
#include "editor/ui/fiche.h"
#include "editor/ui/snakebuilder.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "widgets/dialogseams.h"

#include "ui_fiche.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLCDNumber>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{
template <typename T> using DialogAnswerer = DialogPoller<T>;

// The editor draws its picture as the background brush of the scene. QImage's comparison fails
// when the formats differ, so both sides of a comparison are brought to RGB32.
QImage background(fiche& editor)
{
    return editor.scene->backgroundBrush().textureImage().convertToFormat(QImage::Format_RGB32);
}

// A move has no button of its own: the buttons held go into the state argument, which is how a
// drag differs from a hover. sendEvent delivers at once, so the handler has run on return.
void sendMove(QWidget* target, const QPoint& pos, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, pos, target->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

// The pictures saved here are for looking at and are not compared. mkpath also succeeds when the
// folder exists, so tests can call this in any order.
QString grabDir()
{
    const QString dir = QDir::temp().filePath(QStringLiteral("kv_editor_grabs"));
    QDir().mkpath(dir);
    return dir;
}

// Shades are named S0, S1 and so on after their index, so a label showing "S0" proves that index 0
// of a map was looked up. The rest of each shade keeps its default values.
shade_guide namedGuide(const QString& name, int shades, bool normalise = true)
{
    shade_guide guide;
    guide.nom = name;
    guide.normalise = normalise;
    for (int i = 0; i < shades; ++i) {
        poudre p;
        p.nom = QStringLiteral("S%1").arg(i);
        guide.poudresCalibrees.append(p);
    }
    return guide;
}
} // namespace

// The first group of tests calls the static rules of FicheAnalysis without a window; the second
// drives an editor with mouse events and compares its widgets with those same rules. Two column
// systems meet throughout: the view shows the picture mirrored, so view column v is picture column
// 399 - v, while rows are the same in both. The masks, maps and planes of the document are indexed
// by picture column, then row; squares, mouse positions and the measuring line are in view
// coordinates.
class TestFicheAnalysis : public QObject
{
    Q_OBJECT

private:
    // Editors borrow its connection and company as raw pointers, so each editor has to be gone
    // before stop() runs. They are locals of the tests, which ensures that.
    EditorRig m_rig;

    // Needs the connection made by signIn(). With intensity false the row is marked as a capture
    // of the older kind, which the zone maps compute from other planes.
    uint storeCase(bool intensity = true)
    {
        return EditorCases::storeCase(*m_rig.sql, m_rig.capture, QStringLiteral("id_dent = 2411"), intensity);
    }

    // Returns null when the case cannot be loaded, so callers check the result before using it.
    // The case is loaded and processed first, then shown, because the widgets are filled from the
    // finished document.
    std::unique_ptr<fiche> openShown(uint id)
    {
        auto editor = std::make_unique<fiche>(m_rig.sql.get(), nullptr, m_rig.company.get(), nullptr, nullptr);
        if (!EditorFixture::openForTest(*editor, id))
            return nullptr;
        editor->showFiche();
        editor->ui->toolBox->setCurrentIndex(0); // the analysis tab
        editor->resize(1500, 800);
        editor->show();
        // Lets the event loop handle the pending show and layout events, so that the widgets have
        // their final geometry before a test sends mouse events to them.
        QTest::qWait(20);
        return editor;
    }

    // Every pixel of the six raw planes at one level per plane
    // (900, 1100, 1300, 1200, 1000, 800); false when the calibration is refused.
    static bool fillEvenPlanes(FicheDocument& doc)
    {
        // With each plane at one level, the mean over a square of any size or place is that level,
        // so the expected Lab values can be computed from six numbers.
        if (!doc.mColorimetry.loadCalibration(synth::defaultCalibrationBlock()))
            return false;
        const int level[6] = { 900, 1100, 1300, 1200, 1000, 800 };
        for (int k = 0; k < 6; ++k)
            for (int x = 0; x < CaptureSide; ++x)
                for (int y = 0; y < CaptureSide; ++y)
                    doc.rawLambdas[k][x][y] = quint16(level[k]);
        return true;
    }

    // A tooth pixel of the case in viewport coordinates, away from the edge.
    static QPoint toothViewPoint(const FicheDocument& doc)
    {
        // The loops run over picture columns and the result is turned into a view column: picture
        // column 150 gives view column 249. The two diagonal neighbours 8 pixels away must be
        // tooth as well, which leaves room for a small square around the point. The offsets stay
        // inside the mask, since x - 8 is at least 142 and y + 8 at most 307. (-1, -1) means that
        // no such pixel was found.
        for (int x = 150; x < 250; ++x)
            for (int y = 150; y < 300; ++y)
                if (doc.maskDent[x][y] && doc.maskDent[x + 8][y + 8] && doc.maskDent[x - 8][y - 8])
                    return QPoint(FicheAnalysis::pictureColumn(x), y);
        return QPoint(-1, -1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_rig.start());
        // The zone colours are looked up in this palette, so it is filled before the first test
        // asks for one.
        initPaletteTeintes();
        // Cloud id 700 is the company that storeCase() writes into its rows. No user is created,
        // as the third argument is left at 0.
        m_rig.signIn(700, QStringLiteral("0cabinet"));
    }

    // QtTest calls this before each data row as well, so a case stored by one row is not seen by
    // the next.
    void init() { QVERIFY(m_rig.reset()); }

    void cleanupTestCase() { m_rig.stop(); }

    // ---- Window-free rules ---------------------------------------------------

    void mirroredPoint_data()
    {
        QTest::addColumn<QPointF>("local");
        QTest::addColumn<QPoint>("view");
        QTest::addColumn<int>("column");
        // Positions are rounded before they are mirrored: 10.4 becomes 10 and 20.6 becomes 21,
        // then the column is 399 - 10 = 389.
        QTest::newRow("inside") << QPointF(10.4, 20.6) << QPoint(10, 21) << 389;
        QTest::newRow("right edge") << QPointF(399, 5) << QPoint(399, 5) << 0;
        // Clamping comes before mirroring: 430.2 is held at 399, which is picture column 0.
        // Mirrored unclamped, it would give a negative index into the planes.
        QTest::newRow("past the right edge") << QPointF(430.2, 5) << QPoint(399, 5) << 0;
        QTest::newRow("left of the view") << QPointF(-3, 5) << QPoint(0, 5) << 399;
        QTest::newRow("below") << QPointF(5, 401) << QPoint(5, 399) << 394;
    }

    // Chains the two steps as mouse handling needs them: a raw position to a point of the view,
    // then its column in the picture.
    void mirroredPoint()
    {
        QFETCH(QPointF, local);
        QFETCH(QPoint, view);
        QFETCH(int, column);
        const QPoint p = FicheAnalysis::clampedViewPoint(local);
        QCOMPARE(p, view);
        QCOMPARE(FicheAnalysis::pictureColumn(p.x()), column);
    }

    void distance_data()
    {
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<bool>("inches");
        QTest::addColumn<QString>("text");
        // 8.5 mm over 200 pixels is about 0.0425 mm a pixel; in inches that is 8.5 / 25.4, shown
        // as 0.33. Millimetres have one decimal, inches two.
        QTest::newRow("200 px, mm") << QPoint(300, 100) << false << "8.5";
        QTest::newRow("200 px, in") << QPoint(300, 100) << true << "0.33";
        QTest::newRow("no move, mm") << QPoint(100, 100) << false << "0.0";
        QTest::newRow("no move, in") << QPoint(100, 100) << true << "0.00";
        // The length is taken along the line: 30 across and 40 down make 50 pixels, a quarter of
        // the 200 above, so 8.5 / 4 = 2.125 is shown as 2.1.
        QTest::newRow("diagonal") << QPoint(130, 140) << false << "2.1"; // 50 px
    }

    void distance()
    {
        QFETCH(QPoint, end);
        QFETCH(bool, inches);
        QFETCH(QString, text);
        QCOMPARE(FicheAnalysis::distanceText(QPoint(100, 100), end, inches), text);
    }

    void clampSquare_data()
    {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<QRect>("square");
        // Built from two corners that both belong to the square: left 100 and right 110 make a
        // width of 11, not 10.
        const auto rect = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
        // The side comes from the horizontal drag alone and the vertical one only gives the
        // direction: 10 columns across make a side of 11, although the drag goes down by 5 rows.
        QTest::newRow("down right") << QPoint(100, 100) << QPoint(110, 105) << rect(100, 100, 110, 110);
        // QRect counts both corners, so a drag from 100 to 90 has the width 90 - 100 + 1 = -9.
        // Turned round, it covers columns 91 to 99, with neither end of the drag inside.
        QTest::newRow("down left") << QPoint(100, 100) << QPoint(90, 110) << rect(91, 100, 99, 108);
        // Very short drags become a 4 x 4 square aligned on multiples of 4: 101 and 102 both go
        // down to 100, so the square is 100 to 103 each way.
        QTest::newRow("4 x 4 snaps") << QPoint(101, 102) << QPoint(102, 103) << rect(100, 100, 103, 103);
        QTest::newRow("one point") << QPoint(101, 102) << QPoint(101, 102) << rect(100, 100, 103, 103);
        QTest::newRow("20 at most") << QPoint(100, 100) << QPoint(150, 100) << rect(100, 100, 119, 119);
        QTest::newRow("up right") << QPoint(100, 100) << QPoint(110, 90) << rect(100, 89, 110, 99);
        // A drag that touches column 4 or column 395 gives a null square, while 5 and 394 are
        // still accepted in the rows below.
        QTest::newRow("x 4") << QPoint(4, 100) << QPoint(10, 100) << QRect();
        QTest::newRow("x 395") << QPoint(100, 100) << QPoint(395, 100) << QRect();
        // The end lies 294 rows down, yet the side stays 11, because only the 10 columns count.
        QTest::newRow("y 394") << QPoint(100, 100) << QPoint(110, 394) << rect(100, 100, 110, 110);
        // Drags at the four edges: the square keeps its side and stays on the picture.
        QTest::newRow("up at the top") << QPoint(100, 10) << QPoint(119, 7) << rect(100, 0, 119, 19);
        // Dragging 19 columns to the left gives a side of 18. Upwards from row 8 it would cover
        // rows -10 to 7, so it is moved down by 10 to rows 0 to 17 rather than cut.
        QTest::newRow("up and left at the top") << QPoint(30, 8) << QPoint(11, 5) << rect(12, 0, 29, 17);
        QTest::newRow("down at the bottom") << QPoint(100, 390) << QPoint(119, 391) << rect(100, 380, 119, 399);
        QTest::newRow("down and left at the bottom") << QPoint(100, 394) << QPoint(81, 394) << rect(82, 382, 99, 399);
        // One row up gives a height of 393 - 394 + 1 = 0, which is not negative, so the square
        // still goes down from the start. Rows 394 to 413 are then moved up by 14 to 380 to 399.
        QTest::newRow("bottom left corner") << QPoint(5, 394) << QPoint(24, 393) << rect(5, 380, 24, 399);
        QTest::newRow("bottom right corner") << QPoint(380, 394) << QPoint(394, 394) << rect(380, 385, 394, 399);
        QTest::newRow("left at the left edge") << QPoint(24, 200) << QPoint(5, 180) << rect(6, 182, 23, 199);
        QTest::newRow("right at the right edge") << QPoint(375, 200) << QPoint(394, 220) << rect(375, 200, 394, 219);
        // 394 goes down to 392, the multiple of 4 below it, so the square ends at 395 and needs no
        // move.
        QTest::newRow("4 x 4 in the corner") << QPoint(394, 394) << QPoint(394, 394) << rect(392, 392, 395, 395);
    }

    void clampSquare()
    {
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        QFETCH(QRect, square);
        const QRect r = FicheAnalysis::clampEcartSquare(start, end);
        QCOMPARE(r, square);
        // QRect::contains() is false for a null rectangle, so the refused drags stop at the
        // comparison above.
        if (!r.isNull()) {
            QCOMPARE(r.width(), r.height());
            QVERIFY(QRect(0, 0, CaptureSide, CaptureSide).contains(r));
        }
    }

    // A square handed over partly off the picture is measured on the picture:
    // the rows at the other end of the planes never count.
    void squareOffThePictureIsMeasuredOnIt_data()
    {
        QTest::addColumn<QRect>("square");
        QTest::addColumn<QRect>("measured");
        const auto rect = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
        // The square is moved as a whole and keeps its 20 pixels: rows 390 to 409 go up by 10, and
        // in the third row columns -5 to 14 go right by 5.
        QTest::newRow("below") << rect(100, 390, 119, 409) << rect(100, 380, 119, 399);
        QTest::newRow("above") << rect(100, -10, 119, 9) << rect(100, 0, 119, 19);
        QTest::newRow("left") << rect(-5, 200, 14, 219) << rect(0, 200, 19, 219);
        QTest::newRow("right") << rect(390, 200, 409, 219) << rect(380, 200, 399, 219);
    }

    void squareOffThePictureIsMeasuredOnIt()
    {
        QFETCH(QRect, square);
        QFETCH(QRect, measured);
        FicheDocument doc;
        QVERIFY(fillEvenPlanes(doc));
        FicheAnalysis::EcartShadeMap map;
        // The first measurement, on even planes, is the reference. Then the planes are overwritten
        // outside the expected square, whose view columns are mirrored to find the pixels: view
        // columns 0 to 19 are picture columns 380 to 399.
        const FicheAnalysis::EcartMeasurement before = FicheAnalysis::measureEcart(doc, square, false, map);
        QCOMPARE(before.outcome, FicheAnalysis::EcartMeasurement::Measured);
        QCOMPARE(before.square, measured);

        // Everything off the measured square changes; the values do not.
        for (int k = 0; k < 6; ++k)
            for (int x = 0; x < CaptureSide; ++x)
                for (int y = 0; y < CaptureSide; ++y)
                    if (!measured.contains(FicheAnalysis::pictureColumn(x), y))
                        doc.rawLambdas[k][x][y] = 60000;
        // A single pixel read from outside the square would bring in 60000 where the planes hold
        // at most 1300, and move the values.
        const FicheAnalysis::EcartMeasurement after = FicheAnalysis::measureEcart(doc, square, false, map);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(after.values[i], before.values[i]);
    }

    void deltaEColour_data()
    {
        QTest::addColumn<float>("deltaE");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("text");
        // This row and the next show the same text but differ in colour: the colour follows the
        // unrounded value, and 2.6 itself is already yellow.
        QTest::newRow("2.59") << 2.59f << "color: green;"
                              << "ΔE = 2.6";
        QTest::newRow("2.6f") << 2.6f << "color: yellow;"
                              << "ΔE = 2.6";
        QTest::newRow("4.9f") << 4.9f << "color: red;"
                              << "ΔE = 4.9";
        // Rounded for display this reads 8.0, yet it stays red; black begins at a true 8.0.
        QTest::newRow("7.99") << 7.99f << "color: red;"
                              << "ΔE = 8.0";
        QTest::newRow("8.0") << 8.0f << "color: black;"
                             << "ΔE = 8.0";
    }

    void deltaEColour()
    {
        QFETCH(float, deltaE);
        QFETCH(QString, style);
        QFETCH(QString, text);
        QCOMPARE(FicheAnalysis::deltaEStyle(deltaE), style);
        QCOMPARE(FicheAnalysis::deltaEText(deltaE), text);
    }

    void hue_data()
    {
        QTest::addColumn<float>("a");
        QTest::addColumn<float>("b");
        QTest::addColumn<float>("h");
        QTest::newRow("a = b = -3") << -3.f << -3.f << 0.f;
        QTest::newRow("a 0.4, b -20") << 0.4f << -20.f << 0.f;
        // The angle is atan2(b, a) in degrees: 135 here. For a = 3 and b = -3 it is -45, and 360
        // is added to keep the hue positive, which gives 315.
        QTest::newRow("a -3, b 3") << -3.f << 3.f << 135.f;
        QTest::newRow("a 3, b -3") << 3.f << -3.f << 315.f;
    }

    void hue()
    {
        QFETCH(float, a);
        QFETCH(float, b);
        QFETCH(float, h);
        // The hue starts at -1, which no row expects, so a function that left it untouched could
        // not pass the rows that expect 0.
        float C = 0, hue = -1;
        FicheAnalysis::measuredLch(50, a, b, &C, &hue);
        QVERIFY(qAbs(hue - h) < 0.01f);
        QVERIFY(qAbs(C - std::sqrt(a * a + b * b)) < 0.01f);
    }

    void hueDifference_data()
    {
        QTest::addColumn<float>("h1");
        QTest::addColumn<float>("h2");
        QTest::addColumn<int>("bar");
        // The shorter way round the circle counts, with its sign: 359 - 1 = 358 becomes 358 - 360
        // = -2, and the opposite order gives 2.
        QTest::newRow("359 - 1") << 359.f << 1.f << -2;
        QTest::newRow("1 - 359") << 1.f << 359.f << 2;
        // The fraction is dropped, not rounded: 9.5 gives 9.
        QTest::newRow("20 - 10.5") << 20.f << 10.5f << 9;
        // 10 - 200 = -190 is more than half a turn, so 360 is added and the bar shows 170.
        QTest::newRow("10 - 200") << 10.f << 200.f << 170;
    }

    void hueDifference()
    {
        QFETCH(float, h1);
        QFETCH(float, h2);
        QFETCH(int, bar);
        QCOMPARE(FicheAnalysis::hueDifference(h1, h2), bar);
    }

    void paletteColour_data()
    {
        QTest::addColumn<QString>("guide");
        QTest::addColumn<bool>("normalise");
        QTest::addColumn<int>("index");
        QTest::addColumn<uint>("colour"); // 0: no colour
        QTest::addColumn<QString>("style");
        // Only the Vita classical guide without the normalise flag has its index shifted in the
        // palette, so index 0 is green here and grey in the next two rows.
        QTest::newRow("Vita classical without flag") << VitaClassicalName << false << 0 << 0xFF00FF00u
                                                     << "background-color: rgb(0, 255, 0);color: rgb(0, 0, 0);";
        QTest::newRow("Vita classical with flag") << VitaClassicalName << true << 0 << 0xFFDCDCDCu
                                                  << "background-color: rgb(220, 220, 220);color: rgb(0, 0, 0);";
        QTest::newRow("other guide") << "Guide A" << false << 0 << 0xFFDCDCDCu
                                     << "background-color: rgb(220, 220, 220);color: rgb(0, 0, 0);";
        // 255 marks a pixel without a shade, so it must not be taken as an index.
        QTest::newRow("no shade") << "Guide A" << false << 255 << 0u << "";
        // Index 26 is a valid shade of the 29 in the guide, but the shift takes it past the end of
        // the palette, so the colour is invalid instead of read from beyond it.
        QTest::newRow("past the palette after the shift") << VitaClassicalName << false << 26 << 0u << "";
    }

    void paletteColour()
    {
        QFETCH(QString, guide);
        QFETCH(bool, normalise);
        QFETCH(int, index);
        QFETCH(uint, colour);
        QFETCH(QString, style);
        const QColor c = FicheAnalysis::zoneShadeColour(namedGuide(guide, 29, normalise), index);
        QCOMPARE(c.isValid(), colour != 0);
        // The rows without a colour leave their style column empty; it is not compared.
        if (colour != 0) {
            QCOMPARE(c.rgba(), colour);
            QCOMPARE(FicheAnalysis::zoneShadeStyle(c), style);
        }
    }

    void meanLeavesOutLastRowAndColumn()
    {
        FicheDocument doc;
        QVERIFY(fillEvenPlanes(doc));
        // A marker in the square's right column and bottom row only.
        const QRect square(QPoint(100, 100), QPoint(110, 110));
        // The marker fills view column 110 and row 110, the last of each in the square. Only
        // columns and rows 100 to 109 may count, so the 60000 must not show in the result.
        for (int i = 100; i <= 110; ++i)
            for (int k = 0; k < 6; ++k) {
                doc.rawLambdas[k][FicheAnalysis::pictureColumn(110)][i] = 60000;
                doc.rawLambdas[k][FicheAnalysis::pictureColumn(i)][110] = 60000;
            }
        FicheAnalysis::EcartShadeMap map;
        const FicheAnalysis::EcartMeasurement m = FicheAnalysis::measureEcart(doc, square, false, map);
        QCOMPARE(m.outcome, FicheAnalysis::EcartMeasurement::Measured);
        // An 11 pixel square is above the 4 x 4 size, the one for which the page also names a
        // shade.
        QVERIFY(!m.small);
        float L = 0, a = 0, b = 0;
        // The levels written by fillEvenPlanes(), converted directly: what the mean must give if
        // no marked pixel is counted.
        QVERIFY(doc.mColorimetry.lambdasToLab({ 900, 1100, 1300, 1200, 1000, 800 }, &L, &a, &b));
        QCOMPARE(m.values[0], L);
        QCOMPARE(m.values[1], a);
        QCOMPARE(m.values[2], b);

        // The marker inside the measured part changes the mean.
        doc.rawLambdas[0][FicheAnalysis::pictureColumn(109)][109] = 60000;
        // The pixel at (109, 109) is the last one counted. It lifts the average of the first plane
        // over 10 x 10 pixels from 900 to (99 x 900 + 60000) / 100 = 1491, which must move L or a.
        const FicheAnalysis::EcartMeasurement marked = FicheAnalysis::measureEcart(doc, square, false, map);
        QVERIFY(marked.values[0] != L || marked.values[1] != a);

        // An unusable calibration refuses: nothing is shown from zeros.
        QByteArray broken = synth::defaultCalibrationBlock();
        std::fill(broken.end() - 4, broken.end(), '\0');
        doc.mColorimetry.loadCalibration(broken);
        // The refusal is checked only when the altered block really leaves the colorimetry
        // uncalibrated.
        if (!doc.mColorimetry.isCalibrated())
            QCOMPARE(
                FicheAnalysis::measureEcart(doc, square, false, map).outcome, FicheAnalysis::EcartMeasurement::Refused);
        // A null square, which clampEcartSquare() returns for a refused drag, is told apart from a
        // refused calibration.
        QCOMPARE(
            FicheAnalysis::measureEcart(doc, QRect(), false, map).outcome, FicheAnalysis::EcartMeasurement::Nothing);
    }

    // ---- The window ------------------------------------------------------------

    void measuringDrag_data()
    {
        QTest::addColumn<bool>("inches");
        QTest::addColumn<int>("dx");
        QTest::addColumn<double>("shown");
        QTest::newRow("200 px, mm") << false << 200 << 8.5;
        QTest::newRow("200 px, in") << true << 200 << 0.33;
        QTest::newRow("press and release, mm") << false << 0 << 0.0;
        QTest::newRow("press and release, in") << true << 0 << 0.0;
    }

    void measuringDrag()
    {
        QFETCH(bool, inches);
        QFETCH(int, dx);
        QFETCH(double, shown);
        auto editor = openShown(storeCase());
        QVERIFY(editor);
        // Set before the drag, as the unit is read when the distance is written.
        editor->document().measureInInches = inches;
        QTest::mouseClick(editor->ui->butMeasuring, Qt::LeftButton);
        QCOMPARE(editor->ui->swColorTools->currentWidget(), editor->ui->pageToolMeasuring);
        QWidget* view = editor->ui->imageCommande->viewport();
        QLCDNumber* lcd = editor->ui->lcdMeasuredDistance;
        // A value that no row expects, so a press and release without movement must itself write
        // 0.0 to pass.
        lcd->display(QStringLiteral("9.9"));
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 200));
        // Two moves, so the line has to follow the cursor and end at the last position instead of
        // adding the steps up.
        sendMove(view, QPoint(100 + dx / 2, 200), Qt::LeftButton);
        sendMove(view, QPoint(100 + dx, 200), Qt::LeftButton);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(100 + dx, 200));
        QVERIFY(qAbs(lcd->value() - shown) < 1e-9);
        QVERIFY(editor->measureLine->isVisible());
        // The line is kept in view coordinates and is not mirrored, so its end is the position of
        // the release.
        QCOMPARE(editor->measureLine->line().p2(), QPointF(100 + dx, 200));

        // Another tool hides the line.
        QTest::mouseClick(editor->ui->butImage, Qt::LeftButton);
        QVERIFY(!editor->measureLine->isVisible());
    }

    void teintierMenu()
    {
        auto editor = EditorFixture::makeEditor();
        FicheDocument& doc = editor->document();
        doc.mImage->shadeGuides
            = { namedGuide("A", 3), namedGuide("B", 3), namedGuide("xBleachedguide", 3), namedGuide("D", 3) };
        editor->buildTeintierMenu();
        QMenu* menu = editor->ui->tbSelectTeintier->menu();
        QVERIFY(menu);
        const QList<QAction*> actions = menu->actions();
        // Four guides give three entries, as the bleached one is left out. The entries keep the
        // position of their guide in the list, not in the menu: D is third in the menu but carries
        // index 3 in its object name.
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("A"));
        QCOMPARE(actions.at(1)->objectName(), QStringLiteral("selectTeintier_1"));
        QCOMPARE(actions.at(2)->text(), QStringLiteral("D"));
        QCOMPARE(actions.at(2)->objectName(), QStringLiteral("selectTeintier_3"));
        QVERIFY(!actions.at(2)->isCheckable());
        // Each entry chooses its own guide.
        actions.at(2)->trigger();
        // Had the menu position been used, this would be 2 and choose the bleached guide.
        QCOMPARE(doc.teintierIndex, 3);
        QCOMPARE(editor->ui->gbTeintier->title(), QStringLiteral("D"));

        // Built again, the menu replaces the old one.
        doc.mImage->shadeGuides.removeLast();
        editor->buildTeintierMenu();
        QCOMPARE(editor->ui->tbSelectTeintier->menu()->actions().size(), 2);
    }

    // A guide's name comes from its file: with markup or an "&", its menu entry
    // and, once chosen, the guide's title draw it as typed, without an Alt shortcut.
    void guideNamesShownAsTyped_data() { markupNameRows(); }
    void guideNamesShownAsTyped()
    {
        QFETCH(QString, name);
        auto editor = EditorFixture::makeEditor();
        FicheDocument& doc = editor->document();
        doc.mImage->shadeGuides = { namedGuide("A", 3), namedGuide(name, 3) };
        editor->buildTeintierMenu();
        const QList<QAction*> actions = editor->ui->tbSelectTeintier->menu()->actions();
        QCOMPARE(actions.size(), 2);
        // Qt takes "&" in a menu entry as the mark of a shortcut, so the text of the action may
        // differ from the name; what counts is how it is drawn.
        QVERIFY2(shownOnButtonAsTyped(actions.at(1)->text(), name), qPrintable(actions.at(1)->text()));
        actions.at(1)->trigger();
        QCOMPARE(doc.teintierIndex, 1);
        QVERIFY2(
            shownOnButtonAsTyped(editor->ui->gbTeintier->title(), name), qPrintable(editor->ui->gbTeintier->title()));
    }

    void shadeUnderCursor()
    {
        auto editor = EditorFixture::makeEditor();
        FicheDocument& doc = editor->document();
        // Without the normalise flag, so that the shifted colour is used: index 0 has to come out
        // green, as in the palette rows above.
        doc.mImage->shadeGuides = { namedGuide(VitaClassicalName, 29, false) };
        doc.teintierIndex = 0;
        for (int x = 0; x < CaptureSide; ++x)
            for (int y = 0; y < CaptureSide; ++y) {
                // Starts from a picture with no tooth and no shade, so that only the two pixels
                // set below can give an answer.
                doc.maskDent[x][y] = 0;
                doc.carteTeinte[x][y] = 255;
            }
        doc.maskDent[0][7] = 255; // picture column 0: the view's right edge
        doc.carteTeinte[0][7] = 0;
        doc.maskDent[399][8] = 255;
        doc.carteTeinte[399][8] = 255; // no shade
        QLabel* label = editor->ui->labMultiZoneShadeClicked;

        editor->showMultizoneShade(399, 7);
        QCOMPARE(label->text(), QStringLiteral("S0"));
        QCOMPARE(label->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0);color: rgb(0, 0, 0);"));
        // -4 is held at view column 0, so picture column 399 is read. The label was filled by the
        // call before, which proves that moving off the tooth empties it.
        editor->showMultizoneShade(-4, 7); // column 399: outside the tooth
        QCOMPARE(label->text(), QString());
        QCOMPARE(label->styleSheet(), QString());
        // 450 is held at 399, picture column 0, and the shade comes back, ready for the next
        // clearing case.
        editor->showMultizoneShade(450, 7);
        QCOMPARE(label->text(), QStringLiteral("S0"));
        editor->showMultizoneShade(0, 8); // in the tooth, no shade
        QCOMPARE(label->text(), QString());
        QCOMPARE(label->styleSheet(), QString());
    }

    void zoneMapsEqualTheAnalysis_data()
    {
        QTest::addColumn<bool>("intensity");
        QTest::newRow("intensity capture") << true;
        QTest::newRow("older capture") << false;
    }

    void zoneMapsEqualTheAnalysis()
    {
        QFETCH(bool, intensity);
        auto editor = openShown(storeCase(intensity));
        QVERIFY(editor);
        FicheDocument& doc = editor->document();
        // Without contour points the editor shows its failure picture instead of a map, and the
        // comparison below would mean nothing.
        QVERIFY(doc.mResultSnake.count > 0);
        // The second number is the mode handed to the analysis, which is not the number of zones:
        // the button for 3 zones gives 2, the one for 9 gives 5.
        const std::pair<QToolButton*, int> modes[] = { { editor->ui->but1zone, 0 }, { editor->ui->but3zones, 2 },
            { editor->ui->but9zones, 5 }, { editor->ui->butMultizone, 6 } };
        for (const auto& [button, mode] : modes) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(doc.nbZones, mode);
            QVERIFY(button->isChecked());

            // The same inputs straight through the analysis.
            QImage dent = doc.photoDent.copy();
            // The correction is applied in place, so it works on a deep copy and the photo of the
            // document stays as it was.
            doc.mImage->ApplyCCM(&dent);
            QImage expected(CaptureSide, CaptureSide, QImage::Format_RGB32);
            // Static because the array takes one byte for each pixel of the capture, which is
            // large for the stack. It keeps its content from one mode to the next.
            static quint8 map[CaptureSide][CaptureSide];
            // The planes must match the kind of capture: raw ones for an intensity capture, the
            // others for an older one. Everything else is taken from the document, so any
            // difference comes from the way the editor calls the analysis.
            doc.mImage->carteTeinteDiscretes(map, doc.mImage->shadeGuides.at(doc.teintierIndex), mode,
                &doc.mResultSnake, &dent, doc.maskDent.rows(), doc.zoneGencive.rows(), &expected,
                intensity ? doc.rawLambdas.list() : doc.lambdas.list(), 4, intensity, doc.vecteurGencive,
                doc.carteCoef.rows());
            // Mode 6 is shown without its outline. In the other modes the contour points are drawn
            // over the finished map in dark grey, which changes the picture but not the shade
            // indexes.
            if (mode != 6)
                for (int i = 0; i < doc.mResultSnake.count; ++i)
                    expected.setPixel(doc.mResultSnake.points[i].x, doc.mResultSnake.points[i].y, 0xFF464646);
            // The analysis works in picture columns and the view is mirrored, so the expected
            // picture is flipped left to right; the index map on the next line is not.
            QCOMPARE(background(*editor), expected.mirrored(true, false));
            QVERIFY(memcmp(map, doc.carteTeinte, sizeof map) == 0);
            // Scaled to the label with the same mode and filter as in the editor, because a smooth
            // scaling of another kind would give other pixels.
            QCOMPARE(editor->ui->labelEchelle->pixmap()->toImage(),
                QPixmap::fromImage(doc.echelleTeinte)
                    .scaled(editor->ui->labelEchelle->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .toImage());
        }

        // A map drawn while the translucency view is on keeps its legend.
        QTest::mouseClick(editor->ui->butTranslu, Qt::LeftButton);
        QVERIFY(editor->ui->butTranslu->isChecked());
        QCOMPARE(background(*editor), doc.transluDent.mirrored(true, false).convertToFormat(QImage::Format_RGB32));
        // Redraws the zone map while the translucency button is still checked. The legend has to
        // follow the button, not the last map drawn.
        editor->setCommandeZonage();
        QCOMPARE(editor->ui->labelEchelle->pixmap()->toImage(),
            QPixmap::fromImage(doc.echelleTranslu)
                .scaled(editor->ui->labelEchelle->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .toImage());

        // Without a contour: the failure picture, not mirrored.
        doc.mResultSnake.count = 0;
        // With the count at 0 there is no contour to divide into zones. The error icon is compared
        // as it is, since mirroring would turn it round.
        editor->change9zones();
        QCOMPARE(background(*editor),
            QImage(QStringLiteral(":/Icon/icon/image_erreur.png")).convertToFormat(QImage::Format_RGB32));
    }

    void multizoneClickShowsTheShade()
    {
        auto editor = openShown(storeCase());
        QVERIFY(editor);
        FicheDocument& doc = editor->document();
        QTest::mouseClick(editor->ui->butMultizone, Qt::LeftButton);
        const QPoint p = toothViewPoint(doc);
        QVERIFY(p.x() >= 0);
        QWidget* view = editor->ui->imageCommande->viewport();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, p);
        // The same lookup that the click has to make: the view column is mirrored, the row is used
        // as it stands.
        const int idx = doc.carteTeinte[FicheAnalysis::pictureColumn(p.x())][p.y()];
        const shade_guide& guide = doc.mImage->shadeGuides.at(doc.teintierIndex);
        // Also rules out 255, the mark for no shade, before the index is used in the list.
        QVERIFY(idx < guide.poudresCalibrees.size());
        QCOMPARE(editor->ui->labMultiZoneShadeClicked->text(), guide.poudresCalibrees.at(idx).nom);
        editor->grab().save(QDir(grabDir()).filePath(QStringLiteral("analysis_multizone.png")));

        // Switching the multizone view off clears the label.
        QTest::mouseClick(editor->ui->butImage, Qt::LeftButton);
        QCOMPARE(editor->ui->labMultiZoneShadeClicked->text(), QString());
    }

    void contourRetouch()
    {
        const uint id = storeCase();
        auto editor = openShown(id);
        QVERIFY(editor);
        FicheDocument& doc = editor->document();
        // Connected before the first click, so that a reload after the cancelled dialog would be
        // counted too.
        QSignalSpy reload(editor.get(), &fiche::reloadCurrentFiche);
        // Reads the database again at each call, so it shows what was really stored and not what
        // the editor holds in memory.
        const auto storedContour
            = [id] { return EditorCases::column(id, QStringLiteral("typeContour")).toByteArray(); };

        {
            DialogAnswers boxes;
            // Has its own scope, so the second dialog below meets a new poller whose count starts
            // at 0.
            DialogAnswerer<snakeBuilder> dialogs; // nothing queued: cancelled
            QTest::mouseClick(editor->ui->butContour, Qt::LeftButton);
            QCOMPARE(dialogs.shown, 1);
        }
        // Cancelling must neither ask for a reload nor write to the row.
        QCOMPARE(reload.count(), 0);
        QVERIFY(storedContour().isEmpty());

        DialogAnswers boxes; // a contour refused by the dialog is said in a box
        DialogAnswerer<snakeBuilder> dialogs;
        // Queued before the click, because the click does not return until the modal dialog is
        // closed; the function runs meanwhile.
        dialogs.queue([](snakeBuilder& dialog) {
            // A hand-drawn rectangle, closed by coming back near its first corner.
            QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("butCourbe")), Qt::LeftButton);
            // The fifth point is 4 across and 3 down from the first, a distance of 5 pixels, near
            // enough to close the outline.
            const QList<QPoint> corners = { { 100, 100 }, { 200, 100 }, { 200, 250 }, { 100, 250 }, { 104, 103 } };
            for (const QPoint& corner : corners)
                QTest::mouseClick(
                    dialog.findChild<QLabel*>(QStringLiteral("target")), Qt::LeftButton, Qt::NoModifier, corner);
            // A contour that is refused must still close the dialog, or the click that opened it
            // would never return. The test then fails on the reload count.
            if (!dialog.validate())
                dialog.reject();
        });
        QTest::mouseClick(editor->ui->butContour, Qt::LeftButton);
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(reload.count(), 1);
        // The signal carries the id of the case, so the right one is opened again.
        QCOMPARE(reload.first().first().toUInt(), id);
        const QByteArray stored = storedContour();
        QCOMPARE(stored.size(), 8008);
        // The document must hold the same bytes as the database, otherwise the editor would go on
        // with the old contour.
        QCOMPARE(stored, doc.typeContour);
        QVERIFY(boxes.boxes.isEmpty());
    }

    void shadeDifferencePage()
    {
        auto editor = openShown(storeCase());
        QVERIFY(editor);
        FicheDocument& doc = editor->document();
        Ui::fiche* ui = editor->ui;
        QVERIFY(ui->butEcartsTeinte->isEnabled());
        QTest::mouseClick(ui->butEcartsTeinte, Qt::LeftButton);
        QCOMPARE(ui->swColorTools->currentWidget(), ui->pageToolEcartTeinte);
        QCOMPARE(ui->qlCIELLValue->text(), QStringLiteral("0.0"));

        // A 4 x 4 square placed by a press and a release at one point.
        const QPoint p = toothViewPoint(doc);
        QWidget* view = ui->imageCommande->viewport();
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, p);
        // The same rule as the editor's, applied to a drag of no length, gives the aligned 4 x 4
        // square around the point.
        const QRect square = FicheAnalysis::clampEcartSquare(p, p);
        QCOMPARE(editor->ecartSquare->rect(), QRectF(square.left(), square.top(), 4, 4));
        QVERIFY(editor->ecartSquare->isVisible());
        // A shade name and a difference are given for the 4 x 4 square only; larger ones hide
        // them, as checked at the end.
        QVERIFY(!ui->labToolShade->text().isEmpty());
        QVERIFY(ui->labToolDeltaE->text().startsWith(QStringLiteral("ΔE = ")));
        QVERIFY(!ui->labLSlider->pixmap()->isNull());
        QCOMPARE(ui->labEcartTeinteLMin->text(), QStringLiteral("-25"));
        QCOMPARE(ui->labEcartTeinteBMax->text(), QStringLiteral("25"));

        FicheAnalysis::EcartShadeMap map;
        // Measured again outside the window on the same square, so the labels are compared with
        // the rule and not with fixed numbers that depend on the synthetic capture.
        const FicheAnalysis::EcartMeasurement m = FicheAnalysis::measureEcart(doc, square, false, map);
        QCOMPARE(ui->qlCIELLValue->text(), QString::number(double(m.values[0]), 'f', 1));
        QCOMPARE(ui->labToolShade->text(), m.shadeName);
        QCOMPARE(ui->labToolShade->styleSheet(), FicheAnalysis::ecartShadeStyle(m.shadeColour));
        QCOMPARE(ui->labToolDeltaE->styleSheet(), FicheAnalysis::deltaEStyle(m.deltaE));
        editor->grab().save(QDir(grabDir()).filePath(QStringLiteral("analysis_ecart_teinte.png")));

        // Lab to LCh clears the page and leaves the captions c and h.
        ui->rbToolLch->setChecked(true);
        QCOMPARE(ui->labCIEAC->text(), QStringLiteral("c"));
        QCOMPARE(ui->labCIEBH->text(), QStringLiteral("h"));
        QCOMPARE(ui->labToolShade->text(), QString());
        QCOMPARE(ui->qlCIELLValue->text(), QStringLiteral("0.0"));
        // pixmap() returns a null pointer when none was ever set and may point to an empty one
        // after clearing; both count as cleared.
        QVERIFY(ui->labLSlider->pixmap() == nullptr || ui->labLSlider->pixmap()->isNull());
        QVERIFY(!editor->ecartSquare->isVisible());

        // A larger square shows the values only.
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, p);
        // Ten columns to the right make a side of 11, the width checked below. The point lies
        // between columns 150 and 249, so the drag stays clear of the edges.
        sendMove(view, p + QPoint(10, 10), Qt::LeftButton);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, p + QPoint(10, 10));
        QCOMPARE(editor->ecartSquare->rect().width(), 11.0);
        // isHidden() tells that the label itself was hidden, whereas !isVisible() would also hold
        // if only a parent were.
        QVERIFY(ui->labToolShade->isHidden());
        QVERIFY(ui->qlCIELLValue->text() != QStringLiteral("0.0"));
        QCOMPARE(ui->labAC->text(), QStringLiteral("c"));
    }

    void brightnessContrast()
    {
        auto editor = openShown(storeCase());
        QVERIFY(editor);
        FicheDocument& doc = editor->document();
        QTest::mouseClick(editor->ui->butAnalyseBlWh, Qt::LeftButton);
        QCOMPARE(editor->ui->swColorTools->currentWidget(), editor->ui->pageToolAnalyseBlWh);
        // The slider is moved for the brightness and the number box for the contrast, so that the
        // link between the two is checked in both directions.
        editor->ui->hsLuminosite->setValue(70);
        QCOMPARE(editor->ui->sbLuminosite->value(), 70);
        editor->ui->sbContraste->setValue(20);
        QCOMPARE(editor->ui->hsContraste->value(), 20);
        // Both settings are applied together to the corrected photo. Had the second change worked
        // on the result of the first, the picture would differ.
        QCOMPARE(background(*editor),
            buildBlWhPicture(doc.photoDentCCM, 70, 20).mirrored(true, false).convertToFormat(QImage::Format_RGB32));
    }

    void infoDialog_data()
    {
        QTest::addColumn<int>("screenHeight");
        // The two rows stand on either side of the limit: at 750 the form lies directly on the
        // editor, at 749 it goes into a scroll area.
        QTest::newRow("form on the editor") << 750;
        QTest::newRow("form in a scroll area") << 749;
    }

    void infoDialog()
    {
        QFETCH(int, screenHeight);
        auto editor = EditorFixture::makeEditor(QSize(1920, screenHeight));
        QCOMPARE(editor->formScrollArea() != nullptr, screenHeight < 750);
        QSize size;
        DialogAnswerer<EcartTeinteInfo> dialogs;
        // Runs while the click below waits for the modal dialog. The size is copied out here
        // because the dialog may be gone when the click returns.
        dialogs.queue([&size, screenHeight](EcartTeinteInfo& dialog) {
            size = dialog.size();
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Information"));
            QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
            if (screenHeight == 750)
                QVERIFY(dialog.grab().save(QDir(grabDir()).filePath(QStringLiteral("ecart_teinte_info.png"))));
            dialog.accept();
        });
        QTest::mouseClick(editor->ui->tbEcartTeinteInfo, Qt::LeftButton);
        QCOMPARE(dialogs.shown, 1);
        // The dialog keeps its size whichever way the editor holds its form.
        QCOMPARE(size, QSize(700, 650));
    }

    void infoDialogForm()
    {
        EcartTeinteInfo dialog;
        QCOMPARE(dialog.minimumSize(), QSize(700, 650));
        const QLabel* scale = dialog.findChild<QLabel*>(QStringLiteral("label_2"));
        // A picture missing from the resources gives a null pixmap without any error, so the test
        // asks for it explicitly.
        QVERIFY(scale && scale->pixmap() && !scale->pixmap()->isNull());
        const QLabel* space = dialog.findChild<QLabel*>(QStringLiteral("label_17"));
        QVERIFY(space && space->pixmap() && !space->pixmap()->isNull());
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("label_16"))->text().startsWith(QStringLiteral("C’est")));
    }

    void shadeComment()
    {
        auto editor = EditorFixture::makeEditor();
        int shown = 0;
        QString text;
        // The dialog blocks the call that opens it, so it is watched from its own event loop by a
        // timer. Declared after the variables that its lambda uses by reference, the timer is
        // destroyed before them.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                // Other top-level windows may exist, so the dialog is recognised by its object
                // name and only once it is visible.
                auto* dialog = qobject_cast<QDialog*>(top);
                if (!dialog || !dialog->isVisible() || dialog->objectName() != QStringLiteral("shadeCommentDialog"))
                    continue;
                ++shown;
                const QLabel* label = dialog->findChild<QLabel*>();
                text = label->text();
                // As plain text the tags of the comment are shown as typed instead of turning A2
                // bold.
                QCOMPARE(label->textFormat(), Qt::PlainText);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Information"));
                dialog->accept();
            }
        });
        poll.start();
        // Called by name through the meta-object, in the same thread, so it returns only when a
        // dialog it opened is closed. A dialog opened here by mistake would bring the count below
        // to 2.
        QMetaObject::invokeMethod(editor.get(), "showShadeCommand"); // empty comment: no dialog
        editor->document().shadeComment = QStringLiteral("<b>A2</b> col");
        QMetaObject::invokeMethod(editor.get(), "showShadeCommand");
        QCOMPARE(shown, 1);
        QCOMPARE(text, QStringLiteral("<b>A2</b> col"));
    }
};

QTEST_MAIN(TestFicheAnalysis)
#include "tst_ficheanalysis.moc"
