/*
 * Checks the contour routines on records and picture tables built in memory, without any image
 * file. Stored forms are written by hand or by the serialiser, read back, and compared both as
 * records and as bytes. The mask, fill, reduction, border and search tests draw a small shape
 * whose result can be counted by hand, run one routine on it and compare pixel counts and chosen
 * pixels. Tables are indexed x first, then y, over 400 x 400 pixels. The tests share no state, so
 * they may run alone or in another order.
 */
#include "analysis/contour.h"
#include "analysis/snake.h"
#include "tst_zoning_fixture.h"

#include <QtTest>

using contour::MaskTable;

namespace
{

// High byte first, whatever the byte order of the machine: 0x0102 gives the bytes 01 02.
QByteArray word(quint16 v)
{
    QByteArray b;
    b.append(char(v >> 8));
    b.append(char(v & 0xff));
    return b;
}

// A stored form written by hand: header words, then (x, y) pairs.
QByteArray form(quint16 count, const QVector<QPoint>& points, int size = ContourFormSize)
{
    // The first three words are fixed so that tests can recognise them; the 7 comes back as
    // seedCount. The count is whatever the caller claims and need not agree with the number of
    // points.
    QByteArray f = word(7) + word(8) + word(9) + word(count);
    for (const QPoint& p : points)
        f += word(quint16(p.x())) + word(quint16(p.y()));
    // The size is set last, so a small one cuts the form anywhere, even in the middle of a word.
    f.resize(size);
    return f;
}

// Gives n different pixels that stay on the picture, moving to the next y when x wraps at 400. For
// line(765, 20, 30) the last step is i = 764: x = 784 % 400 = 384 and y = 30 + 1 = 31.
QVector<QPoint> line(int n, int x0, int y0)
{
    QVector<QPoint> pts;
    for (int i = 0; i < n; ++i)
        pts.append(QPoint((x0 + i) % 400, (y0 + i / 400) % 400));
    return pts;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. The two names must therefore be changed together.
class TestContour : public QObject
{
    Q_OBJECT
private slots:
    void storedFormLayout();
    void storedFormRoundTrip();
    void hostileStoredForms_data();
    void hostileStoredForms();
    void maskOfRectangle();
    void maskOfTinyContourIsEmpty();
    void maskWhenBarycentreIsOnContour();
    void maskSkipsPixelsOffPicture();
    void maskOfBentContour();
    void fillStaysInItsRegion();
    void fillEdgeCases_data();
    void fillEdgeCases();
    void fillOverflowReportsFailure();
    void reduceExample();
    void reduceSquare();
    void reduceRejectsBadFactor();
    void reduceBelowOneStaysOnPicture();
    void borderPixels_data();
    void borderPixels();
    void findPoint_data();
    void findPoint();
};

void TestContour::storedFormLayout()
{
    resultSnake r;
    r.seedCount = 0x0102;
    r.controlCount = 0x0304;
    r.iterationCount = 0x0506;
    r.append(0x0107, 0x0189);
    // Set directly, so count stays 1. Entry k sits at byte 8 + 4 * k, which puts entry 1999 at
    // 8004, and it must be written although it is not in use.
    r.points[1999] = { 399, 398 };
    const QByteArray f = contour::serializeResultSnake(r);
    QCOMPARE(f.size(), 8008);
    QCOMPARE(f.left(8), QByteArray::fromHex("0102030405060001"));
    QCOMPARE(f.mid(8, 4), QByteArray::fromHex("01070189"));
    QCOMPARE(f.mid(12, 4), QByteArray::fromHex("00000000"));
    QCOMPARE(f.mid(8004, 4), QByteArray::fromHex("018f018e"));
}

void TestContour::storedFormRoundTrip()
{
    // Different multipliers for x and y make swapped words show up, and the remainder keeps each
    // value below 400, as the reader drops pixels outside the picture.
    resultSnake r;
    for (int k = 0; k < ContourPointLimit; ++k)
        r.points[k] = { quint16(k * 7 % 400), quint16(k * 13 % 400) };
    r.count = 1234; // unused entries carry values too, and come back
    r.seedCount = 35;
    r.controlCount = 61;
    r.iterationCount = 199;

    const QByteArray f = contour::serializeResultSnake(r);
    resultSnake back;
    QVERIFY(contour::unserializeResultSnake(&back, f));
    QVERIFY(back == r);
    QCOMPARE(contour::serializeResultSnake(back), f);
}

void TestContour::hostileStoredForms_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("seedCount");
    QTest::addColumn<QPoint>("lastInUse");
    // The expected return value: false means that something was missing or dropped, though
    // whatever could be read is still in the record.
    QTest::addColumn<bool>("intact");

    QTest::newRow("empty") << QByteArray() << 0 << 0 << QPoint() << false;
    // Seven bytes: the header words, then the high byte of count.
    QTest::newRow("seven bytes") << QByteArray::fromHex("00010002000301") << 256 << 1 << QPoint(0, 0) << false;
    // The claimed count is cut to the 2000 entries a record holds. The last of them is i = 1999,
    // so x = 399 and y = 5 + 4 = 9.
    QTest::newRow("count 65535") << form(65535, line(2000, 0, 5)) << 2000 << 7 << QPoint(399, 9) << false;
    QTest::newRow("count 2001") << form(2001, line(2000, 0, 5)) << 2000 << 7 << QPoint(399, 9) << false;
    // Three of the six pixels have a coordinate above 399 and are dropped. The others close up, so
    // (13, 10) moves from index 5 to index 2 and count becomes 3.
    QTest::newRow("coordinates past 399")
        << form(6, { { 10, 10 }, { 400, 10 }, { 11, 10 }, { 12, 65535 }, { 65535, 65535 }, { 13, 10 } }) << 3 << 7
        << QPoint(13, 10) << false;
    // A shorter form that holds its 765 pixels (the size of the case editor's
    // built-in contour): the missing bytes read as 0 and the form is sound.
    QTest::newRow("short form 3068 bytes") << form(765, line(765, 20, 30), 3068) << 765 << 7 << QPoint(384, 31) << true;
    // 8 + 4 * 765 = 3068 bytes are needed. The lost byte is the low half of the last y, so 31 (00
    // 1f) reads as 0.
    QTest::newRow("short form, one byte short")
        << form(765, line(765, 20, 30), 3067) << 765 << 7 << QPoint(384, 0) << false;
    QTest::newRow("header only, no pixel") << form(0, {}, 8) << 0 << 7 << QPoint() << true;
    // Entries 765 to 999 have no bytes and read as (0, 0). The count is kept at 1000, but the form
    // is not intact.
    QTest::newRow("short form, count past its end")
        << form(1000, line(765, 20, 30), 3068) << 1000 << 7 << QPoint(0, 0) << false;
    // 17 bytes are the header, two whole pixels and the high byte of the third x. That byte is 0
    // for x = 52, so the third pixel reads as (0, 0).
    QTest::newRow("cut inside a pixel") << form(3, line(3, 50, 60), 17) << 3 << 7 << QPoint(0, 0) << false;
    QTest::newRow("longer than 8008") << form(3, line(3, 50, 60), 9000) << 3 << 7 << QPoint(52, 60) << true;
}

void TestContour::hostileStoredForms()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, count);
    QFETCH(int, seedCount);
    QFETCH(QPoint, lastInUse);
    QFETCH(bool, intact);

    resultSnake r;
    // The record starts with a pixel in it, so the empty row also proves that old contents do not
    // survive a failed read.
    r.append(1, 1);
    QCOMPARE(contour::unserializeResultSnake(&r, stored), intact);
    QCOMPARE(int(r.count), count);
    QCOMPARE(int(r.seedCount), seedCount);
    if (count > 0)
        QCOMPARE(QPoint(r.points[count - 1].x, r.points[count - 1].y), lastInUse);
    // Goes through the whole array and not just the entries in use, since a later change of count
    // would expose the rest.
    for (int i = 0; i < ContourPointLimit; ++i)
        QVERIFY(r.points[i].x < 400 && r.points[i].y < 400);

    // Whatever was read, the routines that use a contour stay inside their tables.
    MaskTable mask;
    contour::getSnakeMask(mask.rows(), r);
    const resultSnake reduced = contour::reduceResultSnake(r, 1.5f);
    QVERIFY(reduced.count <= r.count);
    contour::findSnakePoint(10, 200, true, true, true, true, r);
    QCOMPARE(contour::serializeResultSnake(r).size(), 8008);
}

