/*
 * Estimates how many plain bytes handed to a socket have left the system's send queue and how long
 * the link stays busy with them. handed adds up the totals, measure sets them against the queue
 * and moves the deadline that busyForMs reads. Separately, KvLinkUnderWay registers a duplicate
 * descriptor in a set guarded by a mutex, which dropAllAtEnd walks when the program ends.
 */
#include "core/linkmeter.h"

#include "core/roadpulse.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <sys/socket.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

KvLinkMeter::KvLinkMeter()
{
    m_clock.start();
}

void KvLinkMeter::handed(qint64 plain, qint64 wire)
{
    m_plain += qMax<qint64>(0, plain);
    m_wire += qMax<qint64>(0, wire);
}

qint64 KvLinkMeter::measure(qintptr socketDescriptor, qint64 wireNotHanded)
{
    // If the queue cannot be read, everything handed counts as left.
    qint64 nowLeft = m_plain;
    const qint64 queued = queuedInSystem(socketDescriptor);
    if (queued >= 0) {
        // What the wire carries beyond the plain bytes (a TLS handshake,
        // each record's header and tag) is taken as gone first: the plain
        // bytes are counted as left only once every wire byte made so far
        // that could come before them has left.
        const qint64 overhead = qMax<qint64>(0, m_wire + qMax<qint64>(0, wireNotHanded) - m_plain);
        const qint64 wireLeft = qMax<qint64>(0, m_wire - queued);
        // Example: 1000 plain bytes made 1100 on the wire and 300 are queued. The overhead is 100
        // and wireLeft 800, so 700 plain bytes have left.
        nowLeft = qBound<qint64>(0, wireLeft - overhead, m_plain);
        const qint64 now = m_clock.elapsed();
        // Only time that began with bytes still queued counts towards the pace; idle time would
        // make the link look slower than it is.
        if (m_queueHeld && m_lastMeasureMs >= 0) {
            m_pacedMs += now - m_lastMeasureMs;
            m_pacedLeft += qMax<qint64>(0, nowLeft - m_left);
        }
        m_queueHeld = queued > 0;
        m_lastMeasureMs = now;
    }
    if (nowLeft > m_left) {
        const qint64 now = m_clock.elapsed();
        // New bytes wait behind those still being carried, so their time is added to the former
        // deadline if that is later than now.
        m_busyUntilMs = qMax(now, m_busyUntilMs) + (nowLeft - m_left) * 1000 / bytesPerSecond();
        m_left = nowLeft;
    }
    return m_left;
}

qint64 KvLinkMeter::busyForMs() const
{
    return m_busyUntilMs < 0 ? 0 : qMax<qint64>(0, m_busyUntilMs - m_clock.elapsed());
}

void KvLinkMeter::dropUnsentOnClose(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return;
    struct linger off;
    off.l_onoff = 1;
    // A zero linger time makes closing a TCP socket discard its unsent bytes.
    off.l_linger = 0;
    ::setsockopt(int(socketDescriptor), SOL_SOCKET, SO_LINGER, &off, sizeof off);
}

qint64 KvLinkMeter::bytesPerSecond() const
{
    qint64 pace = KvRoadPulse::SlowestLinkBytesPerSecond;
    // Half the measured pace is used, and only to lower the estimate: 60000 bytes in 20000 ms
    // count as at most 1500 per second.
    if (m_pacedMs >= MinPacedMs && m_pacedLeft > 0)
        pace = qMin(pace, m_pacedLeft * 1000 / m_pacedMs / 2);
    return qMax<qint64>(1, pace);
}

qint64 KvLinkMeter::queuedInSystem(qintptr socketDescriptor)
{
#ifdef Q_OS_LINUX
    int queued = 0;
    if (socketDescriptor >= 0 && ::ioctl(int(socketDescriptor), SIOCOUTQ, &queued) == 0)
        return queued;
#else
    Q_UNUSED(socketDescriptor);
#endif
    return -1;
}

namespace
{
// The duplicates of the connections under way, and whether the program ends.
struct LinksUnderWay {
    QMutex mutex;
    QSet<int> duplicates;
    bool ending = false;
};

LinksUnderWay& linksUnderWay()
{
    static LinksUnderWay links;
    return links;
}
} // namespace

KvLinkUnderWay::KvLinkUnderWay(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return;
    // The duplicate refers to the same socket, so an option set on it applies to the original too,
    // and it stays valid after the owner closes its own descriptor.
    m_duplicate = ::dup(int(socketDescriptor));
    if (m_duplicate < 0)
        return;
    LinksUnderWay& links = linksUnderWay();
    QMutexLocker lock(&links.mutex);
    links.duplicates.insert(m_duplicate);
    // A connection registered after dropAllAtEnd was missed by its loop and is marked here.
    if (links.ending)
        KvLinkMeter::dropUnsentOnClose(m_duplicate);
}

KvLinkUnderWay::~KvLinkUnderWay()
{
    release();
}

void KvLinkUnderWay::release()
{
    if (m_duplicate < 0)
        return;
    {
        LinksUnderWay& links = linksUnderWay();
        QMutexLocker lock(&links.mutex);
        // Removed before the close, because the system may reuse the number and dropAllAtEnd would
        // then mark an unrelated socket.
        links.duplicates.remove(m_duplicate);
    }
    ::close(m_duplicate);
    // Makes a second release, such as the destructor's, do nothing.
    m_duplicate = -1;
}

int KvLinkUnderWay::dropAllAtEnd()
{
    LinksUnderWay& links = linksUnderWay();
    QMutexLocker lock(&links.mutex);
    // Set under the same lock as the loop, so a new connection is either in the set or sees the
    // flag.
    links.ending = true;
    for (const int duplicate : qAsConst(links.duplicates))
        KvLinkMeter::dropUnsentOnClose(duplicate);
    return links.duplicates.size();
}
