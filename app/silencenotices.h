#pragma once

#include "store/sql_tools.h"

#include <QString>
#include <QStringList>

// The banner's notices of work that the cloud's silence left undone ("Le
// cloud n'a pas répondu à temps : …"). They say what holds while the cloud is
// silent: once a check of the cloud answers after they were posted they are
// withdrawn, and at logout too (they were that user's). The window posts them
// here and withdraws what this hands back.
class SilenceNotices
{
public:
    // A notice told now, with the cloud's state as it is now; false when
    // there is nothing to show (empty, or shown already).
    bool note(const QString& text, SQL_tools::CloudState now);
    // One notice withdrawn by the work that posted it.
    void remove(const QString& text);
    // The cloud's state as seen now: the notices to withdraw, all of them
    // once the cloud answers after having been silent since a notice was
    // posted (a notice posted while the cloud still answered its checks, its
    // web test alone failing, waits for a silence and a new answer).
    QStringList follow(SQL_tools::CloudState now);
    // Every notice, to withdraw (logout).
    QStringList takeAll();
    bool isEmpty() const { return m_texts.isEmpty(); }
    QStringList texts() const { return m_texts; }

private:
    QStringList m_texts;
    bool m_silenceSeen = false;
};
