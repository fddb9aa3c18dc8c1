#include "analysis/shadematch.h"

#include "analysis/preprocess.h"

#include <QDebug>
#include <QPoint>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace shadematch
{

int shadeCount(const shade_guide& guide)
{
    return std::max(0, std::min(guide.nbPoudres, int(guide.poudresCalibrees.size())));
}

namespace
{

int bestPlain(const QVector<poudre>& entries, int n, const ushort lambda[6])
{
    if (n <= 0)
        return -1;
    int best = 0;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (int i = 0; i < n; ++i) {
        const poudre& e = entries[i];
        qint64 d = 0;
        for (int p = 0; p < 6; ++p)
            d += std::abs(qint64(e.lambdasN[p]) - lambda[p]);
        if (e.poids != 1000)
            d = d * e.poids / 1000;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The guide's entries as the intensity matcher reads them, laid out once per map: by plane, so
// that each plane's distances to all entries are one plain loop.
struct IntensityEntries {
    // Values below this keep a sum of six differences inside an int.
    static constexpr int Small = 1 << 27;

    int n = 0; // entries used
    int first = 0; // first entry that may be proposed
    bool small = true; // every entry value below Small in magnitude
    int raw[6][MaxMapShades];
    int matching[6][MaxMapShades];
    qint64 wideRaw[6][MaxMapShades];
    qint64 wideMatching[6][MaxMapShades];

    IntensityEntries(const shade_guide& guide, int count)
        : n(std::clamp(count, 0, MaxMapShades))
    {
        for (int i = 0; i < n; ++i) {
            const poudre& e = guide.poudresCalibrees[i];
            for (int p = 0; p < 6; ++p) {
                wideRaw[p][i] = e.lambdas[p];
                wideMatching[p][i] = e.lambdasN[p];
                small = small && isSmall(e.lambdas[p]) && isSmall(e.lambdasN[p]);
                raw[p][i] = int(e.lambdas[p]);
                matching[p][i] = int(e.lambdasN[p]);
            }
        }
        // The first three entries of that guide are never proposed.
        first = guide.nom == QLatin1String("Vita classical") && guide.normalise ? 3 : 0;
    }

    static bool isSmall(qint64 v) { return v > -Small && v < Small; }

    int best(const int lambdas[6], const int lambdasN[6]) const
    {
        if (n <= 0)
            return -1;
        if (first >= n)
            return 0;
        bool fast = small;
        for (int p = 0; p < 6; ++p)
            fast = fast && isSmall(lambdas[p]) && isSmall(lambdasN[p]);
        qint64 d1[MaxMapShades], d2[MaxMapShades];
        if (fast) {
            int a[MaxMapShades], b[MaxMapShades];
            for (int i = 0; i < n; ++i) {
                a[i] = std::abs(raw[0][i] - lambdas[0]);
                b[i] = std::abs(matching[0][i] - lambdasN[0]);
            }
            for (int p = 1; p < 6; ++p) {
                const int l = lambdas[p], ln = lambdasN[p];
                const int* __restrict r = raw[p];
                const int* __restrict m = matching[p];
                for (int i = 0; i < n; ++i) {
                    a[i] += std::abs(r[i] - l);
                    b[i] += std::abs(m[i] - ln);
                }
            }
            std::copy(a, a + n, d1);
            std::copy(b, b + n, d2);
        } else {
            for (int i = 0; i < n; ++i) {
                d1[i] = 0;
                d2[i] = 0;
            }
            for (int p = 0; p < 6; ++p)
                for (int i = 0; i < n; ++i) {
                    d1[i] += std::abs(wideRaw[p][i] - lambdas[p]);
                    d2[i] += std::abs(wideMatching[p][i] - lambdasN[p]);
                }
        }
        const auto [min1, max1] = std::minmax_element(d1, d1 + n);
        const auto [min2, max2] = std::minmax_element(d2, d2 + n);
        const qint64 range1 = *max1 - *min1, range2 = *max2 - *min2;
        // score = t2 + t1 / 10 with t = (d - min) x 1000 / range, truncated; t1 / 10 is
        // (d1 - min1) x 100 / range1. A term whose distances are all equal tells the entries
        // apart by nothing: it counts 0. Numerators below 2^31 divide by multiply and shift.
        constexpr qint64 Limit = qint64(1) << 31;
        if (range1 * 100 < Limit && range2 * 1000 < Limit) {
            const preprocess::InvariantDivisor by1(quint32(std::max<qint64>(range1, 1)), 31);
            const preprocess::InvariantDivisor by2(quint32(std::max<qint64>(range2, 1)), 31);
            int bestIndex = first;
            qint64 bestScore = std::numeric_limits<qint64>::max();
            for (int i = first; i < n; ++i) {
                const qint64 t1 = range1 > 0 ? by1(quint32((d1[i] - *min1) * 100)) : 0;
                const qint64 t2 = range2 > 0 ? by2(quint32((d2[i] - *min2) * 1000)) : 0;
                const qint64 score = t2 + t1;
                if (score < bestScore) {
                    bestScore = score;
                    bestIndex = i;
                }
            }
            return bestIndex;
        }
        int bestIndex = first;
        qint64 bestScore = std::numeric_limits<qint64>::max();
        for (int i = first; i < n; ++i) {
            const qint64 t1 = range1 > 0 ? preprocess::exactQuotient((d1[i] - *min1) * 1000, range1) : 0;
            const qint64 t2 = range2 > 0 ? preprocess::exactQuotient((d2[i] - *min2) * 1000, range2) : 0;
            const qint64 score = t2 + t1 / 10;
            if (score < bestScore) {
                bestScore = score;
                bestIndex = i;
            }
        }
        return bestIndex;
    }
};

int bestIntensity(const shade_guide& guide, int n, const int lambdas[6], const int lambdasN[6])
{
    if (n <= 0)
        return -1;
    return std::make_unique<IntensityEntries>(guide, n)->best(lambdas, lambdasN);
}

// The gum shifts of recent coefficients. A coefficient map takes few distinct values (a
// ratio step times 255), so most pixels find theirs here instead of dividing six times.
class ShiftCache
{
public:
    explicit ShiftCache(const preprocess::GumShift& shift)
        : m_shift(shift)
    {
    }
    const int* of(int coef)
    {
        Slot& slot = m_slots[(quint32(coef) * 2654435761u) >> (32 - Bits)];
        if (!slot.used || slot.coef != coef) {
            m_shift.apply(coef, slot.shift);
            slot.coef = coef;
            slot.used = true;
        }
        return slot.shift;
    }

private:
    static constexpr int Bits = 10;
    struct Slot {
        int coef = 0;
        bool used = false;
        int shift[6] = {};
    };
    const preprocess::GumShift& m_shift;
    Slot m_slots[1 << Bits];
};

quint16 toUShort(qint64 v)
{
    return quint16(std::clamp<qint64>(v, 0, 65535));
}

struct BlockGrid {
    int m = 1; // block side
    int nbFull = 0; // full blocks per axis
    int nbAll = 0; // with the partial last one
    std::vector<quint8> blocks;

    explicit BlockGrid(int moyennage)
        : m(std::max(moyennage, 1))
        , nbFull(Side / m)
        , nbAll((Side + m - 1) / m)
        , blocks(size_t(nbAll) * nbAll, NoShade)
    {
    }
    quint8& at(int bx, int by) { return blocks[size_t(bx) * nbAll + by]; }

    void write(quint8 (*maskZone)[Side])
    {
        for (int x = 0; x < Side; ++x) {
            const quint8* row = &at(x / m, 0);
            for (int by = 0; by < nbAll; ++by)
                std::fill(maskZone[x] + by * m, maskZone[x] + std::min(by * m + m, Side), row[by]);
        }
    }
};

void fillNoShade(quint8 (*maskZone)[Side])
{
    for (int x = 0; x < Side; ++x)
        std::fill(maskZone[x], maskZone[x] + Side, NoShade);
}

bool planesUsable(const QList<quint16**>& lambdas)
{
    if (lambdas.size() < 6)
        return false;
    for (int p = 0; p < 6; ++p)
        if (!lambdas[p])
            return false;
    return true;
}

// Entries a map may use; 0, with every cell NoShade, when there is nothing to match against.
int usableShades(quint8 (*maskZone)[Side], const shade_guide& guide, const QList<quint16**>& lambdas)
{
    if (!maskZone)
        return 0;
    const int shades = std::min(shadeCount(guide), MaxMapShades);
    if (shades <= 0 || !planesUsable(lambdas)) {
        fillNoShade(maskZone);
        return 0;
    }
    return shades;
}

} // namespace

int selectBestPoudre(const shade_guide& guide, const ushort lambda[6])
{
    return bestPlain(guide.poudresCalibrees, shadeCount(guide), lambda);
}

int selectBestPoudreAvance1(const shade_guide& guide, const int lambdas[6], const int lambdasN[6])
{
    return bestIntensity(guide, shadeCount(guide), lambdas, lambdasN);
}

int maxValue(const QVector<int>& values)
{
    int best = 0;
    int index = 0;
    for (int i = 0; i < values.size(); ++i)
        if (values[i] > best) {
            best = values[i];
            index = i;
        }
    return index;
}

namespace
{

// The majority of the 3 x 3 neighbourhood of the block at index at: one vote for the block and
// one for each neighbour that names a shade, the smallest shade on a tie, 0 when no vote names
// one of the shades.
quint8 majorityAround(const quint8* blocks, size_t at, int stride, int shades)
{
    // At most nine votes: count them among themselves instead of over every shade.
    int values[9];
    int n = 0;
    values[n++] = blocks[at];
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            if (!dx && !dy)
                continue;
            const int v = blocks[at + ptrdiff_t(dx) * stride + dy];
            if (v != NoShade)
                values[n++] = v;
        }
    // The block's own shade holding more than half of the votes wins outright.
    int own = 0;
    for (int i = 0; i < n; ++i)
        own += values[i] == values[0];
    if (2 * own > n && values[0] < shades)
        return quint8(values[0]);
    int winner = -1, winnerVotes = 0;
    for (int i = 0; i < n; ++i) {
        if (values[i] >= shades)
            continue;
        int votes = 0;
        for (int j = 0; j < n; ++j)
            votes += values[j] == values[i];
        if (votes > winnerVotes || (votes == winnerVotes && values[i] < winner)) {
            winner = values[i];
            winnerVotes = votes;
        }
    }
    return winner < 0 ? 0 : quint8(winner);
}

} // namespace

void smoothBlocks(std::vector<quint8>& blocks, int stride, int nb, int shades, int passes)
{
    if (nb <= 2)
        return;
    // A block's vote can only come out differently from the last pass when a block of its
    // neighbourhood changed in that pass: the first pass looks at every interior block, the
    // next ones only around the blocks that changed.
    std::vector<quint8> pending(blocks.size(), 0);
    for (int bx = 1; bx <= nb - 2; ++bx)
        std::fill(pending.begin() + ptrdiff_t(bx) * stride + 1, pending.begin() + ptrdiff_t(bx) * stride + nb - 1, 1);
    std::vector<std::pair<size_t, quint8>> changes;
    for (int pass = 0; pass < passes; ++pass) {
        changes.clear();
        // Every vote of a pass reads the table as the previous pass left it.
        for (int bx = 1; bx <= nb - 2; ++bx)
            for (int by = 1; by <= nb - 2; ++by) {
                const size_t at = size_t(bx) * stride + by;
                if (!pending[at])
                    continue;
                pending[at] = 0;
                const quint8 v = majorityAround(blocks.data(), at, stride, shades);
                if (v != blocks[at])
                    changes.emplace_back(at, v);
            }
        if (changes.empty())
            break; // a pass that changes nothing would repeat itself
        for (const auto& [at, v] : changes)
            blocks[at] = v;
        for (const auto& change : changes) {
            const int bx = int(change.first / size_t(stride)), by = int(change.first % size_t(stride));
            for (int x = std::max(bx - 1, 1); x <= std::min(bx + 1, nb - 2); ++x)
                for (int y = std::max(by - 1, 1); y <= std::min(by + 1, nb - 2); ++y)
                    pending[size_t(x) * stride + y] = 1;
        }
    }
}

bool carteTeinte(quint8 (*maskZone)[Side], int moyennage, const shade_guide& guide, const QList<quint16**>& lambdas,
    const GumCorrection& correction)
{
    const int shades = usableShades(maskZone, guide, lambdas);
    if (shades <= 0)
        return false;

    // Correction factors in thousandths per plane and distance; the gain comes from the gum's red bands.
    const QVector<int>& gum = correction.vecteurGencive;
    qint64 gain = -558;
    if (gum.size() > 4)
        gain = (qint64(gum[4]) + (gum.size() > 5 ? gum[5] : 0)) * 228 / 1000 - 558;
    constexpr int CurveLength = 141;
    qint64 factor[6][CurveLength];
    int curveLength[6];
    for (int p = 0; p < 6; ++p) {
        const QVector<int>* curve = correction.courbes ? &correction.courbes[p] : nullptr;
        curveLength[p] = curve ? std::min(int(curve->size()), CurveLength) : 0;
        for (int d = 0; d < curveLength[p]; ++d) {
            factor[p][d] = (qint64(curve->at(d)) - 1000) * gain / 100 + 1000;
            if (d >= 1 && factor[p][d] <= 0) {
                qWarning() << "Gum correction factor" << factor[p][d] << "for plane" << p << "at distance" << d
                           << "(gain" << gain << "): no shade map";
                fillNoShade(maskZone);
                return false;
            }
        }
    }

    BlockGrid grid(moyennage);
    const int m = grid.m;
    for (int x0 = 0; x0 < Side; x0 += m)
        for (int y0 = 0; y0 < Side; y0 += m) {
            qint64 sums[6] = {};
            qint64 count = 0;
            for (int x = x0; x < std::min(x0 + m, Side); ++x) {
                const quint16* rows[6];
                for (int p = 0; p < 6; ++p)
                    rows[p] = lambdas[p][x];
                const int* distRow = correction.carteDistance ? correction.carteDistance[x] : nullptr;
                for (int y = y0; y < std::min(y0 + m, Side); ++y) {
                    const int d = distRow ? distRow[y] : 0;
                    for (int p = 0; p < 6; ++p) {
                        const qint64 raw = rows[p][y];
                        sums[p] += (d >= 1 && d < curveLength[p]) ? preprocess::exactQuotient(raw * 1000, factor[p][d])
                                                                  : raw;
                    }
                    ++count;
                }
            }
            ushort mean[6];
            for (int p = 0; p < 6; ++p)
                mean[p] = toUShort(sums[p] / count);
            grid.at(x0 / m, y0 / m) = quint8(bestPlain(guide.poudresCalibrees, shades, mean));
        }
    smoothBlocks(grid.blocks, grid.nbAll, grid.nbFull, shades, 10);
    grid.write(maskZone);
    return true;
}

bool carteTeinteIntensity(quint8 (*maskZone)[Side], int moyennage, const shade_guide& guide,
    const QList<quint16**>& lambdas, const int* vecteurGencive, int** carteCoef, const QList<quint16**>* normalised)
{
    const int shades = usableShades(maskZone, guide, lambdas);
    if (shades <= 0)
        return false;
    if (normalised && !planesUsable(*normalised))
        normalised = nullptr;
    const preprocess::GumShift shift(vecteurGencive);
    const bool shifting = shift.active();
    const auto shifts = std::make_unique<ShiftCache>(shift);
    const auto entries = std::make_unique<IntensityEntries>(guide, shades);
    BlockGrid grid(moyennage);
    const int m = grid.m;
    int zeroSums = 0;
    QPoint firstZero;
    for (int x0 = 0; x0 < Side; x0 += m)
        for (int y0 = 0; y0 < Side; y0 += m) {
            qint64 raw[6] = {}, shifted[6] = {};
            qint64 count = 0;
            for (int x = x0; x < std::min(x0 + m, Side); ++x) {
                const quint16* rows[6];
                const quint16* normRows[6] = {};
                for (int p = 0; p < 6; ++p) {
                    rows[p] = lambdas[p][x];
                    if (normalised)
                        normRows[p] = (*normalised)[p][x];
                }
                const int* coefRow = carteCoef ? carteCoef[x] : nullptr;
                for (int y = y0; y < std::min(y0 + m, Side); ++y) {
                    int v[6];
                    int s = 0;
                    for (int p = 0; p < 6; ++p) {
                        v[p] = rows[p][y];
                        s += v[p];
                        raw[p] += v[p];
                    }
                    if (s == 0) {
                        if (zeroSums++ == 0)
                            firstZero = QPoint(x, y);
                        s = 1;
                    }
                    if (normalised && s < 65536) {
                        // The given planes hold value x 6000 / sum, truncated, wherever the sum fits 16 bits.
                        for (int p = 0; p < 6; ++p)
                            shifted[p] += normRows[p][y];
                    } else {
                        const double sum = s;
                        for (int p = 0; p < 6; ++p)
                            shifted[p] += int(double(v[p] * 6000) / sum); // exact: see exactQuotient
                    }
                    // Outside the tooth the coefficient is 0, and so is the shift.
                    const int coef = coefRow ? coefRow[y] : 0;
                    if (coef != 0 && shifting) {
                        const int* gumShift = shifts->of(coef);
                        for (int p = 0; p < 6; ++p)
                            shifted[p] -= gumShift[p];
                    }
                    ++count;
                }
            }
            int meanRaw[6], meanShifted[6];
            for (int p = 0; p < 6; ++p) {
                meanRaw[p] = int(raw[p] / count);
                meanShifted[p] = int(std::clamp<qint64>(
                    shifted[p] / count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
            }
            grid.at(x0 / m, y0 / m) = quint8(entries->best(meanRaw, meanShifted));
        }
    if (zeroSums > 0)
        qDebug().noquote() << QStringLiteral("Divisor is zero at pixel %1 %2 (%3 pixels of this picture)")
                                  .arg(firstZero.x())
                                  .arg(firstZero.y())
                                  .arg(zeroSums);
    smoothBlocks(grid.blocks, grid.nbAll, grid.nbFull, shades, 10);
    grid.write(maskZone);
    return true;
}

} // namespace shadematch
