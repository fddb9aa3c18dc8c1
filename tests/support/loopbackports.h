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
