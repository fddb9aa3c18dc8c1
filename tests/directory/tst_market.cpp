#include "core/config.h"
#include "directory/ui/contacts.h"
#include "directory/ui/mapapi.h"
#include "directory/ui/market.h"
#include "directory/ui/marketitem.h"
#include "resources/resources.h"
#include "store/societe.h"
#include "store/utilisateur.h"
#include "tests/directory/directorytests.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/placeholderink.h"
#include "tests/support/standinmaps.h"
#include "tests/support/testhttpserver.h"
#include "widgets/dialogseams.h"
#include "widgets/lineedit_kv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

using namespace PeopleFixture;

namespace
{
constexpr uint Anne = 1;
constexpr uint LaboGamma = 5; // near, lowest rank
constexpr uint LaboFar = 6; // far from the company
constexpr uint LaboNoAddress = 7;
constexpr uint LaboDelta = 8; // near, best rank

// Laboratories of the directory around the company (48.85, 2.35).
bool seedDirectory()
{
    // Coordinates are stored in millionths of a degree: 48853000 is 48.853. Laboratories 2 and 3
    // must already exist, as they are only updated. The ranks 8, 5, 3 and 1 of laboratories 8, 2,
    // 3 and 5 give the order the tests expect. Laboratory 6 has the high rank 9 but lies near
    // 43.3, 5.4, and laboratory 7 lies exactly on the company but has no address data, so neither
    // may turn up in the first search.
    return TestDbServer::execCloud(QStringLiteral(
        "UPDATE societe SET lat = 48853000, lon = 2343000, `rank` = 5, rawAdresseData = '<r/>', "
        "marketURL = 'https://' WHERE idSocieteCloud = 2;\n"
        "UPDATE societe SET lat = 48846000, lon = 2358000, `rank` = 3, rawAdresseData = '<r/>' "
        "WHERE idSocieteCloud = 3;\n"
        "INSERT INTO societe (idSocieteCloud, nom, complement_nom, adresse, code_postal, ville, login, type, "
        "rawAdresseData, lat, lon, `rank`, marketURL) VALUES "
        "(5, 'Labo Gamma', '', '5 rue', '75005', 'Paris', '1labo-gamma', '1', '<r/>', 48856000, 2357000, 1, ''),\n"
        "(6, 'Labo Loin', '', '6 rue', '13001', 'Marseille', '1labo-loin', '1', '<r/>', 43296000, 5369000, 9, ''),\n"
        "(7, 'Labo Sans Adresse', '', '', '', '', '1labo-sans', '1', '', 48850000, 2350000, 9, ''),\n"
        "(8, 'Labo Delta', '', '8 rue', '75004', 'Paris', '1labo-delta', '1', '<r/>', 48851000, 2351000, 8, '');"));
}

// The cloud searches of tools, counted.
struct Counted {
    // Written by the wrappers from counted() and read by the tests to see how many queries an
    // action caused.
    int inBounds = 0;
    int byFilter = 0;
    QString lastFilter;
};
// Returns a search that behaves like the cloud's but leaves a trace. The lambdas hold their own
// copy of the cloud search, so they outlive this function; counts is held as a pointer and must
// exist whenever a search runs.
LaboratorySearch counted(SQL_tools* tools, Counted* counts)
{
    const LaboratorySearch cloud = LaboratorySearch::cloud(tools);
    LaboratorySearch search;
    search.inBounds = [cloud, counts](float a, float b, float c, float d, const QStringList& logins) {
        ++counts->inBounds;
        return cloud.inBounds(a, b, c, d, logins);
    };
    search.byFilter = [cloud, counts](const QString& filter, const QStringList& logins) {
        ++counts->byFilter;
        counts->lastFilter = filter;
        return cloud.byFilter(filter, logins);
    };
    return search;
}
} // namespace

// The laboratory finder on a seeded cloud directory, with the stand-in maps
// script served on loopback.
class TestMarket : public QObject
{
    Q_OBJECT
private:
    // The user and the company are built on this connection, which is why cleanup() releases them
    // before it.
    QScopedPointer<SQL_tools> sql;
    QScopedPointer<utilisateur> user;
    QScopedPointer<societe> company;
    TestHttpServer* web = nullptr;

