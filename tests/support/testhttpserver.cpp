/*
 * Accepts loopback connections, collects each socket's bytes until the blank line that ends the
 * HTTP headers, records the request and, in mode Answer, sends one reply and closes the link.
 * Everything runs from Qt signals, so the test must let its event loop turn for a request to be
 * seen or answered. The reply comes from the routes of the path when it has some, otherwise from
 * the values of setReply().
 */
#include "tests/support/testhttpserver.h"

#include "tests/support/loopbackports.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

TestHttpServer::TestHttpServer(Mode mode, QObject* parent)
    : QObject(parent)
    , m_mode(mode)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer()
{
    for (QTcpSocket* s : qAsConst(m_sockets))
        s->abort();
    // The sockets are children of m_server; deleting them here, before that member is destroyed,
    // removes them from its child list, so none is deleted twice.
    qDeleteAll(m_sockets);
}

bool TestHttpServer::listen()
{
    // Port 0 lets the system choose a free port; url() is meaningful only after this succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void TestHttpServer::setReply(int status, const QByteArray& body, const QByteArray& contentType)
{
    m_status = status;
    m_body = body;
    m_contentType = contentType;
}

void TestHttpServer::addRoute(
    const QString& path, int status, const QByteArray& body, const QByteArray& contentType, int delayMs)
{
    m_routes[path].append(Route { status, body, contentType, delayMs });
}

QStringList TestHttpServer::requestTargets() const
{
    QStringList targets;
    for (const QByteArray& request : m_requests) {
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        // "GET /a?b=c HTTP/1.1" gives "/a?b=c"; a malformed first line gives an empty string,
        // which keeps the indexes equal to those of requests().
        targets << (words.size() >= 2 ? QString::fromLatin1(words.at(1)) : QString());
    }
    return targets;
}

QUrl TestHttpServer::refusedUrl()
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(freeLoopbackTcpUdpPort()));
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_mode == Close) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_sockets << socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    // The headers may arrive in several pieces; what came so far waits in m_buffers for the next
    // readyRead.
    if (end < 0)
        return;
    // Recorded before the mode is checked, so a Silent server also lists its requests.
    m_requests << buffer.left(end);
    buffer.clear();
    if (m_mode != Answer)
        return;
    Route route { m_status, m_body, m_contentType, 0 };
    const QList<QByteArray> words = m_requests.last().left(m_requests.last().indexOf("\r\n")).split(' ');
    const QString target = words.size() >= 2 ? QString::fromLatin1(words.at(1)) : QString();
    const QString path = target.left(target.indexOf(QLatin1Char('?')) < 0 ? target.size() : target.indexOf('?'));
    auto it = m_routes.find(path);
    // With routes 500 then 200 on one path, the first request takes the 500 out of the list; the
    // 200 is then alone and stays for every later request.
    if (it != m_routes.end() && !it->isEmpty())
        route = it->size() > 1 ? it->takeFirst() : it->first();
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(route.status) + " Status\r\n";
    reply += "Content-Type: " + route.contentType + "\r\n";
    reply += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += route.body;
    // A delayed reply may come due after the socket is gone; the guard is then null and nothing is
    // written.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, reply] {
        if (!guard)
            return;
        guard->write(reply);
        guard->disconnectFromHost();
    };
    if (route.delayMs > 0)
        QTimer::singleShot(route.delayMs, socket, send);
    else
        send();
}
