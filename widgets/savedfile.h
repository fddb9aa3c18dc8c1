#pragma once

#include <QString>

// Opens a file the program has just saved (a PDF) with the desktop's opener.
// When no program opens it, a box says that the file is saved, where, and that
// nothing could open it: the work is not lost, and the person can find it.
// Returns whether it was opened.
bool openSavedFile(const QString& path);
