#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// The camera's capture as both links deliver it, and the stored forms it
// becomes: the packed pictures, photo_dent, carte_dent, matrice_calibration
// and the text fields.
namespace UsbCapture
{

constexpr int PictureCount = 7; // the Bayer picture, then the six planes
constexpr int PackedPictureBytes = 220000; // 160,000 values of 11 bits
constexpr int UnpackedPictureBytes = 320000; // 160,000 little-endian 16-bit values
constexpr int TextFieldBytes = 25;
constexpr int DateFieldBytes = 5; // minute, hour, day, month, year - 2000
constexpr int MatrixBytes = 168; // matrice_alpha
constexpr int CalibrationBytes = 52; // calibrationBlock
constexpr int StoredCalibrationBytes = MatrixBytes + CalibrationBytes;
constexpr int CarteDentBytes = 6 * UnpackedPictureBytes;

// Unpacks one packed picture (220,000 bytes) into 320,000 bytes: every group
// of eleven bytes holds eight 11-bit values, most significant bit first; each
// value is written low byte then high byte.
void unpackPicture(const uchar* packed, uchar* out);
// The same into a new array; an empty array when packed is not 220,000 bytes.
QByteArray unpackPicture(const QByteArray& packed);

// carte_dent from the six unpacked planes (pictures 2 to 7): pixel k holds the
// values k of planes 1 to 6 at bytes 12k to 12k + 11.
QByteArray interleavePlanes(const uchar* const planes[6]);

// matrice_calibration: the matrix followed by the calibration block for the
// newer format, by 52 zero bytes for an older capture over USB, alone for an
// older capture over Wi-Fi. Short inputs are padded with zeros.
enum class CalibrationForm { Newer, OlderUsb, OlderWifi };
QByteArray composeCalibration(const QByteArray& matrix, const QByteArray& calibration, CalibrationForm form);

// A text field: the bytes up to the first zero byte (all of them when there
// is none), decoded as UTF-8.
QString fieldText(const char* bytes, int width);
QString fieldText(const QByteArray& bytes);
// The tooth field as an unsigned decimal number; 0 when it is not one.
uint toothNumber(const QByteArray& field);
// The capture date (minute, hour, day, month, year - 2000) as UTC, seconds 0;
// invalid when the bytes do not form a date and time.
QDateTime captureDateUtc(const uchar bytes[5]);

// A capture built from its seven packed pictures: the stored forms before
// compression, and whether the spectral block passed its check.
struct Built {
    QByteArray photoDent; // 320,000 bytes
    QByteArray carteDent; // 1,920,000 bytes
    bool lambdasOk = false;
};
Built build(const QVector<QByteArray>& packedPictures);

} // namespace UsbCapture
