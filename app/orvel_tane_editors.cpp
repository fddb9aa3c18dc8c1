// Opening cases in their editors and the registry of open editors: at most
// four, a second click closes, a marker file guards an opening that never
// ended, newer cases are refused.

#include "app/orvel_tane.h"
#include "ui_orvel_tane.h"

#include "app/caselist.h"
#include "app/defaultcontour.h"
#include "app/editorpipeline.h"
#include "app/signalcloser.h"
#include "app/whenhidden.h"
#include "dispatch/smtp.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "store/cloudroad.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"
#include "widgets/loadingbar.h"
#include "widgets/openframes.h"
#include "widgets/qmessageboxx.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace
{
constexpr int MaxOpenEditors = 4;
// How soon a close put off for an editor's own loop is asked again.
constexpr int CloseAgainMs = 100;

// Rewrites the marker with one character, the file kept open.
void writeMarker(QFile& marker, char state)
{
    marker.resize(0);
    marker.seek(0);
    marker.write(&state, 1);
    marker.flush();
    marker.seek(0);
}
} // namespace

fiche* Orvel_Tane::createFicheEditor()
{
    auto* editor = new fiche(mSqlTools, mUtilisateur, mSociete, this, mPrinter);
    madeEditors.removeAll(nullptr);
    madeEditors.append(editor);
    LoadingBar* bar = mLoading;
    connect(editor, &fiche::setUiActive, this, &Orvel_Tane::setUiActive);
    connect(editor, &fiche::setUiInactive, this, &Orvel_Tane::setUiInactive);
    connect(editor, &fiche::FicheUIunselectAll, this, &Orvel_Tane::FicheUIunselectAll);
    connect(editor, &fiche::FicheUIdelete, this, &Orvel_Tane::FicheUIdelete);
    connect(editor, &fiche::FicheUIsetAvancement, this, &Orvel_Tane::FicheUIsetAvancement);
    connect(editor, &fiche::FicheUIsetAvancementShunt, this, &Orvel_Tane::FicheUIsetAvancementShunt);
    // The mail client tells the sent state itself: the editor is gone by then.
    connect(
        editor, &fiche::orderMailStarting, this,
        [this](Smtp* client) {
            connect(client, &Smtp::FicheUIsetAvancement, this, &Orvel_Tane::FicheUIsetAvancement);
            connect(client, &Smtp::FicheUIsetAvancementShunt, this, &Orvel_Tane::FicheUIsetAvancementShunt);
        },
        Qt::DirectConnection);
    connect(editor, &fiche::demandeAjoutProthese, this, &Orvel_Tane::ajoutFiche);
    // The editor reads the bytes as soon as its emission returns.
    connect(editor, &fiche::askPrintForMail, this, &Orvel_Tane::askPrintForMail, Qt::DirectConnection);
    connect(editor, &fiche::sigGet_id_from_userbutton, this, &Orvel_Tane::get_id_from_fichebutton);
    connect(
        editor, qOverload<uint>(&fiche::ficheStringChanged), this, qOverload<uint>(&Orvel_Tane::ficheStringChanged));
    connect(editor, qOverload<QString>(&fiche::ficheStringChanged), this,
        qOverload<QString>(&Orvel_Tane::ficheStringChanged));
    connect(editor, &fiche::loadingStartPrincipal, bar, &LoadingBar::loadingStart, Qt::DirectConnection);
    connect(editor, &fiche::loadingIncPrincipal, bar, &LoadingBar::loadingInc, Qt::DirectConnection);
    connect(editor, &fiche::loadingTextPrincipal, bar, &LoadingBar::loadingText, Qt::DirectConnection);
    connect(editor, &fiche::loadingStopPrincipal, bar, &LoadingBar::loadingStop, Qt::DirectConnection);
    connect(editor, &fiche::build_fiche_list, this, &Orvel_Tane::build_fiche_list, Qt::DirectConnection);
    connect(editor, &fiche::reloadFiche, this, &Orvel_Tane::get_id_from_fichebutton);
    connect(editor, &fiche::buildArchiveListe, this, &Orvel_Tane::buildArchiveListe, Qt::DirectConnection);
    // Queued: the editor that asks is deleted only once its own code has returned.
    connect(editor, &fiche::reloadCurrentFiche, this, &Orvel_Tane::reloadcurrentFiche, Qt::QueuedConnection);
    connect(editor, &fiche::contactChanged, this, &Orvel_Tane::contactChanged);
    connect(editor, &fiche::ficheClose, this, &Orvel_Tane::ficheClose);
    connect(editor, &fiche::ficheCloseUpdate, this, &Orvel_Tane::ficheCloseUpdate);
    connect(editor, &fiche::disableFiche, this, &Orvel_Tane::disableFiche);
    return editor;
}

