/*
 * Finds cameras by a UDP text and takes their answers over TCP. Scan replies come in through
 * readPendingDatagrams, which fills foundDevices and emits deviceDiscoverResponse for a new
 * address. An exchange is sendKVCommand, then getKVData: the first drops late answers and raises
 * mAwaited, the server asks wantsPush about each connection it accepts, and the second reads the
 * one let in and lowers mAwaited. mAwaited, mPushCame and mSwept are the state shared with the
 * server's rules. The waits run local event loops, so other slots can run before getKVData
 * returns.
 */
#include "devices/wifi_device.h"

#include "core/config.h"
#include "core/logtext.h"
#include "core/ownevents.h"
#include "core/peerlograte.h"
#include "devices/peeraddress.h"
#include "devices/usb_prompter.h"
#include "devices/wifi_pushserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

wifi_device::wifi_device(SQL_tools* tools, QObject* parent)
    : QObject(parent)
    , mSqlTools(tools)
    , mIdentification(QString::fromLatin1(WifiLink::IdentificationText))
    , mPrompter(DevicePrompter::silent())
{
    using KvConfig::Key;
    mCommandPort = quint16(KvConfig::getInt(Key::WifiCommandPort));
    mDataPort = quint16(KvConfig::getInt(Key::WifiDataPort));
    const quint16 replyPort = quint16(KvConfig::getInt(Key::WifiReplyPort));

    // Any device of the network can send datagrams and open connections at
    // will: what they cost the log is bounded per sender.
    mReplyLog = new PeerLogRate(QStringLiteral("Wifi reply port"), QStringLiteral("datagrams"), this);
    mPushLog = new PeerLogRate(QStringLiteral("Wifi data port"), QStringLiteral("connections"), this);

    mSender = new QUdpSocket();
    mListener = new QUdpSocket();
    mServer = new WifiPushServer();
    // Set before listen, because without rules the server closes every connection it accepts. The
    // rules use mPushLog, so that exists first.
    mServer->setRules([this](const QHostAddress& peer) { return wantsPush(peer); },
        [this](const QHostAddress& peer) { closedUnread(peer); });
    if (!mServer->listen(QHostAddress::Any, mDataPort))
        qDebug() << "Server didn't start; port" << mDataPort
                 << "busy:" << logExcerpt(mServer->errorString(), MaxLoggedTextChars);
    else
        qDebug() << "Server started ..." << mDataPort;

    if (!mListener->bind(replyPort))
        qDebug() << "Wifi discovery: unable to bind port" << replyPort
                 << logExcerpt(mListener->errorString(), MaxLoggedTextChars);
    connect(mListener, &QUdpSocket::readyRead, this, &wifi_device::readPendingDatagrams);
}

wifi_device::~wifi_device()
{
    // The sockets and the server have no parent and are deleted by hand. The logs are children of
    // this object and go later, so the server's rules never meet a deleted log.
    delete mListener;
    delete mSender;
    delete mServer;
}

bool wifi_device::isServerListening() const
{
    return mServer->isListening();
}

QHostAddress wifi_device::broadcastAddress()
{
    return WifiLink::pickBroadcastAddress(WifiLink::systemInterfaces());
}

QHostAddress wifi_device::targetAddress() const
{
    const QString setting = KvConfig::getString(KvConfig::Key::WifiBroadcastAddress).trimmed();
    if (!setting.isEmpty()) {
        const QHostAddress address(setting);
        if (!address.isNull())
            return address;
        qDebug() << "Wifi broadcast address setting not an address:" << logExcerpt(setting);
    }
    return broadcastAddress();
}

void wifi_device::setWaitLimits(int connectMs, int idleMs)
{
    mConnectMs = connectMs;
    mIdleMs = idleMs;
}

void wifi_device::sendDatagram(const QByteArray& bytes)
{
    mSender->writeDatagram(bytes, targetAddress(), mCommandPort);
}

void wifi_device::startScanDevices()
{
    qDebug() << "Start Scan";
    // Emptied so that cameras already known are announced again; updateScanDevices keeps the list
    // and so announces only new addresses.
    foundDevices.clear();
    sendDatagram(mIdentification.toUtf8());
}

