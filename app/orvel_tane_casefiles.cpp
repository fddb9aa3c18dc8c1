// Case files moved by the main window: dropped or chosen files imported, cases
// chosen in a dialog exported, and the context menu of a case button (open,
// delete, export, archive).

#include "app/orvel_tane.h"
#include "ui_orvel_tane.h"

#include "app/caselist.h"
#include "app/exportselectiondialog.h"
#include "cloud/cloudexchange.h"
#include "core/constants.h"
#include "core/threadpool.h"
#include "dispatch/ui/printer.h"
#include "editor/ui/fiche.h"
#include "store/cloudroad.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"
#include "widgets/fichebutton.h"
#include "widgets/loadingbar.h"
#include "widgets/messenger.h"
#include "widgets/qmessageboxx.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QSqlQuery>
#include <QUrl>

namespace
{
const char* const ConfirmStyle
    = "QWidget {background: rgb(93,93,93);color: white;}QPushButton:!hover{ border:none; }QPushButton {padding-top: "
      "5px; padding-bottom: 5px; padding-left: 10px; padding-right: 10px;}QPushButton:hover{padding:2px 2px 2px 2px;}";

// A free function has no tr(), so the "Orvel_Tane" context is named by hand, and the text is
// looked up among that class's translations. Both export roads, the selection dialog and the
// context menu, append it to their error.
QString exportFailureCauses()
{
    return QCoreApplication::translate("Orvel_Tane",
        "Causes possibles :\n\t- Utilisation de caractères spéciaux dans le nom de dossier (pour informations, "
        "concernant le nom du fichier, les caractères non alpha numériques ont été automatiquement remplacés)\n\t- "
        "Problème de droit en écriture\n\t- Espace disque insuffisant");
}

// A plain Yes/No question in the dark style.
bool confirmed(const QString& text)
{
    // The answer counts as agreement when it is Yes alone: closing the box or pressing Escape
    // gives No, so deleting or archiving needs an explicit click.
    QMessageBox box;
    box.setStyleSheet(QString::fromLatin1(ConfirmStyle));
    box.setWindowTitle(QCoreApplication::translate("Orvel_Tane", "Attention"));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return DialogSeams::execMessageBox(box) == QMessageBox::Yes;
}

void errorBox(const QString& text)
{
    qmessageboxx box;
    box.setWindowTitle(QCoreApplication::translate("Orvel_Tane", "Erreur"));
    box.setText(text);
    box.exec();
}

// The result of mkpath is not looked at: the path comes back even if it could not be created. It
// serves as the starting folder of the file dialogs, and an existing folder is left as it is.
QString ensureImportExportDir()
{
    const QString dir = ImportExportDir();
    QDir().mkpath(dir);
    return dir;
}

void openFolder(const QString& folder)
{
    DialogSeams::openUrl(QUrl::fromLocalFile(folder + QLatin1Char('/')));
}
} // namespace

void Orvel_Tane::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later move and drop events once the enter event is accepted. URLs of any kind
    // are enough here; the sorting into case files waits for the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Orvel_Tane::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Orvel_Tane::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // The local path itself: "%", "#" and the leading "/" stay as they are.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    // Paths that are not case files are left out without a word, and a drop with none of them ends
    // here, before the loading bar starts.
    const QStringList files = CaseList::caseFilesAmong(paths);
    if (files.isEmpty())
        return;
    importCaseFiles(files);
}

// Imports the files one after the other. A failure is counted and the loop goes on, so one bad
// file does not hold back those after it.
void Orvel_Tane::importCaseFiles(const QStringList& paths)
{
    const int n = paths.size();
    int failures = 0;
    mLoading->loadingStart();
    // k counts from 1 for the reader while the list counts from 0: with three files, the first
    // pass shows "1 / 3" and reads paths.at(0), the last shows "3 / 3" and reads paths.at(2).
    for (int k = 1; k <= n; ++k) {
        mLoading->loadingSet(CaseList::progressValue(k, n));
        mLoading->loadingText(tr("Import en cours: %1 / %2").arg(k).arg(n));
        if (!mSqlTools->importFiche(mSociete->idCloud, mUtilisateur->idUtilisateur, mUtilisateur->idCloud,
                mSociete->nom, paths.at(k - 1), false))
            ++failures;
    }
    mLoading->loadingStop();
    if (failures > 0) {
        // The messenger line carries the number of failures; the box that follows gives the causes
        // without the count and blocks until it is closed.
        mMessenger->addMessageWarning(
            tr("%1 fiche(s) n'a(ont) pas pu étre importée(s) (causes possibles : utilisation de caractères spéciaux "
               "dans le nom de dossier ou le nom de fichier, problème de droit en lecture, fiche corrompue, mise à "
               "jour logiciel à effectuer).")
                .arg(failures),
            messenger::MajMessages);
        errorBox(tr("Erreur lors de l'import de la ou des fiches.") + QLatin1Char(' ')
            + tr("Causes possibles :\n\t- Utilisation de caractères spéciaux dans le nom de dossier ou le nom de "
                 "fichier\n\t- Problème de droit en lecture\n\t- Fiche corrompue\n\t- Mise à jour logiciel à "
                 "effectuer"));
    }
    qDebug() << "nb erorrs " << failures;
    // Run whether or not a file came in. The empty filter brings back the first page of the
    // unfiltered list, and the rebuild also closes the open editors and clears the compare
    // selection.
    build_fiche_list(QString());
}

