#include "devices/mobileappserver.h"

#include "core/config.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "core/peerlograte.h"
#include "core/phonephoto.h"
#include "core/privatefiles.h"
#include "devices/mobilephotos.h"
#include "devices/peeraddress.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMetaMethod>
#include <QSet>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QUdpSocket>

#include <tuple>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

QString MobileDataDir()
{
    return DocumentsBaseDir() + QStringLiteral("MobileData/");
}

namespace
{

// A set still being decoded when the server goes is given this long to end
// before it is dropped.
constexpr int StoreGraceMs = 10000;
// What a connection waiting for a place may hold in memory.
constexpr qint64 WaitingBufferBytes = 64 * 1024;
// The connections the system holds for the transfer port, in the order they
// came, beyond the waiting slots: as many as a crowd of the network opens at
// once, so that none of them, a phone's neither, is turned away meanwhile.
constexpr int SystemQueue = 1024;

// The transfer port's listener: it takes one connection at a time from the
// system, read into a waiting slot's buffer from the start; while the server
// leaves it there, the next ones wait with the system in the order they came.
class Door : public QTcpServer
{
public:
    explicit Door(QObject* parent)
        : QTcpServer(parent)
    {
        setMaxPendingConnections(1);
    }
    // The address and the device of a connection it took, as they were
    // when it came (a connection that has ended tells none).
    static QString addressOf(const QTcpSocket* socket) { return socket->property(AddressProperty).toString(); }
    static QString deviceOf(const QTcpSocket* socket) { return socket->property(DeviceProperty).toString(); }
    // The address of the connection taken next.
    QString nextAddress() const { return mNext ? addressOf(mNext) : QString(); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setReadBufferSize(WaitingBufferBytes);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setProperty(AddressProperty, peerAddressText(socket->peerAddress()));
        socket->setProperty(DeviceProperty, peerDeviceText(socket->peerAddress()));
        mNext = socket;
        addPendingConnection(socket);
    }

private:
    static constexpr const char* AddressProperty = "kvPeerAddress";
    static constexpr const char* DeviceProperty = "kvPeerDevice";
    QPointer<QTcpSocket> mNext;
};

// The photo re-encoded as JPEG, or empty with the reason in *why: a stated
// size outside the phone photo rule (read from its header, before decoding),
// no picture, or a JPEG larger than the library keeps.
QByteArray decodeToJpeg(const QByteArray& bytes, QString* why)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stated = reader.size();
    if (!stated.isValid()) {
        *why = QStringLiteral("refused, no picture");
        return QByteArray();
    }
    if (!PhonePhoto::sizeAllowed(stated)) {
        *why = QStringLiteral("refused, stated size QSize(%1, %2)").arg(stated.width()).arg(stated.height());
        return QByteArray();
    }
    const QImage image = reader.read();
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&out, "JPG")) {
        *why = QStringLiteral("refused, no picture");
        return QByteArray();
    }
    if (!PhonePhoto::storable(jpeg.size())) {
        *why = QStringLiteral("refused, %1 bytes as JPEG").arg(jpeg.size());
        return QByteArray();
    }
    return jpeg;
}

// The disk of a path, or of its nearest folder that exists.
QStorageInfo diskOf(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    while (!QFileInfo::exists(existing) && existing.lastIndexOf(QLatin1Char('/')) > 0)
        existing.truncate(existing.lastIndexOf(QLatin1Char('/')));
    return QStorageInfo(QFileInfo::exists(existing) ? existing : QDir::rootPath());
}

// The sets in the library and the bytes of all its files: the worker is the
// library's only writer, and the picker takes sets away at any time.
struct Library {
    QStringList sets;
    qint64 bytes = 0;
};

Library readLibrary(const QString& baseDir)
{
    Library library;
    library.sets = MobilePhotos::listSets(baseDir);
    QDirIterator files(
        baseDir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        library.bytes += files.fileInfo().size();
    }
    return library;
}

// Why the library cannot take newBytes more in folderName; empty when it can.
// A folder already there (the same phone within the same minute) is no new set.
QString libraryRefusal(const Library& library, const QString& baseDir, const QString& folderName, qint64 newBytes,
    const MobileLink::LibraryLimits& limits)
{
    const bool newSet = !library.sets.contains(folderName);
    if (newSet && library.sets.size() >= limits.maxSets)
        return QStringLiteral("%1 sets waiting, at most %2").arg(library.sets.size()).arg(limits.maxSets);
    if (library.bytes + newBytes > limits.maxBytes)
        return QStringLiteral("%1 bytes waiting and %2 more, at most %3")
            .arg(library.bytes)
            .arg(newBytes)
            .arg(limits.maxBytes);
    const QStorageInfo disk = diskOf(baseDir);
    if (disk.isValid() && disk.bytesAvailable() - newBytes < limits.minFreeBytes)
        return QStringLiteral("%1 bytes free on the disk and %2 more, at least %3 kept free")
            .arg(disk.bytesAvailable())
            .arg(newBytes)
            .arg(limits.minFreeBytes);
    return QString();
}

