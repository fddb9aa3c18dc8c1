#pragma once

#include <QRegExp>
#include <QString>

// Makes a text usable as a file name: the nine characters that file systems
// refuse become "_", then the surrounding blanks go. Header-only so that the
// PDF writers can use it without linking the application library.
inline void sanitizeFileName(QString& name)
{
    static const QRegExp forbidden(
        QStringLiteral("[") + QRegExp::escape(QStringLiteral("\\/:*?\"<>|")) + QStringLiteral("]"));
    name.replace(forbidden, QStringLiteral("_"));
    name = name.trimmed();
}
