#pragma once

#include "store/backupreport.h"

#include <QString>

// The result boxes of the case backups, without widgets: what was saved
// (cases, archives), what was not, and where.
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

} // namespace BackupTexts
