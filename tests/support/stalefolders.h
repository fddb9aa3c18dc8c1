#pragma once

#include <QString>

// Temporary folders of the test support library carry the id of the process
// that made them ("owner.pid"), so that the next test program can remove
// those left behind by a program that was killed.
void kvMarkFolderOwner(const QString& folder);
// Removes the folders of base matching pattern ("kvdb-*") that belong to this
// user and whose owner process is gone.
void kvRemoveStaleFolders(const QString& base, const QString& pattern);
