/*
 * Drives the contour retouch dialog with mouse clicks and compares what it holds with the contour
 * functions beneath it. The dialog shows a picture mirrored left to right, while masks and
 * contours use capture coordinates, so a picture column px stands for capture column 399 - px
 * throughout. Before each test, init() builds an elliptical tooth mask and a recorder for message
 * boxes, and the test then opens its own dialog on that mask. One click in automatic mode searches
 * the outline; in manual mode clicks lay down polygon corners until one lands near the first.
 * Validation accepts a contour or reports an error box.
 */
#include "analysis/contour.h"
#include "analysis/contour_retouch.h"
#include "editor/ui/snakebuilder.h"
#include "resources/resources.h"
#include "widgets/dialogseams.h"

#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <cmath>

using contour::MaskTable;

namespace
{

// The tooth in capture coordinates: an ellipse about capture pixel (250, 200).
constexpr int ToothX = 250, ToothY = 200, ToothRx = 80, ToothRy = 120;

// Inside when the normalised distance from the centre is at most 1, edge included: (330, 200)
// gives u = 1 and is tooth, (331, 200) is not. The mask and the picture are both made from this
// test, so they agree pixel for pixel.
bool inTooth(int x, int y)
{
    const double u = double(x - ToothX) / ToothRx, v = double(y - ToothY) / ToothRy;
    return u * u + v * v <= 1.0;
}

// What the case editor hands in: the capture mirrored left to right.
QImage mirroredPicture()
{
    QImage picture(400, 400, QImage::Format_RGB32);
    // Picture column px takes its colour from capture column 399 - px, which puts the tooth's
    // centre, capture column 250, at picture column 149.
    for (int px = 0; px < 400; ++px)
        for (int y = 0; y < 400; ++y)
            picture.setPixel(px, y, inTooth(399 - px, y) ? qRgb(236, 228, 205) : qRgb(150, 60, 70));
    return picture;
}

QList<QPoint> rectangleCorners()
{
    // Picture coordinates; the fifth click comes back 5 pixels from the first.
    return { { 100, 100 }, { 200, 100 }, { 200, 250 }, { 100, 250 }, { 104, 103 } };
}

} // namespace

class TestSnakeBuilder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void pressRange_data();
    void pressRange();
    void automaticContourFromClick();
    void automaticClickOutsideTooth();
    void manualPolygonCloses();
    void manualPolygonNotClosedWithFourClicks();
    void closedPolygonIgnoresLeftClicks();
    void rightClickOnOnlyPointShowsPlainPicture();
    void hundredPointsAtMost();
    void automaticContourSurvivesModeSwitch();
    void longPolygonIsCapped();
    void screenshot();

private:
    QLabel* target(snakeBuilder& dlg) { return dlg.findChild<QLabel*>(QStringLiteral("target")); }
    QToolButton* button(snakeBuilder& dlg, const char* name) { return dlg.findChild<QToolButton*>(name); }
    void click(snakeBuilder& dlg, QPoint pos, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseClick(target(dlg), b, Qt::NoModifier, pos);
    }

    // The mask is in capture coordinates, unmirrored, and dialogs receive its rows. As a member it
    // outlives the dialog each test creates.
    std::unique_ptr<MaskTable> m_mask;
    std::unique_ptr<DialogAnswers> m_answers;
};

void TestSnakeBuilder::initTestCase()
{
    kvInitResources();
}

void TestSnakeBuilder::init()
{
    m_mask.reset(new MaskTable);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            m_mask->at(x, y) = inTooth(x, y) ? 255 : 0;
    m_answers.reset(new DialogAnswers);
}

// Ends the recorder before the next init() builds another. Without this, reset(new ...) there
// would construct the new one while the old one still existed.
void TestSnakeBuilder::cleanup()
{
    m_answers.reset();
}

void TestSnakeBuilder::form()
{
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Retouche contour"));
    QVERIFY(!dlg.windowIcon().isNull());
    // Equal minimum and maximum sizes make the dialog impossible to resize.
    QCOMPARE(dlg.minimumSize(), QSize(438, 541));
    QCOMPARE(dlg.maximumSize(), QSize(438, 541));
    QVERIFY(target(dlg));
    // With the picture at the label's top left corner, a mouse position on the label is also a
    // picture coordinate, which the clicks in these tests rely on.
    QVERIFY(target(dlg)->alignment() & Qt::AlignTop);
    QVERIFY(target(dlg)->alignment() & Qt::AlignLeft);
    QVERIFY(button(dlg, "butPoint")->isChecked());
    QVERIFY(!button(dlg, "butCourbe")->isChecked());
    for (const char* name : { "butPoint", "butCourbe", "butVal" })
        QVERIFY2(!button(dlg, name)->icon().isNull(), name);
    // Images in different formats don't compare equal, so the expected picture is first converted
    // to the format the dialog uses.
    QCOMPARE(dlg.shownPicture(), mirroredPicture().convertToFormat(dlg.shownPicture().format()));
    QCOMPARE(int(dlg.contour().count), 0);
}

