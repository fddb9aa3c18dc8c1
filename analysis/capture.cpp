/*
 * Turns the stored columns of a capture into usable data: compressed bytes are inflated under a
 * size cap, then read as little-endian 16-bit words into six spectral planes or an RGB picture.
 * The decoders check the exact byte sizes again before any pointer arithmetic, so they can also be
 * called on bytes that never went through the inflating step. The plane container owns its tables
 * and hands out raw row pointers, which its own code keeps in step with the storage.
 */
#include "analysis/capture.h"

#include <QDebug>
#include <QtEndian>

#include <zlib.h>

LambdaPlanes::LambdaPlanes()
    : m_planes(size_t(PlaneCount))
{
    link();
}

// The list is rebuilt, not copied: the other object's list points at that object's row tables and
// would dangle once it is gone.
LambdaPlanes::LambdaPlanes(const LambdaPlanes& other)
    : m_planes(other.m_planes)
{
    link();
}

// Assigns into the existing tables instead of replacing the vector. Both sides have 400 rows, so
// the row tables stay at their addresses and the pointers in m_list remain valid without a new
// link().
LambdaPlanes& LambdaPlanes::operator=(const LambdaPlanes& other)
{
    for (int p = 0; p < PlaneCount; ++p)
        m_planes[size_t(p)] = other.m_planes[size_t(p)];
    return *this;
}

void LambdaPlanes::link()
{
    m_list.clear();
    for (auto& plane : m_planes)
        m_list.append(plane.rows());
}

// Pixel (x, y) starts at byte 4800x + 12y and plane p takes the two bytes at offset 2p: pixel (1,
// 2) starts at 4824 and its plane 3 sample is bytes 4830 and 4831. Entries past the sixth are
// ignored.
bool decodeLambdas(const QByteArray* data, QList<quint16**>& lambdas)
{
    if (!data || data->size() != SpectralBlockBytes) {
        qDebug() << "Capture : spectral block of" << (data ? data->size() : 0) << "bytes refused";
        return false;
    }
    if (lambdas.size() < PlaneCount) {
        qDebug() << "Capture : spectral decoding needs six planes";
        return false;
    }
    for (int p = 0; p < PlaneCount; ++p)
        if (!lambdas[p])
            return false;
    // Row pointers taken once per row, and one plain pass over the row's
    // interleaved samples (12 bytes a pixel, little-endian words).
    const auto* bytes = reinterpret_cast<const uchar*>(data->constData());
    quint16** planes[PlaneCount];
    for (int p = 0; p < PlaneCount; ++p)
        planes[p] = lambdas[p];
    for (int x = 0; x < CaptureSide; ++x) {
        const uchar* __restrict row = bytes + x * 4800;
        quint16* __restrict o0 = planes[0][x];
        quint16* __restrict o1 = planes[1][x];
        quint16* __restrict o2 = planes[2][x];
        quint16* __restrict o3 = planes[3][x];
        quint16* __restrict o4 = planes[4][x];
        quint16* __restrict o5 = planes[5][x];
        for (int y = 0; y < CaptureSide; ++y) {
            const uchar* px = row + 12 * y;
            o0[y] = qFromLittleEndian<quint16>(px);
            o1[y] = qFromLittleEndian<quint16>(px + 2);
            o2[y] = qFromLittleEndian<quint16>(px + 4);
            o3[y] = qFromLittleEndian<quint16>(px + 6);
            o4[y] = qFromLittleEndian<quint16>(px + 8);
            o5[y] = qFromLittleEndian<quint16>(px + 10);
        }
    }
    return true;
}

// Index 0 is left out: a row whose only non-zero sample is row[0] gives false, whereas
// checkLambdas counts that sample.
bool rowHasData(const quint16 row[CaptureSide])
{
    for (int y = 1; y < CaptureSide; ++y)
        if (row[y] != 0)
            return true;
    return false;
}

