// Maps on loopback for trying the program without the internet: the map page's
// script (the stand-in of the tests) and the address services answering one
// address, so that the first run can store a company address and the
// laboratory directory can find laboratories. It points the maps settings of
// each settings file given at itself.
//
//   kv-localmaps --settings <home>/.config/Norva/KELVORANTE.conf [--settings ...]
//
// The one street it proposes is "10 Rue de Rivoli, 75001 Paris, France" (type "10 rue").
#include "core/config.h"
#include "tests/directory/mapsfixtures.h"
#include "tests/support/standinmaps.h"
#include "tests/support/testhttpserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

namespace
{
const QString Address = QStringLiteral("10 Rue de Rivoli, 75001 Paris, France");
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Maps script and address services on 127.0.0.1 only."));
    parser.addHelpOption();
    const QCommandLineOption settings("settings", "Settings file whose maps settings point here.", "file");
    parser.addOption(settings);
    parser.process(app);

    TestHttpServer server;
    if (!server.listen()) {
        qCritical() << "cannot listen on 127.0.0.1";
        return 1;
    }
    server.addRoute(QStringLiteral("/maps/api/js"), 200, StandInMaps::script(), "application/javascript");
    server.addRoute(QStringLiteral("/maps/api/place/autocomplete/xml"), 200,
        MapsFixtures::autocompleteReply({ MapsFixtures::prediction("France", { "country", "political" }) }),
        "application/xml");
    server.addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
        MapsFixtures::geocodeReply(
            { MapsFixtures::result(Address, MapsFixtures::rivoli(), "48.8606", "2.33764", "local-place") }),
        "application/xml");

    using KvConfig::Key;
    for (const QString& file : parser.values(settings)) {
        QSettings s(file, QSettings::IniFormat);
        s.setValue(KvConfig::name(Key::MapsScriptUrl), server.url(QStringLiteral("/maps/api/js")).toString());
        s.setValue(KvConfig::name(Key::MapsPageKey), QStringLiteral("LOCAL-PAGE-KEY"));
        s.setValue(KvConfig::name(Key::MapsBaseUrl), server.url(QString()).toString());
        s.setValue(KvConfig::name(Key::MapsApiKey), QStringLiteral("LOCAL-SERVICE-KEY-0123456789abcdefghij"));
        s.sync();
        qInfo().noquote() << "Maps settings written to" << file;
    }
    qInfo().noquote() << "Local maps on" << server.url(QString()).toString() << "proposing" << Address;
    return app.exec();
}
