/*
 * Plays a Wi-Fi camera on loopback: commands arrive as UDP text, and the data goes back over a TCP
 * connection that the camera itself opens. onDatagram() records each command and answers the
 * identification by UDP; the others go to answer(), unless the camera is set silent. answer()
 * takes its bytes from the 40 slots and gives them to push(), which applies the set disturbances:
 * bytes cut or added, a delay, a connection held open. The static functions build picture and case
 * blocks in the layout the slots serve.
 */
#include "fakewificamera.h"

#include "core/config.h"
#include "loopbackports.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

FakeWifiCamera::Slot FakeWifiCamera::Slot::shade(
    const QString& patient, const QString& userText, const QDateTime& date, const QByteArray& block, uchar lambdaType)
{
    Slot s;
    s.kind = 0;
    s.patient = patient;
    s.userText = userText;
    s.date = date;
    s.block = block;
    s.lambdaType = lambdaType;
    return s;
}

FakeWifiCamera::FakeWifiCamera(quint16 commandPort, quint16 replyPort, quint16 dataPort, QObject* parent)
    : QObject(parent)
    , mReplyPort(replyPort)
    , mDataPort(dataPort)
{
    // The list has its 40 entries from here on; setSlot(), answer() and memoryList() index it
    // without checking its size.
    for (int i = 0; i < 40; ++i)
        mSlots.append(Slot());
    mSocket = new QUdpSocket(this);
    mSocket->bind(QHostAddress(QHostAddress::LocalHost), commandPort);
    connect(mSocket, &QUdpSocket::readyRead, this, &FakeWifiCamera::onDatagram);
}

FakeWifiCamera::~FakeWifiCamera() = default;

bool FakeWifiCamera::isListening() const
{
    // A failed bind in the constructor shows here, as the socket is then not in BoundState.
    return mSocket->state() == QAbstractSocket::BoundState;
}

QString FakeWifiCamera::deviceField() const
{
    return mReplyText.section(QLatin1Char(';'), 0, 0);
}

void FakeWifiCamera::setSlot(int index, const Slot& slot)
{
    // The index runs from 0 to 39, one less than the slot number that answer() reads from a
    // command.
    mSlots[index] = slot;
}

void FakeWifiCamera::onDatagram()
{
    // Drains the socket, since several datagrams may wait behind one readyRead.
    while (mSocket->hasPendingDatagrams()) {
        QByteArray datagram(int(mSocket->pendingDatagramSize()), '\0');
        mSocket->readDatagram(datagram.data(), datagram.size());
        const QString text = QString::fromLatin1(datagram);
        mCommands << text;
        // Handled before the mSilent check, so a silent camera still identifies itself.
        if (text == QLatin1String("Kelvorante Identification")) {
            const QByteArray reply = "Hello Kelvorante;" + mReplyText.toLatin1();
            QUdpSocket out;
            // Binding to mFrom makes the reply come from the camera's own address, not from that
            // of the command socket.
            out.bind(mFrom, 0);
            out.writeDatagram(reply, QHostAddress(QHostAddress::LocalHost), mReplyPort);
            continue;
        }
        if (!mSilent)
            answer(text);
    }
}

void FakeWifiCamera::answer(const QString& command)
{
    const QStringList parts = command.split(QLatin1Char(';'));
    const QString verb = parts.value(0);
    // A command for another device is dropped without a reply. value() gives an empty string for a
    // missing field, so a short command cannot index past the list.
    if (parts.value(1) != deviceField())
        return;
    // The slot is one character counted from 'A' = 0: 'B' is slot 1, held at index 0, and 'i' (105
    // - 65 = 40) is the last. An absent field gives -1, which fails the range checks below.
    const int slotNumber = parts.value(2).isEmpty() ? -1 : parts.value(2).at(0).unicode() - 65;
    if (verb == QLatin1String("Kelvorante GetInfosFiches")) {
        push(memoryList());
    } else if (verb == QLatin1String("Kelvorante GetFiche") || verb == QLatin1String("Kelvorante GetFicheIntensity")) {
        if (slotNumber >= 1 && slotNumber <= 40)
            push(mSlots.at(slotNumber - 1).block);
    } else if (verb == QLatin1String("Kelvorante DeleteFiche")) {
        if (slotNumber < 1 || slotNumber > 40)
            return;
        QByteArray reply(250, '\0');
        // A refused erase is answered too, with the 250 bytes left at zero, and the slot keeps its
        // content.
        if (mEraseConfirmed && slotNumber != mFailEraseOf) {
            reply.replace(10, 6, QByteArray(6, '\x06'));
            mSlots[slotNumber - 1] = Slot();
        }
        push(reply);
    }
}

