#pragma once

#include <QString>

// Whether a field that must be filled is: it holds something other than white
// space. A name of blanks would be stored and listed as no name at all. The
// text itself is kept as typed.
inline bool isFilledIn(const QString& typed)
{
    return !typed.trimmed().isEmpty();
}
