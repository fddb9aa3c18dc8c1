#include "tests/support/testhttpserver.h"

#include <QTcpSocket>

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
    qDeleteAll(m_sockets);
}

bool TestHttpServer::listen()
{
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

QUrl TestHttpServer::refusedUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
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
    if (end < 0)
        return;
    m_requests << buffer.left(end);
    buffer.clear();
    if (m_mode != Answer)
        return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\n";
    reply += "Content-Type: " + m_contentType + "\r\n";
    reply += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += m_body;
    socket->write(reply);
    socket->disconnectFromHost();
}
