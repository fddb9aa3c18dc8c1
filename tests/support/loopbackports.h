#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

// A loopback port on which nothing listens right now, over TCP and UDP both
// (0 when none was found after a few tries).
inline quint16 freeLoopbackTcpUdpPort()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::Any, 0))
            continue;
        QUdpSocket udp;
        if (udp.bind(QHostAddress::Any, tcp.serverPort()))
            return tcp.serverPort();
    }
    return 0;
}

// A loopback port p where p and p + 1 are both free over TCP and UDP (the
// phone-app link answers discovery on p and takes transfers on p + 1); 0 when
// none was found after a few tries.
inline quint16 freeLoopbackPortPair()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::Any, 0) || tcp.serverPort() == 65535)
            continue;
        const quint16 port = tcp.serverPort();
        QUdpSocket udp;
        QTcpServer nextTcp;
        QUdpSocket nextUdp;
        if (udp.bind(QHostAddress::Any, port) && nextTcp.listen(QHostAddress::Any, port + 1)
            && nextUdp.bind(QHostAddress::Any, port + 1))
            return port;
    }
    return 0;
}