void wifi_device::updateScanDevices()
{
    qDebug() << "update Scan";
    sendDatagram(mIdentification.toUtf8());
}

void wifi_device::stopScanDevices()
{
    mListener->flush();
}

void wifi_device::readPendingDatagrams()
{
    while (mListener->hasPendingDatagrams()) {
        const qint64 size = mListener->pendingDatagramSize();
        // Both socket calls report failure as -1. Clamped to 0, a failed read becomes an empty
        // datagram, which parses as NotAReply.
        QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
        QHostAddress sender;
        const qint64 got = mListener->readDatagram(datagram.data(), datagram.size(), &sender);
        datagram.truncate(int(qMax<qint64>(got, 0)));

        if (foundDevices.size() >= 2 * WifiLink::MaxCameras)
            return;
        const WifiLink::DiscoveryReply reply = WifiLink::parseDiscoveryReply(datagram);
        const QString address = peerAddressText(sender);
        if (reply.kind == WifiLink::DiscoveryReply::NotAReply) {
            if (mReplyLog->admit(address))
                qDebug() << "Wrong datagram :" << logExcerpt(datagram);
            continue;
        }
        if (reply.kind == WifiLink::DiscoveryReply::NoDollar) {
            if (mReplyLog->admit(address))
                qDebug() << "Erreur pas de partie $ dans les datagramme";
            return;
        }
        if (foundDevices.contains(address))
            continue;
        emit deviceDiscoverResponse(WifiLink::deviceText(address, reply.replyText));
        foundDevices << address << reply.replyText;
    }
}

void wifi_device::sendKVCommand(const QString& command)
{
    qDebug() << "Wifi sendKVCommand :" << command;
    // Comes first because it leaves mAwaited false: run after the flag is raised, it would cancel
    // the wait for this command's own answer.
    dropStalePushes();
    mSender->flush();
    // The camera may answer as soon as the datagram is out.
    mAwaited = true;
    mPushCame = false;
    sendDatagram(command.toLatin1());
}

bool wifi_device::wantsPush(const QHostAddress& peer)
{
    if (!mAwaited || mPushCame || mSwept)
        return false;
    // The server listens on both IP families, so an IPv4 peer can show up in its IPv6-mapped form;
    // sameHost takes the two as equal.
    if (!mCameraAddress.isNull() && !WifiLink::sameHost(peer, mCameraAddress))
        return false;
    // Saying yes uses up the wait: until mPushCame is reset, a second connection is refused even
    // from the same camera.
    mPushCame = true;
    return true;
}

void wifi_device::closedUnread(const QHostAddress& peer)
{
    const QString from = peerAddressText(peer);
    if (mSwept) {
        if (!mSwept->contains(from))
            *mSwept << from;
        ++mSweptCount;
        return;
    }
    if (!mPushLog->admit(from))
        return;
    // The tests follow the order of wantsPush, so the last text is left for a peer that failed the
    // address test.
    const QString why = !mAwaited ? QStringLiteral("no answer awaited")
        : mPushCame               ? QStringLiteral("the answer came already")
                                  : QStringLiteral("not the camera");
    qDebug().noquote() << QStringLiteral("Wifi push refused from %1, closed unread: %2").arg(from, why);
}

void wifi_device::dropStalePushes()
{
    // Late answers to an earlier command that wait in the system's queue
    // (the program was busy, storing a capture), taken in by one wait of no
    // time and closed unread, at most MaxStalePushes of them: a device that
    // keeps connecting must not hold the caller here; what comes later is
    // closed as it comes while no answer is awaited.
    mAwaited = false;
    QStringList senders;
    mSwept = &senders;
    mSweptCount = 0;
    // An answer taken in for a command whose read never came.
    while (mServer->hasPendingConnections()) {
        QTcpSocket* stale = mServer->nextPendingConnection();
        // Taken before abort, which clears the socket's peer address.
        closedUnread(stale->peerAddress());
        stale->abort();
        delete stale;
    }
    // Lets the server accept what is queued. mAwaited is false, so these connections go to
    // closedUnread, which counts them through mSwept.
    mServer->waitForNewConnection(0);
    mSwept = nullptr;
    const int dropped = mSweptCount;
    if (dropped == 0)
        return;
    constexpr int NamedSenders = 4;
    QString from = senders.mid(0, NamedSenders).join(QStringLiteral(", "));
    if (senders.size() > NamedSenders)
        from += QStringLiteral(" and %1 more addresses").arg(senders.size() - NamedSenders);
    qDebug().noquote() << QStringLiteral("Wifi: %1 stale answers dropped, from %2").arg(dropped).arg(from);
}

