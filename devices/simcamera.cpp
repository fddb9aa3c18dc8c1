/*
 * Plays the camera's side of the link in memory. write() logs the bytes and hands them to serve(),
 * which decodes a command or a clock byte and queues the answer in rx; getQueueStatus() counts rx
 * and read() empties it. open() must come first: it clears the buffers and gives the handle that
 * the session's calls check. The second half of a split reply waits in later until
 * getQueueStatus() moves it over, so reading alone never gets it.
 */
#include "devices/simcamera.h"

#include "devices/usb_clock.h"

#include <algorithm>

namespace
{

// Gives a field its fixed width: longer values are cut, shorter ones filled with zeros. The 8
// bytes of KV-LABEL, asked for at 25, get 17 zeros.
QByteArray padded(const QByteArray& bytes, int width)
{
    QByteArray out = bytes.left(width);
    out.append(QByteArray(width - out.size(), '\0'));
    return out;
}

bool isSlotCommand(uchar c)
{
    return (c >= 0x33 && c <= 0x3F) || c == 0x30 || c == 0x42 || (c >= 0x45 && c <= 0x4D);
}

} // namespace

SimCamera::SimCamera() = default;
SimCamera::~SimCamera() = default;

SimCamera::Slot SimCamera::captureSlot(const QVector<QByteArray>& packedPictures, const QByteArray& matrix,
    const QByteArray& calibration, bool newerFormat, const QString& patient, const QString& userText,
    const QString& tooth, const QDateTime& takenUtc)
{
    Slot s;
    s.kind = 0;
    s.patient = patient.toUtf8();
    s.userText = userText.toUtf8();
    s.tooth = tooth.toUtf8();
    s.format = newerFormat ? 1 : 0;
    s.matrix = matrix;
    s.calibration = calibration;
    s.pictures = packedPictures;
    const QDateTime t = takenUtc.toUTC();
    s.date[0] = quint8(t.time().minute());
    s.date[1] = quint8(t.time().hour());
    s.date[2] = quint8(t.date().day());
    s.date[3] = quint8(t.date().month());
    s.date[4] = quint8(t.date().year() - 2000);
    return s;
}

// Clock and names take 5 + 4 x 25 = 105 bytes and each of the 40 slots 108, which makes 4,425. The
// zero runs keep what follows them at its offset.
QByteArray SimCamera::memoryList() const
{
    QByteArray list;
    list.append(reinterpret_cast<const char*>(clock), 5);
    for (const QByteArray& name : userNames)
        list.append(padded(name, 25));
    for (const Slot& s : memory) {
        list.append(char(s.kind));
        list.append(padded(s.patient, 25));
        list.append(padded(s.userText, 25));
        list.append(char(s.lambdaType));
        list.append(QByteArray(25, '\0'));
        list.append('\0');
        list.append(reinterpret_cast<const char*>(s.date), 5);
        list.append(QByteArray(25, '\0'));
    }
    return list;
}

bool SimCamera::wrote(uchar command, int slot) const
{
    for (const QByteArray& w : writes)
        if (!w.isEmpty() && uchar(w[0]) == command && (slot < 0 || (w.size() > 1 && uchar(w[1]) == slot)))
            return true;
    return false;
}

int SimCamera::countWrites(uchar command) const
{
    // The log also holds the single clock bytes, so a clock byte of 50 counts as command 0x32.
    return int(std::count_if(writes.begin(), writes.end(),
        [command](const QByteArray& w) { return !w.isEmpty() && uchar(w[0]) == command; }));
}

QList<int> SimCamera::erasedSlots() const
{
    QList<int> out;
    // Lists requests, not results: repeats and slots outside 1 to 40 are in it too.
    for (const QByteArray& w : writes)
        if (w.size() == 2 && uchar(w[0]) == 0x3F)
            out.append(uchar(w[1]));
    return out;
}

int SimCamera::cameraNode() const
{
    if (cameraIndex >= 0)
        return cameraIndex;
    return descriptions.indexOf(QByteArrayLiteral("KELVORANTE"));
}

bool SimCamera::handleOk(D2xxHandle handle) const
{
    return !unplugged && handle != 0 && handle == openHandle;
}

D2xxStatus SimCamera::createDeviceInfoList(quint32* count)
{
    *count = unplugged ? 0 : quint32(descriptions.size());
    return D2xxOk;
}

