#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// Ways of running work on the global thread pool. The task receives copies of
// what it needs; it never touches widgets.

// Blocks the calling thread until the task has finished; emits nothing.
template <typename Fn> auto kvRunBlocking(Fn&& fn)
{
    auto future = QtConcurrent::run(QThreadPool::globalInstance(), std::forward<Fn>(fn));
    future.waitForFinished();
    return future.result();
}

// Polls the task: each turn that finds it still running emits
// record->loadingInc(1) (the main window's loading bar processes events
// there) and sleeps 1500 microseconds.
template <typename Record, typename Fn> auto kvRunPolled(Record* record, Fn&& fn)
{
    auto future = QtConcurrent::run(QThreadPool::globalInstance(), std::forward<Fn>(fn));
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
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::forward<Fn>(fn)));
}
