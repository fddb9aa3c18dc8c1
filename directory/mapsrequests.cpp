/*
 * Builds the request URLs of the maps web services. The three URL functions percent-encode their
 * values, join them into a query and hand it to build(), which sets path and query on the base
 * address.
 */
#include "directory/mapsrequests.h"

namespace MapsRequests
{

namespace
{
QByteArray value(const QString& text, const QByteArray& keep = QByteArray())
{
    return QUrl::toPercentEncoding(text, keep);
}

QUrl build(const QUrl& base, const QString& path, const QByteArray& query)
{
    // The paths begin with a slash, so those at the end of the base go first; a base ending in
    // "//" still gets one.
    QString root = base.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    QUrl url(root + path);
    // The query is already encoded, as StrictMode expects: an "&" typed in a value stays %26 and
    // does not split it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}
} // namespace

QString number(double value)
{
    // QString::number never follows the locale.
    return QString::number(value, 'g', 6);
}

QString blankQuotes(QString text)
{
    text.replace(QLatin1Char('\''), QLatin1Char(' '));
    text.replace(QLatin1Char('"'), QLatin1Char(' '));
    return text;
}

QUrl countryAutocompleteUrl(const QUrl& base, const QString& key, const QString& text)
{
    return build(base, QStringLiteral("/maps/api/place/autocomplete/xml"),
        "input=" + value(text) + "&types=(regions)&key=" + value(key));
}

QUrl geocodeUrl(const QUrl& base, const QString& key, const QString& address, bool restricted, const QString& country)
{
    QByteArray query = "address=" + value(address);
    if (restricted)
        query += "&components=country:" + value(country);
    query += "&key=" + value(key);
    return build(base, QStringLiteral("/maps/api/geocode/xml"), query);
}

QUrl reverseGeocodeUrl(const QUrl& base, const QString& key, double lat, double lng)
{
    // The comma stays unencoded: 48.85661 and 2.3522 give latlng=48.8566,2.3522.
    return build(base, QStringLiteral("/maps/api/geocode/xml"),
        "latlng=" + value(number(lat) + QLatin1Char(',') + number(lng), ",") + "&key=" + value(key));
}

QString forLog(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

} // namespace MapsRequests
