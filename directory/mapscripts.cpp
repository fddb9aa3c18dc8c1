/*
 * Builds the JavaScript statements run in the map page and fills in the page's template. The
 * marker functions choose a title and a description, then pass them to call(), which sends each
 * text through literal() so that script escaping happens in one place. HTML escaping is a
 * separate, earlier step for texts shown as markup. The address made by scriptUrl() reaches the
 * template through PageParameters, and no state is kept between calls.
 */
#include "directory/mapscripts.h"

#include "directory/mapsrequests.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QUrlQuery>

namespace MapScripts
{

namespace
{
QString position(const QPointF& point)
{
    return MapsRequests::number(point.x()) + QLatin1Char(',') + MapsRequests::number(point.y());
}

// Arguments follow the order latitude, longitude, then the texts as listed, which must match the
// parameters of the page's function. The closing null becomes the value of the script, so the
// function's own result is not handed back to the program.
QString call(const QString& function, const QPointF& point, const QStringList& texts)
{
    QString script = function + QLatin1Char('(') + position(point);
    for (const QString& text : texts)
        script += QLatin1Char(',') + literal(text);
    return script + QStringLiteral("); null");
}
} // namespace

// Works character by character, so a backslash added for one escape is not escaped again. The text
// a"b comes out as "a\"b", quotes included.
QString literal(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        // Before ECMAScript 2019 these two separators counted as line ends inside a string
        // literal, and a raw one made the script a syntax error.
        case 0x2028:
            out += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            out += QStringLiteral("\\u2029");
            break;
        default:
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString selectionMarker(const QPointF& point, const QString& companyName, const QString& address, const QString& moi)
{
    QString title = companyName;
    // Only the description is HTML-escaped, since it is markup; the title stays plain text, where
    // entities would show up literally.
    QString description = QStringLiteral("<h1>") + companyName.toHtmlEscaped() + QStringLiteral("</h1><p>")
        + address.toHtmlEscaped() + QStringLiteral("</p>");
    if (address.isEmpty())
        title = description = moi;
    return call(QStringLiteral("placeSelectionMarker"), point, { title, description });
}

QString laboratoryMarker(
    const QPointF& point, const QString& name, const QString& id, const QString& address, const QString& moi)
{
    QString title = name;
    QString description = QStringLiteral("<h1>") + name.toHtmlEscaped() + QStringLiteral("</h1>");
    // The address itself is not displayed: it only decides whether the laboratory's name or moi is
    // used.
    if (address.isEmpty())
        title = description = moi;
    return call(QStringLiteral("placeMarker"), point, { title, description, id });
}

QString ownMarker(const QPointF& point, const QString& id, const QString& moi)
{
    return call(QStringLiteral("placeCustomMarker"), point, { moi, moi, id });
}

QString clearMarkers()
{
    return QStringLiteral("clearOverlays();");
}

QString selectMarker(uint id)
{
    return QStringLiteral("selectMarkerWithIdCloud(%1);").arg(id);
}

QString centerMap(const QPointF& point)
{
    return QStringLiteral("centerMap(") + position(point) + QStringLiteral(");");
}

// Both limits are inclusive. A NaN coordinate fails the comparisons, so it too falls back to the
// company's position.
QPointF centreTarget(const QPointF& point, const QPointF& company)
{
    const bool inRange = point.x() >= -90.0 && point.x() <= 90.0 && point.y() >= -180.0 && point.y() <= 180.0;
    return inRange ? point : company;
}

// "48.5, 2.25" is accepted, blanks included. Decimal commas, as in "48,5,2,25", give four parts
// and are refused. *point is written only on success.
bool parsePoint(const QString& text, QPointF* point)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool okLat = false;
    bool okLng = false;
    const double lat = parts.at(0).trimmed().toDouble(&okLat);
    const double lng = parts.at(1).trimmed().toDouble(&okLng);
    if (!okLat || !okLng || lat < -90.0 || lat > 90.0 || lng < -180.0 || lng > 180.0)
        return false;
    *point = QPointF(lat, lng);
    return true;
}

QString page(const QString& pageTemplate, const PageParameters& parameters)
{
    const QPointF company
        = parameters.companyPosition.x() == 0.0 ? parameters.defaultPosition : parameters.companyPosition;
    const QHash<QString, QString> values {
        { QStringLiteral("P1"), MapsRequests::number(company.x()) },
        { QStringLiteral("P2"), MapsRequests::number(company.y()) },
        { QStringLiteral("START_LAT"), MapsRequests::number(parameters.startPoint.x()) },
        { QStringLiteral("START_LNG"), MapsRequests::number(parameters.startPoint.y()) },
        { QStringLiteral("MAPS_SCRIPT_URL"), parameters.scriptUrl.toString(QUrl::FullyEncoded).toHtmlEscaped() },
        { QStringLiteral("OFFLINE_TEXT"), parameters.offlineText.toHtmlEscaped() },
    };
    // The names captured here must match the keys of values; a name present only in the pattern
    // would be replaced by nothing. Being static, the expression is compiled once.
    static const QRegularExpression placeholder(
        QStringLiteral("\\$(P1|P2|START_LAT|START_LNG|MAPS_SCRIPT_URL|OFFLINE_TEXT)"));
    QString out;
    int from = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch(pageTemplate);
    // Copies the template up to each placeholder, then its value. Inserted values are not searched
    // again, so an offline text containing "$P1" keeps it as written.
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += pageTemplate.midRef(from, match.capturedStart() - from);
        out += values.value(match.captured(1));
        from = match.capturedEnd();
    }
    // The rest after the last placeholder, or the whole template when it has none.
    out += pageTemplate.midRef(from);
    return out;
}

QUrl scriptUrl(const QUrl& base, const QString& pageKey)
{
    QUrl url(base);
    QUrlQuery query(url);
    // A key or sensor item already in the base address is taken out first, so that the new one
    // replaces it and does not follow it.
    query.removeQueryItem(QStringLiteral("key"));
    query.removeQueryItem(QStringLiteral("sensor"));
    // Encoded beforehand so that a delimiter in the key cannot split the query: "a&b" is added as
    // "a%26b".
    query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(pageKey)));
    query.addQueryItem(QStringLiteral("sensor"), QStringLiteral("false"));
    url.setQuery(query);
    return url;
}

} // namespace MapScripts
