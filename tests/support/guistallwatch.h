#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The longest time between two turns of a 20 ms timer on the GUI thread, from
// when it was made.
class GuiStallWatch : public QObject
{
public:
    // The longest stall a test allows: a loaded machine running the sanitizer
    // build delays a timer by a few hundred ms; the faults were seconds.
    static constexpr qint64 BoundMs = 1000;

    GuiStallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_longest = qMax(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start(20);
    }
    qint64 longest() const { return qMax(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};
