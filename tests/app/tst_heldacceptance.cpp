// A received order accepted in the real main window of a laboratory while the
// test cloud answers its check and then holds the table of cases: through the
// order box of the case's first opening and through the box a list build asks
// at the order's acceptance deadline. An acceptance cut leaves the order
// unaccepted here until the cloud says otherwise: a held update that lands
// once the table is free is found by the next refresh and marked here, the
// case listed, also past its deadline to be rejected; one that never reached
// the cloud is offered again as the window tells, and accepting it then makes
// it this user's on both sides.

#include "store/cloudroad.h"
#include "tests/app/labfixture.h"
#include "tests/support/cloudrelay.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/guistallwatch.h"

#include <QtTest>

#include <optional>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
constexpr uint CloudCase = 5;
const QString Accept = QStringLiteral("Accepter la commande");
const QString OrderBoxHead = QStringLiteral("Nouvelle commande: Une commande vous a été adressée");
} // namespace

class tst_HeldAcceptance : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<CloudRelay> relay;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;

    void buildList() { rebuildCaseList(window.get()); }
    // The refresh button's road, to its end.
    void refresh()
    {
        QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("refreshFiches")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->isEnabled(), 30000);
    }
    // The order asked for the way the row says: its first opening (the order
    // box) or a list build at its acceptance deadline (the deadline box).
    void askOrder(const QString& route, uint id)
    {
        if (route == QLatin1String("deadline box")) {
            buildList();
            return;
        }
        FicheButton* button = buttonOf(*window, id);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static int ordersAsked(const DialogAnswers& answers)
    {
        int asked = 0;
        for (const QString& line : boxLines(answers))
            asked += line.startsWith(OrderBoxHead) ? 1 : 0;
        return asked;
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init()
    {
        QVERIFY(servers.reset(&lab));
        relay = std::make_unique<CloudRelay>(quint16(TestDbServer::port()));
        KvConfig::set(KvConfig::Key::CloudPort, relay->port());
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, idSocieteCloud) VALUES (%1, "
                           "'Martin', 'Paul', %2)")
                .arg(SenderUser)
                .arg(Sender)));
    }
    void cleanup()
    {
        if (relay)
            relay->setSilent(false);
        closeWindow(window);
        relay.reset();
    }

    void acceptanceToldNotDone_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("held"); // the table held; empty: the cloud silent
        // The held update carried out by the server once the table is free
        // (as a server that does not drop it with its client does).
        QTest::addColumn<bool>("landsLate");
        QTest::newRow("order box, case table held") << "order box"
                                                    << "fiche" << false;
        QTest::newRow("order box, case table held, lands once free") << "order box"
                                                                     << "fiche" << true;
        QTest::newRow("order box, cloud silent") << "order box" << QString() << false;
        QTest::newRow("deadline box, case table held") << "deadline box"
                                                       << "fiche" << false;
        QTest::newRow("deadline box, case table held, lands once free") << "deadline box"
                                                                        << "fiche" << true;
        QTest::newRow("deadline box, cloud silent") << "deadline box" << QString() << false;
    }
    // The acceptance cut by the cloud: told, the window answering, and the
    // order still unaccepted here. The cloud back, the order is offered
    // again as the window said; accepted, it is this user's here and on the
    // cloud.
    void acceptanceToldNotDone()
    {
        QFETCH(QString, route);
        QFETCH(QString, held);
        QFETCH(bool, landsLate);
        {
            DialogAnswers atLogin;
            window = logIn();
            QVERIFY(window);
        }
        Exchanged order;
        order.idCloud = CloudCase;
        order.idFiche = CloudCase;
        // At its acceptance deadline for the deadline box; fresh for the order box.
        order.days = route == QLatin1String("deadline box") ? 10 : 1;
        QVERIFY(addExchanged(lab, order) == CloudCase);
        if (route == QLatin1String("order box"))
            buildList();

        {
            std::unique_ptr<CloudTableLock> lock;
            if (held.isEmpty()) {
                relay->setSilent(true);
            } else {
                lock = std::make_unique<CloudTableLock>(held);
                QVERIFY(lock->isLocked());
            }
            DialogAnswers answers;
            answers.queueBox(Accept);
            // Watched from the box's answer on.
            std::optional<GuiStallWatch> stalls;
            answers.whileNextOpen = [&] { stalls.emplace(); };
            askOrder(route, CloudCase);
            QTRY_VERIFY_WITH_TIMEOUT(boxLines(answers).size() >= 2, CloudRoad::DefaultDeadlineMs + 5000);
            QVERIFY(stalls);
            QVERIFY2(stalls->longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls->longest())));
            QCOMPARE(ordersAsked(answers), 1);
            QTRY_VERIFY(window->isEnabled());
            QVERIFY(!window->openedFiches.contains(CloudCase));
            // Told as not accepted: not accepted here.
            QCOMPARE(localValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt(), 0u);
            relay->setSilent(false);
        }
        // The update the held road left on the server may land once the
        // table is free; a silent cloud never had it. Not here yet either way.
        // The server may still be ending the held statement whose client went:
        // a deadlock with it is tried again, as a client does.
        if (landsLate)
            QTRY_VERIFY_WITH_TIMEOUT(TestDbServer::execCloud(
                QStringLiteral("UPDATE fiche SET idCloudUser2 = %1 WHERE idFicheCloud = %2 AND idCloudUser2 = 0")
                    .arg(UserCloud)
                    .arg(CloudCase)), 10000);
        QTest::qWait(500);
        const uint landed = cloudValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt();
        QVERIFY2(landed == 0 || landed == UserCloud, qPrintable(QString::number(landed)));
        if (landsLate || held.isEmpty())
            QCOMPARE(landed, landsLate ? UserCloud : 0u);
        QCOMPARE(localValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt(), 0u);

        // The next refresh that reaches the cloud brings both sides to one:
        // a landed acceptance is marked here and the case stays listed. One
        // that did not land is offered again as the window said (at the
        // refresh's list build for the deadline box), and taken.
        {
            DialogAnswers again;
            const bool offered = landed == 0;
            if (offered)
                again.queueBox(Accept);
            refresh();
            QVERIFY(buttonOf(*window, CloudCase));
            if (landed != 0) {
                QCOMPARE(localValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt(), UserCloud);
                QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt(), UserCloud);
            } else if (route == QLatin1String("order box")) {
                QCOMPARE(localValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt(), 0u);
                askOrder(route, CloudCase);
            }
            QTRY_COMPARE_WITH_TIMEOUT(localValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt(), UserCloud, 10000);
            QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt(), UserCloud);
            QCOMPARE(ordersAsked(again), offered ? 1 : 0);
            QTRY_VERIFY(window->isEnabled());
            if (offered && route == QLatin1String("order box"))
                QTRY_VERIFY(window->openedFiches.contains(CloudCase));
        }

        // Accepted on both sides: nothing is asked any more.
        DialogAnswers later;
        buildList();
        QCOMPARE(ordersAsked(later), 0);
    }

    // An order past its deadline to be rejected whose acceptance landed on
    // the cloud after this computer had given it up (or that a colleague
    // took there): the automatic rejection is refused by the cloud, so the
    // case stays listed, its cloud row as it was, and the banner tells it. An
    // acceptance of this user is marked here at once.
    void landedAcceptancePastItsRejectDeadline_data()
    {
        QTest::addColumn<uint>("onCloud"); // the receiving user on the cloud row
        QTest::addColumn<uint>("here"); // the local copy's receiving user after the build
        QTest::addColumn<QString>("told");
        QTest::newRow("accepted by this user")
            << UserCloud << UserCloud
            << QStringLiteral("La commande de la fiche 5 a été acceptée sur le cloud : "
                              "elle n'est pas rejetée et reste dans la liste.");
        QTest::newRow("taken by a colleague")
            << 999u << 0u
            << QStringLiteral("Fiche 5 : Cette commande a déjà été acceptée par un autre utilisateur de votre "
                              "société.");
    }
    void landedAcceptancePastItsRejectDeadline()
    {
        QFETCH(uint, onCloud);
        QFETCH(uint, here);
        QFETCH(QString, told);
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        Exchanged order;
        order.idCloud = CloudCase;
        order.idFiche = CloudCase;
        order.days = 40; // past the realisation deadline: rejected without asking
        QVERIFY(addExchanged(lab, order) == CloudCase);
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("UPDATE fiche SET idCloudUser2 = %1 WHERE idFicheCloud = %2").arg(onCloud).arg(CloudCase)));

        buildList();
        QTRY_VERIFY(window->isEnabled());
        QVERIFY(buttonOf(*window, CloudCase));
        QCOMPARE(localValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt(), here);
        QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt(), onCloud);
        QCOMPARE(cloudValue(QStringLiteral("avancement"), CloudCase).toInt(), 1);
        QVERIFY2(deadlineNotices(*window).contains(told), qPrintable(deadlineNotices(*window).join(QLatin1Char('|'))));
        QCOMPARE(ordersAsked(answers), 0);
    }
};

QTEST_MAIN(tst_HeldAcceptance)
#include "tst_heldacceptance.moc"
