#include "devices/mobilelinkthread.h"

#include "devices/mobileappserver.h"

#include "core/nomemory.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QSemaphore>

#include <atomic>

#include <memory>

namespace
{
std::function<bool()>& threadStartCheck()
{
    static std::function<bool()> check;
    return check;
}

// A running thread with an event loop, or null when the system gives none.
QThread* startedThread()
{
    if (threadStartCheck() && !threadStartCheck()())
        return nullptr;
    // A thread the system refuses is told by its state; an exception out of
    // Qt's thread making ends the program.
    QThread* thread = kvRunOrEnd("the phone link's thread", [] { return new QThread; });
    thread->setObjectName(QStringLiteral("phone link"));
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        delete thread;
        return nullptr;
    }
    return thread;
}
} // namespace

void MobileLinkThread::setThreadStartCheck(std::function<bool()> check)
{
    threadStartCheck() = std::move(check);
}

namespace
{
std::atomic<bool>& leftRunning()
{
    static std::atomic<bool> left { false };
    return left;
}
} // namespace

bool MobileLinkThread::anyLeftRunning()
{
    return leftRunning().load();
}

MobileLinkThread::MobileLinkThread()
{
    mThread = startedThread();
    if (mThread) {
        mContext = new QObject;
        mContext->moveToThread(mThread);
    } else {
        qWarning() << "Mobile link : no thread of its own, the link is served on the window's thread";
    }
    // Made where it is served: its timers and sockets belong to that thread.
    call([this] { mServer = new MobileAppServer(nullptr); });
}

MobileLinkThread::~MobileLinkThread()
{
    MobileAppServer* const server = mServer;
    mServer = nullptr;
    // The server goes where it is served, once its store has ended; what
    // does not end within the stop's bounds is left to the process's end.
    const auto end = [server] {
        server->stop();
        if (server->endStore())
            delete server;
    };
    if (!mThread) {
        end();
        return;
    }
    const int bound = MobileLink::StopGraceMs + 2 * MobileLink::StopCutMs + CallBoundMs;
    bool ended = runThereWithin(end, bound);
    if (ended) {
        mThread->quit();
        ended = mThread->wait(CallBoundMs);
    }
    if (!ended) {
        qWarning() << "Mobile link : its thread did not end within" << bound + CallBoundMs
                   << "ms, it is left to the process's end";
        leftRunning().store(true);
        return;
    }
    delete mContext;
    delete mThread;
}

bool MobileLinkThread::start(const QString& serverName)
{
    return call([this, serverName] {
        mServer->setServerName(serverName);
        mServer->start();
        return mServer->isTcpListening();
    });
}

quint16 MobileLinkThread::transferPort()
{
    return call([this] { return quint16(mServer->port() + 1); });
}

bool MobileLinkThread::stop()
{
    MobileAppServer* const server = mServer;
    const auto closePorts = [server] { server->stop(); };
    if (!mThread || QThread::currentThread() == mThread) {
        closePorts();
        return true;
    }
    if (runThereWithin(closePorts, CallBoundMs))
        return true;
    qWarning() << "Mobile link : its thread did not close the ports within" << CallBoundMs << "ms";
    return false;
}

void MobileLinkThread::runThere(const std::function<void()>& fn)
{
    // The link's thread never waits for the caller's: a blocking call cannot
    // lock the two.
    QMetaObject::invokeMethod(
        mContext, [&fn] { kvRunOrEnd("a call of the phone link", fn); }, Qt::BlockingQueuedConnection);
}

bool MobileLinkThread::runThereWithin(std::function<void()> fn, int waitMs)
{
    // Shared with the call: whichever goes last frees it.
    const auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        mContext,
        [fn = std::move(fn), done] {
            kvRunOrEnd("a call of the phone link", fn);
            done->release();
        },
        Qt::QueuedConnection);
    return done->tryAcquire(1, waitMs);
}
