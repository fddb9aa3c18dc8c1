#include "cloudstorage/socket_upload.h"

#include "core/linkmeter.h"
#include "core/ownevents.h"
#include "core/roadpulse.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <optional>

#include <sys/socket.h>

namespace
{
// Handed to the system at a time: a slow link then holds little more than
// this beyond what the system's queue tells.
constexpr qint64 BlockBytes = 16 * 1024;
constexpr int MaxAnswerHeadBytes = 64 * 1024;
constexpr int MaxAnswerBodyBytes = 1024 * 1024;

// Resets the connection: what the system still held for the peer is dropped
// instead of being sent after the close.
void resetNow(QAbstractSocket* socket)
{
    KvLinkMeter::dropUnsentOnClose(socket->socketDescriptor());
    socket->abort();
}

// The store's answer, read as it comes.
struct AnswerReader {
    QByteArray in;
    bool headDone = false;
    int status = 0;
    qint64 length = -1;
    bool chunked = false;
    QByteArray body;
    bool complete = false;
    bool bad = false;

    void feed(const QByteArray& data)
    {
        in += data;
        while (!headDone && !bad) {
            const int end = in.indexOf("\r\n\r\n");
            if (end < 0) {
                bad = in.size() > MaxAnswerHeadBytes;
                return;
            }
            const QList<QByteArray> lines = in.left(end).split('\n');
            const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
            bool ok = false;
            status = statusLine.value(1).toInt(&ok);
            if (!statusLine.value(0).startsWith("HTTP/1.") || !ok) {
                bad = true;
                return;
            }
            in.remove(0, end + 4);
            // An interim answer (100 Continue) comes before the real one.
            if (status >= 100 && status < 200)
                continue;
            headDone = true;
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines.at(i).indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
                const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
                if (name == "content-length")
                    length = value.toLongLong(&ok), bad = bad || !ok || length < 0;
                else if (name == "transfer-encoding")
                    chunked = value.toLower().contains("chunked");
            }
            if (status == 204 || status == 304)
                length = 0;
        }
        if (!headDone || bad)
            return;
        if (chunked) {
            while (!complete) {
                const int lineEnd = in.indexOf("\r\n");
                if (lineEnd < 0)
                    break;
                bool ok = false;
                const qint64 size = in.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    bad = true;
                    return;
                }
                if (size == 0) {
                    complete = true;
                    break;
                }
                if (in.size() < lineEnd + 2 + size + 2)
                    break;
                body += in.mid(lineEnd + 2, int(size));
                in.remove(0, lineEnd + 2 + int(size) + 2);
            }
        } else if (length >= 0) {
            if (in.size() >= length) {
                body = in.left(int(length));
                complete = true;
            }
        } else {
            body += in;
            in.clear();
        }
        bad = bad || body.size() > MaxAnswerBodyBytes || in.size() > MaxAnswerBodyBytes;
    }
};
} // namespace

