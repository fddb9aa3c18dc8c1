/*
 * Translates list choices and strength codes between their values and the text of one order item,
 * using CommandeRecord for the part format.
 */
#include "order/listchoice.h"

#include "order/commanderecord.h"

QString ListChoice::toItem() const
{
    return CommandeRecord::choice(index, text);
}

std::optional<ListChoice> ListChoice::fromItem(const QString& item, int count)
{
    // Tested before the number, because the range check below refuses negative indexes.
    if (CommandeRecord::part(item, 0) == QLatin1String("-1"))
        return other(CommandeRecord::part(item, 1));
    const int index = CommandeRecord::numberPart(item, 0);
    // With count 4, indexes 0 to 2 pass; 3 is the free-text entry.
    if (index < 0 || index >= count - 1)
        return std::nullopt;
    return ListChoice { index, QString() };
}

int StrengthRow::fromItem(const QString& item)
{
    if (item == QLatin1String("1"))
        return 1;
    if (item == QLatin1String("2"))
        return 2;
    if (item == QLatin1String("3"))
        return 3;
    return 0;
}