D2xxStatus SimCamera::getDeviceInfoList(QVector<D2xxNode>* nodes)
{
    nodes->clear();
    if (unplugged)
        return D2xxOk;
    for (const QByteArray& d : descriptions) {
        D2xxNode node;
        node.id = 0x04036015;
        node.description = d;
        nodes->append(node);
    }
    return D2xxOk;
}

D2xxStatus SimCamera::open(int index, D2xxHandle* handle)
{
    *handle = 0;
    if (unplugged || index < 0 || index >= descriptions.size())
        return D2xxDeviceNotFound;
    // Like the real driver, a device already open cannot be opened again; a
    // node other than the camera opens but answers nothing.
    if (openHandle != 0 || index != cameraNode())
        return D2xxDeviceNotOpened;
    // Each session takes a new number, so a handle kept from an earlier one no longer matches.
    openHandle = nextHandle++;
    *handle = openHandle;
    ++opens;
    rx.clear();
    later.clear();
    // Without this, a clock command cut off by close() would swallow the next session's first
    // writes as clock bytes.
    pendingClockBytes = 0;
    timeoutsSetSinceOpen = false;
    return D2xxOk;
}

D2xxStatus SimCamera::close(D2xxHandle handle)
{
    // handleOk() would refuse here after an unplug; openHandle would then stay set and open()
    // would refuse from then on.
    if (handle == 0 || handle != openHandle)
        return D2xxInvalidHandle;
    openHandle = 0;
    return D2xxOk;
}

D2xxStatus SimCamera::purge(D2xxHandle handle, quint32 mask)
{
    if (!handleOk(handle))
        return D2xxInvalidHandle;
    if (mask & D2xxPurgeRx) {
        rx.clear();
        // The half still waiting goes as well, or it would turn up in front of a later reply.
        later.clear();
    }
    return D2xxOk;
}

D2xxStatus SimCamera::setTimeouts(D2xxHandle handle, quint32 readMs, quint32)
{
    if (!handleOk(handle))
        return D2xxInvalidHandle;
    readTimeoutMs = readMs;
    timeoutsSetSinceOpen = true;
    return D2xxOk;
}

D2xxStatus SimCamera::getQueueStatus(D2xxHandle handle, quint32* count)
{
    *count = 0;
    if (!handleOk(handle))
        return unplugged ? D2xxIoError : D2xxInvalidHandle;
    // replyAfterWait() sets the counter to 1, so the first query reports the first half alone and
    // the second adds the rest. For a 25-byte label the counts are 12, then 25 if nothing was read
    // between.
    if (!later.isEmpty() && queriesUntilLater-- <= 0) {
        rx.append(later);
        later.clear();
    }
    *count = quint32(rx.size());
    return D2xxOk;
}

D2xxStatus SimCamera::read(D2xxHandle handle, void* buffer, quint32 length, quint32* got)
{
    *got = 0;
    if (!handleOk(handle))
        return unplugged ? D2xxIoError : D2xxInvalidHandle;
    quint32 n = std::min(length, quint32(rx.size()));
    bool pulled = false;
    // With 10 bytes left to go, a read of 25 waiting bytes gets 10 and an I/O error, and the
    // camera is unplugged. At 0 the next read gets only the error.
    if (unplugAfterBytesRead >= 0 && qint64(n) >= unplugAfterBytesRead) {
        n = quint32(unplugAfterBytesRead);
        pulled = true;
    }
    std::copy_n(rx.constData(), n, static_cast<char*>(buffer));
    rx.remove(0, int(n));
    *got = n;
    if (unplugAfterBytesRead >= 0)
        unplugAfterBytesRead -= n;
    if (pulled) {
        unplugged = true;
        unplugAfterBytesRead = -1;
        return D2xxIoError;
    }
    // The rest never comes: the read returns at its time-out.
    if (n < length)
        DeviceClock::current()->sleepMs(int(readTimeoutMs));
    return D2xxOk;
}

D2xxStatus SimCamera::write(D2xxHandle handle, const void* data, quint32 length, quint32* written)
{
    *written = 0;
    if (!handleOk(handle))
        return unplugged ? D2xxIoError : D2xxInvalidHandle;
    const QByteArray bytes(static_cast<const char*>(data), int(length));
    writes.append(bytes);
    *written = length;
    serve(bytes);
    // Comes last: the callback sees the memory already changed and any reply already queued.
    if (onWrite)
        onWrite(bytes);
    return D2xxOk;
}

