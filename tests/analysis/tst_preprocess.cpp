/*
 * Checks the steps that prepare a captured picture: colour conversion to Lab, blur, masks for
 * edges, gum and dark areas, dilation, colour correction, gum averages, contour cleaning, distance
 * and coefficient maps. Slow, plain reference versions of the conversion, blur and dilation stand
 * beside the library and must agree with it exactly; other slots use values worked out by hand.
 * Tables are indexed [x][y], and in the masks 0 means cleared and 255 kept. Random input comes
 * from fixed seeds, so a failure can be repeated. Output buffers often start with a value that
 * cannot be right, which exposes entries left unwritten.
 */
#include "analysis/preprocess.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace preprocess;

namespace
{

// The integer colour steps written out plainly, without the lookup tables of the library.
uint refPow24(uint A)
{
    // Newton steps for the fifth root of 1000 x A², about 3.98 x A^0.4; multiplying by A² / 4 then
    // gives roughly A^2.4. For A = 1000 the root goes 45, 84, 71, 64, 63 and the result is 63 x
    // 1000000 / 4 = 15750000. The product A x A x 1000 fits 32 bits only up to A = 2072.
    const uint x = A * A * 1000;
    uint c = 45, next;
    for (;;) {
        next = (x / (c * c * c * c) + 4 * c) / 5;
        // Integer steps can swing between two neighbours for ever, so a change of one already
        // counts as settled. The newer value is the one used.
        if ((next > c ? next - c : c - next) <= 1)
            break;
        c = next;
    }
    return (next * A * A) / 4;
}

uint refCubeRoot(uint A)
{
    // Newton steps for the cube root, starting from 600. For A = 1000000 they go 400, 268, 183,
    // 131, 106, 100. For 0 they shrink to 4, 2, 1 and stop there, because the change from 2 to 1
    // is only one.
    uint c = 600, next;
    for (;;) {
        next = (A / (c * c) + 2 * c) / 3;
        if ((next > c ? next - c : c - next) <= 1)
            break;
        c = next;
    }
    return next;
}

void refLab(uint R, uint G, uint B, int* L, int* a, int* b)
{
    // Dark values up to 10 use the straight part of the sRGB curve. From 11 on, the value is first
    // mapped to 93..1000, with 255 giving exactly 1000. The sum reaches 2690250000, which fits an
    // unsigned but not a signed int.
    auto lin = [](uint v) { return v <= 10 ? v * 4880 : refPow24(((v * 10000000u + 140250000u) / 2) / 1345125u); };
    const uint r = lin(R) / 100, g = lin(G) / 100, bl = lin(B) / 100;
    // Dividing before multiplying by 100000 drops the low digits on purpose of exact agreement:
    // moving the factor would change the results and overflow 32 bits.
    const uint X = ((4124 * r + 3576 * g + 1805 * bl) / 94811) * 100000;
    const uint Y = ((2126 * r + 7152 * g + 722 * bl) / 100000) * 100000;
    // Dividing by 8 and then by 13413 equals one division by 107304, the white point of Z in
    // thousandths.
    const uint Z = (((193 * r + 1192 * g + 9505 * bl) / 8) / 13413) * 100000;
    // White has Y = 1575000000, so the limit 13948200 is 0.008856 of white, where the cube root
    // hands over to the straight line.
    auto f = [](uint t) { return t <= 13948200u ? (t / 1000 * 7787 + 217350000u) / 1353694u : refCubeRoot(t); };
    // In these units 1163 plays the part of 1: white gives f(Y) = 1163, and 18608 is 16 x 1163. L,
    // a and b therefore come out 1163 times too large.
    const int fx = int(f(X)), fy = int(f(Y)), fz = int(f(Z));
    *L = 116 * fy - 18608;
    *a = 500 * (fx - fy);
    *b = 200 * (fy - fz);
}

// Textbook sRGB to CIELAB with the white (94.811, 100, 107.304).
void textbookLab(int R, int G, int B, double* L, double* a, double* b)
{
    auto lin = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = lin(R) * 100, g = lin(G) * 100, bl = lin(B) * 100;
    const double X = (0.4124 * r + 0.3576 * g + 0.1805 * bl) / 94.811;
    const double Y = (0.2126 * r + 0.7152 * g + 0.0722 * bl) / 100.0;
    const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 107.304;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    *L = 116 * f(Y) - 16;
    *a = 500 * (f(X) - f(Y));
    *b = 200 * (f(Y) - f(Z));
}

QImage randomPicture(int w, int h, quint32 seed)
{
    // The same seed gives the same sequence of numbers, so a test can keep one picture as input
    // for both the library and the reference.
    QRandomGenerator rng(seed);
    QImage im(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.setPixel(x, y, qRgb(rng.bounded(256), rng.bounded(256), rng.bounded(256)));
    return im;
}

// Two separate passes of a clamped box mean, as plainly as possible.
QImage refBlur(const QImage& in, int r)
{
    const int w = in.width(), h = in.height();
    auto clampi = [](int v, int lo, int hi) { return std::min(std::max(v, lo), hi); };
    // The first pass is stored column by column, with index (x x h + y) x 3 + channel; the second
    // pass has to read it the same way.
    std::vector<int> pass(w * h * 3);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            for (int c = 0; c < 3; ++c) {
                int s = 0;
                for (int k = -r; k <= r; ++k) {
                    // Positions outside the picture take the nearest edge pixel, so the divisor
                    // stays 2r + 1 even when the window is wider than the picture.
                    const QRgb p = in.pixel(x, clampi(y + k, 0, h - 1));
                    s += c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
                }
                // The mean is truncated after each pass. Going down the columns first is therefore
                // part of the expected result: swapping the passes can change a pixel by one.
                pass[(x * h + y) * 3 + c] = s / (2 * r + 1);
            }
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v[3];
            for (int c = 0; c < 3; ++c) {
                int s = 0;
                for (int k = -r; k <= r; ++k)
                    s += pass[(clampi(x + k, 0, w - 1) * h + y) * 3 + c];
                v[c] = s / (2 * r + 1);
            }
            out.setPixel(x, y, qRgb(v[0], v[1], v[2]));
        }
    return out;
}

// The dilation as written: a square cleared in a copy for each change along the second index.
void refDilation(quint8 (*t)[Size], int h, int w, int diam)
{
    // The square is limited to a third of the shorter side. For 400 x 400, a diameter of 40 stays
    // 40 with half side e = 20, 500 becomes 133 with e = 66, and 0 becomes 2 with e = 1.
    const int R = std::min(std::max(diam, 2), std::min(h, w) / 3);
    const int e = R / 2;
    // Changes are looked for in the untouched table while squares are cleared in the copy.
    // Clearing in place would create new changes and let the area spread further.
    std::vector<quint8> copy(Size * Size);
    auto c = reinterpret_cast<quint8(*)[Size]>(copy.data());
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            c[x][y] = t[x][y];
    // The margin R keeps each square inside the table, since it reaches only about R / 2 from the
    // tested point.
    for (int x = R; x <= h - R - 1; ++x)
        for (int y = R + 1; y <= h - R; ++y)
            if (t[x][y] != t[x][y - 1])
                for (int i = x - e; i <= x + e - 1; ++i)
                    for (int j = y - e - 1; j <= y + e - 2; ++j)
                        c[i][j] = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            t[x][y] = c[x][y];
}

template <typename T> CaptureTable<T> filled(T value)
{
    CaptureTable<T> t;
    t.fill(value);
    return t;
}

using Grid = std::vector<quint8>;
quint8 (*asRows(Grid& g))[Size]
{
    // Presents the flat vector as rows of Size, so [x][y] is element x x Size + y. The vector must
    // hold Size x Size elements and must not be resized while the pointer is in use.
    return reinterpret_cast<quint8(*)[Size]>(g.data());
}

void setPixelLab(LabTable& lab, int x, int y, int L, int a, int b)
{
    int* c = lab.get()[x][y];
    c[0] = L;
    c[1] = a;
    c[2] = b;
}

} // namespace