// Clicks count from 10 to 390 in both directions, ends included. Columns are named with their
// capture value: picture column 389 is capture 399 - 389 = 10 and is taken, column 8 is capture
// 391 and is not.
void TestSnakeBuilder::pressRange_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("taken");

    QTest::newRow("column 395 (capture 4)") << QPoint(395, 200) << false;
    QTest::newRow("column 389 (capture 10)") << QPoint(389, 200) << true;
    QTest::newRow("column 9 (capture 390)") << QPoint(9, 200) << true;
    QTest::newRow("column 8 (capture 391)") << QPoint(8, 200) << false;
    QTest::newRow("row 9") << QPoint(200, 9) << false;
    QTest::newRow("row 10") << QPoint(200, 10) << true;
    QTest::newRow("row 390") << QPoint(200, 390) << true;
    QTest::newRow("row 391") << QPoint(200, 391) << false;
    QTest::newRow("below the picture") << QPoint(200, 405) << false;
}

void TestSnakeBuilder::pressRange()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, taken);
    QCOMPARE(contour::retouchPressInside(pos), taken);

    // Seen through the dialog: a manual click is kept only when taken.
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    // Switched to manual mode because there a click that is taken stays as a corner and can be
    // counted.
    QTest::mouseClick(button(dlg, "butCourbe"), Qt::LeftButton);
    click(dlg, pos);
    QCOMPARE(dlg.manualPoints().size(), taken ? 1 : 0);
}

void TestSnakeBuilder::automaticContourFromClick()
{
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    // The tooth's centre in the picture: column 399 - 250 = 149, row 200.
    click(dlg, QPoint(399 - ToothX, ToothY));
    const resultSnake found = dlg.contour();
    QVERIFY(found.count > 100);

    // In capture coordinates, on the tooth's outline.
    for (int i = 0; i < found.count; ++i) {
        // Each contour point is put on the ellipse's own scale, where the outline lies at distance
        // 1. The 5 % allowed is 4 pixels along the horizontal radius of 80 and 6 along the
        // vertical one of 120.
        const double u = double(found.points[i].x - ToothX) / ToothRx;
        const double v = double(found.points[i].y - ToothY) / ToothRy;
        QVERIFY2(std::fabs(std::sqrt(u * u + v * v) - 1.0) < 0.05,
            qPrintable(QStringLiteral("%1,%2").arg(found.points[i].x).arg(found.points[i].y)));
    }
    // Shown in blue at the mirrored column.
    const QImage shown = dlg.shownPicture();
    QCOMPARE(shown.pixel(399 - found.points[0].x, found.points[0].y), QRgb(0xFF0000FF));

    // The same search as the engine's, from the same click.
    const resultSnake direct = contour::searchFromClick(m_mask->rows(), ToothX, ToothY);
    // The dialog must turn the click back into capture coordinates before searching. A contour
    // identical to the direct search from (250, 200) shows that it does, and that it adds nothing
    // of its own.
    QVERIFY(direct == found);

    QVERIFY(dlg.validate());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(m_answers->boxes.isEmpty());
    QVERIFY(dlg.contour() == found);
}

void TestSnakeBuilder::automaticClickOutsideTooth()
{
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    // Capture point (60, 60) is well outside the ellipse, 190 columns from its centre where the
    // radius is 80, yet inside the range of accepted clicks. The search itself therefore finds
    // nothing.
    click(dlg, QPoint(399 - 60, 60));
    QCOMPARE(int(dlg.contour().count), 0);

    QTest::mouseClick(button(dlg, "butVal"), Qt::LeftButton);
    // Rejected is also the result a dialog has before it is closed, so this says only that
    // validation didn't accept; the recorded box shows that the user was told why.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(m_answers->boxes.size(), 1);
    QCOMPARE(m_answers->boxes.first().title, QStringLiteral("Erreur"));
    QCOMPARE(m_answers->boxes.first().text,
        QStringLiteral("Le contour n'est pas valide.\n"
                       "Veuillez définir un contour correct ou fermer la fenêtre sans valider."));
}

