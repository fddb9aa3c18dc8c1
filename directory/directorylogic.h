#pragma once

#include "store/adressedata.h"
#include "store/contactrecord.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

class societe;

// The rules behind the contacts dialog, the laboratory finder and the company
// address dialog, without their windows.

// ---- Contacts ------------------------------------------------------------------
namespace ContactEntry
{
// The entry of a contact: a blank first line, the name, then the complement,
// street, postal code and town (lower case), phone (lower case) and mail, each
// on its own line indented by three blanks; a last line break only with a mail.
QString displayText(const ContactRecord& contact);

struct Choice {
    uint idCloud = 0;
    uint idContact = 0;
    QString name;
};
// The three fields of a colString (a name holding ";" comes up to its first ";").
Choice parse(const QString& colString);

// Why a laboratory typed into the hand-entry form cannot be stored, naming
// the field to fill; empty when it can be. Only the name is required, and
// blanks alone are no name.
QString formRefusal(const ContactRecord& typed);
} // namespace ContactEntry

// ---- Laboratory finder -------------------------------------------------------------
// One laboratory of a directory search: column name to value.
using marketRow = QMap<QString, QVariant>;
using LaboratoryColumns = QMap<QString, QVariantList>;

namespace LaboratoryFinder
{
// Longest name text a search sends.
constexpr int MaxFilterLength = 100;
// The text a name search sends: its first 100 characters; empty: no search.
QString searchText(const QString& typed);
// The laboratories of a search result in result order (as many as it has ids).
QList<marketRow> rows(const LaboratoryColumns& result);
// Degrees from the stored millionths, in single precision.
QPointF position(const marketRow& row);
// "adresse code_postal ville".
QString addressText(const marketRow& row);
// Name, complement, street, and postal code with town, one per line.
QString entryText(const marketRow& row);
// Whether a laboratory's web page may be loaded: http or https with a host.
bool isShowableWebPage(const QString& address);
// The page shown when no laboratory page is: the logo from the storage
// endpoint, centred.
QString logoPage(const QUrl& storageBase);
} // namespace LaboratoryFinder

// ---- Company address -------------------------------------------------------------
namespace CompanyAddress
{
// What the address dialog shows of a stored address before any new search.
struct Prefill {
    bool hasAddress = false; // an address is stored: wait for the map and mark it
    bool streetAddress = false; // the stored result is a street address
    QString paysPlaceholder;
    QString ruePlaceholder;
    QString markerText;
};
Prefill prefill(const societe& company);

// The position of an AdresseData; false (*why says why) when it has not eight
// items or its latitude or longitude is not a number.
bool position(const AdresseData& data, double* lat, double* lon, QString* why);
// Copies a confirmed AdresseData into the company record. Refused (nothing
// changed, *why says why) when it has not eight items or its latitude or
// longitude is not a number.
bool apply(societe& company, const AdresseData& data, QString* why);

// The address members of a company, to put a record back as it was.
struct Snapshot {
    QString rawAdresseData, pays, ville, code_postal, adresse, idPlace;
    double lat = 0;
    double lon = 0;
};
Snapshot snapshot(const societe& company);
void restore(societe& company, const Snapshot& before);
} // namespace CompanyAddress
