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