// How a set's storing ended, for the window.
struct StoreOutcome {
    bool stored = false;
    bool libraryFull = false;
    // With libraryFull: the sets in the library.
    int setsWaiting = 0;
};

// Worker side of storing a set: every photo is decoded first, one at a time,
// so that a set folder is made only for photos that can be stored and a
// dropped or damaged transfer leaves no empty set to pick. A full library is
// told before any photo is decoded, as far as its bounds are known without
// the photos, and after, from the library as it is then (the picker may have
// taken sets meanwhile). One log line per set.
StoreOutcome storeSet(const QString& baseDir, const QString& folderName, const QList<View>& views,
    const MobileLink::LibraryLimits& limits, const QAtomicInt& stopping, bool logged)
{
    // The lines of a set whose sender is over its log rate are not written.
    const PeerLogMute mute(!logged);
    StoreOutcome outcome;
    const auto refusedFull = [&](qint64 newBytes) {
        const Library library = readLibrary(baseDir);
        const QString why = libraryRefusal(library, baseDir, folderName, newBytes, limits);
        if (why.isEmpty())
            return false;
        if (PeerLogMute::allows())
            qDebug().noquote()
                << QStringLiteral("Mobile set refused, the library is full: %1: %2").arg(logExcerpt(folderName), why);
        outcome.libraryFull = true;
        outcome.setsWaiting = int(library.sets.size());
        return true;
    };
    if (refusedFull(0))
        return outcome;
    QList<QPair<QString, QByteArray>> photos;
    QStringList notes;
    qint64 newBytes = 0;
    for (const View& view : views) {
        if (stopping.loadAcquire()) {
            if (PeerLogMute::allows())
                qDebug() << "Mobile set dropped at shutdown:" << logExcerpt(folderName);
            return outcome;
        }
        // Only the app's views are ever read back: any other is not decoded.
        if (!MobileLink::isAppView(view.name)) {
            notes << QStringLiteral("%1 refused, not a view of the app").arg(logExcerpt(view.name));
            continue;
        }
        QString why;
        const QByteArray jpeg = decodeToJpeg(view.bytes, &why);
        if (jpeg.isEmpty()) {
            notes << logExcerpt(view.name) + QLatin1Char(' ') + why;
        } else {
            photos.append({ view.name, jpeg });
            newBytes += jpeg.size();
        }
    }
    const auto summary = [&](int stored) {
        if (!PeerLogMute::allows())
            return;
        qDebug().noquote() << QStringLiteral("Mobile set %1: %2 of %3 photos stored in %4")
                                  .arg(logExcerpt(folderName))
                                  .arg(stored)
                                  .arg(views.size())
                                  .arg(baseDir)
                + (notes.isEmpty() ? QString() : QStringLiteral("; ") + notes.join(QStringLiteral("; ")));
    };
    if (photos.isEmpty()) {
        summary(0);
        return outcome;
    }
    if (refusedFull(newBytes))
        return outcome;
    QDir base(baseDir);
    // The photos are the program's own: folders and files the account's alone.
    if (!base.exists() && !kvMakePrivatePath(baseDir)) {
        if (PeerLogMute::allows())
            qDebug() << "Unable to create" << logExcerpt(baseDir, MaxLoggedTextChars);
        return outcome;
    }
    // The set is written in the library only: an entry of that name that is a
    // link or a file is left alone, and the set is not stored.
    const QFileInfo setEntry(base.filePath(folderName));
    if (setEntry.isSymLink() || (setEntry.exists() && !setEntry.isDir())) {
        if (PeerLogMute::allows())
            qDebug() << "Mobile set not stored, its name is taken by a link or a file in the library:"
                     << logExcerpt(folderName);
        return outcome;
    }
    if (!setEntry.exists() && !kvMakePrivatePath(base.filePath(folderName))) {
        if (PeerLogMute::allows())
            qDebug() << "Unable to create" << logExcerpt(base.filePath(folderName));
        return outcome;
    }
    int stored = 0;
    for (const auto& photo : photos) {
        const QString path = baseDir + folderName + QLatin1Char('/') + photo.first + QStringLiteral(".jpg");
        // Each photo goes to a new file of the set folder (owner-only from
        // its creation), renamed over the photo's name once written whole:
        // whatever entry had that name (a link, a hard link to a file
        // elsewhere) is replaced, never written through.
        QTemporaryFile file(baseDir + folderName + QLatin1Char('/') + QStringLiteral(".") + photo.first
            + QStringLiteral(".XXXXXX"));
        bool saved = file.open() && file.write(photo.second) == photo.second.size() && file.flush();
        if (saved) {
            file.close();
            saved = std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData())
                == 0;
            if (saved)
                file.setAutoRemove(false);
        }
        if (saved)
            ++stored;
        else
            notes << QStringLiteral("%1 not written").arg(logExcerpt(photo.first));
    }
    summary(stored);
    outcome.stored = stored > 0;
    return outcome;
}

