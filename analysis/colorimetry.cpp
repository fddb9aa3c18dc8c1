/*
 * Computes colours from six camera band values and from RGB pictures. The calibrated conversions
 * build tristimulus sums for the sample and for the white reference and work on their ratios,
 * behind an isCalibrated() check; an object starts with built-in values, which loading a block
 * replaces or removes. The lightness weight affects the difference measures, not the conversions.
 * The free functions share no state: they cover Lab, LCh and RGB formulas, scaling of bands to a
 * sum of 6000, and a grey picture made by contrast, then brightness.
 */
#include "analysis/colorimetry.h"

#include "analysis/numeric.h"

#include <QDataStream>
#include <QDebug>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Together with Kappa this joins the two branches of the Lab curve: at 0.008856 the cube root and
// (903.3t + 16) / 116 both give about 0.2069.
constexpr float Epsilon = 0.008856f;
constexpr float Kappa = 903.3f;
constexpr float Pi = 3.14159f;
constexpr float WhiteX = 0.950467f;
constexpr float WhiteZ = 1.088969f;

void xyzToRgb(float X, float Y, float Z, float* R, float* G, float* B)
{
    *R = 3.24071f * X - 1.53726f * Y - 0.498571f * Z;
    *G = -0.969258f * X + 1.87599f * Y + 0.0415557f * Z;
    *B = 0.0556352f * X - 0.203996f * Y + 1.05707f * Z;
}

// The negated test also sends NaN to 0. The ceiling is 99, not 100, so white does not leave the
// grey filters at full level.
float limitGrey(float v)
{
    if (!(v > 0.f))
        return 0.f;
    return std::min(v, 99.f);
}

} // namespace

// A new object is usable at once. With these values gain x reference / divisor is close to 1 for
// each band, for example 1.0364 x 1267.01 / 1323.17 = 0.992 for the second.
colorimetry::colorimetry()
    : divisor(1323.17f)
    , lWeight(1.0f)
    , gains({ 1.0f, 1.0364f, 1.126f, 1.113f, 1.133f, 1.152f })
    , referenceLevels({ 1323.17f, 1267.01f, 1170.58f, 1176.0f, 1158.0f, 1141.98f })
    , whiteBalanceOffsets({ 0.f, 0.f, 0.f })
    , cmf2Degree({ { 0.3362f, 0.038f, 1.77211f }, { 0.19536f, 0.09098f, 1.28764f }, { 0.1655f, 0.862f, 0.04216f },
          { 1.0263f, 0.757f, 0.0011f }, { 0.7514f, 0.321f, 0.0001f }, { 0.1649f, 0.061f, 0.f } })
    , cmf10Degree(
          { { 0.370702f, 0.089456f, 1.9948f }, { 0.195618f, 0.18519f, 1.31756f }, { 0.236491f, 0.875211f, 0.030451f },
              { 1.11852f, 0.777405f, 0.f }, { 0.75493f, 0.339554f, 0.f }, { 0.1525f, 0.06028f, 0.f } })
{
}

// The old calibration is dropped before the length check, so a refused block also removes the
// built-in values. The floats are six reference levels, six gains, then the divisor at byte 48.
// True means the block was kept; isCalibrated() tells whether it can be used.
bool colorimetry::loadCalibration(QByteArray calibrationBlock)
{
    gains.clear();
    referenceLevels.clear();
    divisor = 0.f;
    usable = false;
    if (calibrationBlock.size() != CalibrationBlockBytes) {
        qDebug() << "Colorimetry : calibration block of" << calibrationBlock.size() << "bytes refused";
        return false;
    }
    float v[13];
    const auto* p = reinterpret_cast<const uchar*>(calibrationBlock.constData());
    bool finite = true;
    for (int i = 0; i < 13; ++i) {
        v[i] = qFromLittleEndian<float>(p + 4 * i);
        finite = finite && std::isfinite(v[i]);
    }
    for (int i = 0; i < 6; ++i)
        referenceLevels.append(v[i]);
    for (int i = 6; i < 12; ++i)
        gains.append(v[i]);
    divisor = v[12];
    // The case still opens with such a block; only its colours cannot be computed.
    usable = finite && divisor != 0.f;
    if (!finite)
        qDebug() << "Colorimetry : calibration block holds a non-finite value, kept but unusable";
    else if (divisor == 0.f)
        qDebug() << "Colorimetry : calibration block with a zero divisor, kept but unusable";
    return true;
}

