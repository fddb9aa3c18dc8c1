#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// What of the bytes a connection handed to the system has left this
// computer, and the pace its link keeps. A peer answers once it has read what
// was sent, so a wait for its answer starts when the bytes have left, not when
// the system took them into its send queue: over a slow link the queue holds
// a large request for minutes. And where a relay answers for the link (a
// proxy) it takes what comes at once and passes it on at the link's own pace,
// so bytes that left may still be on their way, and the queue moves again
// only once the relay passed them: each byte that left keeps the link busy
// for the time it needs at the slowest pace a link keeps, or at half the pace
// this link kept while the queue held bytes back when that is slower. A
// silence of the link counts only from when it is no longer busy.
//
// One meter per connection, used on the connection's thread.
class KvLinkMeter
{
public:
    KvLinkMeter();

    // The socket took plain bytes (a TLS socket encrypts them at once, a
    // socket in the clear writes them to the system) and wrote wire bytes to
    // the system (TLS records, or the same bytes in the clear). A TLS socket
    // tells the two apart: its plain bytes with wire 0, then its records with
    // plain 0.
    void handed(qint64 plain, qint64 wire);
    // Looks at the system's queue for the connection: the plain bytes that
    // have left so far (all those handed where the system cannot tell).
    // wireNotHanded: wire bytes made of them that the socket still holds (a
    // TLS socket's encrypted bytes not yet written).
    qint64 measure(qintptr socketDescriptor, qint64 wireNotHanded = 0);

    qint64 handedBytes() const { return m_plain; }
    qint64 leftBytes() const { return m_left; }
    // The pace bytes that left at once are given to cross the link.
    qint64 bytesPerSecond() const;
    // How long the bytes that left may still take to reach the peer, as of
    // the last measure.
    qint64 busyForMs() const;

    // Makes the system drop what it still holds for the peer when the
    // connection closes, instead of sending it after the close: a transfer
    // given up never reaches its peer later.
    static void dropUnsentOnClose(qintptr socketDescriptor);

    // Bytes of the connection still in the system's send queue (sent but not
    // acknowledged by the peer, or not sent); -1 where the system cannot tell.
    static qint64 queuedInSystem(qintptr socketDescriptor);

    // The least time over which the system's queue must have held bytes back
    // for the link's own pace to be known.
    static constexpr qint64 MinPacedMs = 1000;

private:
    QElapsedTimer m_clock;
    qint64 m_plain = 0;
    qint64 m_wire = 0;
    qint64 m_left = 0;
    // Bytes that left while the system's queue held more, over that time.
    qint64 m_pacedMs = 0;
    qint64 m_pacedLeft = 0;
    qint64 m_lastMeasureMs = -1;
    bool m_queueHeld = false;
    qint64 m_busyUntilMs = -1; // on m_clock: when what left may have crossed
};

// A connection whose request its peer has not yet been seen to take whole (an
// upload, a mail): while it is marked, the end of the program resets it, so
// that the system passes nothing more of it on after the process and the peer
// keeps nothing the program never saw accepted. The mark holds a duplicate of
// the connection's descriptor, so that its number is never another
// connection's while it is marked. Made and released on the connection's
// thread; the end from any thread.
class KvLinkUnderWay
{
public:
    explicit KvLinkUnderWay(qintptr socketDescriptor);
    ~KvLinkUnderWay();
    KvLinkUnderWay(const KvLinkUnderWay&) = delete;
    KvLinkUnderWay& operator=(const KvLinkUnderWay&) = delete;

    // Ends the mark: the peer took the request, or the connection is given up
    // and about to be reset by its owner.
    void release();

    // For the end of the program: every connection still marked, and any
    // marked after this, is reset when it closes. The number still marked.
    static int dropAllAtEnd();

private:
    int m_duplicate = -1;
};
