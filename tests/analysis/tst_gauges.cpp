/*
 * Checks gauge pictures pixel by pixel: horizontal gradients with a centre line and a cursor, and
 * the vertical deltaE bar with its coloured zones. Slots draw a picture of a known size and
 * compare chosen pixels with fixed colours or with channel(), which repeats the interpolation in
 * float. A slot whose name ends in _data fills the rows that Qt Test feeds, one at a time, to the
 * slot of the same name without the ending. The class has no fields, so slots pass nothing to each
 * other through it.
 */
#include "analysis/gauges.h"

#include <QtTest>

#include <functional>

namespace
{

// Three different channel values make a swapped channel visible. White marks the cursor, so a
// gradient pixel compared against it must not reach full white.
const QRgb Centre = qRgb(10, 20, 30);
const QRgb Cursor = qRgb(255, 255, 255);

using Gauge = std::function<QImage(int, int, int, QRgb, QRgb, quint16, quint16)>;

// Columns [x0, x1) over rows [y0, y1) all hold colour.
bool filled(const QImage& im, int x0, int x1, int y0, int y1, QRgb colour)
{
    // An empty range (x1 <= x0 or y1 <= y0) returns true without looking at a pixel, so callers
    // must pass real bounds.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (im.pixel(x, y) != colour)
                return false;
    return true;
}

int channel(int start, int end, int step, int d)
{
    // The weight of start falls from 1 at d = 0 towards 0 at d = step. The sum is truncated, not
    // rounded: channel(0, 180, 200, 195) is 180 x 0.975 = 175.5, so 175. Results are compared
    // exactly, so a change to double or to rounding could move an expected value by one.
    const float u = float(step - d) / float(step);
    return int(float(start) * u + float(end) * (1.f - u));
}

} // namespace

// Lets the std::function travel through addColumn and QFETCH as a QVariant; it must stand before
// the first use of the type there.
Q_DECLARE_METATYPE(Gauge)

class TestGauges : public QObject
{
    Q_OBJECT

private slots:
    void lGaugeCentreAndCursor()
    {
        // Value 0 lies halfway in -25..25, so the cursor centre is 25 x 400 / 50 = 200 and its 8
        // columns fall exactly on the centre line.
        const QImage im = generationJaugeL(0, -25, 25, Centre, Cursor, 400, 40);
        QCOMPARE(im.size(), QSize(400, 40));
        QCOMPARE(im.format(), QImage::Format_ARGB32);
        // centre line columns 196-203 on every row; the cursor covers it on rows 2-36
        QVERIFY(filled(im, 196, 204, 0, 2, Centre));
        QVERIFY(filled(im, 196, 204, 37, 40, Centre));
        QVERIFY(filled(im, 196, 204, 2, 37, Cursor));
        QVERIFY(im.pixel(195, 1) == 0); // outside the gradient band: transparent
        QVERIFY(im.pixel(204, 39) == 0);
        // gradient rows 5-34
        QCOMPARE(im.pixel(0, 4), QRgb(0));
        // qRgb sets alpha to 255, so this is opaque black, unlike the transparent QRgb(0) one row
        // above.
        QCOMPARE(im.pixel(0, 5), qRgb(0, 0, 0));
        QCOMPARE(im.pixel(0, 34), qRgb(0, 0, 0));
        QCOMPARE(im.pixel(0, 35), QRgb(0));
        QCOMPARE(
            im.pixel(195, 20), qRgb(channel(0, 180, 200, 195), channel(0, 180, 200, 195), channel(0, 180, 200, 195)));
        // The second half counts its steps from column 200 again, so column 204 is step 4: 176.4 +
        // 5.1 = 181.5, truncated to 181.
        QCOMPARE(
            im.pixel(204, 20), qRgb(channel(180, 255, 200, 4), channel(180, 255, 200, 4), channel(180, 255, 200, 4)));
        // The last column is step 199 of 200, so it ends at 254 and never quite reaches 255.
        QCOMPARE(im.pixel(399, 20),
            qRgb(channel(180, 255, 200, 199), channel(180, 255, 200, 199), channel(180, 255, 200, 199)));
    }

