/*
 * Holds the decisions behind sending a case as functions that share no state: each answers from
 * its arguments alone, apart from translations and validationPdfPath, which also looks at the disk
 * for a free name. The sending itself, and showing the returned texts and lists, is left to the
 * caller.
 */
#include "dispatch/sendrules.h"

#include "core/constants.h"
#include "core/filename.h"
#include "core/logtext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLocale>

namespace SendRules
{

namespace
{
// Functions of a namespace have no class tr, so this one gives them the "SendRules" translation
// context.
QString tr(const char* text)
{
    return QCoreApplication::translate("SendRules", text);
}
} // namespace

// "prefAge:needed;prefPictures:recommended" with age 0 and no photos puts the age label in
// requiredMissing and the photos label in recommendedMissing. Age 0 and sex 0 count as not given.
LabPreferences applyLabPreferences(const QString& preferences, int age, int sex, bool photosEmpty)
{
    LabPreferences result;
    const QStringList pieces = preferences.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        const QStringList pair = piece.split(QLatin1Char(':'));
        // This also drops the empty piece that a trailing ";" leaves.
        if (pair.size() != 2)
            continue;
        const QString& key = pair.at(0);
        const QString& value = pair.at(1);
        qDebug().noquote() << "Preference" << logExcerpt(key) << "-" << logExcerpt(value);
        const bool needed = value == QLatin1String("needed");
        const bool recommended = value == QLatin1String("recommended");
        // Any other value gives null, and the age, sex and photo preferences then ask for nothing.
        QStringList* missing = needed ? &result.requiredMissing : recommended ? &result.recommendedMissing : nullptr;
        if (key == QLatin1String("prefAge")) {
            if (missing && age == 0)
                missing->append(tr("Age du patient"));
        } else if (key == QLatin1String("prefGenre")) {
            if (missing && sex == 0)
                missing->append(tr("Genre du patient"));
        } else if (key == QLatin1String("prefPictures")) {
            if (missing && photosEmpty)
                missing->append(tr("Photos du patient"));
        } else if (key == QLatin1String("prefMailAlert")) {
            if (needed)
                result.mailAlertRequested = true;
        } else if (key == QLatin1String("prefCommandKV")) {
            // Works the other way round from the rest: the order is required by default, and only
            // a value that is neither word lifts that. A text without this key keeps it required.
            if (!needed && !recommended)
                result.orderRequired = false;
        }
    }
    return result;
}

SendModes sendModes(uint idCloudSociete, uint idCloudSociete2, const QString& labMail, const QString& userMail,
    const QString& userMailPassword, bool sendUnderWay)
{
    SendModes modes;
    modes.mail = !sendUnderWay && !labMail.isEmpty() && !userMail.isEmpty() && !userMailPassword.isEmpty();
    modes.pdf = !sendUnderWay;
    // Comes last because it overrides the modes set above. The cloud stays offered while a send is
    // under way, whereas a manual contact then gets no mode at all.
    if (idCloudSociete != 0 && idCloudSociete2 != 0) {
        modes.cloud = true;
        modes.mail = false;
        modes.pdf = false;
    }
    return modes;
}

bool versionAllowed(float caseVersion, float receiverVersion)
{
    // The cast drops the decimals: a case of 5.9 may go to 5.0, but one of 6.0 may not go to 5.9.
    return int(caseVersion) <= int(receiverVersion);
}

QString versionRefusalText(float caseVersion, float receiverVersion)
{
    // Six significant digits hide the float rounding, so 5.1 does not print as 5.0999999.
    return tr("Envoi par le Cloud impossible: Le destinataire de votre commande utilise une version (%1) du logiciel "
              "Kelvorante™ plus ancienne que la votre (%2). Veuillez sélectionner un autre mode d'envoi. ")
        .arg(QString::number(double(receiverVersion), 'g', 6), QString::number(double(caseVersion), 'g', 6));
}

bool commentAccepted(const QString& text)
{
    // The size counts UTF-16 units, so a character outside the basic plane, such as an emoji,
    // takes two of the 200.
    return text.count(QLatin1Char('\n')) < 3 && text.size() <= CommentMaxChars;
}

QString validationPdfPath(const QString& folder, const QString& nom, const QString& prenom, const QDate& day)
{
    QString safeNom = nom;
    QString safePrenom = prenom;
    sanitizeFileName(safeNom);
    sanitizeFileName(safePrenom);
    // One arg call fills all three places together, so a "%2" inside a name is not taken for a
    // placeholder.
    const QString base = folder + QStringLiteral("/%1_%2_%3").arg(safeNom, safePrenom, day.toString(DateFormatDashed));
    QString path = base + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral(" (%1).pdf").arg(n);
    return path;
}

QString exportPdfProposal(const QString& folder, const QString& nom, const QString& prenom)
{
    // No suffix is added here; exportPdfPath completes the path finally chosen.
    QString name = nom + QLatin1Char(' ') + prenom;
    sanitizeFileName(name);
    return folder + QLatin1Char('/') + name;
}

QString exportPdfPath(const QString& chosen)
{
    if (QFileInfo(chosen).suffix().isEmpty())
        return chosen + QStringLiteral(".pdf");
    return chosen;
}

QString caseFileName(const QString& prenom, const QString& nom, const QDate& day)
{
    return prenom + QLatin1Char(' ') + nom + QLatin1Char(' ') + day.toString(Qt::TextDate);
}

bool isRealCloudId(uint id)
{
    // The large number is uint(-1), the same value as marketItem::NoLaboratory.
    return id != 0 && id != 4294967295u;
}

} // namespace SendRules
