/*
 * Keeps a set of id pairs as one settings text such as "3:41,3:57". Nothing is cached: each public
 * function takes the mutex and reads the list afresh, and add() and remove() write it back only
 * when it changed.
 */
#include "store/sendmarks.h"

#include "core/config.h"

#include <QMutex>
#include <QStringList>

namespace
{
// One read-modify-write of the list at a time in this process.
QMutex& marksMutex()
{
    static QMutex mutex;
    return mutex;
}

QString entry(uint idCloudSociete, uint idFiche)
{
    return QStringLiteral("%1:%2").arg(idCloudSociete).arg(idFiche);
}

// Takes no lock itself: the caller holds marksMutex across this and the store() that follows, or a
// change made in between would be lost. Empty text gives no entries.
QStringList stored()
{
    return KvConfig::getString(KvConfig::Key::SendsUnderWay).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void store(const QStringList& entries)
{
    if (entries.isEmpty())
        KvConfig::remove(KvConfig::Key::SendsUnderWay);
    else
        KvConfig::set(KvConfig::Key::SendsUnderWay, entries.join(QLatin1Char(',')));
}
} // namespace

namespace SendMarks
{
void add(uint idCloudSociete, uint idFiche)
{
    QMutexLocker lock(&marksMutex());
    QStringList entries = stored();
    if (entries.contains(entry(idCloudSociete, idFiche)))
        return;
    entries << entry(idCloudSociete, idFiche);
    store(entries);
}

void remove(uint idCloudSociete, uint idFiche)
{
    QMutexLocker lock(&marksMutex());
    QStringList entries = stored();
    if (entries.removeAll(entry(idCloudSociete, idFiche)) > 0)
        store(entries);
}

bool contains(uint idCloudSociete, uint idFiche)
{
    QMutexLocker lock(&marksMutex());
    return stored().contains(entry(idCloudSociete, idFiche));
}

QList<uint> of(uint idCloudSociete)
{
    QMutexLocker lock(&marksMutex());
    QList<uint> ids;
    // The colon belongs to the prefix so that company 1 does not match the entries of company 12:
    // "12:7" does not start with "1:".
    const QString prefix = QString::number(idCloudSociete) + QLatin1Char(':');
    for (const QString& e : stored()) {
        bool ok = false;
        // ok stays false for another company's entry and for a second half that is not a number,
        // so both are passed over.
        const uint id = e.startsWith(prefix) ? e.mid(prefix.size()).toUInt(&ok) : 0;
        if (ok && id != 0)
            ids << id;
    }
    return ids;
}
} // namespace SendMarks
