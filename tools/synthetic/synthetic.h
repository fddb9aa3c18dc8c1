#pragma once

// Deterministic synthetic data for tests, benchmarks and a first run: shade
// guides with plausible six-band spectra, and captures of a tooth (Bayer
// picture, spectral block, calibration) with the ground truth they were made from.

#include "analysis/capture.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>

namespace synth
{

// ---- Shade guides ----------------------------------------------------------

struct Shade {
    QString nom;
    std::array<int, 6> bands {}; // raw six-band values, as written in the file
    float L = 0.f, a = 0.f, b = 0.f; // CIELAB of the bands with the camera's default calibration
    int poids = 1000;
};

struct Guide {
    QString nom;
    QString libelle;
    QDate date;
    QVector<Shade> shades;

    int indexOf(const QString& shadeName) const; // -1 when absent
    // The file text (three header lines, one shade per line, no final line break).
    QByteArray text() const;
    // The file content: the text compressed the way the program reads it.
    QByteArray fileContent() const;
    bool write(const QString& path) const;
};

// Six-band values of a tooth-like surface whose colour is the given CIELAB:
// a smooth reflectance over the six bands times the white reference levels.
std::array<int, 6> spectrumForLab(float L, float a, float b);
Shade makeShade(const QString& nom, float L, float a, float b, int poids = 1000);

// A general guide of 14 shades ("Teintier Norva").
Guide generalGuide();
// The guide "Vita classical": its 16 shades; withFlagLayout puts the three
// bleach entries that newer captures skip in front of them (19 entries).
Guide vitaClassicalGuide(bool withFlagLayout);
// A bleaching guide of 15 shades, lightest first ("Bleachedguide Norva": the
// comparison report draws its shade marks for guides named so).
Guide bleachingGuide();

// Writes the guides of a first run: "Vita classical" with its flag layout into
// <base>/shade_data and without it into <base>/shade_data_old.
bool writeFirstRunGuides(const QString& baseDir);

// ---- Captures ----------------------------------------------------------------

enum class GumEnd { LowY, HighY, None };

enum PixelKind : quint8 { Background = 0, Gum = 1, Tooth = 2 };

// A tooth on a dark background with the gum across one end of its axis. The
// axis runs along y (the second index); "along" below runs from 0 at the gum
// end (or at low y without gum) to 1 at the incisal end, "across" from -1 to 1
// over the tooth's width.
struct ToothScene {
    Guide guide = vitaClassicalGuide(true);
    // Shades of equal bands along the axis, the first at the gum end.
    QStringList bandShades = { QStringLiteral("A3"), QStringLiteral("A2"), QStringLiteral("A1") };
    // When set, overrides bandShades: the shade index (into guide.shades) at (along, across).
    std::function<int(double along, double across)> shadeAt;

    GumEnd gum = GumEnd::LowY;
    int axisX = 200; // tooth axis column
    int halfWidth = 110; // widest half-width of the crown
    int gumDepth = 80; // gum band from the picture edge, at the tooth axis
    int toothEnd = 370; // incisal end, counted from the gum-side picture edge
    bool allBlack = false; // nothing in front of the camera
    bool isIntensity = true; // newer capture: calibration block after the alpha matrix
    int noisePercent = 0; // deterministic noise on every value, 0 = flat regions
    quint32 seed = 1;
};

enum class Variant { Standard, GumOtherEnd, NoGum, AllBlack, NarrowTooth };
ToothScene sceneFor(Variant v);

struct Capture {
    QByteArray photo_dent; // 320,000 bytes
    QByteArray carte_dent; // 1,920,000 bytes
    QByteArray matrice_calibration; // 168 bytes, or 220 with the calibration block
    bool isIntensityLambdas = true;

    // Ground truth.
    QImage colour; // scene colour, 400 x 400 RGB32 (what the demosaic gives in flat regions)
    CaptureTable<quint8> kind; // PixelKind
    CaptureTable<qint16> shade; // index into guide.shades, -1 off the tooth
    LambdaPlanes planes; // six-band values
    Guide guide;

    int count(PixelKind k) const;
    // The columns as the case row stores them (Qt-compressed).
    QByteArray storedPhotoDent() const { return qCompress(photo_dent); }
    QByteArray storedCarteDent() const { return qCompress(carte_dent); }
};

Capture makeToothCapture(const ToothScene& scene = ToothScene());

// Encoders of the stored forms.
QByteArray encodeSpectralBlock(const LambdaPlanes& planes);
QByteArray encodeBayer(const QImage& colour); // samples of the colour picture, 10-bit words
QByteArray identityAlphaMatrix(); // constant row 0, identity below: guides keep their values
QByteArray defaultCalibrationBlock(); // the camera's built-in colorimetric calibration

// The camera's packed picture (220,000 bytes) of an unpacked one (320,000
// bytes of little-endian 16-bit values): eight 11-bit values per eleven
// bytes, most significant bit first. Values above 2047 keep their low 11 bits.
QByteArray packPicture(const QByteArray& unpacked);
// The seven packed pictures the camera sends of a capture: the Bayer picture,
// then planes 1 to 6 of the spectral block.
QVector<QByteArray> packedPictures(const Capture& capture);

// sRGB (gamma-encoded, D65) of a CIELAB colour, clamped to 0..255.
QRgb labToSrgb(double L, double a, double b);

} // namespace synth
