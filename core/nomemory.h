#pragma once

#include <QByteArray>

#include <new>
#include <utility>

class QEvent;
class QObject;

// Qt is not exception-safe: an exception that crossed Qt's code (an
// allocation that failed inside a Qt call, a handler's throw under the event
// dispatcher, a pool task's under QtConcurrent) leaves Qt in a state nothing
// vouches for: a mutex held, a half-made object. Such an exception ends the
// program at once, with one line and the abnormal end's hook (the program's
// database server stopped); the program never goes on from it.
//
// What the program asks for on a peer's behalf (a set's bytes, a photo's
// pixels, a reply's body) it asks through a checked request first
// (kvReserveChecked), which refuses in one line without throwing, before any
// Qt code takes the size.

// What the abnormal end runs before the process goes (async-signal-safe:
// kill() and write() only). One hook; the last one set.
using KvAbnormalEndHook = void (*)() noexcept;
void kvSetAbnormalEndHook(KvAbnormalEndHook hook) noexcept;
// Runs the hook set, if any; any thread, signal handlers included.
void kvRunAbnormalEndHook() noexcept;

// Ends the program now: one line on the standard error (only the first
// caller's, whatever the threads), the hook, then _exit. what names the
// cause ("No memory", "Uncaught exception").
[[noreturn]] void kvEndAbnormally(const char* where, const char* what) noexcept;
// Inside a catch: kvEndAbnormally with the cause told by the exception caught.
[[noreturn]] void kvEndForCurrentException(const char* where) noexcept;

// Runs fn; an exception out of it ends the program (kvEndForCurrentException).
// For every entry of the program's code from Qt's: an event's handling, a
// thread's run, a pool task.
template <typename Fn> decltype(auto) kvRunOrEnd(const char* where, Fn&& fn) noexcept
{
    try {
        return std::forward<Fn>(fn)();
    } catch (...) {
        kvEndForCurrentException(where);
    }
}

// One line saying that where was given up for want of memory: through the
// log when it can take it, else a fixed text on the standard error. Any thread.
void kvNoteNoMemory(const char* where) noexcept;

// Runs fn, code of the program's own that calls into no Qt code while it can
// throw (its own buffers, standard containers); a bad_alloc out of it ends fn
// alone with one line naming where, and the program goes on. False when fn
// did not return normally. Any other exception ends the program.
template <typename Fn> bool kvRunRefusingNoMemory(const char* where, Fn&& fn) noexcept
{
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const std::bad_alloc&) {
        kvNoteNoMemory(where);
    } catch (...) {
        kvEndForCurrentException(where);
    }
    return false;
}

// Whether size bytes of address space can be had now, asked of the system
// without throwing and without a word (the caller tells a refusal). False
// for a size below zero.
bool kvAddressSpaceAvailable(qint64 size) noexcept;
// A checked request: whether size bytes can be had now for what (a peer's
// set, a photo's pixels, a reply's body). Asked of the system without
// throwing; refused with one line naming what. A size below zero is refused.
bool kvMemoryAvailable(qint64 size, const char* what) noexcept;
// into resized to size once the checked request was granted; false, into
// unchanged, when it was refused. What fails after the grant crossed Qt's
// code and ends the program.
bool kvReserveChecked(QByteArray* into, qint64 size, const char* what) noexcept;

// The program's application object: every event of every thread (a queued
// call, a socket's, a timer's, an event loop's own) is delivered through its
// notify; an exception out of a handler ends the program there
// (kvRunOrEnd), never crossing the event dispatcher nor going on.
//
//     KvGuardedApplication<QApplication> app(argc, argv);
template <class App> class KvGuardedApplication : public App
{
public:
    using App::App;

    bool notify(QObject* receiver, QEvent* event) override
    {
        return kvRunOrEnd("an event's handling", [&] { return App::notify(receiver, event); });
    }
};