void TestSnakeBuilder::manualPolygonCloses()
{
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    QTest::mouseClick(button(dlg, "butCourbe"), Qt::LeftButton);
    QVERIFY(button(dlg, "butCourbe")->isChecked());
    for (const QPoint& p : rectangleCorners())
        click(dlg, p);

    QVERIFY(dlg.polygonClosed());
    // The fifth click at (104, 103) is replaced by the first corner, so the polygon closes
    // exactly.
    QCOMPARE(dlg.manualPoints().last(), QPoint(100, 100)); // the last corner became the first
    const resultSnake drawn = dlg.contour();
    // Four sides of 101 and 151 pixels, each listing both ends.
    QCOMPARE(int(drawn.count), 2 * 101 + 2 * 151);
    for (int i = 0; i < drawn.count; ++i) {
        // Back to picture columns, to compare with the corners as they were clicked.
        const int px = 399 - drawn.points[i].x;
        QVERIFY(px >= 100 && px <= 200 && drawn.points[i].y >= 100 && drawn.points[i].y <= 250);
    }
    QCOMPARE(dlg.shownPicture().pixel(150, 100), QColor(Qt::green).rgba());

    QVERIFY(dlg.validate());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));

    // The tooth mask the case editor builds from it: the rectangle, mirrored.
    MaskTable tooth;
    QVERIFY(contour::getSnakeMask(tooth.rows(), dlg.contour()));
    // The filled mask includes the outline itself: columns 100 to 200 and rows 100 to 250 make 101
    // * 151 = 15251 pixels.
    QCOMPARE(tooth.countOf(255), 101 * 151);
    QCOMPARE(int(tooth.at(399 - 150, 200)), 255);
}

// The fourth click lands as near the first as the closing click of the other tests, but three
// corners before it are too few. It stays as an ordinary corner, no contour is made and validation
// reports the error.
void TestSnakeBuilder::manualPolygonNotClosedWithFourClicks()
{
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    QTest::mouseClick(button(dlg, "butCourbe"), Qt::LeftButton);
    for (const QPoint& p : QList<QPoint> { { 100, 100 }, { 200, 100 }, { 200, 250 }, { 104, 103 } })
        click(dlg, p);
    QVERIFY(!dlg.polygonClosed());
    QCOMPARE(dlg.manualPoints().size(), 4);
    QCOMPARE(int(dlg.contour().count), 0);
    QVERIFY(!dlg.validate());
    QCOMPARE(m_answers->boxes.size(), 1);
}

void TestSnakeBuilder::closedPolygonIgnoresLeftClicks()
{
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    QTest::mouseClick(button(dlg, "butCourbe"), Qt::LeftButton);
    for (const QPoint& p : rectangleCorners())
        click(dlg, p);
    QVERIFY(dlg.polygonClosed());
    click(dlg, QPoint(300, 300));
    // Still five: the four corners and the closing one, with the click at (300, 300) ignored.
    QCOMPARE(dlg.manualPoints().size(), 5);
    QVERIFY(dlg.contour().count > 100);

    // A right click reopens it and drops the closing corner.
    click(dlg, QPoint(300, 300), Qt::RightButton);
    QVERIFY(!dlg.polygonClosed());
    QCOMPARE(dlg.manualPoints().size(), 4);
    QCOMPARE(int(dlg.contour().count), 0);
    // Once reopened, the polygon takes corners again. This one is about 206 pixels from the start,
    // so it is added without closing.
    click(dlg, QPoint(150, 300));
    QCOMPARE(dlg.manualPoints().size(), 5);

    // A mode button empties the polygon too.
    QTest::mouseClick(button(dlg, "butCourbe"), Qt::LeftButton);
    // The manual button was already the selected mode, so pressing it again is enough to start
    // afresh.
    QVERIFY(dlg.manualPoints().isEmpty());
    QVERIFY(!dlg.polygonClosed());
}

void TestSnakeBuilder::rightClickOnOnlyPointShowsPlainPicture()
{
    const QImage plain = mirroredPicture();
    snakeBuilder dlg(plain, m_mask->rows());
    QTest::mouseClick(button(dlg, "butCourbe"), Qt::LeftButton);
    click(dlg, QPoint(150, 150));
    // A single corner already leaves a mark on the picture; this makes the comparison after the
    // right click meaningful.
    QVERIFY(dlg.shownPicture() != plain.convertToFormat(dlg.shownPicture().format()));
    click(dlg, QPoint(150, 150), Qt::RightButton);
    QVERIFY(dlg.manualPoints().isEmpty());
    QCOMPARE(dlg.shownPicture(), plain.convertToFormat(dlg.shownPicture().format()));
    // A right click with nothing left changes nothing.
    click(dlg, QPoint(150, 150), Qt::RightButton);
    QVERIFY(dlg.manualPoints().isEmpty());
}

