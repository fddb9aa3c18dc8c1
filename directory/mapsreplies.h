#pragma once

#include "store/adressedata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading the XML replies of the maps web services. Elements are read by
// their names and decoded; a reply that is not XML yields nothing.
namespace MapsReplies
{

// Place autocomplete: the value of the first term of every prediction that
// carries the type "country", in reply order.
QStringList countryPredictions(const QByteArray& reply);

// Geocoding: the formatted address of every result that has at least one
// address component, in reply order.
QStringList formattedAddresses(const QByteArray& reply);

// The raw texts inside each "<result>" ... "</result>" of a reply, in order.
QStringList resultFragments(const QByteArray& reply);

// The fragment of the last result whose formatted address, decoded, is
// exactly address; empty when none is.
QString findResult(const QByteArray& reply, const QString& address);

// The location of a result fragment; false (and 0, 0) when it has none or
// its texts are not numbers.
bool parseLocation(const QString& fragment, double* lat, double* lng);

// The eight items of AdresseData from a result fragment: the fragment as it
// stands, then the country, town, postal code, street line (number, a blank,
// route), latitude and longitude texts and place id, decoded. Components are
// told apart by their type elements; a later one overrides an earlier one (a
// sublocality replaces the locality, a postal code suffix the postal code).
// An empty fragment gives eight empty items.
AdresseData validatedAddress(const QString& fragment);

} // namespace MapsReplies
