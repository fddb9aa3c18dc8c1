#include "analysis/preprocess.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace preprocess {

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

PlaneSet::PlaneSet()
{
    m_planes.reserve(Planes);
    for (int p = 0; p < Planes; ++p)
        m_planes.emplace_back(0);
    for (int p = 0; p < Planes; ++p)
        m_list.append(m_planes[p].rows());
}

namespace {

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

// Sum of src[clamp(k)] for k in [from, to] with clamp to [0, n - 1], in O(1) from prefix sums.
struct ClampedLine {
    std::vector<qint64> prefix; // prefix[i] = sum of src[0 .. i - 1]

    void build(const int* src, int n)
    {
        prefix.assign(n + 1, 0);
        for (int i = 0; i < n; ++i)
            prefix[i + 1] = prefix[i] + src[i];
    }
    qint64 sum(const int* src, int n, qint64 from, qint64 to) const
    {
        qint64 total = 0;
        if (from < 0) { // repeated first value
            const qint64 last = std::min<qint64>(to, -1);
            total += (last - from + 1) * src[0];
            from = 0;
        }
        if (to > n - 1) { // repeated last value
            const qint64 first = std::max<qint64>(from, n);
            total += (to - first + 1) * src[n - 1];
            to = n - 1;
        }
        if (from <= to)
            total += prefix[to + 1] - prefix[from];
        return total;
    }
};

// One blur pass over a line of n values: out[i] = mean of the window [i - r, i + r].
void blurLine(const int* src, int* out, int n, int radius, ClampedLine& line)
{
    line.build(src, n);
    const qint64 div = 2 * qint64(radius) + 1;
    qint64 sum = line.sum(src, n, -qint64(radius), radius);
    for (int i = 0; i < n; ++i) {
        out[i] = int(sum / div);
        const qint64 enter = std::min<qint64>(qint64(i) + radius + 1, n - 1);
        const qint64 leave = std::max<qint64>(qint64(i) - radius, 0);
        sum += src[enter] - src[leave];
    }
}

} // namespace

void fastblur(QImage* img, int radius)
{
    if (!img || img->isNull() || radius < 1)
        return;
    ensure32Bit(img);
    const int w = img->width();
    const int h = img->height();
    std::vector<QRgb*> lines(h);
    for (int y = 0; y < h; ++y)
        lines[y] = reinterpret_cast<QRgb*>(img->scanLine(y));

    // Channels laid out [channel][x][y] for the first pass (along y for each x).
    std::vector<int> chan(3 * size_t(w) * h);
    std::vector<int> pass1(3 * size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = lines[y][x];
            chan[(0 * size_t(w) + x) * h + y] = qRed(p);
            chan[(1 * size_t(w) + x) * h + y] = qGreen(p);
            chan[(2 * size_t(w) + x) * h + y] = qBlue(p);
        }
    }
    ClampedLine line;
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < w; ++x) {
            const size_t off = (c * size_t(w) + x) * h;
            blurLine(chan.data() + off, pass1.data() + off, h, radius, line);
        }

    // Second pass along x for each y, on the first pass's result.
    std::vector<int> src(w), out(w);
    std::vector<int> result(3 * size_t(w));
    for (int y = 0; y < h; ++y) {
        for (int c = 0; c < 3; ++c) {
            for (int x = 0; x < w; ++x)
                src[x] = pass1[(c * size_t(w) + x) * h + y];
            blurLine(src.data(), out.data(), w, radius, line);
            std::copy(out.begin(), out.end(), result.begin() + c * w);
        }
        for (int x = 0; x < w; ++x)
            lines[y][x] = qRgb(result[x], result[w + x], result[2 * w + x]);
    }
}

