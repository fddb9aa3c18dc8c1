/*
 * Turns a camera's raw capture into the forms that are stored, working on byte arrays without any
 * device access. build() unpacks the seven pictures, keeps the first as photoDent, interleaves the
 * other six into carteDent and checks the result. The remaining functions decode the matrix and
 * text fields that come beside the pictures.
 */
#include "devices/usb_capture.h"

#include "analysis/capture.h"

#include <QDate>
#include <QTime>

#include <cstring>

namespace UsbCapture
{

// Neither pointer is checked for size. The 20,000 groups give 160,000 values. Bytes FF E0 at the
// start of a group give (255 << 3) | 7 = 2047, written as FF 07.
void unpackPicture(const uchar* p, uchar* out)
{
    for (int g = 0; g < PackedPictureBytes / 11; ++g, p += 11, out += 16) {
        const uint v[8] = {
            (uint(p[0]) << 3) | (p[1] >> 5),
            (uint(p[1] & 0x1F) << 6) | (p[2] >> 2),
            (uint(p[2] & 0x03) << 9) | (uint(p[3]) << 1) | (p[4] >> 7),
            (uint(p[4] & 0x7F) << 4) | (p[5] >> 4),
            (uint(p[5] & 0x0F) << 7) | (p[6] >> 1),
            (uint(p[6] & 0x01) << 10) | (uint(p[7]) << 2) | (p[8] >> 6),
            (uint(p[8] & 0x3F) << 5) | (p[9] >> 3),
            (uint(p[9] & 0x07) << 8) | p[10],
        };
        for (int i = 0; i < 8; ++i) {
            out[2 * i] = uchar(v[i] & 0xFF);
            out[2 * i + 1] = uchar(v[i] >> 8);
        }
    }
}

QByteArray unpackPicture(const QByteArray& packed)
{
    if (packed.size() != PackedPictureBytes)
        return QByteArray();
    QByteArray out(UnpackedPictureBytes, Qt::Uninitialized);
    unpackPicture(reinterpret_cast<const uchar*>(packed.constData()), reinterpret_cast<uchar*>(out.data()));
    return out;
}

QByteArray interleavePlanes(const uchar* const planes[6])
{
    QByteArray carte(CarteDentBytes, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(carte.data());
    // For example, value 1 of the third plane (k = 1, p = 2) goes from bytes 2 and 3 to bytes 16
    // and 17.
    for (int k = 0; k < UnpackedPictureBytes / 2; ++k, out += 12)
        for (int p = 0; p < 6; ++p) {
            out[2 * p] = planes[p][2 * k];
            out[2 * p + 1] = planes[p][2 * k + 1];
        }
    return carte;
}

QByteArray composeCalibration(const QByteArray& matrix, const QByteArray& calibration, CalibrationForm form)
{
    // Longer input is cut and shorter input padded: 160 matrix bytes get 8 zeros. The result is
    // 220 bytes, or 168 for OlderWifi.
    QByteArray out = matrix.left(MatrixBytes);
    out.append(QByteArray(MatrixBytes - out.size(), '\0'));
    if (form == CalibrationForm::Newer) {
        const QByteArray block = calibration.left(CalibrationBytes);
        out.append(block);
        out.append(QByteArray(CalibrationBytes - block.size(), '\0'));
    } else if (form == CalibrationForm::OlderUsb) {
        out.append(QByteArray(CalibrationBytes, '\0'));
    }
    return out;
}

QString fieldText(const char* bytes, int width)
{
    const void* zero = std::memchr(bytes, 0, size_t(width));
    const int n = zero ? int(static_cast<const char*>(zero) - bytes) : width;
    return QString::fromUtf8(bytes, n);
}

QString fieldText(const QByteArray& bytes)
{
    return fieldText(bytes.constData(), bytes.size());
}

uint toothNumber(const QByteArray& field)
{
    const QString text = fieldText(field);
    if (text.isEmpty())
        return 0;
    // toUInt alone would accept "+12" or surrounding spaces. Its ok flag still catches overflow,
    // as with 4294967296.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const uint n = text.toUInt(&ok);
    return ok ? n : 0;
}

QDateTime captureDateUtc(const uchar b[5])
{
    // Bytes 30, 14, 5, 3, 24 give 5 March 2024, 14:30. A zero day or month makes the date invalid.
    const QDate date(2000 + b[4], b[3], b[2]);
    const QTime time(b[1], b[0], 0);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

Built build(const QVector<QByteArray>& packed)
{
    Built built;
    // A wrong count or size returns empty arrays with lambdasOk false, so callers see it as a
    // failed check.
    if (packed.size() != PictureCount)
        return built;
    for (const QByteArray& p : packed)
        if (p.size() != PackedPictureBytes)
            return built;
    built.photoDent = unpackPicture(packed[0]);
    // Holds the data that the pointers in planeBytes refer to, so it must live until the
    // interleaving is done.
    QByteArray planes[6];
    const uchar* planeBytes[6];
    for (int p = 0; p < 6; ++p) {
        planes[p] = unpackPicture(packed[p + 1]);
        planeBytes[p] = reinterpret_cast<const uchar*>(planes[p].constData());
    }
    built.carteDent = interleavePlanes(planeBytes);
    built.lambdasOk = checkLambdas(&built.carteDent);
    return built;
}

} // namespace UsbCapture