class TestPreprocess : public QObject
{
    Q_OBJECT
private slots:
    void labKnownValues_data();
    void labKnownValues();
    void labMatchesPlainIntegerSteps();
    void labCloseToTextbook();
    void newtonSteps();
    void labTableInTenths();

    void blurMatchesReference_data();
    void blurMatchesReference();
    void blurRadiusZeroLeavesPicture();
    void blurConstantStaysConstant();

    void gradientClearsDarkEdgesOnly();
    void gradientFlatPictureClearsNothing();

    void gumAndDarkClassification_data();
    void gumAndDarkClassification();
    void gumAndDarkScene();

    void dilationMatchesReference_data();
    void dilationMatchesReference();
    void dilationStraightBoundary();
    void dilationTinyTableStaysInBounds();

    void colourCorrection();
    void colourCorrectionOtherFormat();

    void gumMeansThreshold_data();
    void gumMeansThreshold();

    void cleaningPasses_data();
    void cleaningPasses();

    void distanceMapFromGumSide();
    void distanceMapKeepsLargeDistances();
    void distanceMapWithoutGum();
    void distanceMapWithoutCandidates();
    void distanceMapIgnoresContourOutsidePicture();

    void gumShift_data();
    void gumShift();
    void scaleGumVector_data();
    void scaleGumVector();

    void smoothingPlane();
    void coefficientMap_data();
    void coefficientMap();
    void coefficientMapWithoutMaskOrGum();

    void reverseString();
    void exactQuotientMatchesIntegerDivision();
};

void TestPreprocess::labKnownValues_data()
{
    QTest::addColumn<uint>("r");
    QTest::addColumn<uint>("g");
    QTest::addColumn<uint>("b");
    QTest::addColumn<int>("L");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("bb");
    // f gives 1164, 1163 and 1169 for X, Y and Z, so L = 116 x 1163 - 18608 = 116300, a = 500 x 1
    // and b = 200 x -6.
    QTest::newRow("white") << 255u << 255u << 255u << 116300 << 500 << -1200;
    // All three f values are 217350000 / 1353694 = 160, so L = 116 x 160 - 18608 = -48: truncation
    // puts black slightly below zero.
    QTest::newRow("black") << 0u << 0u << 0u << -48 << 0 << 0;
    QTest::newRow("channel above 255 counts as 255") << 900u << 255u << 255u << 116300 << 500 << -1200;
}

void TestPreprocess::labKnownValues()
{
    QFETCH(uint, r);
    QFETCH(uint, g);
    QFETCH(uint, b);
    QFETCH(int, L);
    QFETCH(int, a);
    QFETCH(int, bb);
    // No expected value is 1, so an output that was never written fails the comparison.
    int l = 1, aa = 1, b2 = 1;
    RGB2LAB(r, g, b, &l, &aa, &b2);
    QCOMPARE(l, L);
    QCOMPARE(aa, a);
    QCOMPARE(b2, bb);
}

void TestPreprocess::labMatchesPlainIntegerSteps()
{
    // The different steps keep the grid to about 165000 colours while still mixing the channels in
    // many ways. QFAIL names the first colour that differs.
    for (uint r = 0; r < 256; r += 3)
        for (uint g = 0; g < 256; g += 5)
            for (uint b = 0; b < 256; b += 7) {
                int L, a, bb, rl, ra, rb;
                RGB2LAB(r, g, b, &L, &a, &bb);
                refLab(r, g, b, &rl, &ra, &rb);
                if (L != rl || a != ra || bb != rb)
                    QFAIL(qPrintable(QString("RGB %1 %2 %3: %4 %5 %6 instead of %7 %8 %9")
                                         .arg(r)
                                         .arg(g)
                                         .arg(b)
                                         .arg(L)
                                         .arg(a)
                                         .arg(bb)
                                         .arg(rl)
                                         .arg(ra)
                                         .arg(rb)));
            }
    // The extremes of every channel, which the coarse grid above skips.
    for (uint r : { 0u, 254u, 255u })
        for (uint g : { 0u, 254u, 255u })
            for (uint b : { 0u, 254u, 255u }) {
                int L, a, bb, rl, ra, rb;
                RGB2LAB(r, g, b, &L, &a, &bb);
                refLab(r, g, b, &rl, &ra, &rb);
                QCOMPARE(L, rl);
                QCOMPARE(a, ra);
                QCOMPARE(bb, rb);
            }
}

