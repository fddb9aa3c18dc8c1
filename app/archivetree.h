#pragma once

#include <QList>
#include <QLocale>
#include <QString>

// One entry of the archive list: a folder (no path) or a document, with its
// path relative to the user's archive root ("/person/2021-03/file.pdf").
struct ArchiveEntry {
    QString text;
    QString relativePath;
    QList<ArchiveEntry> children;
};

namespace ArchiveTree
{

// The text of a month folder: "03 - <short month name>" for a name that reads
// as a whole number from 1 to 12, else the name itself.
QString monthFolderText(const QString& name, const QLocale& locale);

// The tree under root: one entry per person folder (in listing order), under
// it its month folders and their files; "old" holds its files directly. The
// children of each person are sorted by text at every depth. Links are not
// followed, so nothing outside root is listed.
QList<ArchiveEntry> tree(const QString& root, const QLocale& locale);

// The PDF documents anywhere under root whose name holds one of the words of
// filter (split at blanks, empty words ignored, case ignored); a name already
// listed is not listed again.
QList<ArchiveEntry> search(const QString& root, const QString& filter);

// The absolute path of a listed document, or empty when it does not lie
// under root (a folder entry, or a path that leads elsewhere).
QString documentPath(const QString& root, const QString& relativePath);

} // namespace ArchiveTree
