#pragma once

#include <QChar>
#include <QString>
#include <QVector>

// Whether a field that must be filled is: it holds at least one character
// that shows. A name of blanks (spaces, tabs, line breaks, no-break or wide
// spaces) or of invisible characters alone (zero-width spaces, direction
// marks) would be stored and listed as no name at all. The text itself is
// kept as typed. Every form's required name goes through this one check.
inline bool isFilledIn(const QString& typed)
{
    for (const uint c : typed.toUcs4())
        if (QChar::isPrint(c) && !QChar::isSpace(c))
            return true;
    return false;
}
