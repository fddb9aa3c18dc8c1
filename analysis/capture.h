#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <vector>

// Geometry and sizes of a stored capture. Every picture, mask and map of a
// capture is CaptureSide x CaptureSide, held as rows indexed [x][y].
constexpr int CaptureSide = 400;
constexpr int CapturePixels = CaptureSide * CaptureSide;
constexpr int PlaneCount = 6;
constexpr int BayerPictureBytes = 320000; // photo_dent: one 16-bit word per sample
constexpr int SpectralBlockBytes = 1920000; // carte_dent: six 16-bit words per pixel
constexpr int AlphaMatrixBytes = 168; // matrice_alpha: 7 x 6 floats
constexpr int CalibrationBlockBytes = 52; // the colorimetric block of newer captures

// A 400 x 400 table with [x][y] row pointers, zero-filled, owning its storage.
// rows() is what the analysis routines take as T**.
template <typename T> class CaptureTable
{
public:
    CaptureTable()
        : m_data(size_t(CapturePixels), T {})
    {
        link();
    }
    CaptureTable(const CaptureTable& other)
        : m_data(other.m_data)
    {
        link();
    }
    CaptureTable& operator=(const CaptureTable& other)
    {
        m_data = other.m_data;
        link();
        return *this;
    }
    // Moving keeps the buffer, so the row pointers move with it.
    CaptureTable(CaptureTable&&) noexcept = default;
    CaptureTable& operator=(CaptureTable&&) noexcept = default;

    T** rows() { return m_rows.data(); }
    T* operator[](int x) { return m_rows[size_t(x)]; }
    const T* operator[](int x) const { return m_rows[size_t(x)]; }
    T at(int x, int y) const { return m_data[size_t(x) * CaptureSide + size_t(y)]; }
    void fill(T value) { std::fill(m_data.begin(), m_data.end(), value); }
    T* data() { return m_data.data(); }
    const T* data() const { return m_data.data(); }

private:
    void link()
    {
        m_rows.resize(CaptureSide);
        for (int x = 0; x < CaptureSide; ++x)
            m_rows[size_t(x)] = m_data.data() + size_t(x) * CaptureSide;
    }
    std::vector<T> m_data;
    std::vector<T*> m_rows;
};

// The six spectral planes of a capture (lambdas[p][x][y]), owned, zero-filled.
class LambdaPlanes
{
public:
    LambdaPlanes();
    LambdaPlanes(const LambdaPlanes& other);
    LambdaPlanes& operator=(const LambdaPlanes& other);

    // The planes in plane order, as the analysis routines take them.
    QList<quint16**>& list() { return m_list; }
    quint16** operator[](int p) { return m_planes[size_t(p)].rows(); }
    quint16 at(int p, int x, int y) const { return m_planes[size_t(p)].at(x, y); }

private:
    void link();
    std::vector<CaptureTable<quint16>> m_planes;
    QList<quint16**> m_list;
};

// Inflates Qt-compressed bytes (4-byte big-endian length, then a zlib stream)
// without trusting the stated length: a stated or actual length above maxBytes,
// a damaged or a short stream gives false and an empty result. Four zero bytes
// alone, what qCompress makes of no bytes, inflate to an empty result.
bool inflateBounded(const QByteArray& compressed, int maxBytes, QByteArray* out);

// The stored (compressed) columns photo_dent and carte_dent: false unless they
// inflate to exactly 320,000 and 1,920,000 bytes.
bool uncompressPhotoDent(const QByteArray& stored, QByteArray* photo);
bool uncompressCarteDent(const QByteArray& stored, QByteArray* carte);

// Decodes the spectral block into six allocated planes. Refuses (false, planes
// untouched) a null or wrongly sized block and fewer than six planes.
bool decodeLambdas(const QByteArray* data, QList<quint16**>& lambdas);

// Validity test of a spectral block: true when it has the right size and every
// row (x, plane) holds at least one non-zero sample.
bool checkLambdas(const QByteArray* carte);

// True when one of the values at indexes 1 to 399 is non-zero.
bool rowHasData(const quint16 row[CaptureSide]);

// Demosaics the stored Bayer picture into a 400 x 400 RGB32 picture; a null
// picture when the array does not hold exactly 320,000 bytes.
QImage bayerToPicture(const QByteArray& photo);

// Splits the stored calibration column: 168 bytes (alpha matrix only) or 220
// bytes (alpha matrix and colorimetric block). Other sizes are refused.
bool splitCalibration(const QByteArray& matrice, QByteArray* alpha, QByteArray* calibrationBlock);
