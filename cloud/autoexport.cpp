/*
 * Turns the company's preference text into switches, builds the names of the export zip and of the
 * case file, and runs the export over a list of cases. The functions share no state: the caller
 * passes in the folder, the names and the callbacks that do the accepting and exporting. exportAll
 * counts successes and stops at the first failure, and writeZip either leaves a complete archive
 * or returns false.
 */
#include "cloud/autoexport.h"

#include "core/filename.h"
#include "core/logtext.h"
#include "settings/preferencesrecord.h"
#include "store/prosthesistpreferences.h"

#include <JlCompress.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AutoExport
{

namespace
{
const QString Needed = QStringLiteral("needed");

// sanitizeFileName edits its argument in place, so the copy taken here leaves the caller's text
// alone.
QString cleaned(QString part)
{
    sanitizeFileName(part);
    return part;
}
} // namespace

Preferences Preferences::fromText(const QString& text)
{
    Preferences p;
    p.ficheAuto = ProsthesistPreferences::hasPair(text, QStringLiteral("prefFicheAuto"), Needed);
    p.autoAccept = ProsthesistPreferences::hasPair(text, QStringLiteral("prefAutoAccept"), Needed);
    p.withPatientName = ProsthesistPreferences::hasPair(text, QStringLiteral("prefFicheAutoName"), Needed);
    p.folder = PreferencesRecord::valueOf(text, QStringLiteral("prefAutoAcceptFolder"));
    return p;
}

QString zipPath(const QString& folder, QString company, QString prenom, QString nom, QString orderNumber)
{
    // The three-argument arg() replaces all markers in one pass, so a "%2" inside a company name
    // stays as it is.
    const QString name
        = QStringLiteral("%1 - %2 - %3.zip")
              .arg(cleaned(company), cleaned(prenom) + QLatin1Char(' ') + cleaned(nom), cleaned(orderNumber));
    return QDir(folder).filePath(name);
}

QPair<QString, QString> caseFileNames(const QString& nom, const QString& prenom, uint idCloudFiche, bool withName)
{
    if (withName)
        return { nom, prenom };
    return { QString::number(idCloudFiche), QString() };
}

bool writeZip(const QString& zipFile, const QStringList& files)
{
    // All files are checked before the archive is opened, so a missing one leaves an existing zip
    // untouched.
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile()) {
            qWarning().noquote() << "AutoExport : missing file" << logExcerpt(file, MaxLoggedTextChars);
            return false;
        }
    }
    if (JlCompress::compressFiles(zipFile, files))
        return true;
    QFile::remove(zipFile);
    return false;
}

int progressBefore(int k, int n)
{
    if (n <= 0)
        return 0;
    // Computed in double to keep the fraction until the end: case 4 of 8 gives 3 x 12.5 = 37.5, so
    // 37, and case 1 gives 0.
    return int(double(k - 1) * (100.0 / double(n)));
}

RunResult exportAll(const QList<QPair<uint, uint>>& cases, const std::function<void(int k, int n)>& announce,
    const std::function<bool(uint idFiche, uint idCloudFiche)>& exportOne)
{
    RunResult result;
    const int n = cases.size();
    for (int k = 1; k <= n; ++k) {
        // announce may be empty, but exportOne is called without a check and must be set. With no
        // cases the result is 0 exported and complete.
        if (announce)
            announce(k, n);
        if (!exportOne(cases.at(k - 1).first, cases.at(k - 1).second)) {
            result.complete = false;
            break;
        }
        ++result.exported;
    }
    return result;
}

} // namespace AutoExport
