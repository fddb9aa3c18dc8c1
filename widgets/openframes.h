#pragma once

#include <functional>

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
class OpenFrames
{
public:
    class Scope
    {
    public:
        explicit Scope(OpenFrames& frames);
        // A null pointer counts nothing.
        explicit Scope(OpenFrames* frames);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        OpenFrames* m_frames;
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

private:
    int m_count = 0;
    std::function<void()> m_allClosed;
};
