/*
 * Runs the company address dialog against a maps script and web services answered on loopback,
 * then checks the company object and, where an address is stored, the local and cloud rows. The
 * dialog function blocks until it is closed, so runDialog polls for the window and lets a test's
 * callback act inside that call. Callbacks usually wait for the map first, then type or click,
 * then wait again, because suggestions and geocoding replies arrive asynchronously. Routes must be
 * on the server before the dialog asks for them, and box answers must be queued before the click
 * that raises the box.
 */
#include "core/config.h"
#include "directory/ui/dialogadresse.h"
#include "resources/resources.h"
#include "store/societe.h"
#include "tests/directory/directorytests.h"
#include "tests/directory/mapsfixtures.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/placeholderink.h"
#include "tests/support/standinmaps.h"
#include "tests/support/testhttpserver.h"
#include "widgets/dialogseams.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QStringListModel>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <functional>

using namespace MapsFixtures;
using namespace PeopleFixture;

namespace
{
const QString Rivoli = QStringLiteral("10 Rue de Rivoli, 75001 Paris, France");

// dialogAdresse() gives out no pointer to its window, so it is looked up among the top-level
// widgets by object name. The result is null until the window is visible.
QDialog* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("dialogAdresse") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Runs the dialog; act runs once it shows, inside its exec().
int runDialog(societe* company, const std::function<void(QDialog*)>& act)
{
    QTimer poll;
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* dialog = openDialog();
        if (!dialog || done)
            return;
        // Set and stopped before act runs, because act waits in event loops of its own, where
        // another tick would start it a second time.
        done = true;
        poll.stop();
        act(dialog);
        // Closes what act left open, also when a failed check made act return early; otherwise the
        // call to dialogAdresse below would not come back.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start(20);
    return dialogAdresse(company);
}

QLineEdit* field(QDialog* d, const char* name)
{
    return d->findChild<QLineEdit*>(QString::fromLatin1(name));
}
QCommandLinkButton* valider(QDialog* d)
{
    return d->findChild<QCommandLinkButton*>(QStringLiteral("valider"));
}
QJsonObject dump(QDialog* d)
{
    // Before the script has loaded the expression gives an empty string, which parses to an empty
    // object. Callers can therefore poll without treating a page that is not ready as a special
    // case.
    const QVariant v = d->findChild<QWebView*>()->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("window.__kvStandIn ? __kvStandIn.dump() : ''"));
    return QJsonDocument::fromJson(v.toString().toUtf8()).object();
}
bool mapReady(QDialog* d)
{
    // The map counts as ready when the script reports a state with zoom 13, within five seconds. A
    // script that has loaded but not yet set up its map does not pass.
    return QTest::qWaitFor([d] { return !dump(d).isEmpty() && dump(d).value("zoom").toInt() == 13; }, 5000);
}
} // namespace

