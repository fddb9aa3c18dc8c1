/*
 * Builds the names and folders under which exported files and archives are kept.
 */
#include "store/exportnames.h"

#include "core/config.h"
#include "core/constants.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString kvCleanExportName(const QString& name, const QString& fallback)
{
    static const QRegularExpression dropped(
        QStringLiteral("[^a-zA-Z\\s]"), QRegularExpression::UseUnicodePropertiesOption);
    // Decomposition must come before the removal: "é" becomes "e" plus an accent, and only the
    // accent is dropped, so "Zoé-2" gives "Zoe".
    QString cleaned = name.normalized(QString::NormalizationForm_D);
    cleaned.remove(dropped);
    // Trimming serves the test only; blanks around a kept name stay.
    return cleaned.trimmed().isEmpty() ? fallback : cleaned;
}

QString kvExportDateText(const QDateTime& localTime)
{
    return localTime.toString(QStringLiteral("yyyy.MM.dd h-mm"));
}

QString kvFreePath(const QString& stem, const QString& tail)
{
    QString candidate = stem + tail;
    // Bounded: past that the server's own refusal of an existing file answers.
    for (int n = 2; n < 1000 && QFileInfo::exists(candidate); ++n)
        candidate = stem + QStringLiteral(" (%1)").arg(n) + tail;
    // After " (999)" the search ends and that name is returned unchecked.
    return candidate;
}

QString kvArchiveFolder()
{
    const QString stored = KvConfig::getString(KvConfig::Key::ArchivePath);
    if (!stored.isEmpty()) {
        const QFileInfo info(stored);
        if (info.isDir() && info.isWritable())
            return stored;
    }
    return DocumentsBaseDir() + QStringLiteral("Archives/");
}

QString kvUserArchiveFolder(uint idCloudUser)
{
    // filePath() adds the separator when the stored folder has none at its end.
    return QDir(kvArchiveFolder()).filePath(QString::number(idCloudUser));
}