// A set's folder name: the client, a blank and the time it came.
QString setFolderName(const QString& clientName)
{
    return clientName + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("hh.mm-dd.MM.yyyy"));
}

// The line refusing a client name too long for a set's folder name; empty
// when it fits.
QString folderNameRefusal(const QString& clientName, const QString& folderName)
{
    if (QFile::encodeName(folderName).size() <= MobileLink::MaxFolderNameBytes)
        return QString();
    return QStringLiteral("Mobile transfer refused: client name of %1 characters, longer than a folder name allows: %2")
        .arg(clientName.size())
        .arg(logExcerpt(clientName));
}

} // namespace

MobileAppServer::MobileAppServer(QObject* parent)
    : QObject(parent)
    , mServerName(QString::fromLatin1(MobileLink::DefaultServerName))
{
    qRegisterMetaType<QList<View>>("QList<View>");
    mPort = quint16(KvConfig::getInt(KvConfig::Key::MobileAppPort, 1, 65534));
    // One set decoded at a time: at most one full-size picture in memory.
    mStorePool.setMaxThreadCount(1);
    connect(&mCheck, &QTimer::timeout, this, &MobileAppServer::checkPlaces);
    mDoor.setSingleShot(true);
    connect(&mDoor, &QTimer::timeout, this, &MobileAppServer::newTcpClient);
    mClock.start();
    // Any device of the network can send datagrams and open connections at
    // will: what they cost the log is bounded per sender.
    // A datagram's line and the answer's.
    mDatagramLog = new PeerLogRate(QStringLiteral("Mobile discovery port"), QStringLiteral("datagrams"), 2, this);
    mConnectionLog = new PeerLogRate(QStringLiteral("Mobile transfer port"), QStringLiteral("connections"), this);
}

MobileAppServer::~MobileAppServer()
{
    if (!mStorePool.waitForDone(StoreGraceMs)) {
        mStopping.storeRelease(1);
        mStorePool.waitForDone();
    }
}

int MobileAppServer::transfersInProgress() const
{
    QMutexLocker lock(&mStoreLock);
    return int(mTransfers.size() + mStoreQueue.size()) + (mStoring ? 1 : 0);
}

int MobileAppServer::connectionsWaiting() const
{
    int waiting = 0;
    for (const Waiting& entry : mWaiting)
        waiting += entry.socket ? 1 : 0;
    return waiting;
}

bool MobileAppServer::waitForStored(int timeoutMs)
{
    return mStorePool.waitForDone(timeoutMs);
}

bool MobileAppServer::isTcpListening() const
{
    return mTcpServer && mTcpServer->isListening();
}

void MobileAppServer::start()
{
    closeUdpSocket();
    closeTcpServer();
    openUdpSocket();
    openTcpServer();
}

void MobileAppServer::stop()
{
    closeUdpSocket();
    closeTcpServer();
}

void MobileAppServer::openUdpSocket()
{
    mUdpSocket = new QUdpSocket(this);
    if (mUdpSocket->bind(QHostAddress::Any, mPort)) {
        connect(mUdpSocket, &QUdpSocket::readyRead, this, &MobileAppServer::readPendingDatagrams);
        qDebug() << "Socket opened";
    } else {
        qDebug() << "Unable to bind socket on port " << mPort;
    }
}

void MobileAppServer::openTcpServer()
{
    mTcpServer = new Door(this);
    if (mTcpServer->listen(QHostAddress::Any, quint16(mPort + 1))) {
#ifdef Q_OS_UNIX
        // Qt listens with a short queue; the system takes a longer one for
        // the listening socket as it is.
        ::listen(int(mTcpServer->socketDescriptor()), SystemQueue);
#endif
        connect(mTcpServer, &QTcpServer::newConnection, this, &MobileAppServer::newTcpClient);
        qDebug() << "TCP server listen";
    } else {
        qDebug() << "Unable to bind tcp server on port " << mPort + 1;
    }
}

void MobileAppServer::closeUdpSocket()
{
    if (!mUdpSocket)
        return;
    mUdpSocket->close();
    delete mUdpSocket;
    mUdpSocket = nullptr;
    qDebug() << "Udp socket closed";
}

void MobileAppServer::closeTcpServer()
{
    if (!mTcpServer)
        return;
    mTcpServer->close();
    // Takes the accepted connections still open with it; their clients hold
    // them weakly.
    delete mTcpServer;
    mTcpServer = nullptr;
    qDebug() << "TCP server closed";
}