// The company address dialog with the stand-in maps script and the web
// services answered on loopback, storing into the test databases.
class TestDialogAdresse : public QObject
{
    Q_OBJECT
private:
    QScopedPointer<SQL_tools> sql;
    QScopedPointer<societe> company;
    TestHttpServer* web = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(TestDbServer::start());
        kvInitResources();
    }
    void init()
    {
        QVERIFY(freshLocal(sql));
        QVERIFY(setUpCloud(*sql));
        // The local company row must exist beforehand, since storing an address updates a row; the
        // test of the failed store relies on this too.
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("INSERT INTO societe (nom, login, idCloud) VALUES ('Cabinet Martin', '%1', 1)").arg(Login)));
        web = DirectoryTests::startMapsServer(this);
        QVERIFY(web);
        // The reply is fixed, so "France" is suggested whatever is typed in the country field.
        web->addRoute(QStringLiteral("/maps/api/place/autocomplete/xml"), 200,
            autocompleteReply({ prediction("France", { "country", "political", "geocode" }) }), "application/xml");
        company.reset(new societe(sql.data()));
        company->nom = QStringLiteral("Cabinet Martin");
        company->login = Login;
        company->idCloud = OwnSociete;
        // Set anew for each test, because the last one shortens the wait to 300 ms.
        setDialogAdresseMapWaitForTests(10000);
    }
    void cleanup()
    {
        delete web;
        web = nullptr;
        company.reset();
        sql.reset();
        // Takes back the map addresses, which pointed at the server just deleted.
        TestDbServer::applySettings();
    }

    void countryStreetAndOuiStoreTheAddress()
    {
        web->addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
            geocodeReply({ result(Rivoli, rivoli(), "48.8606", "2.33764", "rivoli-id") }), "application/xml");
        DialogAnswers answers;
        // Answers are used in the order queued: the first press of the button gets No, the second
        // Yes.
        answers.queueBox(QMessageBox::No);
        answers.queueBox(QMessageBox::Yes);
        const int result = runDialog(company.data(), [](QDialog* d) {
            QVERIFY(mapReady(d));
            QLineEdit* pays = field(d, "pays");
            QLineEdit* rue = field(d, "rue");
            QVERIFY(!rue->isEnabled());
            QVERIFY(!valider(d)->isEnabled());
            QTest::keyClicks(pays, QStringLiteral("Fra"));
            auto* paysModel = static_cast<QStringListModel*>(pays->completer()->model());
            // The suggestions come from a request to the server, so the model is polled until they
            // are in; picking one earlier would not follow the path of a real user.
            QVERIFY(QTest::qWaitFor([&] { return paysModel->stringList() == QStringList { "France" }; }, 5000));
            // Stands for a pick in the completer's popup. Choosing the country enables the street
            // field, and choosing a street then enables the button, so the steps cannot be
            // swapped.
            emit pays->completer()->activated(QStringLiteral("France"));
            QVERIFY(rue->isEnabled());
            QTest::keyClicks(rue, QStringLiteral("10 rue de rivoli"));
            auto* rueModel = static_cast<QStringListModel*>(rue->completer()->model());
            QVERIFY(QTest::qWaitFor([&] { return rueModel->stringList() == QStringList { Rivoli }; }, 5000));
            emit rue->completer()->activated(Rivoli);
            QVERIFY(valider(d)->isEnabled());
            const QJsonArray markers = dump(d).value("markers").toArray();
            QCOMPARE(markers.size(), 1);
            QCOMPARE(markers.first().toObject().value("title").toString(), QStringLiteral("Cabinet Martin"));
            valider(d)->click(); // "Non": still open, still selected
            QVERIFY(d->isVisible());
            QVERIFY(valider(d)->isEnabled());
            valider(d)->click(); // "Oui"
        });
        QCOMPARE(result, 1);
        QCOMPARE(answers.boxes.size(), 2);
        QCOMPARE(company->pays, QStringLiteral("France"));
        QCOMPARE(company->ville, QStringLiteral("Paris"));
        QCOMPARE(company->code_postal, QStringLiteral("75001"));
        QCOMPARE(company->adresse, QStringLiteral("10 Rue de Rivoli"));
        QCOMPARE(company->lat, 48.8606);
        QCOMPARE(company->lon, 2.33764);
        QCOMPARE(company->idPlace, QStringLiteral("rivoli-id"));
        QVERIFY(company->rawAdresseData.contains(QStringLiteral("<formatted_address>")));
        const QStringList columns { "pays", "ville", "code_postal", "adresse", "idPlace" };
        for (bool cloud : { false, true }) {
            const QString where = cloud ? QStringLiteral("WHERE idSocieteCloud = 1") : QString();
            QCOMPARE(adminValue(cloud, "adresse", "societe", where).toString(), QStringLiteral("10 Rue de Rivoli"));
            QCOMPARE(adminValue(cloud, "idPlace", "societe", where).toString(), QStringLiteral("rivoli-id"));
            // The databases hold the latitude as a whole number of millionths of a degree: 48.8606
            // × 1,000,000 = 48860600.
            QCOMPARE(adminValue(cloud, "lat", "societe", where).toInt(), 48860600);
        }
    }

    void storedAddressPrefill_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("paysPlaceholder");
        QTest::addColumn<QString>("ruePlaceholder");
        QTest::addColumn<QString>("bubble");
        // The types in the stored reply decide the prefill. With a street type, country and street
        // appear as placeholders and the bubble shows the street; with a town alone, the
        // placeholders stay general and the bubble shows town and country.
        QTest::newRow("street address") << "<type>street_address</type><type>route</type>"
                                        << "France"
                                        << "10 Rue de Rivoli, Paris"
                                        << "<h1>Cabinet Martin</h1><p>10 Rue de Rivoli</p>";
        QTest::newRow("town only") << "<type>locality</type>"
                                   << ""
                                   << "Taper l'adresse complète..."
                                   << "<h1>Cabinet Martin</h1><p>Paris France</p>";
    }
    void storedAddressPrefill()
    {
        QFETCH(QString, raw);
        QFETCH(QString, paysPlaceholder);
        QFETCH(QString, ruePlaceholder);
        QFETCH(QString, bubble);
        company->rawAdresseData = raw;
        company->pays = QStringLiteral("France");
        company->ville = QStringLiteral("Paris");
        company->adresse = QStringLiteral("10 Rue de Rivoli");
        company->lat = 48.8606;
        company->lon = 2.33764;
        const int result = runDialog(company.data(), [&](QDialog* d) {
            QCOMPARE(field(d, "pays")->placeholderText(), paysPlaceholder);
            QCOMPARE(field(d, "rue")->placeholderText(), ruePlaceholder);
            // The stored address is shown as placeholder text only, so the fields are still empty
            // and the button stays disabled until a new choice is made.
            QVERIFY(field(d, "pays")->text().isEmpty());
            QVERIFY(field(d, "rue")->text().isEmpty());
            // The empty fields look empty: their placeholders are drawn fainter than typed text.
            const QStringList ink = PlaceholderInk::problems(d);
            QVERIFY2(ink.isEmpty(), qPrintable(ink.join(QLatin1Char('\n'))));
            QVERIFY(!valider(d)->isEnabled());
            const QJsonObject state = dump(d);
            QCOMPARE(state.value("markers").toArray().size(), 1);
            QCOMPARE(state.value("bubbles").toArray().first().toObject().value("content").toString(), bubble);
            // Just the street row contains "route", so the picture is saved once and not
            // overwritten by the town row.
            if (raw.contains(QLatin1String("route"))) {
                d->resize(800, 600);
                QTest::qWait(100);
                // The script is told to lay the map out again after the resize, so the picture
                // shows it at the new size.
                d->findChild<QWebView*>()->page()->mainFrame()->evaluateJavaScript(
                    QStringLiteral("__kvStandIn.relayout()"));
                QVERIFY(DirectoryTests::saveGrab(d, QStringLiteral("address-dialog.png")));
            }
        });
        // Nothing was chosen, so runDialog rejected the dialog: 0 comes back and the company keeps
        // its address.
        QCOMPARE(result, 0);
        QCOMPARE(company->adresse, QStringLiteral("10 Rue de Rivoli"));
    }

    void mapClickFillsTheSelection()
    {
        web->addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
            geocodeReply({ result(Rivoli, rivoli(), "48.8606", "2.33764", "rivoli-id") }), "application/xml");
        runDialog(company.data(), [](QDialog* d) {
            QVERIFY(mapReady(d));
            // Text left half typed, to show that a click on the map clears it.
            field(d, "pays")->setText(QStringLiteral("Fr"));
            d->findChild<QWebView*>()->page()->mainFrame()->evaluateJavaScript(
                QStringLiteral("__kvStandIn.click(48.8606, 2.33764)"));
            // The click sends a geocoding request, and the button is enabled when its reply has
            // been read.
            QVERIFY(QTest::qWaitFor([d] { return valider(d)->isEnabled(); }, 5000));
            QCOMPARE(field(d, "selection")->text(), Rivoli);
            // The street field opens by choosing a country, which a click on the map does not do,
            // even though it completes the selection.
            QVERIFY(!field(d, "rue")->isEnabled());
            QVERIFY(field(d, "pays")->text().isEmpty());
            QCOMPARE(dump(d).value("markers").toArray().size(), 1);
        });
    }

    void positionThatIsNoNumberIsRefused()
    {
        web->addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
            geocodeReply({ result(Rivoli, rivoli(), "abc", "2.33764", "rivoli-id") }), "application/xml");
        runDialog(company.data(), [](QDialog* d) {
            QVERIFY(mapReady(d));
            d->findChild<QWebView*>()->page()->mainFrame()->evaluateJavaScript(
                QStringLiteral("__kvStandIn.click(48.8606, 2.33764)"));
            QVERIFY(QTest::qWaitFor([d] { return field(d, "selection")->text() == Rivoli; }, 5000));
            // The address text is already there, so a button enabled slightly later would go
            // unnoticed without this pause.
            QTest::qWait(100);
            QVERIFY(!valider(d)->isEnabled());
        });
        QCOMPARE(company->lat, 0.0);
        QVERIFY(company->rawAdresseData.isEmpty());
    }

    void failedStorePutsTheRecordBack()
    {
        web->addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
            geocodeReply({ result(Rivoli, rivoli(), "48.8606", "2.33764", "rivoli-id") }), "application/xml");
        // The trigger makes any update of the local company table fail, while reading it still
        // works.
        QVERIFY(
            TestDbServer::execLocal(QStringLiteral("CREATE TRIGGER kv_test_block_societe BEFORE UPDATE ON societe "
                                                   "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no'")));
        // Values unlike the reply's Paris and 48.8606, so that a record not put back would show in
        // the checks below.
        company->ville = QStringLiteral("Avant");
        company->lat = 1.5;
        DialogAnswers answers;
        answers.queueBox(QMessageBox::Yes);
        const int result = runDialog(company.data(), [](QDialog* d) {
            QVERIFY(mapReady(d));
            d->findChild<QWebView*>()->page()->mainFrame()->evaluateJavaScript(
                QStringLiteral("__kvStandIn.click(48.8606, 2.33764)"));
            QVERIFY(QTest::qWaitFor([d] { return valider(d)->isEnabled(); }, 5000));
            valider(d)->click();
        });
        // Dropped before the checks, since a failed one returns from the test and would leave the
        // trigger behind.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TRIGGER kv_test_block_societe")));
        QCOMPARE(result, 0);
        // Two boxes: the question answered with the queued Yes, then the error.
        QCOMPARE(answers.boxes.size(), 2);
        QCOMPARE(answers.boxes.last().title, QStringLiteral("Erreur"));
        QCOMPARE(company->ville, QStringLiteral("Avant"));
        QCOMPARE(company->lat, 1.5);
        QVERIFY(company->rawAdresseData.isEmpty());
    }

    void pageThatNeverLoadsStillOpens()
    {
        // The script's address refuses connections, so the map can never report itself ready. The
        // dialog then has to open when its wait of 300 ms is over, not after the 10 seconds set in
        // init.
        KvConfig::set(KvConfig::Key::MapsScriptUrl, TestHttpServer::refusedUrl().toString() + "maps/api/js");
        setDialogAdresseMapWaitForTests(300);
        company->rawAdresseData = QStringLiteral("<type>route</type>");
        QElapsedTimer clock;
        clock.start();
        bool shown = false;
        runDialog(company.data(), [&](QDialog* d) {
            shown = true;
            QVERIFY(!valider(d)->isEnabled());
        });
        QVERIFY(shown);
        // The bound is well above the 300 ms wait, to leave room for a slow machine, and below the
        // 10 seconds a wait left unshortened would take.
        QVERIFY(clock.elapsed() < 5000);
    }
};

QTEST_MAIN(TestDialogAdresse)
#include "tst_dialogadresse.moc"