void TestContour::maskOfRectangle()
{
    const resultSnake r = polygonContour({ { 100, 100 }, { 200, 100 }, { 200, 250 }, { 100, 250 } });
    // 9 is neither 0 nor 255, so a cell still holding it would fail the comparison below.
    MaskTable mask(9);
    QVERIFY(contour::getSnakeMask(mask.rows(), r));
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            // The limits are inclusive because the contour's own pixels belong to the mask.
            const bool inside = x >= 100 && x <= 200 && y >= 100 && y <= 250;
            QCOMPARE(int(mask.at(x, y)), inside ? 255 : 0);
        }
}

void TestContour::maskOfTinyContourIsEmpty()
{
    resultSnake r;
    for (int i = 0; i < 5; ++i)
        r.append(quint16(100 + i), 100);
    MaskTable mask(9);
    QVERIFY(!contour::getSnakeMask(mask.rows(), r));
    // A refused contour still leaves the table cleared, so a caller that ignores the return value
    // gets an empty mask and not old data.
    QCOMPARE(mask.countOf(0), 400 * 400);
}

void TestContour::maskWhenBarycentreIsOnContour()
{
    // A square cut in two by a line through its middle: the barycentre (150, 150)
    // is a contour pixel, so the fill starts at the next pixel in y.
    resultSnake r = polygonContour({ { 100, 100 }, { 200, 100 }, { 200, 200 }, { 100, 200 } });
    rasteriseSnakeSegment(r, 100, 150, 200, 150);
    MaskTable mask;
    QVERIFY(contour::getSnakeMask(mask.rows(), r));
    QCOMPARE(int(mask.at(150, 151)), 255);
    QCOMPARE(int(mask.at(199, 199)), 255);
    // The middle line stops the fill, so the half with the lower y stays empty even though it is
    // enclosed too.
    QCOMPARE(int(mask.at(150, 149)), 0);
    QCOMPARE(int(mask.at(101, 101)), 0);
    QCOMPARE(int(mask.at(50, 50)), 0);
}