bool MobileAppServer::readSearchDatagram(QHostAddress* sender, quint16* senderPort)
{
    bool found = false;
    while (!found && mUdpSocket->hasPendingDatagrams()) {
        QByteArray datagram(int(qMax<qint64>(mUdpSocket->pendingDatagramSize(), 0)), '\0');
        const qint64 got = mUdpSocket->readDatagram(datagram.data(), datagram.size(), sender, senderPort);
        datagram.truncate(int(qMax<qint64>(got, 0)));
        // The reply's line goes with the datagram's: both or neither.
        mLogReply = mDatagramLog->admit(peerAddressText(*sender));
        if (mLogReply)
            qDebug() << "Read datagram " << logExcerpt(datagram);
        const QByteArray text = datagram.left(datagram.indexOf('\0') >= 0 ? datagram.indexOf('\0') : datagram.size());
        found = text.startsWith(MobileLink::SearchPrefix);
    }
    mUdpSocket->flush();
    return found;
}

QByteArray MobileAppServer::serverReply() const
{
    return (QString::fromLatin1(MobileLink::ReplyPrefix) + QLatin1Char(';') + mServerName).toUtf8();
}

void MobileAppServer::sendServerReply(QByteArray reply, QHostAddress address, quint16 port)
{
    if (mLogReply)
        qDebug() << "Send server list to " << address.toString() << ":" << port;
    mUdpSocket->writeDatagram(reply, address, port);
}

void MobileAppServer::readPendingDatagrams()
{
    QHostAddress sender;
    quint16 senderPort = 0;
    if (mUdpSocket && readSearchDatagram(&sender, &senderPort))
        sendServerReply(serverReply(), sender, senderPort);
}

void MobileAppServer::newTcpClient()
{
    // Taken again at the end of serving the waiting ones.
    if (mAdmitting)
        return;
    mAdmitting = true;
    while (mTcpServer && mTcpServer->hasPendingConnections()) {
        const bool placeFree
            = connectionsWaiting() == 0 && transfersInProgress() < MobileLink::MaxTransfersAtOnce;
        // No slot: the next one waits with the system until one frees.
        if (!placeFree && connectionsWaiting() >= MobileLink::MaxWaiting && !takeWaitingSlot()) {
            armDoor();
            break;
        }
        QTcpSocket* socket = mTcpServer->nextPendingConnection();
        const QString peer = Door::addressOf(socket);
        const QString device = Door::deviceOf(socket);
        if (placeFree) {
            startClient(socket, peer, device);
            continue;
        }
        addWaiting(socket, peer, device);
        serveWaiting();
    }
    mAdmitting = false;
}

void MobileAppServer::armDoor()
{
    // When the first waiting connection not yet judged can be.
    qint64 due = -1;
    const qint64 now = mClock.elapsed();
    for (const Waiting& entry : qAsConst(mWaiting)) {
        if (!entry.socket || entry.keptPace)
            continue;
        const qint64 at = (entry.firstMs >= 0 ? entry.firstMs : entry.cameMs) + MobileLink::JudgeAfterMs;
        if (due < 0 || at < due)
            due = at;
    }
    if (due < 0)
        return;
    mDoor.start(int(qBound<qint64>(5, due - now + 1, MobileLink::JudgeAfterMs)));
}

void MobileAppServer::addWaiting(QTcpSocket* socket, const QString& address, const QString& device)
{
    // Little is held in memory until a place is free: the rest stays with the
    // system, and the app's sending waits meanwhile.
    socket->setReadBufferSize(WaitingBufferBytes);
    Waiting entry;
    entry.socket = socket;
    entry.address = address;
    entry.device = device;
    entry.quiet.start();
    entry.cameMs = mClock.elapsed();
    mWaiting << entry;
    noteWaiting(mWaiting.last());
    const auto note = [this, socket] {
        for (Waiting& waiting : mWaiting)
            if (waiting.socket == socket)
                noteWaiting(waiting);
    };
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, note] {
        for (Waiting& waiting : mWaiting)
            if (waiting.socket == socket)
                waiting.quiet.restart();
        note();
    });
    connect(socket, &QTcpSocket::readChannelFinished, this, note);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, note] {
        // An app that sent all and went is still served; one that sent nothing is gone.
        if (socket->bytesAvailable() > 0) {
            note();
            return;
        }
        for (int i = 0; i < mWaiting.size(); ++i) {
            if (mWaiting.at(i).socket == socket) {
                mWaiting.removeAt(i);
                socket->deleteLater();
                // Its slot goes to the next connection.
                QMetaObject::invokeMethod(this, &MobileAppServer::newTcpClient, Qt::QueuedConnection);
                return;
            }
        }
    });
    if (!mCheck.isActive()) {
        mCheck.setInterval(qBound(50, qMin(mLimits.idleMs, mLimits.graceMs) / 8, 250));
        mCheck.start();
        mLastCheck = mClock.elapsed();
    }
}

