#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QSplashScreen;

// The start's splash: on screen from the first moment of the start until the
// user page shows, saying what the start waits for. It stays above every
// window, so it gives way to any other window of the program that shows (a
// box, a dialog, the main window): hidden at once, shown again with the next
// message. It takes the focus like a window of the program, so that the
// person can close it (Alt+F4 and the like): that asks for the program's
// close, and the splash stays until the close comes. GUI thread.
class StartSplash : public QObject
{
    Q_OBJECT
public:
    explicit StartSplash(QObject* parent = nullptr);
    ~StartSplash() override;

    // Shows the splash (made at the first call) with text, painted at once.
    void showMessage(const QString& text);
    // The splash goes; a later message makes it again.
    void close();
    bool isVisible() const;

signals:
    // The person closed the splash's window (told once that close has returned).
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QSplashScreen> m_splash;
};