bool checkLambdas(const QByteArray* carte)
{
    if (!carte || carte->size() != SpectralBlockBytes)
        return false;
    // Straight over the bytes: a row (x, p) passes when any of its 400 samples is non-zero.
    const auto* bytes = reinterpret_cast<const uchar*>(carte->constData());
    // Leaves row x as soon as all six planes have shown a non-zero sample; a single row with an
    // all-zero plane fails the whole block.
    for (int x = 0; x < CaptureSide; ++x) {
        bool seen[PlaneCount] = {};
        int passed = 0;
        const uchar* row = bytes + x * 4800;
        for (int y = 0; y < CaptureSide && passed < PlaneCount; ++y) {
            const uchar* px = row + y * 12;
            for (int p = 0; p < PlaneCount; ++p)
                if (!seen[p] && (px[2 * p] | px[2 * p + 1])) {
                    seen[p] = true;
                    ++passed;
                }
        }
        if (passed < PlaneCount)
            return false;
    }
    return true;
}

QImage bayerToPicture(const QByteArray& photo)
{
    if (photo.size() != BayerPictureBytes) {
        qDebug() << "Capture : Bayer picture of" << photo.size() << "bytes refused";
        return QImage();
    }
    CaptureTable<quint8> s;
    const auto* bytes = reinterpret_cast<const uchar*>(photo.constData());
    // Drops the two lowest bits and keeps the next eight: 1023 becomes 255, and 1024 becomes 0
    // because higher bits are masked off.
    for (int x = 0; x < CaptureSide; ++x)
        for (int y = 0; y < CaptureSide; ++y)
            s[x][y] = quint8((qFromLittleEndian<quint16>(bytes + x * 800 + y * 2) >> 2) & 0xFF);

    // Mean of the samples at the given offsets that lie inside the picture.
    auto mean = [&s](int x, int y, const int(*offsets)[2], int n) {
        int sum = 0, count = 0;
        for (int i = 0; i < n; ++i) {
            const int nx = x + offsets[i][0], ny = y + offsets[i][1];
            if (nx >= 0 && nx < CaptureSide && ny >= 0 && ny < CaptureSide) {
                sum += s[nx][ny];
                ++count;
            }
        }
        return count ? sum / count : 0;
    };
    static const int edges[4][2] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } };
    static const int diagonals[4][2] = { { -1, -1 }, { -1, 1 }, { 1, -1 }, { 1, 1 } };
    static const int alongY[2][2] = { { 0, -1 }, { 0, 1 } };
    static const int alongX[2][2] = { { -1, 0 }, { 1, 0 } };

    QImage out(CaptureSide, CaptureSide, QImage::Format_RGB32);
    for (int y = 0; y < CaptureSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const bool innerLine = y > 0 && y < CaptureSide - 1;
        for (int x = 0; x < CaptureSide; ++x) {
            const int own = s[x][y];
            // Gives the same values as the border branch below without a bounds test per
            // neighbour, so a change to one branch has to be made in the other too.
            if (innerLine && x > 0 && x < CaptureSide - 1) {
                // Every neighbour lies inside the picture: the means are of four or two samples.
                const quint8* before = s[x - 1];
                const quint8* here = s[x];
                const quint8* after = s[x + 1];
                const int acrossX = before[y] + after[y];
                const int acrossY = here[y - 1] + here[y + 1];
                const bool evenX = (x % 2) == 0;
                if (evenX == ((y % 2) == 0)) { // blue (even, even) or red (odd, odd)
                    const int edge = (acrossX + acrossY) / 4;
                    const int diagonal = (before[y - 1] + before[y + 1] + after[y - 1] + after[y + 1]) / 4;
                    line[x] = evenX ? qRgb(diagonal, edge, own) : qRgb(own, edge, diagonal);
                } else { // green: on a blue row x takes blue along y, on a red row red along y
                    // For pixel (2, 3), red is the mean of s[1][3] and s[3][3], and blue the mean
                    // of s[2][2] and s[2][4].
                    line[x] = evenX ? qRgb(acrossX / 2, own, acrossY / 2) : qRgb(acrossY / 2, own, acrossX / 2);
                }
                continue;
            }
            int r, g, b;
            const bool evenX = (x % 2) == 0, evenY = (y % 2) == 0;
            if (evenX && evenY) { // blue
                b = own;
                g = mean(x, y, edges, 4);
                r = mean(x, y, diagonals, 4);
            } else if (!evenX && !evenY) { // red
                r = own;
                g = mean(x, y, edges, 4);
                b = mean(x, y, diagonals, 4);
            } else if (evenX) { // green on a blue row
                g = own;
                b = mean(x, y, alongY, 2);
                r = mean(x, y, alongX, 2);
            } else { // green on a red row
                g = own;
                r = mean(x, y, alongY, 2);
                b = mean(x, y, alongX, 2);
            }
            line[x] = qRgb(r, g, b);
        }
    }
    return out;
}

