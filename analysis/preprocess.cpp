#include "analysis/preprocess.h"

#include "analysis/colorimetry.h"

#include <QtGlobal>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace preprocess
{

LabTable::LabTable()
    : m_data(Size * Size * 3, 0)
    , m_cells(Size * Size)
    , m_rows(Size)
{
    for (int i = 0; i < Size * Size; ++i)
        m_cells[i] = m_data.data() + i * 3;
    for (int x = 0; x < Size; ++x)
        m_rows[x] = m_cells.data() + x * Size;
}

namespace
{

// 32-bit pictures are read and written through their scan lines; others are converted first.
bool is32Bit(const QImage& im)
{
    return im.format() == QImage::Format_RGB32 || im.format() == QImage::Format_ARGB32
        || im.format() == QImage::Format_ARGB32_Premultiplied;
}

void ensure32Bit(QImage* im)
{
    if (!is32Bit(*im))
        *im = im->convertToFormat(QImage::Format_RGB32);
}

QImage as32Bit(const QImage& im)
{
    return is32Bit(im) ? im : im.convertToFormat(QImage::Format_RGB32);
}

int saturateToInt(qint64 v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(v);
}

// Scratch space kept per thread: the steps run once per capture on pool threads, and fresh
// megabyte buffers would cost more in page faults than the work itself.
template <typename T> T* scratch(std::vector<T>& buffer, size_t n)
{
    if (buffer.size() < n)
        buffer.resize(n);
    return buffer.data();
}

// sum / div for every sum a window of 8-bit values can reach, when the table stays small.
class WindowMean
{
public:
    explicit WindowMean(qint64 div)
        : m_div(div)
    {
        if (div <= 1024) {
            static thread_local std::vector<quint8> table;
            static thread_local qint64 tableDiv = 0;
            if (tableDiv != div) {
                table.resize(size_t(255 * div + 1));
                for (qint64 v = 0; v <= 255 * div; ++v)
                    table[size_t(v)] = quint8(v / div);
                tableDiv = div;
            }
            m_table = table.data();
        }
    }
    int operator()(qint64 sum) const { return m_table ? m_table[sum] : int(sum / m_div); }

private:
    qint64 m_div;
    const quint8* m_table = nullptr;
};

// Sum of the window [-r, r] around index 0 of a line whose ends repeat: r copies of the first
// value, the values 0 .. min(r, n - 1), and the last value for the positions past the end.
template <typename Get> qint64 initialWindow(Get value, int n, qint64 r)
{
    qint64 sum = r * value(0);
    const int last = int(std::min<qint64>(r, n - 1));
    for (int k = 0; k <= last; ++k)
        sum += value(k);
    if (r > n - 1)
        sum += (r - (n - 1)) * value(n - 1);
    return sum;
}

} // namespace

void fastblur(QImage* img, int radius)
{
    if (!img || img->isNull() || radius < 1)
        return;
    ensure32Bit(img);
    const int w = img->width();
    const int h = img->height();
    const qint64 r = radius;
    const WindowMean mean(2 * r + 1);
    auto line = [img](int y) { return reinterpret_cast<QRgb*>(img->scanLine(y)); };

    // First pass, along y for every x at once: one running sum per column and channel.
    static thread_local std::vector<quint32> passBuffer;
    static thread_local std::vector<qint64> sumBuffer;
    quint32* pass = scratch(passBuffer, size_t(w) * h);
    qint64* sums = scratch(sumBuffer, size_t(w) * 3);
    for (int x = 0; x < w; ++x) {
        sums[3 * x] = initialWindow([&](int y) { return qRed(line(y)[x]); }, h, r);
        sums[3 * x + 1] = initialWindow([&](int y) { return qGreen(line(y)[x]); }, h, r);
        sums[3 * x + 2] = initialWindow([&](int y) { return qBlue(line(y)[x]); }, h, r);
    }
    for (int y = 0; y < h; ++y) {
        quint32* out = pass + size_t(y) * w;
        const QRgb* enter = line(int(std::min<qint64>(y + r + 1, h - 1)));
        const QRgb* leave = line(int(std::max<qint64>(y - r, 0)));
        for (int x = 0; x < w; ++x) {
            qint64* s = sums + 3 * x;
            out[x] = quint32(mean(s[0]) << 16 | mean(s[1]) << 8 | mean(s[2]));
            s[0] += qRed(enter[x]) - qRed(leave[x]);
            s[1] += qGreen(enter[x]) - qGreen(leave[x]);
            s[2] += qBlue(enter[x]) - qBlue(leave[x]);
        }
    }

    // Second pass, along x for each y, on the first pass's result.
    for (int y = 0; y < h; ++y) {
        const quint32* in = pass + size_t(y) * w;
        QRgb* out = line(y);
        qint64 sr = initialWindow([&](int x) { return int(in[x] >> 16); }, w, r);
        qint64 sg = initialWindow([&](int x) { return int(in[x] >> 8 & 255); }, w, r);
        qint64 sb = initialWindow([&](int x) { return int(in[x] & 255); }, w, r);
        for (int x = 0; x < w; ++x) {
            out[x] = qRgb(mean(sr), mean(sg), mean(sb));
            const quint32 e = in[std::min<qint64>(x + r + 1, w - 1)];
            const quint32 l = in[std::max<qint64>(x - r, 0)];
            sr += int(e >> 16) - int(l >> 16);
            sg += int(e >> 8 & 255) - int(l >> 8 & 255);
            sb += int(e & 255) - int(l & 255);
        }
    }
}

void deleteGradient(const QImage& im, quint8** zoneDetourage, int step)
{
    if (im.isNull() || !zoneDetourage)
        return;
    const QImage pic = as32Bit(im);
    const int w = std::min(pic.width(), Size);
    const int h = std::min(pic.height(), Size);

    // Grey values and strengths laid out by picture line: [y][x].
    static thread_local std::vector<int> greyBuffer, rowMaxBuffer, strengthBuffer;
    int* grey = scratch(greyBuffer, size_t(w) * h);
    qint64 sum = 0;
    int largest = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(pic.constScanLine(y));
        int* g = grey + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            g[x] = (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3;
            sum += g[x];
            largest = std::max(largest, g[x]);
        }
    }
    const int mean = int(sum / (qint64(w) * h));
    const int threshold = largest - mean / 2;

    // Brightest value of each 3 x 3 window, from the brightest of each three along x.
    int* rowMax = scratch(rowMaxBuffer, size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const int* g = grey + size_t(y) * w;
        int* m = rowMax + size_t(y) * w;
        for (int x = 1; x < w - 1; ++x)
            m[x] = std::max({ g[x - 1], g[x], g[x + 1] });
    }
    int* strength = scratch(strengthBuffer, size_t(w) * h);
    std::fill(strength, strength + size_t(w) * h, 0);
    int strongest = 0;
    for (int y = 1; y < h - 1; ++y) {
        const int* up = grey + size_t(y - 1) * w;
        const int* mid = grey + size_t(y) * w;
        const int* down = grey + size_t(y + 1) * w;
        const int* m0 = rowMax + size_t(y - 1) * w;
        const int* m1 = rowMax + size_t(y) * w;
        const int* m2 = rowMax + size_t(y + 1) * w;
        int* out = strength + size_t(y) * w;
        for (int x = 1; x < w - 1; ++x) {
            if (std::max({ m0[x], m1[x], m2[x] }) > threshold)
                continue; // a bright window has no edge strength
            // Gx: column x + 1 minus column x - 1; Gy: line y + 1 minus line y - 1; weights 1, 2, 1.
            const int gx = (up[x + 1] + 2 * mid[x + 1] + down[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + down[x - 1]);
            const int gy = (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
            const int st = int(std::sqrt(double(gx * gx + gy * gy)));
            out[x] = st;
            strongest = std::max(strongest, st);
        }
    }
    const qint64 limit = qint64(step) * strongest / 100;
    for (int y = 0; y < h; ++y) {
        const int* st = strength + size_t(y) * w;
        const int* g = grey + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            if (st[x] > limit && g[x] <= 109)
                zoneDetourage[x][y] = 0;
    }
}

uint calcul_puissance_2v4(uint A)
{
    // Beyond this A^2.4 no longer fits the result; the 64-bit steps below stay exact up to it.
    if (A > 10500)
        return std::numeric_limits<uint>::max();
    const quint64 x = quint64(A) * A * 1000;
    quint64 c = 45;
    quint64 next = c;
    for (;;) {
        const quint64 c4 = c * c * c * c;
        next = (x / c4 + 4 * c) / 5;
        const quint64 diff = next > c ? next - c : c - next;
        if (diff <= 1 || next == 0)
            break;
        c = next;
    }
    const quint64 r = next * A * A / 4;
    return r > std::numeric_limits<uint>::max() ? std::numeric_limits<uint>::max() : uint(r);
}

uint calcul_racine_cubique(uint A)
{
    quint64 c = 600;
    quint64 next = c;
    for (;;) {
        next = (A / (c * c) + 2 * c) / 3;
        const quint64 diff = next > c ? next - c : c - next;
        if (diff <= 1 || next == 0)
            break;
        c = next;
    }
    return uint(next);
}

namespace
{

uint linearise(uint v)
{
    if (v <= 10)
        return v * 4880;
    const uint a = ((v * 10000000u + 140250000u) / 2) / 1345125u;
    return calcul_puissance_2v4(a);
}

uint labFunction(uint t)
{
    if (t <= 13948200u)
        return (t / 1000 * 7787 + 217350000u) / 1353694u;
    return calcul_racine_cubique(t);
}

// X, Y and Z are whole multiples of 100000 and below 16384 of them for 8-bit channels, so the
// linearisation and the cube roots are looked up; the values are those of the Newton steps.
// Each channel's share of the three weighted sums is looked up too: with lin / 100 at most
// 157500, every sum stays below 2^32.
struct LabLookup {
    static constexpr uint Steps = 16384;
    std::array<uint, 256> lin {};
    std::array<uint, 256> xr {}, xg {}, xb {}, yr {}, yg {}, yb {}, zr {}, zg {}, zb {};
    std::vector<quint16> f; // at most about 1180: half the cache lines of full words
    LabLookup()
        : f(Steps)
    {
        for (uint v = 0; v < 256; ++v) {
            lin[v] = linearise(v);
            const uint c = lin[v] / 100;
            xr[v] = 4124 * c;
            xg[v] = 3576 * c;
            xb[v] = 1805 * c;
            yr[v] = 2126 * c;
            yg[v] = 7152 * c;
            yb[v] = 722 * c;
            zr[v] = 193 * c;
            zg[v] = 1192 * c;
            zb[v] = 9505 * c;
        }
        for (uint q = 0; q < Steps; ++q)
            f[q] = quint16(labFunction(q * 100000u));
    }
    uint fOf(uint q) const { return q < Steps ? f[q] : labFunction(q * 100000u); }

    // About 1163 x L*, a*, b* of 8-bit channels (each 0 .. 255).
    void lab8(uint R, uint G, uint B, int* L, int* a, int* b) const
    {
        const uint qx = (xr[R] + xg[G] + xb[B]) / 94811;
        const uint qy = (yr[R] + yg[G] + yb[B]) / 100000;
        const uint qz = ((zr[R] + zg[G] + zb[B]) / 8) / 13413;
        // For 8-bit channels every quotient is below Steps.
        const int fx = int(f[qx]);
        const int fy = int(f[qy]);
        const int fz = int(f[qz]);
        *L = 116 * fy - 18608;
        *a = 500 * (fx - fy);
        *b = 200 * (fy - fz);
    }
};

const LabLookup& labLookup()
{
    static const LabLookup table;
    return table;
}

} // namespace

void RGB2LAB(uint R, uint G, uint B, int* L, int* a, int* b)
{
    int l = 0, aa = 0, bb = 0;
    labLookup().lab8(std::min(R, 255u), std::min(G, 255u), std::min(B, 255u), &l, &aa, &bb);
    if (L)
        *L = l;
    if (a)
        *a = aa;
    if (b)
        *b = bb;
}

void labTableFromPicture(const QImage& picture, int*** lab)
{
    if (picture.isNull() || !lab)
        return;
    const QImage pic = as32Bit(picture);
    const int w = std::min(pic.width(), Size);
    const int h = std::min(pic.height(), Size);
    const LabLookup& t = labLookup();
    // Row by row of the table, each written along y; a row reads one column of the picture, and
    // the picture's lines stay cached from one column to the next.
    const QRgb* lines[Size];
    for (int y = 0; y < h; ++y)
        lines[y] = reinterpret_cast<const QRgb*>(pic.constScanLine(y));
    for (int x = 0; x < w; ++x) {
        int** row = lab[x];
        for (int y = 0; y < h; ++y) {
            const QRgb p = lines[y][x];
            int l, aa, bb;
            t.lab8(uint(qRed(p)), uint(qGreen(p)), uint(qBlue(p)), &l, &aa, &bb);
            int* cell = row[y];
            cell[0] = l * 10 / 1163;
            cell[1] = aa * 10 / 1163;
            cell[2] = bb * 10 / 1163;
        }
    }
}

void deleteGenciveAndDarkFromPicture(int*** lab, quint8** zoneDetourage, quint8** zoneGencive)
{
    if (!lab || !zoneDetourage || !zoneGencive)
        return;
    qint64 sum = 0;
    int largest = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const int a = lab[x][y][1];
            sum += a;
            largest = std::max(largest, a);
        }
    const qint64 mean = sum / (Size * Size);
    const qint64 threshold = (mean + (largest - mean) / 2) * 850 / 1000;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const int* c = lab[x][y];
            if (qint64(c[1]) * 120 >= qint64(c[2]) * 100 && c[1] > threshold && c[0] > 100) {
                zoneDetourage[x][y] = 0;
                zoneGencive[x][y] = 0;
            }
            if (c[0] < 100)
                zoneDetourage[x][y] = 0;
        }
}