bool wifi_device::nextPushFromCamera(QTcpSocket** out)
{
    if (!mServer->isListening())
        return false;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(mServer, &QTcpServer::newConnection, &loop, &QEventLoop::quit);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Pending connections are looked at before each wait, because one taken in earlier gives no
    // new signal. After a timeout the loop comes round for one last look.
    for (;;) {
        // Only the awaited connection is ever pending (WifiPushServer).
        if (mServer->hasPendingConnections()) {
            *out = mServer->nextPendingConnection();
            return true;
        }
        // One budget covers all rounds: with a limit of 5000 ms and 1200 elapsed, the timer gets
        // 3800.
        const qint64 left = mConnectMs - clock.elapsed();
        if (left <= 0)
            return false;
        limit.start(int(left));
        KvEvents::exec(loop);
    }
}

bool wifi_device::getKVData(QByteArray* out, int expected)
{
    out->clear();
    qDebug() << "getKVData waiting" << expected << "bytes";
    // Asked for by the caller, with or without a command just sent.
    if (!mAwaited) {
        // Skipped after sendKVCommand: its answer may be pending already, and clearing mPushCame
        // would then admit a second connection.
        mAwaited = true;
        mPushCame = false;
    }
    KvEvents::runPending();

    QTcpSocket* socket = nullptr;
    const bool came = nextPushFromCamera(&socket);
    if (!came) {
        mAwaited = false;
        qDebug() << "getKVData no KV connected";
        return false;
    }

    // The answer ends when the camera closes, after idleMs without a byte, or
    // as soon as it is longer than expected: never more than one byte beyond
    // what was asked is read.
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    bool tooLong = false;
    auto drain = [&] {
        while (!tooLong && socket->bytesAvailable() > 0) {
            // Each chunk starts the idle time afresh, so mIdleMs limits the gap between bytes and
            // not the whole answer.
            idle.start(mIdleMs);
            // With 250 expected and 200 held, at most 51 bytes are read: the 251st is enough to
            // show that the push is too long. The loop stops there, so the length asked for is at
            // least 1.
            out->append(socket->read(qMin<qint64>(socket->bytesAvailable(), qint64(expected) + 1 - out->size())));
            if (out->size() > expected) {
                tooLong = true;
                loop.quit();
            }
        }
    };
    connect(socket, &QTcpSocket::readyRead, &loop, drain);
    connect(socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    connect(&idle, &QTimer::timeout, &loop, &QEventLoop::quit);
    idle.start(mIdleMs);
    // Bytes that came before readyRead was connected may give no further signal, so they are
    // fetched by hand.
    drain();
    // If the camera has closed already, disconnected will not come again and the loop would only
    // sit out the idle time.
    if (!tooLong && socket->state() == QAbstractSocket::ConnectedState)
        KvEvents::exec(loop);
    // Picks up bytes still buffered when the close or the idle time ended the loop.
    drain();

    const QString from = peerAddressText(socket->peerAddress());
    socket->disconnect(&loop);
    socket->abort();
    delete socket;
    // The answer is over: whatever comes now is closed unread.
    mAwaited = false;

    if (tooLong) {
        out->clear();
        if (mPushLog->admitOwn(from))
            qDebug().noquote() << QStringLiteral("getKVData refused: the push from %1 is longer than the %2 bytes asked")
                                      .arg(from)
                                      .arg(expected);
        return false;
    }
    qDebug() << "getKVData received" << out->size() << "bytes";
    // A short answer fails too, but its bytes stay in out: 249 of 250 gives false with 249 held.
    return out->size() == expected;
}
