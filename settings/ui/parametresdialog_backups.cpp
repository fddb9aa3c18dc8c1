// The backup tab: the user's or every user's local cases and the user's
// contacts, saved to and restored from files the database server writes.
// Each runs one pool task, polled every 10 ms; the loading bar starts only once
// the file or folder is chosen.

#include "settings/ui/parametresdialog.h"
#include "ui_parametresdialog.h"

#include "core/constants.h"
#include "core/threadpool.h"
#include "settings/backuptexts.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"

#include <QThread>

namespace
{
// Each slot here gathers its inputs on the dialog's thread, hands one SQL_tools call to
// runPolled(), then turns the outcome into a message box. Saves and restores differ in order: a
// restore closes the dialog before its work starts and emits buildFicheList() before its box. The
// tasks capture copies of ids, names and paths, so the pool thread does not read the user or
// company objects. The case slots also share a report that the task fills through a pointer and
// BackupTexts turns into the box's text.
const QString Blanks(32, QLatin1Char(' '));
} // namespace

// The return type is deduced from this body, so the definition must stay above the slots that call
// it. The loop holds the calling thread until the future is finished, which is what lets a task
// write into a local of its caller. A very short task may finish before the first check and emit
// no loadingInc() at all.
template <typename Fn> auto ParametresDialog::runPolled(Fn task)
{
    emit loadingStart();
    auto future = kvPoolRun("a backup's work", std::move(task));
    while (!future.isFinished()) {
        emit loadingInc(1);
        QThread::msleep(10);
    }
    emit loadingStop();
    return future.result();
}

void ParametresDialog::on_supbutsave_clicked()
{
    const QString folder = DialogSeams::getExistingDirectory(this, tr("Sélection :"), DocumentsBaseDir());
    if (folder.isEmpty())
        return;
    SQL_tools* sql = mSqlTools;
    // The store call gets the path with its closing slash, the result text gets it without:
    // "D:/Sauve" goes to the task as "D:/Sauve/".
    const QString dir = folder + QLatin1Char('/');
    BackupReport report;
    BackupReport* reportOut = &report; // the task ends before this slot does
    const bool saved = runPolled([sql, dir, reportOut] { return sql->saveAllUtilisateursFiches(dir, reportOut); });
    // The first argument is true for the save of all users and false in the single-user slot; the
    // rest of the call is the same.
    const BackupTexts::Box result = BackupTexts::saveResult(true, saved, report, folder);
    box(result.title, result.text);
}

void ParametresDialog::on_user_but_save_fiche_clicked()
{
    const QString folder = DialogSeams::getExistingDirectory(this, tr("Sélection :"), DocumentsBaseDir());
    if (folder.isEmpty())
        return;
    SQL_tools* sql = mSqlTools;
    const QString dir = folder + QLatin1Char('/');
    const uint idUser = mUtilisateur->idUtilisateur;
    const uint idCloudUser = mUtilisateur->idCloud;
    const QString nom = mUtilisateur->nom;
    const QString prenom = mUtilisateur->prenom;
    BackupReport report;
    BackupReport* reportOut = &report; // the task ends before this slot does
    const bool saved = runPolled([sql, dir, idUser, idCloudUser, nom, prenom, reportOut] {
        return sql->saveUtilisateurFiches(dir, idUser, idCloudUser, nom, prenom, reportOut);
    });
    const BackupTexts::Box result = BackupTexts::saveResult(false, saved, report, folder);
    box(result.title, result.text);
}

void ParametresDialog::on_user_but_restaure_fiche_clicked()
{
    const QString file = DialogSeams::getOpenFileName(this, tr("Sélection du fichier"),
        DocumentsBaseDir() + QStringLiteral("/Saves/"), QStringLiteral("*.user-NORVA"));
    if (file.isEmpty())
        return;
    // Reached only with a file chosen, so cancelling the file dialog leaves the settings open. The
    // slot goes on running after close(), and the object must outlive it.
    close();
    SQL_tools* sql = mSqlTools;
    const uint idUser = mUtilisateur->idUtilisateur;
    const uint idCloudUser = mUtilisateur->idCloud;
    const uint idCloudSociete = mSociete->idCloud;
    RestoreReport report;
    RestoreReport* reportOut = &report; // the task ends before this slot does
    const int result = runPolled([sql, file, idUser, idCloudUser, idCloudSociete, reportOut] {
        return sql->restoreUtilisateurFiches(file, idUser, idCloudUser, idCloudSociete, reportOut);
    });
    // Emitted whatever the result, so the list is rebuilt after a failed restore too, and before
    // any box is shown.
    emit buildFicheList(QString());
    // -1: the record store has told the user why.
    if (result < 0)
        return;
    const BackupTexts::Box told = BackupTexts::restoreResult(report);
    box(told.title, told.text);
}

void ParametresDialog::saveContacts()
{
    SQL_tools* sql = mSqlTools;
    // No folder is asked for here: the base documents folder goes to the store as it is.
    // restoreContacts() opens its file choice in the Contacts folder below it.
    const QString dir = DocumentsBaseDir();
    const uint idUser = mUtilisateur->idUtilisateur;
    const QString nom = mUtilisateur->nom;
    const QString prenom = mUtilisateur->prenom;
    const bool saved
        = runPolled([sql, dir, idUser, nom, prenom] { return sql->saveUtilisateurContacts(dir, idUser, nom, prenom); });
    box(tr("Résultat sauvegarde"), (saved ? tr("Sauvegarde réussie") : tr("Echec de la sauvegarde...")) + Blanks);
}

void ParametresDialog::restoreContacts()
{
    const QString file = DialogSeams::getOpenFileName(this, tr("Sélection du fichier"),
        DocumentsBaseDir() + QStringLiteral("/Contacts/"), QStringLiteral("*.contacts-NORVA"));
    if (file.isEmpty())
        return;
    close();
    SQL_tools* sql = mSqlTools;
    const uint idUser = mUtilisateur->idUtilisateur;
    const int result = runPolled([sql, file, idUser] { return sql->restoreUtilisateurContacts(file, idUser); });
    emit buildFicheList(QString());
    // Contacts already present get their own message, because nothing is restored in that case;
    // any other value is told as a failure.
    if (result == SQL_tools::ContactsRestored)
        box(tr("Résultat de restauration"), tr("Restauration réussie.") + Blanks);
    else if (result == SQL_tools::ContactsAlreadyThere)
        box(tr("Résultat de restauration"),
            tr("Il existe déjà des contacts dans vos favoris. Restauration impossible."));
    else
        box(tr("Résultat de restauration"), tr("Echec de restauration.") + Blanks);
}