// Either output may be null. For a 168-byte column mid() starts at the end and yields an empty
// block, which colorimetry::loadCalibration refuses by its length.
bool splitCalibration(const QByteArray& matrice, QByteArray* alpha, QByteArray* calibrationBlock)
{
    if (matrice.size() != AlphaMatrixBytes && matrice.size() != AlphaMatrixBytes + CalibrationBlockBytes) {
        qDebug() << "Capture : calibration of" << matrice.size() << "bytes refused";
        return false;
    }
    if (alpha)
        *alpha = matrice.left(AlphaMatrixBytes);
    if (calibrationBlock)
        *calibrationBlock = matrice.mid(AlphaMatrixBytes);
    return true;
}

// out is cleared before the input is read, so it must not be the same object as compressed. It is
// filled again just on success.
bool inflateBounded(const QByteArray& compressed, int maxBytes, QByteArray* out)
{
    out->clear();
    if (compressed.size() < 4)
        return false;
    const quint32 stated = qFromBigEndian<quint32>(compressed.constData());
    // What qCompress writes for no bytes at all: a length of 0 and no stream.
    if (compressed.size() == 4)
        return stated == 0;
    // Checked before reserve(), so a large stated length cannot cause a large allocation. maxBytes
    // must not be negative, as the cast would turn it into a huge limit.
    if (stated > quint32(maxBytes)) {
        qDebug() << "Inflate : stated length" << stated << "above" << maxBytes << "refused";
        return false;
    }
    z_stream zs {};
    // Once this succeeds, zlib holds memory that inflateEnd must release, which is why the loop
    // leaves by break and not by return.
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData() + 4));
    zs.avail_in = uInt(compressed.size() - 4);
    // The stated length is only a hint; the cap holds whatever the stream says.
    QByteArray result;
    result.reserve(int(stated));
    int res = Z_OK;
    char chunk[16384];
    while (res == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof(chunk);
        res = inflate(&zs, Z_NO_FLUSH);
        if (res != Z_OK && res != Z_STREAM_END)
            break;
        result.append(chunk, int(sizeof(chunk) - zs.avail_out));
        if (result.size() > maxBytes) {
            qDebug() << "Inflate : more than" << maxBytes << "bytes refused";
            res = Z_DATA_ERROR;
            break;
        }
        // Spare output space with no input left means zlib has nothing pending. A full chunk may
        // still hide pending output, so that case goes round again.
        if (res == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            res = Z_DATA_ERROR; // the stream stops short
            break;
        }
    }
    inflateEnd(&zs);
    // Reaching the stream's end decides success, not the stated length: a stream that states 10
    // bytes and yields 300 passes when maxBytes is 1000.
    if (res != Z_STREAM_END)
        return false;
    *out = result;
    return true;
}

// size serves as both cap and required length: a longer stream stops inside inflateBounded, and a
// shorter one succeeds there and is caught by the size comparison. That shorter result is already
// in out, hence the clear().
static bool uncompressExact(const QByteArray& stored, int size, QByteArray* out, const char* what)
{
    if (!inflateBounded(stored, size, out) || out->size() != size) {
        qDebug() << "Capture :" << what << "does not uncompress to" << size << "bytes";
        out->clear();
        return false;
    }
    return true;
}

bool uncompressPhotoDent(const QByteArray& stored, QByteArray* photo)
{
    return uncompressExact(stored, BayerPictureBytes, photo, "stored Bayer picture");
}

bool uncompressCarteDent(const QByteArray& stored, QByteArray* carte)
{
    return uncompressExact(stored, SpectralBlockBytes, carte, "stored spectral block");
}
