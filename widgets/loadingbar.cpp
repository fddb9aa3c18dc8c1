/*
 * Shows a progress bar and a wait cursor over the host window for as long as a loading period
 * lasts. loadingStart opens the period, loadingInc and loadingSet move the bar through advance,
 * and loadingStop closes it. The loading flag guards these steps, so that one override cursor is
 * set and one restored per period. An event filter on the host places the bar again when the
 * window is resized.
 */
#include "widgets/loadingbar.h"

#include "core/ownevents.h"
#include "core/progress.h"
#include "widgets/messenger.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QProgressBar>

const char* const LoadingBar::StyleSheet
    = "QProgressBar::chunk{background-color:rgb(4,174,209)}QProgressBar{color: black;}";

LoadingBar::LoadingBar(QWidget* host, messenger* transferErrors)
    : QObject(host)
    , window(host)
    , progress(new QProgressBar(host))
    , banner(transferErrors)
{
    progress->setObjectName(QStringLiteral("loadingBar"));
    progress->setStyleSheet(QString::fromLatin1(StyleSheet));
    progress->hide();
    host->installEventFilter(this);
}

LoadingBar::~LoadingBar()
{
    // The override cursor belongs to the application, so a period still open here would leave the
    // wait cursor on after the bar is gone.
    if (loading)
        QGuiApplication::restoreOverrideCursor();
}

void LoadingBar::listenTo(KvProgress* reporter)
{
    connect(reporter, &KvProgress::loadingStart, this, &LoadingBar::loadingStart);
    connect(reporter, &KvProgress::loadingInc, this, &LoadingBar::loadingInc);
    connect(reporter, &KvProgress::loadingSet, this, &LoadingBar::loadingSet);
    connect(reporter, &KvProgress::loadingText, this, &LoadingBar::loadingText);
    connect(reporter, &KvProgress::loadingStop, this, &LoadingBar::loadingStop);
}

QRect LoadingBar::barGeometry(const QSize& windowSize)
{
    const int w = windowSize.width();
    const int h = windowSize.height();
    // A window of 1200x800 gives x = 600 - 200 = 400, y = 400 - 20 = 380 and a size of 400x40.
    return QRect(w / 2 - w / 6, h / 2 - h / 40, w / 3, h / 20);
}

QRect LoadingBar::fittedGeometry(const QSize& windowSize, int textWidth)
{
    const QRect bar = barGeometry(windowSize);
    // The text's width with room for the bar's frame, never past the window.
    const int wanted = qMin(textWidth + 2 * TextMargin, windowSize.width() - 2 * TextMargin);
    if (wanted <= qMax(bar.width(), int(MinimumWidth)))
        return bar;
    // In the same 1200x800 window a text of 500 pixels wants 500 + 24 = 524, more than the 400 of
    // the plain bar, so the bar starts at (1200 - 524) / 2 = 338.
    return QRect((windowSize.width() - wanted) / 2, bar.y(), wanted, bar.height());
}

void LoadingBar::place()
{
    const QFontMetrics metrics(progress->font());
    progress->setGeometry(fittedGeometry(window->size(), metrics.horizontalAdvance(progress->format())));
}

void LoadingBar::loadingStart()
{
    if (loading)
        return;
    loading = true;
    progress->show();
    progress->setValue(0);
    progress->raise();
    progress->setTextVisible(true);
    progress->setAlignment(Qt::AlignCenter);
    // The waiting text is used once and then cleared, so that a later period does not start with
    // it.
    progress->setFormat(pendingText);
    pendingText.clear();
    place();
    progress->setMinimumWidth(MinimumWidth);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs last, when the flag, the text, the place and the cursor already agree, since events
    // handled here may call these slots again.
    KvEvents::runPending();
}

void LoadingBar::loadingText(QString txt)
{
    if (!loading)
        pendingText = txt;
    progress->setFormat(txt);
    // A hidden bar needs no placing here: loadingStart does it with the text it takes over.
    if (loading)
        place();
    KvEvents::runPending();
}

void LoadingBar::loadingInc(int inc)
{
    advance(true, inc);
}

void LoadingBar::loadingSet(int value)
{
    advance(false, value);
}

void LoadingBar::advance(bool relative, int amount)
{
    if (!loading)
        return;
    // Draws the window at once, without waiting for the event loop that a long operation holds up.
    window->repaint();
    // A full bar starts again from 0: steps of 1 cycle as an activity sign.
    if (progress->value() >= 100)
        progress->setValue(0);
    // The value is read again after the reset: at 100, an increment of 1 ends at 1.
    progress->setValue(relative ? progress->value() + amount : amount);
    KvEvents::runPending();
}

void LoadingBar::loadingStop()
{
    if (!loading)
        return;
    progress->hide();
    // Cleared before events run, so that a loadingStart arriving among them opens a new period
    // instead of being ignored.
    loading = false;
    pendingText.clear();
    QGuiApplication::restoreOverrideCursor();
    KvEvents::runPending();
}

void LoadingBar::setUiActive()
{
    window->setEnabled(true);
}

void LoadingBar::setUiInactive()
{
    window->setEnabled(false);
}

void LoadingBar::MessTransferError(QString mess)
{
    // The pointer is null when no banner was given and also once the banner has been deleted.
    if (banner)
        banner->addMessageWarning(mess, messenger::TransferMessages);
}

bool LoadingBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}
