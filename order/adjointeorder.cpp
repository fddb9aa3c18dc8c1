/*
 * Converts the removable prosthesis values to and from the item list of a CommandeRecord, item 0
 * being the kind. toStringList and fromStringList share one fixed item order, so a change in one
 * needs the same change in the other. Items of several parts are joined with ";" and read back by
 * part number. Reading cuts the texts to their limits and drops values whose parent option is off;
 * writing does neither.
 */
#include "order/adjointeorder.h"

#include "order/commanderecord.h"

using CR = CommandeRecord;

namespace
{

// A metal plate with a counterplate and the teeth "14;15" gives "2;1;1415": the separator is
// removed from the text so that the item keeps three parts.
QString applianceItem(const AdjointeOrder& o)
{
    switch (o.appliance) {
    case AdjointeOrder::Resine:
        return QStringLiteral("1;1");
    case AdjointeOrder::Metal:
        return CR::joinParts({ QStringLiteral("2"), CR::flag(o.counterplate), CR::cleanText(o.counterplateTeeth) });
    case AdjointeOrder::Provisoire:
        return QStringLiteral("3;3");
    case AdjointeOrder::NoAppliance:
        break;
    }
    return QStringLiteral("0;0");
}

} // namespace

QStringList AdjointeOrder::toStringList() const
{
    return {
        QString::number(complete ? CR::RemovableComplete : CR::RemovableMinimum),
        applianceItem(*this),
        typeDents.toItem(),
        alliage.toItem(),
        CR::joinParts({ CR::flag(tray), CR::flag(trayUpper), CR::cleanText(trayRemark) }),
        QString::number(occlusion),
        ess1, // a whole item, never split: kept as typed
        CR::cleanText(ess2),
        CR::cleanText(ess3),
        CR::cleanText(fini),
        CR::flag(decontamin),
    };
}

bool AdjointeOrder::fromStringList(const QStringList& items, AdjointeOrder* out)
{
    if (items.size() < ItemCount)
        return false;
    // Works on a copy, so an unreadable list choice keeps the caller's value and *out changes in
    // one step at the end.
    AdjointeOrder o = *out;
    o.complete = CR(items).kind() == CR::RemovableComplete;

    const QString appliance = CR::part(items[1], 0);
    // The copy may carry a counterplate from *out, which must not survive beside another
    // appliance.
    o.counterplate = false;
    o.counterplateTeeth.clear();
    if (appliance == QLatin1String("1")) {
        o.appliance = Resine;
    } else if (appliance == QLatin1String("3")) {
        o.appliance = Provisoire;
    } else if (appliance == QLatin1String("2")) {
        o.appliance = Metal;
        o.counterplate = CR::part(items[1], 1) == QLatin1String("1");
        if (o.counterplate)
            o.counterplateTeeth = CR::part(items[1], 2).left(CounterplateLimit);
    } else {
        o.appliance = NoAppliance;
    }

    // With four entries "2;0" is accepted, but "3;0" is not, because the last entry is stored as
    // "-1" plus its text.
    if (const auto c = ListChoice::fromItem(items[2], TypeDentsCount))
        o.typeDents = *c;
    if (const auto c = ListChoice::fromItem(items[3], AlliageCount))
        o.alliage = *c;
    // The cut also applies to a text kept from *out.
    o.typeDents.text.truncate(FreeTextLimit);
    o.alliage.text.truncate(FreeTextLimit);

    // Only a wanted tray keeps its arch and remark.
    o.tray = CR::part(items[4], 0) == QLatin1String("1");
    o.trayUpper = o.tray && CR::part(items[4], 1) == QLatin1String("1");
    o.trayRemark = o.tray ? CR::part(items[4], 2).left(TrayRemarkLimit) : QString();

    o.occlusion = StrengthRow::fromItem(items[5]);
    o.ess1 = items[6].left(AppointmentLimit);
    o.ess2 = items[7].left(AppointmentLimit);
    o.ess3 = items[8].left(AppointmentLimit);
    o.fini = items[9].left(AppointmentLimit);
    // Any non-zero number counts as ticked; text that is not a number reads as 0.
    o.decontamin = items[10].toInt() != 0;
    *out = o;
    return true;
}