void TestSnakeBuilder::hundredPointsAtMost()
{
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    QTest::mouseClick(button(dlg, "butCourbe"), Qt::LeftButton);
    // A diagonal never comes back near its start, so it never closes.
    for (int i = 0; i < 101; ++i)
        click(dlg, QPoint(30 + 3 * i, 30 + 3 * i));
    QCOMPARE(dlg.manualPoints().size(), 100);
    QCOMPARE(dlg.manualPoints().last(), QPoint(30 + 3 * 99, 30 + 3 * 99));
    QVERIFY(!dlg.polygonClosed());
}

// Entering manual mode doesn't throw away the automatic contour. With no corner drawn, validation
// still accepts it unchanged.
void TestSnakeBuilder::automaticContourSurvivesModeSwitch()
{
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    click(dlg, QPoint(399 - ToothX, ToothY));
    const resultSnake found = dlg.contour();
    QVERIFY(found.count > 100);
    QTest::mouseClick(button(dlg, "butCourbe"), Qt::LeftButton);
    QTest::mouseClick(button(dlg, "butVal"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(dlg.contour() == found);
}

void TestSnakeBuilder::longPolygonIsCapped()
{
    // A zigzag across the picture closing on its first corner: far more than 2000 pixels.
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    QTest::mouseClick(button(dlg, "butCourbe"), Qt::LeftButton);
    QList<QPoint> corners;
    // Columns alternate between 20 and 380 while the rows go from 20 to 371, so every corner is an
    // accepted click. Each of the 39 sides spans 360 columns, which makes over 14000 pixels. The
    // closing click at (25, 25) is about 7 pixels from the first corner.
    for (int i = 0; i < 40; ++i)
        corners.append(QPoint(i % 2 ? 380 : 20, 20 + 9 * i));
    corners.append(QPoint(25, 25));
    for (const QPoint& p : corners)
        click(dlg, p);
    QVERIFY(dlg.polygonClosed());
    QCOMPARE(int(dlg.contour().count), ContourPointLimit);

    resultSnake direct;
    // Set beforehand to show that the rasteriser leaves this field alone. It returns false when
    // the points run out of room, having filled the contour up to the limit; the dialog keeps that
    // shortened contour and still counts the polygon as closed.
    direct.seedCount = 5;
    QList<QPoint> closed = dlg.manualPoints();
    QVERIFY(!contour::rasteriseManualPolygon(closed, direct));
    QCOMPARE(int(direct.count), ContourPointLimit);
    QCOMPARE(int(direct.seedCount), 5);
}

void TestSnakeBuilder::screenshot()
{
    // For a look by eye: set KV_SCREENSHOT_DIR to keep the pictures.
    snakeBuilder dlg(mirroredPicture(), m_mask->rows());
    dlg.show();
    click(dlg, QPoint(399 - ToothX, ToothY));
    const QPixmap automatic = dlg.grab();
    QCOMPARE(automatic.size(), QSize(438, 541));
    // The whole picture fits in the fixed-size dialog.
    QVERIFY(target(dlg)->height() >= 400);
    QVERIFY(target(dlg)->width() >= 400);

    QTest::mouseClick(button(dlg, "butCourbe"), Qt::LeftButton);
    // Six corners around the tooth, then (93, 74), 5 pixels from the first, to close them.
    for (const QPoint& p :
        QList<QPoint> { { 90, 70 }, { 210, 70 }, { 240, 200 }, { 210, 330 }, { 90, 330 }, { 60, 200 }, { 93, 74 } })
        click(dlg, p);
    QVERIFY(dlg.polygonClosed());
    const QPixmap manual = dlg.grab();

    // Without the variable nothing is written and only the checks above count. The directory must
    // exist already, since saving a pixmap doesn't create it and a failed save fails the test.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QVERIFY(automatic.save(dir + QStringLiteral("/snakebuilder_auto.png")));
        QVERIFY(manual.save(dir + QStringLiteral("/snakebuilder_manual.png")));
    }
}

QTEST_MAIN(TestSnakeBuilder)
#include "tst_snakebuilder.moc"
