/*
 * Checks how MapsReplies turns the XML of geocoding and autocomplete services into predictions,
 * addresses, fragments and coordinates. Fixture helpers build each reply as bytes; the tests then
 * follow the path of real data: a reply is split into result fragments, one fragment is picked by
 * its address, and that fragment is read into eight address fields or a position. Unusable input
 * has to come back as empty results or a false return. No state is shared between the tests, so
 * they can run in any order.
 */
#include "directory/mapsreplies.h"
#include "tests/directory/mapsfixtures.h"

#include <QtTest>

using namespace MapsFixtures;
// The components column of validatedAddress_data goes through Qt's metatype system, so the list
// type has to be declared at global scope before addColumn and QFETCH name it.
Q_DECLARE_METATYPE(QList<MapsFixtures::Component>)

class TestMapsReplies : public QObject
{
    Q_OBJECT
private slots:
    // A prediction counts as a country only if one of its types is exactly "country". Of the four
    // here the first and the last remain, in the order of the reply; "Francfort, Allemagne" is a
    // locality although its text names a country.
    void countryPredictions()
    {
        const QByteArray reply = autocompleteReply({ prediction("France", { "country", "political", "geocode" }),
            prediction("Francfort, Allemagne", { "locality", "political", "geocode" }),
            // "country" inside another word is no country
            prediction("Franconia", { "countryside", "geocode" }),
            prediction("Française, Guyane", { "country", "political", "geocode" }) });
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments.
        QCOMPARE(MapsReplies::countryPredictions(reply), (QStringList { "France", "Française, Guyane" }));
    }

