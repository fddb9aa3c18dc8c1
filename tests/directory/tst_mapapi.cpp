/*
 * Drives a mapApi client through its geocoding and completion requests and checks both what goes
 * out and what comes back. A loopback server, shared by the tests through m_maps, records request
 * targets and serves XML replies registered with addRoute(). Tests that need a given reply
 * register it before asking. The client answers later through completer models, signals, log lines
 * and the eight-item address record, so a test waits on one of those before comparing. Attach
 * spies and log captures before the step that triggers them.
 */
#include "core/config.h"
#include "directory/ui/javascriptobject.h"
#include "directory/ui/mapapi.h"
#include "resources/resources.h"
#include "store/societe.h"
#include "tests/directory/directorytests.h"
#include "tests/directory/mapsfixtures.h"
#include "tests/support/logcapture.h"
#include "tests/support/standinmaps.h"
#include "tests/support/testhome.h"
#include "tests/support/testhttpserver.h"
#include "widgets/dialogseams.h"

#include <QCompleter>
#include <QStringListModel>
#include <QUrlQuery>
#include <QtTest>

using namespace MapsFixtures;

namespace
{
// requests() expects this exact text as the key parameter, and also searches the log for it to
// prove that the key is not written there.
const QString ServiceKey = QStringLiteral("SERVICE-KEY-FOR-TESTS-0123456789abcdefg");
const QString Rivoli = QStringLiteral("10 Rue de Rivoli, 75001 Paris, France");

// The cast is unchecked, so the completer must really hold a QStringListModel; another model type
// would be undefined behaviour.
QStringList modelList(QCompleter* completer)
{
    return static_cast<QStringListModel*>(completer->model())->stringList();
}
} // namespace

// The web-service side of the maps client against replies served on loopback.
class TestMapApi : public QObject
{
    Q_OBJECT
private:
    DirectoryTests::MapsRig m_maps;

    // Reads the query still percent-encoded, so an encoded ampersand inside a value is not
    // mistaken for a separator. With no request recorded, value(-1) gives an empty string and the
    // query comes out empty.
    QUrlQuery lastQuery() const
    {
        const QString target = m_maps.server->requestTargets().value(m_maps.server->requestTargets().size() - 1);
        return QUrlQuery(QUrl(target).query(QUrl::FullyEncoded));
    }
    // Waits until the server has been asked n times and every reply is read.
    bool waitForRequests(int n)
    {
        // The result tells only whether n requests arrived within five seconds. The pause
        // afterwards keeps the event loop turning so that the client can take in the replies.
        const bool asked = QTest::qWaitFor([&] { return m_maps.server->requestTargets().size() >= n; }, 5000);
        QTest::qWait(100);
        return asked;
    }

private slots:
    void initTestCase() { m_maps.start(); }

    // Runs before each data row as well as each plain test. If the check fails, QtTest skips the
    // test body.
    void init() { QVERIFY(m_maps.startTest(this)); }
    void cleanup() { m_maps.endTest(); }

    void requests_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("items"); // name=value pairs, decoded, in order

