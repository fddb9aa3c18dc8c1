#pragma once

// Shade matching: the nearest working entry of a guide for a six-band spectrum,
// and the block-wise shade maps built from the six planes of a capture.

#include "analysis/shade_guide.h"

#include <QList>
#include <QVector>

namespace shadematch
{

constexpr int Side = 400;
// Map value that names no shade (a guide without entries, or a refused map).
constexpr quint8 NoShade = 255;
// Shade indices are stored as quint8 and 255 names none: a map uses at most 255 entries.
constexpr int MaxMapShades = 255;

// Entries of the guide that the matching may use.
int shadeCount(const shade_guide& guide);

// Plain matcher: smallest weighted sum of absolute differences to the matching sets.
// -1 when the guide has no entry.
int selectBestPoudre(const shade_guide& guide, const ushort lambda[6]);

// Intensity matcher: raw-set and matching-set distances rescaled to 0..1000 over the guide,
// the raw one weighing a tenth. -1 when the guide has no entry.
int selectBestPoudreAvance1(const shade_guide& guide, const int lambdas[6], const int lambdasN[6]);

// Index of the first largest value; 0 when no value is above 0.
int maxValue(const QVector<int>& values);

// What the standard map reads of the analysis object.
struct GumCorrection {
    const QVector<int>* courbes = nullptr; // six correction curves in thousandths
    QVector<int> vecteurGencive; // gum spectrum, possibly empty
    const int (*carteDistance)[Side] = nullptr;
};

// Standard shade map of moyennage x moyennage blocks (below 1 counts as 1), gum-corrected.
// False and every cell NoShade when the guide has no entry or the gum vector makes a
// correction factor zero or negative.
bool carteTeinte(quint8 (*maskZone)[Side], int moyennage, const shade_guide& guide, const QList<quint16**>& lambdas,
    const GumCorrection& correction);

// Intensity shade map: per-pixel normalised values shifted by the gum spectrum scaled by carteCoef.
// False and every cell NoShade when the guide has no entry. normalised, when given, holds the
// same planes normalised (normaliseLambdas, as convertByteArraytoTabs leaves them with its flag):
// the map reads them instead of dividing again.
bool carteTeinteIntensity(quint8 (*maskZone)[Side], int moyennage, const shade_guide& guide,
    const QList<quint16**>& lambdas, const int* vecteurGencive, int** carteCoef,
    const QList<quint16**>* normalised = nullptr);

// Majority smoothing of a block table (nb full blocks per axis, row stride `stride`), exposed for tests.
void smoothBlocks(std::vector<quint8>& blocks, int stride, int nb, int shades, int passes);

} // namespace shadematch