void dilatationFast(quint8 (*Imagebinary)[Size], int h, int w, int diam)
{
    if (!Imagebinary)
        return;
    h = std::clamp(h, 0, Size);
    w = std::clamp(w, 0, Size);
    const int R = std::min(std::max(diam, 2), std::min(h, w) / 3);
    const int e = R / 2;
    if (e <= 0)
        return;
    // Each change of value along y at (x, y) clears rows x - e .. x + e - 1 and positions
    // y - e - 1 .. y + e - 2: pixel (i, j) is cleared when a change lies in rows i - e + 1 .. i + e
    // and positions j - e + 2 .. j + e + 1. Counted with a summed-area table of the changes.
    const int n = Size + 1;
    static thread_local std::vector<int> satBuffer;
    int* sat = scratch(satBuffer, size_t(n) * n);
    std::fill(sat, sat + n, 0);
    for (int i = 0; i < n; ++i)
        sat[size_t(i) * n] = 0;
    auto at = [&](int i, int j) -> int& { return sat[size_t(i) * n + j]; };
    const int yLast = std::min(h - R, w - 1);
    for (int x = 0; x < Size; ++x) {
        int rowSum = 0;
        for (int y = 0; y < Size; ++y) {
            if (x >= R && x <= h - R - 1 && y >= R + 1 && y <= yLast && Imagebinary[x][y] != Imagebinary[x][y - 1])
                ++rowSum;
            at(x + 1, y + 1) = at(x, y + 1) + rowSum;
        }
    }
    auto count = [&](int x0, int x1, int y0, int y1) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, Size - 1);
        y1 = std::min(y1, Size - 1);
        if (x0 > x1 || y0 > y1)
            return 0;
        return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
    };
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            if (count(i - e + 1, i + e, j - e + 2, j + e + 1) > 0)
                Imagebinary[i][j] = 0;
}

