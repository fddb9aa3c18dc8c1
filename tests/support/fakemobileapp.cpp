/*
 * Plays the phone's end of a photo transfer on loopback: a UDP discovery, then a TCP connection
 * that carries the photos. FakeMobileApp works through the Qt event loop: send() makes a new
 * socket whose signals keep the byte count and the end flags, and sendPaced() builds on it with a
 * timer that feeds the bytes in chunks. PlainPhone uses blocking system calls instead and reads
 * from the socket how the other end closed.
 */
#include "fakemobileapp.h"

#include "core/config.h"
#include "loopbackports.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

FakeMobileApp::FakeMobileApp(QObject* parent)
    : QObject(parent)
{
}

FakeMobileApp::~FakeMobileApp()
{
    // Neither object has a Qt parent, so nothing else deletes them.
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
    // The answer and the timer both end the loop; only a pending datagram tells them apart.
    if (!socket.hasPendingDatagrams())
        return {};
    QByteArray reply(int(socket.pendingDatagramSize()), '\0');
    socket.readDatagram(reply.data(), reply.size());
    return reply;
}

QByteArray FakeMobileApp::transfer(const QString& clientName, const QList<QPair<QString, QByteArray>>& views)
{
    // One view "VISAGE" of 5 bytes from "Phone" gives "OrvelTaneSendData;Phone;VISAGE;5;;;" and
    // then the 5 bytes. The sizes let the reader split the photos, which follow each other with
    // nothing between them.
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
    // A pacer left from an earlier sendPaced() would write its chunks into the new connection.
    delete mPacer;
    mPacer = nullptr;
    mPending.clear();
    delete mSocket;
    mSocket = new QTcpSocket;
    mToWrite = bytes.size();
    mWritten = 0;
    // The flags are reset once the old socket is gone, as dropping a live connection can emit
    // disconnected and set them.
    mFinished = false;
    mClosedByPeer = false;
    connect(mSocket, &QTcpSocket::connected, this, [this, bytes] { mSocket->write(bytes); });
    mCloseWhenSent = closeWhenSent;
    // bytesWritten can come several times for one write, so the counts are added up. The lambda
    // reads mCloseWhenSent and mToWrite when it runs, which lets sendPaced() change them after
    // send().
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
        // A connection that is refused also finishes the send, but does not count as closed by the
        // peer.
        if (error == QAbstractSocket::RemoteHostClosedError)
            mClosedByPeer = true;
    });
    mSocket->bind(mLocal);
    mSocket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

void FakeMobileApp::sendPaced(quint16 port, const QByteArray& bytes, int chunkBytes, int intervalMs)
{
    // Connects with nothing to write and no half-close. The paced values are set after it, since
    // send() clears the pacer, the pending bytes and the counts.
    send(port, QByteArray(), false);
    // The whole size, not that of a chunk: the half-close then waits for the last chunk.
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
        // With mPacer as its context the delayed start is dropped if another send() deletes the
        // pacer first.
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
    // What the pace allows by now, less what went already. With chunks of 1000 bytes every 10 ms,
    // a call at 35 ms with 1000 sent gives 1000 + 1000 * 3 - 1000 = 3000 bytes. qMax keeps an
    // interval of 0 from dividing by zero.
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
        // Unhooked first, or the disconnected signal of our own abort would be recorded as the
        // peer closing.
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

PlainPhone::PlainPhone(quint16 port, const QHostAddress& from)
{
    mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mSocket < 0)
        return;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from.toIPv4Address());
    // On this return and after a failed connect mConnected stays false, so send() refuses; the
    // destructor still closes the socket.
    if (::bind(mSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    mConnected = ::connect(mSocket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
}

PlainPhone::~PlainPhone()
{
    if (mSocket >= 0)
        ::close(mSocket);
}

bool PlainPhone::send(const QByteArray& bytes)
{
    if (!mConnected)
        return false;
    qint64 at = 0;
    while (at < bytes.size()) {
        // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write on a closed
        // connection into EPIPE instead of a SIGPIPE that would end the test program.
        const ssize_t sent = ::send(mSocket, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // The desktop ended the connection before it took the whole set:
        // what the phone reads as a reset.
        if (sent < 0 && (errno == ECONNRESET || errno == EPIPE))
            mEnd = End::Reset;
        if (sent <= 0)
            return false;
        at += sent;
    }
    // Only the sending side closes: end() still has to read from this socket.
    return ::shutdown(mSocket, SHUT_WR) == 0;
}

PlainPhone::End PlainPhone::end()
{
    // The first end seen is kept. The system reports a reset once, and a later recv would return 0
    // and look like a plain close.
    if (mEnd != End::StillOpen || mSocket < 0)
        return mEnd;
    pollfd one { mSocket, POLLIN | POLLRDHUP, 0 };
    // A timeout of 0 makes this a glance, not a wait; the caller repeats it.
    if (::poll(&one, 1, 0) != 1)
        return mEnd;
    char byte = 0;
    // A byte of data is consumed and leaves the state at StillOpen; 0 means the other end closed
    // in order.
    const ssize_t got = ::recv(mSocket, &byte, 1, MSG_DONTWAIT);
    if (got == 0)
        mEnd = End::Closed;
    else if (got < 0 && errno == ECONNRESET)
        mEnd = End::Reset;
    return mEnd;
}

const char* endName(PlainPhone::End end)
{
    switch (end) {
    case PlainPhone::End::StillOpen:
        return "still open";
    case PlainPhone::End::Closed:
        return "closed";
    case PlainPhone::End::Reset:
        return "reset";
    }
    return "?";
}
