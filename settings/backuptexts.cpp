#include "settings/backuptexts.h"

#include <QCoreApplication>
#include <QStringList>

namespace BackupTexts
{

namespace
{
QString names(const QStringList& people)
{
    return people.join(QStringLiteral(", "));
}
} // namespace

Box saveResult(bool everyUser, bool saved, const BackupReport& report, const QString& folder)
{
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
    if (report.leftOut())
        lines << QCoreApplication::translate("ParametresDialog", "Sauvegarde incomplète.");
    lines << QCoreApplication::translate("ParametresDialog", "Fiches locales sauvegardées : %1").arg(report.cases);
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
    lines << QCoreApplication::translate(
                 "ParametresDialog", "Les sauvegardes ont été enregistrées dans le répertoire Kelvorante™ : ")
            + folder + (everyUser ? QStringLiteral("/Saves/Complete/") : QStringLiteral("/SavesUnit/"));

    QString title = QCoreApplication::translate("ParametresDialog", "Résultat sauvegarde");
    if (everyUser)
        title = report.leftOut() ? QCoreApplication::translate("ParametresDialog", "Sauvegarde incomplète")
                                 : QCoreApplication::translate("ParametresDialog", "Sauvegarde réussie");
    return { title, lines.join(QLatin1Char('\n')) };
}

} // namespace BackupTexts
