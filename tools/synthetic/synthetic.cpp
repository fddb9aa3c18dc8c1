/*
 * Makes shade guides and tooth captures out of Lab colours. A Lab colour becomes six band levels
 * through spectrumForLab; guides list such levels with their Lab values as compressed text, and
 * makeToothCapture paints them pixel by pixel over a tooth, gum and background. The finished
 * planes and colour picture then go through the encoders, which lay samples out column by column,
 * x before y, in little-endian order. packedPictures works from those encoded bytes, so it needs a
 * capture that makeToothCapture has completed.
 */
#include "tools/synthetic/synthetic.h"

#include "analysis/colorimetry.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace synth
{

namespace
{

// Band centres (nm) and the camera's built-in calibration.
const double BandNm[6] = { 450, 470, 530, 590, 625, 660 };
// Levels of a surface with reflectance 1.0, in the order of BandNm. These three are floats because
// defaultCalibrationBlock writes them out as such.
const float RefLevels[6] = { 1323.17f, 1267.01f, 1170.58f, 1176.0f, 1158.0f, 1141.98f };
const float Gains[6] = { 1.0f, 1.0364f, 1.126f, 1.113f, 1.133f, 1.152f };
const float Divisor = 1323.17f;
// One row per band, with its X, Y and Z weights in the columns.
const double Cmf[6][3] = { { 0.3362, 0.038, 1.77211 }, { 0.19536, 0.09098, 1.28764 }, { 0.1655, 0.862, 0.04216 },
    { 1.0263, 0.757, 0.0011 }, { 0.7514, 0.321, 0.0001 }, { 0.1649, 0.061, 0.0 } };

// Undoes the cube-root step of CIE Lab, with the straight segment for dark colours. L = 50 gives f
// = 66 / 116 = 0.569 and a ratio of 0.184; L = 0 gives f = 0.138, whose cube is under the limit,
// so the second branch returns 0.
double labInverse(double f)
{
    const double f3 = f * f * f;
    return f3 > 0.008856 ? f3 : (116.0 * f - 16.0) / 903.3;
}

double det3(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Fixes the byte order whatever the host's own is; the result is 4 * n bytes long.
QByteArray floatsLE(const float* v, int n)
{
    QByteArray out(4 * n, '\0');
    for (int i = 0; i < n; ++i)
        qToLittleEndian<float>(v[i], reinterpret_cast<uchar*>(out.data()) + 4 * i);
    return out;
}

// Small deterministic generator (no global state).
struct Lcg {
    quint32 s;
    int next(int amplitude) // uniform in [-amplitude, amplitude]
    {
        // Unsigned overflow is the intended modulo 2^32. The state advances before the amplitude
        // test, so a call with amplitude 0 still uses up one step of the sequence.
        s = s * 1664525u + 1013904223u;
        if (amplitude <= 0)
            return 0;
        // The low 8 bits are dropped because they repeat quickly in a generator of this kind.
        // Amplitude 3 takes the rest modulo 7, 0 to 6, and shifts it to -3 to 3.
        return int((s >> 8) % quint32(2 * amplitude + 1)) - amplitude;
    }
};

int clampInt(int v, int lo, int hi)
{
    return std::min(std::max(v, lo), hi);
}

} // namespace

// ---- Shade guides ----------------------------------------------------------------

std::array<int, 6> spectrumForLab(float L, float a, float b)
{
    // Target ratios to the white reference.
    const double fy = (L + 16.0) / 116.0;
    // In the order X, Y, Z. A white of L = 100, a = b = 0 gives 1, 1, 1; a moves only X, and a
    // positive b lowers only Z.
    const double target[3] = { labInverse(fy + a / 500.0), labInverse(fy), labInverse(fy - b / 200.0) };
    // Weights of each band in X, Y and Z relative to the white (the gains cancel out).
    double w[3][6];
    // Each row of w is scaled to add up to 1, so a reflectance of 1 in all bands gives exactly the
    // white's ratios.
    for (int k = 0; k < 3; ++k) {
        double total = 0;
        for (int i = 0; i < 6; ++i)
            total += Cmf[i][k] * Gains[i] * RefLevels[i];
        for (int i = 0; i < 6; ++i)
            w[k][i] = Cmf[i][k] * Gains[i] * RefLevels[i] / total;
    }
    // Reflectance R(t) = p0 + p1 t + p2 t^2 over t = (nm - 550) / 100: a 3 x 3 system.
    double m[3][3];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) {
            // m[k][j] is the weighted sum of t^j over the bands, so that m times p equals target.
            // Column 0 comes out as 1 because the weights add up to 1.
            m[k][j] = 0;
            for (int i = 0; i < 6; ++i)
                m[k][j] += w[k][i] * std::pow((BandNm[i] - 550.0) / 100.0, j);
        }
    // Solved by Cramer's rule: each coefficient is the determinant with column j replaced by the
    // target, divided by this one.
    const double d = det3(m);
    double p[3];
    for (int j = 0; j < 3; ++j) {
        double mj[3][3];
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                mj[k][c] = c == j ? target[k] : m[k][c];
        p[j] = det3(mj) / d;
    }
    std::array<int, 6> bands {};
    for (int i = 0; i < 6; ++i) {
        // Runs from -1.0 at 450 nm to 1.1 at 660 nm, which keeps the powers of t close to 1.
        const double t = (BandNm[i] - 550.0) / 100.0;
        // A strong colour can push the parabola out of the range of a reflectance. The clamp keeps
        // each level positive, at least 11 in the last band, but the resulting colour then differs
        // from the one asked for.
        const double r = std::clamp(p[0] + p[1] * t + p[2] * t * t, 0.01, 1.2);
        bands[size_t(i)] = int(std::lround(r * RefLevels[i]));
    }
    return bands;
}

Shade makeShade(const QString& nom, float L, float a, float b, int poids)
{
    Shade s;
    s.nom = nom;
    s.bands = spectrumForLab(L, a, b);
    s.poids = poids;
    const colorimetry c;
    // The Lab values kept are those colorimetry finds for the rounded bands, not the L, a and b
    // passed in, so both halves of a guide line agree.
    c.lambdasToLab(QVector<int>(s.bands.begin(), s.bands.end()), &s.L, &s.a, &s.b);
    // As written in the file, two decimals.
    s.L = std::round(s.L * 100.f) / 100.f;
    s.a = std::round(s.a * 100.f) / 100.f;
    s.b = std::round(s.b * 100.f) / 100.f;
    return s;
}

// Exact, case-sensitive match. The first of two equal names wins, and -1 means not found, which
// makeToothCapture accepts.
int Guide::indexOf(const QString& shadeName) const
{
    for (int i = 0; i < shades.size(); ++i)
        if (shades[i].nom == shadeName)
            return i;
    return -1;
}

QByteArray Guide::text() const
{
    QStringList lines;
    // The date has no leading zeros: 2 March 2021 is written 2021-3-2.
    lines << QStringLiteral("nom:") + nom << QStringLiteral("libelle:") + libelle
          << QStringLiteral("date:") + date.toString(QStringLiteral("yyyy-M-d"));
    for (const Shade& s : shades) {
        QStringList bands;
        for (int v : s.bands)
            bands << QString::number(v);
        // Name, six bands, three zeros and Lab, parted by colons. QString::number ignores the
        // locale, so the decimal mark stays a point and cannot be mistaken for a comma between
        // values.
        QString line = s.nom + QLatin1Char(':') + bands.join(QLatin1Char(',')) + QStringLiteral(":0,0,0:")
            + QString::number(double(s.L), 'f', 2) + QLatin1Char(',') + QString::number(double(s.a), 'f', 2)
            + QLatin1Char(',') + QString::number(double(s.b), 'f', 2);
        // A weight of 1000 is left out, so such a line ends with its Lab values.
        if (s.poids != 1000)
            line += QLatin1Char(':') + QString::number(s.poids);
        lines << line;
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QByteArray Guide::fileContent() const
{
    // qCompress puts the uncompressed length in four bytes before the zlib data, so the file must
    // be read with qUncompress rather than as a bare zlib stream.
    return qCompress(text());
}

bool Guide::write(const QString& path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray content = fileContent();
    return f.write(content) == content.size();
}

namespace
{

struct ShadeDef {
    const char* nom;
    float L, a, b;
};

// Each part is a table with its length, since a pointer alone has lost the array's size. Parts are
// appended in order, and a length of 0 adds nothing.
Guide makeGuide(const QString& nom, const QString& libelle, const QDate& date,
    std::initializer_list<std::pair<const ShadeDef*, size_t>> parts)
{
    Guide g;
    g.nom = nom;
    g.libelle = libelle;
    g.date = date;
    for (const auto& part : parts)
        for (size_t i = 0; i < part.second; ++i)
            g.shades << makeShade(
                QString::fromLatin1(part.first[i].nom), part.first[i].L, part.first[i].a, part.first[i].b);
    return g;
}

} // namespace

Guide generalGuide()
{
    static const ShadeDef defs[] = { { "W1", 84.f, -0.5f, 6.f }, { "W2", 82.f, 0.f, 9.f }, { "W3", 80.f, 0.5f, 12.f },
        { "Y1", 78.f, 1.f, 16.f }, { "Y2", 75.f, 2.f, 20.f }, { "Y3", 72.f, 3.f, 24.f }, { "Y4", 69.f, 4.f, 28.f },
        { "R1", 76.f, 3.f, 15.f }, { "R2", 72.f, 4.5f, 19.f }, { "R3", 68.f, 6.f, 23.f }, { "R4", 64.f, 7.5f, 26.f },
        { "G1", 74.f, 0.f, 11.f }, { "G2", 70.f, 0.5f, 14.f }, { "G3", 65.f, 1.f, 17.f } };
    return makeGuide(
        QStringLiteral("Teintier Norva"), QStringLiteral("Norva"), QDate(2021, 3, 2), { { defs, std::size(defs) } });
}

// The flag puts three bleach shades in front, so later indices move by 3: A1 is shade 0 of 16
// without it and shade 3 of 19 with it. Name and date stay the same, so they cannot tell the two
// layouts apart.
Guide vitaClassicalGuide(bool withFlagLayout)
{
    static const ShadeDef bleach[]
        = { { "BL1", 88.f, -1.f, 4.f }, { "BL2", 86.f, -0.5f, 6.f }, { "BL3", 84.f, 0.f, 8.f } };
    static const ShadeDef defs[] = { { "A1", 79.f, 0.5f, 14.5f }, { "A2", 76.5f, 1.5f, 18.5f },
        { "A3", 73.5f, 2.5f, 21.5f }, { "A3.5", 70.5f, 3.5f, 24.5f }, { "A4", 66.5f, 4.5f, 26.5f },
        { "B1", 79.5f, -0.5f, 11.5f }, { "B2", 76.f, 0.5f, 17.5f }, { "B3", 71.5f, 2.f, 24.f },
        { "B4", 70.5f, 2.5f, 26.f }, { "C1", 73.f, 0.f, 13.5f }, { "C2", 69.5f, 1.f, 17.f },
        { "C3", 66.f, 1.5f, 18.5f }, { "C4", 61.5f, 2.5f, 21.f }, { "D2", 73.5f, 0.5f, 13.f },
        { "D3", 70.5f, 1.5f, 17.f }, { "D4", 70.f, 1.f, 19.f } };
    return makeGuide(QStringLiteral("Vita classical"), QStringLiteral("Vita"), QDate(2020, 11, 16),
        { { bleach, withFlagLayout ? std::size(bleach) : 0 }, { defs, std::size(defs) } });
}

// Even steps: from one shade to the next L drops by 1.5, a rises by 0.2 and b by 1. BL1 to BL3 are
// not the same colours as those of that name in vitaClassicalGuide.
Guide bleachingGuide()
{
    static const ShadeDef defs[] = { { "BL1", 88.f, 0.f, 4.f }, { "BL2", 86.5f, 0.2f, 5.f }, { "BL3", 85.f, 0.4f, 6.f },
        { "BL4", 83.5f, 0.6f, 7.f }, { "BL5", 82.f, 0.8f, 8.f }, { "BL6", 80.5f, 1.f, 9.f },
        { "BL7", 79.f, 1.2f, 10.f }, { "BL8", 77.5f, 1.4f, 11.f }, { "BL9", 76.f, 1.6f, 12.f },
        { "BL10", 74.5f, 1.8f, 13.f }, { "BL11", 73.f, 2.f, 14.f }, { "BL12", 71.5f, 2.2f, 15.f },
        { "BL13", 70.f, 2.4f, 16.f }, { "BL14", 68.5f, 2.6f, 17.f }, { "BL15", 67.f, 2.8f, 18.f } };
    return makeGuide(QStringLiteral("Bleachedguide Norva"), QStringLiteral("Norva"), QDate(2024, 5, 6),
        { { defs, std::size(defs) } });
}

bool writeFirstRunGuides(const QString& baseDir)
{
    const QString newDir = baseDir + QStringLiteral("/shade_data");
    const QString oldDir = baseDir + QStringLiteral("/shade_data_old");
    // Both folders must exist before the first guide is written. The two guides share a file name
    // and differ in the bleach shades, which only the new folder's has.
    if (!QDir().mkpath(newDir) || !QDir().mkpath(oldDir))
        return false;
    return vitaClassicalGuide(true).write(newDir + QStringLiteral("/Vita_classical.shade_NORVA"))
        && vitaClassicalGuide(false).write(oldDir + QStringLiteral("/Vita_classical.shade_NORVA"));
}

// ---- Captures --------------------------------------------------------------------

QRgb labToSrgb(double L, double a, double b)
{
    const double fy = (L + 16.0) / 116.0;
    // 0.950467 and 1.088969 are X and Z of the D65 white that sRGB uses, with Y as 1.
    const double X = 0.950467 * labInverse(fy + a / 500.0);
    const double Y = labInverse(fy);
    const double Z = 1.088969 * labInverse(fy - b / 200.0);
    const double lin[3] = { 3.24071 * X - 1.53726 * Y - 0.498571 * Z, -0.969258 * X + 1.87599 * Y + 0.0415557 * Z,
        0.0556352 * X - 0.203996 * Y + 1.05707 * Z };
    int out[3];
    for (int i = 0; i < 3; ++i) {
        // Colours outside sRGB are cut off channel by channel; this also keeps negative values
        // away from pow. A linear 0.5 then becomes 0.735 on the sRGB curve, which is stored as
        // 188.
        const double v = std::clamp(lin[i], 0.0, 1.0);
        const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
        out[i] = clampInt(int(std::lround(s * 255.0)), 0, 255);
    }
    return qRgb(out[0], out[1], out[2]);
}

// Starts from the default scene and changes one field per variant. A Variant without a case here
// would come out as the standard scene.
ToothScene sceneFor(Variant v)
{
    ToothScene s;
    switch (v) {
    case Variant::Standard:
        break;
    case Variant::GumOtherEnd:
        s.gum = GumEnd::HighY;
        break;
    case Variant::NoGum:
        s.gum = GumEnd::None;
        break;
    case Variant::AllBlack:
        s.allBlack = true;
        break;
    case Variant::NarrowTooth:
        s.halfWidth = 45;
        break;
    }
    return s;
}

int Capture::count(PixelKind k) const
{
    // Treats the kind map as one flat run of CapturePixels bytes, so it relies on the map being
    // stored without gaps.
    const quint8* d = kind.data();
    return int(std::count(d, d + CapturePixels, quint8(k)));
}

Capture makeToothCapture(const ToothScene& scene)
{
    Capture cap;
    cap.guide = scene.guide;
    cap.isIntensityLambdas = scene.isIntensity;
    cap.colour = QImage(CaptureSide, CaptureSide, QImage::Format_RGB32);

    const std::array<int, 6> backgroundBands = { 18, 17, 16, 16, 15, 15 };
    const std::array<int, 6> gumBands = spectrumForLab(48.f, 38.f, 12.f);
    const QRgb backgroundColour = qRgb(6, 6, 8);
    const QRgb gumColour = labToSrgb(48, 38, 12);

    // A name the guide lacks is kept as -1, so the bands hold their places and that stretch gets
    // the plain tooth colour.
    QVector<int> bandIndex;
    for (const QString& n : scene.bandShades)
        bandIndex << scene.guide.indexOf(n);
    // Same order as the guide's shades, so one shadeIdx serves for the band levels and the colour.
    QVector<QRgb> shadeColour;
    for (const Shade& s : scene.guide.shades)
        shadeColour << labToSrgb(s.L, s.a, s.b);

    const bool hasGum = scene.gum != GumEnd::None;
    // With gum the crown starts 20 pixels under the gum line, which hides its rounded end. Without
    // gum it is centred: a toothEnd of 340 gives a start of 60, leaving 60 pixels free at both
    // ends.
    const int toothStart = hasGum ? scene.gumDepth - 20 : 400 - scene.toothEnd; // hidden under the gum
    const int visibleStart = hasGum ? scene.gumDepth : toothStart;
    // At least 1, as both lengths are divisors below.
    const int length = std::max(1, scene.toothEnd - toothStart);
    const int visibleLength = std::max(1, scene.toothEnd - visibleStart);
    // Started afresh from the scene's seed, so noise does not depend on captures made earlier. The
    // order of the loops and of the draws inside them is part of the result: changing it changes
    // the noise.
    Lcg rng { scene.seed };

    for (int x = 0; x < CaptureSide; ++x) {
        for (int y = 0; y < CaptureSide; ++y) {
            // d: distance from the gum-side edge of the picture along the axis
            const int d = scene.gum == GumEnd::HighY ? CaptureSide - 1 - y : y;
            // 0 on the tooth's axis and 1 or -1 at its nominal half width.
            const double across = double(x - scene.axisX) / scene.halfWidth;
            const double t = double(d - toothStart) / length; // 0..1 over the whole crown
            PixelKind k = Background;
            int shadeIdx = -1;
            if (!scene.allBlack) {
                // Crown: a rounded rectangle, narrower at the gum end.
                const double v = 2.0 * t - 1.0;
                // The width grows from 0.8 at the gum end to its full value at t = 1 / 1.6 = 0.625
                // and stays there.
                const double widthScale = 0.8 + 0.2 * std::min(1.0, std::max(0.0, t * 1.6));
                const double u = across / widthScale;
                // With fourth powers the curve |u|^4 + |v|^4 = 1 is a square with rounded corners;
                // squares would give an ellipse.
                const bool inTooth
                    = t >= 0.0 && t <= 1.0 && std::pow(std::fabs(u), 4) + std::pow(std::fabs(v), 4) <= 1.0;
                // Gum line: receding over the tooth, lower between teeth.
                const double arch = std::max(0.0, 1.0 - across * across);
                // The gum reaches deeper away from the axis, by up to 18 pixels. At across = 0.5
                // the arch is 0.75, so it adds int(4.5) = 4. Gum is tested before tooth below and
                // so covers it.
                const bool inGum = hasGum && d < scene.gumDepth + int(18.0 * (1.0 - arch));
                if (inGum)
                    k = Gum;
                else if (inTooth)
                    k = Tooth;
                if (k == Tooth) {
                    // 0 where the tooth leaves the gum line and 1 at its free end, measured over
                    // the visible part only.
                    const double along = std::clamp(double(d - visibleStart) / visibleLength, 0.0, 1.0);
                    // A shadeAt function takes precedence; bandShades counts only when there is
                    // none.
                    if (scene.shadeAt) {
                        shadeIdx = scene.shadeAt(along, std::clamp(across, -1.0, 1.0));
                    } else if (!bandIndex.isEmpty()) {
                        // The min is for along = 1.0: with three bands 0.5 gives band 1, but 1.0
                        // would give 3, one past the end.
                        const int band = std::min(int(along * bandIndex.size()), bandIndex.size() - 1);
                        shadeIdx = bandIndex[band];
                    }
                    // An index the guide does not have becomes -1, and the pixel stays Tooth with
                    // the stand-alone colour set below.
                    if (shadeIdx < 0 || shadeIdx >= scene.guide.shades.size())
                        shadeIdx = -1;
                }
            }
            std::array<int, 6> bands = backgroundBands;
            QRgb colour = backgroundColour;
            if (k == Gum) {
                bands = gumBands;
                colour = gumColour;
            } else if (k == Tooth && shadeIdx >= 0) {
                bands = scene.guide.shades[shadeIdx].bands;
                colour = shadeColour[shadeIdx];
            } else if (k == Tooth) {
                bands = spectrumForLab(75.f, 1.5f, 17.f);
                colour = labToSrgb(75, 1.5, 17);
            }
            const int noise = scene.noisePercent;
            for (int p = 0; p < PlaneCount; ++p) {
                // Integer division, so dark pixels may get no noise: at 5 percent a level of 16
                // gives 0, one of 1000 gives 50. The clamp below keeps samples from reaching 0.
                const int amp = bands[size_t(p)] * noise / 100;
                cap.planes[p][x][y] = quint16(clampInt(bands[size_t(p)] + rng.next(amp), 1, 65535));
            }
            if (noise > 0) {
                // The picture gets half the percentage, measured on the full range: 5 percent
                // gives 255 * 5 / 200 = 6 steps either way.
                const int amp = 255 * noise / 200;
                colour = qRgb(clampInt(qRed(colour) + rng.next(amp), 0, 255),
                    clampInt(qGreen(colour) + rng.next(amp), 0, 255), clampInt(qBlue(colour) + rng.next(amp), 0, 255));
            }
            cap.kind[x][y] = k;
            // -1 marks gum and background as well as tooth pixels without a guide shade, so kind
            // is needed to tell them apart.
            cap.shade[x][y] = qint16(shadeIdx);
            // QImage is stored by rows, so y picks the line here, whereas the planes and maps are
            // indexed x first.
            reinterpret_cast<QRgb*>(cap.colour.scanLine(y))[x] = colour;
        }
    }

    cap.photo_dent = encodeBayer(cap.colour);
    cap.carte_dent = encodeSpectralBlock(cap.planes);
    cap.matrice_calibration = identityAlphaMatrix();
    // Intensity captures carry the calibration behind the matrix: 168 bytes of matrix and 52 of
    // calibration, 220 in all.
    if (scene.isIntensity)
        cap.matrice_calibration += defaultCalibrationBlock();
    return cap;
}

QByteArray encodeSpectralBlock(const LambdaPlanes& planes)
{
    QByteArray out(SpectralBlockBytes, '\0');
    auto* bytes = reinterpret_cast<uchar*>(out.data());
    // A pixel takes 12 bytes, six 16-bit samples side by side, and a column of 400 pixels takes
    // 4800. Plane 3 of the pixel x = 1, y = 2 thus starts at 4800 + 24 + 6 = 4830.
    for (int x = 0; x < CaptureSide; ++x)
        for (int y = 0; y < CaptureSide; ++y)
            for (int p = 0; p < PlaneCount; ++p)
                qToLittleEndian<quint16>(planes.at(p, x, y), bytes + x * 4800 + y * 12 + 2 * p);
    return out;
}

QByteArray encodeBayer(const QImage& colour)
{
    // The loop reads pixels as QRgb, which needs a 32-bit format whatever the caller passes.
    const QImage pic = colour.convertToFormat(QImage::Format_RGB32);
    QByteArray out(BayerPictureBytes, '\0');
    auto* bytes = reinterpret_cast<uchar*>(out.data());
    // A larger picture is cropped; a smaller one leaves the remaining samples at 0.
    for (int x = 0; x < CaptureSide && x < pic.width(); ++x)
        for (int y = 0; y < CaptureSide && y < pic.height(); ++y) {
            const QRgb c = reinterpret_cast<const QRgb*>(pic.constScanLine(y))[x];
            // One colour per pixel: blue where x and y are both even, red where both are odd,
            // green elsewhere. A value of 255 is stored as 1022 and 0 as 2.
            int v;
            if (x % 2 == 0 && y % 2 == 0)
                v = qBlue(c);
            else if (x % 2 == 1 && y % 2 == 1)
                v = qRed(c);
            else
                v = qGreen(c);
            // 10-bit sample: the stored picture keeps bits 2 to 9
            qToLittleEndian<quint16>(quint16((v << 2) | 2), bytes + x * 800 + y * 2);
        }
    return out;
}

QByteArray identityAlphaMatrix()
{
    // Seven rows of six. Row 0 stays zero and the identity fills rows 1 to 6, so the ones sit at
    // indices 6, 13, 20, 27, 34 and 41.
    float m[42] = {};
    for (int i = 0; i < 6; ++i)
        m[6 * (i + 1) + i] = 1.f;
    return floatsLE(m, 42);
}

QByteArray defaultCalibrationBlock()
{
    // Six reference levels, six gains and the divisor last, in the order of the bands.
    float v[13];
    std::copy(RefLevels, RefLevels + 6, v);
    std::copy(Gains, Gains + 6, v + 6);
    v[12] = Divisor;
    return floatsLE(v, 13);
}

QByteArray packPicture(const QByteArray& unpacked)
{
    // Takes exactly 160000 samples of two bytes; any other size gives an empty array.
    if (unpacked.size() != 320000)
        return QByteArray();
    // 160000 values of 11 bits make 1760000 bits, exactly 220000 bytes, so nothing is left in acc
    // after the loop.
    QByteArray out(220000, '\0');
    auto* dst = reinterpret_cast<uchar*>(out.data());
    const auto* src = reinterpret_cast<const uchar*>(unpacked.constData());
    // One continuous bit stream, value k at bits 11k to 11k + 10.
    quint64 acc = 0;
    int bits = 0;
    int o = 0;
    for (int k = 0; k < 160000; ++k) {
        // Only the low 11 bits fit: 2047 is kept, 2048 would become 0.
        const quint32 v = quint32(qFromLittleEndian<quint16>(src + 2 * k)) & 0x7FF;
        acc = (acc << 11) | v;
        bits += 11;
        // Writes the oldest bits first and leaves at most 7 waiting. Bits already written stay in
        // acc, but the mask to 0xFF keeps them out of later bytes.
        while (bits >= 8) {
            bits -= 8;
            dst[o++] = uchar((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Returns the colour mosaic first and then the planes in order, each packed on its own.
QVector<QByteArray> packedPictures(const Capture& capture)
{
    QVector<QByteArray> pictures;
    pictures.append(packPicture(capture.photo_dent));
    const auto* block = reinterpret_cast<const uchar*>(capture.carte_dent.constData());
    for (int p = 0; p < PlaneCount; ++p) {
        QByteArray plane(BayerPictureBytes, '\0');
        auto* out = reinterpret_cast<uchar*>(plane.data());
        for (int k = 0; k < CapturePixels; ++k) {
            // Picks plane p out of the interleaved block, with the same 12-byte step as
            // encodeSpectralBlock. The two bytes are copied as they are, since packPicture expects
            // little-endian samples too.
            out[2 * k] = block[12 * k + 2 * p];
            out[2 * k + 1] = block[12 * k + 2 * p + 1];
        }
        pictures.append(packPicture(plane));
    }
    return pictures;
}

} // namespace synth