void TestContour::maskSkipsPixelsOffPicture()
{
    // Records made in memory are not checked on the way in; the mask never writes off its table.
    resultSnake r = polygonContour({ { 100, 100 }, { 200, 100 }, { 200, 200 }, { 100, 200 } });
    r.append(400, 150);
    // Averaged over some 400 pixels, this y alone would move the barycentre by about 160, out of
    // the square. The expected mask is still the whole square, 100 to 200 inclusive each way.
    r.append(150, 65535);
    MaskTable mask;
    QVERIFY(contour::getSnakeMask(mask.rows(), r));
    QCOMPARE(mask.countOf(255), 101 * 101);
}

void TestContour::maskOfBentContour()
{
    // A C whose barycentre (192, 200) lies in its opening: the mask is the C, not the background.
    const resultSnake r = polygonContour({ { 100, 100 }, { 300, 100 }, { 300, 140 }, { 160, 140 }, { 160, 260 },
        { 300, 260 }, { 300, 300 }, { 100, 300 } });
    MaskTable mask;
    QVERIFY(contour::getSnakeMask(mask.rows(), r));
    QCOMPARE(int(mask.at(130, 200)), 255);
    QCOMPARE(int(mask.at(200, 120)), 255);
    QCOMPARE(int(mask.at(200, 280)), 255);
    QCOMPARE(int(mask.at(250, 140)), 255); // contour
    QCOMPARE(int(mask.at(192, 200)), 0);
    QCOMPARE(int(mask.at(50, 50)), 0);
    // The outer square is 201 pixels wide. The opening covers x 161 to 300 and y 141 to 259, which
    // is 140 x 119, because its edges at x = 160, y = 140 and y = 260 are contour and count as
    // mask.
    QCOMPARE(mask.countOf(255), 201 * 201 - 140 * 119);
    QCOMPARE(mask.countOf(0), 400 * 400 - mask.countOf(255));
}

void TestContour::fillStaysInItsRegion()
{
    // A ring of 1s whose corner has only a diagonal gap: 4-neighbour filling does not leak.
    MaskTable pic;
    for (int i = 50; i <= 150; ++i) {
        pic.at(50, i) = pic.at(150, i) = 1;
        pic.at(i, 50) = pic.at(i, 150) = 1;
    }
    // The opened corner touches the inside at (149, 149) and the outside at (151, 151) by
    // diagonals only. The two cells set next close its other sides, so an 8-neighbour fill would
    // escape here.
    pic.at(150, 150) = 0;
    pic.at(151, 150) = pic.at(150, 151) = 1;
    QCOMPARE(contour::remplissage(pic.rows(), 100, 100, 11, 0), 0);
    QCOMPARE(pic.countOf(11), 99 * 99);
    QCOMPARE(int(pic.at(149, 149)), 11);
    QCOMPARE(int(pic.at(150, 150)), 0);
    QCOMPARE(int(pic.at(152, 152)), 0);
}