namespace
{

// The display correction of one pixel, each channel clamped to 0 .. 255000.
inline void correctPixel(QRgb p, int* rc, int* gc, int* bc)
{
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    *rc = std::clamp(1500 * r - 460 * g + 40 * b + 4160, 0, 255000);
    *gc = std::clamp(1150 * g - 190 * r - 80 * b + 3860, 0, 255000);
    *bc = std::clamp(2300 * b - 150 * r - 1220 * g + 3070, 0, 255000);
}

#ifdef __SSE2__
// Four pixels at a time. A pixel word holds A R G B from the high byte down: masked, it gives the
// 16-bit pairs (B, R) and (G, 1), and one multiply-add of each pair with the pair of weights
// gives a channel's correction before clamping.
struct CorrectionLanes {
    static __m128i pair(int low, int high) { return _mm_set1_epi32(int(quint32(quint16(low)) | quint32(high) << 16)); }
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i one = _mm_set1_epi32(0x10000);
    const __m128i redBR = pair(40, 1500), redG1 = pair(-460, 4160);
    const __m128i greenBR = pair(-80, -190), greenG1 = pair(1150, 3860);
    const __m128i blueBR = pair(2300, -150), blueG1 = pair(-1220, 3070);

    void correct(__m128i px, __m128i* r, __m128i* g, __m128i* b) const
    {
        const __m128i br = _mm_and_si128(px, lowBytes);
        const __m128i g1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(px, 8), byte), one);
        *r = _mm_add_epi32(_mm_madd_epi16(br, redBR), _mm_madd_epi16(g1, redG1));
        *g = _mm_add_epi32(_mm_madd_epi16(br, greenBR), _mm_madd_epi16(g1, greenG1));
        *b = _mm_add_epi32(_mm_madd_epi16(br, blueBR), _mm_madd_epi16(g1, blueG1));
    }
};

