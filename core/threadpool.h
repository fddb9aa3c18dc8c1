#pragma once

#include "core/nomemory.h"
#include "core/ownevents.h"
#include "core/progress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QList>
#include <QPair>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>
#include <utility>

// Threads of the network pool: more than the calls that can wait at once.
constexpr int NetworkPoolThreads = 32;

// Ways of running work on the global thread pool. The task receives copies of
// what it needs; it never touches widgets.

// Every pool task and every thread of the program starts through one of the
// three below, nowhere else: an exception out of the task (an allocation that
// failed in it, in Qt's code or the program's) ends the program there with
// one line naming where and the abnormal end's hook (kvRunOrEnd). Left to the
// pool it would be kept in the task's future while the program went on (Qt's
// state then unknown), or end the process with no line and its database
// server left running. where: a text that lives as long as the program (a
// literal), "the kept deletions' run".

// fn on pool (the global one when not given); its future, as QtConcurrent::run's.
template <typename Fn> auto kvPoolRun(const char* where, QThreadPool* pool, Fn&& fn)
{
    return QtConcurrent::run(
        pool, [where, fn = std::forward<Fn>(fn)]() mutable -> decltype(auto) { return kvRunOrEnd(where, fn); });
}

template <typename Fn> auto kvPoolRun(const char* where, Fn&& fn)
{
    return kvPoolRun(where, QThreadPool::globalInstance(), std::forward<Fn>(fn));
}

// fn on pool with no future: nothing waits for it.
template <typename Fn> void kvPoolStart(const char* where, QThreadPool* pool, Fn&& fn)
{
    pool->start(std::function<void()>([where, fn = std::forward<Fn>(fn)]() mutable { kvRunOrEnd(where, fn); }));
}

// A thread (not started) that runs fn, and no event loop unless fn runs one.
template <typename Fn> QThread* kvThreadCreate(const char* where, Fn&& fn)
{
    return QThread::create([where, fn = std::forward<Fn>(fn)]() mutable { kvRunOrEnd(where, fn); });
}

// Whether the task running on this (pool) thread is one that the
// application's (the windows') thread waits for through kvRunBlocking or
// kvRunPolled. Those waits keep local work only: the cloud's connections
// count such a task's opens as the window's own (SQL_tools::windowThreadCloudOpens).
inline bool& kvWindowWaitsOnThisTask()
{
    static thread_local bool waits = false;
    return waits;
}

// fn wrapped so that, run on a pool thread, it is marked for its length as
// waited on by the window when the caller is the application's thread.
template <typename Fn> auto kvMarkedForWindowWait(Fn&& fn)
{
    const QCoreApplication* app = QCoreApplication::instance();
    const bool fromWindow = app && QThread::currentThread() == app->thread();
    return [fromWindow, fn = std::forward<Fn>(fn)]() mutable {
        bool& mark = kvWindowWaitsOnThisTask();
        const bool before = mark;
        mark = fromWindow;
        struct Restore {
            bool& mark;
            bool before;
            ~Restore() { mark = before; }
        } restore { mark, before };
        return fn();
    };
}

// Blocks the calling thread until the task has finished; emits nothing.
// Local work only: the window's thread waits here without a deadline.
template <typename Fn> auto kvRunBlocking(Fn&& fn)
{
    auto future = kvPoolRun("a pool task", kvMarkedForWindowWait(std::forward<Fn>(fn)));
    future.waitForFinished();
    return future.result();
}

// Polls the task: each turn that finds it still running emits
// record->loadingInc(1) (the main window's loading bar processes events
// there) and sleeps 1500 microseconds. Local work only, as kvRunBlocking.
template <typename Record, typename Fn> auto kvRunPolled(Record* record, Fn&& fn)
{
    auto future = kvPoolRun("a pool task", kvMarkedForWindowWait(std::forward<Fn>(fn)));
    while (!future.isFinished()) {
        emit record->loadingInc(1);
        QThread::usleep(1500);
    }
    return future.result();
}

