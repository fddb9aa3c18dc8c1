#pragma once

#include "devices/d2xx.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>

// A simulated camera behind the D2XX-style layer, for tests and tools: it
// parses every command of the camera's command set, answers from 40 memory
// memory, a clock, four user names and a label, and logs every write. Switches
// make it misbehave: unplugged (now or after a number of bytes read), short
// replies, no replies, replies in two pieces, an erase acknowledgement that
// comes late or never. A read that cannot be served whole waits its read
// time-out on DeviceClock::current(), so tests run it in virtual time.
//
//     SimCamera camera;
//     camera.setSlot(3, SimCamera::captureSlot(packedPictures, ...));
//     ScopedD2xxBackend use(&camera);
//     VirtualDeviceClock clock;
//     usb_device usb(&sql);
//     usb.openDevice();
class SimCamera : public D2xxBackend
{
public:
    struct Slot {
        quint8 kind = 255; // 0 shade capture, 1 prosthesis capture, 255 empty
        QByteArray patient; // up to 25 bytes
        QByteArray userText; // user number then name, up to 25 bytes
        quint8 lambdaType = 0;
        quint8 date[5] = {}; // minute, hour, day, month, year - 2000
        quint8 flag = 0;
        QByteArray tooth; // up to 25 bytes
        quint8 format = 1; // 1 newer format
        QByteArray matrix; // 168 bytes
        QByteArray calibration; // 52 bytes
        QVector<QByteArray> pictures; // seven packed pictures of 220,000 bytes
    };
    enum class EraseAck { Now, AfterZeros, Never };

    SimCamera();
    ~SimCamera() override;

    // ---- What the camera holds ---------------------------------------------
    // Attached devices in list order; the camera answers on the one called
    // "KELVORANTE" unless cameraIndex is set. Default: one "KELVORANTE".
    QList<QByteArray> descriptions = { QByteArrayLiteral("KELVORANTE") };
    int cameraIndex = -1;
    Slot memory[40];
    quint8 clock[5] = { 0, 12, 1, 1, 21 };
    QByteArray userNames[4];
    QByteArray label = QByteArrayLiteral("KV-LABEL");
    QByteArray version = QByteArrayLiteral("KV 2.10 build 0042 - 2019_05_07");
    QByteArray deviceName = QByteArrayLiteral("KV2-000000123");
    quint8 screenState = 0;
    bool newFormat = true; // the answer to GetFormat with slot 0
    void setSlot(int slot, const Slot& content) { memory[slot - 1] = content; }
    Slot& slotAt(int slot) { return memory[slot - 1]; }

    // ---- Switches ------------------------------------------------------------
    bool unplugged = false;
    // Unplugs itself once this many more reply bytes have been read (-1: never).
    qint64 unplugAfterBytesRead = -1;
    // Per-slot replies lose their last byte / are not sent at all.
    bool shortReplies = false;
    bool silent = false;
    // Replies to commands answered after a wait arrive in two pieces.
    bool splitReplies = false;
    EraseAck eraseAck = EraseAck::Now;
    int eraseAckZeros = 0;
    // Called after each write has been handled (e.g. to look at the database
    // when an erase arrives).
    std::function<void(const QByteArray&)> onWrite;

    // ---- What was written --------------------------------------------------------
    QList<QByteArray> writes;
    QByteArray lastShadeGuideBlock;
    int opens = 0;
    // Whether some write began with this command byte (and slot, when given).
    bool wrote(uchar command, int slot = -1) const;
    int countWrites(uchar command) const;
    // The memory of the erase requests in order.
    QList<int> erasedSlots() const;
    bool isOpen() const { return openHandle != 0; }

    // A slot holding one capture made from seven packed pictures.
    static Slot captureSlot(const QVector<QByteArray>& packedPictures, const QByteArray& matrix,
        const QByteArray& calibration, bool newerFormat, const QString& patient, const QString& userText,
        const QString& tooth, const QDateTime& takenUtc);
    // The memory list reply (4,425 bytes) as the camera sends it.
    QByteArray memoryList() const;

    // ---- D2xxBackend ---------------------------------------------------------------
    D2xxStatus createDeviceInfoList(quint32* count) override;
    D2xxStatus getDeviceInfoList(QVector<D2xxNode>* nodes) override;
    D2xxStatus open(int index, D2xxHandle* handle) override;
    D2xxStatus close(D2xxHandle handle) override;
    D2xxStatus purge(D2xxHandle handle, quint32 mask) override;
    D2xxStatus setTimeouts(D2xxHandle handle, quint32 readMs, quint32 writeMs) override;
    D2xxStatus getQueueStatus(D2xxHandle handle, quint32* count) override;
    D2xxStatus read(D2xxHandle handle, void* buffer, quint32 length, quint32* got) override;
    D2xxStatus write(D2xxHandle handle, const void* data, quint32 length, quint32* written) override;

    quint32 readTimeoutMs = 0; // as last set
    bool timeoutsSetSinceOpen = false;

private:
    int cameraNode() const;
    bool handleOk(D2xxHandle handle) const;
    void serve(const QByteArray& bytes);
    void reply(const QByteArray& bytes, bool perSlot);
    void replyAfterWait(const QByteArray& bytes);
    const Slot* slotFor(int slot) const;

    D2xxHandle openHandle = 0;
    D2xxHandle nextHandle = 1;
    QByteArray rx;
    QByteArray later;
    int queriesUntilLater = 0;
    int pendingClockBytes = 0;
};
