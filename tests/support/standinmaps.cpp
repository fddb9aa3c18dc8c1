/*
 * Replaces the map library a page loads with a small JavaScript one, answered by a local test
 * server. The script installs window.google.maps, draws the map, its markers and its bubbles with
 * plain div elements, and keeps them in window.__kvStandIn, through which a test clicks, drags and
 * reads the state back as JSON. serveOn registers the script as a route and points the map
 * settings at the same server, so it has to run before the page's script address and the keys are
 * read.
 */
#include "tests/support/standinmaps.h"

#include "core/config.h"
#include "tests/support/testhttpserver.h"

namespace StandInMaps
{

// Events run through one listener list per target and name. trigger drops the one-time listeners
// from the stored list before it calls any, so a handler that registers again during the call is
// kept for the next event and not run in this one. A new map reports "idle" from a zero time-out,
// once the code that built it has returned and could add its listeners. setCenter reports nothing,
// setZoom reports zoom_changed only when the value differs, and hooks.drag reports dragend after
// the markers have moved.
QByteArray script()
{
    // The view reaches d = 0.01 * 2^(13 - zoom) degrees to each side of the centre: 0.01 at zoom
    // 13, 0.02 at zoom 12. place maps that square linearly onto the div: at zoom 13 in 800 by 400
    // pixels, a point 0.005 degrees north and east of the centre lands at left 600, top 100.
    // getBounds repeats the formula, and both must change together, or a bubble counted as in view
    // could be drawn outside. Markers taken off the map stay in hooks.markers, but clickMarker
    // counts only the shown ones. The raw string needs its delimiter because the script contains a
    // parenthesis followed by a quote.
    return QByteArrayLiteral(R"JS(
(function () {
    var maps = {};
    window.google = { maps: maps };
    function listeners(target, name) {
        target.__listeners = target.__listeners || {};
        return target.__listeners[name] = target.__listeners[name] || [];
    }
    maps.event = {
        addListener: function (target, name, fn) { listeners(target, name).push({ fn: fn, once: false }); },
        addListenerOnce: function (target, name, fn) { listeners(target, name).push({ fn: fn, once: true }); },
        trigger: function (target, name) {
            var args = Array.prototype.slice.call(arguments, 2);
            var list = listeners(target, name);
            target.__listeners[name] = list.filter(function (l) { return !l.once; });
            list.forEach(function (l) { l.fn.apply(target, args); });
        }
    };
    maps.LatLng = function (lat, lng) { this._lat = Number(lat); this._lng = Number(lng); };
    maps.LatLng.prototype.lat = function () { return this._lat; };
    maps.LatLng.prototype.lng = function () { return this._lng; };
    maps.LatLngBounds = function (sw, ne) { this._sw = sw; this._ne = ne; };
    maps.LatLngBounds.prototype.getSouthWest = function () { return this._sw; };
    maps.LatLngBounds.prototype.getNorthEast = function () { return this._ne; };
    maps.Size = function (w, h) { this.width = w; this.height = h; };
    maps.Point = function (x, y) { this.x = x; this.y = y; };
    maps.Animation = { BOUNCE: 1, DROP: 2 };
    maps.MapTypeId = { ROADMAP: "roadmap" };
    maps.ZoomControlStyle = { SMALL: 1 };

    var hooks = { map: null, markers: [], bubbles: [] };
    window.__kvStandIn = hooks;

    maps.Map = function (div, options) {
        this.div = div;
        this.center = options.center;
        this.zoom = options.zoom;
        this.options = options;
        div.style.background = "rgb(229,227,223)";
        div.style.position = "relative";
        div.style.overflow = "hidden";
        hooks.map = this;
        window.addEventListener("resize", relayout);
        var self = this;
        setTimeout(function () { maps.event.trigger(self, "idle"); }, 0);
    };
    maps.Map.prototype.setCenter = function (c) { this.center = c; relayout(); };
    maps.Map.prototype.getCenter = function () { return this.center; };
    maps.Map.prototype.setZoom = function (z) {
        if (z !== this.zoom) { this.zoom = z; relayout(); maps.event.trigger(this, "zoom_changed"); }
    };
    maps.Map.prototype.getZoom = function () { return this.zoom; };
    maps.Map.prototype.getBounds = function () {
        var d = 0.01 * Math.pow(2, 13 - this.zoom);
        var c = this.center;
        return new maps.LatLngBounds(new maps.LatLng(c.lat() - d, c.lng() - d),
                                     new maps.LatLng(c.lat() + d, c.lng() + d));
    };

    function place(el, position) {
        var map = hooks.map;
        var d = 0.01 * Math.pow(2, 13 - map.zoom);
        var w = map.div.clientWidth, h = map.div.clientHeight;
        var x = (position.lng() - map.center.lng() + d) / (2 * d) * w;
        var y = (map.center.lat() + d - position.lat()) / (2 * d) * h;
        el.style.left = Math.round(x) + "px";
        el.style.top = Math.round(y) + "px";
    }

    // Markers and open bubbles follow the centre, the zoom and the page size.
    function relayout() {
        hooks.markers.concat(hooks.bubbles).forEach(function (o) { if (o.el) place(o.el, o.position); });
    }

    maps.Marker = function (options) {
        for (var k in options) this[k] = options[k];
        this.el = null;
        hooks.markers.push(this);
        this.setMap(options.map || null);
    };
    maps.Marker.prototype.setMap = function (map) {
        this.map = map;
        if (this.el) { this.el.parentNode.removeChild(this.el); this.el = null; }
        if (!map) return;
        var el = document.createElement("div");
        el.style.position = "absolute";
        if (this.icon) {
            el.style.width = "30px"; el.style.height = "30px";
            el.style.margin = "-15px 0 0 -15px";
            el.style.background = "url(\"" + this.icon.url + "\") no-repeat";
            el.style.backgroundSize = "30px 30px";
        } else {
            el.style.width = "16px"; el.style.height = "16px";
            el.style.margin = "-16px 0 0 -8px";
            el.style.background = "rgb(214,60,50)";
            el.style.borderRadius = "8px 8px 8px 0";
            el.style.border = "2px solid white";
        }
        el.title = this.title;
        map.div.appendChild(el);
        place(el, this.position);
        this.el = el;
    };
    maps.Marker.prototype.getPosition = function () { return this.position; };

    maps.InfoWindow = function (options) {
        this.content = options.content;
        this.position = options.position;
        this.opened = false;
        this.el = null;
        hooks.bubbles.push(this);
    };
    maps.InfoWindow.prototype.open = function (map) {
        this.close();
        this.opened = true;
        // Like the real bubble, an opened bubble out of view pans the map to it
        // (a pan reports no bounds).
        var b = map.getBounds(), p = this.position;
        if (p.lat() < b.getSouthWest().lat() || p.lat() > b.getNorthEast().lat()
            || p.lng() < b.getSouthWest().lng() || p.lng() > b.getNorthEast().lng())
            map.setCenter(p);
        var el = document.createElement("div");
        el.style.position = "absolute";
        el.style.background = "white";
        el.style.color = "black";
        el.style.padding = "2px 6px";
        el.style.font = "10px sans-serif";
        el.style.border = "1px solid rgb(120,120,120)";
        el.innerHTML = this.content;
        map.div.appendChild(el);
        place(el, this.position);
        this.el = el;
    };
    maps.InfoWindow.prototype.close = function () {
        this.opened = false;
        if (this.el) { this.el.parentNode.removeChild(this.el); this.el = null; }
    };

    hooks.click = function (lat, lng) {
        maps.event.trigger(hooks.map, "click", { latLng: new maps.LatLng(lat, lng) });
    };
    hooks.drag = function (dLat, dLng) {
        var c = hooks.map.center;
        hooks.map.center = new maps.LatLng(c.lat() + dLat, c.lng() + dLng);
        relayout();
        maps.event.trigger(hooks.map, "dragend");
    };
    hooks.relayout = relayout;
    hooks.shown = function () { return hooks.markers.filter(function (m) { return m.map; }); };
    hooks.clickMarker = function (i) { maps.event.trigger(hooks.shown()[i], "click"); };
    hooks.dump = function () {
        var map = hooks.map;
        return JSON.stringify({
            center: map ? [map.center.lat(), map.center.lng()] : null,
            zoom: map ? map.zoom : null,
            markers: hooks.shown().map(function (m) {
                return { lat: m.position.lat(), lng: m.position.lng(), title: m.title,
                         id: m.idCloud === undefined ? null : String(m.idCloud), icon: !!m.icon };
            }),
            bubbles: hooks.bubbles.filter(function (b) { return b.opened; }).map(function (b) {
                return { lat: b.position.lat(), lng: b.position.lng(), content: b.content };
            })
        });
    };
})();
)JS");
}

// The settings take the server's addresses as text at the time of the call, so a test that starts
// another server has to call this again for it.
void serveOn(TestHttpServer& server)
{
    server.addRoute(QStringLiteral("/maps/api/js"), 200, script(), "application/javascript");
    KvConfig::set(KvConfig::Key::MapsScriptUrl, server.url(QStringLiteral("/maps/api/js")).toString());
    KvConfig::set(KvConfig::Key::MapsPageKey, QStringLiteral("PAGE-KEY-FOR-TESTS"));
    // Only the script gets a route here; a test whose code sends requests to this base adds the
    // routes for them itself.
    KvConfig::set(KvConfig::Key::MapsBaseUrl, server.url(QString()).toString());
    // Differs from the page key above, so the key in a request shows which of the two settings it
    // came from.
    KvConfig::set(KvConfig::Key::MapsApiKey, QStringLiteral("SERVICE-KEY-FOR-TESTS-0123456789abcdefg"));
}

} // namespace StandInMaps