void TestContour::fillEdgeCases_data()
{
    QTest::addColumn<int>("seedX");
    QTest::addColumn<int>("seedY");
    QTest::addColumn<int>("newColor");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("filled");

    // The picture is 0 except the column x = 200, which is 255.
    QTest::newRow("whole left part") << 10 << 10 << 21 << 0 << 200 * 400;
    // Columns 201 to 399 lie beyond the wall, 199 of them; the left part has 200, from 0 to 199.
    QTest::newRow("seed at the far corner") << 399 << 399 << 21 << 0 << 199 * 400;
    // The two coordinates differ on purpose: a y past the end is an empty span and succeeds with
    // nothing filled, while an x past the end is reported as a failure.
    QTest::newRow("seed y past the picture") << 10 << 400 << 21 << 0 << 0;
    QTest::newRow("seed x past the picture") << 400 << 10 << 21 << contour::FillFailed << 0;
    QTest::newRow("same colours") << 10 << 10 << 0 << 0 << 0;
    // A seed on the wall starts its span at the next y, which holds the wall too.
    QTest::newRow("seed on the wall") << 200 << 10 << 21 << 0 << 0;
}

void TestContour::fillEdgeCases()
{
    QFETCH(int, seedX);
    QFETCH(int, seedY);
    QFETCH(int, newColor);
    QFETCH(int, result);
    QFETCH(int, filled);

    MaskTable pic;
    for (int y = 0; y < 400; ++y)
        pic.at(200, y) = 255;
    QCOMPARE(contour::remplissage(pic.rows(), ushort(seedX), ushort(seedY), uchar(newColor), 0), result);
    // With new colour 0 the filled cells cannot be told from the untouched ones, so that row
    // checks only the result and the wall.
    QCOMPARE(newColor ? pic.countOf(uchar(newColor)) : 0, filled);
    QCOMPARE(pic.countOf(255), 400);
}

void TestContour::fillOverflowReportsFailure()
{
    // Even rows open, odd rows open at every other y: each even row leaves some
    // 400 seeds pending, past the 39999 the fill keeps.
    MaskTable pic;
    for (int x = 1; x < 400; x += 2)
        for (int y = 1; y < 400; y += 2)
            pic.at(x, y) = 1;
    QCOMPARE(contour::remplissage(pic.rows(), 0, 0, 7, 0), contour::FillFailed);
    // The fill does not undo its work on failure: cells coloured before it gave up keep the new
    // colour, so the table must not be used as a finished region.
    QVERIFY(pic.countOf(7) > 0);
    QCOMPARE(pic.countOf(255), 0); // no row is overwritten to flag the failure
}

void TestContour::reduceExample()
{
    resultSnake r;
    // The mean x is 1.5, and dividing the distances by 1.5 gives 0.5 and 2.5. The expected pixels
    // are the whole parts, 0 and 2.
    r.append(0, 0);
    r.append(3, 0);
    const resultSnake reduced = contour::reduceResultSnake(r, 1.5f);
    QCOMPARE(int(reduced.count), 2);
    QCOMPARE(reduced.points[0], (SnakePoint { 0, 0 }));
    QCOMPARE(reduced.points[1], (SnakePoint { 2, 0 }));
}

void TestContour::reduceSquare()
{
    // Square 100..250 about (175, 175): each side moves to two thirds of its distance.
    const resultSnake r = polygonContour({ { 100, 100 }, { 250, 100 }, { 250, 250 }, { 100, 250 } });
    const resultSnake reduced = contour::reduceResultSnake(r, 1.5f);
    QVERIFY(reduced.count > 0);
    QVERIFY(reduced.count < r.count); // corners listed twice, and neighbours merged
    int minX = 400, maxX = 0;
    for (int i = 0; i < reduced.count; ++i) {
        minX = std::min(minX, int(reduced.points[i].x));
        maxX = std::max(maxX, int(reduced.points[i].x));
        for (int j = 0; j < i; ++j)
            QVERIFY(reduced.points[i] != reduced.points[j]);
    }
    // 175 - 75 / 1.5 = 125, and on the other side 175 + 50 = 225.
    QCOMPARE(minX, 125);
    QCOMPARE(maxX, 225);
}

void TestContour::reduceRejectsBadFactor()
{
    const resultSnake r = polygonContour({ { 100, 100 }, { 250, 100 }, { 250, 250 } });
    QCOMPARE(int(contour::reduceResultSnake(r, 0.0f).count), 0);
    QCOMPARE(int(contour::reduceResultSnake(r, -1.5f).count), 0);
    // Comparisons with NaN are false, so a test for factor <= 0 alone would let it through.
    QCOMPARE(int(contour::reduceResultSnake(r, std::numeric_limits<float>::quiet_NaN()).count), 0);
    QCOMPARE(int(contour::reduceResultSnake(resultSnake(), 1.5f).count), 0);
}