void MobileAppServer::noteWaiting(Waiting& entry)
{
    QTcpSocket* socket = entry.socket;
    if (!socket || entry.keptPace || entry.filledSlowly)
        return;
    const qint64 now = mClock.elapsed();
    const qint64 bytes = socket->bytesAvailable();
    if (bytes > 0 && entry.firstMs < 0) {
        entry.firstMs = now;
        entry.firstBytes = bytes;
    }
    // Its whole set came: a received set, whatever its pace.
    if (bytes > 0 && socket->state() != QAbstractSocket::ConnectedState) {
        entry.keptPace = true;
        return;
    }
    if (bytes < WaitingBufferBytes)
        return;
    // Full: from now on this side holds it back, so its pace is the one it
    // filled the buffer at. What came at once (with its first bytes) counts
    // as a phone's.
    const qint64 ms = now - entry.firstMs;
    entry.keptPace = ms <= MobileLink::JudgeAfterMs
        || (bytes - entry.firstBytes) * 1000 >= MobileLink::PhoneBytesPerSecond * ms;
    entry.filledSlowly = !entry.keptPace;
}

bool MobileAppServer::isBehind(const Waiting& entry, qint64* behindBytes) const
{
    QTcpSocket* socket = entry.socket;
    if (!socket || entry.keptPace)
        return false;
    const qint64 now = mClock.elapsed();
    const qint64 from = entry.firstMs >= 0 ? entry.firstMs : entry.cameMs;
    const qint64 ms = now - from;
    const qint64 sent = entry.firstMs >= 0 ? socket->bytesAvailable() - entry.firstBytes : 0;
    const qint64 due = MobileLink::PhoneBytesPerSecond * ms / 1000;
    if (behindBytes)
        *behindBytes = due - sent;
    if (entry.filledSlowly)
        return true;
    return ms >= MobileLink::JudgeAfterMs && sent < due;
}

bool MobileAppServer::takeWaitingSlot()
{
    // What came is read before any is judged: a loop held up is not a slow peer.
    if (!paceKnown())
        return false;
    QList<QPointer<QTcpSocket>> sockets;
    for (const Waiting& entry : qAsConst(mWaiting))
        sockets << entry.socket;
    for (const QPointer<QTcpSocket>& socket : qAsConst(sockets))
        if (socket && socket->state() == QAbstractSocket::ConnectedState
            && socket->bytesAvailable() < WaitingBufferBytes)
            socket->waitForReadyRead(0);
    for (Waiting& entry : mWaiting)
        noteWaiting(entry);
    int victim = -1;
    qint64 furthest = 0;
    for (int i = 0; i < mWaiting.size(); ++i) {
        qint64 behind = 0;
        if (isBehind(mWaiting.at(i), &behind) && (victim < 0 || behind > furthest)) {
            victim = i;
            furthest = behind;
        }
    }
    if (victim < 0)
        return false;
    const Waiting entry = mWaiting.takeAt(victim);
    // Its line goes under the rate of the address that gives the slot.
    if (mConnectionLog->admit(entry.address, 1))
        qDebug().noquote() << QStringLiteral("Mobile connection from %1 closed: its waiting slot goes to %2, %3 bytes "
                                             "in %4 ms, slower than a phone")
                                  .arg(entry.address, static_cast<Door*>(mTcpServer)->nextAddress())
                                  .arg(entry.socket->bytesAvailable())
                                  .arg(mClock.elapsed() - entry.cameMs);
    entry.socket->disconnect(this);
    entry.socket->abort();
    entry.socket->deleteLater();
    return true;
}

bool MobileAppServer::paceKnown() const
{
    const qint64 now = mClock.elapsed();
    return now >= mJudgeFrom && now - mLastCheck <= 2 * mCheck.interval() + 250;
}

void MobileAppServer::checkPlaces()
{
    // A check that comes late finds this side's loop was held up: what the
    // peers sent meanwhile is still unread, so their pace is judged again
    // only once it has been read, at the next check.
    const qint64 at = mClock.elapsed();
    if (at - mLastCheck > 2 * mCheck.interval() + 250)
        mJudgeFrom = at + mCheck.interval();
    mLastCheck = at;
    const qint64 grace = mLimits.graceMs;
    for (Transfer& transfer : mTransfers) {
        const qint64 now = transfer.since.elapsed();
        transfer.samples.append({ now, transfer.client ? transfer.client->bytesReceived() : 0 });
        while (transfer.samples.size() > 2 && transfer.samples.at(1).first <= now - grace)
            transfer.samples.removeFirst();
    }
    for (auto it = mSlowDevices.begin(); it != mSlowDevices.end();) {
        if (mClock.elapsed() - it.value() >= MobileLink::SlowDeviceMs)
            it = mSlowDevices.erase(it);
        else
            ++it;
    }
    closeIdleWaiting();
    for (Waiting& entry : mWaiting)
        noteWaiting(entry);
    if (!mWaiting.isEmpty() || (mTcpServer && mTcpServer->hasPendingConnections()))
        serveWaiting();
    if (mWaiting.isEmpty() && mTransfers.isEmpty())
        mCheck.stop();
}

