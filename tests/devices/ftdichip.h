#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

// A stand-in for libusb, linked into one test program in place of the real
// library: libftdi1 and our backend talk to it as to the system's USB stack.
// It models the USB side of FTDI serial chips: each bulk IN packet starts
// with two modem status bytes; a full packet leaves as soon as the chip holds
// enough bytes, anything less only when the chip's latency timer expires
// (16 ms unless the host sets it); a transfer whose time-out comes first ends
// in LIBUSB_ERROR_TIMEOUT with the packets already sent. Waits are real sleeps.
namespace FtdiChip
{

struct Chip {
    quint16 vendor = 0x0403;
    quint16 product = 0x6015;
    QByteArray description;
    QByteArray serial = QByteArrayLiteral("FT0001");
    int packetSize = 64;
    // The latency timer; a chip that ignores the host's setting keeps 16 ms.
    int latencyMs = 16;
    bool ignoresLatencySetting = false;
    int latencySetTo = -1; // what the host asked for, -1: never asked

    QByteArray fifo; // bytes waiting for the host
    QByteArray arrivesDuringNextRead; // reach the chip once the next bulk IN transfer has begun
    QList<QByteArray> arrivesOnLaterReads; // one piece per following bulk IN transfer
    // The firmware: what the chip receives from the host is answered at once.
    std::function<QByteArray(const QByteArray&)> firmware;
    QByteArray written; // everything the host wrote
    bool gone = false; // unplugged: every transfer fails with LIBUSB_ERROR_NO_DEVICE

    int claims = 0; // interfaces claimed (the host opened it for use, not just for its strings)
    int claimed = 0; // interfaces claimed and not released
    int bulkInTransfers = 0;
    int timedOutTransfers = 0;
};

// The devices on the bus, in bus order; replaces what was there before.
void plug(const QVector<Chip>& chips);
Chip& chip(int index);
// Handles open now (0 once everything opened was closed).
int openHandles();

} // namespace FtdiChip