void TestContour::reduceBelowOneStaysOnPicture()
{
    const resultSnake r = polygonContour({ { 5, 5 }, { 390, 5 }, { 390, 390 } });
    // Dividing by 0.1 moves pixels ten times as far from the barycentre. Its x is about 262 here,
    // so a pixel at x = 390 would land near 1545.
    const resultSnake grown = contour::reduceResultSnake(r, 0.1f);
    QVERIFY(grown.count > 0);
    for (int i = 0; i < grown.count; ++i)
        QVERIFY(grown.points[i].x < 400 && grown.points[i].y < 400);
}

void TestContour::borderPixels_data()
{
    QTest::addColumn<QRect>("block");
    // For the full mask, the ring from 1 to 398 is 398 pixels long on each side; less the four
    // corners counted twice, that is 4 * 397.
    QTest::addColumn<int>("border");
    QTest::addColumn<QPoint>("first");

    // A full mask: its frame counts as outside, so the ring at 1 and 398 is the border.
    QTest::newRow("full") << QRect(0, 0, 400, 400) << 4 * 397 << QPoint(1, 1);
    QTest::newRow("3 x 3 block") << QRect(10, 20, 3, 3) << 8 << QPoint(10, 20);
    QTest::newRow("single pixel") << QRect(10, 20, 1, 1) << 1 << QPoint(10, 20);
    QTest::newRow("on the frame only") << QRect(0, 0, 1, 400) << 0 << QPoint();
    QTest::newRow("empty") << QRect() << 0 << QPoint();
}

void TestContour::borderPixels()
{
    QFETCH(QRect, block);
    QFETCH(int, border);
    QFETCH(QPoint, first);

    MaskTable mask;
    // A default QRect has right() one less than left(), so for the empty row the loops do not run
    // and the mask stays blank.
    for (int x = block.left(); x <= block.right(); ++x)
        for (int y = block.top(); y <= block.bottom(); ++y)
            mask.at(x, y) = 255;
    const QList<QPoint> pts = contour::getSnakePoints(mask.rows());
    QCOMPARE(pts.size(), border);
    if (border > 0)
        QCOMPARE(pts.first(), first);
    if (block.width() == 400)
        for (const QPoint& p : pts)
            QVERIFY(p.x() == 1 || p.x() == 398 || p.y() == 1 || p.y() == 398);
}

void TestContour::findPoint_data()
{
    QTest::addColumn<int>("XorY");
    QTest::addColumn<int>("pivot");
    QTest::addColumn<QString>("flags"); // h b g d
    QTest::addColumn<int>("index");

    // Contour pixels: 0 (50, 10), 1 (50, 300), 2 (10, 60), 3 (300, 60), 4 (50, 20)
    QTest::newRow("haut") << 50 << 100 << "h" << 0;
    QTest::newRow("bas") << 50 << 100 << "b" << 1;
    QTest::newRow("haut before bas") << 50 << 100 << "hb" << 0;
    // No pixel of column 50 has y below 5, so the search falls through to bas, where index 0 at y
    // = 10 is the first match.
    QTest::newRow("bas when haut misses") << 50 << 5 << "hb" << 0;
    QTest::newRow("gauche") << 60 << 100 << "g" << 2;
    QTest::newRow("droite") << 60 << 100 << "d" << 3;
    // Column 60 holds no pixel, so haut and bas both miss and the value is tried as a row, where
    // gauche comes before droite.
    QTest::newRow("column before row") << 60 << 100 << "hbgd" << 2;
    // 65535 means not found; it cannot be mistaken for an index, as those end at 1999.
    QTest::newRow("no flag") << 50 << 100 << "" << 65535;
    QTest::newRow("no match") << 123 << 100 << "hbgd" << 65535;
}

void TestContour::findPoint()
{
    QFETCH(int, XorY);
    QFETCH(int, pivot);
    QFETCH(QString, flags);
    QFETCH(int, index);

    resultSnake r;
    r.append(50, 10);
    r.append(50, 300);
    r.append(10, 60);
    r.append(300, 60);
    // Also above pivot 100 and nearer to it than index 0, yet the haut row expects 0: the first
    // match in list order wins, not the closest.
    r.append(50, 20);
    // Lies in column 123, which the no match row asks for, so a search that ran past count would
    // find it.
    r.points[5] = { 123, 123 }; // not in use
    QCOMPARE(int(contour::findSnakePoint(ushort(XorY), uint(pivot), flags.contains('h'), flags.contains('b'),
                 flags.contains('g'), flags.contains('d'), r)),
        index);
    QCOMPARE(int(contour::findSnakePoint(50, 100, true, true, true, true, resultSnake())), 65535);
}

QTEST_GUILESS_MAIN(TestContour)
#include "tst_contour.moc"