bool colorimetry::isCalibrated() const
{
    return usable && gains.size() == BandCount && referenceLevels.size() == BandCount && divisor != 0.f
        && cmf2Degree.size() == BandCount;
}

// Callers must have checked isCalibrated(), since this divides by divisor and indexes the lists
// unchecked. Sample and white get the same scaling, so the divisor cancels in their ratios. k sums
// the ȳ column, about 2.13 for the built-in table.
void colorimetry::tristimulus(
    const float bands[BandCount], float* X, float* Y, float* Z, float* Xw, float* Yw, float* Zw, float* k) const
{
    *X = *Y = *Z = *Xw = *Yw = *Zw = *k = 0.f;
    for (int i = 0; i < BandCount; ++i) {
        const float s = gains[i] * bands[i] / divisor;
        const float w = gains[i] * referenceLevels[i] / divisor;
        const CmfRow& c = cmf2Degree[i];
        *X += c[0] * s;
        *Y += c[1] * s;
        *Z += c[2] * s;
        *Xw += c[0] * w;
        *Yw += c[1] * w;
        *Zw += c[2] * w;
        *k += c[1];
    }
}

// Bands at the reference levels give ratios of 1 and thus L = 100, a = b = 0; all-zero bands take
// the linear branch, f(0) = 16/116, and give L = 0.
bool colorimetry::lambdasToLab(QVector<int> lambdas, float* L, float* a, float* b) const
{
    if (!isCalibrated() || lambdas.size() != BandCount) {
        *L = *a = *b = 0.f;
        return false;
    }
    float bands[BandCount];
    for (int i = 0; i < BandCount; ++i)
        bands[i] = float(lambdas[i]);
    float X, Y, Z, Xw, Yw, Zw, k;
    tristimulus(bands, &X, &Y, &Z, &Xw, &Yw, &Zw, &k);
    const float x = (X / k) / (Xw / k);
    const float y = (Y / k) / (Yw / k);
    const float z = (Z / k) / (Zw / k);
    auto f = [](float t) -> float {
        if (t > Epsilon)
            return float(std::pow(double(t), 1.0 / 3.0));
        return (Kappa * t + 16.f) / 116.f;
    };
    *L = 116.f * f(y) - 16.f;
    *a = 500.f * (f(x) - f(y));
    *b = 200.f * (f(y) - f(z));
    return true;
}

bool colorimetry::lambdasToRgb(
    quint16 l1, quint16 l2, quint16 l3, quint16 l4, quint16 l5, quint16 l6, int* R, int* G, int* B) const
{
    if (!isCalibrated()) {
        *R = *G = *B = 0;
        return false;
    }
    const float bands[BandCount] = { float(l1), float(l2), float(l3), float(l4), float(l5), float(l6) };
    float X, Y, Z, Xw, Yw, Zw, k;
    tristimulus(bands, &X, &Y, &Z, &Xw, &Yw, &Zw, &k);
    // Each axis is rescaled so that the white reference lands on (WhiteX, 1, WhiteZ), which the
    // matrix turns into about 1 per channel, that is 255. Strongly coloured samples can fall below
    // 0 or go above 255.
    const float Xd = (WhiteX / (Xw / k)) * (X / k);
    const float Yd = (1.f / (Yw / k)) * (Y / k);
    const float Zd = (WhiteZ / (Zw / k)) * (Z / k);
    float r, g, bl;
    xyzToRgb(Xd, Yd, Zd, &r, &g, &bl);
    *R = kvTruncToInt(r * 255.f);
    *G = kvTruncToInt(g * 255.f);
    *B = kvTruncToInt(bl * 255.f);
    return true;
}

float colorimetry::deltaE76(float L1, float a1, float b1, float L2, float a2, float b2) const
{
    const float dL = lWeight * (L1 - L2);
    const float da = a1 - a2;
    const float db = b1 - b2;
    return std::sqrt(dL * dL + da * da + db * db);
}

