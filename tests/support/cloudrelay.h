#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

// A cloud database behind a relay on loopback: each connection is passed to
// the test server, or, while silent, taken and never answered (as behind a
// firewall that drops the port). Connections made before a change keep their
// way. The relay runs on a thread of its own, so that it passes the bytes of
// a call that the GUI thread waits for.
class CloudRelay
{
public:
    explicit CloudRelay(quint16 target)
    {
        m_worker = new Worker(target, &m_silent, &m_swallowed);
        m_worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    }
    ~CloudRelay()
    {
        m_thread.quit();
        m_thread.wait();
    }
    CloudRelay(const CloudRelay&) = delete;
    CloudRelay& operator=(const CloudRelay&) = delete;

    quint16 port() const { return m_port; }
    void setSilent(bool silent) { m_silent = silent; }
    // Connections taken while silent.
    int silentConnections() const { return m_swallowed; }

private:
    class Worker : public QObject
    {
    public:
        Worker(quint16 target, const std::atomic<bool>* silent, std::atomic<int>* swallowed)
            : m_target(target)
            , m_silent(silent)
            , m_swallowed(swallowed)
        {
        }
        quint16 listen()
        {
            m_server = new QTcpServer(this);
            QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { takePending(); });
            m_server->listen(QHostAddress::LocalHost);
            return m_server->serverPort();
        }

    private:
        void takePending()
        {
            while (QTcpSocket* in = m_server->nextPendingConnection()) {
                in->setParent(this);
                if (*m_silent) {
                    ++*m_swallowed;
                    QObject::connect(in, &QTcpSocket::readyRead, in, [in] { in->readAll(); });
                    continue;
                }
                auto* out = new QTcpSocket(in);
                QObject::connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                QObject::connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
                QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                QObject::connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
                out->connectToHost(QHostAddress::LocalHost, m_target);
            }
        }

        QTcpServer* m_server = nullptr;
        quint16 m_target;
        const std::atomic<bool>* m_silent;
        std::atomic<int>* m_swallowed;
    };

    QThread m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_silent { false };
    std::atomic<int> m_swallowed { 0 };
};
