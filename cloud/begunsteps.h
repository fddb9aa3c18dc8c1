#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// The ships and finishes that this computer began (from the case's editor,
// the deadlines' list or the automatic export), kept owner-only in the data
// folder ("StepsBegun.txt") from before their cloud statement until their end
// is known here. A statement cut by the close or by its time-out may land on
// the cloud later: the refresh then completes the step whole, as its road
// would have (its archive written once, the order row, a finished case's
// objects, then the local copy), or drops the record when the statement did
// not land. A copy with no record was shipped or finished elsewhere, never here.
struct BegunStep {
    enum class Kind { Ship, Finish };
    Kind kind = Kind::Ship;
    uint idFiche = 0;      // the local case
    uint idCloudFiche = 0; // its cloud case
    uint idCloudUser = 0;  // the cloud user whose road began it
    // When the road wrote the step (the order row's date of a ship, the
    // cloud row's date_modif) and, for a ship, the delivery date it writes.
    QDateTime when;
    QDateTime deliver;
    // The case's archive stands in the tree: a completion writes no second one.
    bool archived = false;

    bool operator==(const BegunStep& other) const;
};

namespace BegunSteps
{
// The file, in the data folder.
QString path();
// Keeps step (replacing one of the same local case): false when it could not
// be kept, and then the step must not begin. Any thread.
bool begin(const BegunStep& step);
// The step of local case idFiche has its archive in the tree.
bool markArchived(uint idFiche);
// The step of local case idFiche has ended here: its record goes.
bool end(uint idFiche);
// The steps of the cloud user idCloudUser (and those that knew no user),
// oldest first; all with 0. *readable false (the list empty) when the file
// could not be read: nothing may then be taken as a step not begun here.
QList<BegunStep> of(uint idCloudUser, bool* readable = nullptr);
// The step of local case idFiche, when one is kept.
bool find(uint idFiche, BegunStep* step = nullptr);
// Why the file could not be read at its last reading, for the person: its
// path and what is wrong with it (another account's, a link, too large...);
// empty when it was read (or was not there).
QString problem();

// One record as a line of the file, and back (false for a malformed line).
QByteArray toLine(const BegunStep& step);
bool fromLine(const QByteArray& line, BegunStep* step);
} // namespace BegunSteps
