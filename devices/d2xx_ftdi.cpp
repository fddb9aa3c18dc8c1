#include "devices/d2xx_ftdi.h"

#include <QDebug>
#include <QElapsedTimer>

#include <libftdi1/ftdi.h>
#include <libusb.h>

#include <algorithm>

namespace
{

constexpr quint16 FtdiVendor = 0x0403;
// Bytes asked of one bulk read: a whole number of packets.
constexpr int ChunkBytes = 4096;

// Every device of the vendor libusb lists, in its order, whatever the product
// id; the list stays valid (and holds its devices) until freed.
class VendorDevices
{
public:
    explicit VendorDevices(ftdi_context* ctx)
    {
        const ssize_t n = libusb_get_device_list(ctx->usb_ctx, &list);
        if (n < 0) {
            list = nullptr;
            return;
        }
        ok = true;
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor desc;
            if (libusb_get_device_descriptor(list[i], &desc) == 0 && desc.idVendor == FtdiVendor)
                devices.append({ list[i], desc });
        }
    }
    ~VendorDevices()
    {
        if (list)
            libusb_free_device_list(list, 1);
    }
    VendorDevices(const VendorDevices&) = delete;
    VendorDevices& operator=(const VendorDevices&) = delete;

    struct Entry {
        libusb_device* dev;
        libusb_device_descriptor desc;
    };
    bool ok = false;
    QVector<Entry> devices;

private:
    libusb_device** list = nullptr;
};

// One string descriptor of an opened device, empty when it has none.
QByteArray stringOf(libusb_device_handle* handle, uint8_t index, int maxBytes)
{
    if (index == 0)
        return QByteArray();
    unsigned char text[256] = {};
    const int n = libusb_get_string_descriptor_ascii(handle, index, text, int(sizeof text));
    return n > 0 ? QByteArray(reinterpret_cast<const char*>(text), n).left(maxBytes) : QByteArray();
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
    D2xxStatus st = D2xxOk;
    {
        const VendorDevices found(ctx);
        if (!found.ok) {
            qDebug() << "USB : device list failed";
            st = D2xxOtherError;
        }
        for (const VendorDevices::Entry& e : found.devices) {
            D2xxNode node;
            node.id = quint32(e.desc.idVendor) << 16 | e.desc.idProduct;
            // A device that cannot be opened keeps an empty description (never accepted).
            libusb_device_handle* handle = nullptr;
            if (libusb_open(e.dev, &handle) == 0) {
                node.description = stringOf(handle, e.desc.iProduct, 63);
                node.serialNumber = stringOf(handle, e.desc.iSerialNumber, 15);
                libusb_close(handle);
            }
            nodes.append(node);
        }
    }
    ftdi_free(ctx);
    *count = quint32(nodes.size());
    return st;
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
    // The list goes before its context; the opened device holds itself.
    bool listed = false;
    int rc = -1;
    {
        const VendorDevices found(ctx);
        listed = index >= 0 && index < found.devices.size();
        if (listed)
            rc = ftdi_usb_open_dev(ctx, found.devices[index].dev);
    }
    if (!listed) {
        ftdi_free(ctx);
        return D2xxDeviceNotFound;
    }
    if (rc < 0) {
        qDebug().noquote() << "USB : open failed:" << ftdi_get_error_string(ctx);
        ftdi_free(ctx);
        return D2xxDeviceNotOpened;
    }
    // A short latency timer brings short replies (and the chip's idle answer)
    // soon; a chip that refuses it keeps its default, which the reads allow for.
    if (ftdi_set_latency_timer(ctx, LatencyMs) < 0)
        qDebug().noquote() << "USB : latency timer not set:" << ftdi_get_error_string(ctx);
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
    // libftdi's own read drops what a transfer brought when the transfer then
    // times out, and reports the time-out as an error: the layer reads the
    // chip's bulk endpoint itself. Every packet of a transfer starts with two
    // modem status bytes; a transfer that times out still hands over the
    // packets that came before.
    ftdi_context* ctx = device->ctx;
    const int packet = ctx->max_packet_size > 2 ? int(ctx->max_packet_size) : 64;
    unsigned char chunk[ChunkBytes];
    int got = 0;
    // libusb reads 0 as "no time limit": always give it at least 1 ms.
    const int rc = libusb_bulk_transfer(ctx->usb_dev, static_cast<unsigned char>(ctx->out_ep), chunk,
        ChunkBytes - ChunkBytes % packet, &got, unsigned(std::max(1, waitMs)));
    for (int at = 0; at < got; at += packet) {
        const int n = std::min(packet, got - at);
        if (n > 2)
            device->received.append(reinterpret_cast<const char*>(chunk + at + 2), n - 2);
    }
    if (rc == 0 || rc == LIBUSB_ERROR_TIMEOUT)
        return D2xxOk;
    qDebug() << "USB : bulk read failed:" << rc;
    return D2xxIoError;
}

D2xxStatus FtdiD2xxBackend::getQueueStatus(D2xxHandle handle, quint32* count)
{
    *count = 0;
    Device* device = find(handle);
    if (!device)
        return D2xxInvalidHandle;
    // With bytes at hand the count needs no wait; with none, the chip is
    // given its latency timer to answer.
    const D2xxStatus st = pull(device, device->received.isEmpty() ? QueryWaitMs : 1);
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
        const D2xxStatus st = pull(device, int(std::min<qint64>(left, ReadSliceMs)));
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
