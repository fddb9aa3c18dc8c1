#pragma once

#include "directory/directorylogic.h"

#include <QListWidgetItem>
#include <QString>

// A list entry of the laboratory finder (one laboratory of a search) and of
// the contacts dialog (which keeps the entry's colString in nom).
class marketItem : public QListWidgetItem
{
public:
    marketItem(QString text, QListWidget* parent = nullptr);
    marketItem(QString text, QMap<QString, QVariant> row, QListWidget* parent = nullptr);
    ~marketItem() override;

    static constexpr uint NoLaboratory = uint(-1);

    uint id = NoLaboratory;
    QString nom;
    QString complement_nom;
    QString adresse;
    QString code_postal;
    QString ville;
    QString telephone;
    QString marketUrl;
    QString mail;
    QString description;
    QString rawAdresseData;
    int lat = 0;
    int lon = 0;
    QString idPlace;
};
