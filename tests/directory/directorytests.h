#pragma once

#include "resources/resources.h"
#include "store/societe.h"
#include "tests/support/standinmaps.h"
#include "tests/support/testhome.h"
#include "tests/support/testhttpserver.h"

#include <QDir>
#include <QWidget>
#include <QtTest>

// Shared by the directory tests: the loopback server with the stand-in maps
// script, and the grabs of windows looked at by hand.
namespace DirectoryTests
{

// A server on loopback serving the stand-in maps script, the map settings
// pointed at it; null when it cannot listen.
inline TestHttpServer* startMapsServer(QObject* parent)
{
    auto* server = new TestHttpServer(TestHttpServer::Answer, parent);
    if (!server->listen()) {
        delete server;
        return nullptr;
    }
    StandInMaps::serveOn(*server);
    return server;
}

// The set-up of the map tests: a test home with the program's pictures, the
// company "Cabinet Sourire" at 48.85, 2.35, and for each test a new maps
// server over cleared settings.
class MapsRig
{
public:
    societe company { nullptr };
    TestHttpServer* server = nullptr;

    // Once per test class.
    void start()
    {
        TestHome::setUp();
        kvInitResources();
        company.nom = QStringLiteral("Cabinet Sourire");
        company.lat = 48.85;
        company.lon = 2.35;
    }

    // Before each test: cleared settings and a new server owned by parent;
    // false when it cannot listen.
    bool startTest(QObject* parent)
    {
        TestHome::clearSettings();
        server = startMapsServer(parent);
        return server != nullptr;
    }

    // After each test: the server goes.
    void endTest()
    {
        delete server;
        server = nullptr;
    }
};

// Saves a picture of widget as name in the temporary folder
// "kv-directory-grabs" and says where.
inline bool saveGrab(QWidget* widget, const QString& name)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("kv-directory-grabs"));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    if (!widget->grab().save(path))
        return false;
    qInfo("grab: %s", qPrintable(path));
    return true;
}

// Rows of a table of selection markers: the company's name and the address
// given, and what the marker's title and its bubble must show.
inline void selectionMarkerRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("bubble");
    QTest::newRow("odd name, address with markup")
        << "Cabinet \"Sourire\" \\ Fils & Co\nParis"
        << "10 Rue de Rivoli <b>"
        << "Cabinet \"Sourire\" \\ Fils & Co\nParis"
        << "<h1>Cabinet &quot;Sourire&quot; \\ Fils &amp; Co\nParis</h1><p>10 Rue de Rivoli &lt;b&gt;</p>";
    QTest::newRow("no address gives Moi") << "Cabinet"
                                          << ""
                                          << "Moi"
                                          << "Moi";
}

} // namespace DirectoryTests
