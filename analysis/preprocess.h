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

// Distance of every tooth pixel from the gum side of the contour (chamfer 3/4, in pixels),
// 0 outside the tooth. vecteurGencive empty means too little gum: the map is all 0.
void gumDistanceMap(const QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive,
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
    void apply(int coef, int* out) const;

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
