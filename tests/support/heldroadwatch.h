#pragma once

#include "store/cloudroad.h"
#include "store/sql_tools.h"
#include "tests/support/guistallwatch.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

// Watches one road of a window that reaches a held or silent cloud, from when
// it is made: the GUI thread's longest stall, the time until the window was
// given back (ended()) and the cloud connections opened on the window's
// thread meanwhile.
class HeldRoadWatch
{
public:
    // Beyond a road's deadline, the time a loaded machine may take to give
    // the window back.
    static constexpr qint64 SlackMs = 3000;

    HeldRoadWatch()
        : m_opens(SQL_tools::windowThreadCloudOpens())
    {
        m_clock.start();
    }

    // The road gave the window back.
    void ended() { m_ended = m_clock.elapsed(); }

    // What went wrong over the road, empty when nothing: a stall, the window
    // given back later than deadlineMs and the slack, a cloud connection
    // opened on the window's thread.
    QString fault(qint64 deadlineMs) const
    {
        QStringList faults;
        if (m_stalls.longest() >= GuiStallWatch::BoundMs)
            faults << QStringLiteral("the GUI thread stalled %1 ms").arg(m_stalls.longest());
        if (m_ended < 0 || m_ended >= deadlineMs + SlackMs)
            faults << QStringLiteral("the window was given back after %1 ms").arg(m_ended);
        const quint64 opens = SQL_tools::windowThreadCloudOpens() - m_opens;
        if (opens != 0)
            faults << QStringLiteral("%1 cloud connection(s) opened on the window's thread").arg(opens);
        return faults.join(QStringLiteral("; "));
    }

private:
    GuiStallWatch m_stalls;
    QElapsedTimer m_clock;
    quint64 m_opens;
    qint64 m_ended = -1;
};

// Closes window as the program's close comes, once the road waits on the
// cloud (polled every 20 ms from when it is made).
class CloseWhileRoadWaits
{
public:
    CloseWhileRoadWaits(QWidget* window, const QString& road)
        : m_window(window)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, road] {
            if (!CloudRoad::isRunning(road) || !m_window)
                return;
            m_poll.stop();
            m_closedAt.start();
            m_window->close();
        });
        m_poll.start(20);
    }

    bool closed() const { return m_closedAt.isValid(); }
    // Since the close; -1 before it.
    qint64 sinceClose() const { return m_closedAt.isValid() ? m_closedAt.elapsed() : -1; }

private:
    QPointer<QWidget> m_window;
    QTimer m_poll;
    QElapsedTimer m_closedAt;
};
