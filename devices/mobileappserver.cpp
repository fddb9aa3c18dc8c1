#include "devices/mobileappserver.h"

#include "core/config.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "core/privatefiles.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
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

// The photo re-encoded as JPEG, or empty when its stated size is beyond the
// cap (checked from its header, before decoding) or it does not decode.
QByteArray decodeToJpeg(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stated = reader.size();
    if (!MobileLink::isAcceptablePhotoSize(stated)) {
        qDebug() << "Mobile photo refused, stated size" << stated;
        return QByteArray();
    }
    const QImage image = reader.read();
    if (image.isNull())
        return QByteArray();
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "JPG"))
        return QByteArray();
    return jpeg;
}

// Worker side of storing a set: every photo is decoded first, one at a time,
// so that a set folder is made only for photos that can be stored and a
// dropped or damaged transfer leaves no empty set to pick.
void storeSet(const QString& baseDir, const QString& folderName, const QList<View>& views, const QAtomicInt& stopping)
{
    QList<QPair<QString, QByteArray>> photos;
    for (const View& view : views) {
        if (stopping.loadAcquire()) {
            qDebug() << "Mobile set dropped at shutdown:" << folderName;
            return;
        }
        if (!MobileLink::isSafeName(view.name)) {
            qDebug() << "Mobile photo refused: view name not usable as a file name:" << logExcerpt(view.name);
            continue;
        }
        const QByteArray jpeg = decodeToJpeg(view.bytes);
        if (jpeg.isEmpty())
            qDebug() << "false" << logExcerpt(view.name);
        else
            photos.append({ view.name, jpeg });
    }
    if (photos.isEmpty())
        return;
    QDir base(baseDir);
    // The photos are the program's own: folders and files the account's alone.
    if (!base.exists() && !kvMakePrivatePath(baseDir)) {
        qDebug() << "Unable to create" << baseDir;
        return;
    }
    if (!base.exists(folderName) && !kvMakePrivatePath(base.filePath(folderName))) {
        qDebug() << "Unable to create" << base.filePath(folderName);
        return;
    }
    for (const auto& photo : photos) {
        const QString path = baseDir + folderName + QLatin1Char('/') + photo.first + QStringLiteral(".jpg");
        QFile file(path);
        // Owner-only before any byte of the photo is written.
        const bool saved = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && kvMakeOwnerOnly(path)
            && file.write(photo.second) == photo.second.size() && file.flush();
        qDebug() << (saved ? "true" : "false") << path;
    }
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
    return mReceiving + mStoring.loadAcquire();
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
        if (transfersInProgress() >= MobileLink::MaxTransfersAtOnce) {
            qDebug() << "Mobile connection from" << socket->peerAddress().toString() << "refused:"
                     << transfersInProgress() << "transfers in progress";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* client = new MobileAppClient(this);
        ++mReceiving;
        connect(client, &QObject::destroyed, this, [this] { --mReceiving; });
        client->setLimits(mLimits);
        client->setSocket(socket);
        connect(client, &MobileAppClient::receiveViews, this, &MobileAppServer::receiveViewsFromMobileClient);
        // A client serves one transfer.
        connect(client, &MobileAppClient::done, client, &QObject::deleteLater);
    }
}

void MobileAppServer::receiveViewsFromMobileClient(QString clientName, QList<View> views)
{
    emit receiveViews(clientName, views);
    if (!MobileLink::isSafeName(clientName)) {
        qDebug() << "Mobile transfer refused: client name not usable as a folder name:" << logExcerpt(clientName);
        return;
    }
    const QString folderName
        = clientName + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("hh.mm-dd.MM.yyyy"));
    // Decoding a photo takes long: the window keeps answering meanwhile.
    mStoring.ref();
    QAtomicInt* storing = &mStoring;
    const QAtomicInt* stopping = &mStopping;
    mStorePool.start([baseDir = MobileDataDir(), folderName, views, storing, stopping] {
        storeSet(baseDir, folderName, views, *stopping);
        storing->deref();
    });
}
