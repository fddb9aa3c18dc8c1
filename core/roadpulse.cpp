/*
 * Keeps a road's counters in atomics and measures its silence against a timer started in the
 * constructor. beat() stores the time of the last answer, busyFor() may put that time in the
 * future, and silentForMs() gives the distance to it. The KvRoad functions pass their calls to the
 * pulse that a Scope set for the thread, so code deep in the work needs no pulse handed to it.
 */
#include "core/roadpulse.h"

#include <QtGlobal>

#include <utility>

KvRoadPulse::KvRoadPulse()
{
    m_clock.start();
}

void KvRoadPulse::beat()
{
    m_lastBeatMs.store(m_clock.elapsed());
}

void KvRoadPulse::moved(qint64 delta)
{
    // A delta of 0 or less still beats but never lowers the count.
    if (delta > 0)
        m_bytes.fetch_add(delta);
    beat();
}

void KvRoadPulse::inFlight(qint64 bytes, qint64 bytesPerSecond)
{
    if (bytes <= 0 || bytesPerSecond <= 0)
        return;
    // 65536 bytes at 8192 a second hold the silence off for 8000 ms.
    busyFor(bytes * 1000 / bytesPerSecond);
}

void KvRoadPulse::busyFor(qint64 ms)
{
    if (ms <= 0)
        return;
    const qint64 until = m_clock.elapsed() + ms;
    qint64 now = m_lastBeatMs.load();
    // Only ever moves the time forward: a failed exchange reloads now, and the loop ends once
    // another thread has stored a later time.
    while (now < until && !m_lastBeatMs.compare_exchange_weak(now, until)) {
    }
}

void KvRoadPulse::expectBytes(qint64 total)
{
    m_expected.store(total);
}

void KvRoadPulse::stepsDone(int done, int total)
{
    m_steps.store(done);
    m_stepsTotal.store(total);
    beat();
}

// Adding half the divisor rounds to the nearest: 2 of 3 steps give (200 + 1) / 3 = 67.
int KvRoadPulse::percentDone() const
{
    const qint64 expected = m_expected.load();
    // Rounded as the text rounds its megabytes.
    if (expected > 0)
        return int((qBound<qint64>(0, m_bytes.load(), expected) * 100 + expected / 2) / expected);
    const int total = m_stepsTotal.load();
    if (total > 0)
        return (qBound(0, m_steps.load(), total) * 100 + total / 2) / total;
    return -1;
}

qint64 KvRoadPulse::silentForMs() const
{
    // The difference is negative while busyFor() reaches ahead; that counts as no silence.
    return qMax<qint64>(0, m_clock.elapsed() - m_lastBeatMs.load());
}

namespace
{
thread_local std::shared_ptr<KvRoadPulse> currentPulse;
}

namespace KvRoad
{
Scope::Scope(std::shared_ptr<KvRoadPulse> pulse)
    : m_previous(std::exchange(currentPulse, std::move(pulse)))
{
}

Scope::~Scope()
{
    // Restores the outer pulse, so scopes may nest.
    currentPulse = std::move(m_previous);
}

std::shared_ptr<KvRoadPulse> current()
{
    return currentPulse;
}

void beat()
{
    if (currentPulse)
        currentPulse->beat();
}

void moved(qint64 delta)
{
    if (currentPulse)
        currentPulse->moved(delta);
}

void inFlight(qint64 bytes, qint64 bytesPerSecond)
{
    if (currentPulse)
        currentPulse->inFlight(bytes, bytesPerSecond);
}

void busyFor(qint64 ms)
{
    if (currentPulse)
        currentPulse->busyFor(ms);
}

void expectBytes(qint64 total)
{
    if (currentPulse)
        currentPulse->expectBytes(total);
}

void stepsDone(int done, int total)
{
    if (currentPulse)
        currentPulse->stepsDone(done, total);
}

void setOnLink(bool onLink)
{
    if (currentPulse)
        currentPulse->setOnLink(onLink);
}

void setAwaitingAnswer(bool awaiting)
{
    if (currentPulse)
        currentPulse->setAwaitingAnswer(awaiting);
}

bool stopRequested()
{
    return currentPulse && currentPulse->stopRequested();
}

bool beginKeptStep()
{
    if (!currentPulse)
        return true;
    if (currentPulse->stopRequested())
        return false;
    // Marked before the second look, and the mark stays even if that look refuses the step.
    currentPulse->markKeptStep();
    // Asked to stop between the look and the mark: the window may already
    // have told "not done"; the step does not start.
    return !currentPulse->stopRequested();
}
} // namespace KvRoad
