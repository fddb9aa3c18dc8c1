#pragma once

#include "tests/support/standinmaps.h"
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
