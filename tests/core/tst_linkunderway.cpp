// A connection marked under way is reset at the program's end, so that its
// peer gets nothing more of it; a released one closes as usual. The marks are
// real loopback connections: the peer's read tells a reset (ECONNRESET) from
// an ordinary end (0 bytes).
//
// The tests run in order: the end, once come, holds for the rest of the
// process.

#include "core/linkmeter.h"

#include <QtTest>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A listening socket on loopback and the connections made to it.
class Loopback
{
public:
    Loopback()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = address.sin_port;
    }
    ~Loopback() { ::close(m_listener); }

    // A connected pair: the client's descriptor and the peer's.
    QPair<int, int> connectPair() const
    {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = m_port;
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return { -1, -1 };
        return { client, ::accept(m_listener, nullptr, nullptr) };
    }

private:
    int m_listener = -1;
    in_port_t m_port = 0;
};

// What the peer reads once the client has closed: "reset", "end" or the
// bytes' count.
QString peerSees(int peer)
{
    char buffer[256];
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    if (n < 0)
        return errno == ECONNRESET ? QStringLiteral("reset") : QStringLiteral("error %1").arg(errno);
    return n == 0 ? QStringLiteral("end") : QString::number(n);
}

bool dropsUnsent(int socket)
{
    linger value {};
    socklen_t length = sizeof value;
    return ::getsockopt(socket, SOL_SOCKET, SO_LINGER, &value, &length) == 0 && value.l_onoff == 1
        && value.l_linger == 0;
}
} // namespace

class tst_LinkUnderWay : public QObject
{
    Q_OBJECT

private slots:
    // A link released before the end closes as any other: the peer reads its
    // end, and the mark's duplicate keeps nothing open.
    void releasedClosesAsUsual()
    {
        Loopback loopback;
        const auto [client, peer] = loopback.connectPair();
        QVERIFY(client >= 0 && peer >= 0);
        {
            KvLinkUnderWay underWay(client);
        }
        ::close(client);
        QCOMPARE(peerSees(peer), QStringLiteral("end"));
        ::close(peer);
    }

    // The end resets the link still marked, and only it: a link whose mark
    // was released when its own descriptor had closed and its number gone to
    // a new link leaves the new link marked.
    void theEndResetsWhatIsStillUnderWay()
    {
        Loopback loopback;
        const auto [first, firstPeer] = loopback.connectPair();
        QVERIFY(first >= 0 && firstPeer >= 0);
        KvLinkUnderWay firstMark(first);
        ::close(first);
        // The lowest free number: the one the first link had.
        const auto [second, secondPeer] = loopback.connectPair();
        QVERIFY(second >= 0 && secondPeer >= 0);
        QCOMPARE(second, first);
        KvLinkUnderWay secondMark(second);
        firstMark.release();
        QCOMPARE(peerSees(firstPeer), QStringLiteral("end"));

        QCOMPARE(KvLinkUnderWay::dropAllAtEnd(), 1);
        QVERIFY(dropsUnsent(second));
        // The program's end closes every descriptor: the peer is reset.
        secondMark.release();
        ::close(second);
        QCOMPARE(peerSees(secondPeer), QStringLiteral("reset"));
        ::close(firstPeer);
        ::close(secondPeer);
    }

    // A link marked after the end came is reset as well.
    void markedAfterTheEndIsResetToo()
    {
        Loopback loopback;
        const auto [client, peer] = loopback.connectPair();
        QVERIFY(client >= 0 && peer >= 0);
        QVERIFY(!dropsUnsent(client));
        KvLinkUnderWay underWay(client);
        QVERIFY(dropsUnsent(client));
        QCOMPARE(KvLinkUnderWay::dropAllAtEnd(), 1);
        ::close(peer);
        ::close(client);
    }
};

QTEST_APPLESS_MAIN(tst_LinkUnderWay)
#include "tst_linkunderway.moc"