// Runs fn on the pool and hands its result to done on context's thread, unless
// context has been destroyed meanwhile (then the result is dropped).
template <typename Fn, typename Done> void kvRunAsync(QObject* context, Fn&& fn, Done&& done)
{
    using R = std::invoke_result_t<std::decay_t<Fn>>;
    auto* watcher = new QFutureWatcher<R>;
    QPointer<QObject> guard(context);
    QObject::connect(
        watcher, &QFutureWatcher<R>::finished, context, [watcher, guard, done = std::forward<Done>(done)]() mutable {
            if (guard) {
                if constexpr (std::is_void_v<R>)
                    done();
                else
                    done(watcher->result());
            }
            watcher->deleteLater();
        });
    // A context gone before the task ends leaves the watcher to clean up after itself.
    QObject::connect(context, &QObject::destroyed, watcher,
        [watcher] { QObject::connect(watcher, &QFutureWatcher<R>::finished, watcher, &QObject::deleteLater); });
    watcher->setFuture(kvPoolRun("a pool task", std::forward<Fn>(fn)));
}

// The loops of the waits below that run now, each with the flag that
// kvAbandonWaits sets. GUI thread only.
inline QList<QPair<QEventLoop*, bool*>>& kvRunningWaits()
{
    static QList<QPair<QEventLoop*, bool*>> waits;
    return waits;
}

// Ends every wait of kvWaitAnswering now (the program closes): each returns
// as its task stands, *abandoned set; their tasks are left to end on their
// own time-outs.
inline void kvAbandonWaits()
{
    for (const auto& wait : kvRunningWaits()) {
        if (wait.second)
            *wait.second = true;
        wait.first->quit();
    }
}

// Runs events on the calling (GUI) thread, bar->loadingInc(1) every tickMs,
// until future has finished, deadlineMs has passed or the program's close
// gave the wait up (kvAbandonWaits; *abandoned then true); whether it
// finished. The windows answer meanwhile.
// While it waits, *running (when given) is the loop, so that a close can end
// the wait early; it is null again on return.
template <typename T>
bool kvWaitAnswering(KvProgress* bar, const QFuture<T>& future, int deadlineMs, int tickMs,
    QEventLoop** running = nullptr, bool* abandoned = nullptr)
{
    if (future.isFinished())
        return true;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer tick;
    if (bar)
        QObject::connect(&tick, &QTimer::timeout, bar, [bar] { emit bar->loadingInc(1); });
    watcher.setFuture(future);
    deadline.start(deadlineMs);
    tick.start(tickMs);
    if (!future.isFinished()) {
        if (running)
            *running = &loop;
        kvRunningWaits().append({ &loop, abandoned });
        KvEvents::exec(loop);
        kvRunningWaits().removeAll({ &loop, abandoned });
        if (running)
            *running = nullptr;
    }
    return future.isFinished();
}

// Runs fn on the pool while the calling (GUI) thread runs its events, and
// returns what fn returned. Local work that ends, as kvRunBlocking: a close
// that gives the waits up finds it ended when this returns.
template <typename Fn> auto kvRunAnswering(Fn&& fn)
{
    constexpr int SliceMs = 60 * 1000;
    constexpr int TickMs = 100;
    auto future = kvPoolRun("a pool task", kvMarkedForWindowWait(std::forward<Fn>(fn)));
    bool givenUp = false;
    while (!givenUp && !kvWaitAnswering(nullptr, future, SliceMs, TickMs, nullptr, &givenUp)) {
    }
    future.waitForFinished();
    if constexpr (!std::is_void_v<std::invoke_result_t<std::decay_t<Fn>>>)
        return future.result();
}

// The pool of the calls that wait on a peer (the cloud's server, a web
// address): a peer that takes connections and never answers holds one of its
// threads until the call's time-out, never one of the global pool, whose few
// threads (one per core) the program's own work waits for. Never deleted: the
// program's end does not wait for it; an application's end does, among its
// post routines.
inline QThreadPool* kvNetworkPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(NetworkPoolThreads);
        qAddPostRoutine([] { kvNetworkPool()->waitForDone(); });
        return made;
    }();
    return pool;
}

// Whether neither pool runs a task now.
inline bool kvPoolsIdle()
{
    return QThreadPool::globalInstance()->activeThreadCount() == 0 && kvNetworkPool()->activeThreadCount() == 0;
}

// Deletes object on its (the GUI) thread once neither pool runs a task any
// more, for an object that tasks left running may still use. Until then it is
// held by the application, whose end waits for the pools' tasks first.
inline void kvDeleteOncePoolIdle(QObject* object)
{
    if (kvPoolsIdle() || !QCoreApplication::instance()) {
        delete object;
        return;
    }
    auto* keeper = new QTimer(QCoreApplication::instance());
    object->setParent(keeper);
    QObject::connect(keeper, &QTimer::timeout, keeper, [keeper] {
        if (!kvPoolsIdle())
            return;
        keeper->stop();
        keeper->deleteLater();
    });
    keeper->start(100);
}