    void repliesThatAreNoXml_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("empty") << QByteArray();
        // The b element is never closed, so this page is not even well-formed XML and a reader
        // meets the error midway.
        QTest::newRow("html error page") << QByteArray("<html><body>502 Bad <b>Gateway</body></html>");
        // Cutting at 200 bytes takes away the closing tags, as a connection lost during the
        // transfer would.
        QTest::newRow("truncated") << geocodeReply({ result("10 Rue de Rivoli", rivoli()) }).left(200);
    }
    void repliesThatAreNoXml()
    {
        QFETCH(QByteArray, reply);
        QVERIFY(MapsReplies::countryPredictions(reply).isEmpty());
        QVERIFY(MapsReplies::formattedAddresses(reply).isEmpty());
    }

    // The filter sits in formattedAddresses, not in the splitting: "Paris, France" has no
    // components and is left out of the addresses, yet resultFragments still counts all three
    // results. The entity in the third address must arrive decoded.
    void resultsWithoutComponentsAreDropped()
    {
        const QByteArray reply = geocodeReply({ result("10 Rue de Rivoli, 75001 Paris, France", rivoli()),
            result("Paris, France", {}), result("Rue des Arts &amp; Métiers, 75003 Paris, France", rivoli()) });
        QCOMPARE(MapsReplies::formattedAddresses(reply),
            (QStringList { "10 Rue de Rivoli, 75001 Paris, France", "Rue des Arts & Métiers, 75003 Paris, France" }));
        QCOMPARE(MapsReplies::resultFragments(reply).size(), 3);
    }

    void validatedAddress_data()
    {
        QTest::addColumn<QList<Component>>("components");
        QTest::addColumn<QStringList>("expected"); // country, town, postal code, street

        QTest::newRow("rivoli") << rivoli() << QStringList { "France", "Paris", "75001", "10 Rue de Rivoli" };
        // Expected values depend on the order of the components: with the number after the route,
        // the street is "10 ", trailing blank included.
        QTest::newRow("route before number")
            << QList<Component> { { "Rue de Rivoli", { "route" } }, { "10", { "street_number" } },
                   { "Paris", { "locality", "political" } }, { "France", { "country", "political" } } }
            << QStringList { "France", "Paris", "", "10 " };
        // The town is taken from a sublocality too, and the later component replaces the earlier
        // one, so "Lyon" gives way to "3e Arrondissement".
        QTest::newRow("sublocality after locality") << QList<Component> { { "Lyon", { "locality", "political" } },
            { "3e Arrondissement", { "sublocality_level_1", "sublocality", "political" } },
            { "France", { "country", "political" } } }
                                                    << QStringList { "France", "3e Arrondissement", "", "" };
        QTest::newRow("postal code suffix") << QList<Component> { { "94103", { "postal_code" } },
            { "2222", { "postal_code_suffix" } }, { "United States", { "country", "political" } } }
                                            << QStringList { "United States", "", "2222", "" };
        // Type words inside a name must not be matched: the neighborhood's name contains both
        // "route" and "country", yet street and country keep the values of the components that
        // really have those types.
        QTest::newRow("names are no types") << QList<Component> { { "Route de Lyon", { "route" } },
            { "Saint-Priest", { "locality", "political" } }, { "France", { "country", "political" } },
            { "quartier de la route, country club", { "neighborhood", "political" } } }
                                            << QStringList { "France", "Saint-Priest", "", "Route de Lyon" };
        QTest::newRow("ampersand decoded") << QList<Component> { { "Rue des Arts &amp; Métiers", { "route" } },
            { "Paris", { "locality", "political" } }, { "France", { "country", "political" } } }
                                           << QStringList { "France", "Paris", "", "Rue des Arts & Métiers" };
    }
    void validatedAddress()
    {
        QFETCH(QList<Component>, components);
        QFETCH(QStringList, expected);
        const QByteArray reply
            = geocodeReply({ result("Somewhere", components, "45.764043", "-4.835659", "ChIJ&amp;x") });
        // value(0) yields an empty string if nothing was split off, so a broken split shows as a
        // failed comparison instead of an out-of-range access.
        const QString fragment = MapsReplies::resultFragments(reply).value(0);
        const AdresseData data = MapsReplies::validatedAddress(fragment);
        // QCOMPARE leaves the function on failure, so the at() calls below run only on a full
        // list.
        QCOMPARE(data.size(), 8);
        // The raw fragment is kept as received, entities included, whereas the place id read from
        // it is decoded: "ChIJ&amp;x" becomes "ChIJ&x".
        QCOMPARE(data.at(AdresseField::RawData), fragment);
        // Relies on country, town, postal code and street being four consecutive fields that start
        // at Pays, in the order of the expected column.
        QCOMPARE(data.mid(AdresseField::Pays, 4), expected);
        QCOMPARE(data.at(AdresseField::Lat), QStringLiteral("45.764043"));
        QCOMPARE(data.at(AdresseField::Lon), QStringLiteral("-4.835659"));
        QCOMPARE(data.at(AdresseField::IdPlace), QStringLiteral("ChIJ&x"));
    }

    // The list has its full length even for an empty fragment, so callers may index any field
    // without asking for the size. findResult() below depends on this when no result matches.
    void noSelectionGivesEightEmptyItems()
    {
        const AdresseData none = MapsReplies::validatedAddress(QString());
        QCOMPARE(none.size(), 8);
        for (const QString& item : none)
            QVERIFY(item.isEmpty());
    }

    void findResult_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("placeId"); // empty: none found

        // Both results carry the same address on purpose; only their place ids tell which one was
        // picked.
        const QByteArray a = result("10 Rue de Rivoli, 75001 Paris, France", rivoli(), "48.1", "2.1", "first");
        const QByteArray b = result("10 Rue de Rivoli, 75001 Paris, France", rivoli(), "48.2", "2.2", "second");
        const QByteArray amp = result("Rue des Arts &amp; Métiers, Paris", rivoli(), "48.3", "2.3", "amp");
        QTest::newRow("duplicate: the later") << geocodeReply({ a, b }) << "10 Rue de Rivoli, 75001 Paris, France"
                                              << "second";
        QTest::newRow("ampersand") << geocodeReply({ a, amp }) << "Rue des Arts & Métiers, Paris"
                                   << "amp";
        QTest::newRow("exact, case-sensitive") << geocodeReply({ a }) << "10 rue de rivoli, 75001 paris, france"
                                               << "";
        QTest::newRow("a prefix is no match") << geocodeReply({ a }) << "10 Rue de Rivoli"
                                              << "";
        QTest::newRow("empty reply") << QByteArray() << "10 Rue de Rivoli, 75001 Paris, France"
                                     << "";
    }
    void findResult()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, address);
        QFETCH(QString, placeId);
        const QString fragment = MapsReplies::findResult(reply, address);
        // The match is checked through the place id of the returned fragment; without a match the
        // fragment yields an empty id.
        QCOMPARE(MapsReplies::validatedAddress(fragment).at(AdresseField::IdPlace), placeId);
    }

    void parseLocation_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::newRow("location") << "<geometry><location><lat>-33.8670522</lat><lng>151.1957362</lng></location>"
                                     "</geometry>"
                                  << true << -33.8670522 << 151.1957362;
        // Written 0.0 and not 0, because QTest compares the type of each streamed value with the
        // type of its column at run time.
        QTest::newRow("no location") << "<formatted_address>x</formatted_address>" << false << 0.0 << 0.0;
        // One unreadable number spoils the pair: lng would parse as 2, but 0.0 is expected for
        // both.
        QTest::newRow("not numbers") << "<geometry><location><lat>abc</lat><lng>2</lng></location></geometry>" << false
                                     << 0.0 << 0.0;
        QTest::newRow("empty") << "" << false << 0.0 << 0.0;
    }
    void parseLocation()
    {
        QFETCH(QString, fragment);
        QFETCH(bool, ok);
        QFETCH(double, lat);
        QFETCH(double, lng);
        // Starting from -1 shows that both outputs are written even on failure: the rows that
        // expect false also expect 0.0, not the old value.
        double a = -1;
        double b = -1;
        QCOMPARE(MapsReplies::parseLocation(fragment, &a, &b), ok);
        QCOMPARE(a, lat);
        QCOMPARE(b, lng);
    }
};

QTEST_GUILESS_MAIN(TestMapsReplies)
#include "tst_mapsreplies.moc"
