// The libusb functions that libftdi1 and our backend call, served from the
// chips of FtdiChip::plug. Everything runs on the test's thread.
#include "tests/devices/ftdichip.h"

#include <libusb.h>

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{

// The modem status bytes that lead every bulk IN packet.
constexpr unsigned char StatusBytes[2] = { 0x01, 0x60 };
// Vendor requests of the chip that the model acts on.
constexpr uint8_t ResetRequest = 0x00;
constexpr uint8_t SetLatencyRequest = 0x09;

// The state shared by the libusb functions below. The chips are held by pointer because a chip's
// address is handed out as its libusb_device, so it must not move when the vector grows.
struct Bus {
    std::vector<std::unique_ptr<FtdiChip::Chip>> chips;
    int openHandles = 0;
    // Contexts made and not ended, and the context of each device list
    // handed out: a list freed after its context ended is a fault.
    QList<libusb_context*> contexts;
    // An entry leaves when its list is freed.
    QHash<libusb_device**, libusb_context*> lists;
};

// Built on the first call, so it is ready whichever function is called first.
Bus& bus()
{
    static Bus b;
    return b;
}

// Allocated anew by each libusb_open, so two opens of one chip have separate handles to close.
struct Handle {
    FtdiChip::Chip* chip;
};

FtdiChip::Chip* chipOf(libusb_device* dev)
{
    return reinterpret_cast<FtdiChip::Chip*>(dev);
}

FtdiChip::Chip* chipOf(libusb_device_handle* handle)
{
    return handle ? reinterpret_cast<Handle*>(handle)->chip : nullptr;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// String descriptor indexes.
enum : uint8_t { ManufacturerString = 1, ProductString = 2, SerialString = 3 };

// qFatal ends the process, and noreturn lets the callers that have a result type go without a
// return.
[[noreturn]] void notModelled(const char* function)
{
    qFatal("libusb stand-in: %s is not modelled", function);
}

// Fills data with packets of two status bytes and up to packetSize - 2 bytes from the fifo. With a
// packetSize of 64, 100 bytes waiting and a length of 4096, a full packet of 64 goes at once, then
// after the latency a short one of 38 + 2, so *actual ends at 104.
int bulkIn(FtdiChip::Chip* c, unsigned char* data, int length, int* actual, unsigned int timeout)
{
    ++c->bulkInTransfers;
    // Joined before the packets are cut, so this same read delivers them, behind older bytes.
    c->fifo += c->arrivesDuringNextRead;
    c->arrivesDuringNextRead.clear();
    // One batch moves up per read: the read after this one gets it, and an empty batch makes a
    // read with nothing new.
    if (!c->arrivesOnLaterReads.isEmpty())
        c->arrivesDuringNextRead = c->arrivesOnLaterReads.takeFirst();
    const int payload = c->packetSize - 2;
    auto sendPacket = [&](int n) {
        std::memcpy(data + *actual, StatusBytes, 2);
        std::memcpy(data + *actual + 2, c->fifo.constData(), size_t(n));
        c->fifo.remove(0, n);
        *actual += n + 2;
    };
    // Full packets leave at once.
    while (length - *actual >= c->packetSize && c->fifo.size() >= payload)
        sendPacket(payload);
    // No room for another packet, so the read ends without waiting for the latency timer, even if
    // bytes remain in the fifo.
    if (length - *actual < c->packetSize)
        return LIBUSB_SUCCESS;
    // A short packet (status bytes alone on an idle chip) waits for the latency timer.
    if (timeout != 0 && int(timeout) < c->latencyMs) {
        // Full packets already copied stay counted in *actual, and the remainder stays in the fifo
        // for a later read. A timeout equal to the latency still gets its short packet, and 0
        // means no limit.
        sleepMs(int(timeout));
        ++c->timedOutTransfers;
        return LIBUSB_ERROR_TIMEOUT;
    }
    sleepMs(c->latencyMs);
    sendPacket(std::min(payload, int(c->fifo.size())));
    return LIBUSB_SUCCESS;
}

} // namespace

namespace FtdiChip
{

// Copies the given chips, so a test must look at the model's state through chip(). Devices,
// handles and references from an earlier plug no longer point to a chip, while the handle count
// and the contexts carry on.
void plug(const QVector<Chip>& chips)
{
    bus().chips.clear();
    for (const Chip& c : chips)
        bus().chips.push_back(std::make_unique<Chip>(c));
}

Chip& chip(int index)
{
    return *bus().chips.at(size_t(index));
}

int openHandles()
{
    return bus().openHandles;
}

} // namespace FtdiChip

// ---- The libusb API ----------------------------------------------------------

int libusb_init(libusb_context** ctx)
{
    if (!ctx)
        notModelled("libusb_init on the default context");
    *ctx = reinterpret_cast<libusb_context*>(new int(0));
    // The int serves only to give each context an address of its own.
    bus().contexts.append(*ctx);
    return LIBUSB_SUCCESS;
}

void libusb_exit(libusb_context* ctx)
{
    if (!bus().contexts.removeOne(ctx))
        qFatal("libusb stand-in: libusb_exit on a context that is not open");
    delete reinterpret_cast<int*>(ctx);
}

ssize_t libusb_get_device_list(libusb_context* ctx, libusb_device*** list)
{
    if (!bus().contexts.contains(ctx))
        qFatal("libusb stand-in: device list asked of a context that is not open");
    const size_t n = bus().chips.size();
    auto** devices = new libusb_device*[n + 1];
    for (size_t i = 0; i < n; ++i)
        devices[i] = reinterpret_cast<libusb_device*>(bus().chips[i].get());
    // The list ends with a null that the returned count leaves out: with no chip plugged it holds
    // just that null, and the result is 0.
    devices[n] = nullptr;
    *list = devices;
    bus().lists.insert(devices, ctx);
    return ssize_t(n);
}

void libusb_free_device_list(libusb_device** list, int)
{
    if (!list)
        return;
    // take() gives a null context for a list already freed or never handed out, and null is never
    // among the contexts, so that stops the test too.
    if (!bus().contexts.contains(bus().lists.take(list)))
        qFatal("libusb stand-in: device list freed after its context ended");
    delete[] list;
}

// The chips belong to the bus until the next plug, so references are not counted.
libusb_device* libusb_ref_device(libusb_device* dev)
{
    return dev;
}

void libusb_unref_device(libusb_device*) { }

int libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc)
{
    const FtdiChip::Chip* c = chipOf(dev);
    std::memset(desc, 0, sizeof *desc);
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = 0x0200;
    desc->bMaxPacketSize0 = 8;
    desc->idVendor = c->vendor;
    desc->idProduct = c->product;
    desc->bcdDevice = 0x1000;
    // These indexes lead back to libusb_get_string_descriptor_ascii, which picks the text by them.
    desc->iManufacturer = ManufacturerString;
    desc->iProduct = ProductString;
    desc->iSerialNumber = SerialString;
    desc->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

int libusb_get_config_descriptor(libusb_device* dev, uint8_t index, libusb_config_descriptor** config)
{
    if (index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    const FtdiChip::Chip* c = chipOf(dev);
    // The empty brackets zero every field not set below. Each part is its own allocation, which
    // libusb_free_config_descriptor undoes.
    auto* endpoints = new libusb_endpoint_descriptor[2]();
    endpoints[0].bEndpointAddress = 0x81;
    endpoints[0].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    // The same size by which bulkIn cuts packets, so a reader that drops the status bytes at every
    // packet's start stays in step.
    endpoints[0].wMaxPacketSize = uint16_t(c->packetSize);
    endpoints[1].bEndpointAddress = 0x02;
    endpoints[1].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    endpoints[1].wMaxPacketSize = uint16_t(c->packetSize);
    auto* setting = new libusb_interface_descriptor();
    setting->bNumEndpoints = 2;
    setting->endpoint = endpoints;
    auto* interface = new libusb_interface();
    interface->altsetting = setting;
    interface->num_altsetting = 1;
    auto* cfg = new libusb_config_descriptor();
    cfg->bConfigurationValue = 1;
    cfg->bNumInterfaces = 1;
    cfg->interface = interface;
    *config = cfg;
    return LIBUSB_SUCCESS;
}

void libusb_free_config_descriptor(libusb_config_descriptor* config)
{
    if (!config)
        return;
    // Innermost first, since each part is reached through the one that holds it.
    delete[] config->interface->altsetting->endpoint;
    delete config->interface->altsetting;
    delete config->interface;
    delete config;
}

int libusb_open(libusb_device* dev, libusb_device_handle** handle)
{
    // A gone chip is still listed, but opening it makes no handle and counts none.
    if (chipOf(dev)->gone)
        return LIBUSB_ERROR_NO_DEVICE;
    *handle = reinterpret_cast<libusb_device_handle*>(new Handle { chipOf(dev) });
    ++bus().openHandles;
    return LIBUSB_SUCCESS;
}

void libusb_close(libusb_device_handle* handle)
{
    if (!handle)
        return;
    delete reinterpret_cast<Handle*>(handle);
    --bus().openHandles;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index, unsigned char* data, int length)
{
    const FtdiChip::Chip* c = chipOf(handle);
    const QByteArray text = index == ManufacturerString ? QByteArrayLiteral("FTDI")
        : index == ProductString                        ? c->description
        : index == SerialString                         ? c->serial
                                                        : QByteArray();
    if (index == 0 || length <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    // One byte is kept for the closing zero, which the result leaves out: a text of 10 bytes with
    // a length of 5 gives 4 bytes and returns 4.
    const int n = std::min(length - 1, int(text.size()));
    std::memcpy(data, text.constData(), size_t(n));
    data[n] = 0;
    return n;
}

int libusb_detach_kernel_driver(libusb_device_handle*, int)
{
    return LIBUSB_ERROR_NOT_FOUND; // no kernel driver bound
}

int libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int)
{
    return LIBUSB_SUCCESS;
}

int libusb_get_configuration(libusb_device_handle*, int* config)
{
    *config = 1;
    return LIBUSB_SUCCESS;
}

int libusb_set_configuration(libusb_device_handle*, int)
{
    return LIBUSB_SUCCESS;
}

int libusb_claim_interface(libusb_device_handle* handle, int)
{
    FtdiChip::Chip* c = chipOf(handle);
    if (c->gone)
        return LIBUSB_ERROR_NO_DEVICE;
    // claims only grows, while claimed falls again at each release.
    ++c->claims;
    ++c->claimed;
    return LIBUSB_SUCCESS;
}

int libusb_release_interface(libusb_device_handle* handle, int)
{
    // Works on a gone chip as well, so the balance can return to zero after an unplugging.
    --chipOf(handle)->claimed;
    return LIBUSB_SUCCESS;
}

int libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request, uint16_t value,
    uint16_t, unsigned char* data, uint16_t length, unsigned int)
{
    FtdiChip::Chip* c = chipOf(handle);
    if (c->gone)
        return LIBUSB_ERROR_NO_DEVICE;
    if (requestType & LIBUSB_ENDPOINT_IN) {
        // Every read request is answered with zeros, at the full length asked.
        std::memset(data, 0, length);
        return length;
    }
    if (request == SetLatencyRequest) {
        // Kept even when the chip ignores the setting: asked for 1 while at 16, such a chip has
        // latencySetTo 1 and latencyMs 16.
        c->latencySetTo = value;
        if (!c->ignoresLatencySetting)
            c->latencyMs = value;
    } else if (request == ResetRequest && value != 0) {
        // Bytes set to arrive on later reads are kept, and a reset with value 0 leaves the fifo
        // alone.
        c->fifo.clear(); // a purge
    }
    return length;
}

int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
    int* actual, unsigned int timeout)
{
    FtdiChip::Chip* c = chipOf(handle);
    *actual = 0;
    if (c->gone)
        return LIBUSB_ERROR_NO_DEVICE;
    if (endpoint & LIBUSB_ENDPOINT_IN)
        return bulkIn(c, data, length, actual, timeout);
    const QByteArray bytes(reinterpret_cast<const char*>(data), length);
    // The firmware is called once per transfer, and its answer queues behind unread bytes for the
    // next bulk IN.
    c->written += bytes;
    if (c->firmware)
        c->fifo += c->firmware(bytes);
    *actual = length;
    return LIBUSB_SUCCESS;
}

// What the stand-in does not model: the asynchronous API and bus addresses.
// Nothing of ours uses them; a call would reach the real library with our
// pointers, so it stops the test instead.

uint8_t libusb_get_bus_number(libusb_device*)
{
    notModelled("libusb_get_bus_number");
}

uint8_t libusb_get_device_address(libusb_device*)
{
    notModelled("libusb_get_device_address");
}

libusb_transfer* libusb_alloc_transfer(int)
{
    notModelled("libusb_alloc_transfer");
}

void libusb_free_transfer(libusb_transfer*)
{
    notModelled("libusb_free_transfer");
}

int libusb_submit_transfer(libusb_transfer*)
{
    notModelled("libusb_submit_transfer");
}

int libusb_cancel_transfer(libusb_transfer*)
{
    notModelled("libusb_cancel_transfer");
}

int libusb_handle_events_timeout(libusb_context*, timeval*)
{
    // No transfer ever completes here, so after a made-up success a caller looping until one does
    // would never end.
    notModelled("libusb_handle_events_timeout");
}

int libusb_handle_events_timeout_completed(libusb_context*, timeval*, int*)
{
    notModelled("libusb_handle_events_timeout_completed");
}