void TestPreprocess::labCloseToTextbook()
{
    // This guards against an error shared by the library and the integer reference, since
    // textbookLab works in floating point with the published formulas.
    QRandomGenerator rng(7);
    for (int i = 0; i < 2000; ++i) {
        const int r = rng.bounded(256), g = rng.bounded(256), b = rng.bounded(256);
        int L, a, bb;
        RGB2LAB(uint(r), uint(g), uint(b), &L, &a, &bb);
        double tl, ta, tb;
        textbookLab(r, g, b, &tl, &ta, &tb);
        // Truncated divisions and the coarse XYZ steps cost about one unit.
        QVERIFY2(std::abs(L / 1163.0 - tl) < 1.0, qPrintable(QString("L %1 vs %2").arg(L / 1163.0).arg(tl)));
        QVERIFY2(std::abs(a / 1163.0 - ta) < 2.0, qPrintable(QString("a %1 vs %2").arg(a / 1163.0).arg(ta)));
        QVERIFY2(std::abs(bb / 1163.0 - tb) < 2.0, qPrintable(QString("b %1 vs %2").arg(bb / 1163.0).arg(tb)));
    }
}

void TestPreprocess::newtonSteps()
{
    // One step after another the root reaches 100 exactly, and the second value is the 63 x
    // 1000000 / 4 worked out by refPow24.
    QCOMPARE(calcul_racine_cubique(1000000), 100u);
    QCOMPARE(calcul_puissance_2v4(1000), 15750000u);
    QCOMPARE(calcul_racine_cubique(0), 1u); // the Newton steps stop one above
    for (uint t = 0; t < 2000000000u; t += 9999991u)
        QCOMPARE(calcul_racine_cubique(t), refCubeRoot(t));
    QCOMPARE(calcul_puissance_2v4(0), 0u);
    // Out of the colour range: no wrap-around, no endless loop.
    QCOMPARE(calcul_puissance_2v4(std::numeric_limits<uint>::max()), std::numeric_limits<uint>::max());
    // The true cube root is about 1625.5, and the stopping rule allows the result to be off by
    // one.
    const uint big = calcul_racine_cubique(std::numeric_limits<uint>::max());
    QVERIFY(big >= 1624 && big <= 1626);
    // 93 and 1000 are the values that channels 11 and 255 turn into, so this covers the whole
    // range the colour conversion uses.
    for (uint A = 93; A <= 1000; ++A)
        QCOMPARE(calcul_puissance_2v4(A), refPow24(A));
}

void TestPreprocess::labTableInTenths()
{
    QImage pic(Size, Size, QImage::Format_RGB32);
    pic.fill(qRgb(255, 255, 255));
    // The two coordinates of each test point differ, so a table filled with x and y exchanged
    // would fail.
    pic.setPixel(3, 7, qRgb(0, 0, 0));
    pic.setPixel(10, 2, qRgb(200, 80, 60));
    LabTable lab;
    labTableFromPicture(pic, lab.get());
    // Units of 1/1163 become tenths: 116300 x 10 / 1163 = 1000, 500 gives 4 and -1200 gives -10,
    // all cut toward zero.
    QCOMPARE(lab.at(0, 0)[0], 1000);
    QCOMPARE(lab.at(0, 0)[1], 4);
    QCOMPARE(lab.at(0, 0)[2], -10);
    QCOMPARE(lab.at(3, 7)[0], 0); // -48 x 10 / 1163 truncates toward zero
    int L, a, b;
    RGB2LAB(200, 80, 60, &L, &a, &b);
    QCOMPARE(lab.at(10, 2)[0], L * 10 / 1163);
    QCOMPARE(lab.at(10, 2)[1], a * 10 / 1163);
    QCOMPARE(lab.at(10, 2)[2], b * 10 / 1163);
}

void TestPreprocess::blurMatchesReference_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("radius");
    QTest::newRow("capture radius 3") << 400 << 400 << 3;
    QTest::newRow("small radius 1") << 9 << 13 << 1;
    // A window of 21 pixels over 5 x 7 makes each mean depend on repeated edge pixels.
    QTest::newRow("radius wider than picture") << 5 << 7 << 10;
}

void TestPreprocess::blurMatchesReference()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, radius);
    const QImage in = randomPicture(w, h, quint32(w * 1000 + radius));
    // QImage shares its pixels until one copy is changed, so the input stays intact for the
    // reference while out is blurred.
    QImage out = in;
    fastblur(&out, radius);
    const QImage ref = refBlur(in, radius);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (out.pixel(x, y) != ref.pixel(x, y))
                QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
    QCOMPARE(qAlpha(out.pixel(0, 0)), 255);
}

void TestPreprocess::blurRadiusZeroLeavesPicture()
{
    const QImage in = randomPicture(20, 20, 3);
    QImage out = in;
    fastblur(&out, 0);
    QCOMPARE(out, in);
    // A negative radius must behave like 0, since 2r + 1 would otherwise be a negative divisor.
    fastblur(&out, -4);
    QCOMPARE(out, in);
    fastblur(nullptr, 3); // no picture: nothing happens
}

void TestPreprocess::blurConstantStaysConstant()
{
    QImage im(Size, Size, QImage::Format_RGB32);
    im.fill(qRgb(17, 130, 250));
    fastblur(&im, 3);
    for (int y = 0; y < Size; y += 37)
        for (int x = 0; x < Size; x += 41)
            QCOMPARE(im.pixel(x, y), qRgb(17, 130, 250));
}

