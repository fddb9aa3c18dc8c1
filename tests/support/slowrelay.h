#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <sys/socket.h>

// A slow but working link on loopback, in front of a test server (the
// cloud's database or its object store): what the client sends passes at
// most rate bytes a second (all connections together; 0 without a bound),
// and each answer of the server is held between minDelayMs and maxDelayMs
// after a connection's first handshakeAnswers answers (a database's greeting
// and login go through at once), then passes at most downRate bytes a second
// (all connections together; 0 without a bound). Bytes keep moving: nothing
// is dropped or cut.
// The relay runs on a thread of its own, so that it passes the bytes of a
// call that the GUI thread waits for.
class SlowRelay
{
public:
    // Set by name (a positional list would silently fill the wrong field
    // once a field is added, so the shape has a constructor of its own).
    struct Shape {
        Shape() { }
        static Shape downstream(qint64 bytesPerSecond)
        {
            Shape shape;
            shape.downRate = bytesPerSecond;
            return shape;
        }
        // A slow uplink as the client's system sees one: bytes from the
        // client pass at most bytesPerSecond and the relay takes no more
        // from the client than it passes on (a small receive window), so
        // the client's own send queue holds the rest, as over a real link.
        static Shape uplink(qint64 bytesPerSecond)
        {
            Shape shape;
            shape.rate = bytesPerSecond;
            shape.pushBack = true;
            return shape;
        }
        // A slow uplink behind a relay that answers for the link (a proxy):
        // it takes up to bufferBytes from the client at once, acknowledged
        // as received, and passes them on at bytesPerSecond; only then does
        // the client's own queue hold what waits.
        static Shape proxied(qint64 bytesPerSecond, qint64 bufferBytes)
        {
            Shape shape = uplink(bytesPerSecond);
            shape.bufferBytes = bufferBytes;
            return shape;
        }
        // A slow uplink behind a relay that takes chunkBytes at a time and
        // passes each on before it takes the next: the client's queue moves
        // in bursts, still for as long as each chunk takes to pass.
        static Shape bursts(qint64 bytesPerSecond, qint64 chunkBytes)
        {
            Shape shape = proxied(bytesPerSecond, chunkBytes);
            shape.inBursts = true;
            return shape;
        }
        static Shape late(int minMs, int maxMs)
        {
            Shape shape;
            shape.minDelayMs = minMs;
            shape.maxDelayMs = maxMs;
            return shape;
        }
        qint64 rate = 0; // bytes a second from the client, 0: no bound
        int minDelayMs = 0; // each answer held this long at least
        int maxDelayMs = 0;
        int handshakeAnswers = 3;
        bool held = false; // nothing passes from the clients (a link gone silent)
        qint64 downRate = 0; // bytes a second to the client, 0: no bound
        // The relay reads from the client only what it passes on, through a
        // small receive window: the client's system keeps the rest queued.
        bool pushBack = false;
        // With pushBack: bytes the relay takes ahead of what it passed.
        qint64 bufferBytes = 0;
        // With bufferBytes: the relay takes more only once it passed all it took.
        bool inBursts = false;
    };

    SlowRelay(quint16 target, const Shape& shape)
    {
        m_worker = new Worker(target, shape, &m_sent);
        m_worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    }
    ~SlowRelay()
    {
        m_thread.quit();
        m_thread.wait();
    }
    SlowRelay(const SlowRelay&) = delete;
    SlowRelay& operator=(const SlowRelay&) = delete;

