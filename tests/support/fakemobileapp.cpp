#include "fakemobileapp.h"

#include "core/config.h"
#include "loopbackports.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <sys/socket.h>

FakeMobileApp::FakeMobileApp(QObject* parent)
    : QObject(parent)
{
}

FakeMobileApp::~FakeMobileApp()
{
    delete mPacer;
    delete mSocket;
}

quint16 FakeMobileApp::useLoopbackPort()
{
    const quint16 port = freeLoopbackPortPair();
    KvConfig::set(KvConfig::Key::MobileAppPort, port);
    return port;
}

QByteArray FakeMobileApp::discover(quint16 port, const QByteArray& datagram, int timeoutMs)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return {};
    socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port);
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QUdpSocket::readyRead, &loop, &QEventLoop::quit);
    if (!socket.hasPendingDatagrams())
        loop.exec();
    if (!socket.hasPendingDatagrams())
        return {};
    QByteArray reply(int(socket.pendingDatagramSize()), '\0');
    socket.readDatagram(reply.data(), reply.size());
    return reply;
}

QByteArray FakeMobileApp::transfer(const QString& clientName, const QList<QPair<QString, QByteArray>>& views)
{
    QByteArray header = "OrvelTaneSendData;" + clientName.toUtf8();
    QByteArray payload;
    for (const auto& v : views) {
        header += ';' + v.first.toUtf8() + ';' + QByteArray::number(v.second.size());
        payload += v.second;
    }
    return header + ";;;" + payload;
}

void FakeMobileApp::send(quint16 port, const QByteArray& bytes, bool closeWhenSent)
{
    delete mPacer;
    mPacer = nullptr;
    mPending.clear();
    delete mSocket;
    mSocket = new QTcpSocket;
    mToWrite = bytes.size();
    mWritten = 0;
    mFinished = false;
    mClosedByPeer = false;
    connect(mSocket, &QTcpSocket::connected, this, [this, bytes] { mSocket->write(bytes); });
    mCloseWhenSent = closeWhenSent;
    connect(mSocket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
        mWritten += n;
        if (mWritten >= mToWrite && mCloseWhenSent && !mFinished) {
            // Half-close, as the app does: the desktop reads until this end.
            ::shutdown(int(mSocket->socketDescriptor()), SHUT_WR);
            mFinished = true;
        }
    });
    connect(mSocket, &QTcpSocket::disconnected, this, [this] {
        mFinished = true;
        mClosedByPeer = true;
    });
    connect(mSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        mFinished = true;
        if (error == QAbstractSocket::RemoteHostClosedError)
            mClosedByPeer = true;
    });
    mSocket->bind(mLocal);
    mSocket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

void FakeMobileApp::sendPaced(quint16 port, const QByteArray& bytes, int chunkBytes, int intervalMs)
{
    send(port, QByteArray(), false);
    mToWrite = bytes.size();
    mCloseWhenSent = true;
    mPending = bytes;
    mPendingAt = 0;
    mChunkBytes = chunkBytes;
    mPacedSent = 0;
    mPacer = new QTimer;
    mPacer->setInterval(intervalMs);
    connect(mPacer, &QTimer::timeout, this, &FakeMobileApp::writeNextChunk);
    connect(mSocket, &QTcpSocket::connected, this, [this] {
        const auto begin = [this] {
            writeNextChunk();
            mPacer->start();
        };
        if (mFirstAfterMs > 0)
            QTimer::singleShot(mFirstAfterMs, mPacer, begin);
        else
            begin();
    });
    connect(mSocket, &QTcpSocket::disconnected, mPacer, &QTimer::stop);
}

void FakeMobileApp::writeNextChunk()
{
    if (mPendingAt >= mPending.size() || mSocket->state() != QAbstractSocket::ConnectedState) {
        mPacer->stop();
        return;
    }
    // A timer that comes late does not slow the pace: what is due by now is sent.
    if (mPacedSent == 0)
        mPaceClock.start();
    const qint64 first = mFirstBytes > 0 ? mFirstBytes : mChunkBytes;
    const qint64 due = first + qint64(mChunkBytes) * (mPaceClock.elapsed() / qMax(1, mPacer->interval())) - mPacedSent;
    const qint64 now = qBound<qint64>(0, due, mPending.size() - mPendingAt);
    mSocket->write(mPending.constData() + mPendingAt, now);
    mPendingAt += now;
    mPacedSent += now;
    if (mPendingAt >= mPending.size())
        mPacer->stop();
}

void FakeMobileApp::abort()
{
    if (mSocket) {
        mSocket->disconnect(this);
        mSocket->abort();
    }
    mFinished = true;
}

void FakeMobileApp::reset()
{
    if (mSocket && mSocket->state() == QAbstractSocket::ConnectedState) {
        // A zero linger time makes the close send a reset instead of the end.
        const struct linger now = { 1, 0 };
        ::setsockopt(int(mSocket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        mSocket->disconnect(this);
        mSocket->abort();
    }
    mFinished = true;
}
