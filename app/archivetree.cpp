/*
 * Reads the archive folders into entries for display and turns a chosen entry back into a file
 * path. tree walks person, month and file, while search walks all subfolders for matching PDF
 * names. Both store paths relative to root, which documentPath appends to root again, so the same
 * root has to be passed to all of them. Nothing is cached: each call reads the disk.
 */
#include "app/archivetree.h"

#include "dispatch/ui/printer.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace
{
constexpr QDir::Filters Folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
constexpr QDir::Filters PlainFiles = QDir::Files | QDir::NoSymLinks;

// A document still being painted (or left half-painted by a killed
// program) is no archive: it is never listed.
QStringList listed(const QString& folder, QDir::Filters filters)
{
    // Unsorted, because tree orders the children by their shown text afterwards.
    QStringList names = QDir(folder).entryList(filters, QDir::Unsorted);
    if (filters & QDir::Files)
        names.erase(std::remove_if(names.begin(), names.end(),
                        [](const QString& name) {
                            return name.endsWith(QLatin1String(ArchiveCopy::PaintingEnding));
                        }),
            names.end());
    return names;
}

// Compares by character code, so capitals come before small letters. Months fall in calendar order
// thanks to their two-digit prefix.
void sortByText(QList<ArchiveEntry>& entries)
{
    std::stable_sort(
        entries.begin(), entries.end(), [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.text < b.text; });
    for (ArchiveEntry& entry : entries)
        sortByText(entry.children);
}
} // namespace

namespace ArchiveTree
{

QString monthFolderText(const QString& name, const QLocale& locale)
{
    bool isNumber = false;
    const int month = name.toInt(&isNumber);
    // In an English locale "3" becomes "03 - Mar"; "0", "13" or a word is shown unchanged.
    if (!isNumber || month < 1 || month > 12)
        return name;
    return QStringLiteral("%1 - %2")
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(locale.monthName(month, QLocale::ShortFormat));
}

QList<ArchiveEntry> tree(const QString& root, const QLocale& locale)
{
    QList<ArchiveEntry> persons;
    for (const QString& person : listed(root, Folders)) {
        ArchiveEntry top;
        top.text = person;
        const QString personFolder = root + QLatin1Char('/') + person;
        if (person == QLatin1String("old")) {
            for (const QString& file : listed(personFolder, PlainFiles))
                top.children.append({ file, QStringLiteral("/old/") + file, {} });
        }
        for (const QString& month : listed(personFolder, Folders)) {
            ArchiveEntry monthEntry;
            monthEntry.text = monthFolderText(month, locale);
            // The path is built from the folder's real name, not from monthEntry.text, which may
            // differ from it.
            for (const QString& file : listed(personFolder + QLatin1Char('/') + month, PlainFiles))
                monthEntry.children.append(
                    { file, QLatin1Char('/') + person + QLatin1Char('/') + month + QLatin1Char('/') + file, {} });
            top.children.append(monthEntry);
        }
        sortByText(top.children);
        persons.append(top);
    }
    return persons;
}

QList<ArchiveEntry> search(const QString& root, const QString& filter)
{
    // Words are alternatives: one match is enough. An empty filter yields a single empty word,
    // which is skipped, so nothing is found.
    const QStringList words = filter.split(QLatin1Char(' '), Qt::KeepEmptyParts, Qt::CaseSensitive);
    QList<ArchiveEntry> found;
    QStringList names;
    QDirIterator it(root, { QStringLiteral("*.pdf") }, PlainFiles, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        for (const QString& word : words) {
            // A file name present in several folders is listed once, for the first one met.
            if (word.isEmpty() || names.contains(name))
                continue;
            if (name.contains(word, Qt::CaseInsensitive)) {
                // With root given without a trailing slash, the rest starts with "/", as the paths
                // from tree do.
                found.append({ name, path.mid(root.size()), {} });
                names << name;
            }
        }
    }
    return found;
}

QString documentPath(const QString& root, const QString& relativePath)
{
    if (relativePath.isEmpty())
        return QString();
    // Canonical paths have ".." and links resolved and are empty for a missing file. The added
    // slash in the prefix test keeps a sibling such as "archive2" from passing as part of
    // "archive".
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    const QFileInfo document(root + relativePath);
    const QString documentPath = document.canonicalFilePath();
    if (rootPath.isEmpty() || documentPath.isEmpty() || !document.isFile()
        || !documentPath.startsWith(rootPath + QLatin1Char('/')))
        return QString();
    return document.absoluteFilePath();
}

} // namespace ArchiveTree
