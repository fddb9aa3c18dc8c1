#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

// A peer on loopback that sends without end, on a thread of its own, so that
// the program under test reads at its own pace (or not at all): after its
// head it writes filler bytes until the connection is closed or reset, until
// capBytes went, or until limitMs passed. sent() is what the system took from
// it: what the program read, plus what the two ends' buffers hold (a few MB
// at most on loopback).
//
//     EndlessPeer peer;
//     peer.connectTo(QHostAddress("127.0.0.2"), dataPort, QByteArray(), 256 << 20, 3000);
//     QTRY_VERIFY(peer.finished());
//     QVERIFY(peer.closed());
//
// As a server it answers the first request on its port (read up to its blank
// line) with its head, then the filler: an HTTP reply whose body never ends.
class EndlessPeer
{
public:
    EndlessPeer() = default;
    EndlessPeer(const EndlessPeer&) = delete;
    EndlessPeer& operator=(const EndlessPeer&) = delete;
    ~EndlessPeer()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mListener >= 0)
            ::close(mListener);
    }

    // Connects from `from` (a loopback address) to 127.0.0.1:port.
    bool connectTo(const QHostAddress& from, quint16 port, const QByteArray& head, qint64 capBytes, int limitMs)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local = address(from.toIPv4Address(), 0);
        sockaddr_in to = address(INADDR_LOOPBACK, port);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        mThread = std::thread([this, fd, head, capBytes, limitMs] { stream(fd, head, capBytes, limitMs, false); });
        return true;
    }

    // Listens on 127.0.0.1 and serves one request that way; port() is where.
    bool serve(const QByteArray& head, qint64 capBytes, int limitMs)
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local = address(INADDR_LOOPBACK, 0);
        socklen_t length = sizeof local;
        if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || ::listen(mListener, 4) != 0
            || ::getsockname(mListener, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return false;
        mPort = ntohs(local.sin_port);
        mThread = std::thread([this, head, capBytes, limitMs] {
            const auto start = std::chrono::steady_clock::now();
            pollfd waiting { mListener, POLLIN, 0 };
            while (!mStop && ::poll(&waiting, 1, 50) == 0)
                if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs))
                    break;
            const int fd = (waiting.revents & POLLIN) ? ::accept(mListener, nullptr, nullptr) : -1;
            if (fd < 0) {
                mFinished = true;
                return;
            }
            stream(fd, head, capBytes, limitMs, true);
        });
        return true;
    }

    quint16 port() const { return mPort; }
    bool finished() const { return mFinished; }
    // Bytes the system took, head included.
    qint64 sent() const { return mSent; }
    // Whether the program closed or reset the connection.
    bool closed() const { return mClosed; }
    // Whether it stopped at capBytes.
    bool capped() const { return mCapped; }

private:
    static sockaddr_in address(quint32 ip, quint16 port)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(ip);
        return a;
    }

    void stream(int fd, const QByteArray& head, qint64 capBytes, int limitMs, bool readRequest)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto late = [&] {
            return mStop || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs);
        };
        if (readRequest) {
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n") && !late()) {
                pollfd one { fd, POLLIN, 0 };
                if (::poll(&one, 1, 50) <= 0)
                    continue;
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, int(got));
            }
        }
        const QByteArray filler(64 * 1024, 'x');
        QByteArray pending = head;
        while (!late()) {
            if (mSent >= capBytes) {
                mCapped = true;
                break;
            }
            if (pending.isEmpty())
                pending = filler;
            pollfd one { fd, POLLOUT, 0 };
            if (::poll(&one, 1, 50) <= 0)
                continue;
            if (one.revents & (POLLERR | POLLHUP)) {
                mClosed = true;
                break;
            }
            const ssize_t put = ::send(fd, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                mClosed = true;
                break;
            }
            mSent += put;
            pending.remove(0, int(put));
        }
        ::close(fd);
        mFinished = true;
    }

    std::thread mThread;
    int mListener = -1;
    quint16 mPort = 0;
    std::atomic_bool mStop { false };
    std::atomic_bool mFinished { false };
    std::atomic_bool mClosed { false };
    std::atomic_bool mCapped { false };
    std::atomic<qint64> mSent { 0 };
};