void TestPreprocess::gradientClearsDarkEdgesOnly()
{
    // Black background, a grey square (60) whose border is an edge, and a bright patch whose
    // windows are too bright to count.
    QImage im(Size, Size, QImage::Format_RGB32);
    im.fill(qRgb(0, 0, 0));
    for (int x = 100; x < 200; ++x)
        for (int y = 100; y < 200; ++y)
            im.setPixel(x, y, qRgb(60, 60, 60));
    for (int x = 300; x < 320; ++x)
        for (int y = 300; y < 320; ++y)
            im.setPixel(x, y, qRgb(250, 250, 250));
    // The mask starts fully kept, so a 0 found later was put there by deleteGradient.
    auto mask = filled<quint8>(255);
    deleteGradient(im, mask.rows(), 22);
    QCOMPARE(int(mask[150][150]), 255); // inside the square
    QCOMPARE(int(mask[20][20]), 255); // far background
    // An edge clears the pixel on either side of it: x = 99 and 100 on one side of the square, 199
    // and 200 on the other.
    QCOMPARE(int(mask[99][150]), 0); // both sides of the square's edge
    QCOMPARE(int(mask[100][150]), 0);
    QCOMPARE(int(mask[150][199]), 0);
    QCOMPARE(int(mask[150][200]), 0);
    QCOMPARE(int(mask[98][150]), 255); // two pixels away: no edge
    QCOMPARE(int(mask[299][310]), 255); // the bright patch's edge
    QCOMPARE(int(mask[300][310]), 255);
}

void TestPreprocess::gradientFlatPictureClearsNothing()
{
    QImage im(Size, Size, QImage::Format_RGB32);
    im.fill(qRgb(40, 40, 40));
    // With equal pixels there is no gradient, so nothing may fall even though the grey is dark
    // enough to be considered.
    auto mask = filled<quint8>(255);
    deleteGradient(im, mask.rows(), 22);
    for (int x = 0; x < Size; x += 7)
        for (int y = 0; y < Size; y += 7)
            QCOMPARE(int(mask[x][y]), 255);
}

void TestPreprocess::gumAndDarkClassification_data()
{
    // Background L 80.0, a 0; a block of a = 400 sets the largest a, the mean stays 0, so the
    // gum threshold is (0 + 200) x 850 / 1000 = 170.
    QTest::addColumn<int>("L");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    // These two columns are the expected mask values: gum clears both masks, while dark clears
    // only the first.
    QTest::addColumn<int>("detourage");
    QTest::addColumn<int>("gencive");
    QTest::newRow("gum") << 500 << 200 << 100 << 0 << 0;
    // The comparison is strict, so 170 itself is not gum and 171 is. Rows must keep a at or below
    // 400, or they would raise the largest a and move the threshold.
    QTest::newRow("a at threshold") << 500 << 170 << 0 << 255 << 255;
    QTest::newRow("a above threshold") << 500 << 171 << 0 << 0 << 0;
    // 200 x 120 = 24000 equals 240 x 100 and still counts as gum; b = 241 gives 24100 and does
    // not.
    QTest::newRow("a x 120 equals b x 100") << 500 << 200 << 240 << 0 << 0;
    QTest::newRow("too yellow") << 500 << 200 << 241 << 255 << 255;
    // Gum needs L above 100 and dark needs L below 100, so a pixel at exactly 100 stays in both
    // masks.
    QTest::newRow("L exactly 100 is neither") << 100 << 300 << 0 << 255 << 255;
    QTest::newRow("dark gum colour") << 99 << 300 << 0 << 0 << 255;
    QTest::newRow("dark") << 50 << 0 << 0 << 0 << 255;
    QTest::newRow("tooth") << 800 << 10 << 150 << 255 << 255;
}

void TestPreprocess::gumAndDarkClassification()
{
    QFETCH(int, L);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, detourage);
    QFETCH(int, gencive);
    LabTable lab;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            setPixelLab(lab, x, y, 800, 0, 0);
    // 100 pixels of a = 400 among 160000 give a mean of 0.25, which truncates to the 0 used in the
    // threshold.
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            setPixelLab(lab, x, y, 800, 400, 0);
    setPixelLab(lab, 200, 200, L, a, b);
    auto det = filled<quint8>(255), gum = filled<quint8>(255);
    deleteGenciveAndDarkFromPicture(lab.get(), det.rows(), gum.rows());
    QCOMPARE(int(det[200][200]), detourage);
    QCOMPARE(int(gum[200][200]), gencive);
    // A background pixel far from the test point must be left alone.
    QCOMPARE(int(det[300][300]), 255);
}

void TestPreprocess::gumAndDarkScene()
{
    // Dark background, a pale tooth and red gum along one end: the masks match the regions.
    LabTable lab;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            // Gum fills 60 of the 400 positions along y, so the mean of a is 61 and the threshold
            // (61 + 175) x 850 / 1000 = 200. The gum's 350 lies well above it and the tooth's 15
            // well below.
            if (y < 60)
                setPixelLab(lab, x, y, 450, 350, 120);
            else if (x >= 100 && x < 300)
                setPixelLab(lab, x, y, 780, 15, 160);
            else
                setPixelLab(lab, x, y, 40, 5, 5);
        }
    auto det = filled<quint8>(255), gum = filled<quint8>(255);
    deleteGenciveAndDarkFromPicture(lab.get(), det.rows(), gum.rows());
    int wrong = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const bool isGum = y < 60;
            const bool isTooth = !isGum && x >= 100 && x < 300;
            // Each comparison adds 0 or 1, so the final count is the number of wrong mask entries
            // over both masks.
            wrong += (gum[x][y] == 0) != isGum;
            wrong += (det[x][y] == 255) != isTooth;
        }
    QCOMPARE(wrong, 0);
}

void TestPreprocess::dilationMatchesReference_data()
{
    QTest::addColumn<int>("diam");
    QTest::addColumn<int>("density");
    QTest::newRow("capture diam 40, blobs") << 40 << 3;
    QTest::newRow("diam 7, noise") << 7 << 50;
    // Values below 2 and above a third of the side exercise both ends of the limit on the square's
    // size.
    QTest::newRow("diam below 2") << 0 << 20;
    QTest::newRow("diam above a third") << 500 << 10;
}

void TestPreprocess::dilationMatchesReference()
{
    QFETCH(int, diam);
    QFETCH(int, density);
    QRandomGenerator rng(quint32(diam * 31 + density));
    Grid a(Size * Size, 255);
    for (int i = 0; i < density; ++i) { // rectangles of zeros, some of them single pixels
        // Corners may fall near the end of the table, so the rectangles are cut off there with
        // std::min.
        const int x0 = rng.bounded(Size), y0 = rng.bounded(Size);
        const int dx = rng.bounded(1, 60), dy = rng.bounded(1, 60);
        for (int x = x0; x < std::min(Size, x0 + dx); ++x)
            for (int y = y0; y < std::min(Size, y0 + dy); ++y)
                a[x * Size + y] = 0;
    }
    // The copy is taken before either version runs, because both change their table in place.
    Grid b = a;
    dilatationFast(asRows(a), Size, Size, diam);
    refDilation(asRows(b), Size, Size, diam);
    QVERIFY(a == b);
}

