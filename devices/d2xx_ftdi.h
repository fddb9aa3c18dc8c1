#pragma once

#include "devices/d2xx.h"

#include <QHash>
#include <QMutex>

struct ftdi_context;

// The D2XX-style layer over libftdi1: the FTDI devices of vendor 0x0403 that
// libftdi1 knows, described by their USB product string. Bytes that arrive
// are kept in a receive buffer of the layer, which the queue status counts.
class FtdiD2xxBackend : public D2xxBackend
{
public:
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
        quint32 readMs = 2000;
        quint32 writeMs = 2000;
    };
    Device* find(D2xxHandle handle);
    // Moves what the chip holds into the receive buffer, waiting at most waitMs.
    D2xxStatus pull(Device* device, int waitMs);

    QVector<D2xxNode> nodes;
    QHash<D2xxHandle, Device*> devices;
    D2xxHandle nextHandle = 1;
};
