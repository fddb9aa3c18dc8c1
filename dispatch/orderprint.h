#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

// The address block of one printed order, in print order.
struct OrderAddressLines {
    QString shadeGuideName;
    QString sexLabel;
    QString ageText;
    QString senderName;
    QString senderComplement;
    QString senderAddress;
    QString senderZip;
    QString senderTown;
    QString senderPhone;
    QString recipientName;
    QString recipientComplement;
    QString recipientAddress;
    QString recipientZip;
    QString recipientTown;
    QString recipientPhone;
    QString orderNumber;
};

// Everything an order document prints of one case, gathered by the case editor
// so that the printer paints from a plain value.
struct OrderPrintData {
    OrderAddressLines address;
    uint idFiche = 0;
    QString prenom;
    QString nom;
    int sexe = 0; // 0 not given
    QDateTime dateDeliver;

    // The order page.
    bool orderNotRequired = false;
    int productionTooth = 0;
    QList<int> productionTeeth;
    QString commandeKindLabel;
    QByteArray typeCommande; // the serialised order, empty for none
    bool usToothChart = false;
    QString note;
    QImage preview; // null when no preview was built

    // The analysis page.
    QImage echelleTranslu;
    QImage transluMap; // outlined and mirrored
    QImage toothPicture; // colour-corrected, mirrored
    QImage zoneMaps[4]; // one zone, three bands, nine zones, per pixel
    QImage echelleTeinte;
    QString shadeComment;

    // Face, smile, retractor 1, retractor 2: encoded pictures, empty when absent.
    QByteArray photos[4];

    // The archive tree.
    bool laboratory = false; // the company login begins with "1"
    uint userCloudId = 0;
    QString nomSociete1; // the sending company, as the case stores it
};