void deleteGradient(const QImage& im, quint8** zoneDetourage, int step)
{
    if (im.isNull() || !zoneDetourage)
        return;
    const QImage pic = as32Bit(im);
    const int w = std::min(pic.width(), Size);
    const int h = std::min(pic.height(), Size);

    Table<int> grey;
    qint64 sum = 0;
    int largest = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(pic.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int g = (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3;
            grey[x][y] = g;
            sum += g;
            largest = std::max(largest, g);
        }
    }
    const int mean = int(sum / (qint64(w) * h));
    const int threshold = largest - mean / 2;

    Table<int> strength(0);
    int strongest = 0;
    for (int x = 1; x < w - 1; ++x) {
        for (int y = 1; y < h - 1; ++y) {
            bool dark = true;
            for (int dx = -1; dx <= 1 && dark; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (grey[x + dx][y + dy] > threshold) {
                        dark = false;
                        break;
                    }
            if (!dark)
                continue;
            const int gx = (grey[x + 1][y - 1] + 2 * grey[x + 1][y] + grey[x + 1][y + 1])
                - (grey[x - 1][y - 1] + 2 * grey[x - 1][y] + grey[x - 1][y + 1]);
            const int gy = (grey[x - 1][y + 1] + 2 * grey[x][y + 1] + grey[x + 1][y + 1])
                - (grey[x - 1][y - 1] + 2 * grey[x][y - 1] + grey[x + 1][y - 1]);
            const int s = int(std::sqrt(double(gx) * gx + double(gy) * gy));
            strength[x][y] = s;
            strongest = std::max(strongest, s);
        }
    }
    const qint64 limit = qint64(step) * strongest / 100;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (strength[x][y] > limit && grey[x][y] <= 109)
                zoneDetourage[x][y] = 0;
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

namespace {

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
struct LabLookup {
    static constexpr uint Steps = 16384;
    std::array<uint, 256> lin {};
    std::vector<uint> f;
    LabLookup()
        : f(Steps)
    {
        for (uint v = 0; v < 256; ++v)
            lin[v] = linearise(v);
        for (uint q = 0; q < Steps; ++q)
            f[q] = labFunction(q * 100000u);
    }
    uint fOf(uint q) const { return q < Steps ? f[q] : labFunction(q * 100000u); }
};

const LabLookup& labLookup()
{
    static const LabLookup table;
    return table;
}

} // namespace

void RGB2LAB(uint R, uint G, uint B, int* L, int* a, int* b)
{
    const LabLookup& t = labLookup();
    const uint r = t.lin[std::min(R, 255u)] / 100;
    const uint g = t.lin[std::min(G, 255u)] / 100;
    const uint bl = t.lin[std::min(B, 255u)] / 100;
    const uint qx = (4124 * r + 3576 * g + 1805 * bl) / 94811;
    const uint qy = (2126 * r + 7152 * g + 722 * bl) / 100000;
    const uint qz = ((193 * r + 1192 * g + 9505 * bl) / 8) / 13413;
    const int fx = int(t.fOf(qx));
    const int fy = int(t.fOf(qy));
    const int fz = int(t.fOf(qz));
    if (L)
        *L = 116 * fy - 18608;
    if (a)
        *a = 500 * (fx - fy);
    if (b)
        *b = 200 * (fy - fz);
}

void labTableFromPicture(const QImage& picture, int*** lab)
{
    if (picture.isNull() || !lab)
        return;
    const QImage pic = as32Bit(picture);
    const int w = std::min(pic.width(), Size);
    const int h = std::min(pic.height(), Size);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(pic.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            int l = 0, aa = 0, bb = 0;
            RGB2LAB(uint(qRed(line[x])), uint(qGreen(line[x])), uint(qBlue(line[x])), &l, &aa, &bb);
            int* cell = lab[x][y];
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
    std::vector<int> sat(size_t(n) * n, 0);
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

void ApplyCCM(QImage* im)
{
    if (!im || im->isNull())
        return;
    ensure32Bit(im);
    const int w = im->width();
    const int h = im->height();
    std::vector<int> corrected(3 * size_t(w) * h);
    int largest = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(im->constScanLine(y));
        int* out = corrected.data() + 3 * size_t(w) * y;
        for (int x = 0; x < w; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            const int rc = std::clamp(1500 * r - 460 * g + 40 * b + 4160, 0, 255000);
            const int gc = std::clamp(1150 * g - 190 * r - 80 * b + 3860, 0, 255000);
            const int bc = std::clamp(2300 * b - 150 * r - 1220 * g + 3070, 0, 255000);
            out[3 * x] = rc;
            out[3 * x + 1] = gc;
            out[3 * x + 2] = bc;
            largest = std::max({ largest, rc, gc, bc });
        }
    }
    if (largest == 0)
        return;
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(im->scanLine(y));
        const int* in = corrected.data() + 3 * size_t(w) * y;
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(in[3 * x] * 255 / largest, in[3 * x + 1] * 255 / largest, in[3 * x + 2] * 255 / largest);
    }
}

QVector<int> gumMeans(const QList<quint16**>& lambdas, quint8** mask, int minPixels)
{
    if (lambdas.size() < Planes || !mask)
        return {};
    qint64 sums[Planes] = {};
    qint64 n = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            if (mask[x][y] != 0)
                continue;
            for (int p = 0; p < Planes; ++p)
                sums[p] += lambdas[p][x][y];
            ++n;
        }
    if (n < minPixels || n == 0)
        return {};
    QVector<int> means(Planes);
    for (int p = 0; p < Planes; ++p)
        means[p] = int(sums[p] / n);
    return means;
}

QVector<QPoint> cleanIsolatedPoints(const QVector<QPoint>& points, int passes)
{
    QVector<QPoint> list = points;
    Table<quint8> occupied(0);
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

QVector<QPoint> gumSidePoints(const QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive,
                              const QVector<QPoint>& contour)
{
    if (lambdas.size() < Planes || !maskDent || !maskGencive)
        return {};
    qint64 sumMean = 0, sumRed = 0, n = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            if (maskDent[x][y] != 255)
                continue;
            int s = 0;
            for (int p = 0; p < Planes; ++p)
                s += lambdas[p][x][y];
            sumMean += s / 6;
            sumRed += (lambdas[4][x][y] + lambdas[5][x][y]) / 2;
            ++n;
        }
    qint64 ratio = 0;
    if (n > 0 && sumRed / n > 0)
        ratio = (sumMean / n) * 1000 / (sumRed / n);

    // The gum grown by 40 pixels: only contour points next to it can be on the gum side.
    std::vector<quint8> grown(Size * Size);
    auto grownRows = reinterpret_cast<quint8(*)[Size]>(grown.data());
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

void gumDistanceMap(const QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive,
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
    for (const QPoint& p : gumSidePoints(lambdas, maskDent, maskGencive, contour))
        carte[p.x()][p.y()] = 0;

    auto offer = [carte](int x, int y, int v) {
        int& c = carte[x][y];
        if (c < 0 || c > v)
            c = v;
    };
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const int d = carte[x][y];
            if (d < 0)
                continue;
            if (y > 0)
                offer(x, y - 1, d + 3);
            if (y < Size - 1)
                offer(x, y + 1, d + 3);
            if (x < Size - 1) {
                offer(x + 1, y, d + 3);
                if (y > 0)
                    offer(x + 1, y - 1, d + 4);
                if (y < Size - 1)
                    offer(x + 1, y + 1, d + 4);
            }
        }
    for (int x = Size - 1; x >= 0; --x)
        for (int y = Size - 1; y >= 0; --y) {
            const int d = carte[x][y];
            if (d < 0)
                continue;
            if (y > 0)
                offer(x, y - 1, d + 3);
            if (y < Size - 1)
                offer(x, y + 1, d + 3);
            if (x > 0) {
                offer(x - 1, y, d + 3);
                if (y > 0)
                    offer(x - 1, y - 1, d + 4);
                if (y < Size - 1)
                    offer(x - 1, y + 1, d + 4);
            }
        }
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

void GumShift::apply(int coef, int* out) const
{
    // The centred values sum to about 0, so none is below -5 h and the result fits an int.
    for (int p = 0; p < Planes; ++p)
        out[p] = m_h > 0 ? int((qint64(coef) * m_centred[p] / m_h) / 1000) : 0;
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
        out[p] = std::isfinite(v) ? int(std::clamp(v, double(std::numeric_limits<int>::min()),
                                                   double(std::numeric_limits<int>::max())))
                                  : 0;
    }
}

void lissagePlan(quint16** plane)
{
    if (!plane)
        return;
    std::vector<quint16> previous(plane[0], plane[0] + Size);
    std::vector<quint16> current(Size);
    for (int x = 1; x < Size - 1; ++x) {
        std::copy(plane[x], plane[x] + Size, current.begin());
        const quint16* next = plane[x + 1];
        for (int y = 1; y < Size - 1; ++y)
            plane[x][y] = quint16((previous[y] + current[y - 1] + current[y + 1] + next[y] + current[y]) / 5);
        previous.swap(current);
    }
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

    const int used[4] = { 0, 1, 4, 5 };
    std::vector<preprocess::Table<quint16>> smooth(4);
    for (int i = 0; i < 4; ++i) {
        quint16** src = lambdas->at(used[i]);
        for (int x = 0; x < Size; ++x)
            std::copy(src[x], src[x] + Size, smooth[i][x]);
        lissagePlan(smooth[i].rows());
        lissagePlan(smooth[i].rows());
    }
    auto ratioAt = [&](int x, int y) -> qint64 {
        qint64 d = qint64(smooth[0][x][y]) + smooth[1][x][y];
        if (d == 0)
            d = 1;
        return (qint64(smooth[2][x][y]) + smooth[3][x][y]) * 1000 / d;
    };
    qint64 sum = 0, count = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (mask[x][y] == 255) {
                sum += ratioAt(x, y);
                ++count;
            }
    if (count == 0)
        return;
    const qint64 offset = (sum / count) * 920 / 1000;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (mask[x][y] == 255)
                carteCoef[x][y] = preprocess::saturateToInt(std::max<qint64>(0, ratioAt(x, y) - offset) * 255);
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
