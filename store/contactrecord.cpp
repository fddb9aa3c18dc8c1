/*
 * Maps a contact row to a ContactRecord by column position and builds the short text that
 * identifies a contact.
 */
#include "store/contactrecord.h"

#include "store/statementrunner.h"

#include <QDebug>
#include <QSqlRecord>
#include <QVariant>

ContactRecord ContactRecord::fromRecord(const QSqlRecord& r)
{
    ContactRecord c;
    // A short row is not read at all, so IdContact stays 0 and isNull() holds. A record without
    // fields passes unlogged.
    if (r.count() < ColumnCount) {
        if (!r.isEmpty())
            qDebug() << "ContactRecord : row with" << r.count() << "columns instead of" << ColumnCount;
        return c;
    }
    c.IdContact = r.value(0).toUInt();
    c.IdUser = r.value(1).toUInt();
    c.contactIdCloud = r.value(2).toUInt();
    c.contactName = r.value(3).toString();
    c.contactCplName = r.value(4).toString();
    c.contactZip = r.value(5).toString();
    c.contactCity = r.value(6).toString();
    c.contactPhone = r.value(7).toString();
    c.email = r.value(8).toString();
    c.contactDateLastUse = kvUtcDateTime(r.value(9));
    c.adresse = r.value(10).toString();
    return c;
}

QString ContactRecord::colString() const
{
    // The name goes last because it may hold ";" itself: ids 12 and 5 with "A;B" give "12;5;A;B".
    return QString::number(contactIdCloud) + QLatin1Char(';') + QString::number(IdContact) + QLatin1Char(';')
        + contactName;
}
