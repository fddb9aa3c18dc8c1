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
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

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

// The sets in the library and the bytes of all its files, read once per set
// stored: the worker is the library's only writer, and the picker only takes
// sets away.
struct Library {
    QStringList sets;
    qint64 bytes = 0;
};

Library readLibrary(const QString& baseDir)
{
    Library library;
    library.sets = MobilePhotos::listSets(baseDir);
    QDirIterator files(baseDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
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
// the photos. One log line per set.
StoreOutcome storeSet(const QString& baseDir, const QString& folderName, const QList<View>& views,
    const MobileLink::LibraryLimits& limits, const QAtomicInt& stopping, bool logged)
{
    // The lines of a set whose sender is over its log rate are not written.
    const PeerLogMute mute(!logged);
    StoreOutcome outcome;
    const Library library = readLibrary(baseDir);
    const auto refusedFull = [&](qint64 newBytes) {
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
        qDebug() << "Unable to create" << baseDir;
        return outcome;
    }
    if (!base.exists(folderName) && !kvMakePrivatePath(base.filePath(folderName))) {
        if (PeerLogMute::allows())
            qDebug() << "Unable to create" << logExcerpt(base.filePath(folderName));
        return outcome;
    }
    int stored = 0;
    for (const auto& photo : photos) {
        const QString path = baseDir + folderName + QLatin1Char('/') + photo.first + QStringLiteral(".jpg");
        QFile file(path);
        // Owner-only before any byte of the photo is written.
        const bool saved = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && kvMakeOwnerOnly(path)
            && file.write(photo.second) == photo.second.size() && file.flush();
        if (saved)
            ++stored;
        else
            notes << QStringLiteral("%1 not written").arg(logExcerpt(photo.first));
    }
    summary(stored);
    outcome.stored = stored > 0;
    return outcome;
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
    connect(&mWaitingCheck, &QTimer::timeout, this, &MobileAppServer::closeIdleWaiting);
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
    return int(mClients.size() + mStoreQueue.size()) + (mStoring ? 1 : 0);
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
    mTcpServer = new QTcpServer(this);
    if (mTcpServer->listen(QHostAddress::Any, quint16(mPort + 1))) {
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
    while (mTcpServer && mTcpServer->hasPendingConnections()) {
        QTcpSocket* socket = mTcpServer->nextPendingConnection();
        const QString peer = peerAddressText(socket->peerAddress());
        if (connectionsWaiting() == 0 && transfersInProgress() < MobileLink::MaxTransfersAtOnce) {
            startClient(socket, peer);
            continue;
        }
        if (connectionsWaiting() >= MobileLink::MaxWaiting && !takeWaitingSlotFor(peer)) {
            if (mConnectionLog->admit(peer))
                qDebug() << "Mobile connection from" << peer << "refused:" << transfersInProgress()
                         << "transfers in progress," << connectionsWaiting() << "waiting";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        addWaiting(socket, peer);
        serveWaiting();
    }
}

void MobileAppServer::addWaiting(QTcpSocket* socket, const QString& address)
{
    // Little is held in memory until a place is free: the rest stays with the
    // system, and the app's sending waits meanwhile.
    socket->setReadBufferSize(WaitingBufferBytes);
    Waiting entry { socket, address, {} };
    entry.quiet.start();
    mWaiting << entry;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        for (Waiting& waiting : mWaiting)
            if (waiting.socket == socket)
                waiting.quiet.restart();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // An app that sent all and went is still served; one that sent nothing is gone.
        if (socket->bytesAvailable() > 0)
            return;
        for (int i = 0; i < mWaiting.size(); ++i) {
            if (mWaiting.at(i).socket == socket) {
                mWaiting.removeAt(i);
                socket->deleteLater();
                return;
            }
        }
    });
    if (!mWaitingCheck.isActive()) {
        mWaitingCheck.setInterval(qBound(50, mLimits.idleMs / 4, 1000));
        mWaitingCheck.start();
    }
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
        if (mConnectionLog->admit(entry.address))
            qDebug().noquote() << QStringLiteral("Mobile connection from %1 closed: waited %2 ms without a byte")
                                      .arg(entry.address)
                                      .arg(entry.quiet.elapsed());
        mWaiting.removeAt(i);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (mWaiting.isEmpty())
        mWaitingCheck.stop();
}

void MobileAppServer::startClient(QTcpSocket* socket, const QString& address)
{
    socket->disconnect(this);
    socket->setReadBufferSize(0);
    auto* client = new MobileAppClient(this);
    mClients << client;
    client->setLimits(mLimits);
    connect(client, &MobileAppClient::receiveViews, this, &MobileAppServer::receiveViewsFromMobileClient);
    // A client serves one transfer; its place goes to the next waiting.
    connect(client, &MobileAppClient::done, this, [this, client] {
        mClients.removeAll(client);
        client->deleteLater();
        QMetaObject::invokeMethod(this, &MobileAppServer::serveWaiting, Qt::QueuedConnection);
    });
    client->setSocket(socket);
    client->setPeer(address);
    client->setLogRate(mConnectionLog, address);
}

QHash<QString, int> MobileAppServer::placesByAddress() const
{
    QHash<QString, int> places;
    for (MobileAppClient* client : qAsConst(mClients))
        if (client)
            ++places[client->peer()];
    QMutexLocker lock(&mStoreLock);
    for (const QueuedSet& set : mStoreQueue)
        ++places[set.address];
    if (mStoring)
        ++places[mStoringAddress];
    return places;
}

int MobileAppServer::waitingOf(const QString& address) const
{
    int waiting = 0;
    for (const Waiting& entry : mWaiting)
        waiting += entry.socket && entry.address == address ? 1 : 0;
    return waiting;
}

void MobileAppServer::serveWaiting()
{
    for (int i = mWaiting.size() - 1; i >= 0; --i)
        if (!mWaiting.at(i).socket)
            mWaiting.removeAt(i);
    while (!mWaiting.isEmpty()) {
        const QHash<QString, int> places = placesByAddress();
        int next = 0;
        for (int i = 1; i < mWaiting.size(); ++i)
            if (places.value(mWaiting.at(i).address) < places.value(mWaiting.at(next).address))
                next = i;
        const QString address = mWaiting.at(next).address;
        if (transfersInProgress() >= MobileLink::MaxTransfersAtOnce && !makeRoomFor(address))
            return;
        QTcpSocket* socket = mWaiting.takeAt(next).socket;
        if (socket)
            startClient(socket, address);
    }
    mWaitingCheck.stop();
}

bool MobileAppServer::makeRoomFor(const QString& peer)
{
    const QHash<QString, int> places = placesByAddress();
    QSet<QString> addresses { peer };
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        addresses.insert(it.key());
    for (const Waiting& entry : qAsConst(mWaiting))
        if (entry.socket)
            addresses.insert(entry.address);
    const int share = qMax(1, MobileLink::MaxTransfersAtOnce / int(addresses.size()));
    if (places.value(peer) >= share)
        return false;
    // The set being stored cannot be given up: only an address with a
    // transfer being received or a set queued can.
    QSet<QString> canGiveUp;
    for (MobileAppClient* client : qAsConst(mClients))
        if (client)
            canGiveUp.insert(client->peer());
    {
        QMutexLocker lock(&mStoreLock);
        for (const QueuedSet& set : qAsConst(mStoreQueue))
            canGiveUp.insert(set.address);
    }
    QString most;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        if (it.value() > share && canGiveUp.contains(it.key()) && (most.isEmpty() || it.value() > places.value(most)))
            most = it.key();
    if (most.isEmpty())
        return false;
    const QString why = QStringLiteral("from %1 gives its place to %2: %3 places held, the share is %4")
                            .arg(most, peer)
                            .arg(places.value(most))
                            .arg(share);
    // Its newest transfer being received, else its newest set not yet stored.
    for (int i = mClients.size() - 1; i >= 0; --i) {
        MobileAppClient* client = mClients.at(i);
        if (client && client->peer() == most) {
            client->drop(why);
            return transfersInProgress() < MobileLink::MaxTransfersAtOnce;
        }
    }
    QString dropped;
    {
        QMutexLocker lock(&mStoreLock);
        for (int i = mStoreQueue.size() - 1; i >= 0; --i) {
            if (mStoreQueue.at(i).address == most) {
                dropped = mStoreQueue.takeAt(i).folderName;
                break;
            }
        }
    }
    // The line is the newcomer's doing: it counts against that sender's rate.
    if (mConnectionLog->admit(peer))
        qDebug().noquote() << QStringLiteral("Mobile set %1 %2: dropped, nothing stored").arg(logExcerpt(dropped), why);
    return transfersInProgress() < MobileLink::MaxTransfersAtOnce;
}

bool MobileAppServer::takeWaitingSlotFor(const QString& peer)
{
    const QHash<QString, int> places = placesByAddress();
    QHash<QString, int> held = places;
    for (const Waiting& entry : qAsConst(mWaiting))
        if (entry.socket)
            ++held[entry.address];
    QSet<QString> addresses { peer };
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        addresses.insert(it.key());
    const int share = qMax(1, (MobileLink::MaxTransfersAtOnce + MobileLink::MaxWaiting) / int(addresses.size()));
    if (held.value(peer) >= share)
        return false;
    QString most;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.value() > share && waitingOf(it.key()) > 0 && (most.isEmpty() || it.value() > held.value(most)))
            most = it.key();
    if (most.isEmpty())
        return false;
    for (int i = mWaiting.size() - 1; i >= 0; --i) {
        QTcpSocket* socket = mWaiting.at(i).socket;
        if (!socket || mWaiting.at(i).address != most)
            continue;
        if (mConnectionLog->admit(peer))
            qDebug().noquote() << QStringLiteral(
                "Mobile connection from %1 closed: its waiting slot goes to %2, %3 places and waiting "
                "slots held, the share is %4")
                                      .arg(most, peer)
                                      .arg(held.value(most))
                                      .arg(share);
        mWaiting.removeAt(i);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        return true;
    }
    return false;
}

void MobileAppServer::receiveViewsFromMobileClient(QString clientName, QList<View> views)
{
    emit receiveViews(clientName, views);
    auto* client = qobject_cast<MobileAppClient*>(sender());
    const bool logged = !client || client->mayLog();
    const QString folderName
        = clientName + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("hh.mm-dd.MM.yyyy"));
    if (!MobileLink::isSafeName(clientName)) {
        if (logged)
            qDebug() << "Mobile transfer refused: client name not usable as a folder name:" << logExcerpt(clientName);
        return;
    }
    if (QFile::encodeName(folderName).size() > MobileLink::MaxFolderNameBytes) {
        if (logged)
            qDebug().noquote() << QStringLiteral("Mobile transfer refused: client name of %1 characters, longer than a "
                                                 "folder name allows: %2")
                                      .arg(clientName.size())
                                      .arg(logExcerpt(clientName));
        return;
    }
    // The set keeps the place of the transfer that brought it until it is stored.
    queueSet({ client ? client->peer() : QString(), MobileDataDir(), folderName, views, mLibraryLimits, logged });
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
            // The addresses in turn: a phone's set waits for at most one set
            // of each other address, however many one address has sent.
            int next = 0;
            for (int i = 1; i < mStoreQueue.size(); ++i)
                if (mLastServed.value(mStoreQueue.at(i).address) < mLastServed.value(mStoreQueue.at(next).address))
                    next = i;
            set = mStoreQueue.takeAt(next);
            mLastServed[set.address] = ++mServed;
            mStoring = true;
            mStoringAddress = set.address;
        }
        const StoreOutcome outcome = storeSet(set.baseDir, set.folderName, set.views, set.limits, mStopping, set.logged);
        {
            QMutexLocker lock(&mStoreLock);
            mStoring = false;
            mStoringAddress.clear();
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
