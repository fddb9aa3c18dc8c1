#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// Our small D2XX-style layer over a USB serial FIFO: list the attached devices
// with their descriptions, open one by its list index, set time-outs, ask how
// many bytes wait, read, write, purge, close. Every call answers a status,
// D2xxOk meaning success. The program talks to the camera through the backend
// in force: libftdi1 (d2xx_ftdi.h) unless a test installed another one
// (ScopedD2xxBackend, e.g. the simulated camera of simcamera.h).

using D2xxHandle = quintptr; // 0: no device
using D2xxStatus = quint32;

enum : D2xxStatus {
    D2xxOk = 0,
    D2xxInvalidHandle = 1,
    D2xxDeviceNotFound = 2,
    D2xxDeviceNotOpened = 3,
    D2xxIoError = 4,
    D2xxInvalidParameter = 6,
    D2xxOtherError = 18,
};

// Purge masks.
enum : quint32 { D2xxPurgeRx = 1, D2xxPurgeTx = 2 };

// One attached device as the list shows it.
struct D2xxNode {
    quint32 flags = 0;
    quint32 type = 0;
    quint32 id = 0; // vendor id << 16 | product id
    quint32 locId = 0;
    QByteArray serialNumber; // up to 16 bytes
    QByteArray description; // up to 64 bytes, without its terminating zero
};

class D2xxBackend
{
public:
    virtual ~D2xxBackend();

    virtual D2xxStatus createDeviceInfoList(quint32* count) = 0;
    // The nodes of the last createDeviceInfoList, in list order.
    virtual D2xxStatus getDeviceInfoList(QVector<D2xxNode>* nodes) = 0;
    virtual D2xxStatus open(int index, D2xxHandle* handle) = 0;
    virtual D2xxStatus close(D2xxHandle handle) = 0;
    virtual D2xxStatus purge(D2xxHandle handle, quint32 mask) = 0;
    // A read returns when its length has arrived or readMs has passed.
    virtual D2xxStatus setTimeouts(D2xxHandle handle, quint32 readMs, quint32 writeMs) = 0;
    // Bytes received and not read yet; a failure means the device is gone
    // or the handle is not open.
    virtual D2xxStatus getQueueStatus(D2xxHandle handle, quint32* count) = 0;
    virtual D2xxStatus read(D2xxHandle handle, void* buffer, quint32 length, quint32* got) = 0;
    virtual D2xxStatus write(D2xxHandle handle, const void* data, quint32 length, quint32* written) = 0;

    // The backend in force: the one a ScopedD2xxBackend installed, else the
    // process's libftdi1 backend.
    static D2xxBackend* current();
};

// Installs a backend for its lifetime (tests, tools). One at a time.
class ScopedD2xxBackend
{
public:
    explicit ScopedD2xxBackend(D2xxBackend* backend);
    ~ScopedD2xxBackend();
    ScopedD2xxBackend(const ScopedD2xxBackend&) = delete;
    ScopedD2xxBackend& operator=(const ScopedD2xxBackend&) = delete;

private:
    D2xxBackend* previous;
};
