#pragma once

#include <QByteArray>

class TestHttpServer;

// A stand-in for the maps script that the map page loads: the few map objects
// the page uses (map, marker, info window, events, bounds, sizes) with hooks
// for tests, under window.__kvStandIn:
//   click(lat, lng)      a click on the map at that point
//   drag(dLat, dLng)     moves the centre and ends a drag
//   clickMarker(i)       a click on the i-th marker shown on the map
//   dump()               JSON: {center: [lat, lng], zoom, markers: [{lat, lng,
//                        title, id, icon}], bubbles: [{lat, lng, content}] (open ones)}
// The map reports "idle" once, just after it is made; an opened bubble out of
// view pans the map to it (no bounds report). Bounds are the centre
// plus or minus 0.01 degree at zoom 13, doubling per zoom step out.
namespace StandInMaps
{

QByteArray script();

// Serves script() on server under "/maps/api/js" and points the map settings
// (script address and page key, web-service address and key) at server.
void serveOn(TestHttpServer& server);

} // namespace StandInMaps