// Not symmetric, as C1 alone sets the divisors. From (50, 20, 0) to (50, 0, 0) the chroma term is
// 20 / 1.9 = 10.5; with the colours swapped it is 20.
float colorimetry::deltaE94(float L1, float a1, float b1, float L2, float a2, float b2) const
{
    const float C1 = std::sqrt(a1 * a1 + b1 * b1);
    const float C2 = std::sqrt(a2 * a2 + b2 * b2);
    const float dC = C1 - C2;
    const float da = a1 - a2;
    const float db = b1 - b2;
    // Rounding can leave a tiny negative hue term for colours of the same hue.
    const float dH2 = std::max(0.f, da * da + db * db - dC * dC);
    const float dL = lWeight * (L1 - L2);
    const float SC = 1.f + 0.045f * C1;
    const float SH = 1.f + 0.015f * C1;
    const float tC = dC / SC;
    const float tH = std::sqrt(dH2) / SH;
    return std::sqrt(dL * dL + tC * tC + tH * tH);
}

float colorimetry::weightedDifference(float x, float y) const
{
    return lWeight * std::fabs(x - y);
}

int colorimetry::weightedBandDistance(quint16 a1, quint16 a2, quint16 a3, quint16 a4, quint16 a5, quint16 a6,
    quint16 b1, quint16 b2, quint16 b3, quint16 b4, quint16 b5, quint16 b6) const
{
    const int sum = std::abs(int(a1) - int(b1)) + std::abs(int(a2) - int(b2)) + std::abs(int(a3) - int(b3))
        + std::abs(int(a4) - int(b4)) + std::abs(int(a5) - int(b5)) + std::abs(int(a6) - int(b6));
    return kvTruncToInt(lWeight * float(sum));
}

void colorimetry::setLWeight(float w)
{
    lWeight = w;
}

float colorimetry::getLWeight() const
{
    return lWeight;
}

void colorimetry::setWhiteBalanceOffsets(float o1, float o2, float o3)
{
    whiteBalanceOffsets = { o1, o2, o3 };
}

QVector<float> colorimetry::getWhiteBalanceOffsets() const
{
    return whiteBalanceOffsets;
}

// Adds in place, so a second call adds the offsets again. Three zeros, the starting state, count
// as no balance and leave the values alone; one non-zero offset is enough to apply all three.
void colorimetry::applyWhiteBalance(float* c1, float* c2, float* c3) const
{
    if (whiteBalanceOffsets.size() != 3
        || (whiteBalanceOffsets[0] == 0.f && whiteBalanceOffsets[1] == 0.f && whiteBalanceOffsets[2] == 0.f)) {
        qDebug() << "White balance annulée : valeurs non concluantes;";
        return;
    }
    *c1 += whiteBalanceOffsets[0];
    *c2 += whiteBalanceOffsets[1];
    *c3 += whiteBalanceOffsets[2];
}

void labToLch(float L, float a, float b, float* Lout, float* C, float* h)
{
    *Lout = L;
    *C = std::sqrt(a * a + b * b);
    // atan2 gives -π to π, so negative angles move up by a turn: a = 0, b = -1 gives -90 and then
    // 270.
    const float angle = std::atan2(b, a);
    float deg = angle * 180.f / Pi;
    if (angle < 0.f)
        deg += 360.f;
    *h = deg;
}

void lchToLab(float L, float C, float h, float* Lout, float* a, float* b)
{
    *Lout = L;
    const float r = h * Pi / 180.f;
    *a = C * std::cos(r);
    *b = C * std::sin(r);
}

float labCubeRoot(float x)
{
    return std::pow(x, 0.333333f);
}

// Below Epsilon the curve is linear: 7.787 x 0.008856 + 0.137931 = 0.2069 meets the cube root, and
// labCubeRoot is never given a negative value, for which pow would return NaN.
float labF(float t)
{
    if (t > Epsilon)
        return labCubeRoot(t);
    return 7.787f * t + 0.137931f;
}

void rgbToLab(int r, int g, int b, float* L, float* a, float* bOut)
{
    const float R = float(r) * 0.003922f;
    const float G = float(g) * 0.003922f;
    const float B = float(b) * 0.003922f;
    const float X = 0.412424f * R + 0.357579f * G + 0.180464f * B;
    const float Y = 0.212656f * R + 0.715158f * G + 0.0721856f * B;
    const float Z = 0.0193324f * R + 0.119193f * G + 0.950444f * B;
    const float fy = labF(Y);
    *L = 116.f * fy - 16.f;
    *a = 500.f * (labF(X / WhiteX) - fy);
    *bOut = 200.f * (fy - labF(Z / WhiteZ));
}

