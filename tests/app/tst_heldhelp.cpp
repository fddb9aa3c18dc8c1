// The help menu's cloud entries ("Version logicielle" and "Notifications") in
// the real main window, against a cloud that answers the check and then holds
// the table they read, or that does not answer at all: the window answers,
// the failure is told instead of an empty list, and notifications that could
// not be read are not recorded as seen. The cloud back, the same entries read
// and show their lists.

#include "store/cloudroad.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/support/cloudrelay.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/heldroadwatch.h"
#include "widgets/dialogseams.h"

#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QToolButton>

using namespace MainWindowFixture;

class tst_HeldHelp : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<CloudRelay> relay;
    std::unique_ptr<Orvel_Tane> window;

    QAction* entry(int index) const
    {
        QMenu* menu = window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->menu();
        return menu && menu->actions().size() > index ? menu->actions().at(index) : nullptr;
    }
    // Whether any user's notification state records an opening of the list.
    bool anySeen() const
    {
        const QDir folder(window->dbPath + QStringLiteral("/Notifications"));
        for (const QString& name : folder.entryList({ QStringLiteral("*.ini") }, QDir::Files))
            if (QSettings(folder.filePath(name), QSettings::IniFormat).contains(QStringLiteral("lastSeenNotification")))
                return true;
        return false;
    }

private slots:
    void initTestCase() { QVERIFY(setUpServer()); }
    void init()
    {
        QVERIFY(resetServer());
        relay = std::make_unique<CloudRelay>(quint16(TestDbServer::port()));
        KvConfig::set(KvConfig::Key::CloudPort, relay->port());
        QVERIFY(addCompany(true));
        QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO changelog (content, version, dateCreation, lang) VALUES ('Premiers pas', 1.1, "
                           "'2026-01-01 10:00:00', 'fr'), ('Premiers pas', 1.1, '2026-01-01 10:00:00', 'en'), "
                           "('Premiers pas', 1.1, '2026-01-01 10:00:00', 'es')")));
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO notification (type, creationDate, message, url, lang) VALUES ('webinar', "
                           "'2026-01-01 10:00:00', 'Webinaire', '', 'fr'), ('webinar', '2026-01-01 10:00:00', "
                           "'Webinaire', '', 'en'), ('webinar', '2026-01-01 10:00:00', 'Webinaire', '', 'es')")));
    }
    void cleanup()
    {
        if (relay)
            relay->setSilent(false);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        relay.reset();
    }

    void heldEntries_data()
    {
        QTest::addColumn<int>("index"); // the menu entry
        QTest::addColumn<QString>("table"); // held; empty: the cloud silent
        QTest::addColumn<QString>("dialog"); // the list's object name
        QTest::addColumn<QString>("told"); // how the box's text starts
        QTest::newRow("version, table held")
            << 2 << "changelog"
            << "changelogDialog"
            << "Le cloud n'a pas répondu à temps : le journal des versions n'a pas été lu.";
        QTest::newRow("version, cloud silent")
            << 2 << ""
            << "changelogDialog"
            << "Le cloud n'a pas pu être joint : le journal des versions n'a pas été lu.";
        QTest::newRow("notifications, table held")
            << 3 << "notification"
            << "notificationsDialog"
            << "Le cloud n'a pas répondu à temps : les notifications n'ont pas été lues.";
        QTest::newRow("notifications, cloud silent")
            << 3 << ""
            << "notificationsDialog"
            << "Le cloud n'a pas pu être joint : les notifications n'ont pas été lues.";
    }
    // The entry with the cloud held: no empty list, the failure told, the
    // window answering and given back within the road's deadline, nothing
    // marked seen; the cloud back, the list shows what was read.
    void heldEntries()
    {
        QFETCH(int, index);
        QFETCH(QString, table);
        QFETCH(QString, dialog);
        QFETCH(QString, told);
        DialogAnswers answers;
        window = startWindow();
        QVERIFY(window);
        QVERIFY(entry(index));
        // No opening recorded by an earlier test.
        QVERIFY(QDir(window->dbPath + QStringLiteral("/Notifications")).removeRecursively());
        std::unique_ptr<CloudTableLock> lock;
        if (table.isEmpty()) {
            relay->setSilent(true);
        } else {
            lock = std::make_unique<CloudTableLock>(table);
            QVERIFY(lock->isLocked());
        }
        // A list that opens is counted and closed.
        int lists = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            auto* shown = window->findChild<QDialog*>(dialog);
            if (shown && shown->isVisible()) {
                ++lists;
                shown->reject();
            }
        });
        closer.start(20);
        HeldRoadWatch watch;
        entry(index)->trigger();
        watch.ended();
        QTest::qWait(200);
        QVERIFY2(
            watch.fault(CloudRoad::DefaultDeadlineMs).isEmpty(), qPrintable(watch.fault(CloudRoad::DefaultDeadlineMs)));
        QCOMPARE(lists, 0);
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY2(answers.boxes.first().text.startsWith(told), qPrintable(answers.boxes.first().text));
        QVERIFY(!anySeen());
        QVERIFY(window->isEnabled());

        // The cloud back: the list is read and shown, and then marked seen.
        lock.reset();
        relay->setSilent(false);
        entry(index)->trigger();
        QTRY_COMPARE(lists, 1);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(anySeen(), index == 3);
    }

    // The program closed while the notifications wait on the held cloud: the
    // wait ends at once, nothing is told or marked seen, and the close is
    // served. (Last: the close ends the application's event loops.)
    void closeWhileReading()
    {
        DialogAnswers answers;
        window = startWindow();
        QVERIFY(window);
        QVERIFY(QDir(window->dbPath + QStringLiteral("/Notifications")).removeRecursively());
        CloudTableLock lock(QStringLiteral("notification"));
        QVERIFY(lock.isLocked());
        CloseWhileRoadWaits closing(window.get(), QStringLiteral("help-notifications"));
        entry(3)->trigger();
        QVERIFY(closing.closed());
        QVERIFY2(closing.sinceClose() < 1000, qPrintable(QString::number(closing.sinceClose())));
        QCOMPARE(answers.boxes.size(), 0);
        QVERIFY(!anySeen());
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 2000);
    }
};

QTEST_MAIN(tst_HeldHelp)
#include "tst_heldhelp.moc"