void Orvel_Tane::closeAllEditors()
{
    for (uint idFiche : openedFiches.keys())
        closeEditor(idFiche);
    // A case still opening is closed once it is open.
    for (uint idFiche : openingFiches)
        closeEditor(idFiche);
}

void Orvel_Tane::closeEditor(uint idFiche)
{
    if (!openedFiches.contains(idFiche) && openingFiches.contains(idFiche)) {
        afterOpening[idFiche].append({ false, [this, idFiche] { closeEditor(idFiche); } });
        return;
    }
    fiche* editor = openedFiches.take(idFiche);
    if (!editor)
        return;
    // The editor may be the sender of what led here, or busy with work whose
    // events led here: it goes by itself once that work has returned.
    closingFiches.append(idFiche);
    leavingEditors.removeAll(nullptr);
    leavingEditors.append(editor);
    connect(editor, &QObject::destroyed, this, [this, idFiche] { editorGone(idFiche); });
    editor->discard();
}

void Orvel_Tane::editorGone(uint idFiche)
{
    closingFiches.removeOne(idFiche);
    if (!closingFiches.contains(idFiche) && reopenAfterClose.remove(idFiche))
        reopenWhenFree.insert(idFiche);
    // Not from the editor's deletion itself. While the loading bar shows or
    // the case is in transfer, the reopening waits for them; a place freed
    // among the four may let another one go on.
    if (!reopenWhenFree.isEmpty())
        QMetaObject::invokeMethod(this, &Orvel_Tane::reopenWaitingCases, Qt::QueuedConnection);
}

bool Orvel_Tane::openingMustWait(uint idFiche) const
{
    if (mLoadingBar->isVisible() || downloadingFiches.contains(idFiche))
        return true;
    // At the limit a new case takes the place of the one opened last, if that
    // one is still open; else it waits for a place.
    return openedFiches.size() >= MaxOpenEditors && !openedFiches.contains(idFiche)
        && !openedFiches.contains(lastOpenedFiche);
}

void Orvel_Tane::requestOpening(uint idFiche)
{
    if (openingFiches.contains(idFiche)) {
        afterOpening[idFiche].append({ true, [this, idFiche] { requestOpening(idFiche); } });
        return;
    }
    if (closingFiches.contains(idFiche)) {
        reopenAfterClose.insert(idFiche);
        return;
    }
    if (openingMustWait(idFiche)) {
        reopenWhenFree.insert(idFiche);
        QMetaObject::invokeMethod(this, &Orvel_Tane::reopenWaitingCases, Qt::QueuedConnection);
        return;
    }
    get_id_from_fichebutton(idFiche);
}

void Orvel_Tane::dropPendingOpenings(const std::function<bool(uint)>& drop)
{
    for (QSet<uint>* waiting : { &reopenAfterClose, &reopenWhenFree })
        for (auto it = waiting->begin(); it != waiting->end();)
            it = drop(*it) ? waiting->erase(it) : std::next(it);
    for (auto it = afterOpening.begin(); it != afterOpening.end(); ++it)
        if (drop(it.key()))
            it.value().erase(std::remove_if(it.value().begin(), it.value().end(),
                                 [](const PutOffRequest& request) { return request.opening; }),
                it.value().end());
}

void Orvel_Tane::reopenWaitingCases()
{
    if (stopped || reopenWhenFree.isEmpty())
        return;
    // Logged out meanwhile: nothing is reopened.
    if (mUtilisateur->idUtilisateur == utilisateur::NoUser) {
        reopenWhenFree.clear();
        return;
    }
    if (mLoadingBar->isVisible()) {
        whenHidden(mLoadingBar, this, [this] { reopenWaitingCases(); });
        return;
    }
    // A case in transfer waits for the end of its transfer
    // (ficheLoadingFinished), a case at the limit for an editor to go
    // (editorGone), a case whose editor still goes for its going.
    const QSet<uint> waiting = reopenWhenFree;
    for (uint idFiche : waiting) {
        if (!reopenWhenFree.contains(idFiche))
            continue;
        // Opened meanwhile by another road: a second opening would close it.
        if (openedFiches.contains(idFiche) || openingFiches.contains(idFiche)) {
            reopenWhenFree.remove(idFiche);
            continue;
        }
        if (closingFiches.contains(idFiche)) {
            reopenWhenFree.remove(idFiche);
            reopenAfterClose.insert(idFiche);
            continue;
        }
        if (openingMustWait(idFiche))
            continue;
        reopenWhenFree.remove(idFiche);
        get_id_from_fichebutton(idFiche);
        if (mLoadingBar->isVisible()) {
            whenHidden(mLoadingBar, this, [this] { reopenWaitingCases(); });
            return;
        }
    }
}

