// The box "Nouvelle commande" of a received order in the real main window,
// against a cloud that answers the check and then holds the table a step
// reads or writes, or that does not answer at all: the window's thread never
// waits on the cloud, the window is given back within the road's deadline,
// an acceptance or a rejection that did not reach the cloud is told, and the
// order is neither lost nor taken or returned twice.

#include "editor/ui/fiche.h"
#include "store/cloudroad.h"
#include "tests/app/labfixture.h"
#include "tests/support/cloudrelay.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/heldroadwatch.h"
#include "widgets/textedit.h"

#include "app/orderrejectdialog.h"

#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
constexpr uint CloudCase = 5;
} // namespace

class tst_HeldOrderBox : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<CloudRelay> relay;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;

    // The received order on the cloud and here, the user logged in; the
    // order's local id, 0 when a step failed.
    uint logInWithOrder()
    {
        Exchanged c;
        c.idCloud = CloudCase;
        c.days = 1;
        const uint id = addExchanged(lab, c);
        window = logIn();
        return window ? id : 0;
    }

    void open(uint id)
    {
        FicheButton* b = buttonOf(*window, id);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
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

    void heldOrder_data()
    {
        QTest::addColumn<QString>("table"); // held; empty: the cloud silent
        QTest::addColumn<QString>("answer"); // the order box's button
        QTest::addColumn<QString>("told"); // the box after the order box; empty: none
        QTest::addColumn<QString>("unread"); // how the order box says the practitioner was not read
        // Its update begun, held by the table: it may land once the table is
        // free, and the next refresh finds it.
        const QString heldAccept = QStringLiteral("Nouvelle commande: Le cloud n'a pas répondu à temps : la commande "
                                                  "a peut-être été acceptée. Ce sera vérifié à la prochaine "
                                                  "actualisation.");
        const QString heldReject = QStringLiteral("Nouvelle commande: Le cloud n'a pas répondu à temps : la commande "
                                                  "a peut-être été rejetée. Ce sera vérifié à la prochaine "
                                                  "actualisation.");
        const QString unreadHeld = QStringLiteral("Le cloud n'a pas répondu à temps : le nom du praticien n'a pas "
                                                  "été lu. Rouvrez la fiche pour réessayer.");
        const QString unreadSilent = QStringLiteral("Le cloud n'a pas pu être joint : le nom du praticien n'a pas été "
                                                    "lu. Rouvrez la fiche pour réessayer.");
        QTest::newRow("practitioner held, nothing done") << "utilisateur"
                                                         << "Ne rien faire" << QString() << unreadHeld;
        QTest::newRow("acceptance held") << "fiche"
                                         << "Accepter la commande" << heldAccept << QString();
        QTest::newRow("rejection held") << "fiche"
                                        << "Rejeter la commande" << heldReject << QString();
        QTest::newRow("acceptance, cloud silent")
            << ""
            << "Accepter la commande"
            << QStringLiteral("Nouvelle commande: Le cloud n'a pas pu être joint : la commande n'a pas été acceptée. "
                              "Rouvrez la fiche pour réessayer.")
            << unreadSilent;
        QTest::newRow("rejection, cloud silent")
            << ""
            << "Rejeter la commande"
            << QStringLiteral("Nouvelle commande: Le cloud n'a pas pu être joint : la commande n'a pas été rejetée. "
                              "Rouvrez la fiche pour réessayer.")
            << unreadSilent;
    }
    // The order opened while the cloud holds: the window answers, the order
    // box shows, an answer that needed the cloud is told as not done, and
    // the order stays whole: still this laboratory's, one cloud row, its
    // local copy and button kept; opened again once the cloud is back, the
    // box asks again.
    void heldOrder()
    {
        QFETCH(QString, table);
        QFETCH(QString, answer);
        QFETCH(QString, told);
        QFETCH(QString, unread);
        const uint id = logInWithOrder();
        QVERIFY(id);
        std::unique_ptr<CloudTableLock> lock;
        if (table.isEmpty()) {
            relay->setSilent(true);
        } else {
            lock = std::make_unique<CloudTableLock>(table);
            QVERIFY(lock->isLocked());
        }
        DialogPoller<OrderRejectDialog> reasons;
        reasons.queue([](OrderRejectDialog& dialog) {
            dialog.findChild<textEdit*>(QStringLiteral("reasonEdit"))->setPlainText(QStringLiteral("Non"));
            dialog.findChild<QPushButton*>(QStringLiteral("validateButton"))->click();
        });
        DialogAnswers answers;
        answers.queueBox(answer);
        HeldRoadWatch watch;
        open(id);
        watch.ended();
        QTest::qWait(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // One road for the box, one for the answer.
        const QString fault = watch.fault(2 * CloudRoad::DefaultDeadlineMs);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QStringList shown = boxLines(answers);
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown.first().startsWith(QStringLiteral("Nouvelle commande: Une commande vous a été adressée")),
            qPrintable(shown.first()));
        QCOMPARE(shown.mid(1), told.isEmpty() ? QStringList() : QStringList { told });
        QCOMPARE(answers.boxes.first().informativeText, unread);
        QVERIFY(window->isEnabled());
        QVERIFY(window->openedFiches.isEmpty());
        QVERIFY(localExists(id));
        QVERIFY(buttonOf(*window, id));

        // Nothing written twice or lost: one cloud row, still the
        // laboratory's; a statement the road gave up may still have been
        // carried out by the server once the table was free, and then only
        // for this user.
        lock.reset();
        relay->setSilent(false);
        QTest::qWait(500);
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = %1").arg(CloudCase), true).toInt(),
            1);
        QCOMPARE(cloudValue(QStringLiteral("idCloudSociete2"), CloudCase).toUInt(), lab);
        const uint taker = cloudValue(QStringLiteral("idCloudUser2"), CloudCase).toUInt();
        QVERIFY2(taker == 0 || taker == UserCloud, qPrintable(QString::number(taker)));
        if (answer == QLatin1String("Ne rien faire")) {
            QCOMPARE(taker, 0u);
            QCOMPARE(cloudValue(QStringLiteral("avancement"), CloudCase).toInt(), 1);
        }
    }

    // The program closed while the acceptance waits on the held cloud: the
    // wait ends at once, nothing is told, and the close is served although
    // the box had the window disabled. (Last: the close ends the
    // application's event loops.)
    void closeWhileAccepting()
    {
        const uint id = logInWithOrder();
        QVERIFY(id);
        CloudTableLock lock(QStringLiteral("fiche"));
        QVERIFY(lock.isLocked());
        DialogAnswers answers;
        answers.queueBox(QStringLiteral("Accepter la commande"));
        CloseWhileRoadWaits closing(window.get(), QStringLiteral("order-accept"));
        open(id);
        QVERIFY(closing.closed());
        QVERIFY2(closing.sinceClose() < 1000, qPrintable(QString::number(closing.sinceClose())));
        QCOMPARE(boxLines(answers).size(), 1);
        QVERIFY(window->openedFiches.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 2000);
        QVERIFY(localExists(id));
    }
};

QTEST_MAIN(tst_HeldOrderBox)
#include "tst_heldorderbox.moc"
