#include "core/config.h"
#include "directory/ui/javascriptobject.h"
#include "directory/ui/mapapi.h"
#include "resources/resources.h"
#include "store/societe.h"
#include "tests/directory/directorytests.h"
#include "tests/support/standinmaps.h"
#include "tests/support/testhome.h"
#include "tests/support/testhttpserver.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

// The map page in QtWebKit with a stand-in maps script served on loopback:
// markers, bubbles, centring, the bridge's callbacks and the offline notice.
class TestMapPage : public QObject
{
    Q_OBJECT
private:
    DirectoryTests::MapsRig m_maps;

    // Runs synchronously in the main frame, so its effects and signals can be checked on the next
    // line.
    QVariant js(mapApi& api, const QString& script)
    {
        return api.mapView()->page()->mainFrame()->evaluateJavaScript(script);
    }
    QJsonObject dump(mapApi& api)
    {
        return QJsonDocument::fromJson(js(api, QStringLiteral("__kvStandIn.dump()")).toString().toUtf8()).object();
    }
    QJsonArray markers(mapApi& api) { return dump(api).value(QStringLiteral("markers")).toArray(); }
    QJsonArray bubbles(mapApi& api) { return dump(api).value(QStringLiteral("bubbles")).toArray(); }

    // Loads the page and waits for its load report.
    bool loaded(mapApi& api)
    {
        // The spy is attached before loading because the report may come during loadMapPage().
        // wait() notices only new emissions, hence the count test first. The reported flag itself
        // is not looked at.
        QSignalSpy spy(&api, &mapApi::mapLoaded);
        api.loadMapPage();
        return spy.count() > 0 || spy.wait(5000);
    }
    void grab(mapApi& api, const QString& name)
    {
        api.mapView()->resize(640, 420);
        api.mapView()->show();
        QTest::qWait(200);
        js(api, QStringLiteral("if (window.__kvStandIn) __kvStandIn.relayout()"));
        // A failed check returns from this helper only; the test is marked as failed but the
        // caller carries on.
        QVERIFY(DirectoryTests::saveGrab(api.mapView(), name));
    }

private slots:
    void initTestCase() { m_maps.start(); }
    void init() { QVERIFY(m_maps.startTest(this)); }
    void cleanup() { m_maps.endTest(); }

