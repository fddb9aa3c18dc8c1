#pragma once

#include <QString>

#include <functional>

// Every statement that writes, run for a window's road (on the pool thread
// that works for it, core/roadpulse.h), belongs to a step that the road began
// through KvRoad::beginKeptStep: a road given up writes nothing new, and one
// given up while a step it began was under way tells that it may have landed.
// SQL_tools runs every statement through allowed(); the store's and the
// cloud's writers begin their step through keptStep() before their first
// write.
namespace KvRoadWrites
{
// Whether statement starts with a verb that writes (INSERT, UPDATE, DELETE,
// REPLACE).
bool isWrite(const QString& statement);

// Before a write that the cloud or this computer keeps, inside a writer that
// may run for a road: true when the road this thread works for has a kept
// step under way (the write belongs to it) or begins one now; false when the
// road was given up before any, and the write must not start. True on a
// thread that works for no road, and inside Untold. A caller that makes several independent
// changes calls KvRoad::beginKeptStep before each one itself.
bool keptStep();

// Whether statement may run now on the calling thread. A read, a thread that
// works for no road and a write inside Untold always may, and so does a
// write of a road whose kept step is under way. Any other write is a fault of
// the road's work (its writer did not begin its step): it is reported to the
// handler, and then refused when the road was given up, or else taken as the
// beginning of its step.
bool allowed(const QString& statement);

// Writes whose landing no window tells, for its scope on this thread: a
// draft that no one else sees yet (the road's next try takes it over, or the
// clean-up removes it), its withdrawal, a diagnostic log line.
class Untold
{
public:
    Untold();
    ~Untold();
    Untold(const Untold&) = delete;
    Untold& operator=(const Untold&) = delete;

private:
    bool m_previous;
};

// What a write without its kept step does first. The test build stops the
// program there, so that any road that writes without beginning its step
// fails the tests that run it; elsewhere it is logged. Tests set a handler of
// their own to see it (any thread); returns the one before.
using Handler = std::function<void(const QString& statement)>;
Handler setUnbegunHandler(Handler handler);
} // namespace KvRoadWrites
