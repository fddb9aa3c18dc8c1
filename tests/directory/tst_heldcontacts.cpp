// The contacts dialog against a cloud that answers the check and then holds
// (a table locked by the test), or that does not answer at all: the window's
// thread never waits on a cloud statement, the dialog is usable within the
// road's deadline, what was not done is told, and a second click on the
// cloud laboratory button while its road runs starts nothing more.

#include "directory/ui/contacts.h"
#include "directory/ui/market.h"
#include "directory/ui/marketitem.h"
#include "resources/resources.h"
#include "store/cloudroad.h"
#include "store/societe.h"
#include "store/utilisateur.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/cloudrelay.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/heldroadwatch.h"
#include "tests/support/standinmaps.h"
#include "tests/support/testhttpserver.h"
#include "widgets/dialogseams.h"
#include "widgets/lineedit_kv.h"

#include "core/config.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

using namespace PeopleFixture;

namespace
{
constexpr uint Anne = 1;
const QString InternetAdvice = QStringLiteral(
    "Connexion au service cloud impossible. Veuillez vérifier le bon fonctionnement de votre connexion internet.");
} // namespace

class TestHeldContacts : public QObject
{
    Q_OBJECT
private:
    QScopedPointer<SQL_tools> sql;
    QScopedPointer<utilisateur> user;
    QScopedPointer<societe> company;
    std::unique_ptr<CloudRelay> relay;
    TestHttpServer web;

