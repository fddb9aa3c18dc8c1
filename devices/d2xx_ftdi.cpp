#include "devices/d2xx_ftdi.h"

#include <QDebug>
#include <QElapsedTimer>

#include <libftdi1/ftdi.h>

#include <algorithm>

namespace
{

constexpr int FtdiVendor = 0x0403;

// Lists the FTDI devices libftdi1 knows (vendor 0x0403, its default products)
// on a fresh context; the caller frees the list and the context.
int findAll(ftdi_context* ctx, ftdi_device_list** list)
{
    return ftdi_usb_find_all(ctx, list, 0, 0);
}

} // namespace

FtdiD2xxBackend::FtdiD2xxBackend() = default;

FtdiD2xxBackend::~FtdiD2xxBackend()
{
    for (Device* d : qAsConst(devices)) {
        ftdi_usb_close(d->ctx);
        ftdi_free(d->ctx);
        delete d;
    }
}

FtdiD2xxBackend::Device* FtdiD2xxBackend::find(D2xxHandle handle)
{
    return devices.value(handle, nullptr);
}

D2xxStatus FtdiD2xxBackend::createDeviceInfoList(quint32* count)
{
    nodes.clear();
    *count = 0;
    ftdi_context* ctx = ftdi_new();
    if (!ctx)
        return D2xxOtherError;
    ftdi_device_list* list = nullptr;
    const int found = findAll(ctx, &list);
    if (found < 0) {
        qDebug().noquote() << "USB : device list failed:" << ftdi_get_error_string(ctx);
        ftdi_free(ctx);
        return D2xxOtherError;
    }
    for (ftdi_device_list* it = list; it; it = it->next) {
        char manufacturer[128] = {};
        char description[128] = {};
        char serial[128] = {};
        D2xxNode node;
        node.id = quint32(FtdiVendor) << 16;
        // A device that cannot be asked keeps an empty description (never accepted).
        if (ftdi_usb_get_strings(
                ctx, it->dev, manufacturer, sizeof manufacturer, description, sizeof description, serial, sizeof serial)
            == 0) {
            node.description = QByteArray(description).left(63);
            node.serialNumber = QByteArray(serial).left(15);
        }
        nodes.append(node);
    }
    ftdi_list_free(&list);
    ftdi_free(ctx);
    *count = quint32(nodes.size());
    return D2xxOk;
}

D2xxStatus FtdiD2xxBackend::getDeviceInfoList(QVector<D2xxNode>* out)
{
    *out = nodes;
    return D2xxOk;
}

D2xxStatus FtdiD2xxBackend::open(int index, D2xxHandle* handle)
{
    *handle = 0;
    ftdi_context* ctx = ftdi_new();
    if (!ctx)
        return D2xxOtherError;
    ftdi_device_list* list = nullptr;
    const int found = findAll(ctx, &list);
    ftdi_device_list* it = list;
    for (int i = 0; it && i < index; ++i)
        it = it->next;
    if (found <= 0 || index < 0 || !it) {
        ftdi_list_free(&list);
        ftdi_free(ctx);
        return D2xxDeviceNotFound;
    }
    const int rc = ftdi_usb_open_dev(ctx, it->dev);
    ftdi_list_free(&list);
    if (rc < 0) {
        qDebug().noquote() << "USB : open failed:" << ftdi_get_error_string(ctx);
        ftdi_free(ctx);
        return D2xxDeviceNotOpened;
    }
    auto* device = new Device;
    device->ctx = ctx;
    const D2xxHandle h = nextHandle++;
    devices.insert(h, device);
    *handle = h;
    return D2xxOk;
}

D2xxStatus FtdiD2xxBackend::close(D2xxHandle handle)
{
    Device* device = find(handle);
    if (!device)
        return D2xxInvalidHandle;
    devices.remove(handle);
    ftdi_usb_close(device->ctx);
    ftdi_free(device->ctx);
    delete device;
    return D2xxOk;
}

D2xxStatus FtdiD2xxBackend::purge(D2xxHandle handle, quint32 mask)
{
    Device* device = find(handle);
    if (!device)
        return D2xxInvalidHandle;
    int rc = 0;
    if (mask & D2xxPurgeRx) {
        device->received.clear();
        rc = ftdi_tciflush(device->ctx);
    }
    if (rc == 0 && (mask & D2xxPurgeTx))
        rc = ftdi_tcoflush(device->ctx);
    return rc == 0 ? D2xxOk : D2xxIoError;
}

D2xxStatus FtdiD2xxBackend::setTimeouts(D2xxHandle handle, quint32 readMs, quint32 writeMs)
{
    Device* device = find(handle);
    if (!device)
        return D2xxInvalidHandle;
    device->readMs = readMs;
    device->writeMs = writeMs;
    return D2xxOk;
}

D2xxStatus FtdiD2xxBackend::pull(Device* device, int waitMs)
{
    unsigned char chunk[4096];
    // libusb reads 0 as "no time limit": always give it at least 1 ms.
    device->ctx->usb_read_timeout = std::max(1, waitMs);
    const int n = ftdi_read_data(device->ctx, chunk, int(sizeof chunk));
    if (n < 0)
        return D2xxIoError;
    device->received.append(reinterpret_cast<const char*>(chunk), n);
    return D2xxOk;
}

D2xxStatus FtdiD2xxBackend::getQueueStatus(D2xxHandle handle, quint32* count)
{
    *count = 0;
    Device* device = find(handle);
    if (!device)
        return D2xxInvalidHandle;
    const D2xxStatus st = pull(device, 1);
    if (st != D2xxOk)
        return st;
    *count = quint32(device->received.size());
    return D2xxOk;
}

D2xxStatus FtdiD2xxBackend::read(D2xxHandle handle, void* buffer, quint32 length, quint32* got)
{
    *got = 0;
    Device* device = find(handle);
    if (!device)
        return D2xxInvalidHandle;
    // A real device is read against real time.
    QElapsedTimer timer;
    timer.start();
    while (quint32(device->received.size()) < length) {
        const qint64 left = qint64(device->readMs) - timer.elapsed();
        if (left <= 0)
            break;
        const D2xxStatus st = pull(device, int(std::min<qint64>(left, 100)));
        if (st != D2xxOk)
            return st;
    }
    const quint32 n = std::min(length, quint32(device->received.size()));
    std::copy_n(device->received.constData(), n, static_cast<char*>(buffer));
    device->received.remove(0, int(n));
    *got = n;
    return D2xxOk;
}

D2xxStatus FtdiD2xxBackend::write(D2xxHandle handle, const void* data, quint32 length, quint32* written)
{
    *written = 0;
    Device* device = find(handle);
    if (!device)
        return D2xxInvalidHandle;
    device->ctx->usb_write_timeout = int(std::max<quint32>(1, device->writeMs));
    const int n = ftdi_write_data(device->ctx, static_cast<const unsigned char*>(data), int(length));
    if (n < 0)
        return D2xxIoError;
    *written = quint32(n);
    return D2xxOk;
}