inline __m128i maxLanes(__m128i a, __m128i b)
{
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

// v clamped to 0 .. limit, times 255, divided by multiply and shift (v x 255 x m below 2^64).
inline __m128i scaledLanes(__m128i v, __m128i limit, __m128i multiplier, __m128i shift)
{
    v = _mm_andnot_si128(_mm_srai_epi32(v, 31), v); // negative values become 0
    const __m128i over = _mm_cmpgt_epi32(v, limit);
    v = _mm_or_si128(_mm_and_si128(over, limit), _mm_andnot_si128(over, v));
    v = _mm_sub_epi32(_mm_slli_epi32(v, 8), v);
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(v, multiplier), shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), multiplier), shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}
#endif

} // namespace

void ApplyCCM(QImage* im)
{
    if (!im || im->isNull())
        return;
    ensure32Bit(im);
    const int w = im->width();
    const int h = im->height();
    // Two passes that both compute the correction: cheaper than keeping it for every pixel. The
    // largest clamped value is the clamped largest value, so the first pass leaves out the clamps.
    int largest = std::numeric_limits<int>::min();
#ifdef __SSE2__
    const CorrectionLanes lanes;
    const int vectorEnd = w - w % 4;
#else
    const int vectorEnd = 0;
#endif
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(im->constScanLine(y));
        int lineLargest = std::numeric_limits<int>::min();
#ifdef __SSE2__
        __m128i most = _mm_set1_epi32(std::numeric_limits<int>::min());
        for (int x = 0; x < vectorEnd; x += 4) {
            __m128i r, g, b;
            lanes.correct(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)), &r, &g, &b);
            most = maxLanes(most, maxLanes(r, maxLanes(g, b)));
        }
        int mostLanes[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mostLanes), most);
        lineLargest = std::max({ mostLanes[0], mostLanes[1], mostLanes[2], mostLanes[3] });
