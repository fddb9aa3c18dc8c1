#pragma once

#include "devices/usb_memory.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// The camera's answers over Wi-Fi, read without sockets: the 5000-byte
// memory list and the capture block. Entries, their order and the chooser's
// texts are the ones of the USB transfer (CameraMemory).
namespace WifiMemory
{

constexpr int UserNamesOffset = 4800;
constexpr int ScreenStateOffset = 4999;

struct List {
    QVector<CameraMemory::Entry> entries; // slots 1 to 40
    QStringList userNames; // always 4
    uchar screenState = 0;
};

// Reads the memory list (missing bytes read as 0).
List parseList(const QByteArray& answer);

// Text of the "Information" box when the mode offers nothing.
QString nothingToOfferText(CameraMemory::Mode mode);

// Whether a capture block is the one of this memory entry: same patient
// name and capture date bytes. A late answer to an earlier command has the
// expected size too; this keeps it from being stored (and its slot erased)
// as another slot's capture.
bool blockMatchesEntry(const QByteArray& block, const CameraMemory::Entry& entry);

// What a new case receives from one capture block.
struct Capture {
    QString patient;
    uint tooth = 0;
    QDateTime date; // UTC, invalid when the camera's bytes make no date
    bool intensity = false; // flag at 50 is 1: calibration block present
    QByteArray photoDent; // 320,000 bytes
    QByteArray carteDent; // 1,920,000 bytes
    QByteArray calibration; // 168 or 220 bytes
    bool lambdasOk = false; // the spectral block passed its check
};
// Reads a device_case_block; a block of another size reads as zeros past its
// end (and fails the spectral check).
Capture readCaptureBlock(const QByteArray& block);

} // namespace WifiMemory