void Orvel_Tane::endOpening(uint idFiche)
{
    openingFiches.remove(idFiche);
    // What was asked meanwhile, in its order, once the opening has returned;
    // an opening of a session logged out meanwhile is dropped.
    const uint session = openingSession;
    for (PutOffRequest& request : afterOpening.take(idFiche)) {
        if (request.opening)
            request.run = [this, session, run = std::move(request.run)] {
                if (session == openingSession)
                    run();
            };
        QMetaObject::invokeMethod(this, std::move(request.run), Qt::QueuedConnection);
    }
    // An opening that waited for a place among the four while this one ran.
    if (!reopenWhenFree.isEmpty())
        QMetaObject::invokeMethod(this, &Orvel_Tane::reopenWaitingCases, Qt::QueuedConnection);
}

bool Orvel_Tane::loopsRunning() const
{
    // A road waiting on the cloud runs its loop above: a close is put off
    // until that wait has returned (the close gives it up at once).
    if (!openingFiches.isEmpty() || CloudRoad::anyRunning())
        return true;
    for (const QPointer<fiche>& editor : madeEditors)
        if (editor && editor->openFrames() > 0)
            return true;
    // Any window's frame (a dialog run through the seams, the settings
    // dialog), any code that lets events run (a page build of the list, a
    // wait with the bar moving: KvEvents), and any dialog, box or menu shown:
    // their loops run above.
    return OpenFrames::openAnywhere() > 0 || SignalCloser::innermostWindow(this);
}

void Orvel_Tane::putOffWhileLoopsRun(bool& askedAgain, std::function<void()> again)
{
    SignalCloser::closeInnermostWindow(this);
    if (askedAgain)
        return;
    askedAgain = true;
    QTimer::singleShot(CloseAgainMs, this, [this, &askedAgain, again = std::move(again)] {
        askedAgain = false;
        if (!stopped)
            again();
    });
}

void Orvel_Tane::releaseEditors()
{
    QList<QPointer<fiche>> editors = leavingEditors;
    for (fiche* editor : openedFiches)
        editors.append(editor);
    openedFiches.clear();
    leavingEditors.clear();
    closingFiches.clear();
    reopenAfterClose.clear();
    reopenWhenFree.clear();
    afterOpening.clear();
    for (const QPointer<fiche>& editor : editors)
        delete editor.data();
}

