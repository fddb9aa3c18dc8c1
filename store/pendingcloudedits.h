#pragma once

#include <QList>
#include <QString>

// Edits kept on this computer that the cloud has not taken yet, one settings
// key per kind of edit. Its value names the cloud ids of the companies whose
// edit waits, "12,15" (an older program wrote a single id, read the same):
// several companies' programs may share one settings store, and each sends
// and takes away only its own company's entry.
//
// Safe from any thread. A mark counts its makings in this run, so that a
// send takes away only the mark it saw, never one made again meanwhile.
class SQL_tools;

class PendingCloudEdits
{
public:
    explicit PendingCloudEdits(const QString& settingKey);

    // Marks the company (id 0 is nobody: nothing happens).
    void mark(uint idSocieteCloud) const;
    // The marked companies, in marking order.
    QList<uint> marked() const;
    bool isMarked(uint idSocieteCloud) const;
    // The company's marking count now, to hand back to clearIfUnchanged.
    quint64 serial(uint idSocieteCloud) const;
    // Takes the company's entry away unless it was marked again since serial
    // was read; the other companies' entries stay.
    void clearIfUnchanged(uint idSocieteCloud, quint64 serial) const;
    // This computer's company (the local company row's cloud id) when it is
    // marked, else 0: another company's mark is its own program's to send.
    // ran is false when the local row could not be read.
    uint markedOwn(SQL_tools* tools, bool* ran) const;

    // While held (by a window's road that sends the edit itself), the send
    // after a check leaves this kind alone.
    void hold(bool held) const;
    bool isHeld() const;

private:
    QString m_key;
};