#endif
        for (int x = vectorEnd; x < w; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            lineLargest = std::max(lineLargest, 1500 * r - 460 * g + 40 * b + 4160);
            lineLargest = std::max(lineLargest, 1150 * g - 190 * r - 80 * b + 3860);
            lineLargest = std::max(lineLargest, 2300 * b - 150 * r - 1220 * g + 3070);
        }
        largest = std::max(largest, lineLargest);
    }
    largest = std::clamp(largest, 0, 255000);
    if (largest == 0)
        return;
    // Every numerator (a corrected channel times 255) is below 2^26.
    const InvariantDivisor byLargest(quint32(largest), 26);
#ifdef __SSE2__
    const __m128i limit = _mm_set1_epi32(255000);
    const __m128i multiplier = _mm_set1_epi32(int(byLargest.multiplier())); // below 2^27
    const __m128i shift = _mm_cvtsi32_si128(byLargest.shift());
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
#endif
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(im->scanLine(y));
#ifdef __SSE2__
        for (int x = 0; x < vectorEnd; x += 4) {
            __m128i r, g, b;
            lanes.correct(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)), &r, &g, &b);
            r = scaledLanes(r, limit, multiplier, shift);
            g = scaledLanes(g, limit, multiplier, shift);
            b = scaledLanes(b, limit, multiplier, shift);
            const __m128i px
                = _mm_or_si128(_mm_or_si128(opaque, _mm_slli_epi32(r, 16)), _mm_or_si128(_mm_slli_epi32(g, 8), b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), px);
        }
#endif
        for (int x = vectorEnd; x < w; ++x) {
            int rc, gc, bc;
            correctPixel(line[x], &rc, &gc, &bc);
            line[x] = qRgb(int(byLargest(quint32(rc) * 255)), int(byLargest(quint32(gc) * 255)),
                int(byLargest(quint32(bc) * 255)));
        }
    }
}

QVector<int> gumMeans(const QList<quint16**>& lambdas, quint8** mask, int minPixels)
{
    if (lambdas.size() < Planes || !mask)
        return {};
    return planeStats(lambdas, nullptr, mask).gumMeans(minPixels);
}

QVector<QPoint> cleanIsolatedPoints(const QVector<QPoint>& points, int passes)
{
    QVector<QPoint> list = points;
    // All zero between calls: every mark set below is cleared again in the same pass.
    static thread_local CaptureTable<quint8> occupied;
    for (int pass = 0; pass < passes; ++pass) {
        for (const QPoint& p : list)
            occupied[p.x()][p.y()] = 1;
        QVector<QPoint> kept;
        kept.reserve(list.size());
        for (const QPoint& p : list) {
            int neighbours = 0;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const int nx = p.x() + dx, ny = p.y() + dy;
                    if ((dx || dy) && nx >= 0 && nx < Size && ny >= 0 && ny < Size && occupied[nx][ny])
                        ++neighbours;
                }
            if (neighbours >= 2)
                kept.append(p);
        }
        for (const QPoint& p : list)
            occupied[p.x()][p.y()] = 0;
        if (kept.isEmpty())
            break; // dropping every point would leave no seed: keep the list as it is
        list = kept;
    }
    return list;
}

QVector<int> PlaneStats::gumMeans(int minPixels) const
{
    if (gumPixels < minPixels || gumPixels == 0)
        return {};
    QVector<int> means(Planes);
    for (int p = 0; p < Planes; ++p)
        means[p] = int(gum[p] / gumPixels);
    return means;
}

qint64 PlaneStats::toothRatio() const
{
    if (toothPixels > 0 && toothRed / toothPixels > 0)
        return (toothMean / toothPixels) * 1000 / (toothRed / toothPixels);
    return 0;
}