void TestPreprocess::dilationStraightBoundary()
{
    // Zero for y below 200: the change at y = 200 clears positions 179 to 218 of rows 20 to 378.
    Grid g(Size * Size, 255);
    // t points into g, so g must stay alive and keep its size for as long as t is used.
    auto t = asRows(g);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < 200; ++y)
            t[x][y] = 0;
    dilatationFast(t, Size, Size, 40);
    // 218 is the last cleared position, 200 + 18: the square is not symmetrical and reaches 21
    // back but only 18 forward.
    QCOMPARE(int(t[200][218]), 0);
    QCOMPARE(int(t[200][219]), 255);
    QCOMPARE(int(t[20][210]), 0);
    QCOMPARE(int(t[19][210]), 255); // rows within the border are never tested
    QCOMPARE(int(t[379][210]), 255);
    // A boundary across x (no change along y) does not grow.
    Grid h(Size * Size, 255);
    auto u = asRows(h);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < Size; ++y)
            u[x][y] = 0;
    dilatationFast(u, Size, Size, 40);
    QCOMPARE(int(u[200][100]), 255);
}

void TestPreprocess::dilationTinyTableStaysInBounds()
{
    // Sizes too small for a square: nothing is written, nothing is read past the table.
    for (int side : { 0, 1, 2, 5 }) {
        Grid g(Size * Size, 255);
        // A lone zero creates changes along y in the first row, so a square drawn by mistake would
        // alter the table.
        g[1] = 0;
        Grid before = g;
        dilatationFast(asRows(g), side, side, 40);
        QVERIFY(g == before);
    }
}

void TestPreprocess::colourCorrection()
{
    // Both pixels share one picture because the result is scaled by the largest corrected value of
    // the whole picture. White supplies 255000, so black becomes (4, 3, 3) rather than being
    // stretched by itself.
    QImage im(2, 1, QImage::Format_RGB32);
    im.setPixel(0, 0, qRgb(255, 255, 255));
    im.setPixel(1, 0, qRgb(0, 0, 0));
    ApplyCCM(&im);
    // White: R' clamps to 255000, G' = 228260, B' = 240220; black keeps the constant terms.
    QCOMPARE(im.pixel(0, 0), qRgb(255, 228260 * 255 / 255000, 240220 * 255 / 255000));
    QCOMPARE(im.pixel(1, 0), qRgb(4160 * 255 / 255000, 3860 * 255 / 255000, 3070 * 255 / 255000));

    QImage one(1, 1, QImage::Format_RGB32);
    one.setPixel(0, 0, qRgb(100, 50, 20));
    ApplyCCM(&one);
    // The three sums are 131960, 40760 and -26930, and the negative one is held at 0. With a
    // single pixel its own red is the largest value, so red becomes 255, green 40760 x 255 /
    // 131960 = 78 and blue 0.
    const int r = 1500 * 100 - 460 * 50 + 40 * 20 + 4160;
    const int g = 1150 * 50 - 190 * 100 - 80 * 20 + 3860;
    const int b = std::max(0, 2300 * 20 - 150 * 100 - 1220 * 50 + 3070);
    QCOMPARE(one.pixel(0, 0), qRgb(r * 255 / r, g * 255 / r, b * 255 / r));
}

void TestPreprocess::colourCorrectionOtherFormat()
{
    // This format packs 3 bytes per pixel and pads its rows, unlike the 4-byte pixels used above.
    QImage im(3, 3, QImage::Format_RGB888);
    im.fill(qRgb(255, 255, 255));
    ApplyCCM(&im);
    QCOMPARE(qRed(im.pixel(1, 1)), 255);
    QImage none;
    // A null picture must pass through untouched and stay null.
    ApplyCCM(&none);
    QVERIFY(none.isNull());
}

void TestPreprocess::gumMeansThreshold_data()
{
    QTest::addColumn<int>("gumPixels");
    QTest::addColumn<bool>("inImage"); // convertByteArraytoTabs: 5000 or more
    QTest::addColumn<bool>("inComparison"); // computeVecteurGencive: more than 5000
    // The two users of the gum mean differ at exactly 5000 pixels: gumMeans accepts it,
    // computeVecteurGencive does not.
    QTest::newRow("4999") << 4999 << false << false;
    QTest::newRow("5000") << 5000 << true << false;
    QTest::newRow("5001") << 5001 << true << true;
    QTest::newRow("none") << 0 << false << false;
}

void TestPreprocess::gumMeansThreshold()
{
    QFETCH(int, gumPixels);
    QFETCH(bool, inImage);
    QFETCH(bool, inComparison);
    LambdaPlanes planes;
    auto mask = filled<quint8>(255);
    for (int i = 0; i < gumPixels; ++i) {
        // Walks along y first, so 5001 pixels fill rows x = 0 to 11 and part of row 12.
        const int x = i / Size, y = i % Size;
        mask[x][y] = 0;
        for (int p = 0; p < Planes; ++p)
            planes[p][x][y] = quint16(100 * (p + 1) + (i % 2)); // means 100p + 100 (truncated)
    }
    // An empty vector is the sign for too little gum, and later steps rely on it.
    const QVector<int> v = gumMeans(planes.list(), mask.rows(), MinGumPixels);
    QCOMPARE(!v.isEmpty(), inImage);
    if (inImage)
        QCOMPARE(v, (QVector<int> { 100, 200, 300, 400, 500, 600 }));
    // The 9s show that the output is set to 0, not just left alone, when there is too little gum.
    int out[6] = { 9, 9, 9, 9, 9, 9 };
    computeVecteurGencive(out, &planes.list(), mask.rows());
    QCOMPARE(out[0], inComparison ? 100 : 0);
    QCOMPARE(out[5], inComparison ? 600 : 0);
}

