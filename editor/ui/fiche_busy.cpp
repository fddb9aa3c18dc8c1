#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "core/ownevents.h"
#include "editor/fichedocument.h"
#include "editor/fichepreferences.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QProgressBar>

namespace
{
// Marks a start or stop in progress: the events they process must not start
// or stop a period in between, or the override cursor would be pushed or
// popped twice.
class BusyChange
{
public:
    explicit BusyChange(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~BusyChange() { m_flag = false; }
    BusyChange(const BusyChange&) = delete;
    BusyChange& operator=(const BusyChange&) = delete;

private:
    bool& m_flag;
};
} // namespace

void fiche::setFicheUiActive()
{
    setEnabled(true);
}

void fiche::setFicheUiInactive()
{
    setEnabled(false);
}

void fiche::loadingStartFiche(bool hideUI)
{
    const OpenFrames::Scope frame(mFrames);
    if (isLoading || mBusyChanging)
        return;
    BusyChange change(mBusyChanging);
    emit setUiInactive();
    if (hideUI)
        ui->mainwidget->hide();
    else
        ui->mainwidget->setEnabled(false);
    KvEvents::runPending();

    isLoading = true;
    mLoadingBar->setValue(0);
    mLoadingBar->raise();
    mLoadingBar->setTextVisible(true);
    mLoadingBar->setAlignment(Qt::AlignCenter);
    mLoadingBar->setFormat(tr("Chargement..."));
    mLoadingBar->show();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void fiche::loadingStopFiche(bool hideUI)
{
    const OpenFrames::Scope frame(mFrames);
    Q_UNUSED(hideUI) // the form comes back usable whichever way it was put away
    if (!isLoading || mBusyChanging)
        return;
    BusyChange change(mBusyChanging);
    emit setUiActive();
    ui->mainwidget->show();
    ui->mainwidget->setEnabled(true);
    KvEvents::runPending();

    mLoadingBar->hide();
    isLoading = false;
    QGuiApplication::restoreOverrideCursor();
    mLoadingBar->setFormat(QString());
    if (mDiscarded || (mCloseAsked && ficheLoaded))
        closeAfterRunningSlots();
}

void fiche::closeAfterRunningSlots()
{
    // The slot that ends the busy period is still running, and may have been
    // reached from other event handlers. A deferred deletion is delivered only
    // once the event handling that posted it has returned: the trigger's end
    // carries out the close then, never under one of those slots.
    auto* trigger = new QObject;
    connect(trigger, &QObject::destroyed, this, [this] {
        // A busy period begun meanwhile keeps the request for its own end, a
        // frame opened meanwhile for the end of the last frame.
        if (isLoading || mBusyChanging || mFrames.isOpen())
            return;
        if (!mDiscarded) {
            if (!mCloseAsked || !ficheLoaded)
                return;
            mCloseAsked = false;
            // The main window lets the editor go.
            closeFiche();
            if (!mDiscarded)
                return;
        }
        // Only what the trigger's deletion calls runs now, nothing of the editor.
        hide();
        delete this;
    });
    trigger->deleteLater();
}

void fiche::discard()
{
    mDiscarded = true;
    mCloseAsked = false;
    // While busy, or while one of its own functions waits for the user or
    // lets events run, the editor is still in use: the end of the period or
    // of the last such frame carries this out.
    if (isLoading || mBusyChanging || mFrames.isOpen())
        return;
    hide();
    closeAfterRunningSlots();
}

void fiche::markLoaded()
{
    ficheLoaded = true;
    if (mCloseAsked && !isLoading && !mBusyChanging && !mFrames.isOpen())
        closeAfterRunningSlots();
}

void fiche::lastFrameEnded()
{
    // A busy period still running carries the close out at its end.
    if (isLoading || mBusyChanging)
        return;
    if (mDiscarded || (mCloseAsked && ficheLoaded))
        closeAfterRunningSlots();
}

void fiche::loadingIncFiche(int step)
{
    const OpenFrames::Scope frame(mFrames);
    KvEvents::runPending();
    if (!isLoading)
        return;
    repaint();
    if (mLoadingBar->value() >= 100)
        mLoadingBar->setValue(0);
    // Out of range (above 100) the bar keeps its value.
    mLoadingBar->setValue(mLoadingBar->value() + step);
}

void fiche::loadingSet(int value)
{
    const OpenFrames::Scope frame(mFrames);
    KvEvents::runPending();
    if (!isLoading)
        return;
    repaint();
    if (mLoadingBar->value() >= 100)
        mLoadingBar->setValue(0);
    mLoadingBar->setValue(value);
}

void fiche::loadingTextFiche(QString text)
{
    const OpenFrames::Scope frame(mFrames);
    KvEvents::runPending();
    mLoadingBar->setFormat(text);
}

void fiche::closeFiche()
{
    qDebug() << "fiche::closeFiche()";
    emit ficheClose(mDocument->idFiche);
    if (readOnly)
        hide();
}

void fiche::setReadOnly(bool ro)
{
    readOnly = ro;
    ui->butContour->setEnabled(!ro);
    setControlEnabled(ui->butCollaborateur, !ro);
    ui->butCollaborateur->setFlat(ro);
    ui->butSaveFiche->setEnabled(!ro);
    setControlEnabled(actionExporterFiche, FichePreferences::caseFileExportEnabled(ro, mDocument->send));
}

bool fiche::isCaptureValid() const
{
    return mDocument->isCaptureValid();
}