        QTest::newRow("country completion") << "pays"
                                            << "Fra"
                                            << "/maps/api/place/autocomplete/xml"
                                            << QStringList { "input=Fra", "types=(regions)", "key=" + ServiceKey };
        // Blanks replace quotes one for one and are not collapsed: the apostrophe leaves one
        // blank, while a double quote next to a space leaves two. The ampersand must stay inside
        // the address value and not start a new parameter.
        QTest::newRow("street: quotes become blanks, empty country still sent")
            << "rue"
            << "l'Église \"Saint-Roch\" & fils"
            << "/maps/api/geocode/xml"
            << QStringList { "address=l Église  Saint-Roch  & fils", "components=country:", "key=" + ServiceKey };
        // The free search sends the text untouched and has no components item, unlike the street
        // request above.
        QTest::newRow("free search keeps quotes")
            << "rueDebug"
            << "l'Église \"Saint-Roch\""
            << "/maps/api/geocode/xml" << QStringList { "address=l'Église \"Saint-Roch\"", "key=" + ServiceKey };
    }
    void requests()
    {
        QFETCH(QString, call);
        QFETCH(QString, text);
        QFETCH(QString, path);
        QFETCH(QStringList, items);
        // The client is given a pointer to the company, which belongs to the rig and so outlives
        // this local object.
        mapApi api(&m_maps.company);
        LogCapture log;
        if (call == QLatin1String("pays"))
            api.pays_geoloc(text);
        else if (call == QLatin1String("rue"))
            api.rue_geoloc(text);
        else
            api.rueDebug_geoloc(text);
        QVERIFY(waitForRequests(1));
        QCOMPARE(QUrl(m_maps.server->requestTargets().last()).path(), path);
        QStringList got;
        // Decoding happens after the query has been split into pairs, and the list keeps their
        // order, so the comparison below also fails on reordered or extra parameters.
        const auto pairs = lastQuery().queryItems(QUrl::FullyDecoded);
        for (const auto& pair : pairs)
            got << pair.first + QLatin1Char('=') + pair.second;
        QCOMPARE(got, items);
        QVERIFY(!log.messages().join('\n').contains(ServiceKey));
        // Proves that the request was logged at all; without it the key check above would pass on
        // an empty log.
        QVERIFY(log.contains(QStringLiteral("/maps/api/")));
    }

    void countryIsSentAsChosen()
    {
        mapApi api(&m_maps.company);
        // Emits the completer's signal directly, as if the user had picked the entry. The QString
        // argument selects the text overload of activated().
        api.paysCompleter()->activated(QStringLiteral("Côte d'Ivoire"));
        QCOMPARE(api.chosenCountry(), QStringLiteral("Côte d'Ivoire"));
        api.rue_geoloc(QStringLiteral("Plateau"));
        QVERIFY(waitForRequests(1));
        // The apostrophe survives in the country, whereas the same character in the street text is
        // turned into a blank.
        QCOMPARE(lastQuery().queryItemValue(QStringLiteral("components"), QUrl::FullyDecoded),
            QStringLiteral("country:Côte d'Ivoire"));
    }

    void reverseRequestUnderACommaLocale()
    {
        // A default-constructed QLocale copies the current default, which makes it the value to
        // restore.
        const QLocale before;
        // French writes a decimal comma, so a locale-aware conversion would give 12,3457 and blur
        // the comma that separates latitude from longitude.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        mapApi api(&m_maps.company);
        api.loadMapPage();
        api.setAddressMode(true);
        LogCapture log;
        api.bridge()->sigLL(12.3456789f, 1.2345678f);
        // Restored before the first check, because a failing QCOMPARE returns at once and would
        // leave the French locale to later tests.
        QLocale::setDefault(before);
        // A click in address mode moves the debug mode to 2; outside address mode it stays at 0,
        // as the next test shows.
        QCOMPARE(api.debugMode(), 2);
        // Loading the page also makes a request, so waiting for a first target is not enough; the
        // last one must be the reverse lookup.
        QVERIFY(QTest::qWaitFor([&] {
            return !m_maps.server->requestTargets().isEmpty()
                && m_maps.server->requestTargets().last().contains("latlng");
        }));
        // Coordinates carry six significant digits: 12.3456789 becomes 12.3457 and 1.2345678
        // becomes 1.23457.
        QVERIFY(m_maps.server->requestTargets().last().contains(QStringLiteral("?latlng=12.3457,1.23457&key=")));
        QVERIFY(!log.messages().join('\n').contains(ServiceKey));
    }

    void clicksOutsideAddressModeSendNothing()
    {
        mapApi api(&m_maps.company);
        api.loadMapPage();
        // Lets the page's own script request arrive first, so that it is part of the baseline
        // count and not taken for a result of the click.
        QTest::qWait(200);
        const int before = m_maps.server->requestTargets().size();
        api.bridge()->sigLL(12.5f, 1.5f);
        QTest::qWait(200);
        QCOMPARE(m_maps.server->requestTargets().size(), before);
        QCOMPARE(api.debugMode(), 0);
    }

    void countryCompletion()
    {
        // Of the three predictions, the middle one is typed as a locality and must be dropped; the
        // two countries stay in reply order.
        m_maps.server->addRoute(QStringLiteral("/maps/api/place/autocomplete/xml"), 200,
            autocompleteReply({ prediction("France", { "country", "political", "geocode" }),
                prediction("Francfort, Allemagne", { "locality", "political", "geocode" }),
                prediction("Française, Guyane", { "country", "political", "geocode" }) }),
            "application/xml");
        mapApi api(&m_maps.company);
        api.pays_geoloc(QStringLiteral("Fra"));
        QVERIFY(QTest::qWaitFor([&] { return !modelList(api.paysCompleter()).isEmpty(); }, 5000));
        QCOMPARE(modelList(api.paysCompleter()), (QStringList { "France", "Française, Guyane" }));
    }

    void geocodeListsByDebugMode_data()
    {
        // Column mode is passed to setDebugMode() and decides which of the two completers should
        // be filled.
        QTest::addColumn<int>("mode");
        QTest::newRow("address completer") << 0;
        QTest::newRow("free-search completer") << 1;
    }
    void geocodeListsByDebugMode()
    {
        QFETCH(int, mode);
        // The middle result has no address components and is expected to be left out, while the
        // other two are listed.
        m_maps.server->addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
            geocodeReply({ result(Rivoli, rivoli()), result("Paris, France", {}),
                result("10 Rue de Rivoli, 94300 Vincennes, France", rivoli()) }),
            "application/xml");
        mapApi api(&m_maps.company);
        api.setDebugMode(mode);
        // Both rows call the same method, so the list that gets filled depends on the debug mode
        // and not on the kind of request.
        api.rue_geoloc(QStringLiteral("10 rue de rivoli"));
        QCompleter* filled = mode == 0 ? api.rueCompleter() : api.rueDebugCompleter();
        QCompleter* other = mode == 0 ? api.rueDebugCompleter() : api.rueCompleter();
        QVERIFY(QTest::qWaitFor([&] { return !modelList(filled).isEmpty(); }, 5000));
        QCOMPARE(modelList(filled), (QStringList { Rivoli, "10 Rue de Rivoli, 94300 Vincennes, France" }));
        QVERIFY(modelList(other).isEmpty());
    }

    void staleReplyArrivingLastIsNotRead()
    {
        // Two replies are queued for one path: the first request gets the slow one, held back by
        // 600 ms, and the second gets the immediate one.
        m_maps.server->addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
            geocodeReply({ result("1 Rue Ancienne, Paris", rivoli()) }), "application/xml", 600);
        m_maps.server->addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
            geocodeReply({ result(Rivoli, rivoli()) }), "application/xml");
        mapApi api(&m_maps.company);
        api.rue_geoloc(QStringLiteral("1"));
        // The first request must reach the server before the second is sent, or the two could swap
        // replies and the test would prove nothing.
        QVERIFY(QTest::qWaitFor([&] { return m_maps.server->requestTargets().size() == 1; }));
        api.rue_geoloc(QStringLiteral("10"));
        QVERIFY(QTest::qWaitFor([&] { return !modelList(api.rueCompleter()).isEmpty(); }, 5000));
        QTest::qWait(900); // the first reply has come and gone
        QCOMPARE(modelList(api.rueCompleter()), QStringList { Rivoli });
        // The raw reply buffer must also belong to the newer request, not just the completer list.
        QVERIFY(api.buffer().contains("Rivoli"));
    }

    void emptyReverseReplyEmitsNothing()
    {
        m_maps.server->addRoute(QStringLiteral("/maps/api/geocode/xml"), 200, geocodeReply({}), "application/xml");
        mapApi api(&m_maps.company);
        api.loadMapPage();
        api.setAddressMode(true);
        QSignalSpy text(&api, &mapApi::setTextToEdit);
        QSignalSpy activate(&api, &mapApi::sig_activateAdresse);
        LogCapture log;
        api.bridge()->sigLL(48.5f, 2.5f);
        // The log line marks the moment the empty reply has been handled. Checking the spies
        // without waiting for it would pass before anything had happened.
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("no click adress found")); }, 5000));
        QCOMPARE(text.count(), 0);
        QCOMPARE(activate.count(), 0);
    }

    void reverseReplyFillsTheSelection()
    {
        // Two results come back for the clicked point, and the first one becomes the selection.
        m_maps.server->addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
            geocodeReply({ result(Rivoli, rivoli(), "48.8606", "2.33764", "rivoli-id"),
                result("Paris, France", { { "Paris", { "locality" } } }) }),
            "application/xml");
        mapApi api(&m_maps.company);
        api.loadMapPage();
        api.setAddressMode(true);
        QSignalSpy text(&api, &mapApi::setTextToEdit);
        QSignalSpy activate(&api, &mapApi::sig_activateAdresse);
        api.bridge()->sigLL(48.8606f, 2.33764f);
        QVERIFY(activate.wait(5000));
        QCOMPARE(text.count(), 1);
        QCOMPARE(text.first().first().toString(), Rivoli);
        QCOMPARE(activate.first().first().toBool(), true);
        QCOMPARE(api.getValidatedAddress().value(AdresseField::IdPlace), QStringLiteral("rivoli-id"));
    }

    void noReplyGivesFourRequestsThenPointError()
    {
        // This server takes requests but does not answer, which makes the client run through its
        // retries.
        TestHttpServer silent(TestHttpServer::Silent);
        QVERIFY(silent.listen());
        KvConfig::set(KvConfig::Key::MapsBaseUrl, silent.url(QString()).toString());
        mapApi api(&m_maps.company);
        // A short retry wait lets the four attempts fit within the two-second limit below.
        api.setRetryWait(50);
        QSignalSpy activate(&api, &mapApi::sig_activateAdresse);
        LogCapture log;
        api.showAddressOnMap(Rivoli);
        QVERIFY(QTest::qWaitFor([&] { return silent.requests().size() == 4; }, 2000));
        // Twice the retry wait, so a fifth attempt would have time to show up before the count is
        // checked again.
        QTest::qWait(100);
        QCOMPARE(silent.requests().size(), 4);
        QCOMPARE(log.count(QStringLiteral("buffer empty")), 4);
        QVERIFY(log.contains(QStringLiteral("Point error")));
        QCOMPARE(activate.count(), 0);
        QVERIFY(api.selectedResult().isEmpty());
    }

    void choosingAnAddress_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("chosen");
        // In order: country, city, postcode, street with number, latitude, longitude and place id.
        QTest::addColumn<QStringList>("expected"); // items 1 to 7

        QTest::newRow("rivoli") << geocodeReply({ result(Rivoli, rivoli(), "48.8606", "2.33764", "rivoli-id") })
                                << Rivoli
                                << QStringList { "France", "Paris", "75001", "10 Rue de Rivoli", "48.8606", "2.33764",
                                       "rivoli-id" };
        // Both results share one formatted address, so the chosen text cannot tell them apart; the
        // record must come from the later, with 2.5 and the id second.
        QTest::newRow("duplicate: the later")
            << geocodeReply({ result(Rivoli, rivoli(), "1.5", "1.5", "first"),
                   result(Rivoli, rivoli(), "2.5", "2.5", "second") })
            << Rivoli << QStringList { "France", "Paris", "75001", "10 Rue de Rivoli", "2.5", "2.5", "second" };
        // The XML entity must be decoded to a plain ampersand in both the list and the record.
        // With no postcode component in the reply, that item stays empty instead of shifting the
        // others.
        QTest::newRow("ampersand") << geocodeReply({ result("Rue des Arts &amp; Métiers, Paris",
            { { "Rue des Arts &amp; Métiers", { "route" } }, { "Paris", { "locality" } }, { "France", { "country" } } },
            "48.86", "2.35", "amp-id") })
                                   << "Rue des Arts & Métiers, Paris"
                                   << QStringList { "France", "Paris", "", "Rue des Arts & Métiers", "48.86", "2.35",
                                          "amp-id" };
    }
    void choosingAnAddress()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, chosen);
        QFETCH(QStringList, expected);
        m_maps.server->addRoute(QStringLiteral("/maps/api/geocode/xml"), 200, reply, "application/xml");
        mapApi api(&m_maps.company);
        api.setRetryWait(50);
        QSignalSpy activate(&api, &mapApi::sig_activateAdresse);
        api.rue_geoloc(QStringLiteral("rue"));
        QVERIFY(QTest::qWaitFor([&] { return !modelList(api.rueCompleter()).isEmpty(); }, 5000));
        QVERIFY(modelList(api.rueCompleter()).contains(chosen));
        api.rueCompleter()->activated(chosen);
        // No waiting here: the selection is resolved from the reply already received, before
        // activated() returns.
        QCOMPARE(activate.count(), 1);
        QCOMPARE(activate.first().first().toBool(), true);
        const AdresseData data = api.getValidatedAddress();
        QCOMPARE(data.size(), 8);
        // Item 0 holds the XML of the chosen result, so it is checked by content and the seven
        // readable items are compared separately.
        QVERIFY(data.at(0).contains(QStringLiteral("<formatted_address>")));
        QCOMPARE(data.mid(1), expected);
    }

    void noSelectionGivesEightEmptyItems()
    {
        mapApi api(&m_maps.company);
        const AdresseData data = api.getValidatedAddress();
        // The record keeps its eight items even with nothing chosen, so reading it by index stays
        // within bounds.
        QCOMPARE(data.size(), 8);
        QVERIFY(data.join(QString()).isEmpty());
    }

    void askValidation_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("accepted");
        QTest::newRow("Oui") << int(QMessageBox::Yes) << 1;
        QTest::newRow("Non") << int(QMessageBox::No) << 0;
        // NoButton is a marker used by this test: no answer is queued for it, which stands for
        // closing the box without choosing.
        QTest::newRow("closed") << int(QMessageBox::NoButton) << 0;
    }
    void askValidation()
    {
        QFETCH(int, answer);
        QFETCH(int, accepted);
        mapApi api(&m_maps.company);
        QSignalSpy spy(&api, &mapApi::accepted);
        // Must be in place, with its answer queued, before askValidation() is called, since the
        // outcome is checked as soon as that call returns.
        DialogAnswers answers;
        if (answer != QMessageBox::NoButton)
            answers.queueBox(QMessageBox::StandardButton(answer));
        api.askValidation();
        QCOMPARE(spy.count(), accepted);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Confirmer votre adresse?"));
        QCOMPARE(answers.boxes.first().buttons, (QStringList { "Oui", "Non" }));
    }

    void activationSignals()
    {
        mapApi api(&m_maps.company);
        // Two separate signals are watched: the three calls should give true then false on the
        // first, and a single false on the second.
        QSignalSpy street(&api, &mapApi::sendActivateAdresse);
        QSignalSpy validation(&api, &mapApi::sig_activateAdresse);
        api.activatedAdresse();
        api.unActivatedAdresse();
        api.slt_adresseNOk();
        QCOMPARE(street.count(), 2);
        QCOMPARE(street.at(0).first().toBool(), true);
        QCOMPARE(street.at(1).first().toBool(), false);
        QCOMPARE(validation.count(), 1);
        QCOMPARE(validation.first().first().toBool(), false);
    }
};

// The moc file has to be included at the end because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestMapApi)
#include "tst_mapapi.moc"
