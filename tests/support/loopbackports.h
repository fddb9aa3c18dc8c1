#pragma once

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUdpSocket>

#include <memory>
#include <vector>

// Ports that a test chooses now and that another process binds later.
//
// The kernel hands the ports of its ephemeral range to every outgoing
// connection and to every listen on port 0, so a port probed there and
// released can be taken by any test running beside this one (a database
// client, a test server) before the program under test binds it; a "refused"
// port there can start answering. Every port chosen for later use is
// therefore drawn outside that range, at random so that tests running side by
// side rarely draw the same one, and probed free over TCP and UDP.
namespace LoopbackPorts
{

// The kernel's ephemeral range, first and last port.
inline QPair<int, int> ephemeralRange()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = file.readAll().simplified().split(' ');
        bool firstOk = false;
        bool lastOk = false;
        const int first = parts.value(0).toInt(&firstOk);
        const int last = parts.value(1).toInt(&lastOk);
        if (firstOk && lastOk && first > 0 && first <= last && last <= 65535)
            return { first, last };
    }
    return { 32768, 60999 };
}

// The ports tests draw from: below the ephemeral range, or above it when too
// little lies below; first and last port.
inline QPair<int, int> drawRange()
{
    constexpr int lowest = 10000;
    constexpr int enough = 2000;
    const QPair<int, int> ephemeral = ephemeralRange();
    if (ephemeral.first - 1 - lowest >= enough)
        return { lowest, ephemeral.first - 1 };
    if (65535 - (ephemeral.second + 1) >= enough)
        return { ephemeral.second + 1, 65535 };
    return { lowest, 65535 };
}

inline bool inEphemeralRange(int port)
{
    const QPair<int, int> ephemeral = ephemeralRange();
    return port >= ephemeral.first && port <= ephemeral.second;
}

// A TCP listener and a UDP socket on one port, both unshared; the port is
// free while they are held.
struct Hold
{
    QTcpServer tcp;
    QUdpSocket udp;
    bool take(quint16 port)
    {
        return tcp.listen(QHostAddress::Any, port)
            && udp.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress);
    }
};

// count distinct ports of drawRange(), each run of width consecutive ports
// free over TCP and UDP; the first port of each run. All are held until all
// are found, so none comes twice. Empty when they were not found after a few
// tries.
inline QList<quint16> draw(int count, int width)
{
    const QPair<int, int> range = drawRange();
    QList<quint16> ports;
    std::vector<std::unique_ptr<Hold>> held;
    for (int attempt = 0; attempt < 50 * count && ports.size() < count; ++attempt) {
        const int first = range.first + int(QRandomGenerator::global()->bounded(range.second - range.first + 2 - width));
        std::vector<std::unique_ptr<Hold>> run;
        for (int i = 0; i < width; ++i) {
            auto hold = std::make_unique<Hold>();
            if (!hold->take(quint16(first + i)))
                break;
            run.push_back(std::move(hold));
        }
        if (int(run.size()) != width)
            continue;
        ports << quint16(first);
        for (auto& hold : run)
            held.push_back(std::move(hold));
    }
    return ports.size() == count ? ports : QList<quint16>();
}

} // namespace LoopbackPorts

// count distinct loopback ports on which nothing listens right now, over TCP
// and UDP both, outside the kernel's ephemeral range (empty when they were not
// found after a few tries).
inline QList<quint16> freeLoopbackTcpUdpPorts(int count)
{
    return LoopbackPorts::draw(count, 1);
}

// A loopback port on which nothing listens right now, over TCP and UDP both,
// outside the kernel's ephemeral range (0 when none was found). Also the port
// a test expects to be refused.
inline quint16 freeLoopbackTcpUdpPort()
{
    return freeLoopbackTcpUdpPorts(1).value(0);
}

// A loopback port p where p and p + 1 are both free over TCP and UDP (the
// phone-app link answers discovery on p and takes transfers on p + 1); 0 when
// none was found after a few tries.
inline quint16 freeLoopbackPortPair()
{
    return LoopbackPorts::draw(1, 2).value(0);
}
