#pragma once

// Pre-processing of a decoded capture: blur, edges, Lab table, gum and dark
// pixels, dilation, gum spectrum and gum-distance map, display colour
// correction, and the intensity-mode helpers. Every 400 x 400 table is
// indexed [x][y] and owned by the caller; the routines only fill it.

#include "analysis/capture.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QtAlgorithms>

#include <vector>

namespace preprocess
{

constexpr int Size = CaptureSide;
constexpr int Planes = PlaneCount;
// Gum pixels needed before the gum spectrum counts (convertByteArraytoTabs).
constexpr int MinGumPixels = 5000;

// The Lab table: for each pixel a pointer to three ints L, a, b.
class LabTable
{
public:
    LabTable();
    LabTable(const LabTable&) = delete;
    LabTable& operator=(const LabTable&) = delete;
    int*** get() { return m_rows.data(); }
    const int* at(int x, int y) const { return m_data.data() + (x * Size + y) * 3; }

private:
    std::vector<int> m_data;
    std::vector<int*> m_cells;
    std::vector<int**> m_rows;
};

// a / b truncated toward zero, for b > 0 and |a| + b below 2^53: the correctly rounded
// double quotient of two such integers never reaches the next integer, so truncating it is
// exact, and a floating-point division is much cheaper than a 64-bit integer one.
inline qint64 exactQuotient(qint64 a, qint64 b)
{
    return qint64(double(a) / double(b));
}

// n / d truncated for every 0 <= n < 2^bits and a fixed 0 < d < 2^bits (bits at most 31), by a
// multiplication and a shift: with l bits for d - 1 and m = ceil(2^(bits + l) / d), m d exceeds
// 2^(bits + l) by less than 2^l, which keeps (n m) >> (bits + l) equal to the quotient; n m stays
// below 2^63.
class InvariantDivisor
{
public:
    InvariantDivisor(quint32 d, int bits)
    {
        const int l = d > 1 ? 32 - qCountLeadingZeroBits(quint32(d - 1)) : 0; // 2^l >= d
        m_shift = bits + l;
        m_multiplier = ((quint64(1) << m_shift) + d - 1) / d;
    }
    quint32 operator()(quint32 n) const { return quint32((quint64(n) * m_multiplier) >> m_shift); }
    quint64 multiplier() const { return m_multiplier; } // at most 2^(bits + 1)
    int shift() const { return m_shift; }

private:
    quint64 m_multiplier = 1;
    int m_shift = 0;
};

// Box blur with running sums, border pixels repeated; radius below 1 does nothing.
void fastblur(QImage* img, int radius);

// Clears zoneDetourage on strong edges of dark windows; step is a percentage of the strongest edge.
void deleteGradient(const QImage& im, quint8** zoneDetourage, int step);

// Integer sRGB (D65) to about 1163 x CIE L*a*b*. Channels above 255 count as 255.
void RGB2LAB(uint R, uint G, uint B, int* L, int* a, int* b);
uint calcul_puissance_2v4(uint A);
uint calcul_racine_cubique(uint A);

// RGB2LAB of every pixel (up to 400 x 400), each value turned into tenths (x 10 / 1163).
void labTableFromPicture(const QImage& picture, int*** lab);

// Gum pixels (reddish and not dark) become 0 in both masks; dark pixels (L below 10) in zoneDetourage.
void deleteGenciveAndDarkFromPicture(int*** lab, quint8** zoneDetourage, quint8** zoneGencive);

// Grows the zero region of a binary table along the second index changes, squares of side diam.
void dilatationFast(quint8 (*Imagebinary)[Size], int h, int w, int diam);

// Display colour correction, scaled so that the brightest corrected channel becomes 255.
void ApplyCCM(QImage* im);

// Per-plane means over the pixels where mask is 0; empty when fewer than minPixels such pixels.
QVector<int> gumMeans(const QList<quint16**>& lambdas, quint8** mask, int minPixels);

// The sums over the planes that the gum spectrum and the gum side need, gathered in one pass.
struct PlaneStats {
    qint64 gum[Planes] = {}; // per plane, over the pixels where the gum mask is 0
    qint64 gumPixels = 0;
    qint64 toothMean = 0; // over the pixels where the tooth mask is 255: sum / 6 of each
    qint64 toothRed = 0; // and (plane 4 + plane 5) / 2 of each
    qint64 toothPixels = 0;

    // As gumMeans gives them.
    QVector<int> gumMeans(int minPixels) const;
    // The tooth's mean over its red bands, in thousandths; 0 without tooth or red.
    qint64 toothRatio() const;
};

// PlaneStats of lambdas (a null mask counts no pixel). With normaliseFrom, each row of lambdas
// is first made from the same row of those planes by normaliseLambdas (they may be lambdas
// itself), so the planes are gone through once.
PlaneStats planeStats(const QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive,
    const QList<quint16**>* normaliseFrom = nullptr);

// Distance of every tooth pixel from the gum side of the contour (chamfer 3/4, in pixels),
// 0 outside the tooth. vecteurGencive empty means too little gum: the map is all 0.
void gumDistanceMap(const QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive,
    const QVector<QPoint>& contour, const QVector<int>& vecteurGencive, int (*carte)[Size]);

// Chamfer distance with steps 3 (along x or y) and 4 (diagonal) over the first w rows and h
// positions of map: a forward pass (x and y ascending, offers to y - 1, y + 1 and row x + 1) then
// a backward pass, a pixel taking an offer when it is unreached (negative) or larger. Pixels that
// stay unreached keep their value.
void chamferDistance(int (*map)[Size], int w, int h);

// The same with the tooth's ratio already known (PlaneStats::toothRatio of lambdas and maskDent).
void gumDistanceMap(const QList<quint16**>& lambdas, qint64 toothRatio, quint8** maskDent, quint8** maskGencive,
    const QVector<QPoint>& contour, const QVector<int>& vecteurGencive, int (*carte)[Size]);

// The gum-side candidate points after the cleaning passes (exposed for tests).
QVector<QPoint> gumSidePoints(
    const QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive, const QVector<QPoint>& contour);
QVector<QPoint> cleanIsolatedPoints(const QVector<QPoint>& points, int passes);

// Shift of the gum spectrum scaled by coef (thousandths); six zeros for a flat or empty vector.
void traitement_decalage_courbe_gencive(int coef, const int* vecteurGencive, int* out);

// The same shift precomputed for many coefficients (the intensity shade map calls it per pixel).
class GumShift
{
public:
    explicit GumShift(const int* vecteurGencive);
    // False when every shift is zero whatever the coefficient.
    bool active() const { return m_h > 0; }
    void apply(int coef, int* out) const
    {
        // The centred values sum to about 0, so none is below -5 h and the result fits an int.
        if (m_h <= 0 || coef == 0) {
            for (int p = 0; p < Planes; ++p)
                out[p] = 0;
            return;
        }
        for (int p = 0; p < Planes; ++p)
            out[p] = int(exactQuotient(qint64(coef) * m_centred[p], m_h) / 1000);
    }

private:
    qint64 m_centred[Planes] = {};
    qint64 m_h = 0;
};

QString reveseString(const QString& text);

} // namespace preprocess

void scaleVecteurGencive(int coef, const int* vecteurGencive, int moyenne, int* out);
void lissagePlan(quint16** plane);
void computeCarteCoef(quint8** mask, const int* vecteurGencive, QList<quint16**>* lambdas, int** carteCoef);
void computeVecteurGencive(int* out, QList<quint16**>* lambdas, quint8** mask);
