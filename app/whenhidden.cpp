/*
 * Hangs a one-shot callback on a widget through a child object filtering its events; the first
 * hide, or else the deletion, queues it on the context.
 */
#include "app/whenhidden.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace
{
// A child of the watched widget: it sees the widget's hiding, and goes with it.
class HideWatch : public QObject
{
public:
    HideWatch(QWidget* watched, QObject* context, std::function<void()> then)
        : QObject(watched)
        , m_context(context)
        , m_then(std::move(then))
    {
        watched->installEventFilter(this);
    }
    // Covers a widget deleted without a hide seen first; after a hide, fire() finds m_then empty
    // and returns.
    ~HideWatch() override { fire(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == parent()) {
            fire();
            // Deferred because this object is still running its own event filter.
            deleteLater();
        }
        return false;
    }

private:
    void fire()
    {
        if (!m_then)
            return;
        std::function<void()> then = std::move(m_then);
        // A moved-from std::function is left in an unspecified state, so only this null guarantees
        // a single run.
        m_then = nullptr;
        if (m_context)
            QMetaObject::invokeMethod(m_context.data(), std::move(then), Qt::QueuedConnection);
    }

    QPointer<QObject> m_context;
    std::function<void()> m_then;
};
} // namespace

void whenHidden(QWidget* watched, QObject* context, std::function<void()> then)
{
    if (!watched) {
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
        return;
    }
    new HideWatch(watched, context, std::move(then));
}