namespace socket_upload
{
Answer put(const QUrl& url, const QByteArray& body, int stallMs, int pollMs, const std::atomic_bool* cancel)
{
    Answer answer;
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    std::unique_ptr<QTcpSocket> socket(tls ? new QSslSocket : new QTcpSocket);
    auto* secure = qobject_cast<QSslSocket*>(socket.get());
    // The answer is a head and a short document: no more is read ahead of the reader.
    socket->setReadBufferSize(MaxAnswerHeadBytes);
    const quint16 port = quint16(url.port(tls ? 443 : 80));

    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    const QByteArray head = "PUT " + target
        + " HTTP/1.1\r\nHost: " + url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toUtf8()
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    const qint64 total = head.size() + body.size();
    const auto slice = [&](qint64 from, qint64 n) {
        QByteArray out;
        if (from < head.size()) {
            out = head.mid(int(from), int(n));
            n -= out.size();
            from += out.size();
        }
        if (n > 0)
            out += body.mid(int(from - head.size()), int(n));
        return out;
    };
    const auto bodyPart
        = [&](qint64 requestBytes) { return qBound<qint64>(0, requestBytes - head.size(), body.size()); };

    bool connected = false;
    qint64 handed = 0; // request bytes given to the socket
    KvLinkMeter meter; // the request bytes written to the system, and those that left
    qint64 left = 0; // request bytes that left this computer, as far as known
    // Since the last byte left or came, and how long the link was still
    // busy passing on what left then.
    QElapsedTimer sinceMove;
    sinceMove.start();
    qint64 busyAtMove = 0;
    const auto restartSilence = [&] {
        sinceMove.restart();
        busyAtMove = meter.busyForMs();
    };
    AnswerReader reader;
    QEventLoop loop;
    bool ended = false;
    const auto end = [&](const QString& error = QString()) {
        if (ended)
            return;
        ended = true;
        if (!error.isEmpty())
            answer.error = error;
        loop.quit();
    };

    const auto feed = [&] {
        if (!connected || reader.headDone)
            return;
        while (handed < total && socket->bytesToWrite() < BlockBytes
            && (!secure || secure->encryptedBytesToWrite() < BlockBytes)) {
            const QByteArray block = slice(handed, qMin(BlockBytes, total - handed));
            if (socket->write(block) != block.size()) {
                end(socket->errorString());
                return;
            }
            handed += block.size();
        }
    };
    const auto measure = [&] {
        if (!connected)
            return;
        const qint64 pending = secure ? secure->encryptedBytesToWrite() : 0;
        const qint64 nowLeft = qMin(meter.measure(socket->socketDescriptor(), pending), total);
        if (nowLeft > left) {
            KvRoad::moved(bodyPart(nowLeft) - bodyPart(left));
            left = nowLeft;
            // A relay that answers for the link (a proxy) may still hold what
            // left, and takes more only once it passed that on; a system that
            // cannot tell its queue counts what it took as gone. The silence
            // starts once what left could have crossed the link.
            restartSilence();
            KvRoad::busyFor(busyAtMove);
        }
        answer.allLeft = left >= total;
        KvRoad::setOnLink(!answer.allLeft && !reader.headDone);
        KvRoad::setAwaitingAnswer(answer.allLeft && !reader.headDone);
    };

    // Until the store answers, the program's end takes the upload back.
    std::optional<KvLinkUnderWay> underWay;
    const auto onConnected = [&] {
        connected = true;
        underWay.emplace(socket->socketDescriptor());
        restartSilence();
        KvRoad::beat();
        KvRoad::setOnLink(true);
        feed();
    };
    if (secure)
        QObject::connect(secure, &QSslSocket::encrypted, &loop, onConnected);
    else
        QObject::connect(socket.get(), &QTcpSocket::connected, &loop, onConnected);
    if (secure)
        QObject::connect(secure, &QSslSocket::encryptedBytesWritten, &loop, [&](qint64 n) { meter.handed(0, n); });
    QObject::connect(socket.get(), &QTcpSocket::bytesWritten, &loop, [&](qint64 n) {
        meter.handed(n, secure ? 0 : n);
        measure();
        feed();
    });
    QObject::connect(socket.get(), &QTcpSocket::readyRead, &loop, [&] {
        // Never past what an answer may hold: beyond it the reader turns bad.
        reader.feed(socket->read(MaxAnswerHeadBytes + MaxAnswerBodyBytes + 1));
        if (reader.headDone)
            KvRoad::setAwaitingAnswer(false);
        // The store answers once it has read the whole request.
        sinceMove.restart();
        busyAtMove = 0;
        KvRoad::beat();
        if (reader.bad)
            end(QStringLiteral("unreadable answer"));
        else if (reader.complete)
            end();
    });
    QObject::connect(socket.get(), &QTcpSocket::disconnected, &loop, [&] {
        if (!reader.bad && reader.headDone && !reader.chunked && reader.length < 0)
            reader.complete = true;
        end(reader.complete ? QString() : QStringLiteral("connection closed before the whole answer"));
    });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // ends through disconnected, with or without a whole answer
        end(socket->errorString());
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((cancel && cancel->load()) || KvRoad::stopRequested()) {
            end(QStringLiteral("cancelled"));
            return;
        }
        measure();
        feed();
        if (sinceMove.elapsed() > stallMs + busyAtMove)
            end(QStringLiteral("no byte moved for %1 ms").arg(stallMs));
    });
    poll.start(qMax(1, pollMs));

    if (secure)
        secure->connectToHostEncrypted(url.host(), port);
    else
        socket->connectToHost(url.host(), port);
    if (!ended)
        KvEvents::exec(loop);
    poll.stop();
    KvRoad::setOnLink(false);
    KvRoad::setAwaitingAnswer(false);
    if (reader.complete && !reader.bad) {
        // The store answered once it had read the whole request: what the
        // last measure had not seen leave has left.
        if (meter.handedBytes() >= total && left < total) {
            KvRoad::moved(bodyPart(total) - bodyPart(left));
            left = total;
            answer.allLeft = true;
        }
        answer.status = reader.status;
        answer.body = reader.body;
        answer.error.clear();
        socket->abort();
    } else {
        // Cut: nothing the system still holds goes to the store after this.
        if (underWay)
            underWay->release();
        resetNow(socket.get());
        answer.status = 0;
    }
    return answer;
}
} // namespace socket_upload
