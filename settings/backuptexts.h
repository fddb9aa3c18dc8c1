#pragma once

#include "store/backupreport.h"

#include <QString>

// The result boxes of the case backups and restores, without widgets: what
// was saved or restored (cases, archives), what was not, and where.
namespace BackupTexts
{

struct Box {
    QString title;
    QString text;
};

// The box after a save. everyUser: the complete save (into folder +
// "/Saves/Complete/"), else the user's own (folder + "/SavesUnit/"). saved
// and report are what the record store returned. A save that left something
// out is never titled a success.
Box saveResult(bool everyUser, bool saved, const BackupReport& report, const QString& folder);

// The box after a restore that the record store took (a file it refused has
// its own notice): the cases and the archive that came back, those that did
// not and why, and where an archive copy not put back whole still is. A
// restore that left something out is never told as a success.
Box restoreResult(const RestoreReport& report);

} // namespace BackupTexts
