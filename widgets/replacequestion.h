#pragma once

#include <QString>

// A save dialog asks before it returns the name of a file that is there, but
// a suffix added afterwards ("rapport" becoming "rapport.pdf") names another
// file, which nobody was asked about. True when path may be written: it is
// the name the dialog returned (chosen), nothing is there yet, or the user
// agrees, in a box titled title, to replace it.
bool mayReplaceFile(const QString& title, const QString& chosen, const QString& path);
