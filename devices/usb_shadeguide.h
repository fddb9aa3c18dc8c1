#pragma once

#include <QByteArray>

class shade_guide;

// The shade-guide block written to the camera in one piece.
namespace UsbShadeGuide
{

constexpr int BlockBytes = 521;
constexpr uchar NewerCommand = 0xE7;
constexpr uchar OlderCommand = 0xFB;

// Packs the guide for a newer camera (raw values, 29 entries) or an older one
// (matching values; "Vita classical" gets three filler entries in front of 26).
QByteArray pack(const shade_guide& guide, bool newFormat);

} // namespace UsbShadeGuide
