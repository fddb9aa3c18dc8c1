#pragma once

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// The two ways the company and user records wait for a statement run on the
// global thread pool. The task receives copies of what it needs.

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