void labToRgb(float L, float a, float b, int* r, int* g, int* bOut)
{
    float Y;
    // 7.999625 is about Kappa x Epsilon, the L at which the curve changes branch; 0.00862 and
    // 0.001107 are roughly 1/116 and 1/903.3.
    if (L > 7.999625f) {
        const float t = (L + 16.f) * 0.00862f;
        Y = t * t * t;
    } else {
        Y = L * 0.001107f;
    }
    const float fy = Y > Epsilon ? (L + 16.f) * 0.00862f : (903.3f * Y + 16.f) * 0.00862f;
    const float fx = fy + a * 0.002f;
    const float fz = fy - b * 0.005f;
    auto inverse = [](float f) {
        const float f3 = f * f * f;
        return f3 > Epsilon ? f3 : (116.f * f - 16.f) * 0.001107f;
    };
    const float X = inverse(fx) * WhiteX;
    const float Z = inverse(fz) * WhiteZ;
    float R, G, B;
    xyzToRgb(X, Y, Z, &R, &G, &B);
    // Results run from 1 to 255: 0 gives 1, 0.5 gives 127 + 1 = 128, and the cap of 0.999 gives
    // 254 + 1 = 255. Without the cap, 1.0 would give 256.
    auto channel = [](float v) -> int {
        if (v > 0.999f)
            v = 0.999f;
        if (!(v >= 0.f)) // negative or NaN
            return 1;
        return int(255.f * v) + 1;
    };
    *r = channel(R);
    *g = channel(G);
    *bOut = channel(B);
}

void normaliseLambdas(quint16& l1, quint16& l2, quint16& l3, quint16& l4, quint16& l5, quint16& l6)
{
    // Taken before the first write, as the values are replaced in place. 100, 200, 300, 400, 500,
    // 500 add up to 2000 and become 300, 600, 900, 1200, 1500, 1500. Truncation can leave the
    // total short: five 1s and a 2 give 5 x 857 + 1714 = 5999.
    const quint16 sum = quint16(l1 + l2 + l3 + l4 + l5 + l6);
    const int div = sum == 0 ? 1 : int(sum);
    // value x 6000 stays below 2^31 for any 16-bit value
    l1 = quint16(int(l1) * 6000 / div);
    l2 = quint16(int(l2) * 6000 / div);
    l3 = quint16(int(l3) * 6000 / div);
    l4 = quint16(int(l4) * 6000 / div);
    l5 = quint16(int(l5) * 6000 / div);
    l6 = quint16(int(l6) * 6000 / div);
}

// out[p] may be in[p], because a chunk's divisors are complete before its values are overwritten.
// It must not be in[q] for a later plane q, which would be read after being replaced. n may exceed
// 400: 1000 pixels run as 400, 400 and 200.
void normaliseRow(const quint16* const in[6], quint16* const out[6], int n)
{
    // The divisors of the row first, then each plane in one plain loop that the compiler turns
    // into vector divisions. value x 6000 and the divisor are far below 2^53: truncating the
    // double quotient is exact.
    constexpr int Chunk = 400;
    double div[Chunk];
    for (int y0 = 0; y0 < n; y0 += Chunk) {
        const int m = std::min(Chunk, n - y0);
        for (int y = 0; y < m; ++y) {
            const quint16 sum = quint16(
                int(in[0][y0 + y]) + in[1][y0 + y] + in[2][y0 + y] + in[3][y0 + y] + in[4][y0 + y] + in[5][y0 + y]);
            div[y] = sum == 0 ? 1.0 : double(sum);
        }
        for (int p = 0; p < 6; ++p) {
            const quint16* i = in[p] + y0; // may be o itself: each value is read before it is written
            quint16* o = out[p] + y0;
            for (int y = 0; y < m; ++y)
                o[y] = quint16(int(double(int(i[y]) * 6000) / div[y]));
        }
    }
}

