#pragma once

#include <QList>

// The cloud sends on this computer that began publishing a case to its
// laboratory and whose landing is not known yet. A send marks its case just
// before it publishes it and clears the mark once the local case took the
// send or the cloud case was withdrawn; a mark left (the send given up, the
// program ended meanwhile) is settled by the next check that answers
// (CloudExchange::settleSendsUnderWay). Until then the case leaves by no
// other road (mail, PDF). Kept in the settings, so that a mark survives a
// restart; keyed by the sending company, as data folders of several
// companies may share one settings file. Any thread.
namespace SendMarks
{
void add(uint idCloudSociete, uint idFiche);
void remove(uint idCloudSociete, uint idFiche);
bool contains(uint idCloudSociete, uint idFiche);
// The marked cases of one company, in the order they were marked.
QList<uint> of(uint idCloudSociete);
} // namespace SendMarks
