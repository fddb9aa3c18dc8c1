#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A minimal HTTP server on 127.0.0.1 for tests, run by the test's event loop.
// Mode Answer replies to each request with the given status and body; Silent
// accepts connections and never answers; Close accepts and hangs up at once.
// refusedUrl() gives an address on loopback where nothing listens.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    enum Mode { Answer, Silent, Close };

    explicit TestHttpServer(Mode mode = Answer, QObject* parent = nullptr);
    ~TestHttpServer() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path = QStringLiteral("/")) const;

    void setReply(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
    // Requests received so far (request line and headers).
    QList<QByteArray> requests() const { return m_requests; }

    static QUrl refusedUrl();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);

    Mode m_mode;
    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body = "OK";
    QByteArray m_contentType = "text/plain";
    QList<QByteArray> m_requests;
    QList<QTcpSocket*> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
