/*
 * Converts the fixed prosthesis values to and from the thirteen items of their record and checks
 * that the required ones are filled. Both directions rely on the same item order. The stored type
 * also governs the alloy: reading keeps the alloy item only beside certain types. A choice that
 * cannot be read leaves the caller's earlier value in place.
 */
#include "order/conjointeorder.h"

#include "order/commanderecord.h"

using CR = CommandeRecord;

namespace
{

// An ordinary entry is enough by itself; a free entry needs at least one character.
bool hasText(const ListChoice& c)
{
    return !c.isOther() || !c.text.isEmpty();
}

void readChoice(const QString& item, int count, ListChoice* choice)
{
    if (const auto c = ListChoice::fromItem(item, count))
        *choice = *c;
    // Also shortens a text kept because the item named no choice.
    choice->text.truncate(ConjointeOrder::StoredFreeTextLimit);
}

} // namespace

QStringList ConjointeOrder::toStringList() const
{
    // Without implants the bar and the abutment are written as 0, whatever their fields hold.
    const QString implantItem = implants ? CR::joinParts({ QStringLiteral("1"), CR::flag(bar), CR::flag(abutment) })
                                         : QStringLiteral("0;0;0");
    return {
        QString::number(complete ? CR::FixedComplete : CR::FixedMinimum),
        type.toItem(),
        alliage.toItem(),
        moignon.toItem(),
        moignonColour,
        formeInter.toItem(),
        bandeau.toItem(),
        QString::number(occlusion),
        QString::number(contact),
        implantItem,
        implantCount,
        implantType,
        CR::flag(decontamin),
    };
}

bool ConjointeOrder::alloyStoredWith(const QString& typeItem)
{
    // The comparison is on text, so "01" does not match although it is the same number.
    const QString first = CR::part(typeItem, 0);
    return first == QLatin1String("-1") || first == QLatin1String("1");
}

bool ConjointeOrder::fromStringList(const QStringList& items, ConjointeOrder* out)
{
    if (items.size() < ItemCount)
        return false;
    ConjointeOrder o = *out;
    o.complete = CR(items).kind() == CR::FixedComplete;
    readChoice(items[1], TypeCount, &o.type);
    // Tests the stored item, not o.type, which may still be the caller's value if the stored index
    // was out of range.
    if (alloyStoredWith(items[1]))
        readChoice(items[2], AlliageCount, &o.alliage);
    else
        o.alliage = ListChoice::other();
    readChoice(items[3], MoignonCount, &o.moignon);
    o.moignonColour = items[4].left(MoignonColourLimit);
    readChoice(items[5], FormeInterCount, &o.formeInter);
    readChoice(items[6], BandeauCount, &o.bandeau);
    o.occlusion = StrengthRow::fromItem(items[7]);
    o.contact = StrengthRow::fromItem(items[8]);
    o.implants = CR::part(items[9], 0) == QLatin1String("1");
    o.bar = CR::part(items[9], 1) == QLatin1String("1");
    o.abutment = CR::part(items[9], 2) == QLatin1String("1");
    o.implantCount = items[10].left(ImplantCountLimit);
    o.implantType = items[11].left(ImplantTypeLimit);
    o.decontamin = items[12].toInt() != 0;
    *out = o;
    return true;
}

bool ConjointeOrder::requiredFieldsFilled() const
{
    // The alloy is required only for index 1, so a free-text type passes without one. Implants
    // replace the need for a stump.
    return hasText(type) && (hasText(alliage) || type.index != CeramoMetallique) && (hasText(moignon) || implants);
}