void Orvel_Tane::offshore_import()
{
    const QString dir = ensureImportExportDir();
    const QStringList files
        = DialogSeams::getOpenFileNames(this, QString(), dir, tr("Kelvorante files (*.file-user-NORVA)"));
    if (files.isEmpty())
        return;
    importCaseFiles(files);
}

bool Orvel_Tane::exportAvailable() const
{
    return CaseList::exportAvailable(mSociete->idCloud, mUtilisateur->idCloud);
}

void Orvel_Tane::offshore_export()
{
    if (!exportAvailable()) {
        errorBox(tr("Fonction d'export momentanément indisponible."));
        return;
    }
    QSqlQuery query = mSqlTools->getCloudUserFiches(mUtilisateur->idCloud, mSociete->idCloud);
    // The rows are copied out and the query finished before any dialog opens: they are walked
    // twice, once to fill the dialog and again after the user has chosen, with events running in
    // between.
    const SqlRows rows = SQL_tools::fetchRows(query);
    query.finish();
    if (rows.isEmpty()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Export"));
        box.setText(tr("Aucune fiche n'est disponible à l'export."));
        box.exec();
        return;
    }

    QList<ExportSelectionDialog::Entry> entries;
    for (const QSqlRecord& record : rows) {
        const FicheListRow row = FicheListRow::fromRecord(record);
        // The description is the body of the case's button.
        const FicheButtonLook look = CaseList::buttonLook(row, mSociete->idCloud, false, DateFormat);
        // The look is asked for with the downloading flag false, so a case being downloaded is
        // described here like any other, unlike on the main page.
        entries.append({ row.idFiche, row.avancement, look.body });
    }
    ExportSelectionDialog dialog(entries);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString dir = ensureImportExportDir();
    const QList<uint> chosen = dialog.checkedIds();
    const int m = chosen.size();
    if (m == 0)
        return;
    const QString folder = DialogSeams::getExistingDirectory(this, tr("Ouvrir"), dir);
    if (folder.isEmpty())
        return;

    // Past this point the user has checked at least one case and picked a folder; cancelling
    // either dialog leaves before the bar starts.
    mLoading->loadingStart();
    QStringList failed;
    int k = 0;
    // The walk is over the rows rather than the checked ids, because the name, state and user come
    // from the record. k advances for checked cases alone: with five rows and the second and fifth
    // checked, the bar tells "1 / 2" then "2 / 2".
    for (const QSqlRecord& record : rows) {
        const uint idFiche = record.value(0).toUInt();
        if (!chosen.contains(idFiche))
            continue;
        ++k;
        mLoading->loadingSet(CaseList::progressValue(k, m));
        mLoading->loadingText(tr("Export en cours: %1 / %2").arg(k).arg(m));
        // Columns are read by position, here and for the name and user below, so they depend on
        // the column order of getCloudUserFiches; a change to that query has to be carried over
        // here.
        const int avancement = record.value(1).toInt();
        const QString name = CaseList::exportName(
            record.value(5).toString(), record.value(2).toString(), QDateTime::currentDateTimeUtc().date());
        // Written on the pool, photos and all, while the window answers.
        SQL_tools* tools = mSqlTools;
        const uint idUser = record.value(14).toUInt();
        // The lambda captures by value, and through the local tools pointer instead of the window.
        // A failed case is noted by its id and the others are still written.
        if (!kvRunAnswering([=] { return tools->exportFiche(folder, idUser, idFiche, avancement != 0, name); }))
            failed << QString::number(idFiche);
    }
    mLoading->loadingStop();
    if (!failed.isEmpty())
        errorBox(tr("Erreur lors de l'export de la ou des fiches suivantes :") + QStringLiteral("\n\t")
            + failed.join(QLatin1Char(' ')) + QLatin1Char('\n') + exportFailureCauses());
    // The folder opens even if some exports failed, after the error box is closed, provided at
    // least one case was attempted.
    if (k > 0 && dialog.openFolderAfterwards())
        openFolder(folder);
}