    // Found by object name, so a rename in the finder's form makes this return null.
    QListWidget* results(market& finder) { return finder.findChild<QListWidget*>(QStringLiteral("mlistRes")); }
    QList<uint> ids(market& finder)
    {
        QList<uint> out;
        // Every row is expected to be a marketItem; the cast is dereferenced without a check.
        for (int i = 0; i < results(finder)->count(); ++i)
            out << dynamic_cast<marketItem*>(results(finder)->item(i))->id;
        return out;
    }
    QJsonObject dump(market& finder)
    {
        return QJsonDocument::fromJson(finder.maps()
                                           ->mapView()
                                           ->page()
                                           ->mainFrame()
                                           ->evaluateJavaScript(QStringLiteral("__kvStandIn.dump()"))
                                           .toString()
                                           .toUtf8())
            .object();
    }
    // Ids in the order the script lists them; the company's own marker has an empty id, hence the
    // leading "" in the expected lists.
    QStringList markerIds(market& finder)
    {
        QStringList out;
        for (const QJsonValue& m : dump(finder).value(QStringLiteral("markers")).toArray())
            out << m.toObject().value(QStringLiteral("id")).toString();
        return out;
    }
    void js(market& finder, const QString& script)
    {
        finder.maps()->mapView()->page()->mainFrame()->evaluateJavaScript(script);
    }
    // Opens a finder and waits for its first search.
    bool opened(market& finder, Counted* counts)
    {
        // The counting search has to be in place before show(), because the first search follows
        // from the window opening and would otherwise go uncounted.
        finder.setSearch(counted(sql.data(), counts));
        finder.show();
        return QTest::qWaitFor([&] { return counts->inBounds > 0; }, 5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestDbServer::start());
        kvInitResources();
    }
    // Order matters: the local database gives the connection, setUpCloud() needs that connection,
    // and seedDirectory() updates rows the cloud setup has created. This runs before every data
    // row, so changes to the directory made by one test do not reach the next.
    void init()
    {
        QVERIFY(freshLocal(sql));
        QVERIFY(setUpCloud(*sql));
        QVERIFY(seedDirectory());
        web = DirectoryTests::startMapsServer(this);
        QVERIFY(web);
        web->addRoute(QStringLiteral("/labo"), 200, "<html><body>Labo</body></html>", "text/html");
        user.reset(new utilisateur(sql.data()));
        user->idUtilisateur = Anne;
        company.reset(new societe(sql.data()));
        company->login = Login;
        company->idCloud = OwnSociete;
        company->nom = QStringLiteral("Cabinet Martin");
        // Plain degrees here, unlike the millionths in the directory; this point is the centre of
        // the first search.
        company->lat = 48.85;
        company->lon = 2.35;
        company->rawAdresseData = QStringLiteral("<r/>");
    }
    void cleanup()
    {
        delete web;
        web = nullptr;
        company.reset();
        user.reset();
        sql.reset();
        TestDbServer::applySettings();
    }

    // The first search returns the near laboratories by falling rank, and list and markers share
    // that order. Nothing is selected yet, so the button for adding a contact is disabled.
    void opensOnTheLaboratoriesAroundTheCompany()
    {
        market finder(sql.data(), company.data(), user.data(), {});
        Counted counts;
        QVERIFY(opened(finder, &counts));
        // A second search triggered while the map settles would arrive in this time and break the
        // count of one.
        QTest::qWait(100);
        QCOMPARE(counts.inBounds, 1); // one search for the centring
        QCOMPARE(ids(finder), (QList<uint> { LaboDelta, LaboAlpha, LaboBeta, LaboGamma }));
        QCOMPARE(markerIds(finder), (QStringList { "", "8", "2", "3", "5" })); // own marker first
        QCOMPARE(results(finder)->item(0)->text(), QStringLiteral("Labo Delta\n\n8 rue\n75004 Paris"));
        QVERIFY(!finder.findChild<QPushButton*>(QStringLiteral("pbAddContact"))->isEnabled());
        const QStringList ink = PlaceholderInk::problems(&finder);
        QVERIFY2(ink.isEmpty(), qPrintable(ink.join(QLatin1Char('\n'))));

        // A drag searches again, once.
        js(finder, QStringLiteral("__kvStandIn.drag(0.001, 0)"));
        // Checked without waiting: the drag has to reach the finder and run its search while the
        // script call is still in progress.
        QCOMPARE(counts.inBounds, 2);
    }

    // The logins given to the constructor limit the search to those laboratories, still ordered by
    // rank. An empty list, as the other tests pass, means no restriction.
    void collaborationsRestrictTheSearch()
    {
        market finder(sql.data(), company.data(), user.data(), { "1labo-beta", "1labo-gamma" });
        Counted counts;
        QVERIFY(opened(finder, &counts));
        QCOMPARE(ids(finder), (QList<uint> { LaboBeta, LaboGamma }));
    }