void MobileAppServer::closeIdleWaiting()
{
    for (int i = mWaiting.size() - 1; i >= 0; --i) {
        Waiting& entry = mWaiting[i];
        QTcpSocket* socket = entry.socket;
        if (!socket) {
            mWaiting.removeAt(i);
            continue;
        }
        // Not idle: the app has sent all it had, or it sends faster than it
        // may while it waits.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() >= WaitingBufferBytes) {
            entry.quiet.restart();
            continue;
        }
        if (entry.quiet.elapsed() < mLimits.idleMs)
            continue;
        if (mConnectionLog->admit(entry.address, 1))
            qDebug().noquote() << QStringLiteral("Mobile connection from %1 closed: waited %2 ms without a byte")
                                      .arg(entry.address)
                                      .arg(entry.quiet.elapsed());
        mWaiting.removeAt(i);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (mWaiting.size() < MobileLink::MaxWaiting && mTcpServer && mTcpServer->hasPendingConnections())
        QMetaObject::invokeMethod(this, &MobileAppServer::newTcpClient, Qt::QueuedConnection);
}

void MobileAppServer::startClient(QTcpSocket* socket, const QString& address, const QString& device)
{
    socket->disconnect(this);
    // The client takes the bytes as they come, handed over in pieces of a
    // waiting slot's size: the window's thread never copies much at once, nor
    // takes or frees large blocks of memory for them.
    socket->setReadBufferSize(WaitingBufferBytes);
    auto* client = new MobileAppClient(this);
    Transfer transfer { client, device, {}, {} };
    transfer.since.start();
    // What came while it waited is not its pace.
    transfer.samples.append({ 0, socket->bytesAvailable() });
    mTransfers << transfer;
    client->setLimits(mLimits);
    connect(client, &MobileAppClient::receiveViews, this, &MobileAppServer::receiveViewsFromMobileClient);
    connect(client, &MobileAppClient::receiveTransfer, this, &MobileAppServer::receiveTransferFromMobileClient);
    // A client serves one transfer; its place goes to the next waiting.
    connect(client, &MobileAppClient::done, this, [this, client] {
        for (int i = 0; i < mTransfers.size(); ++i)
            if (mTransfers.at(i).client == client)
                mTransfers.removeAt(i--);
        client->deleteLater();
        QMetaObject::invokeMethod(this, &MobileAppServer::serveWaiting, Qt::QueuedConnection);
    });
    client->setSocket(socket);
    client->setPeer(address);
    client->setLogRate(mConnectionLog, address);
    if (!mCheck.isActive()) {
        mCheck.setInterval(qBound(50, qMin(mLimits.idleMs, mLimits.graceMs) / 8, 250));
        mCheck.start();
        mLastCheck = mClock.elapsed();
    }
}

void MobileAppServer::recentPace(const Transfer& transfer, qint64* bytes, qint64* ms) const
{
    const qint64 now = transfer.since.elapsed();
    const QPair<qint64, qint64> from = transfer.samples.isEmpty() ? qMakePair(qint64(0), qint64(0))
                                                                   : transfer.samples.first();
    *bytes = (transfer.client ? transfer.client->bytesReceived() : 0) - from.second;
    *ms = qMax<qint64>(1, now - from.first);
}

bool MobileAppServer::belowPhonePace(const Transfer& transfer) const
{
    qint64 bytes = 0;
    qint64 ms = 1;
    recentPace(transfer, &bytes, &ms);
    return bytes * 1000 < MobileLink::PhoneBytesPerSecond * ms;
}

bool MobileAppServer::ranSlow(const QString& device) const
{
    const auto it = mSlowDevices.constFind(device);
    return it != mSlowDevices.cend() && mClock.elapsed() - it.value() < MobileLink::SlowDeviceMs;
}

QHash<QString, int> MobileAppServer::placesByDevice() const
{
    QHash<QString, int> places;
    for (const Transfer& transfer : mTransfers)
        ++places[transfer.device];
    QMutexLocker lock(&mStoreLock);
    for (const QueuedSet& set : mStoreQueue)
        ++places[set.device];
    if (mStoring)
        ++places[mStoringDevice];
    return places;
}

int MobileAppServer::waitingOf(const QString& device) const
{
    int waiting = 0;
    for (const Waiting& entry : mWaiting)
        waiting += entry.socket && entry.device == device ? 1 : 0;
    return waiting;
}