void TestPreprocess::cleaningPasses_data()
{
    QTest::addColumn<QVector<QPoint>>("points");
    QTest::addColumn<int>("passes");
    QTest::addColumn<QVector<QPoint>>("expected");
    QVector<QPoint> run;
    // A straight run of 10 points. Its end points have one neighbour each and are dropped, so each
    // pass shortens the run by 2.
    for (int y = 10; y < 20; ++y)
        run << QPoint(50, y);
    QVector<QPoint> runPlusIsolated = run;
    runPlusIsolated << QPoint(200, 200);
    QTest::newRow("isolated point and run ends dropped") << runPlusIsolated << 1 << run.mid(1, run.size() - 2);
    QTest::newRow("three passes") << run << 3 << run.mid(3, run.size() - 6);
    // The run shrinks 10, 8, 6, 4, 2. The next pass would leave nothing, so the last list that
    // still had points is returned: the middle two.
    QTest::newRow("run worn away: last kept list stays") << run << 10 << run.mid(4, 2);
    const QVector<QPoint> isolated { QPoint(5, 5), QPoint(100, 100), QPoint(300, 3) };
    // The same rule applies from the start: when the first pass would remove all points, the input
    // comes back unchanged.
    QTest::newRow("all isolated: unchanged") << isolated << 10 << isolated;
    // A second point at the same place is not a neighbour.
    const QVector<QPoint> doubled { QPoint(7, 7), QPoint(7, 7), QPoint(7, 8) };
    QTest::newRow("duplicate does not count") << doubled << 1 << doubled;
    // Each corner has two direct neighbours, so no number of passes wears the block down.
    const QVector<QPoint> block { QPoint(7, 7), QPoint(7, 8), QPoint(8, 7), QPoint(8, 8) };
    QTest::newRow("square block kept") << block << 10 << block;
}

void TestPreprocess::cleaningPasses()
{
    QFETCH(QVector<QPoint>, points);
    QFETCH(int, passes);
    QFETCH(QVector<QPoint>, expected);
    QCOMPARE(cleanIsolatedPoints(points, passes), expected);
}

namespace
{

// A tooth x 100..299, y 120..379 in a picture whose gum lies at y < gumEnd; the tooth is
// reddish near the gum (plane 4 high) and neutral elsewhere.
struct Scene {
    // Planes, masks and contour describe one and the same picture, so they are filled together and
    // must be changed together.
    LambdaPlanes planes;
    CaptureTable<quint8> dent = filled<quint8>(0);
    CaptureTable<quint8> gencive = filled<quint8>(255);
    QVector<QPoint> contour;
    int x0 = 100, x1 = 299, y0 = 120, y1 = 379;

    explicit Scene(int gumEnd = 110, int toothTop = 120)
    {
        // Set before the loops, because the tooth area, the band near the gum and the contour are
        // all derived from it.
        y0 = toothTop;
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y) {
                int v[6] = { 300, 300, 300, 300, 300, 300 };
                // Gum is tested first, so it would win over the tooth if the two areas were made
                // to overlap.
                if (y < gumEnd) {
                    gencive[x][y] = 0;
                    const int g[6] = { 200, 220, 300, 900, 1100, 1000 };
                    std::copy(g, g + 6, v);
                } else if (x >= x0 && x <= x1 && y >= y0 && y <= y1) {
                    dent[x][y] = 255;
                    // Only the first 8 rows of the tooth carry the reddish values, so the gum-side
                    // search has one edge to find.
                    const bool nearGum = y < y0 + 8;
                    const int t[6] = { 900, 950, 1000, nearGum ? 900 : 1000, nearGum ? 1500 : 1000, 1000 };
                    std::copy(t, t + 6, v);
                }
                for (int p = 0; p < Planes; ++p)
                    planes[p][x][y] = quint16(v[p]);
            }
        // The outline is walked once around, and each side leaves out the corner already added, so
        // no point appears twice: 200 + 259 + 199 + 258 = 916 points.
        for (int x = x0; x <= x1; ++x)
            contour << QPoint(x, y0);
        for (int y = y0 + 1; y <= y1; ++y)
            contour << QPoint(x1, y);
        for (int x = x1 - 1; x >= x0; --x)
            contour << QPoint(x, y1);
        for (int y = y1 - 1; y > y0; --y)
            contour << QPoint(x0, y);
    }
};

} // namespace