PlaneStats planeStats(
    const QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive, const QList<quint16**>* normaliseFrom)
{
    PlaneStats st;
    if (lambdas.size() < Planes || (normaliseFrom && normaliseFrom->size() < Planes))
        return st;
    for (int x = 0; x < Size; ++x) {
        quint16* rows[Planes];
        for (int p = 0; p < Planes; ++p)
            rows[p] = lambdas[p][x];
        if (normaliseFrom) {
            const quint16* from[Planes];
            for (int p = 0; p < Planes; ++p)
                from[p] = (*normaliseFrom)[p][x];
            normaliseRow(from, rows, Size);
        }
        if (maskGencive) {
            const quint8* gumRow = maskGencive[x];
            for (int y = 0; y < Size; ++y) {
                if (gumRow[y] != 0)
                    continue;
                for (int p = 0; p < Planes; ++p)
                    st.gum[p] += rows[p][y];
                ++st.gumPixels;
            }
        }
        if (maskDent) {
            const quint8* toothRow = maskDent[x];
            for (int y = 0; y < Size; ++y) {
                if (toothRow[y] != 255)
                    continue;
                int sum = 0;
                for (int p = 0; p < Planes; ++p)
                    sum += rows[p][y];
                st.toothMean += sum / 6;
                st.toothRed += (rows[4][y] + rows[5][y]) / 2;
                ++st.toothPixels;
            }
        }
    }
    return st;
}

namespace
{

QVector<QPoint> gumSidePointsOf(
    const QList<quint16**>& lambdas, qint64 ratio, quint8** maskGencive, const QVector<QPoint>& contour)
{
    // The gum grown by 40 pixels: only contour points next to it can be on the gum side.
    static thread_local std::vector<quint8> grownBuffer;
    auto grownRows = reinterpret_cast<quint8(*)[Size]>(scratch(grownBuffer, Size * Size));
    for (int x = 0; x < Size; ++x)
        std::copy(maskGencive[x], maskGencive[x] + Size, grownRows[x]);
    dilatationFast(grownRows, Size, Size, 40);

    QVector<QPoint> list;
    for (const QPoint& pt : contour) {
        const int x = pt.x(), y = pt.y();
        if (x < 0 || x >= Size || y < 0 || y >= Size)
            continue;
        int s = 0;
        for (int p = 0; p < Planes; ++p)
            s += lambdas[p][x][y];
        const qint64 m = s / 6;
        const qint64 d = lambdas[4][x][y] ? lambdas[4][x][y] : 1;
        const bool candidate = ratio <= 0 || (m * 1000 / d) * 1000 / ratio < 900;
        if (candidate && grownRows[x][y] == 0 && list.size() < 2000)
            list.append(pt);
    }
    return cleanIsolatedPoints(list, 10);
}

} // namespace

QVector<QPoint> gumSidePoints(
    const QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive, const QVector<QPoint>& contour)
{
    if (lambdas.size() < Planes || !maskDent || !maskGencive)
        return {};
    return gumSidePointsOf(lambdas, planeStats(lambdas, maskDent, nullptr).toothRatio(), maskGencive, contour);
}

namespace
{

// One row of a chamfer pass. The row's pixels are visited in order (y ascending, or descending
// when backward) and each offers its value at its visit, d, plus 3 to both sides and to the
// same position of the following row, and plus 4 to the two diagonal positions there. As the
// visits run in order, a pixel's value at its visit is the least of its value before the row and
// the visit value of the pixel before it plus 3: one running scan. After the row it has also
// taken the offer of the pixel after it; the following row takes the three offers from above.
// d has a slot before and after the row's h values, which stay Unreached.
void chamferRow(int* __restrict here, int* __restrict next, int* __restrict d, int h, bool forward, int unreached)
{
    if (forward) {
        int previous = unreached;
        for (int y = 0; y < h; ++y) {
            previous = std::min(here[y], previous + 3);
            d[y] = previous;
        }
    } else {
        int previous = unreached;
        for (int y = h - 1; y >= 0; --y) {
            previous = std::min(here[y], previous + 3);
            d[y] = previous;
        }
    }
    // The pixel visited after y: y + 1 forward, y - 1 backward.
    const int after = forward ? 1 : -1;
    for (int y = 0; y < h; ++y)
        here[y] = std::min(d[y], d[y + after] + 3);
    for (int y = 0; y < h; ++y)
        next[y] = std::min({ next[y], d[y] + 3, d[y - 1] + 4, d[y + 1] + 4 });
}

} // namespace

