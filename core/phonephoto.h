#pragma once

#include <QSize>
#include <QtGlobal>

// What a photo from the phone app may be, for the link that stores the sets
// and for the case editor that takes them: a set the editor would refuse is
// never stored.
namespace PhonePhoto
{

// Pixels on either side, and in all: more than a phone camera takes.
constexpr int MaxSide = 10000;
constexpr qint64 MaxPixels = 50 * 1000 * 1000;
// The photo's JPEG as stored in the library and in the case.
constexpr qint64 MaxBytes = 16 * 1024 * 1024;

// A stated picture size within both pixel bounds.
inline bool sizeAllowed(const QSize& size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= MaxSide && size.height() <= MaxSide
        && qint64(size.width()) * size.height() <= MaxPixels;
}

inline bool bytesAllowed(qint64 bytes)
{
    return bytes >= 0 && bytes <= MaxBytes;
}

} // namespace PhonePhoto
