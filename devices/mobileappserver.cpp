#include "devices/mobileappserver.h"

#include "core/config.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "core/peerlograte.h"
#include "core/phonephoto.h"
#include "core/privatefiles.h"
#include "devices/mobilephotos.h"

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

// A sender's address as the log names it: plain IPv4 when the dual-stack
// socket reports an IPv4-mapped address.
QString senderText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// The disk of a path, or of its nearest folder that exists.
QStorageInfo diskOf(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    while (!QFileInfo::exists(existing) && existing.lastIndexOf(QLatin1Char('/')) > 0)
        existing.truncate(existing.lastIndexOf(QLatin1Char('/')));
    return QStorageInfo(QFileInfo::exists(existing) ? existing : QDir::rootPath());
}

// Why the library cannot take newBytes more in folderName; empty when it can.
// A folder already there (the same phone within the same minute) is no new set.
QString libraryRefusal(
    const QString& baseDir, const QString& folderName, qint64 newBytes, const MobileLink::LibraryLimits& limits)
{
    QStringList sets = MobilePhotos::listSets(baseDir);
    const bool newSet = !sets.removeAll(folderName);
    qint64 bytes = 0;
    QDirIterator files(baseDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    if (newSet && sets.size() >= limits.maxSets)
        return QStringLiteral("%1 sets waiting, at most %2").arg(sets.size()).arg(limits.maxSets);
    if (bytes + newBytes > limits.maxBytes)
        return QStringLiteral("%1 bytes waiting and %2 more, at most %3").arg(bytes).arg(newBytes).arg(limits.maxBytes);
    const QStorageInfo disk = diskOf(baseDir);
    if (disk.isValid() && disk.bytesAvailable() - newBytes < limits.minFreeBytes)
        return QStringLiteral("%1 bytes free on the disk and %2 more, at least %3 kept free")
            .arg(disk.bytesAvailable())
            .arg(newBytes)
            .arg(limits.minFreeBytes);
    return QString();
}

// Worker side of storing a set: every photo is decoded first, one at a time,
// so that a set folder is made only for photos that can be stored and a
// dropped or damaged transfer leaves no empty set to pick. One log line per set.
void storeSet(const QString& baseDir, const QString& folderName, const QList<View>& views,
    const MobileLink::LibraryLimits& limits, const QAtomicInt& stopping, bool logged)
{
    // The lines of a set whose sender is over its log rate are not written.
    const PeerLogMute mute(!logged);
    QList<QPair<QString, QByteArray>> photos;
    QStringList notes;
    qint64 newBytes = 0;
    for (const View& view : views) {
        if (stopping.loadAcquire()) {
            if (PeerLogMute::allows())
                qDebug() << "Mobile set dropped at shutdown:" << logExcerpt(folderName);
            return;
        }
        if (!MobileLink::isSafeName(view.name)) {
            notes << QStringLiteral("%1 refused, not usable as a file name").arg(logExcerpt(view.name));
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
        return;
    }
    const QString full = libraryRefusal(baseDir, folderName, newBytes, limits);
    if (!full.isEmpty()) {
        if (PeerLogMute::allows())
            qDebug().noquote()
                << QStringLiteral("Mobile set refused, the library is full: %1: %2").arg(logExcerpt(folderName), full);
        return;
    }
    QDir base(baseDir);
    // The photos are the program's own: folders and files the account's alone.
    if (!base.exists() && !kvMakePrivatePath(baseDir)) {
        qDebug() << "Unable to create" << baseDir;
        return;
    }
    if (!base.exists(folderName) && !kvMakePrivatePath(base.filePath(folderName))) {
        if (PeerLogMute::allows())
            qDebug() << "Unable to create" << logExcerpt(base.filePath(folderName));
        return;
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
    // Any device of the network can send datagrams and open connections at
    // will: what they cost the log is bounded per sender.
    mDatagramLog = new PeerLogRate(QStringLiteral("Mobile discovery port"), QStringLiteral("datagrams"), this);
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
    return int(mClients.size()) + mStoring.loadAcquire();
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
        mLogReply = mDatagramLog->admit(senderText(*sender));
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
    mWaiting.removeAll(nullptr);
    while (mTcpServer && mTcpServer->hasPendingConnections()) {
        QTcpSocket* socket = mTcpServer->nextPendingConnection();
        if (mWaiting.isEmpty()
            && (transfersInProgress() < MobileLink::MaxTransfersAtOnce || makeRoomFor(socket->peerAddress()))) {
            startClient(socket);
            continue;
        }
        if (mWaiting.size() < MobileLink::MaxWaiting) {
            // Little is held in memory until a place is free: the rest stays
            // with the system, and the app's sending waits meanwhile.
            socket->setReadBufferSize(WaitingBufferBytes);
            mWaiting << socket;
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // An app that sent all and went is still served; one that sent nothing is gone.
                if (socket->bytesAvailable() == 0 && mWaiting.removeAll(socket))
                    socket->deleteLater();
            });
            continue;
        }
        if (mConnectionLog->admit(senderText(socket->peerAddress())))
            qDebug() << "Mobile connection from" << socket->peerAddress().toString()
                     << "refused:" << transfersInProgress() << "transfers in progress," << mWaiting.size() << "waiting";
        socket->abort();
        socket->deleteLater();
    }
    serveWaiting();
}

void MobileAppServer::startClient(QTcpSocket* socket)
{
    socket->disconnect(this);
    socket->setReadBufferSize(0);
    auto* client = new MobileAppClient(this);
    mClients << client;
    client->setLimits(mLimits);
    client->setLogRate(mConnectionLog, senderText(socket->peerAddress()));
    connect(client, &MobileAppClient::receiveViews, this, &MobileAppServer::receiveViewsFromMobileClient);
    // A client serves one transfer; its place goes to the next waiting.
    connect(client, &MobileAppClient::done, this, [this, client] {
        mClients.removeAll(client);
        client->deleteLater();
        QMetaObject::invokeMethod(this, &MobileAppServer::serveWaiting, Qt::QueuedConnection);
    });
    client->setSocket(socket);
}

void MobileAppServer::serveWaiting()
{
    while (!mWaiting.isEmpty()) {
        QTcpSocket* next = mWaiting.first();
        if (!next) {
            mWaiting.removeFirst();
            continue;
        }
        if (transfersInProgress() >= MobileLink::MaxTransfersAtOnce && !makeRoomFor(next->peerAddress()))
            return;
        mWaiting.removeFirst();
        startClient(next);
    }
}

bool MobileAppServer::makeRoomFor(const QHostAddress& peer)
{
    // The places over the addresses that hold or want one.
    QHash<QString, QList<MobileAppClient*>> held;
    for (MobileAppClient* client : qAsConst(mClients))
        if (client && client->socket())
            held[client->socket()->peerAddress().toString()] << client;
    QSet<QString> addresses { peer.toString() };
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        addresses.insert(it.key());
    for (QTcpSocket* waiting : qAsConst(mWaiting))
        if (waiting)
            addresses.insert(waiting->peerAddress().toString());
    const int share = qMax(1, MobileLink::MaxTransfersAtOnce / int(addresses.size()));
    if (held.value(peer.toString()).size() >= share)
        return false;
    QString most;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.value().size() > share && (most.isEmpty() || it.value().size() > held.value(most).size()))
            most = it.key();
    if (most.isEmpty())
        return false;
    held.value(most).last()->drop(QStringLiteral("from %1 gives its place to %2: %3 places held, the share is %4")
                                      .arg(most, peer.toString())
                                      .arg(held.value(most).size())
                                      .arg(share));
    return transfersInProgress() < MobileLink::MaxTransfersAtOnce;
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
    // Decoding a photo takes long: the window keeps answering meanwhile.
    mStoring.ref();
    mStorePool.start([this, baseDir = MobileDataDir(), folderName, views, limits = mLibraryLimits, logged] {
        storeSet(baseDir, folderName, views, limits, mStopping, logged);
        mStoring.deref();
        // Its place goes to the next waiting; the server outlives this task.
        QMetaObject::invokeMethod(this, &MobileAppServer::serveWaiting, Qt::QueuedConnection);
    });
}
