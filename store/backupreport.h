#pragma once

#include <QString>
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

// What a restore of a backup brought back and what it did not, so that the
// text shown afterwards tells both.
struct RestoreReport {
    // Cases added to the user's list.
    int cases = 0;
    // Cases left out: of a newer major version, or unreadable (a damaged line
    // or spectral block).
    int newer = 0;
    int unreadable = 0;
    // The archive copy beside the file: none (or empty), put back whole into
    // the user's archive folder, or not whole.
    enum class Archive { None, Restored, NotWhole };
    Archive archive = Archive::None;
    // Where the archive copy is, for what could not be put back.
    QString archiveCopy;

    bool leftOut() const { return newer > 0 || unreadable > 0 || archive == Archive::NotWhole; }
};
