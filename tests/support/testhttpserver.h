#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A minimal HTTP server on 127.0.0.1 for tests, run by the test's event loop.
// Mode Answer replies to each request with the given status and body; Silent
// accepts connections and never answers; Close accepts and hangs up at once.
// refusedUrl() gives an address on loopback where nothing listens.
// In mode Answer, routes answer requests by their path (query left out), each
// with its own reply and delay; a path without a route gets the setReply one.
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    enum Mode { Answer, Silent, Close };

    explicit TestHttpServer(Mode mode = Answer, QObject* parent = nullptr);
    ~TestHttpServer() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path = QStringLiteral("/")) const;

    void setReply(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
    // Requests for path are answered with this reply after delayMs. Several
    // routes added for one path answer its successive requests in turn, the
    // last one answering every further request.
    void addRoute(const QString& path, int status, const QByteArray& body, const QByteArray& contentType = "text/plain",
        int delayMs = 0);
    void clearRoutes() { m_routes.clear(); }
    // Paths and query strings of the requests received, in order ("/a?b=c").
    QStringList requestTargets() const;
    // Requests received so far (request line and headers).
    QList<QByteArray> requests() const { return m_requests; }

    static QUrl refusedUrl();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    struct Route {
        int status;
        QByteArray body;
        QByteArray contentType;
        int delayMs;
    };

    Mode m_mode;
    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body = "OK";
    QByteArray m_contentType = "text/plain";
    QList<QByteArray> m_requests;
    QList<QTcpSocket*> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QString, QList<Route>> m_routes;
};
