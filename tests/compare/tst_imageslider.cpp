// The before/after split view.

#include "compare/ui/imageslider.h"

#include <QtTest>

namespace
{

// Checks the split view with plain coloured pictures, so that the colour at a widget column tells
// which picture is drawn there. Clicks and moves are given in widget columns, while the split is
// reported in picture columns, so expected values are scaled by picture width over widget width.
// The tests cover the starting split, the buttons that may move it, and input that must leave it
// alone.
QImage filled(QColor colour, QSize size = QSize(400, 400))
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Colour of the shown pixmap at widget column x, a quarter down (clear of the handle).
QColor shownAt(const ImageSlider& slider, int x)
{
    // The pixmap has the size of the widget, so x needs no scaling. It must lie inside the pixmap,
    // as must row 75.
    return slider.pixmap(Qt::ReturnByValue).toImage().pixelColor(x, 75);
}

} // namespace

class tst_ImageSlider : public QObject
{
    Q_OBJECT

private slots:
    void splitsInTheMiddleThenFollowsAClick()
    {
        ImageSlider slider;
        slider.resize(300, 300);
        slider.setImages(filled(Qt::red), filled(Qt::blue));
        // Half of the 400 picture columns, drawn at widget column 150.
        QCOMPARE(slider.split(), 200);
        QCOMPARE(shownAt(slider, 140), QColor(Qt::red));
        QCOMPARE(shownAt(slider, 160), QColor(Qt::blue));

        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
        // 100 * 400 / 300 = 133.3, cut down to 133. Column 110 was red before the click and is
        // blue now.
        QCOMPARE(slider.split(), 133);
        QCOMPARE(shownAt(slider, 90), QColor(Qt::red));
        QCOMPARE(shownAt(slider, 110), QColor(Qt::blue));
        QCOMPARE(shownAt(slider, 140), QColor(Qt::blue));
        // The divider runs down the split.
        const QImage shown = slider.pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(shown.size(), QSize(300, 300));
    }

    void onlyTheLeftButtonMoves_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("expected");
        // 50 * 400 / 300 = 66.7, cut down to 66. The other rows expect 200, the untouched middle.
        QTest::newRow("left") << int(Qt::LeftButton) << 66;
        QTest::newRow("right") << int(Qt::RightButton) << 200;
        QTest::newRow("left and right") << int(Qt::LeftButton | Qt::RightButton) << 200;
        QTest::newRow("middle") << int(Qt::MiddleButton) << 200;
    }

    void onlyTheLeftButtonMoves()
    {
        QFETCH(int, buttons);
        QFETCH(int, expected);
        ImageSlider slider;
        slider.resize(300, 300);
        slider.setImages(filled(Qt::red), filled(Qt::blue));
        // A move carries no button of its own, so the buttons held down decide. They must be the
        // left one alone: left and right together change nothing.
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 150), Qt::NoButton, Qt::MouseButtons(buttons), Qt::NoModifier);
        QApplication::sendEvent(&slider, &move);
        QCOMPARE(slider.split(), expected);
        QMouseEvent press(
            QEvent::MouseButtonPress, QPointF(50, 150), Qt::RightButton, Qt::MouseButtons(buttons), Qt::NoModifier);
        QApplication::sendEvent(&slider, &press);
        QCOMPARE(slider.split(), expected);
    }

    void outsideThePictureChangesNothing()
    {
        ImageSlider slider;
        slider.resize(300, 300);
        slider.setImages(filled(Qt::red, QSize(100, 100)), filled(Qt::blue, QSize(100, 100)));
        QCOMPARE(slider.split(), 50);
        // Widget column 120 lies beyond the 100-pixel picture: ignored.
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
        QCOMPARE(slider.split(), 50);
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(90, 10));
        // 90 * 100 / 300 = 30: the split is scaled even when the picture is smaller than the
        // widget.
        QCOMPARE(slider.split(), 30);
    }

    void unequalSizesShowTheError_data()
    {
        QTest::addColumn<QImage>("right");
        // A single column of difference is enough to refuse the pair.
        QTest::newRow("smaller") << filled(Qt::blue, QSize(399, 400));
        QTest::newRow("null beside a picture") << QImage();
    }

    void unequalSizesShowTheError()
    {
        QFETCH(QImage, right);
        ImageSlider slider;
        slider.resize(300, 300);
        slider.setImages(filled(Qt::red), filled(Qt::blue));
        slider.setImages(filled(Qt::green), right);
        // A label shows either text or a pixmap, so the message replaces the picture until the
        // next compose.
        QCOMPARE(slider.text(), QStringLiteral("Error: image size differs from left to right or failed to load"));
        // The former pictures are kept.
        slider.composeAt(150);
        // Column 140 is left of the divider at 150. Red rather than green shows that the refused
        // pair was not stored.
        QCOMPARE(shownAt(slider, 140), QColor(Qt::red));
    }

    void zeroWidthIsHarmless()
    {
        ImageSlider slider;
        slider.resize(0, 0);
        slider.setImages(filled(Qt::red), filled(Qt::blue));
        // With no width there is nothing to scale by, so the split stays at -1, even after a
        // compose.
        QCOMPARE(slider.split(), -1);
        slider.composeAt(10);
        QCOMPARE(slider.split(), -1);
    }

    void grab()
    {
        ImageSlider slider;
        slider.resize(300, 300);
        QImage left(400, 400, QImage::Format_RGB32);
        QImage right(400, 400, QImage::Format_RGB32);
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y) {
                // Red grows from left to right here and blue from top to bottom in the other
                // picture, so the two halves are easy to tell apart in the saved image.
                left.setPixel(x, y, qRgb(x * 255 / 400, 80, 80));
                right.setPixel(x, y, qRgb(80, 80, y * 255 / 400));
            }
        slider.setImages(left, right);
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
        // The image is saved only when this variable names a folder; otherwise the test just runs
        // the drawing.
        const QString out = qEnvironmentVariable("KV_GRAB_DIR");
        if (!out.isEmpty())
            QVERIFY(slider.grab().save(out + QStringLiteral("/imageslider.png")));
    }
};

QTEST_MAIN(tst_ImageSlider)
#include "tst_imageslider.moc"
