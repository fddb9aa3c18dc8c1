#pragma once

#include <QDateTime>
#include <QString>

// Where the archive copies of the order documents go: one PDF per archiving under
// root/user/person/yyyy-MM/.
namespace ArchivePath
{

// The "archivePath" setting when it names a writable folder, else the data folder's
// "Archives" under the Documents location.
QString root(const QString& setting);

// The person folder: for a laboratory the sending company's name as the case
// stores it (one folder per practice, whatever the cloud answers), else the
// patient; cleaned for the file system, decomposed (NFD); "Utilisateur
// inconnu" / "Patient inconnu" when nothing usable is left ("." and ".."
// included).
QString personFolder(bool laboratory, const QString& nomSociete1, const QString& prenom, const QString& nom);

// root/userId/person/month/stamp nom_prenom.pdf at `now`; a file already there keeps it and
// the new one takes " (2)", " (3)"... before ".pdf".
QString filePath(const QString& root, uint userId, const QString& person, const QDateTime& now, const QString& nom,
    const QString& prenom);

} // namespace ArchivePath