void FakeWifiCamera::push(const QByteArray& bytes)
{
    QByteArray data = bytes;
    // Cut first, then lengthened: 5000 bytes with 100 cut and 30 added go out as 4930, the last 30
    // of them 'x'.
    if (mCutBytes > 0)
        data.chop(mCutBytes);
    if (mExtraBytes > 0)
        data.append(QByteArray(mExtraBytes, 'x'));
    // Copied now, so that a delayed push keeps the values it had when the command came.
    const bool hold = mHoldOpen;
    const QHostAddress from = mFrom;
    auto send = [this, data, hold, from] {
        auto* socket = new QTcpSocket(this);
        socket->bind(from, 0);
        connect(socket, &QTcpSocket::connected, socket, [socket, data] { socket->write(data); });
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket, hold] {
            // Closes only once the socket's buffer is empty. A held connection stays until the
            // other end closes it, and openPushes() counts it meanwhile.
            if (!hold && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), mDataPort);
    };
    if (mDelayMs > 0)
        QTimer::singleShot(mDelayMs, this, send);
    else
        send();
}

int FakeWifiCamera::openPushes() const
{
    int n = 0;
    // The pushes are found as children of this object, which is why push() gives its sockets this
    // parent. One still connecting is not counted.
    for (const QTcpSocket* s : findChildren<QTcpSocket*>())
        n += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

QByteArray FakeWifiCamera::memoryList() const
{
    QByteArray list(5000, '\0');
    // Writes at most 25 bytes over as many, so the list keeps its 5000 bytes and a shorter text is
    // followed by zeros. The cut is in bytes and may split a UTF-8 character.
    auto putText
        = [&list](int offset, const QByteArray& text) { list.replace(offset, qMin(25, text.size()), text.left(25)); };
    for (int i = 0; i < 40; ++i) {
        const Slot& s = mSlots.at(i);
        // Each slot has 108 bytes: index 2 starts at 216, with its patient at 217, its user text
        // at 242 and its date from 294 to 298. The 40 slots end at 4320, well before the user
        // names at 4800.
        const int at = i * 108;
        list[at] = char(s.kind);
        putText(at + 1, s.patient.toUtf8());
        putText(at + 26, s.userText.toUtf8());
        list[at + 51] = char(s.lambdaType);
        if (s.date.isValid()) {
            const QDateTime d = s.date.toUTC();
            list[at + 78] = char(d.time().minute());
            list[at + 79] = char(d.time().hour());
            list[at + 80] = char(d.date().day());
            list[at + 81] = char(d.date().month());
            // One byte holds the year, counted from 2000: 2024 is stored as 24.
            list[at + 82] = char(d.date().year() - 2000);
        }
    }
    for (int u = 0; u < mUserNames.size() && u < 4; ++u)
        putText(4800 + 25 * u, mUserNames.at(u).toLatin1());
    list[4999] = char(mScreenState);
    return list;
}

QByteArray FakeWifiCamera::packPicture(const QByteArray& unpacked)
{
    // 160000 values of 11 bits are 1760000 bits, exactly 220000 bytes. A shorter input leaves the
    // rest at zero.
    QByteArray packed(220000, '\0');
    auto* out = reinterpret_cast<uchar*>(packed.data());
    const auto* in = reinterpret_cast<const uchar*>(unpacked.constData());
    const int values = qMin(160000, unpacked.size() / 2);
    quint64 bit = 0;
    for (int k = 0; k < values; ++k, bit += 11) {
        // Reads a little-endian 16-bit value and keeps its low 11 bits, so 2049 becomes 1.
        const quint32 v = quint32(in[2 * k] | (in[2 * k + 1] << 8)) & 0x7FF;
        for (int b = 0; b < 11; ++b) {
            // Highest bit first, with no padding between values. A first value of 0x401 sets bits
            // 0 and 10 of the stream, giving bytes 0x80 0x20, and the next value starts at bit 11,
            // inside the second byte.
            if (v & (1u << (10 - b))) {
                const quint64 pos = bit + quint64(b);
                out[pos / 8] |= uchar(0x80 >> (pos % 8));
            }
        }
    }
    return packed;
}

QByteArray FakeWifiCamera::caseBlock(const QByteArray& photoDent, const QByteArray& carteDent,
    const QByteArray& calibration, bool intensity, const QString& patient, const QString& tooth,
    const QDateTime& dateUtc)
{
    // A header of 500 bytes and seven pictures of 220000: 500 + 7 * 220000 = 1540500.
    QByteArray block(1540500, '\0');
    block.replace(0, qMin(25, patient.toUtf8().size()), patient.toUtf8().left(25));
    block[50] = intensity ? 1 : 0;
    block.replace(51, qMin(25, tooth.toLatin1().size()), tooth.toLatin1().left(25));
    const QDateTime d = dateUtc.toUTC();
    block[79] = char(d.time().minute());
    block[80] = char(d.time().hour());
    block[81] = char(d.date().day());
    block[82] = char(d.date().month());
    block[83] = char(d.date().year() - 2000);
    block.replace(250, 168, calibration.left(168));
    // The last 52 calibration bytes go in only for an intensity block, and only when all 220 were
    // given.
    if (intensity && calibration.size() >= 220)
        block.replace(440, 52, calibration.mid(168, 52));
    const QVector<QByteArray> pictures = packedPictures(photoDent, carteDent);
    for (int p = 0; p < pictures.size(); ++p)
        block.replace(500 + 220000 * p, 220000, pictures.at(p));
    return block;
}

QVector<QByteArray> FakeWifiCamera::packedPictures(const QByteArray& photoDent, const QByteArray& carteDent)
{
    QVector<QByteArray> pictures { packPicture(photoDent) };
    for (int p = 0; p < 6; ++p) {
        QByteArray plane(320000, '\0');
        // carteDent interleaves six 16-bit values per point, 12 bytes in all, and each plane
        // gathers one of them. For p = 2 and k = 1, bytes 16 and 17 go to bytes 2 and 3 of the
        // plane. Points beyond a short input stay zero.
        for (int k = 0; k < 160000 && 12 * k + 2 * p + 1 < carteDent.size(); ++k) {
            plane[2 * k] = carteDent.at(12 * k + 2 * p);
            plane[2 * k + 1] = carteDent.at(12 * k + 2 * p + 1);
        }
        pictures << packPicture(plane);
    }
    return pictures;
}

FakeWifiCamera::Ports FakeWifiCamera::useLoopbackSettings()
{
    Ports ports;
    // Three distinct ports: a camera sharing its command port with the
    // program's reply port would hear the replies as commands.
    const QList<quint16> free = freeLoopbackTcpUdpPorts(3);
    // With fewer than three ports found, the defaults of Ports are what the settings below
    // receive.
    if (free.size() == 3) {
        ports.command = free.at(0);
        ports.reply = free.at(1);
        ports.data = free.at(2);
    }
    KvConfig::set(KvConfig::Key::WifiBroadcastAddress, QStringLiteral("127.0.0.1"));
    KvConfig::set(KvConfig::Key::WifiCommandPort, ports.command);
    KvConfig::set(KvConfig::Key::WifiReplyPort, ports.reply);
    KvConfig::set(KvConfig::Key::WifiDataPort, ports.data);
    return ports;
}
