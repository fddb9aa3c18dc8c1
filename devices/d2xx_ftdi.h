#pragma once

#include "devices/d2xx.h"

#include <QHash>
#include <QMutex>

struct ftdi_context;

// The D2XX-style layer over libftdi1: every device of vendor 0x0403 whatever
// its product id, described by its USB product string. Bytes that arrive are
// kept in a receive buffer of the layer, which the queue status counts; a
// read that times out is no failure, and what it brought is kept.
class FtdiD2xxBackend : public D2xxBackend
{
public:
    // The chip sends less than a full packet (an idle chip: nothing but its
    // status bytes) only when its latency timer expires: set at open, short,
    // so that short replies and idle reads come back soon.
    static constexpr unsigned char LatencyMs = 2;
    // The one bulk read of a queue query: longer than the chips' default
    // latency timer (16 ms), so a chip that kept it still answers.
    static constexpr int QueryWaitMs = 25;
    // Longest single bulk read within a read's time-out.
    static constexpr int ReadSliceMs = 100;
    // Read and write time-outs from the open on (setTimeouts changes them).
    static constexpr quint32 DefaultTimeoutMs = 2000;

    FtdiD2xxBackend();
    ~FtdiD2xxBackend() override;

    D2xxStatus createDeviceInfoList(quint32* count) override;
    D2xxStatus getDeviceInfoList(QVector<D2xxNode>* nodes) override;
    D2xxStatus open(int index, D2xxHandle* handle) override;
    D2xxStatus close(D2xxHandle handle) override;
    D2xxStatus purge(D2xxHandle handle, quint32 mask) override;
    D2xxStatus setTimeouts(D2xxHandle handle, quint32 readMs, quint32 writeMs) override;
    D2xxStatus getQueueStatus(D2xxHandle handle, quint32* count) override;
    D2xxStatus read(D2xxHandle handle, void* buffer, quint32 length, quint32* got) override;
    D2xxStatus write(D2xxHandle handle, const void* data, quint32 length, quint32* written) override;

private:
    struct Device {
        ftdi_context* ctx = nullptr;
        QByteArray received;
        quint32 readMs = DefaultTimeoutMs;
        quint32 writeMs = DefaultTimeoutMs;
    };
    Device* find(D2xxHandle handle);
    // Moves what the chip sends within waitMs into the receive buffer; a
    // time-out is no failure.
    D2xxStatus pull(Device* device, int waitMs);

    QVector<D2xxNode> nodes;
    QHash<D2xxHandle, Device*> devices;
    D2xxHandle nextHandle = 1;
};
