#pragma once

#include <QString>
#include <QUrl>

// Requests of the maps web services (place autocomplete, geocoding, reverse
// geocoding): every one a GET on the service address plus a path ending with
// the reply format "xml" and a query whose values are percent-encoded.
namespace MapsRequests
{

// A coordinate as the services and the page read it: 6 significant digits,
// the shortest of fixed or exponent notation, a decimal point in any locale.
QString number(double value);

// The typed street with every "'" and "\"" replaced by a blank.
QString blankQuotes(QString text);

QUrl countryAutocompleteUrl(const QUrl& base, const QString& key, const QString& text);
// restricted: limited to the country (sent as it is, also when empty).
QUrl geocodeUrl(
    const QUrl& base, const QString& key, const QString& address, bool restricted, const QString& country = QString());
QUrl reverseGeocodeUrl(const QUrl& base, const QString& key, double lat, double lng);

// The address without its query (which holds the key), for the log.
QString forLog(const QUrl& url);

} // namespace MapsRequests