    void nameSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("queries");
        QTest::addColumn<QString>("sent");
        QTest::newRow("empty: no query") << "" << 0 << "";
        QTest::newRow("name") << "Gamma" << 1 << "Gamma";
        // The text is cut before it reaches the cloud: 150 characters typed, the first 100 sent,
        // still in a single query.
        QTest::newRow("150 characters search with 100") << QString(150, 'x') << 1 << QString(100, 'x');
    }
    void nameSearch()
    {
        QFETCH(QString, typed);
        QFETCH(int, queries);
        QFETCH(QString, sent);
        market finder(sql.data(), company.data(), user.data(), {});
        Counted counts;
        QVERIFY(opened(finder, &counts));
        auto* edit = finder.findChild<lineEdit_KV*>(QStringLiteral("editText"));
        edit->setText(typed);
        QCOMPARE(finder.findChild<QPushButton*>(QStringLiteral("butText"))->isEnabled(), !typed.isEmpty());
        // Called directly instead of through the button, which is disabled for empty text; the
        // empty row thus shows that the method itself refuses to query.
        finder.findWithUserInput();
        QCOMPARE(counts.byFilter, queries);
        QCOMPARE(counts.lastFilter, sent);
        // Only this row names a seeded laboratory. Its hit replaces the earlier results in both
        // the list and the map.
        if (typed == QLatin1String("Gamma")) {
            QCOMPARE(ids(finder), QList<uint> { LaboGamma });
            QCOMPARE(markerIds(finder), (QStringList { "", "5" }));
        }
    }

    // While text mode is on, moving the map must not search, and the markers of the last search
    // are gone except for the company's own.
    void textModeStopsTheMapSearch()
    {
        market finder(sql.data(), company.data(), user.data(), {});
        Counted counts;
        QVERIFY(opened(finder, &counts));
        const int before = counts.inBounds;
        finder.textFindMode(true);
        js(finder, QStringLiteral("__kvStandIn.drag(0.002, 0)"));
        QCOMPARE(counts.inBounds, before);
        QCOMPARE(markerIds(finder), QStringList { "" });
        // Switching back and forth, and off twice in a row, must not stack up connections to the
        // map. If it did, the single drag below would cause several searches; the exact before + 1
        // also shows that leaving text mode does not search by itself.
        finder.textFindMode(false);
        finder.textFindMode(true);
        finder.textFindMode(false);
        finder.textFindMode(false);
        js(finder, QStringLiteral("__kvStandIn.drag(0.002, 0)"));
        QCOMPARE(counts.inBounds, before + 1);
    }

    void webPageRule()
    {
        // The address depends on the port of this test's server, so it cannot be part of the seed.
        // It is stored before the finder opens and runs its search.
        TestDbServer::execCloud(QStringLiteral("UPDATE societe SET marketURL = '%1' WHERE idSocieteCloud = 8")
                                    .arg(web->url(QStringLiteral("/labo")).toString()));
        market finder(sql.data(), company.data(), user.data(), {});
        Counted counts;
        QVERIFY(opened(finder, &counts));
        auto* page = finder.findChild<QWebView*>(QStringLiteral("mWebView"));
        // Labo Alpha's address is the bare scheme: the logo page.
        finder.laboSelected(results(finder)->item(1));
        // Read right after the selection, without waiting for a load.
        QVERIFY(page->page()->mainFrame()->toHtml().contains(QStringLiteral("LOGO_KELVORANTE_BLANC-TRANS.png")));
        QVERIFY(finder.findChild<QPushButton*>(QStringLiteral("pbAddContact"))->isEnabled());
        // Labo Delta's page is loaded.
        QSignalSpy loaded(page, &QWebView::loadFinished);
        // The spy already exists at this point, so a load that finishes quickly is not missed.
        finder.laboSelected(results(finder)->item(0));
        QVERIFY(loaded.wait(5000));
        QCOMPARE(page->url(), web->url(QStringLiteral("/labo")));
        // Its bubble is the open one.
        const QJsonArray open = dump(finder).value(QStringLiteral("bubbles")).toArray();
        // Labo Alpha's bubble from the earlier selection must have been closed, which leaves
        // exactly one.
        QCOMPARE(open.size(), 1);
        QCOMPARE(
            open.first().toObject().value(QStringLiteral("content")).toString(), QStringLiteral("<h1>Labo Delta</h1>"));
    }

    void markerClickSelectsTheEntry()
    {
        market finder(sql.data(), company.data(), user.data(), {});
        Counted counts;
        QVERIFY(opened(finder, &counts));
        // The click has to travel from the page's script back to the widget and make the matching
        // list entry current, again before the call returns.
        js(finder, QStringLiteral("__kvStandIn.clickMarker(3)")); // Labo Beta
        auto* current = dynamic_cast<marketItem*>(results(finder)->currentItem());
        QVERIFY(current);
        QCOMPARE(current->id, uint(LaboBeta));
    }

    // Row 3 is Labo Gamma, the lowest rank. Adding it stores a contact for the current user in the
    // local database, announces the id and closes the window.
    void doubleClickAddsTheLaboratory()
    {
        market finder(sql.data(), company.data(), user.data(), {});
        Counted counts;
        QVERIFY(opened(finder, &counts));
        // Both signals are recorded in one list because their order counts: the receiver must
        // learn the id before it hears that the finder is done. Two separate spies could not show
        // that.
        QStringList order;
        // Declared after the list, so it is destroyed first and cuts the connections before the
        // lambdas could touch a list that no longer exists.
        QObject context;
        connect(&finder, &market::selectCloudCol, &context, [&order](uint id) { order << QString::number(id); });
        connect(&finder, &market::quit, &context, [&order] { order << QStringLiteral("quit"); });
        QListWidgetItem* gamma = results(finder)->item(3);
        emit results(finder)->itemDoubleClicked(gamma);
        QCOMPARE(order, (QStringList { "5", "quit" }));
        QVERIFY(!finder.isVisible());
        QCOMPARE(localCount("contact", "WHERE contactIdCloud = 5 AND IdUser = 1"), 1);
    }

    // If the add fails, one error box appears, neither signal is emitted and no contact is stored,
    // so the user can choose another entry.
    void failedAddKeepsTheWindowOpen()
    {
        market finder(sql.data(), company.data(), user.data(), {});
        Counted counts;
        QVERIFY(opened(finder, &counts));
        // A laboratory that left the directory since the search.
        QVERIFY(TestDbServer::execCloud(QStringLiteral("DELETE FROM societe WHERE idSocieteCloud = 5")));
        QSignalSpy chosen(&finder, &market::selectCloudCol);
        QSignalSpy quit(&finder, &market::quit);
        // Set up before the add, so that the error box is recorded in its list.
        DialogAnswers answers;
        finder.itemSelected(results(finder)->item(3));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(quit.count(), 0);
        QVERIFY(finder.isVisible());
        QCOMPARE(localCount("contact"), 0);
    }

    // Closing emits quit once but no choice. The finder lives on the heap and is deleted by hand
    // afterwards, so close() must not delete it itself.
    void closingWithoutChoice()
    {
        auto* finder = new market(sql.data(), company.data(), user.data(), {});
        Counted counts;
        QVERIFY(opened(*finder, &counts));
        QSignalSpy chosen(finder, &market::selectCloudCol);
        QSignalSpy quit(finder, &market::quit);
        finder->close();
        QCOMPARE(quit.count(), 1);
        QCOMPARE(chosen.count(), 0);
        delete finder;
        QCOMPARE(localCount("contact"), 0);
    }

    void contactsListTheAddedLaboratory()
    {
        TestHttpServer online;
        QVERIFY(online.listen());
        // Points the connectivity test at a loopback server, so that it does not depend on an
        // outside network.
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, online.url().toString());
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        // Once the finder shows its results, its first laboratory is added.
        QTimer poll;
        // The slot invoked below returns only after the finder is done, so the choice has to be
        // made from a timer that fires in the meantime. A count of 4 means that the first search
        // has filled the list, with Labo Delta in row 0.
        connect(&poll, &QTimer::timeout, this, [this, &poll] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* finder = qobject_cast<market*>(w);
                if (finder && finder->isVisible() && results(*finder)->count() == 4) {
                    // Stopped before the add, so that another tick cannot add the laboratory a
                    // second time if events are processed during it.
                    poll.stop();
                    finder->itemSelected(results(*finder)->item(0));
                    return;
                }
            }
        });
        // Has to run before the slot is invoked, since nothing after that call is reached until
        // the finder has closed.
        poll.start(50);
        QMetaObject::invokeMethod(&dialog, "on_ajoutCloud_clicked");
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("listContact"));
        QVERIFY(list->isEnabled());
        QCOMPARE(list->count(), 1);
        QVERIFY(list->item(0)->text().contains(QStringLiteral("Labo Delta")));
    }

    // Produces a picture of the finder with an entry selected; apart from the finder opening, the
    // only check is that the picture could be saved.
    void grabWithResults()
    {
        market finder(sql.data(), company.data(), user.data(), {});
        Counted counts;
        QVERIFY(opened(finder, &counts));
        finder.laboSelected(results(finder)->item(1));
        QTest::qWait(200);
        js(finder, QStringLiteral("__kvStandIn.relayout()"));
        QVERIFY(DirectoryTests::saveGrab(&finder, QStringLiteral("finder.png")));
    }
};

// The widgets and web views need a full QApplication, which this macro creates.
QTEST_MAIN(TestMarket)
#include "tst_market.moc"