void MobileAppServer::serveWaiting()
{
    for (int i = mWaiting.size() - 1; i >= 0; --i)
        if (!mWaiting.at(i).socket)
            mWaiting.removeAt(i);
    while (!mWaiting.isEmpty()) {
        const QHash<QString, int> places = placesByDevice();
        const auto rank = [&](int i) {
            const Waiting& entry = mWaiting.at(i);
            return std::make_tuple(entry.keptPace ? 0 : 1, places.value(entry.device), ranSlow(entry.device) ? 1 : 0);
        };
        int next = 0;
        for (int i = 1; i < mWaiting.size(); ++i)
            if (rank(i) < rank(next))
                next = i;
        const Waiting entry = mWaiting.at(next);
        if (transfersInProgress() >= MobileLink::MaxTransfersAtOnce && !makeRoomFor(entry.device, entry.address))
            break;
        mWaiting.removeAt(next);
        if (entry.socket)
            startClient(entry.socket, entry.address, entry.device);
    }
    // The slots freed go to the connections the system holds.
    if (mTcpServer && mTcpServer->hasPendingConnections())
        newTcpClient();
}

bool MobileAppServer::makeRoomFor(const QString& device, const QString& address)
{
    if (!paceKnown())
        return false;
    const QHash<QString, int> places = placesByDevice();
    QSet<QString> devices { device };
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        devices.insert(it.key());
    for (const Waiting& entry : qAsConst(mWaiting))
        if (entry.socket)
            devices.insert(entry.device);
    const int share = qMax(1, MobileLink::MaxTransfersAtOnce / int(devices.size()));
    // Only a transfer still being received gives its place, and only one
    // running below a phone's pace: a set received whole waits for its turn.
    int victim = -1;
    QString why;
    if (places.value(device) < share) {
        for (int i = mTransfers.size() - 1; i >= 0; --i) {
            const Transfer& transfer = mTransfers.at(i);
            const int held = places.value(transfer.device);
            if (held > share && transfer.client && transfer.client->isReceiving()
                && transfer.since.elapsed() >= MobileLink::JudgeAfterMs && belowPhonePace(transfer)
                && (victim < 0 || held > places.value(mTransfers.at(victim).device)))
                victim = i;
        }
        if (victim >= 0)
            why = QStringLiteral("from %1 gives its place to %2: %3 places held, the share is %4")
                      .arg(mTransfers.at(victim).client->peer(), address)
                      .arg(places.value(mTransfers.at(victim).device))
                      .arg(share);
    }
    if (victim < 0) {
        // The slowest past its grace period, whoever holds it.
        qint64 slowest = -1;
        qint64 victimBytes = 0;
        qint64 victimMs = 1;
        for (int i = 0; i < mTransfers.size(); ++i) {
            const Transfer& transfer = mTransfers.at(i);
            if (!transfer.client || !transfer.client->isReceiving() || transfer.since.elapsed() < mLimits.graceMs
                || !belowPhonePace(transfer))
                continue;
            qint64 bytes = 0;
            qint64 ms = 1;
            recentPace(transfer, &bytes, &ms);
            const qint64 pace = bytes * 1000 / ms;
            if (slowest < 0 || pace < slowest) {
                slowest = pace;
                victim = i;
                victimBytes = bytes;
                victimMs = ms;
            }
        }
        if (victim < 0)
            return false;
        mSlowDevices[mTransfers.at(victim).device] = mClock.elapsed();
        why = QStringLiteral("from %1 gives its place to %2: too slow for a phone, %3 bytes in the last %4 ms")
                  .arg(mTransfers.at(victim).client->peer(), address)
                  .arg(victimBytes)
                  .arg(victimMs);
    }
    // Its line goes under the rate of the address that gives the place.
    QPointer<MobileAppClient> client = mTransfers.at(victim).client;
    client->drop(why);
    return transfersInProgress() < MobileLink::MaxTransfersAtOnce;
}

void MobileAppServer::receiveViewsFromMobileClient(QString clientName, QList<View> views)
{
    emit receiveViews(clientName, views);
    auto* client = qobject_cast<MobileAppClient*>(sender());
    const bool logged = !client || client->mayLog();
    QueuedSet set;
    set.clientName = clientName;
    set.folderName = setFolderName(clientName);
    if (!MobileLink::isSafeName(clientName)) {
        if (logged)
            qDebug() << "Mobile transfer refused: client name not usable as a folder name:" << logExcerpt(clientName);
        return;
    }
    const QString tooLong = folderNameRefusal(clientName, set.folderName);
    if (!tooLong.isEmpty()) {
        if (logged)
            qDebug().noquote() << tooLong;
        return;
    }
    for (const Transfer& transfer : qAsConst(mTransfers))
        if (client && transfer.client == client)
            set.device = transfer.device;
    // The set keeps the place of the transfer that brought it until it is
    // stored or refused by the library's bounds.
    set.baseDir = MobileDataDir();
    set.views = views;
    set.limits = mLibraryLimits;
    set.logged = logged;
    queueSet(std::move(set));
}

