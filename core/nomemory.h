#pragma once

#include <new>
#include <utility>

class QEvent;
class QObject;

// An allocation that fails never ends the program: it ends the one piece of
// work that met it (an event's handling, a thread's task), whose own code
// refuses what it was doing where it can, and the program goes on.

// One line saying that where was given up for want of memory (or for an
// exception nothing caught): through the log when it can take it, else a
// fixed text on the standard error. Takes no memory of its own; any thread.
void kvNoteNoMemory(const char* where) noexcept;
void kvNoteUncaught(const char* where) noexcept;

// Runs fn; what it throws ends fn alone, with kvNoteNoMemory's line. False
// when fn did not return normally.
template <typename Fn> bool kvRunRefusingNoMemory(const char* where, Fn&& fn) noexcept
{
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const std::bad_alloc&) {
        kvNoteNoMemory(where);
    } catch (...) {
        kvNoteUncaught(where);
    }
    return false;
}

// The program's application object: every event of every thread (a queued
// call, a socket's, a timer's, an event loop's own) is delivered through its
// notify, which lets no exception out into the event loop. An exception that
// left a handler would cross the event dispatcher and end the process.
//
//     KvGuardedApplication<QApplication> app(argc, argv);
template <class App> class KvGuardedApplication : public App
{
public:
    using App::App;

    bool notify(QObject* receiver, QEvent* event) override
    {
        bool handled = false;
        kvRunRefusingNoMemory("an event's handling", [&] { handled = App::notify(receiver, event); });
        return handled;
    }
};