void chamferDistance(int (*map)[Size], int w, int h)
{
    w = std::clamp(w, 0, Size);
    h = std::clamp(h, 0, Size);
    if (!map || w == 0 || h == 0)
        return;
    // On a copy with a row before and after, so that no offer needs a bounds check: those rows
    // take offers but never make one. An unreached pixel holds Unreached; its offers
    // (Unreached + 3 or 4) are taken by nobody, as an unreached pixel makes none, and every
    // offer of a reached pixel is below it.
    constexpr int Unreached = 1 << 28;
    static thread_local std::vector<int> paddedBuffer;
    paddedBuffer.assign(size_t(w + 2) * size_t(h), Unreached);
    auto row = [&](int x) { return paddedBuffer.data() + size_t(x + 1) * h; };
    for (int x = 0; x < w; ++x) {
        const int* in = map[x];
        int* out = row(x);
        for (int y = 0; y < h; ++y)
            out[y] = in[y] < 0 ? Unreached : std::min(in[y], Unreached);
    }
    int visitBuffer[Size + 2];
    std::fill(std::begin(visitBuffer), std::end(visitBuffer), Unreached);
    int* visit = visitBuffer + 1;
    for (int x = 0; x < w; ++x)
        chamferRow(row(x), row(x + 1), visit, h, true, Unreached);
    for (int x = w - 1; x >= 0; --x)
        chamferRow(row(x), row(x - 1), visit, h, false, Unreached);
    for (int x = 0; x < w; ++x) {
        const int* in = row(x);
        int* out = map[x];
        for (int y = 0; y < h; ++y)
            if (in[y] != Unreached)
                out[y] = in[y];
    }
}

void gumDistanceMap(const QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive,
    const QVector<QPoint>& contour, const QVector<int>& vecteurGencive, int (*carte)[Size])
{
    const qint64 ratio = lambdas.size() >= Planes && maskDent ? planeStats(lambdas, maskDent, nullptr).toothRatio() : 0;
    gumDistanceMap(lambdas, ratio, maskDent, maskGencive, contour, vecteurGencive, carte);
}

void gumDistanceMap(const QList<quint16**>& lambdas, qint64 toothRatio, quint8** maskDent, quint8** maskGencive,
    const QVector<QPoint>& contour, const QVector<int>& vecteurGencive, int (*carte)[Size])
{
    if (!carte)
        return;
    if (vecteurGencive.isEmpty() || lambdas.size() < Planes || !maskDent || !maskGencive) {
        for (int x = 0; x < Size; ++x)
            std::fill(carte[x], carte[x] + Size, 0);
        return;
    }
    for (int x = 0; x < Size; ++x)
        std::fill(carte[x], carte[x] + Size, -1);
    for (const QPoint& p : gumSidePointsOf(lambdas, toothRatio, maskGencive, contour))
        carte[p.x()][p.y()] = 0;

    chamferDistance(carte, Size, Size);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            carte[x][y] = maskDent[x][y] ? carte[x][y] / 3 : 0;
}

GumShift::GumShift(const int* vecteurGencive)
{
    if (!vecteurGencive)
        return;
    qint64 sum = 0;
    for (int p = 0; p < Planes; ++p)
        sum += vecteurGencive[p];
    if (sum == 0)
        return;
    const qint64 mean = sum / 6;
    qint64 h = std::numeric_limits<qint64>::min();
    for (int p = 0; p < Planes; ++p) {
        m_centred[p] = vecteurGencive[p] - mean;
        h = std::max(h, m_centred[p]);
    }
    m_h = h;
}

void traitement_decalage_courbe_gencive(int coef, const int* vecteurGencive, int* out)
{
    if (out)
        GumShift(vecteurGencive).apply(coef, out);
}

QString reveseString(const QString& text)
{
    QString reversed = text;
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

} // namespace preprocess

using preprocess::exactQuotient;
using preprocess::Planes;
using preprocess::Size;

void scaleVecteurGencive(int coef, const int* vecteurGencive, int moyenne, int* out)
{
    if (!out)
        return;
    std::fill(out, out + Planes, 0);
    if (!vecteurGencive)
        return;
    qint64 sum = 0;
    for (int p = 0; p < Planes; ++p)
        sum += vecteurGencive[p];
    const qint64 mean = sum / 6;
    if (sum == 0 || mean == 0)
        return;
    qint64 h = std::numeric_limits<qint64>::min();
    for (int p = 0; p < Planes; ++p)
        h = std::max(h, vecteurGencive[p] - mean);
    if (h == 0)
        return;
    for (int p = 0; p < Planes; ++p) {
        const qint64 product = qint64(coef) * (vecteurGencive[p] - mean);
        const double v = double(product) * (double(moyenne) / double(mean)) / double(h) / 1000.0;
        out[p] = std::isfinite(v)
            ? int(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())))
            : 0;
    }
}

