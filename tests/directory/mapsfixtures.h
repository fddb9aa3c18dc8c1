/*
 * Assembles XML text from the inside out: components go into a result and results into a geocode
 * reply, while predictions go into an autocomplete reply. The helpers keep no state and return
 * UTF-8 bytes, so a test can give the outcome to its loopback server as the body of a route. Text
 * is pasted in without escaping, so a caller writes entities such as &amp; itself.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Replies of the maps web services, written as the service writes them.
namespace MapsFixtures
{

struct Component {
    QString longName;
    QStringList types;
};

inline QByteArray component(const Component& c)
{
    // The short name is the first three characters of the long one: "France" gives "Fra", and "10"
    // stays "10" because left() returns a shorter text whole.
    QByteArray xml = "  <address_component>\n   <long_name>" + c.longName.toUtf8() + "</long_name>\n   <short_name>"
        + c.longName.left(3).toUtf8() + "</short_name>\n";
    for (const QString& type : c.types)
        xml += "   <type>" + type.toUtf8() + "</type>\n";
    return xml + "  </address_component>\n";
}

// One result: its formatted address (as written in XML, entities included),
// components, location and place id.
inline QByteArray result(const QString& formatted, const QList<Component>& components, const QString& lat = "48.8606",
    const QString& lng = "2.33764", const QString& placeId = "ChIJ-test")
{
    QByteArray xml = " <result>\n  <type>street_address</type>\n  <formatted_address>" + formatted.toUtf8()
        + "</formatted_address>\n";
    for (const Component& c : components)
        xml += component(c);
    xml += "  <geometry>\n   <location>\n    <lat>" + lat.toUtf8() + "</lat>\n    <lng>" + lng.toUtf8()
        + "</lng>\n   </location>\n   <location_type>ROOFTOP</location_type>\n  </geometry>\n  <place_id>"
        + placeId.toUtf8() + "</place_id>\n </result>\n";
    return xml;
}

// An empty list gives the status ZERO_RESULTS and no result element, so one helper serves both
// outcomes.
inline QByteArray geocodeReply(const QList<QByteArray>& results)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeocodeResponse>\n <status>"
        + QByteArray(results.isEmpty() ? "ZERO_RESULTS" : "OK") + "</status>\n";
    for (const QByteArray& r : results)
        xml += r;
    return xml + "</GeocodeResponse>\n";
}

inline QList<Component> rivoli()
{
    return { { "10", { "street_number" } }, { "Rue de Rivoli", { "route" } }, { "Paris", { "locality", "political" } },
        { "France", { "country", "political" } }, { "75001", { "postal_code" } } };
}

inline QByteArray prediction(const QString& value, const QStringList& types)
{
    QByteArray xml = " <prediction>\n  <description>" + value.toUtf8() + "</description>\n";
    for (const QString& type : types)
        xml += "  <type>" + type.toUtf8() + "</type>\n";
    // The single term repeats the whole description at offset 0 instead of splitting it at its
    // commas.
    xml += "  <term>\n   <offset>0</offset>\n   <value>" + value.toUtf8() + "</value>\n  </term>\n";
    return xml + " </prediction>\n";
}

inline QByteArray autocompleteReply(const QList<QByteArray>& predictions)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AutocompletionResponse>\n <status>OK</status>\n";
    for (const QByteArray& p : predictions)
        xml += p;
    return xml + "</AutocompletionResponse>\n";
}

} // namespace MapsFixtures
