#include "devices/mobileappclient.h"

#include "core/logtext.h"

#include <QDebug>
#include <QRegularExpression>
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

bool isAcceptablePhotoSize(const QSize& stated)
{
    return stated.isValid() && !stated.isEmpty() && qint64(stated.width()) * stated.height() <= MaxPhotoPixels;
}

} // namespace MobileLink

namespace
{

enum class StatedSize { Valid, NotANumber, Refused };

// A view's size text: a count of bytes that fits in what is left of the
// transfer, a text that is no number at all, or a number that cannot be true
// (negative, too large, beyond 64 bits). Checked before any arithmetic.
StatedSize readStatedSize(const QString& text, qint64 left, qint64* size)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) {
        static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
        return digits.match(text).hasMatch() ? StatedSize::Refused : StatedSize::NotANumber;
    }
    if (value < 0 || value > left || value > MobileLink::MaxTransferBytes)
        return StatedSize::Refused;
    *size = value;
    return StatedSize::Valid;
}

} // namespace

MobileAppClient::MobileAppClient(QObject* parent)
    : QObject(parent)
{
    mIdle.setSingleShot(true);
    mIdle.setInterval(MobileLink::IdleTimeoutMs);
    connect(&mIdle, &QTimer::timeout, this, &MobileAppClient::dropIdle);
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
    // Gone with the server that accepted it: this transfer is over.
    connect(socket, &QObject::destroyed, this, [this] {
        if (!mHandled) {
            mHandled = true;
            finish();
        }
    });
    mIdle.start();
}

void MobileAppClient::setLimits(const MobileLink::TransferLimits& limits)
{
    mIdle.setInterval(limits.idleMs);
    if (mIdle.isActive())
        mIdle.start();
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

void MobileAppClient::finish()
{
    mIdle.stop();
    emit done();
}

void MobileAppClient::checkSize()
{
    QTcpSocket* socket = this->socket();
    if (!socket || mHandled)
        return;
    mIdle.start();
    if (socket->bytesAvailable() <= MobileLink::MaxTransferBytes)
        return;
    qDebug() << "Mobile transfer larger than" << MobileLink::MaxTransferBytes << "bytes: connection closed";
    mHandled = true;
    closeSocket();
    finish();
}

void MobileAppClient::dropIdle()
{
    if (mHandled || !socket())
        return;
    qDebug() << "Mobile transfer idle for" << mIdle.interval() << "ms: connection closed, nothing stored";
    mHandled = true;
    closeSocket();
    finish();
}

QStringList MobileAppClient::parseHeader(const QByteArray& data, bool* refused)
{
    if (refused)
        *refused = false;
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

QList<View> MobileAppClient::parseViews(const QStringList& header, const QByteArray& data, int offset, bool* refused)
{
    if (refused)
        *refused = false;
    QList<View> views;
    qint64 at = qBound<qint64>(0, offset, data.size());
    for (int i = 2; i + 1 < header.size(); i += 2) {
        qDebug() << "Read image " << logExcerpt(header.at(i)) << " length is " << logExcerpt(header.at(i + 1));
        qint64 size = 0;
        switch (readStatedSize(header.at(i + 1), data.size() - at, &size)) {
        case StatedSize::NotANumber:
            qDebug() << "Invalid file size";
            return views;
        case StatedSize::Refused:
            // A photo cut short or a size no transfer can hold: the set is not whole.
            qDebug() << "Invalid file size: transfer refused," << data.size() - at << "bytes left";
            if (refused)
                *refused = true;
            return {};
        case StatedSize::Valid:
            break;
        }
        views.append({ header.at(i), data.mid(int(at), int(size)) });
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
        finish();
        return;
    }
    const QString clientName = header.at(1);
    qDebug() << "Client name is " << logExcerpt(clientName);
    const int offset = data.indexOf(MobileLink::EndOfHeader) + 3;
    bool refused = false;
    const QList<View> views = parseViews(header, data, offset, &refused);
    if (!refused)
        emit receiveViews(clientName, views);
    finish();
}
