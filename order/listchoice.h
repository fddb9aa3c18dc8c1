#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A list whose last entry is "Autres...": either an ordinary entry (its index) or
// the free text typed into the last entry (index -1).
struct ListChoice {
    int index = 0;
    QString text; // the free text when index is -1

    static ListChoice other(const QString& text = QString()) { return { -1, text }; }
    bool isOther() const { return index < 0; }

    // "index;0" or "-1;" + the text without its separators.
    QString toItem() const;
    // The choice an item names in a list of `count` entries, the last one being the free
    // text. "-1" takes the second part as the text; an index that is not a number reads
    // as 0. An index outside the ordinary entries names nothing (nullopt): the list is
    // left as it is.
    static std::optional<ListChoice> fromItem(const QString& item, int count);

    bool operator==(const ListChoice& o) const { return index == o.index && (index >= 0 || text == o.text); }
    bool operator!=(const ListChoice& o) const { return !(*this == o); }
};

// A row of three boxes of which at most one is ticked: 0 none, 1 weak, 2 medium, 3 strong.
namespace StrengthRow
{
// The code of a stored item: "1", "2" or "3" exactly, anything else 0.
int fromItem(const QString& item);
}
