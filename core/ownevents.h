#pragma once

#include <QEventLoop>

// Every place where the program's own code on the GUI thread lets events run
// (a pass of pending events, a local event loop) goes through these, which
// keep a frame open for as long as those events run. Whatever they run may
// ask for the program to end: the main window serves that close only once no
// frame is open, after the code that let the events run has returned, never
// inside it. A test of the sources finds any other call that runs events.
//
// A dialog's or a menu's exec() is not counted here: the window it shows
// tells the close that a loop runs above.
namespace KvEvents
{
// A frame of code that lets events run. On another thread than the
// application's it counts nothing (that thread's events close no window).
class Frame
{
public:
    Frame();
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    bool m_counted;
};

// The frames open now on the GUI thread, of every window and of none.
int framesOpen();

// One pass of the pending events, counted.
void runPending(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
// loop.exec(flags), counted; its result.
int exec(QEventLoop& loop, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
} // namespace KvEvents
