#pragma once

#include <QStringList>

// What a save of the local cases did, user by user, so that the text shown
// afterwards says what was saved and what was not. Users are named as a
// person reads them: first name, blank, name.
struct BackupReport {
    // Users whose case file was written (with the archive copy beside it).
    QStringList users;
    // Cases in the files written.
    int cases = 0;
    // Users whose archive was copied whole beside their case file.
    QStringList archives;
    // Users with an archive that could not be copied whole.
    QStringList archivesMissed;
    // Users with something to save whose case file could not be written.
    QStringList usersMissed;
    // No user had a local case or an archive: nothing was written.
    bool nothingToSave = false;

    bool leftOut() const { return !archivesMissed.isEmpty() || !usersMissed.isEmpty(); }
};
