/*
 * Builds list entries that carry a whole laboratory row beside the displayed text, so whoever
 * holds an entry has its data without another search. Both constructors go through look, which
 * gives them the same appearance. The text-only one leaves the data fields at their defaults.
 */
#include "directory/ui/marketitem.h"

#include <QBrush>
#include <QColor>

namespace
{
void look(QListWidgetItem* item, const QString& text)
{
    item->setData(Qt::DisplayRole, text);
    item->setData(Qt::BackgroundRole, QBrush(QColor(230, 230, 230)));
    item->setData(Qt::ForegroundRole, QBrush(Qt::black));
}
} // namespace

marketItem::marketItem(QString text, QListWidget* parent)
    : QListWidgetItem(parent)
{
    look(this, text);
}

marketItem::marketItem(QString text, QMap<QString, QVariant> row, QListWidget* parent)
    : QListWidgetItem(parent)
{
    look(this, text);
    const QVariant idValue = row.value(QStringLiteral("idSocieteCloud"));
    // A row without this key gives 0, not the NoLaboratory default that the text-only constructor
    // leaves.
    id = idValue.isValid() ? idValue.toUInt() : 0;
    // A missing key reads as an empty string, or as 0 for the numbers below.
    nom = row.value(QStringLiteral("nom")).toString();
    complement_nom = row.value(QStringLiteral("complement_nom")).toString();
    adresse = row.value(QStringLiteral("adresse")).toString();
    code_postal = row.value(QStringLiteral("code_postal")).toString();
    ville = row.value(QStringLiteral("ville")).toString();
    telephone = row.value(QStringLiteral("telephone")).toString();
    marketUrl = row.value(QStringLiteral("marketUrl")).toString();
    mail = row.value(QStringLiteral("mail")).toString();
    description = row.value(QStringLiteral("description")).toString();
    rawAdresseData = row.value(QStringLiteral("rawAdresseData")).toString();
    lat = row.value(QStringLiteral("lat")).toInt();
    lon = row.value(QStringLiteral("lon")).toInt();
    idPlace = row.value(QStringLiteral("idPlace")).toString();
}

marketItem::~marketItem() = default;