// Serves the case buttons through their customContextMenuRequested signal. The position given is
// ignored, since the menu opens at the cursor, and sender() tells which button asked, so a direct
// call without a signal does nothing.
void Orvel_Tane::ShowContextMenu(QPoint)
{
    auto* button = qobject_cast<FicheButton*>(sender());
    if (!button)
        return;
    // The id is taken at once and the button not touched again: a list rebuilt while the menu or a
    // dialog is open retires its buttons.
    const uint idFiche = button->id();
    // No row means the case is no longer in the local store, and no menu is shown for it.
    QSqlQuery query = mSqlTools->getFicheAvancement(idFiche);
    if (!query.next())
        return;
    const int avancement = query.value(0).toInt();
    const QString nom = query.value(2).toString();
    const QString prenom = query.value(3).toString();
    const uint idUser = query.value(4).toUInt();
    const int send = query.value(5).toInt();
    const uint receivingCompany = query.value(6).toUInt();
    query.finish();
    const uint idCloudFiche = mSqlTools->getFicheIdCloud(idFiche);
    // Decides which entries can be picked. The branches below do not test these values again, as a
    // disabled action cannot be chosen.
    const CaseList::CaseMenuState state = CaseList::caseMenuState(avancement, send, idCloudFiche);

    QMenu menu;
    menu.setObjectName(QStringLiteral("caseMenu"));
    QAction* open = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/oeil.png")), tr("Ouvrir"));
    QAction* remove = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/annuler.png")), tr("Supprimer"));
    QAction* exportFile = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/export-icon.png")), tr("Exporter"));
    QAction* archive = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/pdf.png")), tr("Archiver"));
    open->setEnabled(state.open);
    remove->setEnabled(state.remove);
    exportFile->setEnabled(state.exportFile);
    archive->setEnabled(state.archive);
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;

    if (chosen == open) {
        get_id_from_fichebutton(idFiche);
    } else if (chosen == remove) {
        // Looked at after the menu closes, since a download may have started while it was open.
        // The request is then dropped without a message.
        if (mLoadingBar->isVisible() || downloadingFiches.contains(idFiche))
            return;
        if (!confirmed(tr("Etes-vous sûr de vouloir supprimer la fiche ?")))
            return;
        mSqlTools->deleteFiche(idFiche);
        closeEditor(idFiche);
        FicheUIdelete(idFiche);
    } else if (chosen == exportFile) {
        if (!exportAvailable()) {
            errorBox(tr("Fonction d'export momentanément indisponible."));
            return;
        }
        const QString folder = DialogSeams::getExistingDirectory(this, tr("Ouvrir"), ensureImportExportDir());
        if (folder.isEmpty())
            return;
        const QString name = CaseList::exportName(prenom, nom, QDateTime::currentDateTimeUtc().date());
        SQL_tools* tools = mSqlTools;
        // On success the folder opens without asking, whereas the export of several cases leaves
        // that to a choice in its dialog.
        if (kvRunAnswering([=] { return tools->exportFiche(folder, idUser, idFiche, avancement != 0, name); }))
            openFolder(folder);
        else
            errorBox(tr("Erreur lors de l'export de la fiche.") + QLatin1Char(' ') + exportFailureCauses());
    } else if (chosen == archive) {
        if (mLoadingBar->isVisible() || downloadingFiches.contains(idFiche))
            return;
        if (!confirmed(tr("Etes-vous sûr de vouloir archiver la fiche ? NB : Une fiche archivée ne pourra plus être "
                          "modifiée ni envoyée via le logiciel Kelvorante.")))
            return;
        // The window stays disabled during the archiving, so each way out from here has to enable
        // it again: the two early returns and the common end.
        setEnabled(false);
        mLoading->loadingStart();
        mLoading->loadingText(tr("Archivage en cours"));
        // The archive document is painted first and stands in the tree once
        // the cloud copy is gone; the case is deleted only then.
        bool abandoned = false;
        const std::shared_ptr<ArchiveCopy> copy = paintArchive(idFiche, true, &abandoned);
        if (abandoned || stopped) {
            setEnabled(true);
            return;
        }
        // The meaning of this flag shifts: first that the document was painted, then that the
        // cloud step landed and the archive is kept, and at the end that the local copy is still
        // to be deleted here.
        bool archived = copy != nullptr;
        QString cloudFailure;
        // What the cloud said of a finish that it refused: told as such.
        QString cloudAnswer;
        // Chooses between no cloud call (LocalOnly), finishing the cloud case (Finish) and
        // deleting the cloud copy. Without a company, 0 stands for its id.
        const CaseList::ArchiveRoad archiveRoad
            = CaseList::archiveRoad(avancement, idCloudFiche, receivingCompany, mSociete ? mSociete->idCloud : 0);
        if (archived && archiveRoad != CaseList::ArchiveRoad::LocalOnly) {
            // The cloud copy goes off the window's thread, the bar moving.
            if (mLoading->isLoading())
                mLoading->loadingStop();
            SQL_tools* tools = mSqlTools;
            const uint idCloudUser = mUtilisateur->idCloud;
            const bool finish = archiveRoad == CaseList::ArchiveRoad::Finish;
            CloudRoad::Options options;
            options.barText = tr("Archivage en cours");
            // The work holds its own shared reference to the archive copy, so the copy lives as
            // long as the work does, even if this method has already returned.
            const auto road = CloudRoad::run(
                tools, QStringLiteral("case-archive"),
                [tools, idCloudFiche, idFiche, idCloudUser, copy, finish] {
                    CloudExchange::StepOutcome outcome;
                    outcome.step = CloudExchange::StepOutcome::Step::Finish;
                    // If the step cannot begin, the cloud is asked nothing and the outcome goes
                    // back with just its step set.
                    if (!copy->beginStep())
                        return outcome;
                    if (finish) {
                        // The practice's shipped case: its finish, the local
                        // copy going once its archive stands in the tree.
                        CloudExchange(tools).finishCloudFiche({ idCloudFiche, idFiche }, copy->stepRecord(), &outcome);
                        copy->discard();
                        return outcome;
                    }
                    const bool deleted = CloudExchange(tools).deleteCloudFiche(idCloudFiche, idCloudUser);
                    // The archive copy learns whether the deletion succeeded, and Landed is set by
                    // hand so that the checks after the run read both roads alike.
                    copy->endStep(deleted);
                    if (deleted)
                        outcome.kind = CloudExchange::StepOutcome::Kind::Landed;
                    return outcome;
                },
                options);
            copy->giveUp();
            if (road.outcome == CloudRoad::Outcome::Abandoned || stopped) {
                setEnabled(true);
                return;
            }
            const bool ran = road.done() || road.ran;
            // Both are needed: a cloud step that landed without a kept archive must not lead to
            // the local deletion below.
            archived = ran && road.value.landed() && copy->isKept();
            if (ran && road.value.landed() && !copy->isKept()) {
                // Finished on the cloud, its archive not written: the case
                // stays until a refresh writes it.
                cloudFailure
                    = tr("L'archive de la fiche %1 n'a pas pu être écrite : la fiche est conservée.").arg(idFiche);
            } else if (ran && road.value.toldAsItself()) {
                cloudAnswer = road.value.text();
                if (road.value.copyLeft) {
                    closeEditor(idFiche);
                    FicheUIdelete(idFiche);
                }
            } else if (!road.uncertain()) {
                // When failureText has nothing to tell, cloudFailure stays empty, which the
                // finished test below reads as no failure.
                cloudFailure
                    = CloudRoad::failureText(road.outcome, tr("la fiche n'a pas été archivée ; elle est conservée"),
                        tr("L'archivage pourra être demandé de nouveau."));
            } else {
                // The outcome is unknown, so the text says the case may have been archived, and
                // the local copy is not deleted here.
                cloudFailure = CloudRoad::mayHaveLandedText(tr("la fiche a peut-être été archivée"), QString());
            }
            // The finish deleted the local copy itself.
            if (archived && finish) {
                closeEditor(idFiche);
                FicheUIdelete(idFiche);
                buildArchiveListe(QString());
            }
            // A finish that succeeded turns archived to false, which skips the deletion below,
            // while finished becomes true and returns before the error box. After a cloud deletion
            // archived stays true and the local copy is deleted here.
            archived = archived && !finish;
        } else if (archived) {
            // With no cloud copy involved the archive is put in place directly; an empty result
            // counts as a failure and the case is kept.
            archived = !copy->keep().isEmpty();
        }
        // copy is tested because it is null when the document could not be painted, a case in
        // which both cloud texts are still empty.
        const bool finished = archiveRoad == CaseList::ArchiveRoad::Finish && cloudFailure.isEmpty()
            && cloudAnswer.isEmpty() && copy && copy->isKept();
        if (archived) {
            mSqlTools->deleteFiche(idFiche);
            closeEditor(idFiche);
            FicheUIdelete(idFiche);
            buildArchiveListe(QString());
        }
        // The bar was already stopped if the cloud road was taken, hence the check. The window is
        // enabled before any box is shown.
        if (mLoading->isLoading())
            mLoading->loadingStop();
        setEnabled(true);
        // The cloud's own answer is shown as information and takes the place of the error box.
        if (!cloudAnswer.isEmpty()) {
            qmessageboxx box;
            box.setWindowTitle(tr("Information"));
            box.setText(cloudAnswer);
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
            return;
        }
        if (finished)
            return;
        if (!archived)
            errorBox(cloudFailure.isEmpty() ? tr("La fiche n'a pas pu être archivée ; elle est conservée.") : cloudFailure);
    }
}