void MobileAppServer::receiveTransferFromMobileClient(
    QString clientName, QStringList header, QByteArray data, int offset, bool logged)
{
    auto* client = qobject_cast<MobileAppClient*>(sender());
    QueuedSet set;
    for (const Transfer& transfer : qAsConst(mTransfers))
        if (client && transfer.client == client)
            set.device = transfer.device;
    set.baseDir = MobileDataDir();
    set.clientName = clientName;
    // Named for the time it came.
    set.folderName = setFolderName(clientName);
    set.header = header;
    set.data = data;
    set.offset = offset;
    set.limits = mLibraryLimits;
    set.logged = logged;
    // The bytes go to the worker as they are: the views are cut there. The
    // set keeps the place of the transfer that brought it until it is stored
    // or refused.
    queueSet(std::move(set));
}

bool MobileAppServer::cutViews(QueuedSet& set)
{
    const PeerLogMute mute(!set.logged);
    bool refused = false;
    QString line;
    {
        // Its line is the transfer's, written below.
        const PeerLogMute quiet(true);
        set.views = MobileAppClient::parseViews(set.header, set.data, set.offset, &refused, &line);
    }
    // The bytes received go here, on the worker.
    set.data = QByteArray();
    if (refused) {
        if (PeerLogMute::allows())
            qDebug().noquote() << line;
        return false;
    }
    // One line for the transfer, whatever the header holds.
    QStringList sizes;
    for (const View& view : qAsConst(set.views))
        sizes << QStringLiteral("%1 (%2 bytes)").arg(logExcerpt(view.name)).arg(view.bytes.size());
    if (PeerLogMute::allows())
        qDebug().noquote() << QStringLiteral("Client name is %1, views: %2")
                                  .arg(logExcerpt(set.clientName), sizes.join(QStringLiteral(", ")))
                + (line.isEmpty() ? QString() : QStringLiteral("; ") + line);
    // The photos go to the window's thread only for a receiver: freeing them
    // there would hold that thread up.
    if (isSignalConnected(QMetaMethod::fromSignal(&MobileAppServer::receiveViews)))
        QMetaObject::invokeMethod(
            this, [this, name = set.clientName, views = set.views] { emit receiveViews(name, views); },
            Qt::QueuedConnection);
    const QString tooLong = folderNameRefusal(set.clientName, set.folderName);
    if (!tooLong.isEmpty()) {
        if (PeerLogMute::allows())
            qDebug().noquote() << tooLong;
        return false;
    }
    return true;
}

void MobileAppServer::queueSet(QueuedSet set)
{
    QMutexLocker lock(&mStoreLock);
    mStoreQueue.append(std::move(set));
    if (mStoreRunning)
        return;
    mStoreRunning = true;
    // Decoding a photo takes long: the window keeps answering meanwhile.
    mStorePool.start([this] { storeQueued(); });
}

void MobileAppServer::storeQueued()
{
    for (;;) {
        QueuedSet set;
        {
            QMutexLocker lock(&mStoreLock);
            if (mStoreQueue.isEmpty() || mStopping.loadAcquire()) {
                if (!mStoreQueue.isEmpty())
                    qDebug() << "Mobile sets dropped at shutdown:" << mStoreQueue.size();
                mStoreQueue.clear();
                mLastServed.clear();
                mStoreRunning = false;
                return;
            }
            // The devices in turn: a phone's set waits for at most one set
            // of each other device, however many one device has sent.
            int next = 0;
            for (int i = 1; i < mStoreQueue.size(); ++i)
                if (mLastServed.value(mStoreQueue.at(i).device) < mLastServed.value(mStoreQueue.at(next).device))
                    next = i;
            set = mStoreQueue.takeAt(next);
            mLastServed[set.device] = ++mServed;
            mStoring = true;
            mStoringDevice = set.device;
        }
        StoreOutcome outcome;
        if (set.offset < 0 || cutViews(set))
            outcome = storeSet(set.baseDir, set.folderName, set.views, set.limits, mStopping, set.logged);
        {
            QMutexLocker lock(&mStoreLock);
            mStoring = false;
            mStoringDevice.clear();
        }
        // The server outlives this task; its place goes to the next waiting.
        QMetaObject::invokeMethod(
            this,
            [this, folder = set.folderName, outcome] {
                if (outcome.stored)
                    emit setStored(folder);
                if (outcome.libraryFull)
                    emit libraryFull(outcome.setsWaiting);
                serveWaiting();
            },
            Qt::QueuedConnection);
    }
}
