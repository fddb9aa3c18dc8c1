/*
 * Turns the report of a backup or a restore into the title and text of a message box. Both
 * functions only read their report: they gather one line per fact and join the lines with line
 * breaks. The save side first answers the two cases without any detail to list, nothing to save
 * and nothing written. The French sentences are also the translation keys, under the context
 * "ParametresDialog", so changing one detaches it from its translations.
 */
#include "settings/backuptexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace BackupTexts
{

namespace
{
// Callers test for an empty list first, so no line ends at its colon.
QString names(const QStringList& people)
{
    return people.join(QStringLiteral(", "));
}
} // namespace

// The outcomes are tested in order: nothing to save, nothing written, then the detailed text.
// everyUser picks the wording and the subfolder, not the order of the tests.
Box saveResult(bool everyUser, bool saved, const BackupReport& report, const QString& folder)
{
    // Has to come before the test on report.users: with an empty list, having nothing to save
    // would otherwise be told as a failure.
    if (!saved && report.nothingToSave) {
        if (everyUser)
            return { QCoreApplication::translate("ParametresDialog", "Rien à sauvegarder"),
                QCoreApplication::translate("ParametresDialog",
                    "Aucun utilisateur n'a de fiche locale ni d'archive à sauvegarder : aucune sauvegarde n'a été "
                    "créée.") };
        return { QCoreApplication::translate("ParametresDialog", "Résultat sauvegarde"),
            QCoreApplication::translate("ParametresDialog",
                "Vous n'avez aucune fiche locale ni aucune archive à sauvegarder : aucune sauvegarde n'a été "
                "créée.") };
    }
    // Nothing written at all.
    if (report.users.isEmpty()) {
        // The list decides here, not saved: a save that returned false but lists a user still gets
        // the detailed text below.
        if (everyUser)
            return { QCoreApplication::translate("ParametresDialog", "Echec de la sauvegarde..."),
                QCoreApplication::translate(
                    "ParametresDialog", "Aucune sauvegarde n'a été créée, veuillez réessayer ultérieurement.") };
        return { QCoreApplication::translate("ParametresDialog", "Résultat sauvegarde"),
            QCoreApplication::translate("ParametresDialog",
                "Echec de la sauvegarde...\nLa sauvegarde n'a pas pu être écrite dans ce dossier. Veuillez "
                "sélectionner un autre dossier.") };
    }

    QStringList lines;
    // The warning goes first, so that a partial save is seen before its counts.
    if (report.leftOut())
        lines << QCoreApplication::translate("ParametresDialog", "Sauvegarde incomplète.");
    // Shown even for 0, unlike the lines for missed archives and users.
    lines << QCoreApplication::translate("ParametresDialog", "Fiches locales sauvegardées : %1").arg(report.cases);
    // "Aucune archive" needs both lists empty. With nothing saved and one archive missed, only the
    // missed line appears; with both lists filled, both lines do.
    if (!report.archives.isEmpty())
        lines << QCoreApplication::translate("ParametresDialog", "Archives sauvegardées : %1")
                     .arg(names(report.archives));
    else if (report.archivesMissed.isEmpty())
        lines << QCoreApplication::translate("ParametresDialog", "Aucune archive à sauvegarder.");
    if (!report.archivesMissed.isEmpty())
        lines << QCoreApplication::translate("ParametresDialog", "Archives non sauvegardées (copie incomplète) : %1")
                     .arg(names(report.archivesMissed));
    if (!report.usersMissed.isEmpty())
        lines << QCoreApplication::translate("ParametresDialog", "Fiches et archives non sauvegardées : %1")
                     .arg(names(report.usersMissed));
    // The + binds before the <<, so sentence and path form one line. Folder "D:/Backup" gives
    // "D:/Backup/Saves/Complete/" for the complete save.
    lines << QCoreApplication::translate(
                 "ParametresDialog", "Les sauvegardes ont été enregistrées dans le répertoire Kelvorante™ : ")
            + folder + (everyUser ? QStringLiteral("/Saves/Complete/") : QStringLiteral("/SavesUnit/"));

    // Only the complete save tells success or incompleteness in its title; the user's own save
    // keeps this neutral title and relies on the first line of the text.
    QString title = QCoreApplication::translate("ParametresDialog", "Résultat sauvegarde");
    if (everyUser)
        title = report.leftOut() ? QCoreApplication::translate("ParametresDialog", "Sauvegarde incomplète")
                                 : QCoreApplication::translate("ParametresDialog", "Sauvegarde réussie");
    return { title, lines.join(QLatin1Char('\n')) };
}

// The outcome, the case count and the archive state are told each time, the two problem counts
// only above zero. With 5 cases restored, 2 newer, 0 unreadable and no archive, the text has four
// lines.
Box restoreResult(const RestoreReport& report)
{
    QStringList lines;
    lines << (report.leftOut() ? QCoreApplication::translate("ParametresDialog", "Restauration incomplète.")
                               : QCoreApplication::translate("ParametresDialog", "Restauration réussie."));
    lines << QCoreApplication::translate("ParametresDialog", "Fiches restaurées : %1").arg(report.cases);
    if (report.newer > 0)
        lines << QCoreApplication::translate("ParametresDialog",
            "%1 fiche(s) de la sauvegarde n'a(ont) pas pu être restaurée(s) car elle est(sont) d'une version "
            "supérieure à celle du logiciel.")
                     .arg(report.newer);
    if (report.unreadable > 0)
        lines << QCoreApplication::translate("ParametresDialog",
            "%1 fiche(s) de la sauvegarde n'a(ont) pas pu être lue(s) car elle est(sont) endommagée(s).")
                     .arg(report.unreadable);
    // Without a default, a compiler can warn when an Archive value is added but gets no line here.
    switch (report.archive) {
    case RestoreReport::Archive::Restored:
        lines << QCoreApplication::translate("ParametresDialog", "Archives restaurées.");
        break;
    case RestoreReport::Archive::NotWhole:
        // The path is shown in the platform's own form, with backslashes on Windows, so the user
        // can paste it into a file manager.
        lines << QCoreApplication::translate("ParametresDialog",
            "Archives non restaurées (copie incomplète) : elles n'ont pas pu être toutes recopiées dans votre "
            "répertoire d'archives. La copie de la sauvegarde se trouve dans le répertoire : %1")
                     .arg(QDir::toNativeSeparators(report.archiveCopy));
        break;
    case RestoreReport::Archive::None:
        lines << QCoreApplication::translate("ParametresDialog", "Aucune archive dans la sauvegarde.");
        break;
    }
    return { QCoreApplication::translate("ParametresDialog", "Résultat de restauration"), lines.join(QLatin1Char('\n')) };
}

} // namespace BackupTexts
