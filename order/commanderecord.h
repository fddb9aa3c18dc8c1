#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The prosthesis order of a case: item 0 is the kind (which form, which version),
// the following items are the form's values. Stored in the case column typeCommande
// as a QDataStream-serialised QStringList (Qt 5 layout, big-endian, no header).
class CommandeRecord
{
public:
    enum Kind {
        NoOrder = -1, // read only: a case without an order
        FixedComplete = 1,
        FixedMinimum = 11,
        RemovableComplete = 2,
        RemovableMinimum = 22,
    };

    // Items each form writes after item 0.
    static constexpr int RemovableItemCount = 10;
    static constexpr int FixedItemCount = 12;

    CommandeRecord() = default;
    explicit CommandeRecord(const QStringList& items)
        : m_items(items)
    {
    }

    // A record of the given kind followed by the form's items.
    static CommandeRecord compose(Kind kind, const QStringList& formItems);

    // Decodes stored bytes. Empty bytes, a list without items and damaged bytes give an
    // empty record (damage is logged); *ok tells damage apart from a plain empty order.
    static CommandeRecord fromBytes(const QByteArray& bytes, bool* ok = nullptr);
    QByteArray toBytes() const;

    bool isEmpty() const { return m_items.isEmpty(); }
    const QStringList& items() const { return m_items; }
    // Items after item 0.
    QStringList formItems() const { return m_items.mid(1); }

    // Item 0 as a whole decimal number: -1 for an empty record, 0 when it is not a number.
    int kind() const;
    bool isFixed() const;
    bool isRemovable() const;
    bool isComplete() const;
    // Whether the record carries at least every item its form writes.
    bool hasAllFormItems() const;

    bool operator==(const CommandeRecord& other) const { return m_items == other.m_items; }
    bool operator!=(const CommandeRecord& other) const { return !(*this == other); }

    // Item conventions shared by both forms.
    static QString flag(bool ticked) { return ticked ? QStringLiteral("1") : QStringLiteral("0"); }
    // A free text bound for an item of several parts never carries the separator.
    static QString cleanText(const QString& text);
    // A list choice whose last entry is "Autres...": "index;0" for an ordinary entry,
    // "-1;" + the typed text for the last one.
    static QString choice(int index, const QString& otherText = QString());
    static QString joinParts(const QStringList& parts);
    // Part `index` of an item ("" when missing) and the same as a number (0 when not one).
    static QString part(const QString& item, int index);
    static int numberPart(const QString& item, int index);

private:
    QStringList m_items;
};
