#include "devices/mobileappserver.h"

#include "core/config.h"
#include "core/constants.h"
#include "core/logtext.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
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

// Decodes a photo whose stated size is within bounds; a null image otherwise.
QImage decodePhoto(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stated = reader.size();
    if (!stated.isValid() || stated.width() > MobileLink::MaxPictureSide
        || stated.height() > MobileLink::MaxPictureSide) {
        qDebug() << "Mobile photo refused, stated size" << stated;
        return QImage();
    }
    return reader.read();
}

} // namespace

MobileAppServer::MobileAppServer(QObject* parent)
    : QObject(parent)
    , mServerName(QString::fromLatin1(MobileLink::DefaultServerName))
{
    qRegisterMetaType<QList<View>>("QList<View>");
    mPort = quint16(KvConfig::getInt(KvConfig::Key::MobileAppPort, 1, 65534));
}

MobileAppServer::~MobileAppServer() = default;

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
        auto* client = new MobileAppClient(this);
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
    // Decoded first: a set folder is made only for photos that can be stored,
    // so a dropped or damaged transfer leaves no empty set to pick.
    QList<QPair<QString, QImage>> photos;
    for (const View& view : views) {
        if (!MobileLink::isSafeName(view.name)) {
            qDebug() << "Mobile photo refused: view name not usable as a file name:" << logExcerpt(view.name);
            continue;
        }
        const QImage image = decodePhoto(view.bytes);
        if (image.isNull())
            qDebug() << "false" << logExcerpt(view.name);
        else
            photos.append({ view.name, image });
    }
    if (photos.isEmpty())
        return;
    const QString folderName
        = clientName + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("hh.mm-dd.MM.yyyy"));
    QDir base(MobileDataDir());
    if (!base.exists() && !QDir().mkpath(MobileDataDir())) {
        qDebug() << "Unable to create" << MobileDataDir();
        return;
    }
    if (!base.exists(folderName) && !base.mkdir(folderName)) {
        qDebug() << "Unable to create" << base.filePath(folderName);
        return;
    }
    for (const auto& photo : photos) {
        const QString path = MobileDataDir() + folderName + QLatin1Char('/') + photo.first + QStringLiteral(".jpg");
        qDebug() << (photo.second.save(path, "JPG") ? "true" : "false") << path;
    }
}