void normalisePlanes(quint16** const in[6], quint16** const out[6])
{
    constexpr int Side = 400;
    for (int x = 0; x < Side; ++x) {
        const quint16* from[6] = { in[0][x], in[1][x], in[2][x], in[3][x], in[4][x], in[5][x] };
        quint16* to[6] = { out[0][x], out[1][x], out[2][x], out[3][x], out[4][x], out[5][x] };
        normaliseRow(from, to, Side);
    }
}

QColor contrastTextColor(const QColor& background)
{
    return background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

// Works in tenths of a grey point. The extremes are found in a full pass before the first write,
// so in and out may be the same table.
void applyHistogramContrast(float** in, float** out, int rows, int columns, int contrast)
{
    // 50 is neutral: 0 gives k = -0.5, and 100 gives 0.5, then 2.5 after the factor 5.
    float k = float(contrast - 50) / 100.f;
    if (k >= 0.f)
        k = 5.f * k;
    float mn = 9999999.f;
    float mx = 0.f;
    for (int x = 0; x < rows; ++x)
        for (int y = 0; y < columns; ++y) {
            const float m = 10.f * in[x][y];
            mn = std::min(mn, m);
            mx = std::max(mx, m);
        }
    const float mid = mn + (mx - mn) / 2.f;
    // Positive k widens the range and negative k narrows it: with mn 200, mx 800 and mid 500,
    // contrast 100 gives -1050 to 2050 and contrast 0 gives 450 to 550.
    float lo = mn - k * mid;
    float hi = mx + k * mid;
    // A strong reduction can cross the limits: mn 600 and mx 800 at contrast 0 give lo 950 and hi
    // 450, so both fall back to 700.
    if (lo > hi)
        lo = hi = mid;
    float r = mx - mn;
    if (r == 0.f)
        r = 1.f;
    // Grey values run 0..100, so the bins run 0..1000 (1001 entries: pure white is bin 1000).
    std::vector<int> mapped(1001);
    for (int bin = 0; bin <= 1000; ++bin)
        mapped[size_t(bin)] = kvTruncToInt(lo + float(bin) * (hi - lo) / r);
    for (int x = 0; x < rows; ++x)
        for (int y = 0; y < columns; ++y) {
            const int bin = std::clamp(kvTruncToInt(10.f * in[x][y]), 0, 1000);
            out[x][y] = limitGrey(float(mapped[size_t(bin)]) / 10.f);
        }
}

// 50 is neutral and each step moves the grey by one point; limitGrey still applies, so neutral
// brightness also lowers a 100 to 99.
void applyBrightness(float** in, float** out, int rows, int columns, int brightness)
{
    for (int x = 0; x < rows; ++x)
        for (int y = 0; y < columns; ++y)
            out[x][y] = limitGrey(in[x][y] + float(brightness) - 50.f);
}

QImage buildBlWhPicture(const QImage& picture, int brightness, int contrast)
{
    QImage result = picture.convertToFormat(QImage::Format_RGB32);
    const int rows = result.width();
    const int columns = result.height();
    if (rows == 0 || columns == 0)
        return result;
    std::vector<float> bufA(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    std::vector<float> bufB(bufA.size());
    std::vector<float*> a(static_cast<size_t>(rows)), b(static_cast<size_t>(rows));
    for (int x = 0; x < rows; ++x) {
        a[size_t(x)] = bufA.data() + size_t(x) * size_t(columns);
        b[size_t(x)] = bufB.data() + size_t(x) * size_t(columns);
    }
    for (int y = 0; y < columns; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(result.constScanLine(y));
        for (int x = 0; x < rows; ++x) {
            const QRgb c = line[x];
            a[size_t(x)][y] = (0.2126f * qRed(c) + 0.7152f * qGreen(c) + 0.0722f * qBlue(c)) / 2.55f;
        }
    }
    // Contrast runs first, so brightness shifts values already cut to 0..99; the reverse order
    // could give a different picture.
    applyHistogramContrast(a.data(), b.data(), rows, columns, contrast);
    applyBrightness(b.data(), a.data(), rows, columns, brightness);
    for (int y = 0; y < columns; ++y) {
        // scanLine detaches, so the caller's picture keeps its pixels even when convertToFormat
        // returned a shared copy of an RGB32 image.
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < rows; ++x) {
            const int g = kvTruncToInt(2.55f * a[size_t(x)][y]);
            line[x] = qRgb(g, g, g);
        }
    }
    return result;
}
