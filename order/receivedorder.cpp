/*
 * Turns a received order into the plain text of its box, and cuts the reason typed for a rejection
 * to length. boxText puts the whole message together and takes the wording for quality, kind and
 * teeth from the three helpers before it. The functions keep no state between calls.
 */
#include "order/receivedorder.h"

#include "order/commanderecord.h"

#include <QCoreApplication>

namespace ReceivedOrder
{

QString qualityText(int exigence)
{
    switch (exigence) {
    case 1:
        return QCoreApplication::translate("Orvel_Tane", "standard");
    case 2:
        return QCoreApplication::translate("Orvel_Tane", "forte");
    default:
        return QCoreApplication::translate("Orvel_Tane", "faible");
    }
}

QString prosthesisText(const QByteArray& typeCommande)
{
    if (typeCommande.isEmpty())
        return QString();
    // The stored bytes are decoded just for their kind; the complete and minimum forms of a
    // prosthesis share one text.
    switch (CommandeRecord::fromBytes(typeCommande).kind()) {
    case CommandeRecord::FixedComplete:
    case CommandeRecord::FixedMinimum:
        return QCoreApplication::translate("Orvel_Tane", "Prothèse conjointe");
    case CommandeRecord::RemovableComplete:
    case CommandeRecord::RemovableMinimum:
        return QCoreApplication::translate("Orvel_Tane", "Prothèse adjointe");
    default:
        return QString();
    }
}

QString teethText(const QList<int>& teeth)
{
    constexpr int Shown = 6;
    QStringList shown;
    for (int i = 0; i < teeth.size() && i < Shown; ++i)
        shown << QString::number(teeth.at(i));
    QString text = shown.join(QStringLiteral("; "));
    // Exactly six teeth get no suffix; seven give six numbers and then "; +1...".
    if (teeth.size() > Shown)
        text += QStringLiteral("; +") + QString::number(teeth.size() - Shown) + QStringLiteral("...");
    return text;
}

QString boxText(const Details& details, bool showDetails, bool withOrderNumber)
{
    // Lines are gathered first and indented together at the end. The names are read with value(),
    // which gives an empty string when the list is too short.
    QStringList lines;
    lines << QCoreApplication::translate("Orvel_Tane", "Société : ") + details.societe;
    // A lookup that found nobody gives empty names: no line then.
    if (!details.practitioner.join(QString()).isEmpty())
        lines << QCoreApplication::translate("Orvel_Tane", "Praticien : ") + details.practitioner.value(0)
                + QLatin1Char(' ') + details.practitioner.value(1);
    if (showDetails) {
        lines << QCoreApplication::translate("Orvel_Tane", "Date de livraison : ")
                + details.dateDeliver.date().toString(Qt::TextDate);
        // An order without a known kind keeps this label with nothing after it.
        lines << QCoreApplication::translate("Orvel_Tane", "Type de prothèse : ")
                + prosthesisText(details.typeCommande);
        lines << QCoreApplication::translate("Orvel_Tane", "Numéro(s) dent(s) : ") + teethText(details.teeth);
        lines << QCoreApplication::translate("Orvel_Tane", "Stratification demandée : ")
                + qualityText(details.exigence);
    }
    if (withOrderNumber && !details.numBonCommande.isEmpty())
        lines << QCoreApplication::translate("Orvel_Tane", "Bon de commande N° ") + details.numBonCommande;

    // The heading ends with a line feed and each line starts with one, which leaves a blank line
    // under the heading.
    QString text = QCoreApplication::translate("Orvel_Tane", "Une commande vous a été adressée:\n");
    for (const QString& line : lines)
        text += QStringLiteral("\n\t") + line;
    return text;
}

QString reasonToSend(const QString& typed)
{
    // left() returns a shorter text whole; 151 characters become 150.
    return typed.left(MaxReasonLength);
}

} // namespace ReceivedOrder
