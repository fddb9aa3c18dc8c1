#pragma once

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QUdpSocket>

#include <memory>
#include <vector>

// count distinct loopback ports on which nothing listens right now, over TCP
// and UDP both; each is held until all are found, so none comes twice (empty
// when they were not found after a few tries). The UDP probe binds without
// sharing: a port that another program holds shared is not free.
inline QList<quint16> freeLoopbackTcpUdpPorts(int count)
{
    QList<quint16> ports;
    std::vector<std::unique_ptr<QTcpServer>> tcpHeld;
    std::vector<std::unique_ptr<QUdpSocket>> udpHeld;
    for (int attempt = 0; attempt < 20 * count && ports.size() < count; ++attempt) {
        auto tcp = std::make_unique<QTcpServer>();
        if (!tcp->listen(QHostAddress::Any, 0))
            continue;
        auto udp = std::make_unique<QUdpSocket>();
        if (!udp->bind(QHostAddress::Any, tcp->serverPort(), QAbstractSocket::DontShareAddress))
            continue;
        ports << tcp->serverPort();
        tcpHeld.push_back(std::move(tcp));
        udpHeld.push_back(std::move(udp));
    }
    return ports.size() == count ? ports : QList<quint16>();
}

// A loopback port on which nothing listens right now, over TCP and UDP both
// (0 when none was found after a few tries).
inline quint16 freeLoopbackTcpUdpPort()
{
    return freeLoopbackTcpUdpPorts(1).value(0);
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
        if (udp.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress)
            && nextTcp.listen(QHostAddress::Any, port + 1)
            && nextUdp.bind(QHostAddress::Any, port + 1, QAbstractSocket::DontShareAddress))
            return port;
    }
    return 0;
}
