#include "app/signalcloser.h"

#include <QApplication>
#include <QDialog>
#include <QDebug>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

int signalPipe[2] = { -1, -1 };
struct sigaction previousActions[3];

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a close request: dropping this one is fine.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

constexpr int RetryMs = 250;
constexpr int ModalRetryMs = 100;

} // namespace

const int SignalCloser::HandledSignals[3] = { SIGTERM, SIGINT, SIGHUP };

bool SignalCloser::installHandlers()
{
    if (signalPipe[0] >= 0)
        return true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t handled;
    sigemptyset(&handled);
    for (int i = 0; i < 3; ++i) {
        ::sigaction(HandledSignals[i], &action, &previousActions[i]);
        sigaddset(&handled, HandledSignals[i]);
    }
    // Signals held back by whoever started the program arrive now, in the pipe.
    ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    return true;
}

SignalCloser::SignalCloser(QObject* parent)
    : QObject(parent)
{
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, &SignalCloser::tryClose);
    if (signalPipe[0] >= 0 && !earlyHandlers()) {
        qWarning() << "OTN : signal handling already installed";
        return;
    }
    if (!installHandlers()) {
        qWarning() << "OTN : no pipe for signal handling:" << strerror(errno);
        return;
    }
    earlyHandlers() = false;
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalCloser::readSignals);
    active = true;
}

bool& SignalCloser::earlyHandlers()
{
    static bool early = false;
    return early;
}

bool SignalCloser::installEarly()
{
    const bool installed = installHandlers();
    earlyHandlers() = installed;
    return installed;
}

SignalCloser::~SignalCloser()
{
    if (!active)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(HandledSignals[i], &previousActions[i], nullptr);
    delete notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void SignalCloser::setWindow(QWidget* window)
{
    target = window;
    if (pending)
        tryClose();
}

void SignalCloser::readSignals()
{
    unsigned char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1) {
        qDebug().noquote() << "OTN : signal" << int(byte) << "received, closing the program";
        emit signalReceived(int(byte));
        pending = true;
    }
    if (pending)
        tryClose();
}

QWidget* SignalCloser::innermostWindow(const QWidget* keep)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != keep)
        return modal;
    return nullptr;
}

bool SignalCloser::closeInnermostWindow(const QWidget* keep)
{
    QWidget* window = innermostWindow(keep);
    if (!window)
        return false;
    // A close, never a click: every dialog and box takes it as a cancel.
    // A dialog that refuses it (a box without a cancelling button) is
    // rejected, another window hidden, so that no window the program asks to
    // end stays above the loops beneath.
    if (window->close() || !window->isVisible())
        return true;
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->hide();
    return true;
}

void SignalCloser::tryClose()
{
    // A popup or a modal dialog runs its own event loop inside the window's
    // code: end it first so that this code goes on before the window closes.
    // Without a window (a box shown before it exists) the box alone is closed.
    if (closeInnermostWindow(target)) {
        retry.start(ModalRetryMs);
        return;
    }
    if (!target)
        return;
    if (target->close()) {
        pending = false;
        return;
    }
    retry.start(RetryMs);
}
