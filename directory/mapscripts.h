#pragma once

#include <QPointF>
#include <QString>
#include <QUrl>

// Script texts that the program evaluates in the map page, and the page made
// from its template. Positions are QPointF with x the latitude and y the
// longitude, in degrees. Texts reach the scripts as string literals that no
// text can end; numbers are written with a decimal point in any locale.
namespace MapScripts
{

// text as a script string literal in double quotes: backslash, double quote,
// line breaks and the line and paragraph separators escaped.
QString literal(const QString& text);

// The company's selection marker: titled with the company's name, its bubble
// the name and the address as HTML; both moi when the address is empty.
QString selectionMarker(const QPointF& point, const QString& companyName, const QString& address, const QString& moi);
// A laboratory marker carrying id: titled name, bubble the name as HTML.
QString laboratoryMarker(
    const QPointF& point, const QString& name, const QString& id, const QString& address, const QString& moi);
// The own-position marker.
QString ownMarker(const QPointF& point, const QString& id, const QString& moi);
QString clearMarkers();
QString selectMarker(uint id);
QString centerMap(const QPointF& point);

// The point to centre on: point when its latitude lies in [-90, 90] and its
// longitude in [-180, 180], otherwise the company's position.
QPointF centreTarget(const QPointF& point, const QPointF& company);

// "latitude,longitude" in degrees; false when it is not two numbers in range.
bool parsePoint(const QString& text, QPointF* point);

struct PageParameters {
    QPointF companyPosition; // $P1 / $P2; the default position when the latitude is 0
    QPointF defaultPosition;
    QPointF startPoint; // where the map opens
    QUrl scriptUrl; // the maps script, its key already in the query
    QString offlineText; // shown in place of the map when the script cannot load
};

// The page template with its placeholders filled in one pass: $P1, $P2,
// $START_LAT, $START_LNG, $MAPS_SCRIPT_URL (HTML-escaped) and $OFFLINE_TEXT
// (HTML-escaped).
QString page(const QString& pageTemplate, const PageParameters& parameters);

// The maps script address with the page key and "sensor=false".
QUrl scriptUrl(const QUrl& base, const QString& pageKey);

} // namespace MapScripts