namespace
{

// One smoothing pass over the pixels of rows x0..x1 and positions y0..y1 (clamped to the inside
// of the frame), each from the values before the pass.
void smoothRegion(quint16** plane, int x0, int x1, int y0, int y1)
{
    x0 = std::max(x0, 1);
    x1 = std::min(x1, Size - 2);
    y0 = std::max(y0, 1);
    y1 = std::min(y1, Size - 2);
    if (x0 > x1 || y0 > y1)
        return;
    quint16 rowsBefore[2][Size]; // rows x - 1 and x as they were before the pass
    quint16* previous = rowsBefore[0];
    quint16* current = rowsBefore[1];
    std::copy(plane[x0 - 1] + y0, plane[x0 - 1] + y1 + 1, previous + y0);
    for (int x = x0; x <= x1; ++x) {
        std::copy(plane[x] + y0 - 1, plane[x] + y1 + 2, current + y0 - 1);
        const quint16* __restrict before = previous;
        const quint16* __restrict here = current;
        const quint16* __restrict next = plane[x + 1];
        quint16* __restrict out = plane[x];
        for (int y = y0; y <= y1; ++y)
            out[y] = quint16((before[y] + here[y - 1] + here[y + 1] + next[y] + here[y]) / 5);
        std::swap(previous, current);
    }
}

} // namespace

void lissagePlan(quint16** plane)
{
    if (plane)
        smoothRegion(plane, 1, Size - 2, 1, Size - 2);
}

void computeCarteCoef(quint8** mask, const int* vecteurGencive, QList<quint16**>* lambdas, int** carteCoef)
{
    if (!carteCoef)
        return;
    for (int x = 0; x < Size; ++x)
        std::fill(carteCoef[x], carteCoef[x] + Size, 0);
    if (!mask || !vecteurGencive || !lambdas || lambdas->size() < Planes)
        return;
    qint64 gumSum = 0;
    for (int p = 0; p < Planes; ++p)
        gumSum += vecteurGencive[p];
    if (gumSum == 0)
        return;

    // Only the tooth's pixels are read after the two smoothing passes: each pass needs one more
    // pixel around what the next one reads, so the copies cover the tooth's box and two more.
    int x0 = Size, x1 = -1, y0 = Size, y1 = -1;
    for (int x = 0; x < Size; ++x) {
        const quint8* row = mask[x];
        const int first = int(std::find(row, row + Size, quint8(255)) - row);
        if (first == Size)
            continue;
        int last = Size - 1;
        while (row[last] != 255)
            --last;
        x0 = std::min(x0, x);
        x1 = x;
        y0 = std::min(y0, first);
        y1 = std::max(y1, last);
    }
    if (x1 < 0)
        return;

    const int used[4] = { 0, 1, 4, 5 };
    static thread_local CaptureTable<quint16> smooth[4];
    static thread_local CaptureTable<qint64> ratios;
    const int cx0 = std::max(x0 - 2, 0), cx1 = std::min(x1 + 2, Size - 1);
    const int cy0 = std::max(y0 - 2, 0), cy1 = std::min(y1 + 2, Size - 1);
    for (int i = 0; i < 4; ++i) {
        quint16** src = lambdas->at(used[i]);
        for (int x = cx0; x <= cx1; ++x)
            std::copy(src[x] + cy0, src[x] + cy1 + 1, smooth[i][x] + cy0);
        smoothRegion(smooth[i].rows(), x0 - 1, x1 + 1, y0 - 1, y1 + 1);
        smoothRegion(smooth[i].rows(), x0, x1, y0, y1);
    }
    auto ratioAt = [&](int x, int y) -> qint64 {
        qint64 d = qint64(smooth[0][x][y]) + smooth[1][x][y];
        if (d == 0)
            d = 1;
        return exactQuotient((qint64(smooth[2][x][y]) + smooth[3][x][y]) * 1000, d);
    };
    qint64 sum = 0, count = 0;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (mask[x][y] == 255) {
                ratios[x][y] = ratioAt(x, y);
                sum += ratios[x][y];
                ++count;
            }
    const qint64 offset = (sum / count) * 920 / 1000;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (mask[x][y] == 255)
                carteCoef[x][y] = preprocess::saturateToInt(std::max<qint64>(0, ratios[x][y] - offset) * 255);
}

void computeVecteurGencive(int* out, QList<quint16**>* lambdas, quint8** mask)
{
    if (!out)
        return;
    std::fill(out, out + Planes, 0);
    if (!lambdas)
        return;
    const QVector<int> means = preprocess::gumMeans(*lambdas, mask, preprocess::MinGumPixels + 1);
    for (int p = 0; p < means.size(); ++p)
        out[p] = means[p];
}
