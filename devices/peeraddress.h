#pragma once

#include <QHostAddress>
#include <QString>

// A peer's address as the program names it (device texts, shares per
// address, the log): plain IPv4 when a dual-stack socket reports an
// IPv4-mapped address.
inline QString peerAddressText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// The device a peer's address stands for, in the bounds that share places
// among the devices of the network: an IPv4 address (mapped or not) is one
// device; the IPv6 addresses of one /64 network, which a device takes as many
// of as it likes, are one.
inline QString peerDeviceText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}
