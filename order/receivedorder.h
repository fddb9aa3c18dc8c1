#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What a laboratory is shown of an order addressed to it before it takes it:
// the text of the box "Nouvelle commande" (at the first opening of the case,
// and when its acceptance deadline has passed) and the reason a rejection
// sends back.
//
//     ReceivedOrder::Details d;
//     d.societe = doc.nom_societe1;
//     d.teeth = ...;                      // the numbers the case list shows
//     const QString text = ReceivedOrder::boxText(d, showDetails);
namespace ReceivedOrder
{

struct Details {
    QString societe; // the sending company
    QStringList practitioner; // (nom, prenom) of the sending user; empty (or empty names) when unknown
    QDateTime dateDeliver; // its date part is shown
    int exigence = 0;
    QByteArray typeCommande; // the stored order
    QList<int> teeth; // production teeth as shown (FDI or universal)
    QString numBonCommande;
};

// "standard" (1), "forte" (2), else "faible".
QString qualityText(int exigence);
// The kind of the stored order: "Prothèse conjointe" (1, 11), "Prothèse
// adjointe" (2, 22), else empty (also for no order or damaged bytes).
QString prosthesisText(const QByteArray& typeCommande);
// "11; 12; 13; 14; 15; 16; +2...": at most six teeth, then the count left.
QString teethText(const QList<int>& teeth);

// The box text: the company and the practitioner; with showDetails the
// delivery date, kind, teeth and quality; with withOrderNumber the order
// number when there is one.
QString boxText(const Details& details, bool showDetails, bool withOrderNumber = true);

// The longest reason a rejection sends.
constexpr int MaxReasonLength = 150;
QString reasonToSend(const QString& typed);

} // namespace ReceivedOrder
