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
// The photo's JPEG as the case takes it.
constexpr qint64 MaxBytes = 16 * 1024 * 1024;
// The photo's JPEG as the link stores it in the library: the picker encodes
// the photo again before the case takes it, which may grow it by a few per
// cent.
constexpr qint64 MaxStoredBytes = MaxBytes - MaxBytes / 16;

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

inline bool storable(qint64 bytes)
{
    return bytes >= 0 && bytes <= MaxStoredBytes;
}

} // namespace PhonePhoto
