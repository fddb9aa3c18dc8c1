#pragma once

#include <QCoreApplication>
#include <QThread>

#include <memory>

// Runs f on a thread of its own while this thread keeps processing events, as the callers'
// polling waits do. (A pool future's result() may run a task that has not started yet on the
// waiting thread itself, which would not test the worker path.)
template <class F> auto onWorker(F f) -> decltype(f())
{
    decltype(f()) result {};
    std::unique_ptr<QThread> thread(QThread::create([&] { result = f(); }));
    thread->start();
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    return result;
}