    static QListWidget* list(Contacts& dialog) { return dialog.findChild<QListWidget*>(QStringLiteral("listContact")); }
    // The finders shown since the last call, each closed at once.
    static int closeFinders()
    {
        int shown = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* finder = qobject_cast<market*>(top);
            if (finder && finder->isVisible()) {
                ++shown;
                finder->close();
            }
        }
        return shown;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestDbServer::start());
        kvInitResources();
        QVERIFY(web.listen());
    }
    void init()
    {
        // The cloud behind a relay that can go silent; the connectivity test
        // answers. Set before the store is made, which reads them.
        sql.reset();
        TestDbServer::applySettings();
        QVERIFY(TestDbServer::resetLocal());
        relay = std::make_unique<CloudRelay>(quint16(TestDbServer::port()));
        KvConfig::set(KvConfig::Key::CloudPort, relay->port());
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, web.url().toString());
        // The finder's map and pictures come from the test's server.
        StandInMaps::serveOn(web);
        KvConfig::set(KvConfig::Key::CloudStorageBaseUrl, web.url().toString());
        sql.reset(new SQL_tools);
        QVERIFY(sql->isLocalOpen());
        QVERIFY(setUpCloud(*sql));
        user.reset(new utilisateur(sql.data()));
        user->idUtilisateur = Anne;
        company.reset(new societe(sql.data()));
        company->login = Login;
        company->idCloud = OwnSociete;
        company->rawAdresseData = QStringLiteral("<geo/>");
    }
    void cleanup()
    {
        if (relay)
            relay->setSilent(false);
        company.reset();
        user.reset();
        sql.reset();
        relay.reset();
        TestDbServer::applySettings();
    }

    // Rows: how the cloud fails while the dialog opens.
    void openingWithHeldCloud_data()
    {
        QTest::addColumn<bool>("silent"); // the cloud takes connections and never answers
        QTest::addColumn<QString>("told");
        QTest::newRow("company table held") << false << "Le cloud n'a pas répondu à temps";
        QTest::newRow("cloud silent") << true << "Le cloud n'a pas pu être joint";
    }
    // The opening refreshes the laboratories copied from the cloud: with the
    // cloud held, the dialog shows this computer's list within the deadline
    // and says that they were not brought up to date.
    void openingWithHeldCloud()
    {
        QFETCH(bool, silent);
        QFETCH(QString, told);
        QVERIFY(addLocalContact(12, Anne, 0, QStringLiteral("Labo Main")));
        QVERIFY(sql->addCloudContact(Anne, LaboAlpha));
        const QString stored = adminValue(false, "contactName", "contact", "WHERE contactIdCloud = 2").toString();
        std::unique_ptr<CloudTableLock> lock;
        if (silent) {
            relay->setSilent(true);
        } else {
            lock = std::make_unique<CloudTableLock>(QStringLiteral("societe"));
            QVERIFY(lock->isLocked());
        }
        DialogAnswers answers;
        HeldRoadWatch watch;
        {
            Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
            watch.ended();
            QTest::qWait(100);
            const QString fault = watch.fault(CloudRoad::DefaultDeadlineMs);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            QCOMPARE(list(dialog)->count(), 2);
            QVERIFY(list(dialog)->isEnabled());
        }
        QCOMPARE(answers.boxes.size(), 1);
        const QString text = answers.boxes.first().text;
        QVERIFY2(text.startsWith(told), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("laboratoires du cloud")), qPrintable(text));
        // Nothing lost: both rows as they were.
        lock.reset();
        QCOMPARE(localCount(QStringLiteral("contact")), 2);
        QCOMPARE(adminValue(false, "contactName", "contact", "WHERE contactIdCloud = 2").toString(), stored);
    }

    // The dialog's fills after the first (a laboratory added or edited here)
    // with the cloud still not answering: told once per dialog.
    void refreshFailureToldOnce()
    {
        QVERIFY(sql->addCloudContact(Anne, LaboAlpha));
        makeCloudUnreachable(*sql);
        DialogAnswers answers;
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        QCOMPARE(answers.boxes.size(), 1);
        dialog.GetContacts();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(list(dialog)->count(), 1);
    }

    // The cloud laboratory button clicked twice while the cloud holds the
    // collaborations: one road, told once, no finder, the dialog answering.
    void finderDoubleClickWithHeldCloud()
    {
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        auto* button = dialog.findChild<QCommandLinkButton*>(QStringLiteral("ajoutCloud"));
        QVERIFY(button);
        CloudTableLock lock(QStringLiteral("collaboration"));
        QVERIFY(lock.isLocked());
        int finders = 0;
        QTimer finderCloser;
        connect(&finderCloser, &QTimer::timeout, [&finders] { finders += closeFinders(); });
        finderCloser.start(20);
        DialogAnswers answers;
        // The second click comes while the first one's road waits.
        QTimer::singleShot(300, &dialog, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        HeldRoadWatch watch;
        QTest::mouseClick(button, Qt::LeftButton);
        watch.ended();
        QTest::qWait(500);
        const QString fault = watch.fault(CloudRoad::DefaultDeadlineMs);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(finders, 0);
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY2(answers.boxes.first().text.startsWith(QStringLiteral("Le cloud n'a pas répondu à temps")),
            qPrintable(answers.boxes.first().text));
        QVERIFY(button->isEnabled());
    }

    // Rows: which of the web and the cloud's database answer.
    void finderAdvice_data()
    {
        QTest::addColumn<bool>("webAnswers");
        QTest::addColumn<bool>("cloudAnswers");
        QTest::addColumn<QString>("told"); // the box's text starts so; empty: the finder opens
        QTest::newRow("web answers, cloud silent") << true << false << "Le cloud n'a pas pu être joint : ";
        QTest::newRow("web silent, cloud silent") << false << false << InternetAdvice;
        QTest::newRow("web silent, cloud answers") << false << true << InternetAdvice;
        QTest::newRow("both answer") << true << true << "";
    }
    // The advice of the cloud laboratory button names what did not answer:
    // a working internet connection is not sent to be checked.
    void finderAdvice()
    {
        QFETCH(bool, webAnswers);
        QFETCH(bool, cloudAnswers);
        QFETCH(QString, told);
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        if (!webAnswers)
            KvConfig::set(KvConfig::Key::ConnectivityTestUrl, QStringLiteral("http://127.0.0.1:1/"));
        if (!cloudAnswers)
            makeCloudUnreachable(*sql);
        int finders = 0;
        QTimer finderCloser;
        connect(&finderCloser, &QTimer::timeout, [&finders] { finders += closeFinders(); });
        finderCloser.start(20);
        DialogAnswers answers;
        dialog.findChild<QCommandLinkButton*>(QStringLiteral("ajoutCloud"))->click();
        if (told.isEmpty()) {
            QCOMPARE(answers.boxes.size(), 0);
            QCOMPARE(finders, 1);
            return;
        }
        QCOMPARE(finders, 0);
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY2(answers.boxes.first().text.startsWith(told), qPrintable(answers.boxes.first().text));
    }

    // The finder's searches with the cloud holding its directory: the finder
    // answers and says in its list why no laboratory shows.
    void finderSearchWithHeldCloud()
    {
        company->nom = QStringLiteral("Cabinet Martin");
        company->lat = 48.85;
        company->lon = 2.35;
        const QString told = QStringLiteral(
            "Le cloud n'a pas répondu à temps : les laboratoires n'ont pas été recherchés. Déplacez la carte ou "
            "relancez la recherche pour réessayer.");
        CloudTableLock lock(QStringLiteral("societe"));
        QVERIFY(lock.isLocked());
        market finder(sql.data(), company.data(), user.data(), {});
        auto* results = finder.findChild<QListWidget*>(QStringLiteral("mlistRes"));
        finder.show();
        // The map's centring searches its area first.
        QTRY_VERIFY_WITH_TIMEOUT(results->count() > 0, 20000);
        QCOMPARE(results->count(), 1);
        QCOMPARE(results->item(0)->text(), told);

        finder.findChild<lineEdit_KV*>(QStringLiteral("editText"))->setText(QStringLiteral("Labo"));
        HeldRoadWatch watch;
        finder.findWithUserInput();
        watch.ended();
        QTest::qWait(100);
        const QString fault = watch.fault(CloudRoad::DefaultDeadlineMs);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(results->count(), 1);
        QCOMPARE(results->item(0)->text(), told);
    }

    // A laboratory added from the finder while the cloud holds it: the
    // window answers, a second double click while the first waits adds
    // nothing, the failure is told; the cloud back, it is added once.
    void finderAddWithHeldCloud()
    {
        market finder(sql.data(), company.data(), user.data(), {});
        marketItem alpha(QStringLiteral("Labo Alpha"), { { QStringLiteral("idSocieteCloud"), LaboAlpha } });
        QSignalSpy chosen(&finder, &market::selectCloudCol);
        auto lock = std::make_unique<CloudTableLock>(QStringLiteral("societe"));
        QVERIFY(lock->isLocked());
        DialogAnswers answers;
        QTimer::singleShot(300, &finder, [&finder, &alpha] { finder.itemSelected(&alpha); });
        HeldRoadWatch watch;
        finder.itemSelected(&alpha);
        watch.ended();
        QTest::qWait(500);
        const QString fault = watch.fault(CloudRoad::DefaultDeadlineMs);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text,
            QStringLiteral("Le cloud n'a pas répondu à temps : le laboratoire n'a pas été ajouté à vos contacts. Vous "
                           "pourrez réessayer dans quelques instants."));
        QCOMPARE(chosen.count(), 0);
        lock.reset();
        QCOMPARE(localCount(QStringLiteral("contact")), 0);

        finder.itemSelected(&alpha);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(localCount(QStringLiteral("contact"), QStringLiteral("WHERE contactIdCloud = 2")), 1);
    }
};

QTEST_MAIN(TestHeldContacts)
#include "tst_heldcontacts.moc"
