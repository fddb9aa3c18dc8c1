/*
 * Works out where an archive PDF goes, without creating any folder or file. The results of root
 * and personFolder are meant for filePath, which adds the user, the month and a time stamp. The
 * folders of the returned path may therefore not exist yet.
 */
#include "dispatch/archivepath.h"

#include "core/filename.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ArchivePath
{

QString root(const QString& setting)
{
    const QFileInfo info(setting);
    // Tested at each call: a folder that is gone or read-only gives the fallback below.
    if (!setting.isEmpty() && info.isDir() && info.isWritable())
        return setting;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/KELVORANTE/Archives");
}

QString personFolder(bool laboratory, const QString& nomSociete1, const QString& prenom, const QString& nom)
{
    QString first = laboratory ? nomSociete1 : prenom;
    QString second = laboratory ? QString() : nom;
    sanitizeFileName(first);
    sanitizeFileName(second);
    QString person = first + QLatin1Char(' ') + second;
    sanitizeFileName(person);
    // A laboratory has an empty second part, so the join leaves a trailing space that is trimmed
    // here.
    person = person.trimmed().normalized(QString::NormalizationForm_D);
    // A name that is no folder of its own would write beside or above the tree.
    if (person.isEmpty() || person == QLatin1String(".") || person == QLatin1String(".."))
        return laboratory ? QCoreApplication::translate("printer", "Utilisateur inconnu")
                          : QCoreApplication::translate("printer", "Patient inconnu");
    return person;
}

QString filePath(const QString& root, uint userId, const QString& person, const QDateTime& now, const QString& nom,
    const QString& prenom)
{
    // Only these two are cleaned here; person goes in as it stands and must already be one folder
    // name.
    QString cleanNom = nom;
    QString cleanPrenom = prenom;
    sanitizeFileName(cleanNom);
    sanitizeFileName(cleanPrenom);
    const QString folder = root + QLatin1Char('/') + QString::number(userId) + QLatin1Char('/') + person
        + QLatin1Char('/') + now.toString(QStringLiteral("yyyy-MM"));
    const QString stem = folder + QLatin1Char('/') + now.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"))
        + QLatin1Char(' ') + cleanNom + QLatin1Char('_') + cleanPrenom;
    QString path = stem + QStringLiteral(".pdf");
    // The stamp stops at the second, so two archivings within one second meet here.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral(" (%1).pdf").arg(n);
    return path;
}

} // namespace ArchivePath