void TestPreprocess::distanceMapFromGumSide()
{
    Scene s;
    // The gum has the same six values everywhere, so its means are those values exactly. Its 110 x
    // 400 pixels are far above the minimum.
    const QVector<int> gum = gumMeans(s.planes.list(), s.gencive.rows(), MinGumPixels);
    QCOMPARE(gum, (QVector<int> { 200, 220, 300, 900, 1100, 1000 }));
    // -7 is no possible distance, so an entry that was skipped would show, also outside the tooth
    // where 0 is expected.
    std::vector<int> map(Size * Size, -7);
    auto carte = reinterpret_cast<int(*)[Size]>(map.data());
    gumDistanceMap(s.planes.list(), s.dent.rows(), s.gencive.rows(), s.contour, gum, carte);
    QCOMPARE(carte[200][120], 0);
    // The nearest gum-side point is straight above at y = 120, so the distance is 150 - 120 = 30.
    QCOMPARE(carte[200][150], 30);
    QCOMPARE(carte[200][379], 259); // beyond 255: kept whole
    QCOMPARE(carte[150][200], 80);
    QCOMPARE(carte[50][200], 0); // outside the tooth
    QCOMPARE(carte[200][50], 0); // on the gum
    // The gum-side points are the top edge only.
    const QVector<QPoint> seeds = gumSidePoints(s.planes.list(), s.dent.rows(), s.gencive.rows(), s.contour);
    QVERIFY(!seeds.isEmpty());
    // The limit of 8 rows matches the reddish band of the scene; points from the lower sides or
    // the bottom would measure distance from the wrong edge.
    for (const QPoint& p : seeds)
        QVERIFY2(p.y() <= s.y0 + 8, qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
}

void TestPreprocess::distanceMapKeepsLargeDistances()
{
    // The gum's edge must lie past the dilation's border band (y above 40) to be grown.
    Scene s(45, 50);
    const QVector<int> gum = gumMeans(s.planes.list(), s.gencive.rows(), MinGumPixels);
    QVERIFY(!gum.isEmpty());
    std::vector<int> map(Size * Size);
    auto carte = reinterpret_cast<int(*)[Size]>(map.data());
    gumDistanceMap(s.planes.list(), s.dent.rows(), s.gencive.rows(), s.contour, gum, carte);
    QCOMPARE(carte[200][50], 0);
    QCOMPARE(carte[200][379], 329);
}

void TestPreprocess::distanceMapWithoutGum()
{
    Scene s(0);
    const QVector<int> gum = gumMeans(s.planes.list(), s.gencive.rows(), MinGumPixels);
    QVERIFY(gum.isEmpty());
    // Filled with 5 so that the zeros checked below must have been written by the call.
    std::vector<int> map(Size * Size, 5);
    auto carte = reinterpret_cast<int(*)[Size]>(map.data());
    // gum is empty here, so the function must not read six values from it.
    gumDistanceMap(s.planes.list(), s.dent.rows(), s.gencive.rows(), s.contour, gum, carte);
    QVERIFY(std::all_of(map.begin(), map.end(), [](int v) { return v == 0; }));
}

void TestPreprocess::distanceMapWithoutCandidates()
{
    // No contour point near the gum: every pixel stays unreached and ends at 0.
    Scene s;
    const QVector<int> gum = gumMeans(s.planes.list(), s.gencive.rows(), MinGumPixels);
    std::vector<int> map(Size * Size, 5);
    auto carte = reinterpret_cast<int(*)[Size]>(map.data());
    // The gum means are valid in this case; only the contour is missing, which leaves no point to
    // start measuring from.
    gumDistanceMap(s.planes.list(), s.dent.rows(), s.gencive.rows(), QVector<QPoint> {}, gum, carte);
    QVERIFY(std::all_of(map.begin(), map.end(), [](int v) { return v == 0; }));
}

void TestPreprocess::distanceMapIgnoresContourOutsidePicture()
{
    Scene s;
    QVector<QPoint> contour = s.contour;
    // Used as table indices these points would reach outside the 400 x 400 tables, so they have to
    // be dropped before any lookup.
    contour.prepend(QPoint(-1, 120));
    contour.append(QPoint(400, 120));
    contour.append(QPoint(65535, 65535));
    const QVector<int> gum = gumMeans(s.planes.list(), s.gencive.rows(), MinGumPixels);
    std::vector<int> map(Size * Size);
    auto carte = reinterpret_cast<int(*)[Size]>(map.data());
    gumDistanceMap(s.planes.list(), s.dent.rows(), s.gencive.rows(), contour, gum, carte);
    // The same distance as with the plain contour: the extra points must neither crash the search
    // nor become starting points.
    QCOMPARE(carte[200][150], 30);
}

void TestPreprocess::gumShift_data()
{
    QTest::addColumn<int>("coef");
    QTest::addColumn<QVector<int>>("gum");
    QTest::addColumn<QVector<int>>("expected");
    // The mean is 35 and the largest deviation 25, so each result is coef x (value - 35) / 25 /
    // 1000. For 20 this is -0.6, cut to 0.
    QTest::newRow("textbook") << 1000 << QVector<int> { 10, 20, 30, 40, 50, 60 } << QVector<int> { -1, 0, 0, 0, 0, 1 };
    QTest::newRow("scaled") << 50000 << QVector<int> { 10, 20, 30, 40, 50, 60 }
                            << QVector<int> { -50, -30, -10, 10, 30, 50 };
    // Without a sum, or without any spread between the values, there is nothing to divide by and
    // the shift is 0.
    QTest::newRow("sum zero") << 1000 << QVector<int> { 0, 0, 0, 0, 0, 0 } << QVector<int>(6, 0);
    QTest::newRow("flat") << 1000 << QVector<int>(6, 42) << QVector<int>(6, 0);
    // The mean is 10000 and the deviations are -10000 and 50000. 2147483647 x 50000 needs 64 bits
    // before the divisions bring it down to 2147483.
    QTest::newRow("largest coefficient, no overflow")
        << std::numeric_limits<int>::max() << QVector<int> { 0, 0, 0, 0, 0, 60000 }
        << QVector<int> { -429496, -429496, -429496, -429496, -429496, 2147483 };
}

void TestPreprocess::gumShift()
{
    QFETCH(int, coef);
    QFETCH(QVector<int>, gum);
    QFETCH(QVector<int>, expected);
    // Starts at 7 so that rows expecting zeros prove the output was written.
    int out[6] = { 7, 7, 7, 7, 7, 7 };
    traitement_decalage_courbe_gencive(coef, gum.constData(), out);
    QCOMPARE(QVector<int>(out, out + 6), expected);
    int viaShift[6];
    // GumShift takes the gum values once and then applies a coefficient. It must give the same
    // numbers as the one-call function, truncation included.
    GumShift(gum.constData()).apply(coef, viaShift);
    QCOMPARE(QVector<int>(viaShift, viaShift + 6), expected);
}

void TestPreprocess::scaleGumVector_data()
{
    QTest::addColumn<int>("coef");
    QTest::addColumn<QVector<int>>("gum");
    QTest::addColumn<int>("moyenne");
    QTest::addColumn<QVector<int>>("expected");
    // mean 35, centred (-25 .. 25), h = 25: out = c x 1000 x (70 / 35) / 25 / 1000.
    QTest::newRow("doubled mean") << 1000 << QVector<int> { 10, 20, 30, 40, 50, 60 } << 70
                                  << QVector<int> { -2, -1, 0, 0, 1, 2 };
    QTest::newRow("sum zero") << 1000 << QVector<int>(6, 0) << 70 << QVector<int>(6, 0);
    // The sum is 2, and 2 / 6 truncates to 0. The scaling divides by this mean, so the result has
    // to be zero instead.
    QTest::newRow("mean zero") << 1000 << QVector<int> { -1, 1, 0, 0, 2, 0 } << 70 << QVector<int>(6, 0);
    // Equal values leave all deviations at 0, so the division by the largest one must be avoided.
    QTest::newRow("flat") << 1000 << QVector<int>(6, 9) << 70 << QVector<int>(6, 0);
}

void TestPreprocess::scaleGumVector()
{
    QFETCH(int, coef);
    QFETCH(QVector<int>, gum);
    QFETCH(int, moyenne);
    QFETCH(QVector<int>, expected);
    int out[6] = { 7, 7, 7, 7, 7, 7 };
    scaleVecteurGencive(coef, gum.constData(), moyenne, out);
    QCOMPARE(QVector<int>(out, out + 6), expected);
}

void TestPreprocess::smoothingPlane()
{
    CaptureTable<quint16> plane;
    QRandomGenerator rng(11);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            plane[x][y] = quint16(rng.bounded(65536));
    // The function works in place, so the original values are kept here. Each mean must use
    // unsmoothed neighbours, not ones already replaced.
    const CaptureTable<quint16> before = plane;
    lissagePlan(plane.rows());
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            int expected = before[x][y];
            // Only positions with all four neighbours are smoothed; the outermost rows and columns
            // keep their values. Five 16-bit values add up to at most 327675, which an int holds.
            if (x >= 1 && x <= 398 && y >= 1 && y <= 398)
                expected
                    = (before[x - 1][y] + before[x][y - 1] + before[x][y + 1] + before[x + 1][y] + before[x][y]) / 5;
            if (plane[x][y] != expected)
                QFAIL(qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
}

void TestPreprocess::coefficientMap_data()
{
    QTest::addColumn<int>("p01");
    QTest::addColumn<int>("p45");
    QTest::addColumn<int>("inside");
    // Uniform planes: ratio r everywhere, mean r, coefficient (r - r x 920 / 1000) x 255.
    QTest::newRow("uniform") << 500 << 600 << (1200 - 1104) * 255;
    // The ratio becomes 6 x 1000 / 1 = 6000, of which 8 % remain: 480 x 255 = 122400.
    QTest::newRow("zero denominator counts as 1") << 0 << 3 << (6000 - 5520) * 255;
    // The ratio of 131070000 leaves 10485600, and times 255 this is 2673828000, above the largest
    // int. It must stop there rather than turn negative.
    QTest::newRow("huge ratio saturates") << 0 << 65535 << std::numeric_limits<int>::max();
}

void TestPreprocess::coefficientMap()
{
    QFETCH(int, p01);
    QFETCH(int, p45);
    QFETCH(int, inside);
    LambdaPlanes planes;
    // Planes 0 and 1 form the denominator of the ratio, and planes 4 and 5 the numerator.
    for (int p : { 0, 1 })
        for (int x = 0; x < Size; ++x)
            std::fill(planes[p][x], planes[p][x] + Size, quint16(p01));
    for (int p : { 4, 5 })
        for (int x = 0; x < Size; ++x)
            std::fill(planes[p][x], planes[p][x] + Size, quint16(p45));
    auto mask = filled<quint8>(0);
    for (int x = 100; x < 200; ++x)
        for (int y = 100; y < 200; ++y)
            mask[x][y] = 255;
    const int gum[6] = { 1, 2, 3, 4, 5, 6 };
    // -1 marks entries not yet written, so the 0 outside the mask must come from the call.
    auto coef = filled<int>(-1);
    computeCarteCoef(mask.rows(), gum, &planes.list(), coef.rows());
    QCOMPARE(coef[150][150], inside);
    QCOMPARE(coef[50][50], 0);
    // The planes themselves are not smoothed.
    QCOMPARE(int(planes[4][0][0]), p45);
}

void TestPreprocess::coefficientMapWithoutMaskOrGum()
{
    LambdaPlanes planes;
    for (int x = 0; x < Size; ++x)
        std::fill(planes[4][x], planes[4][x] + Size, quint16(900));
    auto mask = filled<quint8>(255);
    auto coef = filled<int>(-1);
    // A gum vector of zeros stands for no usable gum, and the whole map must be 0 even under a
    // full mask.
    const int zeroGum[6] = { 0, 0, 0, 0, 0, 0 };
    computeCarteCoef(mask.rows(), zeroGum, &planes.list(), coef.rows());
    QCOMPARE(coef[10][10], 0);
    auto empty = filled<quint8>(0);
    const int gum[6] = { 1, 2, 3, 4, 5, 6 };
    // Filled again, otherwise the zeros of the first call would satisfy the check. With an empty
    // mask there is no pixel to average.
    coef.fill(-1);
    computeCarteCoef(empty.rows(), gum, &planes.list(), coef.rows());
    QCOMPARE(coef[10][10], 0);
}

void TestPreprocess::reverseString()
{
    QCOMPARE(reveseString(QStringLiteral("A2")), QStringLiteral("2A"));
    QCOMPARE(reveseString(QString()), QString());
    QCOMPARE(reveseString(QStringLiteral("3M1")), QStringLiteral("1M3"));
}

void TestPreprocess::exactQuotientMatchesIntegerDivision()
{
    // Quotients just below an integer are where a rounded floating-point quotient would go wrong.
    QRandomGenerator64 rng(5);
    for (int i = 0; i < 200000; ++i) {
        // The divisor range grows from 2 up to 2^32 as i runs, so small and large divisors are
        // both tried.
        const qint64 b = qint64(rng.generate64() % (quint64(1) << (1 + i % 32))) + 1;
        const qint64 q = qint64(rng.generate64() % (quint64(1) << 20));
        // Every third remainder is b - 1, the largest possible, which puts the quotient as close
        // below the next integer as it can get.
        const qint64 r = i % 3 == 0 ? b - 1 : qint64(rng.generate64() % quint64(b));
        const qint64 a = (q * b + r) * (i % 2 ? -1 : 1);
        // Above 2^53 a double can no longer hold every integer, so the comparison is limited to
        // operands below that.
        if (std::abs(a) + b >= (qint64(1) << 53))
            continue;
        if (exactQuotient(a, b) != a / b)
            QFAIL(qPrintable(QString("%1 / %2").arg(a).arg(b)));
    }
    QCOMPARE(exactQuotient(65535LL * 6000, 393210), 65535LL * 6000 / 393210);
    // The quotient is cut toward zero as in C++ integer division: -3.5 becomes -3, not -4.
    QCOMPARE(exactQuotient(-7, 2), -3LL);
    QCOMPARE(exactQuotient(0, 5), 0LL);
}

// Only pixels and tables are handled and no text is drawn, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestPreprocess)
#include "tst_preprocess.moc"