    void cursorPosition_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("first");
        // Unlimited, the centre would be column 400 and half the cursor would fall outside; it is
        // held back so that all 8 columns stay visible.
        QTest::newRow("right end") << 25 << 392;
        QTest::newRow("beyond right") << 40 << 392;
        QTest::newRow("left end") << -25 << 0;
        QTest::newRow("beyond left") << -1000 << 0;
        QTest::newRow("inside") << 10 << 276; // 35 x 400 / 50 = 280
        // The distance from min still fits an int here, but multiplied by the width of 400 it does
        // not.
        QTest::newRow("int extremes") << std::numeric_limits<int>::min() << 0;
    }
    void cursorPosition()
    {
        QFETCH(int, value);
        QFETCH(int, first);
        const QImage im = generationJaugeL(value, -25, 25, Centre, Cursor, 400, 40);
        QVERIFY(filled(im, first, first + 8, 2, 37, Cursor));
        // Both neighbours are checked to prove the cursor is exactly 8 columns wide. The guards
        // skip a neighbour that would lie outside the picture.
        if (first > 0)
            QVERIFY(im.pixel(first - 1, 3) != Cursor);
        if (first + 8 < 400)
            QVERIFY(im.pixel(first + 8, 3) != Cursor);
    }

    void noCursor_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("width");
        QTest::newRow("min equals max") << 5 << 5 << 400;
        QTest::newRow("max below min") << 25 << -25 << 400;
        QTest::newRow("narrow gauge") << -25 << 25 << 99;
        // The span of 4294967295 does not fit an int. Neither no-cursor condition below holds for
        // this row, so it checks the centre line and the gradient only.
        QTest::newRow("extreme span") << std::numeric_limits<int>::min() << std::numeric_limits<int>::max() << 400;
    }
    void noCursor()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, width);
        const QImage im = generationJaugeA(0, min, max, Centre, Cursor, quint16(width), 40);
        bool hasCursor = false;
        // Row 3 lies above the gradient but inside the cursor's rows, so white found there can
        // only come from the cursor.
        for (int x = 0; x < width; ++x)
            hasCursor = hasCursor || im.pixel(x, 3) == Cursor;
        if (width < 100 || max <= min)
            QVERIFY(!hasCursor);
        if (width < 100) // no centre line either
            for (int x = 0; x < width; ++x)
                QVERIFY(im.pixel(x, 0) == 0);
        else
            QVERIFY(filled(im, width / 2 - width / 100, width / 2 + width / 100, 0, 2, Centre));
        QCOMPARE(im.pixel(0, 20), qRgb(4, 250, 81)); // gradient still drawn
    }

    void gradients_data()
    {
        QTest::addColumn<Gauge>("gauge");
        QTest::addColumn<int>("column");
        QTest::addColumn<QRgb>("colour");
        // At 600 columns the centre line reaches 6 columns to each side, 294 to 305, so column w /
        // 2 + 6 is the first one to its right.
        const int w = 600;
        QTest::newRow("L start") << Gauge(generationJaugeL) << 0 << qRgb(0, 0, 0);
        QTest::newRow("A start") << Gauge(generationJaugeA) << 0 << qRgb(4, 250, 81);
        QTest::newRow("A past the centre line")
            << Gauge(generationJaugeA) << w / 2 + 6
            << qRgb(channel(127, 255, 300, 6), channel(127, 1, 300, 6), channel(127, 1, 300, 6));
        QTest::newRow("A end") << Gauge(generationJaugeA)
                               << w
                - 1 << qRgb(channel(127, 255, 300, 299), channel(127, 1, 300, 299), channel(127, 1, 300, 299));
        QTest::newRow("B start") << Gauge(generationJaugeB) << 0 << qRgb(3, 176, 239);
        // Step 150 of 300 is the exact middle between the two colours: 65, 151 and 183 after
        // truncation.
        QTest::newRow("B quarter") << Gauge(generationJaugeB) << 150
                                   << qRgb(channel(3, 127, 300, 150), channel(176, 127, 300, 150),
                                          channel(239, 127, 300, 150));
        // C runs over all 600 columns towards the centre colour instead of restarting halfway,
        // hence 600 steps in the next row.
        QTest::newRow("C start") << Gauge(generationJaugeC) << 0 << qRgb(125, 125, 125);
        QTest::newRow("C towards centre colour")
            << Gauge(generationJaugeC) << 450
            << qRgb(channel(125, 10, 600, 450), channel(125, 20, 600, 450), channel(125, 30, 600, 450));
        // H is made of six bands of 100 columns, each with its own start colour, so a step is the
        // column minus the start of its band.
        QTest::newRow("H start") << Gauge(generationJaugeH) << 0 << qRgb(158, 21, 249);
        QTest::newRow("H second") << Gauge(generationJaugeH) << 100 << qRgb(51, 50, 203);
        QTest::newRow("H third") << Gauge(generationJaugeH) << 200 << qRgb(22, 204, 251);
        QTest::newRow("H fourth") << Gauge(generationJaugeH) << 306
                                  << qRgb(channel(0, 250, 100, 6), channel(205, 250, 100, 6), channel(52, 66, 100, 6));
        QTest::newRow("H fifth") << Gauge(generationJaugeH) << 400 << qRgb(250, 250, 66);
        QTest::newRow("H sixth") << Gauge(generationJaugeH) << 500 << qRgb(250, 158, 21);
        QTest::newRow("H last") << Gauge(generationJaugeH) << 599
                                << qRgb(channel(250, 254, 100, 99), channel(158, 0, 100, 99), channel(21, 0, 100, 99));
    }
    void gradients()
    {
        QFETCH(Gauge, gauge);
        QFETCH(int, column);
        QFETCH(QRgb, colour);
        // min = max: no cursor over the gradient
        const QImage im = gauge(0, 0, 0, Centre, Cursor, 600, 48);
        QCOMPARE(im.pixel(column, 6), colour);
        QCOMPARE(im.pixel(column, 41), colour);
        // The empty margin grows with the height: 6 rows at each end of 48, against 5 of 40 in the
        // L test.
        QCOMPARE(im.pixel(column, 5), QRgb(0));
        QCOMPARE(im.pixel(column, 42), QRgb(0));
    }

    void tinyGauges()
    {
        // Dividing widths below 6 into six bands gives bands of zero columns, which must not end
        // in a division by zero.
        for (quint16 w : { 0, 1, 3, 5, 7 }) {
            const QImage h = generationJaugeH(3, 0, 10, Centre, Cursor, w, 10);
            QCOMPARE(h.width(), int(w));
            const QImage l = generationJaugeL(3, 0, 10, Centre, Cursor, w, 0);
            QCOMPARE(l.height(), 0);
        }
    }

    void deltaEEditorBar()
    {
        // Here min comes first and the value second, unlike the other gauges. Value 2 of 20 over
        // 100 rows gives row 10, drawn as rows 9 and 10; 26 and 49 are the first orange and first
        // red rows.
        const QImage im = generationJaugeDeltaE(0, 2, 20, Cursor, 15, 100, 26, 49);
        QCOMPARE(im.size(), QSize(15, 100));
        const QRgb green = qRgb(0, 255, 0), orange = qRgb(255, 201, 14), red = qRgb(255, 0, 0);
        QVERIFY(filled(im, 1, 13, 0, 9, green));
        QVERIFY(filled(im, 1, 13, 11, 26, green));
        QVERIFY(filled(im, 1, 13, 26, 49, orange));
        QVERIFY(filled(im, 1, 13, 49, 100, red));
        // The cursor covers columns 0 to 13, one more on each side than the zones, and column 14
        // stays empty.
        QVERIFY(filled(im, 0, 14, 9, 11, Cursor));
        QCOMPARE(im.pixel(14, 9), QRgb(0));
        QCOMPARE(im.pixel(0, 8), QRgb(0));
        QCOMPARE(im.pixel(13, 50), QRgb(0));
    }

    void deltaECursorLimits_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("row");
        QTest::newRow("top") << -5 << 0; // p limited to m = 1: rows 0 and 1
        QTest::newRow("bottom") << 100 << 98; // p limited to 99: rows 98 and 99
        // 10 x 100 / 20 = 50, so the two cursor rows are 49 and 50.
        QTest::newRow("middle") << 10 << 49;
    }
    void deltaECursorLimits()
    {
        QFETCH(int, value);
        QFETCH(int, row);
        const QImage im = generationJaugeDeltaE(0, value, 20, Cursor, 15, 100, 26, 49);
        QVERIFY(filled(im, 0, 14, row, row + 2, Cursor));
    }

    void deltaERefused_data()
    {
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("orange");
        QTest::addColumn<int>("height");
        // Limits out of order give a wholly transparent picture: no zones, and no cursor even
        // though value 2 is within range.
        QTest::newRow("green above orange") << 50 << 40 << 100;
        QTest::newRow("orange above height") << 26 << 60 << 50;
    }
    void deltaERefused()
    {
        QFETCH(int, green);
        QFETCH(int, orange);
        QFETCH(int, height);
        const QImage im = generationJaugeDeltaE(0, 2, 20, Cursor, 15, quint16(height), quint16(green), quint16(orange));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 15; ++x)
                QCOMPARE(im.pixel(x, y), QRgb(0));
    }

    void deltaENoCursorWhenMaxNotAboveMin()
    {
        const QImage im = generationJaugeDeltaE(20, 2, 20, Cursor, 15, 100, 26, 49);
        // The zones start at column 1, so column 0 could only be coloured by the cursor.
        for (int y = 0; y < 100; ++y)
            QVERIFY(im.pixel(0, y) != Cursor);
        initJauges();
    }
};

// Filling pixels of a QImage needs no GUI application, so the test also runs without a display.
QTEST_GUILESS_MAIN(TestGauges)
#include "tst_gauges.moc"