void Orvel_Tane::get_id_from_fichebutton(uint idFiche)
{
    if (mLoadingBar->isVisible())
        return;
    if (downloadingFiches.contains(idFiche)) {
        qDebug() << "Tentative d'ouverture d'une fiche en cours de transfert...";
        return;
    }
    // The case is still being opened: the request is carried out once that
    // opening has ended, never as a second opening beside it.
    if (openingFiches.contains(idFiche)) {
        qDebug() << "Fiche en cours d'ouverture : la demande attend la fin de l'ouverture" << idFiche;
        afterOpening[idFiche].append({ true, [this, idFiche] { requestOpening(idFiche); } });
        return;
    }
    // The case's last editor still ends its work: the case opens once it has
    // gone, never in a second editor beside it.
    if (closingFiches.contains(idFiche)) {
        qDebug() << "Fiche en cours de fermeture : elle s'ouvrira une fois fermée" << idFiche;
        reopenAfterClose.insert(idFiche);
        return;
    }
    // A second click closes the case.
    if (openedFiches.contains(idFiche)) {
        FicheUIunselectAll();
        closeEditor(idFiche);
        return;
    }
    // At most four editors: a fifth case closes the one opened last.
    if (openedFiches.size() >= MaxOpenEditors) {
        if (!openedFiches.contains(lastOpenedFiche))
            return;
        closeEditor(lastOpenedFiche);
    }

    // From here the case is being opened: every request for it waits.
    openingFiches.insert(idFiche);
    const auto openingEnded = qScopeGuard([this, idFiche] { endOpening(idFiche); });

    const QString markerFolder = dbPath + QStringLiteral("/tmp");
    QDir().mkpath(markerFolder);
    const QString markerPath = markerFolder + QLatin1Char('/') + QString::number(idFiche);
    if (QFileInfo(markerPath).isFile()) {
        // No other opening of this case runs in this process: the last one
        // never ended, and its contour is replaced.
        mSqlTools->setFicheTypeContour(idFiche, defaultContour());
        qmessageboxx box;
        box.setParent(this, box.windowFlags());
        box.setWindowTitle(tr("Attention"));
        box.setText(tr("Un contour par defaut a été appliqué. Veuillez utiliser l'outil Retouche contours."));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }

    fiche* editor = createFicheEditor();
    if (!editor->loadFiche(idFiche)) {
        qDebug() << " OTN : Failed to connect with fiche id : " << idFiche;
        setEnabled(true);
        delete editor;
        return;
    }
    const FicheDocument& doc = editor->document();
    if (!editor->isCaptureValid()) {
        const QByteArray data = QStringLiteral("loginSociete:%1\n").arg(mSociete->login).toUtf8()
            + QStringLiteral("idCloudfiche:%1").arg(doc.idCloudFiche).toUtf8();
        mSqlTools->postCloudLog(
            0, QStringLiteral("dataCorruption"), QStringLiteral("Lambda data truncated. Checked on fiche open."), data);
    }

    qDebug() << "version fiche:" << doc.version << ";soft :" << mSociete->version;
    if (CaseList::isNewerMajorVersion(doc.version, mSociete->version)) {
        qmessageboxx box;
        box.setWindowTitle(tr("Versions incompatibles"));
        box.setText(tr("Cette fiche est d'une version supérieure (%1) à celle de votre logiciel (%2). Veuillez mettre "
                       "à jour votre logiciel pour pouvoir l'ouvrir.")
                        .arg(int(doc.version))
                        .arg(int(mSociete->version)));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        delete editor;
        return;
    }

    auto marker = std::make_unique<QFile>(markerPath);
    marker->open(QIODevice::ReadWrite | QIODevice::Truncate);
    writeMarker(*marker, '0');
    const auto removeMarker = [&marker] {
        marker->close();
        marker->remove();
    };

    if (CaseList::isReceivedOrder(
            doc.send, mSociete->idCloud, doc.idCloudSociete2, doc.idCloudUser2, doc.idCloudFiche)) {
        runOrderBox(editor, idFiche, removeMarker);
        return;
    }

    FicheUIfocus(idFiche);
    editor->loadingStartFiche(true);
    lastOpenedFiche = idFiche;
    editor->show();
    runEditorPipeline(editor, true);
    writeMarker(*marker, '1');
    editor->showFiche();
    editor->loadingStopFiche(true);
    editor->resizeImages();
    openedFiches.insert(idFiche, editor);
    // A close asked since the end of the busy period is carried out now.
    editor->markLoaded();
    removeMarker();
}

void Orvel_Tane::ficheClose(uint idFiche)
{
    fiche* editor = openedFiches.value(idFiche);
    if (!editor || !editor->ficheLoaded)
        return;
    closeEditor(idFiche);
}

void Orvel_Tane::ficheCloseUpdate(uint idFiche)
{
    // The refresh that asks may run in the events of the editor's own work,
    // or of the case's opening: that case is closed once it is open.
    if (!openedFiches.contains(idFiche) && openingFiches.contains(idFiche)) {
        closeEditor(idFiche);
        return;
    }
    ficheClose(idFiche);
}

void Orvel_Tane::disableFiche(uint idFiche)
{
    fiche* editor = openedFiches.value(idFiche);
    if (!editor || !editor->ficheLoaded)
        return;
    if (auto* form = editor->findChild<QWidget*>(QStringLiteral("mainwidget")))
        form->setEnabled(false);
}

void Orvel_Tane::reloadFicheApresAjoutProthese(uint idFiche)
{
    // An open editor goes first; the case opens anew once it has gone.
    closeEditor(idFiche);
    requestOpening(idFiche);
}

void Orvel_Tane::reloadcurrentFiche(uint idFiche)
{
    reloadFicheApresAjoutProthese(idFiche);
}

void Orvel_Tane::ficheStringChanged(uint idFiche)
{
    fiche* editor = openedFiches.value(idFiche);
    if (!editor)
        return;
    const FicheDocument& doc = editor->document();
    FicheChangeText(idFiche, doc.nom, doc.prenom, doc.nom_societe2, doc.date_creation.toLocalTime());
}

void Orvel_Tane::ficheStringChanged(QString idFiche)
{
    const uint id = idFiche.toUInt();
    qDebug().noquote() << "openedFiches contains id" << idFiche << ":"
                       << (openedFiches.contains(id) ? "true" : "false");
    ficheStringChanged(id);
}
