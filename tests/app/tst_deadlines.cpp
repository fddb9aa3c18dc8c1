// Order deadlines in the real main window of a laboratory, against the test
// cloud and object store: each page build (here the one of the refresh, and
// so of the login) counts the days to the cloud's date, puts the clock icon
// and the banner warnings up, asks for a decision on a received order past
// its acceptance deadline, and rejects, validates or archives the orders
// whose deadline has run out, summing them up in one box.

#include "app/caselist.h"
#include "order/orderdeadlines.h"
#include "tests/app/labfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/testhttpserver.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QDirIterator>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
const QString ClockIcon = QStringLiteral(":/Icon/icon/temps_limite.png");
const QString Rejection
    = QStringLiteral("Cette fiche a été rejetée automatiquement car le prothésiste ne l'a pas traitée dans les temps.");
const QString SummaryHead = QStringLiteral("Attention: Les fiches suivantes ont changé automatiquement d'état :\n");
const QString SummaryTail(48, QLatin1Char(' '));
} // namespace

class tst_Deadlines : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;

    void setOnline(bool online) { servers.setOnline(online); }

    // A received order nobody took, its last cloud change days ago.
    uint addReceived(uint idCloud, int days)
    {
        Exchanged c;
        c.idCloud = idCloud;
        c.days = days;
        return addExchanged(lab, c);
    }

    void clickRefresh()
    {
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("refreshFiches")), Qt::LeftButton);
        QTRY_VERIFY(window->transfersRunning().isEmpty());
    }

    int archivedDocuments()
    {
        int n = 0;
        QDirIterator it(servers.archive.path(), { QStringLiteral("*.pdf") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init() { QVERIFY(servers.reset(&lab)); }
    void cleanup()
    {
        closeWindow(window);
        OrderDeadlines::setClock({});
        TestDbServer::execCloud(QStringLiteral("DROP TRIGGER IF EXISTS kv_reject_refused"));
    }

    // A deadline that comes near: the clock icon and the banner warning,
    // counted to the cloud's date; offline nothing shows and nothing changes.
    void warnings_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("ownSent");
        QTest::addColumn<int>("avancement");
        QTest::addColumn<uint>("user2");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("warning"); // %1: the case id
        QTest::newRow("received 3 days ago")
            << true << false << 1 << 0u << 3 << ClockIcon
            << "Le délai d'acceptation de la commande numéro %1 est dépassé.Il vous reste 7 jour(s) pour effectuer "
               "une action, après quoi elle sera renvoyée à l'expéditeur.";
        QTest::newRow("received 2 days ago") << true << false << 1 << 0u << 2 << CaseList::IconCloud2 << "";
        QTest::newRow("taken 15 days ago")
            << true << false << 1 << UserCloud << 15 << ClockIcon
            << "Le délai de réalisation de la commande numéro %1 est dépassé. Sans action de votre part cette commande "
               "sera automatiquement validée et envoyée à l'expediteur dans 15 jour(s).";
        QTest::newRow("shipped to us 9 days ago")
            << true << true << 2 << 0u << 9 << ClockIcon
            << "Le délai de validation de la commande numéro %1 est dépassé. Sans action de votre part cette commande "
               "sera automatiquement archivée dans 1 jour(s).";
        QTest::newRow("received 40 days ago, offline") << false << false << 1 << 0u << 40 << CaseList::IconCloud2 << "";
        QTest::newRow("shipped to us 40 days ago, offline")
            << false << true << 2 << 0u << 40 << CaseList::IconCloud << "";
    }
    void warnings()
    {
        QFETCH(bool, online);
        QFETCH(bool, ownSent);
        QFETCH(int, avancement);
        QFETCH(uint, user2);
        QFETCH(int, days);
        QFETCH(QString, icon);
        QFETCH(QString, warning);
        setOnline(online);
        Exchanged c;
        c.idCloud = 5;
        c.ownSent = ownSent;
        c.avancement = avancement;
        c.user2 = user2;
        c.days = days;
        const uint id = addExchanged(lab, c);
        QVERIFY(id);
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        clickRefresh();

        FicheButton* button = buttonOf(*window, id);
        QVERIFY(button);
        QCOMPARE(statusImage(button), iconImage(icon));
        QCOMPARE(deadlineNotices(*window), warning.isEmpty() ? QStringList() : QStringList { warning.arg(id) });
        QCOMPARE(boxLines(answers), QStringList());
        QCOMPARE(cloudValue(QStringLiteral("avancement"), 5).toInt(), avancement);
        QVERIFY(localExists(id));
        QCOMPARE(archivedDocuments(), 0);
    }

    // A received order 10 days old: the box "Nouvelle commande" decides it.
    // Escape (and a box closed without a choice) leaves it undecided, asked
    // again at the next build; only "Rejeter la commande" rejects it.
    void decisionBox_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("cloudAvancement");
        QTest::addColumn<uint>("user2");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("icon"); // empty: the button is gone
        QTest::newRow("Escape") << "escape" << 1 << 0u << "" << ClockIcon;
        QTest::newRow("closed without a choice") << "" << 1 << 0u << "" << ClockIcon;
        QTest::newRow("Accepter la commande") << "Accepter la commande" << 1 << UserCloud << "" << CaseList::IconCloud2;
        QTest::newRow("Rejeter la commande") << "Rejeter la commande" << 0 << 0u << Rejection << "";
    }
    void decisionBox()
    {
        QFETCH(QString, answer);
        QFETCH(int, cloudAvancement);
        QFETCH(uint, user2);
        QFETCH(QString, note);
        QFETCH(QString, icon);
        const uint id = addReceived(5, 10);
        QVERIFY(id);
        {
            DialogAnswers atLogin; // the login's build asks too: no answer, undecided
            window = logIn();
            QVERIFY(window);
            QCOMPARE(atLogin.boxes.size(), 1);
        }
        QVERIFY(buttonOf(*window, id));
        QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), 5).toUInt(), 0u);

        std::unique_ptr<DialogAnswers> answers;
        DialogPoller<QMessageBox> boxes;
        QStringList shown;
        if (answer == QLatin1String("escape")) {
            boxes.queue([&shown](QMessageBox& box) {
                shown << box.windowTitle();
                QTest::keyClick(&box, Qt::Key_Escape);
            });
        } else {
            answers = std::make_unique<DialogAnswers>();
            if (!answer.isEmpty())
                answers->queueBox(answer);
        }
        clickRefresh();
        if (answers) {
            QCOMPARE(answers->boxes.size(), 1);
            shown << answers->boxes.first().title;
            QCOMPARE(answers->boxes.first().buttons.mid(0, 2),
                (QStringList { QStringLiteral("Accepter la commande"), QStringLiteral("Rejeter la commande") }));
        }
        QCOMPARE(shown, QStringList { QStringLiteral("Nouvelle commande") });
        QCOMPARE(boxes.shown, answers ? 0 : 1);

        QCOMPARE(cloudValue(QStringLiteral("avancement"), 5).toInt(), cloudAvancement);
        QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), 5).toUInt(), user2);
        QCOMPARE(cloudValue(QStringLiteral("note_realisation"), 5).toString(), note);
        QCOMPARE(localExists(id), !icon.isEmpty());
        if (localExists(id))
            QCOMPARE(localValue(QStringLiteral("idCloudUser2"), id).toUInt(), user2);
        FicheButton* button = buttonOf(*window, id);
        QCOMPARE(button != nullptr, !icon.isEmpty());
        if (button)
            QCOMPARE(statusImage(button), iconImage(icon));
        QVERIFY(window->isEnabled());
        QVERIFY(window->openedFiches.isEmpty());
    }

    // A rebuild asked while the decision box is open waits for the build that
    // runs the box: the list under the box stays whole, and the rebuild then
    // asks again about the order still undecided.
    void rebuildAskedFromTheBoxRunsAfterIt()
    {
        const uint id = addReceived(5, 10);
        QVERIFY(id);
        QVERIFY(addReceived(6, 1));
        {
            DialogAnswers atLogin;
            window = logIn();
            QVERIFY(window);
        }
        DialogPoller<QMessageBox> boxes;
        QList<int> buttonsUnderTheBox;
        boxes.queue([&](QMessageBox& shown) {
            QTimer::singleShot(0, &shown, [&, box = &shown] {
                window->build_fiche_list(QString());
                buttonsUnderTheBox << ficheButtons(*window).size();
                QTest::keyClick(box, Qt::Key_Escape);
            });
        });
        clickRefresh();
        QCOMPARE(boxes.shown, 2); // the box, then the rebuild's box (rejected by the poller)
        QCOMPARE(buttonsUnderTheBox, QList<int> { 2 });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ficheButtons(*window).size(), 2);
        QVERIFY(buttonOf(*window, id));
        QCOMPARE(cloudValue(QStringLiteral("avancement"), 5).toInt(), 1);
        QVERIFY(window->isEnabled());
    }

    // The orders whose deadline ran out change by themselves, and one box
    // sums them up by kind, in ascending ids.
    void automaticChanges_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("archived");
        QTest::newRow("online") << true << QStringLiteral("Rejetées : 15 20\nValidées : 7\nArchivées : 12\n") << 2;
        QTest::newRow("offline") << false << QString() << 0;
    }
    void automaticChanges()
    {
        QFETCH(bool, online);
        QFETCH(QString, summary);
        QFETCH(int, archived);
        setOnline(online);
        const QDateTime clock(QDate(2031, 5, 6), QTime(15, 45));
        OrderDeadlines::setClock([clock] { return clock; });
        Exchanged received; // untaken past the realisation deadline
        received.idCloud = 20;
        received.idFiche = 20;
        received.days = 40;
        QVERIFY(addExchanged(lab, received));
        received.idCloud = 15;
        received.idFiche = 15;
        received.days = 12;
        received.version = 2.0; // newer: rejected from the acceptance deadline on, no box
        QVERIFY(addExchanged(lab, received));
        Exchanged taken; // taken past the realisation deadline
        taken.idCloud = 7;
        taken.idFiche = 7;
        taken.user2 = UserCloud;
        taken.days = 30;
        QVERIFY(addExchanged(lab, taken));
        Exchanged shipped; // shipped to the laboratory's own order, left alone
        shipped.idCloud = 12;
        shipped.idFiche = 12;
        shipped.ownSent = true;
        shipped.avancement = 2;
        shipped.days = 12;
        QVERIFY(addExchanged(lab, shipped));

        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        clickRefresh();

        const QList<uint> ids = { 20, 15, 7, 12 };
        if (!online) {
            QCOMPARE(boxLines(answers), QStringList());
            for (uint id : ids) {
                QVERIFY(localExists(id));
                QVERIFY(buttonOf(*window, id));
            }
            QCOMPARE(cloudValue(QStringLiteral("avancement"), 12).toInt(), 2);
            QCOMPARE(archivedDocuments(), 0);
            return;
        }
        // The login's build did the work; the refresh's build finds nothing left.
        QCOMPARE(boxLines(answers), QStringList { SummaryHead + summary + SummaryTail });
        for (uint id : ids) {
            QVERIFY(!localExists(id));
            QVERIFY(!buttonOf(*window, id));
        }
        for (uint id : { 20u, 15u }) {
            QCOMPARE(cloudValue(QStringLiteral("avancement"), id).toInt(), 0);
            QCOMPARE(cloudValue(QStringLiteral("note_realisation"), id).toString(), Rejection);
            QCOMPARE(cloudValue(QStringLiteral("etat"), id, QStringLiteral("commandes")).toInt(), -1);
        }
        QCOMPARE(cloudValue(QStringLiteral("avancement"), 7).toInt(), 2);
        QCOMPARE(cloudValue(QStringLiteral("dateDeliver"), 7).toDateTime(), QDateTime(clock.date(), QTime(0, 0)));
        QCOMPARE(cloudValue(QStringLiteral("etat"), 7, QStringLiteral("commandes")).toInt(), 2);
        QVERIFY(cloudValue(QStringLiteral("COUNT(*)"), 12).toInt() == 0);
        QCOMPARE(cloudValue(QStringLiteral("etat"), 12, QStringLiteral("commandes")).toInt(), 3);
        QCOMPARE(archivedDocuments(), archived);
        QVERIFY(window->isEnabled());
    }

    // A cloud that refuses a rejection keeps the local order and its button,
    // and the banner tells it; the rule runs again at the next build.
    void refusedRejectionKeepsTheCase()
    {
        const uint id = addReceived(5, 30);
        QVERIFY(id);
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("CREATE TRIGGER kv_reject_refused BEFORE UPDATE ON fiche FOR EACH ROW IF NEW.avancement = 0 "
                           "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF")));
        DialogAnswers answers;
        window = logIn();
        QVERIFY(window);
        clickRefresh();
        QVERIFY(TestDbServer::execCloud(QStringLiteral("DROP TRIGGER kv_reject_refused")));
        QVERIFY(localExists(id));
        QCOMPARE(cloudValue(QStringLiteral("avancement"), 5).toInt(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(buttonOf(*window, id));
        QVERIFY(deadlineNotices(*window).contains(
            QStringLiteral("Le cloud a refusé le changement d'état automatique des fiches %1 : elles restent dans la "
                           "liste.")
                .arg(id)));
        QCOMPARE(boxLines(answers), QStringList());

        // Once the cloud takes it, the next build rejects it.
        clickRefresh();
        QVERIFY(!localExists(id));
        QCOMPARE(cloudValue(QStringLiteral("avancement"), 5).toInt(), 0);
        QCOMPARE(
            boxLines(answers), QStringList { SummaryHead + QStringLiteral("Rejetées : %1\n").arg(id) + SummaryTail });
    }
};

QTEST_MAIN(tst_Deadlines)
#include "tst_deadlines.moc"
