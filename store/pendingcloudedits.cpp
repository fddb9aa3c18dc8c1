/*
 * Keeps, per settings key, the list of company ids that wait, and beside it in memory a marking
 * count per company and a hold count per key. One mutex shared by all instances covers both, so
 * each read-modify-write of the list is a single step within the process. A sender reads serial()
 * before it sends and hands that number to clearIfUnchanged() afterwards. The counts start at zero
 * in each run, while the list outlives it.
 */
#include "store/pendingcloudedits.h"

#include "store/sql_tools.h"

#include "core/config.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStringList>

#include <memory>

namespace
{
struct Marks {
    QMutex mutex;
    // Per settings key: the marking count of each company in this run.
    QHash<QString, QHash<uint, quint64>> serials;
    // Holds per settings key, counted so that overlapping holds add up: the key is free again when
    // the last one is released.
    QHash<QString, int> holds;
};

Marks& marks()
{
    static Marks all;
    return all;
}

// The ids stored under key, in order, each once; anything that is not an id
// is left out.
QList<uint> readIds(const QString& key)
{
    const std::unique_ptr<QSettings> settings = KvConfig::openSettings();
    const QVariant stored = settings->value(key);
    // QSettings returns an unquoted comma list from an INI file as a string list, and a quoted
    // list or single number as one value. Both forms end up as the same parts.
    const QStringList parts = stored.type() == QVariant::StringList
        ? stored.toStringList()
        : stored.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<uint> ids;
    for (const QString& part : parts) {
        bool ok = false;
        // ok is false for text, a negative number or one too large, so "12,x,0,15,12" gives 12 and
        // 15.
        const uint id = part.trimmed().toUInt(&ok);
        if (ok && id != 0 && !ids.contains(id))
            ids << id;
    }
    return ids;
}

void writeIds(const QString& key, const QList<uint>& ids)
{
    const std::unique_ptr<QSettings> settings = KvConfig::openSettings();
    if (ids.isEmpty()) {
        settings->remove(key);
        return;
    }
    // A single id is written as before, so that an older program reads it.
    if (ids.size() == 1) {
        settings->setValue(key, ids.first());
        return;
    }
    QStringList parts;
    for (uint id : ids)
        parts << QString::number(id);
    settings->setValue(key, parts.join(QLatin1Char(',')));
}
} // namespace

PendingCloudEdits::PendingCloudEdits(const QString& settingKey)
    : m_key(settingKey)
{
}

void PendingCloudEdits::mark(uint idSocieteCloud) const
{
    if (idSocieteCloud == 0)
        return;
    QMutexLocker lock(&marks().mutex);
    // Counted even when the id is already listed, because this is what tells a sender of a newer
    // edit. If it read 3 and a mark makes it 4, clearIfUnchanged with 3 leaves the entry.
    ++marks().serials[m_key][idSocieteCloud];
    QList<uint> ids = readIds(m_key);
    if (!ids.contains(idSocieteCloud)) {
        ids << idSocieteCloud;
        writeIds(m_key, ids);
    }
}

QList<uint> PendingCloudEdits::marked() const
{
    QMutexLocker lock(&marks().mutex);
    return readIds(m_key);
}

bool PendingCloudEdits::isMarked(uint idSocieteCloud) const
{
    // marked() takes the mutex, which is not recursive, so this must not be called with the lock
    // held.
    return idSocieteCloud != 0 && marked().contains(idSocieteCloud);
}

quint64 PendingCloudEdits::serial(uint idSocieteCloud) const
{
    QMutexLocker lock(&marks().mutex);
    return marks().serials.value(m_key).value(idSocieteCloud);
}

void PendingCloudEdits::clearIfUnchanged(uint idSocieteCloud, quint64 serial) const
{
    QMutexLocker lock(&marks().mutex);
    // A company not marked in this run counts 0, the same as serial() returned for it, so an entry
    // left by an earlier run can be cleared too.
    if (marks().serials.value(m_key).value(idSocieteCloud) != serial)
        return;
    QList<uint> ids = readIds(m_key);
    if (ids.removeAll(idSocieteCloud) > 0)
        writeIds(m_key, ids);
}

uint PendingCloudEdits::markedOwn(SQL_tools* tools, bool* ran) const
{
    *ran = true;
    // With nothing marked the local row is not looked up, and ran stays true.
    if (marked().isEmpty())
        return 0;
    const uint own = tools->localSocieteCloudId(ran);
    return *ran && isMarked(own) ? own : 0;
}

void PendingCloudEdits::hold(bool held) const
{
    QMutexLocker lock(&marks().mutex);
    // A new key starts at 0. Each hold(true) needs its own hold(false), or isHeld() stays true for
    // the rest of the run.
    marks().holds[m_key] += held ? 1 : -1;
}

bool PendingCloudEdits::isHeld() const
{
    QMutexLocker lock(&marks().mutex);
    return marks().holds.value(m_key) > 0;
}
