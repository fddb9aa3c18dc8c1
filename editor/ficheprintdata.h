#pragma once

#include "dispatch/orderprint.h"

#include <QPair>
#include <QSqlRecord>
#include <QString>

class FicheDocument;
class SQL_tools;
class societe;

// What the case editor hands to the order documents and shows about the case's other
// party, without a window.
namespace FichePrintData
{

// The address block: the sender (the own company for a case never sent or sent by it, else
// the cloud company row, else only nom_societe1) and the recipient (the own company when
// it has a cloud id and is the receiver, else the contact row, else the cloud company row,
// else only nom_societe2). The whole block is read once per call.
OrderAddressLines addressLines(SQL_tools* sql, const societe* company, const FicheDocument& doc,
    const QString& shadeGuideName, const QString& sexLabel, const QString& ageField);

// The age field as printed: its decimal value, "0" when empty or not a number.
QString ageText(const QString& ageField);

// tr("Adjointe") for kind 1, else tr("Conjointe").
QString commandeKindLabel(int orderKind);

// The laboratory chosen in the contacts dialog: "cloud id;contact id;name" (the name may
// hold ";"). ok false when the text has fewer than three fields.
struct Collaborateur {
    uint idCloudSociete = 0;
    uint idContact = 0;
    QString name;
    bool ok = false;
};
Collaborateur parseColString(const QString& colString);

// The rows of the other party's information box: the sender (the practice and its user) on
// the laboratory's side, else the receiver; a manual contact adds its e-mail.
enum class InfoView { Sender, Receiver, ManualContact };
QList<QPair<QString, QString>> infoRows(InfoView view, const QSqlRecord& row);

} // namespace FichePrintData
