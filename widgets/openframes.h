#pragma once

#include "core/ownevents.h"

#include <functional>
#include <optional>

class QObject;

// The frames of a window's own functions that wait for the user (a dialog's
// exec(), a box, a file dialog, a menu) or let events run (processEvents, a
// local event loop, a wait with the bar moving). Whatever those events run
// may ask for the window to go: the window is deleted only once no frame is
// open, so its own function never goes on over freed memory.
//
//   void Window::askSomething()
//   {
//       const OpenFrames::Scope frame(mFrames);   // first, so it ends last
//       SomeDialog dialog;
//       dialog.exec();
//       ...uses the window...
//   }
//
// The last frame's end calls the window back (allClosed), which carries out a
// close put off meanwhile. In the test build a window deleted with a frame
// open stops the program (checkAllClosed), whatever road led there.
//
// A window without a count of its own gets one kept beside it, made at the
// first call and deleted with it, the check included:
//
//   const OpenFrames::Scope frame(OpenFrames::of(this));
//
// Every frame, of a window or of none, also counts in openAnywhere(), with
// every pass of events and local loop of the program (core/ownevents.h): the
// main window's close is put off while one is open.
class OpenFrames
{
public:
    class Scope
    {
    public:
        explicit Scope(OpenFrames& frames);
        // A null pointer counts only in openAnywhere().
        explicit Scope(OpenFrames* frames);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        OpenFrames* m_frames;
        // Ends before the last frame's call back.
        std::optional<KvEvents::Frame> m_anywhere;
    };

    OpenFrames() = default;
    OpenFrames(const OpenFrames&) = delete;
    OpenFrames& operator=(const OpenFrames&) = delete;

    // Called when the last open frame ends.
    void setAllClosed(std::function<void()> allClosed) { m_allClosed = std::move(allClosed); }
    bool isOpen() const { return m_count > 0; }
    int count() const { return m_count; }

    // For the window's destructor: in the test build, a fatal message naming
    // the window when one of its frames is still open; nothing otherwise.
    void checkAllClosed(const char* window) const;

    // The count kept beside window (a child object that checks it when the
    // window goes). GUI thread.
    static OpenFrames& of(QObject* window);
    // The frames open now in the whole program, of every window and of none.
    static int openAnywhere() { return KvEvents::framesOpen(); }
    // For what every window uses (the main window's records): in the test
    // build, a fatal message when a frame is open anywhere; nothing otherwise.
    static void checkNoneOpen(const char* what);

private:
    int m_count = 0;
    std::function<void()> m_allClosed;
};