    quint16 port() const { return m_port; }
    // The link's shape from now on (any thread; answers already held keep
    // their time).
    void setShape(const Shape& shape)
    {
        QMetaObject::invokeMethod(
            m_worker, [this, shape] { m_worker->setShape(shape); }, Qt::BlockingQueuedConnection);
    }
    // Bytes passed from the clients to the server so far.
    qint64 bytesSent() const { return m_sent; }

private:
    class Worker : public QObject
    {
    public:
        Worker(quint16 target, const Shape& shape, std::atomic<qint64>* sent)
            : m_target(target)
            , m_shape(shape)
            , m_sent(sent)
        {
        }
        // Links still open at the end go without their signals: a socket
        // deleted as a child must not reach a link whose other socket is
        // being deleted too.
        ~Worker() override
        {
            for (Link* link : qAsConst(m_links)) {
                if (link->in)
                    QObject::disconnect(link->in, nullptr, nullptr, nullptr);
                if (link->out)
                    QObject::disconnect(link->out, nullptr, nullptr, nullptr);
                delete link;
            }
            m_links.clear();
        }
        quint16 listen()
        {
            m_server = new QTcpServer(this);
            QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { takePending(); });
            m_server->listen(QHostAddress::LocalHost);
            if (m_shape.pushBack)
                pushBackOnNewLinks();
            // The upstream budget, refilled ten times a second.
            m_refill = new QTimer(this);
            QObject::connect(m_refill, &QTimer::timeout, this, [this] {
                m_budget = m_shape.rate / 10;
                m_downBudget = m_shape.downRate / 10;
                pumpAll();
            });
            m_refill->start(100);
            m_budget = m_shape.rate / 10;
            m_downBudget = m_shape.downRate / 10;
            return m_server->serverPort();
        }
        void setShape(const Shape& shape)
        {
            m_shape = shape;
            if (m_shape.pushBack)
                pushBackOnNewLinks();
            m_budget = m_shape.rate / 10;
            m_downBudget = m_shape.downRate / 10;
            pumpAll();
        }

    private:
        static constexpr qint64 PushBackBlock = 1024;
        struct Link {
            QPointer<QTcpSocket> in;
            QPointer<QTcpSocket> out;
            QByteArray up; // from the client, not yet passed
            QByteArray down; // answers due, not yet passed
            int answers = 0;
            bool filling = true; // in bursts: taking a chunk from the client
        };

        void takePending()
        {
            while (QTcpSocket* in = m_server->nextPendingConnection()) {
                in->setParent(this);
                // Read from the client only as the link passes it.
                if (m_shape.pushBack)
                    in->setReadBufferSize(PushBackBlock);
                auto* out = new QTcpSocket(in);
                auto* link = new Link { in, out, {}, {}, 0, true };
                m_links.append(link);
                QObject::connect(in, &QTcpSocket::readyRead, this, [this, link] {
                    if (!m_shape.pushBack)
                        link->up += link->in->readAll();
                    pump(link);
                });
                QObject::connect(out, &QTcpSocket::connected, this, [this, link] { pump(link); });
                QObject::connect(out, &QTcpSocket::readyRead, this, [this, link] { answer(link); });
                QObject::connect(out, &QTcpSocket::disconnected, in, [this, link] {
                    // What the server said last still reaches the client, after its delay.
                    QTimer::singleShot(m_shape.maxDelayMs + 10, link->in, [this, link] { closeWhenPassed(link); });
                });
                QObject::connect(in, &QTcpSocket::disconnected, out, [this, link] { passRestThenClose(link); });
                QObject::connect(in, &QObject::destroyed, this, [this, link] {
                    m_links.removeAll(link);
                    m_lastAnswerAt.remove(link);
                    delete link;
                });
                out->connectToHost(QHostAddress::LocalHost, m_target);
            }
        }

