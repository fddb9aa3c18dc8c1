#include "devices/mobileappclient.h"

#include "core/logtext.h"

#include <QDebug>
#include <QTcpSocket>

namespace MobileLink
{

bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            return false;
    return true;
}

} // namespace MobileLink

MobileAppClient::MobileAppClient(QObject* parent)
    : QObject(parent)
{
}

MobileAppClient::~MobileAppClient()
{
    closeSocket();
}

void MobileAppClient::setSocket(QTcpSocket* socket)
{
    closeSocket();
    mSocket = socket;
    mHandled = false;
    if (!socket)
        return;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readChannelFinished, this, &MobileAppClient::finishRead);
    connect(socket, &QTcpSocket::readyRead, this, &MobileAppClient::checkSize);
}

void MobileAppClient::closeSocket()
{
    QTcpSocket* socket = this->socket();
    mSocket.clear();
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    // Possibly inside one of its own signals: deleted once control returns.
    socket->deleteLater();
}

void MobileAppClient::checkSize()
{
    QTcpSocket* socket = this->socket();
    if (!socket || socket->bytesAvailable() <= MobileLink::MaxTransferBytes)
        return;
    qDebug() << "Mobile transfer larger than" << MobileLink::MaxTransferBytes << "bytes: connection closed";
    mHandled = true;
    closeSocket();
    emit done();
}

QStringList MobileAppClient::parseHeader(const QByteArray& data)
{
    const int end = data.indexOf(MobileLink::EndOfHeader);
    if (end <= 0)
        return {};
    QByteArray header = data.left(end);
    const int nul = header.indexOf('\0');
    if (nul >= 0)
        header.truncate(nul);
    const QString text = QString::fromUtf8(header);
    if (!text.startsWith(QLatin1String(MobileLink::HeaderPrefix))) {
        qDebug() << "Invalid query data";
        return {};
    }
    return text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

QList<View> MobileAppClient::parseViews(const QStringList& header, const QByteArray& data, int offset)
{
    QList<View> views;
    qint64 at = offset;
    for (int i = 2; i + 1 < header.size(); i += 2) {
        qDebug() << "Read image " << logExcerpt(header.at(i)) << " length is " << logExcerpt(header.at(i + 1));
        bool ok = false;
        const qint64 size = header.at(i + 1).toLongLong(&ok);
        if (!ok || size < 0) {
            qDebug() << "Invalid file size";
            break;
        }
        View view;
        view.name = header.at(i);
        if (at < data.size())
            view.bytes = data.mid(int(at), int(qMin<qint64>(size, data.size() - at)));
        views.append(view);
        at += size;
    }
    return views;
}

void MobileAppClient::finishRead()
{
    QTcpSocket* socket = this->socket();
    if (mHandled || !socket)
        return;
    if (socket->bytesAvailable() > MobileLink::MaxTransferBytes) {
        checkSize();
        return;
    }
    mHandled = true;
    const QByteArray data = socket->readAll();
    const QStringList header = parseHeader(data);
    if (header.size() < 4) {
        qDebug() << "Invalid query data : missing fields";
        emit done();
        return;
    }
    const QString clientName = header.at(1);
    qDebug() << "Client name is " << logExcerpt(clientName);
    const int offset = data.indexOf(MobileLink::EndOfHeader) + 3;
    const QList<View> views = parseViews(header, data, offset);
    emit receiveViews(clientName, views);
    emit done();
}
