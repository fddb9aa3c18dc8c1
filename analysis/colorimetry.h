#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QVector>

#include <array>

// One row of a colour-matching table: x̄, ȳ, z̄ of one camera band.
using CmfRow = std::array<float, 3>;

// The camera's colorimetric calibration and the conversions that use it.
// A plain value class: copy it freely.
class colorimetry
{
public:
    static constexpr int BandCount = 6;
    static constexpr int CalibrationBlockBytes = 52; // 13 little-endian floats

    colorimetry();

    // Takes the camera's 52-byte calibration block. Any other length leaves the
    // object without calibration and answers false. A 52-byte block with a zero
    // divisor or a value that is not finite is kept (true) but marked unusable.
    // On an object without a usable calibration the conversions refuse to run.
    bool loadCalibration(QByteArray calibrationBlock);
    // True when the conversions can run on the calibration held.
    bool isCalibrated() const;

    // Six band values to CIELAB relative to the white reference. Returns false
    // (and writes 0, 0, 0) when the object holds no calibration or lambdas has
    // not six values.
    bool lambdasToLab(QVector<int> lambdas, float* L, float* a, float* b) const;
    // Six band values to linear RGB x 255 with the white reference mapped to D65,
    // not clamped. Same refusal as lambdasToLab.
    bool lambdasToRgb(
        quint16 l1, quint16 l2, quint16 l3, quint16 l4, quint16 l5, quint16 l6, int* R, int* G, int* B) const;

    float deltaE76(float L1, float a1, float b1, float L2, float a2, float b2) const;
    // Colour 1 is the reference: its chroma sets the weights.
    float deltaE94(float L1, float a1, float b1, float L2, float a2, float b2) const;

    float weightedDifference(float x, float y) const;
    int weightedBandDistance(quint16 a1, quint16 a2, quint16 a3, quint16 a4, quint16 a5, quint16 a6, quint16 b1,
        quint16 b2, quint16 b3, quint16 b4, quint16 b5, quint16 b6) const;

    void setLWeight(float w);
    float getLWeight() const;

    void setWhiteBalanceOffsets(float o1, float o2, float o3);
    QVector<float> getWhiteBalanceOffsets() const;
    void applyWhiteBalance(float* c1, float* c2, float* c3) const;

    float getDivisor() const { return divisor; }
    QVector<float> getGains() const { return gains; }
    QVector<float> getReferenceLevels() const { return referenceLevels; }

private:
    // Sample and white tristimulus sums (steps shared by Lab and RGB).
    void tristimulus(
        const float bands[BandCount], float* X, float* Y, float* Z, float* Xw, float* Yw, float* Zw, float* k) const;

    float divisor;
    bool usable = true;
    float lWeight;
    QVector<float> gains;
    QVector<float> referenceLevels;
    QVector<float> whiteBalanceOffsets;
    QVector<CmfRow> cmf2Degree;
    QVector<CmfRow> cmf10Degree; // kept with the calibration, not used by the conversions
};

// CIELAB <-> LCh, h in degrees [0, 360).
void labToLch(float L, float a, float b, float* Lout, float* C, float* h);
void lchToLab(float L, float C, float h, float* Lout, float* a, float* b);

// 8-bit RGB (no gamma removal) to CIELAB (D65), and back to RGB in 1..255.
void rgbToLab(int r, int g, int b, float* L, float* a, float* bOut);
void labToRgb(float L, float a, float b, int* r, int* g, int* bOut);

float labF(float t);
float labCubeRoot(float x);

// Scales six band values to a sum of 6000 (integer arithmetic, truncated).
// The sum is taken as an unsigned 16-bit number: inputs that add up to 65536
// or more are outside the domain.
void normaliseLambdas(quint16& l1, quint16& l2, quint16& l3, quint16& l4, quint16& l5, quint16& l6);
// normaliseLambdas on every pixel of six 400 x 400 planes, from `in` into `out` (the same
// planes or others), row by row.
void normalisePlanes(quint16** const in[6], quint16** const out[6]);
// The same on n pixels of one row of each plane.
void normaliseRow(const quint16* const in[6], quint16* const out[6], int n);

// White on dark backgrounds (HSL lightness below 128), black otherwise.
QColor contrastTextColor(const QColor& background);

// The grey picture of the black-and-white view; brightness and contrast 0..100.
QImage buildBlWhPicture(const QImage& picture, int brightness, int contrast);
void applyHistogramContrast(float** in, float** out, int rows, int columns, int contrast);
void applyBrightness(float** in, float** out, int rows, int columns, int brightness);
