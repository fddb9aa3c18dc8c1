#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// The longest time between two turns of a 20 ms timer on the GUI thread, from
// when it was made, less what the machine itself explains.
//
// A thread of the watch's own, which does nothing but sleep 20 ms at a time,
// measures how late the machine wakes a thread meanwhile (other test programs,
// a build beside them, the sanitizer's own pauses). A stall of the GUI thread
// is excused only for the moments that thread's lateness covers: a window
// that holds its thread shows, a machine too busy to wake either does not,
// and a machine late for a while beside a longer stall excuses that while
// only.
class GuiStallWatch : public QObject
{
public:
    // The longest stall a test allows. The heaviest window route (the case
    // menu's archiving) holds its thread about 0.6 s alone in the sanitizer
    // build, and the machine's lateness does not explain a thread whose own
    // work two busy cores slow down two or three times; the faults held the
    // window 3.2 s and more in the same build. The program's own figures are
    // taken from the release build's window answers.
    static constexpr qint64 BoundMs = 2000;

    // A span of time in ms, from the watch's start.
    struct Gap
    {
        qint64 from;
        qint64 to;
    };

    GuiStallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { noteTurn(); });
        m_last = nowMs();
        m_machineLast = m_last;
        m_control = std::thread([this] { watchMachine(); });
        m_timer.start(TurnMs);
    }

    ~GuiStallWatch() override
    {
        m_stop = true;
        m_control.join();
    }

    GuiStallWatch(const GuiStallWatch&) = delete;
    GuiStallWatch& operator=(const GuiStallWatch&) = delete;

    // The GUI thread's longest stall less the part of it that the machine's
    // lateness covers; the stall under way counts.
    qint64 longest() const
    {
        const qint64 now = nowMs();
        std::vector<Gap> gui = m_guiGaps;
        gui.push_back({ m_last, now });
        std::vector<Gap> machine;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            machine = m_machineLate;
            machine.push_back({ m_machineLast.load() + TurnMs, now });
        }
        return longestUnexplained(gui, machine);
    }

    // The longest of stalls, each less the time within it that the spans
    // of late cover: a lateness excuses what it overlaps of a stall, however
    // long it is itself.
    static qint64 longestUnexplained(const std::vector<Gap>& stalls, std::vector<Gap> late)
    {
        std::sort(late.begin(), late.end(), [](const Gap& a, const Gap& b) { return a.from < b.from; });
        qint64 longest = 0;
        for (const Gap& stall : stalls) {
            qint64 explained = 0;
            // Up to where the stall is already excused: overlapping spans
            // excuse a moment once.
            qint64 covered = stall.from;
            for (const Gap& span : late) {
                const qint64 from = std::max(span.from, covered);
                const qint64 to = std::min(span.to, stall.to);
                if (to > from) {
                    explained += to - from;
                    covered = to;
                }
            }
            longest = std::max(longest, stall.to - stall.from - explained);
        }
        return longest;
    }

    // The GUI thread's longest stall as measured, the machine's share included.
    qint64 measured() const { return std::max(m_longestMeasured, nowMs() - m_last); }

private:
    static constexpr qint64 TurnMs = 20;
    // Gaps shorter than this are of no interest to any bound.
    static constexpr qint64 KeptGapMs = 60;
    static constexpr std::size_t KeptGaps = 20000;

    qint64 nowMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
            .count();
    }

    void noteTurn()
    {
        const qint64 now = nowMs();
        m_longestMeasured = std::max(m_longestMeasured, now - m_last);
        if (now - m_last >= KeptGapMs && m_guiGaps.size() < KeptGaps)
            m_guiGaps.push_back({ m_last, now });
        m_last = now;
    }

    void watchMachine()
    {
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(TurnMs));
            const qint64 now = nowMs();
            const qint64 from = m_machineLast.load();
            // Late from when it was due to wake.
            if (now - from >= KeptGapMs) {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_machineLate.size() < KeptGaps)
                    m_machineLate.push_back({ from + TurnMs, now });
            }
            m_machineLast = now;
        }
    }

    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longestMeasured = 0;
    std::vector<Gap> m_guiGaps;

    std::thread m_control;
    std::atomic<bool> m_stop { false };
    std::atomic<qint64> m_machineLast { 0 };
    mutable std::mutex m_mutex;
    std::vector<Gap> m_machineLate;
};