void SimCamera::reply(const QByteArray& bytes, bool perSlot)
{
    if (silent)
        return;
    if (perSlot && shortReplies)
        rx.append(bytes.left(bytes.size() - 1));
    else
        rx.append(bytes);
}

void SimCamera::replyAfterWait(const QByteArray& bytes)
{
    if (silent)
        return;
    if (splitReplies && bytes.size() > 1) {
        rx.append(bytes.left(bytes.size() / 2));
        later.append(bytes.mid(bytes.size() / 2));
        queriesUntilLater = 1;
    } else {
        rx.append(bytes);
    }
}

const SimCamera::Slot* SimCamera::slotFor(int slot) const
{
    return slot >= 1 && slot <= 40 ? &memory[slot - 1] : nullptr;
}

void SimCamera::serve(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Has to come before the command is decoded: after 0x43 the next five writes each bring one
    // clock byte, even if it equals a command. The count runs from 5 to 1, filling clock[0] to
    // clock[4].
    if (pendingClockBytes > 0) {
        clock[5 - pendingClockBytes] = quint8(bytes[0]);
        --pendingClockBytes;
        return;
    }
    const uchar c = uchar(bytes[0]);
    if (isSlotCommand(c) && bytes.size() < 2)
        return; // a slot command without its slot is ignored
    const int slot = bytes.size() > 1 ? uchar(bytes[1]) : 0;
    const Slot* s = slotFor(slot);
    // A slot outside 1 to 40 is answered from this blank one, so the reply keeps its full length.
    static const Slot empty;
    const Slot& sl = s ? *s : empty;
    auto picture = [&](int i) {
        QByteArray p = sl.pictures.value(i);
        return padded(p, 220000);
    };
    switch (c) {
    case 0x2E:
        replyAfterWait(padded(label, 25));
        break;
    case 0x31:
        reply(QByteArray(1, char(screenState)), false);
        break;
    case 0x32:
        reply(memoryList(), false);
        break;
    case 0x43:
        pendingClockBytes = 5;
        break;
    case 0x41:
        break;
    case 0x42:
        reply(QByteArray(reinterpret_cast<const char*>(sl.date), 5), true);
        break;
    case 0x39:
        reply(padded(sl.patient, 25), true);
        break;
    case 0x3A:
        reply(padded(sl.userText, 25), true);
        break;
    case 0x3B:
        reply(QByteArray(1, char(sl.flag)), true);
        break;
    case 0x3C:
        reply(padded(sl.tooth, 25), true);
        break;
    case 0x3D:
        // Slot 0 asks for the camera's own format, and shortReplies does not touch that answer.
        reply(QByteArray(1, char(slot == 0 ? (newFormat ? 1 : 0) : sl.format)), slot != 0);
        break;
    case 0x45:
    case 0x30:
        reply(padded(sl.matrix, 168), true);
        break;
    case 0x4D:
        reply(padded(sl.calibration, 52), true);
        break;
    case 0x3E:
        reply(picture(6), true);
        break;
    case 0x3F:
        // Only the kind changes; texts and pictures can still be fetched. A silent camera erases
        // too, and the acknowledgement bypasses reply(), so shortReplies leaves it whole.
        if (s)
            memory[slot - 1].kind = 255;
        if (!silent && eraseAck == EraseAck::AfterZeros)
            rx.append(QByteArray(eraseAckZeros, '\0'));
        if (!silent && eraseAck != EraseAck::Never)
            rx.append('\x06');
        break;
    case 0xE7:
    case 0xFB:
        lastShadeGuideBlock = bytes;
        break;
    case 0xFC:
        replyAfterWait(padded(version, 50));
        break;
    case 0xF2:
        replyAfterWait(padded(deviceName, 13));
        break;
    case 0xF0:
        // The length is given because the first byte is zero and would otherwise end the string.
        replyAfterWait(QByteArray("\x00\x01\x00\x02", 4));
        break;
    default:
        // Both ranges count pictures from their first code: 0x49 is picture 3, 0x35 picture 2. The
        // lower one ends at picture 5, so picture 6 has a code of its own, 0x3E.
        if (c >= 0x46 && c <= 0x4C)
            reply(picture(c - 0x46), true);
        else if (c >= 0x33 && c <= 0x38)
            reply(picture(c - 0x33), true);
        break;
    }
}
