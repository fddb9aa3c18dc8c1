/*
 * Checks six-band colour conversion, calibration loading, colour distances, Lab/LCh/RGB conversion
 * and the grey picture functions. Most expected values are recomputed in double precision by the
 * ref helpers or inline formulas, then compared with the float results inside a small tolerance;
 * the rest are fixed numbers that pin exact rounding, limits and failure results. Slots ending in
 * _data fill a table, and the slot of the same name runs once per row. No state passes between
 * slots: those that need a colorimetry object build a new one, so its built-in defaults must match
 * the constant tables here.
 */
#include "analysis/colorimetry.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace
{

// Textbook CIELAB helpers in double precision, written independently of the library.
double refF(double t)
{
    // These are the exact CIE fractions, with which the two branches meet: at t = 216/24389 the
    // cube root is 6/29 and the line gives (8 + 16) / 116, both about 0.2069.
    const double eps = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > eps ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Must stay equal to the first six values of defaultBlock() and to the defaults of a new
// colorimetry object, because several tests compare against these numbers without loading a
// calibration.
const double Ref[6] = { 1323.17, 1267.01, 1170.58, 1176.0, 1158.0, 1141.98 };
const double Gain[6] = { 1.0, 1.0364, 1.126, 1.113, 1.133, 1.152 };
const double Div = 1323.17;
// One row per band, with the X, Y and Z weights as columns.
const double Cmf[6][3] = { { 0.3362, 0.038, 1.77211 }, { 0.19536, 0.09098, 1.28764 }, { 0.1655, 0.862, 0.04216 },
    { 1.0263, 0.757, 0.0011 }, { 0.7514, 0.321, 0.0001 }, { 0.1649, 0.061, 0.0 } };

// Sums the weighted bands into xyz and does the same with the reference levels for white. Div
// scales both sums alike, so it cancels as soon as a caller divides one by the other.
void refXyz(const double bands[6], double xyz[3], double white[3])
{
    for (int k = 0; k < 3; ++k) {
        xyz[k] = white[k] = 0;
        for (int i = 0; i < 6; ++i) {
            xyz[k] += Cmf[i][k] * Gain[i] * bands[i] / Div;
            white[k] += Cmf[i][k] * Gain[i] * Ref[i] / Div;
        }
    }
}

// Bands equal to Ref give three ratios of 1, so L = 116 - 16 = 100 and a = b = 0.
void refLambdasToLab(const double bands[6], double* L, double* a, double* b)
{
    double xyz[3], w[3];
    refXyz(bands, xyz, w);
    const double fx = refF(xyz[0] / w[0]), fy = refF(xyz[1] / w[1]), fz = refF(xyz[2] / w[2]);
    *L = 116 * fy - 16;
    *a = 500 * (fx - fy);
    *b = 200 * (fy - fz);
}

// The first colour is the reference: only its chroma C1 enters the weights SC and SH, so swapping
// the two colours changes the result.
void refDe94(double L1, double a1, double b1, double L2, double a2, double b2, double* out)
{
    const double C1 = std::hypot(a1, b1), C2 = std::hypot(a2, b2);
    const double dL = L1 - L2, dC = C1 - C2;
    const double dE = std::sqrt((L1 - L2) * (L1 - L2) + (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2));
    // The hue part is what remains of dE squared after lightness and chroma are taken out. For two
    // colours of the same hue it should be 0, and rounding can push it slightly below, hence the
    // lower limit.
    const double dH2 = std::max(0.0, dE * dE - dL * dL - dC * dC);
    // For a = 3, b = 4 the chroma is 5, so SC = 1.225 and SH = 1.075.
    const double SC = 1 + 0.045 * C1, SH = 1 + 0.015 * C1;
    *out = std::sqrt(dL * dL + (dC / SC) * (dC / SC) + dH2 / (SH * SH));
}

// Writes each float as four little-endian bytes whatever the host byte order is, so 13 values make
// a block of 52 bytes.
QByteArray calibrationBlock(const QVector<float>& v)
{
    QByteArray out(4 * v.size(), '\0');
    for (int i = 0; i < v.size(); ++i)
        qToLittleEndian<float>(v[i], reinterpret_cast<uchar*>(out.data()) + 4 * i);
    return out;
}

// Order of the values: six reference levels (0 to 5), six gains (6 to 11), then the divisor (12).
// The tests below corrupt single entries by these indexes.
QVector<float> defaultBlock()
{
    return { 1323.17f, 1267.01f, 1170.58f, 1176.0f, 1158.0f, 1141.98f, 1.0f, 1.0364f, 1.126f, 1.113f, 1.133f, 1.152f,
        1323.17f };
}

} // namespace

// Qt Test finds the tests through the meta-object, so a new test has to be declared under private
// slots to be run at all.
class TestColorimetry : public QObject
{
    Q_OBJECT

private slots:
    // The rows expect each band as band x 6000 / sum without the fraction, which brings the mean
    // to about 1000. In "ramp" the sum is 2000, so 100 becomes 300.
    void normalise_data()
    {
        QTest::addColumn<QVector<int>>("in");
        QTest::addColumn<QVector<int>>("out");
        QTest::newRow("equal") << QVector<int> { 100, 100, 100, 100, 100, 100 }
                               << QVector<int> { 1000, 1000, 1000, 1000, 1000, 1000 };
        QTest::newRow("three ones") << QVector<int> { 1, 1, 1, 0, 0, 0 } << QVector<int> { 2000, 2000, 2000, 0, 0, 0 };
        // A sum of zero must give zeros and not a division by zero.
        QTest::newRow("zeros") << QVector<int> { 0, 0, 0, 0, 0, 0 } << QVector<int> { 0, 0, 0, 0, 0, 0 };
        QTest::newRow("ramp") << QVector<int> { 100, 200, 300, 400, 500, 500 }
                              << QVector<int> { 300, 600, 900, 1200, 1500, 1500 };
        // The sum is 7: 6000 / 7 = 857.14 gives 857 and 12000 / 7 = 1714.28 gives 1714.
        QTest::newRow("truncated") << QVector<int> { 1, 1, 1, 1, 1, 2 }
                                   << QVector<int> { 857, 857, 857, 857, 857, 1714 };
        // The sum is a 16-bit number: 120000 wraps to 54464 (inputs outside the domain).
        QTest::newRow("wrapped sum") << QVector<int> { 20000, 20000, 20000, 20000, 20000, 20000 }
                                     << QVector<int> { 2203, 2203, 2203, 2203, 2203, 2203 };
    }
    void normalise()
    {
        QFETCH(QVector<int>, in);
        QFETCH(QVector<int>, out);
        quint16 v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = quint16(in[i]);
        // The six values are changed in place, so v holds the results afterwards.
        normaliseLambdas(v[0], v[1], v[2], v[3], v[4], v[5]);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(int(v[i]), out[i]);
    }

    void lambdasToLab_data()
    {
        QTest::addColumn<QVector<int>>("bands");
        // The default reference levels rounded to whole numbers, so the result lies close to L =
        // 100, a = b = 0.
        QTest::newRow("white reference") << QVector<int> { 1323, 1267, 1171, 1176, 1158, 1142 };
        QTest::newRow("tooth A2") << QVector<int> { 442, 468, 543, 638, 671, 699 };
        QTest::newRow("gum") << QVector<int> { 120, 110, 130, 420, 560, 620 };
        // Band ratios run from about 0.004 to 0.006, below the 0.00886 limit, so refF takes its
        // straight-line branch.
        QTest::newRow("dark, linear part") << QVector<int> { 5, 5, 6, 6, 7, 7 };
        // The reference does not limit ratios above 1, so the library has to return L above 100
        // here as well.
        QTest::newRow("above white") << QVector<int> { 2000, 2100, 2200, 2300, 2400, 2500 };
    }
    void lambdasToLab()
    {
        QFETCH(QVector<int>, bands);
        colorimetry c;
        float L, a, b;
        QVERIFY(c.lambdasToLab(bands, &L, &a, &b));
        double d[6], rL, ra, rb;
        for (int i = 0; i < 6; ++i)
            d[i] = bands[i];
        refLambdasToLab(d, &rL, &ra, &rb);
        QVERIFY2(std::fabs(L - rL) < 0.01, qPrintable(QString("L %1 vs %2").arg(L).arg(rL)));
        QVERIFY2(std::fabs(a - ra) < 0.01, qPrintable(QString("a %1 vs %2").arg(a).arg(ra)));
        QVERIFY2(std::fabs(b - rb) < 0.01, qPrintable(QString("b %1 vs %2").arg(b).arg(rb)));
    }

    // Sample and reference levels are equal, so Lab white must come out whatever the divisor is.
    // The 500 differs from the levels on purpose: a divisor that failed to cancel would show up in
    // L.
    void whiteReferenceIsLabWhite()
    {
        colorimetry c;
        QVERIFY(c.loadCalibration(calibrationBlock({ 1000, 1000, 1000, 1000, 1000, 1000, 1, 1, 1, 1, 1, 1, 500 })));
        float L, a, b;
        QVERIFY(c.lambdasToLab({ 1000, 1000, 1000, 1000, 1000, 1000 }, &L, &a, &b));
        QVERIFY(std::fabs(L - 100.f) < 1e-3f);
        QVERIFY(std::fabs(a) < 1e-3f && std::fabs(b) < 1e-3f);
    }

    // "loaded" is the return value of loadCalibration() and depends on the length of the block;
    // "usable" is isCalibrated() and also needs finite values and a divisor other than zero. A
    // block can therefore be loaded and still not be usable.
    void loadCalibration_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<float>("divisor");
        QTest::newRow("default values") << calibrationBlock(defaultBlock()) << true << true << 1323.17f;
        // One byte less and one byte more than the required 52 are both refused, and the divisor
        // then reads 0.
        QTest::newRow("51 bytes") << calibrationBlock(defaultBlock()).left(51) << false << false << 0.f;
        QTest::newRow("53 bytes") << calibrationBlock(defaultBlock()) + QByteArray(1, '\0') << false << false << 0.f;
        QTest::newRow("empty") << QByteArray() << false << false << 0.f;
        // Kept, so that the case still opens, but no colour is computed from it.
        QVector<float> nan = defaultBlock();
        // Index 3 is a reference level, index 8 below is a gain and index 12 is the divisor, so
        // every section of the block gets a bad value once.
        nan[3] = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("NaN") << calibrationBlock(nan) << true << false << 1323.17f;
        QVector<float> inf = defaultBlock();
        inf[8] = std::numeric_limits<float>::infinity();
        QTest::newRow("infinite gain") << calibrationBlock(inf) << true << false << 1323.17f;
        QVector<float> infDivisor = defaultBlock();
        infDivisor[12] = -std::numeric_limits<float>::infinity();
        QTest::newRow("infinite divisor")
            << calibrationBlock(infDivisor) << true << false << -std::numeric_limits<float>::infinity();
        QVector<float> zero = defaultBlock();
        zero[12] = 0.f;
        QTest::newRow("zero divisor") << calibrationBlock(zero) << true << false << 0.f;
    }
    void loadCalibration()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, loaded);
        QFETCH(bool, usable);
        QFETCH(float, divisor);
        colorimetry c;
        QCOMPARE(c.loadCalibration(block), loaded);
        QCOMPARE(c.isCalibrated(), usable);
        // Starting from 1 makes the zero checks below meaningful: they pass only if the refused
        // conversion really wrote its outputs.
        float L = 1, a = 1, b = 1;
        QCOMPARE(c.lambdasToLab({ 400, 400, 400, 400, 400, 400 }, &L, &a, &b), usable);
        int R = 1, G = 1, B = 1;
        QCOMPARE(c.lambdasToRgb(400, 400, 400, 400, 400, 400, &R, &G, &B), usable);
        QCOMPARE(c.getDivisor(), divisor);
        // A refused block leaves both lists empty, while a loaded but unusable one still returns
        // its six gains and six levels.
        QCOMPARE(c.getGains().size(), loaded ? 6 : 0);
        QCOMPARE(c.getReferenceLevels().size(), loaded ? 6 : 0);
        if (!usable) {
            QCOMPARE(L, 0.f);
            QCOMPARE(a, 0.f);
            QCOMPARE(b, 0.f);
            QCOMPARE(R, 0);
            QCOMPARE(G, 0);
            QCOMPARE(B, 0);
        }
        if (loaded) {
            // Entries 5 and 1 are not touched by any of the corrupted rows, so these values hold
            // for the NaN and infinity cases too.
            QCOMPARE(c.getReferenceLevels().value(5), 1141.98f);
            QCOMPARE(c.getGains().value(1), 1.0364f);
        }
    }

    void unusableCalibrationIsReplacedByTheNextLoad()
    {
        colorimetry c;
        QVector<float> zero = defaultBlock();
        zero[12] = 0.f;
        QVERIFY(c.loadCalibration(calibrationBlock(zero)));
        QVERIFY(!c.isCalibrated());
        QVERIFY(c.loadCalibration(calibrationBlock(defaultBlock())));
        QVERIFY(c.isCalibrated());
        // A refused load does not fall back to the good calibration loaded just before; the object
        // ends up uncalibrated.
        QVERIFY(!c.loadCalibration(QByteArray(10, '\0')));
        QVERIFY(!c.isCalibrated());
    }

    // The weight and the offsets are not part of the block, so loading one must not reset them.
    void loadCalibrationKeepsWeightAndOffsets()
    {
        colorimetry c;
        c.setLWeight(2.f);
        c.setWhiteBalanceOffsets(1, 2, 3);
        QVERIFY(c.loadCalibration(calibrationBlock(defaultBlock())));
        QCOMPARE(c.getLWeight(), 2.f);
        QCOMPARE(c.getWhiteBalanceOffsets(), (QVector<float> { 1, 2, 3 }));
    }

    // Exactly six bands are accepted; one fewer or one more makes the call return false.
    void lambdasToLabRefusesWrongLength()
    {
        colorimetry c;
        float L, a, b;
        QVERIFY(!c.lambdasToLab({ 1, 2, 3, 4, 5 }, &L, &a, &b));
        QVERIFY(!c.lambdasToLab({ 1, 2, 3, 4, 5, 6, 7 }, &L, &a, &b));
    }

    void lambdasToRgb_data()
    {
        QTest::addColumn<QVector<int>>("bands");
        QTest::newRow("white reference") << QVector<int> { 1323, 1267, 1171, 1176, 1158, 1142 };
        QTest::newRow("tooth") << QVector<int> { 442, 468, 543, 638, 671, 699 };
        QTest::newRow("blue-ish") << QVector<int> { 900, 800, 300, 200, 150, 100 };
    }
    void lambdasToRgb()
    {
        QFETCH(QVector<int>, bands);
        colorimetry c;
        int R, G, B;
        QVERIFY(c.lambdasToRgb(quint16(bands[0]), quint16(bands[1]), quint16(bands[2]), quint16(bands[3]),
            quint16(bands[4]), quint16(bands[5]), &R, &G, &B));
        double d[6], xyz[3], w[3];
        for (int i = 0; i < 6; ++i)
            d[i] = bands[i];
        refXyz(d, xyz, w);
        // The ratios are relative to the calibration white. Scaling X and Z moves them to the
        // white that the matrix expects: three ratios of 1 give r, g and b of about 1.
        const double X = 0.950467 * xyz[0] / w[0], Y = xyz[1] / w[1], Z = 1.088969 * xyz[2] / w[2];
        const double r = 3.24071 * X - 1.53726 * Y - 0.498571 * Z;
        const double g = -0.969258 * X + 1.87599 * Y + 0.0415557 * Z;
        const double bl = 0.0556352 * X - 0.203996 * Y + 1.05707 * Z;
        // The linear value is scaled to 255 with no gamma curve and no limiting, which works
        // because these rows stay within range. One step of slack is needed as float and double
        // may fall on different sides of a whole number before the fraction is cut.
        QVERIFY(std::abs(R - int(r * 255)) <= 1);
        QVERIFY(std::abs(G - int(g * 255)) <= 1);
        QVERIFY(std::abs(B - int(bl * 255)) <= 1);
    }

    void deltaE_data()
    {
        QTest::addColumn<QVector<double>>("lab");
        QTest::addColumn<float>("weight");
        QTest::newRow("same") << QVector<double> { 50, 10, 10, 50, 10, 10 } << 1.f;
        QTest::newRow("lightness only") << QVector<double> { 60, 0, 0, 50, 0, 0 } << 1.f;
        // The weight halves the lightness difference of 10 to 5, so the plain distance is sqrt(25
        // + 1 + 49), about 8.66.
        QTest::newRow("weighted lightness") << QVector<double> { 60, 2, 3, 50, 1, -4 } << 0.5f;
        QTest::newRow("chroma differs") << QVector<double> { 70, 20, 30, 68, 5, 8 } << 1.f;
        // Both chromas are 20, so the whole difference is hue: sqrt(800) / 1.3, about 21.8 for
        // deltaE94.
        QTest::newRow("hue differs") << QVector<double> { 70, 20, 0, 70, 0, 20 } << 1.f;
        QTest::newRow("same hue") << QVector<double> { 75, 3, 4, 75, 6, 8 } << 1.f;
        QTest::newRow("same hue 2") << QVector<double> { 50, 10, 10, 50, 20, 20 } << 1.f;
        // With a reference chroma of 0 both SC and SH are 1, so deltaE94 equals deltaE76.
        QTest::newRow("grey reference") << QVector<double> { 50, 0, 0, 55, 12, -7 } << 1.f;
    }
    void deltaE()
    {
        QFETCH(QVector<double>, lab);
        QFETCH(float, weight);
        colorimetry c;
        c.setLWeight(weight);
        const float f[6] = { float(lab[0]), float(lab[1]), float(lab[2]), float(lab[3]), float(lab[4]), float(lab[5]) };
        // The weight multiplies the lightness difference before squaring. For deltaE94 the same
        // effect is reached by multiplying both L values.
        const double dL = weight * (lab[0] - lab[3]);
        const double ref76 = std::sqrt(dL * dL + std::pow(lab[1] - lab[4], 2) + std::pow(lab[2] - lab[5], 2));
        QVERIFY(std::fabs(c.deltaE76(f[0], f[1], f[2], f[3], f[4], f[5]) - ref76) < 1e-4);
        QCOMPARE(c.deltaE76(f[0], f[1], f[2], f[3], f[4], f[5]), c.deltaE76(f[3], f[4], f[5], f[0], f[1], f[2]));

        double ref94;
        refDe94(weight * lab[0], lab[1], lab[2], weight * lab[3], lab[4], lab[5], &ref94);
        const float de94 = c.deltaE94(f[0], f[1], f[2], f[3], f[4], f[5]);
        QVERIFY(std::isfinite(de94));
        QVERIFY2(std::fabs(de94 - ref94) < 2e-3, qPrintable(QString("%1 vs %2").arg(de94).arg(ref94)));
    }

    // Scaling a and b by one factor keeps the hue, so the hue term is 0 but for rounding. The 3781
    // pairs search for a case where a negative remainder would end up under the square root.
    void deltaE94NeverNaNOnSameHue()
    {
        colorimetry c;
        for (int i = 1; i < 200; ++i)
            for (int k = 1; k < 20; ++k) {
                const float a = 0.37f * i, b = 0.91f * i;
                const float de = c.deltaE94(60, a, b, 60, a * (1 + 0.13f * k), b * (1 + 0.13f * k));
                QVERIFY(std::isfinite(de));
            }
    }

    // The reference chroma is about 36 in one order and 9.4 in the other, which changes the
    // weights SC and SH.
    void deltaE94IsNotSymmetric()
    {
        colorimetry c;
        QVERIFY(c.deltaE94(70, 20, 30, 68, 5, 8) != c.deltaE94(68, 5, 8, 70, 20, 30));
    }

    void weightedDistances()
    {
        colorimetry c;
        c.setLWeight(1.5f);
        // 1.5 x |3 - 7| = 6; the sign of the difference is dropped.
        QCOMPARE(c.weightedDifference(3.f, 7.f), 6.f);
        QCOMPARE(c.weightedBandDistance(10, 20, 30, 40, 50, 60, 11, 18, 30, 45, 50, 60), 12); // 1.5 x 8
        // The band differences add up to 393210 and the result is 589815, so neither fits in 16
        // bits.
        QCOMPARE(c.weightedBandDistance(0, 0, 0, 0, 0, 0, 65535, 65535, 65535, 65535, 65535, 65535),
            int(1.5f * 6 * 65535.f));
    }

    void whiteBalance()
    {
        colorimetry c;
        float x = 1, y = 2, z = 3;
        c.applyWhiteBalance(&x, &y, &z); // zero offsets: unchanged
        QCOMPARE(x, 1.f);
        QCOMPARE(z, 3.f);
        // The offsets are added to the values in place: 1 + 0.5 = 1.5 and 3 - 1 = 2.
        c.setWhiteBalanceOffsets(0.5f, 0.f, -1.f);
        c.applyWhiteBalance(&x, &y, &z);
        QCOMPARE(x, 1.5f);
        QCOMPARE(y, 2.f);
        QCOMPARE(z, 2.f);
    }

    void lch()
    {
        float L, C, h;
        labToLch(50, 0, -10, &L, &C, &h);
        QCOMPARE(L, 50.f);
        QCOMPARE(C, 10.f);
        // Floats near 270 are about 0.00003 apart, so this tolerance admits a single value, two
        // steps below 270. Changing the precision or the constants of the angle conversion can
        // break it.
        QVERIFY(std::fabs(h - 269.99994f) < 2e-5f);
        QVERIFY(h != 270.f);
        // A grey has no hue; the angle is defined as 0 here.
        labToLch(40, 0, 0, &L, &C, &h);
        QCOMPARE(h, 0.f);
        QCOMPARE(C, 0.f);
        // Multiples of 7.5 are exact in float, so the loops hit 0 and 30 precisely and the grid
        // covers the origin, both axes and all four quadrants.
        for (float a = -30; a <= 30; a += 7.5f)
            for (float b = -30; b <= 30; b += 7.5f) {
                labToLch(60, a, b, &L, &C, &h);
                // The range is half open: a full turn has to come back as 0, not 360.
                QVERIFY(h >= 0.f && h < 360.f);
                QVERIFY(std::fabs(C - std::hypot(a, b)) < 1e-4f);
                float L2, a2, b2;
                lchToLab(L, C, h, &L2, &a2, &b2);
                QVERIFY(std::fabs(a2 - a) < 1e-3f && std::fabs(b2 - b) < 1e-3f);
            }
    }

    void rgbToLab_data()
    {
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::newRow("black") << 0 << 0 << 0;
        QTest::newRow("white") << 255 << 255 << 255;
        QTest::newRow("tooth") << 201 << 188 << 160;
        QTest::newRow("gum") << 176 << 87 << 97;
        // Y comes to about 0.0090, just above the 0.00886 limit where the cube root takes over
        // from the straight line.
        QTest::newRow("dark blue") << 1 << 2 << 9;
        QTest::newRow("pure green") << 0 << 255 << 0;
    }
    // The slot has the same name as the function under test and hides it inside the class, so the
    // call needs the leading "::".
    void rgbToLab()
    {
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        float L, A, B;
        ::rgbToLab(r, g, b, &L, &A, &B);
        // No gamma removal: the channels are taken as linear values.
        const double R = r / 255.0, G = g / 255.0, Bl = b / 255.0;
        // The X row adds up to 0.950467 and the Z row to 1.088969, the same numbers used as
        // divisors below, so equal channels give a = b = 0.
        const double X = 0.412424 * R + 0.357579 * G + 0.180464 * Bl;
        const double Y = 0.212656 * R + 0.715158 * G + 0.0721856 * Bl;
        const double Z = 0.0193324 * R + 0.119193 * G + 0.950444 * Bl;
        const double rL = 116 * refF(Y) - 16, ra = 500 * (refF(X / 0.950467) - refF(Y)),
                     rb = 200 * (refF(Y) - refF(Z / 1.088969));
        QVERIFY2(std::fabs(L - rL) < 0.02 && std::fabs(A - ra) < 0.03 && std::fabs(B - rb) < 0.03,
            qPrintable(QString("%1 %2 %3 vs %4 %5 %6").arg(L).arg(A).arg(B).arg(rL).arg(ra).arg(rb)));
    }

    void labToRgb_data()
    {
        QTest::addColumn<float>("L");
        QTest::addColumn<float>("a");
        QTest::addColumn<float>("b");
        QTest::newRow("white") << 100.f << 0.f << 0.f;
        QTest::newRow("black") << 0.f << 0.f << 0.f;
        QTest::newRow("near black") << 0.5f << 0.f << 0.f;
        QTest::newRow("tooth") << 76.5f << 1.5f << 18.5f;
        QTest::newRow("mid grey") << 50.f << 0.f << 0.f;
        // Outside the RGB range: the linear red is about 1.02, so this row exercises the upper
        // limit.
        QTest::newRow("red") << 54.f << 80.f << 67.f;
        QTest::newRow("dark linear part") << 5.f << 3.f << -2.f;
    }
    void labToRgb()
    {
        QFETCH(float, L);
        QFETCH(float, a);
        QFETCH(float, b);
        int r, g, bl;
        ::labToRgb(L, a, b, &r, &g, &bl);
        const double fy = (L + 16) / 116.0;
        // The cube decides the branch. For L = 5, f = 21/116 and its cube 0.0059 is below the
        // limit, so the line is used: 5 x 27 / 24389 = 0.0055.
        auto inv = [](double f) { return f * f * f > 216.0 / 24389.0 ? f * f * f : (116 * f - 16) * 27.0 / 24389.0; };
        const double X = 0.950467 * inv(fy + a / 500.0), Y = inv(fy), Z = 1.088969 * inv(fy - b / 200.0);
        const double lin[3] = { 3.24071 * X - 1.53726 * Y - 0.498571 * Z, -0.969258 * X + 1.87599 * Y + 0.0415557 * Z,
            0.0556352 * X - 0.203996 * Y + 1.05707 * Z };
        const int got[3] = { r, g, bl };
        for (int i = 0; i < 3; ++i) {
            // The limit of 0.999 keeps the top at int(254.745) + 1 = 255. A negative channel gives
            // 1, so results span 1 to 255 and 0 does not occur.
            const double v = std::min(lin[i], 0.999);
            const int expected = v < 0 ? 1 : int(255 * v) + 1;
            QVERIFY2(std::abs(got[i] - expected) <= 1, qPrintable(QString("%1 vs %2").arg(got[i]).arg(expected)));
            QVERIFY(got[i] >= 1 && got[i] <= 255);
        }
    }

    // Checks both ends without the tolerance that labToRgb() allows.
    void labToRgbEnds()
    {
        int r, g, b;
        ::labToRgb(100, 0, 0, &r, &g, &b);
        QCOMPARE(r, 255);
        QCOMPARE(g, 255);
        QCOMPARE(b, 255);
        ::labToRgb(0, 0, 0, &r, &g, &b);
        QCOMPARE(r, 1);
        QCOMPARE(g, 1);
        QCOMPARE(b, 1);
        ::labToRgb(std::numeric_limits<float>::quiet_NaN(), 0, 0, &r, &g, &b);
        // No colour is right for a NaN lightness, so only the range is checked.
        QVERIFY(r >= 1 && r <= 255);
    }

    void contrastText_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        // The two greys pin the switch: 127 still gets white text, 128 already black.
        QTest::newRow("grey 127") << QColor(127, 127, 127) << QColor(Qt::white);
        QTest::newRow("grey 128") << QColor(128, 128, 128) << QColor(Qt::black);
        QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("yellow") << QColor(Qt::yellow) << QColor(Qt::black);
        QTest::newRow("dark blue") << QColor(0, 0, 128) << QColor(Qt::white);
    }
    void contrastText()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        QCOMPARE(contrastTextColor(background), text);
    }

    // With both settings at 50 the output must be the plain grey value, limited to 99.
    void blackAndWhiteNeutralSettings()
    {
        QImage pic(400, 400, QImage::Format_RGB32);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) {
                const int v = (x + y) % 256;
                pic.setPixel(x, y, qRgb(v, (v * 3) % 256, 255 - v));
            }
        // At contrast 50 applyHistogramContrast() still adds the darkest value to the others, as
        // histogramContrast() shows. A darkest grey of 0 makes that shift vanish, which the
        // comparison below relies on.
        pic.setPixel(0, 0, qRgb(0, 0, 0)); // darkest grey value 0
        const QImage out = buildBlWhPicture(pic, 50, 50);
        QCOMPARE(out.size(), pic.size());
        for (int y = 0; y < 400; y += 7)
            for (int x = 0; x < 400; x += 3) {
                const QRgb c = pic.pixel(x, y);
                // Dividing by 2.55 turns 0 to 255 into a grey of 0 to 100. The limit of 99 means
                // that pure white comes out as int(252.45) = 252.
                const double g = std::min(99.0, (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 2.55);
                const QRgb o = out.pixel(x, y);
                QCOMPARE(qRed(o), qGreen(o));
                QCOMPARE(qRed(o), qBlue(o));
                QVERIFY2(
                    std::abs(qRed(o) - int(2.55 * g)) <= 1, qPrintable(QString("%1 vs %2").arg(qRed(o)).arg(2.55 * g)));
            }
    }

    void blackAndWhiteBrightnessAndWhite()
    {
        QImage pic(400, 400, QImage::Format_RGB32);
        pic.fill(qRgb(255, 255, 255)); // grey 100: the bin past the last
        pic.setPixel(10, 10, qRgb(0, 0, 0));
        pic.setPixel(20, 10, qRgb(102, 102, 102)); // grey 40
        QImage out = buildBlWhPicture(pic, 50, 50);
        QCOMPARE(qRed(out.pixel(0, 0)), 252); // limited to 99
        QCOMPARE(qRed(out.pixel(10, 10)), 0);
        // Brightness acts as an offset from 50: 60 adds 10, so grey 40 becomes 50 and grey 0
        // becomes 10.
        out = buildBlWhPicture(pic, 60, 50);
        QVERIFY(std::abs(qRed(out.pixel(20, 10)) - int(2.55 * 50)) <= 1);
        QCOMPARE(qRed(out.pixel(10, 10)), int(2.55f * 10.f));
        out = buildBlWhPicture(pic, 0, 50);
        // 0 - 50 has to stop at 0 and not go negative.
        QCOMPARE(qRed(out.pixel(10, 10)), 0);
        QCOMPARE(qRed(out.pixel(0, 0)), int(2.55f * 49.f)); // 99 after the contrast step, then -50
    }

    void histogramContrast()
    {
        // Values 20..80: min 200, max 800 in tenths; contrast 100 gives k = 2.5.
        float a[3] = { 20.f, 50.f, 80.f };
        float o[3] = {};
        // The function takes arrays of row pointers, here one row of three values. Input and
        // output are separate, so the same input serves all three calls.
        float* in[1] = { a };
        float* out[1] = { o };
        // Contrast 50 gives k = 0, so lo = 200, hi = 800 and n(b) = 200 + b: 20 becomes 40, 50
        // becomes 70, and 80 would reach 100 but is limited to 99.
        applyHistogramContrast(in, out, 1, 3, 50);
        // The bin itself is shifted by the minimum, not its distance from it.
        QCOMPARE(o[0], 40.f);
        QCOMPARE(o[1], 70.f);
        QCOMPARE(o[2], 99.f);
        applyHistogramContrast(in, out, 1, 3, 100);
        // lo = 200 - 2.5 x 500, hi = 800 + 2.5 x 500; n(b) = lo + b (hi - lo) / 600
        QCOMPARE(o[0], 0.f);
        // n(200) is about -17 and n(800) about 3083 in tenths, so the two ends are cut to 0 and
        // 99.
        QCOMPARE(o[2], 99.f);
        applyHistogramContrast(in, out, 1, 3, 0);
        // k = -0.5: lo = 450, hi = 550; n(500) = 450 + 500 x 100 / 600 = 533
        QVERIFY(std::fabs(o[1] - 53.3f) < 1e-4f);
    }
};

// Runs without a GUI application object, which QImage and QColor do not need. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestColorimetry)
#include "tst_colorimetry.moc"
