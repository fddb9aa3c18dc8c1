#pragma once

#include "store/cloudsendparams.h"

#include <QByteArray>
#include <QDate>
#include <QString>

// The notification a laboratory receives for a new cloud case: an HTML body
// from the send's values, and its subject. Pure text building.
namespace NewFicheMail
{

QString subject(const QDate& today);
QString body(const CloudSendParams& params, const QString& dateFormat);

// "Prothèse conjointe" (order kind 1 or 11), "Prothèse adjointe" (2 or 22),
// else empty.
QString prosthesisType(const QByteArray& typeCommande);
// The production teeth, each followed by a blank; without a list, the
// production tooth of idDent.
QString teeth(const QByteArray& listeDents, int idDent);
// "Faible", "Standard", "Forte" for 0, 1, 2; else empty.
QString stratification(int exigence);

} // namespace NewFicheMail
