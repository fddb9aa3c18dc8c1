#pragma once

#include <QElapsedTimer>

#include <atomic>
#include <memory>

// The pulse of a window's road: what its work on a pool thread tells the
// waiting window, and what the window tells the work back.
// - Every answer of a peer (a statement answered, a block of a picture sent
//   or received) is a beat: the window gives the road up only after a
//   silence, never for the length of work that keeps moving.
// - The bytes moved and the steps done show on the bar.
// - A road given up asks its work to stop: the work looks before each step
//   that the cloud keeps (publishing a case, inserting an order, a local
//   update, a download applied) and starts none once asked.
// - The work marks the steps that the cloud keeps once it begins them: a road
//   given up after that may have landed, and the window says so.
// Shared between the GUI thread and one pool thread; every member is atomic.
class KvRoadPulse
{
public:
    KvRoadPulse();

    // The slowest pace a moving link keeps: about an eighth of a poor ADSL
    // line's upstream.
    static constexpr qint64 SlowestLinkBytesPerSecond = 8 * 1024;

    // A peer answered: the silence starts again.
    void beat();
    // delta more bytes moved (a beat).
    void moved(qint64 delta);
    // The bytes the road expects to move in all (0 while unknown).
    void expectBytes(qint64 total);
    // Steps done of steps in all (a beat).
    void stepsDone(int done, int total);
    // bytes were handed to the link at once and are on their way unseen (an
    // upload that the system's buffers took whole, where the system cannot
    // tell what left; or one that a relay took ahead of a slow link): the
    // silence starts only once they could have gone at bytesPerSecond, by
    // default the slowest pace a link keeps.
    void inFlight(qint64 bytes, qint64 bytesPerSecond = SlowestLinkBytesPerSecond);
    // The link is busy passing on what it took for ms from now: the silence
    // starts only then.
    void busyFor(qint64 ms);

    qint64 silentForMs() const;
    qint64 bytesMoved() const { return m_bytes.load(); }
    qint64 bytesExpected() const { return m_expected.load(); }
    int stepsDone() const { return m_steps.load(); }
    int stepsTotal() const { return m_stepsTotal.load(); }
    // The share of the road done in percent, as the bar's text states it:
    // the bytes moved of those expected when known, else the steps done of
    // all; -1 while neither is known.
    int percentDone() const;

    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

    // Whether the road waits on this computer's link: an upload holds bytes
    // that have not left yet (to hand to the system, or in its send queue).
    // A silence then is a link that cannot carry them, not a silent cloud.
    void setOnLink(bool onLink) { m_onLink.store(onLink); }
    bool onLink() const { return m_onLink.load(); }
    // Whether the road waits for its peer's answer to a request that left
    // whole (the bar says so: it is full and nothing moves meanwhile).
    void setAwaitingAnswer(bool awaiting) { m_awaitingAnswer.store(awaiting); }
    bool awaitingAnswer() const { return m_awaitingAnswer.load(); }

    // Whether a step that the cloud keeps was begun.
    bool keptStepBegun() const { return m_kept.load(); }
    void markKeptStep() { m_kept.store(true); }

private:
    QElapsedTimer m_clock;
    std::atomic<qint64> m_lastBeatMs { 0 };
    std::atomic<qint64> m_bytes { 0 };
    std::atomic<qint64> m_expected { 0 };
    std::atomic<int> m_steps { 0 };
    std::atomic<int> m_stepsTotal { 0 };
    std::atomic_bool m_stop { false };
    std::atomic_bool m_kept { false };
    std::atomic_bool m_onLink { false };
    std::atomic_bool m_awaitingAnswer { false };
};

// The pulse of the road that the calling thread works for. Every call is
// harmless on a thread that works for no road.
namespace KvRoad
{
// Makes pulse the calling thread's road until the scope ends.
class Scope
{
public:
    explicit Scope(std::shared_ptr<KvRoadPulse> pulse);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::shared_ptr<KvRoadPulse> m_previous;
};

// The calling thread's road, null without one.
std::shared_ptr<KvRoadPulse> current();

void beat();
void moved(qint64 delta);
void inFlight(qint64 bytes, qint64 bytesPerSecond = KvRoadPulse::SlowestLinkBytesPerSecond);
void busyFor(qint64 ms);
void expectBytes(qint64 total);
void stepsDone(int done, int total);
void setOnLink(bool onLink);
void setAwaitingAnswer(bool awaiting);
// Whether the road this thread works for was given up.
bool stopRequested();
// Before a step that the cloud keeps: false when the road was given up (the
// step must not start); otherwise the step is marked begun.
bool beginKeptStep();
} // namespace KvRoad