    void pageLoadsTheScriptWithThePageKey()
    {
        mapApi api(&m_maps.company);
        QSignalSpy spy(&api, &mapApi::mapLoaded);
        api.loadMapPage();
        QVERIFY(spy.wait(5000));
        // Leaves time for a second load report, which the count of one below would catch.
        QTest::qWait(300);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toBool(), true);
        const QStringList targets = m_maps.server->requestTargets();
        QCOMPARE(targets.size(), 1);
        // The page carries its own key, different from the one sent with the web-service requests.
        QCOMPARE(targets.first(), QStringLiteral("/maps/api/js?key=PAGE-KEY-FOR-TESTS&sensor=false"));
        // Opens at the start point, zoom 13, whatever the company's position.
        const QJsonObject state = dump(api);
        QCOMPARE(state.value("zoom").toInt(), 13);
        QCOMPARE(state.value("center").toArray().at(0).toDouble(), 46.6034); // six significant digits
        QCOMPARE(state.value("center").toArray().at(1).toDouble(), 1.88833);
    }

    void startPointIsASetting()
    {
        // Must be set before the page is loaded, since the start point is read back from the
        // freshly opened map.
        KvConfig::set(KvConfig::Key::MapsStartPoint, QStringLiteral("43.2965,5.36978"));
        mapApi api(&m_maps.company);
        QVERIFY(loaded(api));
        QCOMPARE(dump(api).value("center").toArray().at(0).toDouble(), 43.2965);
    }

    void removeAllLeavesTheOwnMarker()
    {
        mapApi api(&m_maps.company);
        QVERIFY(loaded(api));
        api.addMapMarker(QPointF(48.86, 2.34), "Labo A", "cpl", "des", "12", "1 rue A");
        api.addMapMarker(QPointF(48.87, 2.36), "Labo B", "cpl", "des", "13", "2 rue B");
        // The company's own marker is not there yet; it appears when the others are removed.
        QCOMPARE(markers(api).size(), 2);
        api.removeAllMapMarkers();
        const QJsonArray left = markers(api);
        // Two markers go and one is put in their place, at the company's position.
        QCOMPARE(left.size(), 1);
        const QJsonObject own = left.first().toObject();
        QCOMPARE(own.value("lat").toDouble(), 48.85);
        QCOMPARE(own.value("lng").toDouble(), 2.35);
        QCOMPARE(own.value("title").toString(), QStringLiteral("Moi"));
        QVERIFY(own.value("icon").toBool());
    }

    void markerClick_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<uint>("reported");
        QTest::newRow("number") << "57" << 57u;
        // Ids are reported as unsigned numbers, so text and negative values come through as 0,
        // which therefore means no usable id.
        QTest::newRow("not a number") << "abc" << 0u;
        QTest::newRow("negative") << "-3" << 0u;
    }
    void markerClick()
    {
        QFETCH(QString, id);
        QFETCH(uint, reported);
        mapApi api(&m_maps.company);
        QVERIFY(loaded(api));
        QSignalSpy spy(&api, &mapApi::markerClicked);
        api.addMapMarker(QPointF(48.86, 2.34), "Labo", "", "", id, "1 rue");
        // The argument is the marker's index in the page, not its id; 0 is the marker just added.
        js(api, QStringLiteral("__kvStandIn.clickMarker(0)"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toUInt(), reported);
        QVERIFY(bubbles(api).isEmpty()); // a click opens no bubble by itself
    }

    void selectMarker()
    {
        mapApi api(&m_maps.company);
        QVERIFY(loaded(api));
        api.addMapMarker(QPointF(48.86, 2.34), "Premier", "", "", "12", "1 rue");
        api.addMapMarker(QPointF(48.87, 2.36), "Autre", "", "", "99", "2 rue");
        // Shares id 12 with the first marker on purpose: selecting 12 must open the later one.
        api.addMapMarker(QPointF(48.88, 2.38), "Second", "", "", "12", "3 rue");
        api.selectMarker(QStringLiteral("404"));
        QVERIFY(bubbles(api).isEmpty());
        api.selectMarker(QStringLiteral("12"));
        QJsonArray open = bubbles(api);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().toObject().value("content").toString(), QStringLiteral("<h1>Second</h1>"));
        // The bubble sits slightly north of its marker: 48.88 plus 0.003 gives 48.883.
        QCOMPARE(open.first().toObject().value("lat").toDouble(), 48.883);
        api.selectMarker(QStringLiteral("99"));
        open = bubbles(api);
        // Still one bubble, so selecting another marker has closed the previous one.
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().toObject().value("content").toString(), QStringLiteral("<h1>Autre</h1>"));
        // Text that is no number never reaches the page.
        api.selectMarker(QStringLiteral("12); window.hacked=1; ("));
        QVERIFY(!js(api, QStringLiteral("window.hacked === 1")).toBool());
        // The rejected text leaves the earlier selection open as it was.
        QCOMPARE(bubbles(api).first().toObject().value("content").toString(), QStringLiteral("<h1>Autre</h1>"));
    }

    // The same rows feed the script tests, so a changed title or bubble rule has to hold both for
    // the script text and for the live page.
    void selectionMarker_data() { DirectoryTests::selectionMarkerRows(); }
    void selectionMarker()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, title);
        QFETCH(QString, bubble);
        // Uses its own company because the name is part of what is tested. It is declared before
        // the client, which holds its address, and so is destroyed after it.
        societe company(nullptr);
        company.nom = name;
        company.lat = 48.85;
        company.lon = 2.35;
        mapApi api(&company);
        QVERIFY(loaded(api));
        api.addMapMarker(QPointF(48.86, 2.34), "Labo", "", "", "12", "1 rue");
        api.addSelectionMapMarker(QPointF(48.8606, 2.33764), address);
        const QJsonArray placed = markers(api);
        QCOMPARE(placed.size(), 1); // the selection marker clears the others
        QCOMPARE(placed.first().toObject().value("title").toString(), title);
        const QJsonArray open = bubbles(api);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().toObject().value("content").toString(), bubble);
    }

    void oneBoundsReportPerCentring()
    {
        mapApi api(&m_maps.company);
        QVERIFY(loaded(api));
        // Moves the zoom away from 13 before the spy exists. Centring must then change both
        // position and zoom, two changes that still have to give a single report.
        js(api, QStringLiteral("__kvStandIn.map.setZoom(16)"));
        QSignalSpy spy(&api, &mapApi::mapBoundsChanged);
        api.centerOnCompany();
        QCOMPARE(spy.count(), 1);
        const QList<QVariant> bounds = spy.first();
        // The order is south, west, north, east: the company at 48.85, 2.35 with 0.01 on either
        // side.
        QCOMPARE(bounds.at(0).toFloat(), 48.84f);
        QCOMPARE(bounds.at(1).toFloat(), 2.34f);
        QCOMPARE(bounds.at(2).toFloat(), 48.86f);
        QCOMPARE(bounds.at(3).toFloat(), 2.36f);
        QCOMPARE(dump(api).value("zoom").toInt(), 13);
        // A drag and a zoom by the user report once each.
        js(api, QStringLiteral("__kvStandIn.drag(0.5, 0)"));
        js(api, QStringLiteral("__kvStandIn.map.setZoom(12)"));
        // One report from centring, one from the drag and one from the zoom.
        QCOMPARE(spy.count(), 3);
        // Entry 1 is the drag: the southern edge moves from 48.84 by 0.5 to 49.34.
        QCOMPARE(spy.at(1).at(0).toFloat(), 49.34f);
        QCOMPARE(api.bridge()->getBounds().size(), 4);
    }

    void centerOnPoint_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<double>("centreLat");
        QTest::addColumn<double>("centreLng");
        // A coordinate out of range sends the map to the company's position, even when the other
        // coordinate is valid.
        QTest::newRow("latitude 95") << 95.0 << 10.0 << 48.85 << 2.35;
        QTest::newRow("longitude 200") << 45.0 << 200.0 << 48.85 << 2.35;
        // The limits themselves are accepted, so the point must be used unchanged.
        QTest::newRow("corner kept") << -90.0 << 180.0 << -90.0 << 180.0;
    }
    void centerOnPoint()
    {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(double, centreLat);
        QFETCH(double, centreLng);
        mapApi api(&m_maps.company);
        QVERIFY(loaded(api));
        api.centerOnPoint(lat, lng);
        const QJsonArray centre = dump(api).value("center").toArray();
        QCOMPARE(centre.at(0).toDouble(), centreLat);
        QCOMPARE(centre.at(1).toDouble(), centreLng);
    }

    void mapClickReachesTheBridge()
    {
        mapApi api(&m_maps.company);
        QVERIFY(loaded(api));
        js(api, QStringLiteral("__kvStandIn.click(45.5, 4.25)"));
        // Start values differ from the clicked point, so outputs left unwritten would fail the
        // comparison.
        double lat = 0;
        double lng = 0;
        api.bridge()->getClickedPoint(&lat, &lng);
        QCOMPARE(lat, 45.5);
        QCOMPARE(lng, 4.25);
    }

    void bridgeDeletedByThePage()
    {
        mapApi api(&m_maps.company);
        QVERIFY(loaded(api));
        // The page sees the bridge as a QObject and can therefore call its deleteLater() slot.
        // Later calls from either side must cope with a bridge that is gone.
        js(api, QStringLiteral("myObject.deleteLater()"));
        // Deletion waits for the event loop, so this polls until bridge() gives null.
        QTRY_VERIFY(!api.bridge());
        QSignalSpy spy(&api, &mapApi::markerClicked);
        api.addMapMarker(QPointF(48.86, 2.34), "Labo", "", "", "5", "1 rue");
        js(api, QStringLiteral("__kvStandIn.clickMarker(0)"));
        api.javascriptMapMoved();
        QCOMPARE(spy.count(), 0);
    }

    void mapWithMarkersGrab()
    {
        mapApi api(&m_maps.company);
        api.mapView()->resize(640, 420);
        QVERIFY(loaded(api));
        api.centerOnCompany();
        api.removeAllMapMarkers();
        api.addMapMarker(QPointF(48.853, 2.343), "Labo Rivoli", "", "", "12", "1 rue");
        api.addMapMarker(QPointF(48.846, 2.358), "Prothèses & Co", "", "", "13", "2 rue");
        api.addMapMarker(QPointF(48.856, 2.36), "Céramique \"Est\"", "", "", "14", "3 rue");
        api.selectMarker(QStringLiteral("13"));
        // Three laboratories plus the company's own marker, which removeAllMapMarkers() put there
        // first.
        QCOMPARE(markers(api).size(), 4);
        grab(api, QStringLiteral("map-with-markers.png"));
    }

    void offlineShowsTheNoticeAndNeverLoads()
    {
        // Points the script at an address that refuses connections, so the page loads but the maps
        // script cannot.
        KvConfig::set(KvConfig::Key::MapsScriptUrl, TestHttpServer::refusedUrl().toString() + "maps/api/js");
        mapApi api(&m_maps.company);
        QSignalSpy spy(&api, &mapApi::mapLoaded);
        api.loadMapPage();
        // Waits the full time on purpose: a load report must not arrive at all.
        QVERIFY(!spy.wait(1500));
        // Reads the computed style, which reflects what is really displayed, whichever rule or
        // script set it.
        QCOMPARE(js(api, QStringLiteral("getComputedStyle(document.getElementById('offline')).display")).toString(),
            QStringLiteral("table"));
        QCOMPARE(js(api, QStringLiteral("getComputedStyle(document.getElementById('map_canvas')).display")).toString(),
            QStringLiteral("none"));
        QVERIFY(js(api, QStringLiteral("document.getElementById('offline').textContent"))
                    .toString()
                    .contains(QStringLiteral("Carte indisponible")));
        // Calls into a page without a map fail inside the page, quietly.
        api.removeAllMapMarkers();
        api.centerOnCompany();
        grab(api, QStringLiteral("map-offline.png"));
    }
};

QTEST_MAIN(TestMapPage)
#include "tst_mappage.moc"
