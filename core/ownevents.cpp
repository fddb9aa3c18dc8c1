/*
 * Keeps a count of nested event runs: the wrappers hold a Frame on their stack while Qt delivers
 * events, so a handler they run on the GUI thread finds framesOpen() at one or more.
 */
#include "core/ownevents.h"

#include <QCoreApplication>
#include <QThread>

namespace
{
int openFrames = 0;

bool onGuiThread()
{
    // With no application object there is no thread to compare with, and the caller counts as the
    // GUI thread.
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

namespace KvEvents
{
Frame::Frame()
    : m_counted(onGuiThread())
{
    if (m_counted)
        ++openFrames;
}

Frame::~Frame()
{
    // Goes by the constructor's answer: asking again could differ once the application object is
    // gone, and unbalance the count.
    if (m_counted)
        --openFrames;
}

int framesOpen()
{
    return openFrames;
}

void runPending(QEventLoop::ProcessEventsFlags flags)
{
    const Frame frame;
    QCoreApplication::processEvents(flags);
}

int exec(QEventLoop& loop, QEventLoop::ProcessEventsFlags flags)
{
    const Frame frame;
    return loop.exec(flags);
}
} // namespace KvEvents
