#include "devices/mobilelinkthread.h"

#include "devices/mobileappserver.h"

#include <QDebug>

#include <new>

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
    QThread* thread = nullptr;
    try {
        thread = new QThread;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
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
    call([this] {
        mServer->stop();
        delete mServer;
        mServer = nullptr;
    });
    if (mThread) {
        mThread->quit();
        mThread->wait();
        delete mContext;
        delete mThread;
    }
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

void MobileLinkThread::stop()
{
    call([this] { mServer->stop(); });
}

void MobileLinkThread::runThere(const std::function<void()>& fn)
{
    // The link's thread never waits for the caller's: a blocking call cannot
    // lock the two.
    QMetaObject::invokeMethod(mContext, fn, Qt::BlockingQueuedConnection);
}