        // Accepted connections inherit the listening socket's receive
        // buffer: the smallest the system allows, for a link that pushes
        // back (the client's queue, not the relay, holds what waits).
        void pushBackOnNewLinks()
        {
            const int smallest = 1;
            if (m_server)
                ::setsockopt(int(m_server->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        }

        void pumpAll()
        {
            const QList<Link*> links = m_links;
            for (Link* link : links) {
                pump(link);
                pumpDown(link);
            }
        }

        // What the client sent before it closed still reaches the server, at
        // the link's pace; then the server's side closes too.
        void passRestThenClose(Link* link)
        {
            if (!link->out || link->out->state() == QAbstractSocket::UnconnectedState
                || link->out->state() == QAbstractSocket::ClosingState)
                return;
            if (!m_shape.pushBack && link->in)
                link->up += link->in->readAll();
            pump(link);
            if (link->out->state() != QAbstractSocket::ConnectedState || (link->in && link->in->bytesAvailable() > 0)
                || !link->up.isEmpty()) {
                QTimer::singleShot(50, link->out, [this, link] { passRestThenClose(link); });
                return;
            }
            link->out->disconnectFromHost();
        }

        // Closes the client's side once every answer due has passed.
        void closeWhenPassed(Link* link)
        {
            if (!link->in)
                return;
            if (link->down.isEmpty()) {
                link->in->disconnectFromHost();
                return;
            }
            QTimer::singleShot(100, link->in, [this, link] { closeWhenPassed(link); });
        }

        void pumpDown(Link* link)
        {
            if (!link->in || link->down.isEmpty())
                return;
            qint64 n = link->down.size();
            if (m_shape.downRate > 0)
                n = qMin<qint64>(n, m_downBudget);
            if (n <= 0)
                return;
            link->in->write(link->down.left(int(n)));
            link->down.remove(0, int(n));
            if (m_shape.downRate > 0)
                m_downBudget -= n;
        }

        void pump(Link* link)
        {
            if (m_shape.pushBack && link->in && m_shape.bufferBytes > 0) {
                // A proxy: its buffer filled as fast as the client sends,
                // held or not.
                const qint64 room = m_shape.bufferBytes - link->up.size();
                if (m_shape.inBursts)
                    link->filling = link->up.isEmpty() || (link->filling && room > 0);
                if (room > 0 && link->filling)
                    link->up += link->in->read(room);
            }
            if (m_shape.held || !link->out || link->out->state() != QAbstractSocket::ConnectedState)
                return;
            // Taken from the client only as the budget lets it pass.
            if (m_shape.pushBack && link->in && m_shape.bufferBytes == 0 && link->up.isEmpty()) {
                const qint64 want = m_shape.rate > 0 ? qMin<qint64>(m_budget, PushBackBlock) : PushBackBlock;
                if (want > 0)
                    link->up = link->in->read(want);
            }
            if (link->up.isEmpty())
                return;
            qint64 n = link->up.size();
            if (m_shape.rate > 0)
                n = qMin<qint64>(n, m_budget);
            if (n <= 0)
                return;
            link->out->write(link->up.left(int(n)));
            link->up.remove(0, int(n));
            if (m_shape.rate > 0)
                m_budget -= n;
            *m_sent += n;
        }

        void answer(Link* link)
        {
            const QByteArray data = link->out->readAll();
            int delay = 0;
            if (++link->answers > m_shape.handshakeAnswers && m_shape.maxDelayMs > 0)
                delay = m_shape.minDelayMs
                    + int(QRandomGenerator::global()->bounded(qMax(1, m_shape.maxDelayMs - m_shape.minDelayMs + 1)));
            // Answers keep their order: each leaves no earlier than the one before.
            const qint64 now = m_clock.isValid() ? m_clock.elapsed() : (m_clock.start(), 0);
            qint64& last = m_lastAnswerAt[link];
            const qint64 at = qMax(now + delay, last);
            last = at;
            QPointer<QTcpSocket> in = link->in;
            QTimer::singleShot(int(at - now), this, [this, in, link, data] {
                if (!in)
                    return;
                link->down += data;
                pumpDown(link);
            });
        }

        QTcpServer* m_server = nullptr;
        QTimer* m_refill = nullptr;
        quint16 m_target;
        Shape m_shape;
        std::atomic<qint64>* m_sent;
        qint64 m_budget = 0;
        qint64 m_downBudget = 0;
        QList<Link*> m_links;
        QHash<Link*, qint64> m_lastAnswerAt;
        QElapsedTimer m_clock;
    };

    QThread m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent { 0 };
};
