#pragma once

#include <QString>

#include <functional>

// Opens a file the program has just saved (a PDF) with the desktop's opener,
// without waiting for it. Once the opener has told that no program opened it,
// a box says that the file is saved, where, and that nothing could open it:
// the work is not lost, and the person can find it.
void openSavedFile(const QString& path);
// The same with the caller's own box: notOpened runs on the GUI thread once
// the opener has told that it could not open the file. It must not rely on
// the window that asked, which may have gone by then.
void openFileOrTell(const QString& path, std::function<void()> notOpened);
