#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QSocketNotifier;
class QWidget;

// Turns SIGTERM, SIGINT and SIGHUP into a close of the main window, so that a
// stop asked by the system or the terminal goes through the window's own close
// handling (database server stopped, components deleted) instead of ending the
// process on the spot.
//
// The handlers only write the signal number into a pipe; the event loop reads
// it and closes the window. A popup menu or a modal dialog that is open is
// closed first, and a window that refuses to close (busy, disabled) is asked
// again every 250 ms until it closes. Signals that arrive before the window is
// set, for instance while the main window's constructor starts the server,
// wait in the pipe.
//
// One object at a time; its destructor puts the previous handlers back.
class SignalCloser : public QObject
{
    Q_OBJECT
public:
    explicit SignalCloser(QObject* parent = nullptr);
    ~SignalCloser() override;

    // Installs the handlers before anything else of the program runs (first
    // thing of main); the SignalCloser made later takes over what they wrote.
    static bool installEarly();

    // Whether the handlers are installed (false when the pipe could not be made).
    bool isActive() const { return active; }
    void setWindow(QWidget* window);

    static const int HandledSignals[3];

    // Closes the innermost window that runs an event loop of its own above
    // the code under way: the popup menu shown, else the active modal window
    // unless it is keep. Its caller goes on once that loop has returned, so
    // the close of what runs beneath waits for a later pass. False when none
    // was open.
    static bool closeInnermostWindow(const QWidget* keep);
    // That window, or null.
    static QWidget* innermostWindow(const QWidget* keep);

signals:
    void signalReceived(int signalNumber);

private:
    static bool installHandlers();
    static bool& earlyHandlers();
    void readSignals();
    void tryClose();

    QPointer<QWidget> target;
    QSocketNotifier* notifier = nullptr;
    QTimer retry;
    bool pending = false;
    bool active = false;
};
