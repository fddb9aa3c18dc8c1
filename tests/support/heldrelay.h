#pragma once

#include <QByteArray>
#include <QDebug>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

// A cloud database behind a relay on loopback that, while holding, lets each
// connection log in and answer the light statements of its opening and of
// the cloud check ("SET ...", the driver's "SELECT ? + ?", "SELECT
// CURDATE()"), then holds it at its first other
// statement: that statement and everything after it are taken and never
// passed on, as a server that stalls once connected. Connections that hold
// stay held after setHolding(false); new ones pass whole. The relay runs on a
// thread of its own, so that it passes the bytes of a call that the GUI
// thread waits for. The client's stream is read as MySQL packets (plain
// text: the test server offers no TLS).
class HeldRelay
{
public:
    explicit HeldRelay(quint16 target)
    {
        m_worker = new Worker(target, &m_holding, &m_held);
        m_worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    }
    ~HeldRelay()
    {
        m_thread.quit();
        m_thread.wait();
    }
    HeldRelay(const HeldRelay&) = delete;
    HeldRelay& operator=(const HeldRelay&) = delete;

    quint16 port() const { return m_port; }
    void setHolding(bool holding) { m_holding = holding; }
    // Statements held so far (one per connection held).
    int heldStatements() const { return m_held; }

private:
    // One client connection: its bytes are cut into packets and passed on
    // until it holds.
    class Link : public QObject
    {
    public:
        Link(QTcpSocket* in, quint16 target, const std::atomic<bool>* holding, std::atomic<int>* held)
            : m_in(in)
            , m_out(new QTcpSocket(this))
            , m_holding(holding)
            , m_held(held)
        {
            setParent(in);
            QObject::connect(m_out, &QTcpSocket::readyRead, this, [this] { m_in->write(m_out->readAll()); });
            QObject::connect(m_in, &QTcpSocket::readyRead, this, [this] { fromClient(); });
            QObject::connect(m_out, &QTcpSocket::disconnected, m_in, &QTcpSocket::disconnectFromHost);
            QObject::connect(m_in, &QTcpSocket::disconnected, m_out, &QTcpSocket::disconnectFromHost);
            QObject::connect(m_out, &QTcpSocket::connected, this, [this] { fromClient(); });
            m_out->connectToHost(QHostAddress::LocalHost, target);
        }

    private:
        void fromClient()
        {
            m_pending += m_in->readAll();
            if (m_out->state() != QAbstractSocket::ConnectedState)
                return;
            while (!m_stalled && m_pending.size() >= 4) {
                const int length = uchar(m_pending[0]) | (uchar(m_pending[1]) << 8) | (uchar(m_pending[2]) << 16);
                if (m_pending.size() < 4 + length)
                    return;
                const QByteArray packet = m_pending.left(4 + length);
                m_pending.remove(0, 4 + length);
                if (*m_holding && holds(packet)) {
                    qDebug().noquote() << "HeldRelay : holds" << packet.mid(5, 60);
                    m_stalled = true;
                    ++*m_held;
                    break;
                }
                m_out->write(packet);
            }
            if (m_stalled)
                m_pending.clear();
        }
        // A command (sequence 0) that runs or prepares a statement other than
        // the check's.
        static bool holds(const QByteArray& packet)
        {
            constexpr char Query = 0x03;
            constexpr char Prepare = 0x16;
            if (packet.size() < 5 || packet[3] != 0 || (packet[4] != Query && packet[4] != Prepare))
                return false;
            const QByteArray statement = packet.mid(5).trimmed().toUpper();
            return !statement.startsWith("SET ") && statement != "SELECT ? + ?" && statement != "SELECT CURDATE()";
        }

        QTcpSocket* m_in;
        QTcpSocket* m_out;
        const std::atomic<bool>* m_holding;
        std::atomic<int>* m_held;
        QByteArray m_pending;
        bool m_stalled = false;
    };

    class Worker : public QObject
    {
    public:
        Worker(quint16 target, const std::atomic<bool>* holding, std::atomic<int>* held)
            : m_target(target)
            , m_holding(holding)
            , m_held(held)
        {
        }
        quint16 listen()
        {
            m_server = new QTcpServer(this);
            QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket* in = m_server->nextPendingConnection()) {
                    in->setParent(this);
                    new Link(in, m_target, m_holding, m_held);
                }
            });
            m_server->listen(QHostAddress::LocalHost);
            return m_server->serverPort();
        }

    private:
        QTcpServer* m_server = nullptr;
        quint16 m_target;
        const std::atomic<bool>* m_holding;
        std::atomic<int>* m_held;
    };

    QThread m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_holding { false };
    std::atomic<int> m_held { 0 };
};
