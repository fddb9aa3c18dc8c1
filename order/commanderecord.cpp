/*
 * Keeps an order as a list of strings and converts it at two levels: the list to stored bytes, and
 * single items to their ";" parts. The bytes are a 32-bit item count, then for each item a 32-bit
 * length in bytes and its UTF-16 text, all big-endian. toBytes lets QDataStream write this layout
 * and fromBytes reads it by hand, so the two must stay in step. The separator has no escape form,
 * so free text goes through cleanText before joinParts.
 */
#include "order/commanderecord.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QtEndian>

namespace
{

const QChar PartSeparator = QLatin1Char(';');
// The length QDataStream writes for a null string; no text bytes follow it.
constexpr quint32 NullStringMarker = 0xFFFFFFFFu;

// The caller must first check that four bytes remain at p.
quint32 readUInt32(const uchar* p)
{
    return qFromBigEndian<quint32>(p);
}

} // namespace

// formItems must not start with the kind, or every item would move by one place; the order
// structs' toStringList already includes it.
CommandeRecord CommandeRecord::compose(Kind kind, const QStringList& formItems)
{
    QStringList items;
    items.reserve(formItems.size() + 1);
    items << QString::number(static_cast<int>(kind));
    items << formItems;
    return CommandeRecord(items);
}

// Reads the stored list by hand: every count and length is checked against the bytes that
// are really there before anything is allocated, so damaged bytes cannot make us reserve
// gigabytes or read past the end.
CommandeRecord CommandeRecord::fromBytes(const QByteArray& bytes, bool* ok)
{
    // Set first, so that empty bytes count as a valid empty order; only fail turns it to false.
    if (ok)
        *ok = true;
    if (bytes.isEmpty())
        return {};

    const auto fail = [&](const char* why) {
        qDebug().noquote() << QStringLiteral("Commande : stored order rejected (%1, %2 bytes)")
                                  .arg(QLatin1String(why))
                                  .arg(bytes.size());
        if (ok)
            *ok = false;
        return CommandeRecord();
    };

    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    if (size < 4)
        return fail("too short");
    const quint32 count = readUInt32(data);
    pos = 4;
    // Each item takes at least its 4-byte length.
    if (count > static_cast<quint32>((size - pos) / 4))
        return fail("item count beyond the data");

    QStringList items;
    // The count is already bounded by the data: 12 bytes leave 8 after the count, so at most 2
    // items get here.
    items.reserve(static_cast<int>(count));
    for (quint32 i = 0; i < count; ++i) {
        if (size - pos < 4)
            return fail("truncated item length");
        const quint32 length = readUInt32(data + pos);
        pos += 4;
        // Must come before the parity check, which would reject the marker as an odd length.
        if (length == NullStringMarker) {
            items << QString();
            continue;
        }
        // The length counts bytes and each UTF-16 unit takes two, so "Ab" has length 4.
        if (length % 2 != 0)
            return fail("odd item length");
        if (length > static_cast<quint64>(size - pos))
            return fail("item beyond the data");
        QString text(static_cast<int>(length / 2), Qt::Uninitialized);
        for (int c = 0; c < text.size(); ++c)
            text[c] = QChar(qFromBigEndian<quint16>(data + pos + 2 * c));
        pos += length;
        items << text;
    }
    // Extra bytes are only logged: the record is still returned and *ok stays true.
    if (pos != size)
        qDebug().noquote() << QStringLiteral("Commande : %1 trailing bytes ignored").arg(size - pos);
    return CommandeRecord(items);
}

QByteArray CommandeRecord::toBytes() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The stored layout is Qt 5's; pin it so a newer stream default cannot change it.
    stream.setVersion(QDataStream::Qt_5_0);
    QStringList items = m_items;
    // The forms never store a null string: an empty text has length 0.
    for (QString& item : items) {
        // An empty Latin-1 string is not null, so the stream writes length 0 instead of the null
        // marker.
        if (item.isNull())
            item = QLatin1String("");
    }
    stream << items;
    return bytes;
}

int CommandeRecord::kind() const
{
    if (m_items.isEmpty())
        return NoOrder;
    return m_items.first().toInt();
}

bool CommandeRecord::isFixed() const
{
    const int k = kind();
    return k == FixedComplete || k == FixedMinimum;
}

bool CommandeRecord::isRemovable() const
{
    const int k = kind();
    return k == RemovableComplete || k == RemovableMinimum;
}

bool CommandeRecord::isComplete() const
{
    const int k = kind();
    return k == FixedComplete || k == RemovableComplete;
}

bool CommandeRecord::hasAllFormItems() const
{
    // The 1 stands for item 0: a fixed record needs at least 13 items, a removable one 11. Longer
    // lists pass too.
    if (isFixed())
        return m_items.size() >= 1 + FixedItemCount;
    if (isRemovable())
        return m_items.size() >= 1 + RemovableItemCount;
    return false;
}

QString CommandeRecord::cleanText(const QString& text)
{
    QString cleaned = text;
    // Separators are removed, not replaced: "a;b" becomes "ab".
    cleaned.remove(PartSeparator);
    return cleaned;
}

QString CommandeRecord::choice(int index, const QString& otherText)
{
    if (index < 0)
        return QStringLiteral("-1;") + cleanText(otherText);
    return QString::number(index) + QStringLiteral(";0");
}

QString CommandeRecord::joinParts(const QStringList& parts)
{
    return parts.join(PartSeparator);
}

QString CommandeRecord::part(const QString& item, int index)
{
    // value() gives an empty string for an index outside the parts: part 2 of "1;0;14" is "14",
    // part 3 is empty.
    return item.split(PartSeparator).value(index);
}

int CommandeRecord::numberPart(const QString& item, int index)
{
    return part(item, index).toInt();
}
