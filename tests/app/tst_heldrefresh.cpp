// The main window's cloud refresh against a cloud that answers the check and
// then holds (one of its tables locked by a connection of the test): the
// window answers all along, is given back within the step's deadline, says on
// the banner that the list is this computer's, changes no case twice and
// opens no cloud connection on its own thread; once the table is free, the
// next refresh does what was left. A close during the held refresh ends the
// program at once. The count of cloud cases left out goes with the session.

#include "casesfixture.h"
#include "cloudstorage/cloud_object_name.h"
#include "core/constants.h"
#include "editor/ui/fiche.h"
#include "mainwindowfixture.h"
#include "store/cloudroad.h"
#include "store/sql_tools.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/timebounds.h"
#include "tests/support/bannertexts.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testhttpserver.h"
#include "widgets/messenger.h"

#include <QDir>
#include <QProgressBar>
#include <QTemporaryDir>

#include <functional>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
const QString HeldNotice = QStringLiteral("Le cloud n'a pas répondu à temps : les fiches affichées sont celles de "
                                          "cet ordinateur. Il sera de nouveau essayé à la prochaine actualisation.");
// The window is given back within a step's deadline and a few seconds.
constexpr qint64 GivenBackMs = CloudRoad::DefaultDeadlineMs + 5000;
// The user taking the next session.
constexpr uint OtherUserCloud = 901;

enum class Trigger { Button, Automatic };

// Watches a road from the event loop (the road runs in a loop of its own, so
// only a timer sees it run): when the page stopped taking input, when the
// notice came, and when the page took input again, in ms from the start.
class RoadWatch : public QObject
{
public:
    RoadWatch(std::function<bool()> usable, std::function<bool()> noticed)
    {
        clock.start();
        connect(&timer, &QTimer::timeout, this, [this, usable, noticed] {
            const bool now = usable();
            if (!now && busy < 0)
                busy = clock.elapsed();
            if (told < 0 && noticed())
                told = clock.elapsed();
            if (now && busy >= 0 && told >= 0 && givenBack < 0)
                givenBack = clock.elapsed();
        });
        timer.start(20);
    }
    qint64 busy = -1;
    qint64 told = -1;
    qint64 givenBack = -1;

private:
    QTimer timer;
    QElapsedTimer clock;
};
} // namespace

Q_DECLARE_METATYPE(Trigger)

class tst_HeldRefresh : public QObject
{
    Q_OBJECT
private:
    CloudRig rig;
    TestHttpServer site;
    std::unique_ptr<Orvel_Tane> window;

    QStringList banner() const { return bannerTexts(window->findChild<messenger*>()); }
    QAbstractButton* refreshButton() const
    {
        return window->findChild<QAbstractButton*>(QStringLiteral("refreshFiches"));
    }
    // The page takes input again: the window and its header enabled, no bar.
    bool usable() const
    {
        auto* bar = window->findChild<QProgressBar*>(QStringLiteral("loadingBar"));
        auto* head = window->findChild<QWidget*>(QStringLiteral("headWidget"));
        return window->isEnabled() && head && head->isEnabled() && bar && !bar->isVisible();
    }
    void putPictures(uint idCloudFiche)
    {
        for (const QString& s : CloudObjectName::sentSuffixes())
            rig.server()->putObject(
                BuildLabel, CloudObjectName::make(idCloudFiche, s), QByteArray(64, 'x') + s.toLatin1());
    }
    // A case that a practice sent to the company, not taken yet: the refresh
    // fetches it (with its pictures in the store).
    void seedReceivedCase(uint idCloudFiche, bool pictures)
    {
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                           "idCloudSociete2, idCloudUser2, avancement, version, note_realisation, nom, prenom, "
                           "nom_societe1, nom_societe2, date_modif, date_creation) VALUES (%1, 1, 0, 1, 78, 77, %2, 0, "
                           "1, 1.2, '', 'Reçu', 'Léa', 'Cabinet', '', UTC_TIMESTAMP(), '2021-02-01 09:30:00')")
                .arg(idCloudFiche)
                .arg(companyCloudId())));
        if (pictures)
            putPictures(idCloudFiche);
    }
    // A case the company's user shipped, which the practice has since
    // finished: the refresh closes it here and clears it from the cloud.
    void seedFinishedCase(uint idCloudFiche)
    {
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                           "idCloudSociete2, idCloudUser2, avancement, version, note_realisation, nom, prenom, "
                           "nom_societe1, nom_societe2, date_modif, date_creation) VALUES (%1, 1, 1, 1, 78, 77, %2, "
                           "%3, 3, 1.2, '', 'Fini', 'Léa', 'Cabinet', '', UTC_TIMESTAMP(), '2021-02-01 09:30:00'); "
                           "INSERT INTO commandes (idCloudFiche, etat) VALUES (%1, 2)")
                .arg(idCloudFiche)
                .arg(companyCloudId())
                .arg(UserCloud)));
        QVERIFY(addCase({ { "idCloudFiche", idCloudFiche }, { "avancement", 2 }, { "send", 1 }, { "idCloudUser1", 78u },
            { "idCloudSociete", 77u }, { "idCloudSociete2", companyCloudId() }, { "idCloudUser2", UserCloud },
            { "nom", QStringLiteral("Fini") } }));
    }
    static int localRows(const QString& where)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE ") + where).toInt();
    }
    static int cloudRows(const QString& where)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE ") + where, true).toInt();
    }
    static void setAutomaticManager(bool on)
    {
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM societeData")));
        if (on)
            QVERIFY(
                TestDbServer::execLocal(QStringLiteral("INSERT INTO societeData (idSociete, preferences) VALUES (%1, "
                                                       "'prefFicheAuto:needed;prefAutoAccept:needed')")
                                            .arg(companyCloudId())));
    }
    void trigger(Trigger how)
    {
        // Queued, as a click comes from the event loop: the refresh runs in
        // the loop's turn, not under the test's call.
        if (how == Trigger::Button)
            QMetaObject::invokeMethod(refreshButton(), "click", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Qt::QueuedConnection, Q_ARG(int, 1));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Trigger>();
        QVERIFY(setUpServer());
        QVERIFY(rig.start());
        QVERIFY(site.listen());
        site.addRoute(QStringLiteral("/"), 200, "ok", "text/plain");
    }
    void init()
    {
        QVERIFY(setUpCompany(true));
        rig.applyStorageSettings();
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, site.url());
    }
    void cleanup()
    {
        const bool closed = window && window->isStopped();
        closeWindow(window);
        // A window's close ended the application's event loops and leaves
        // new ones ending at once: a loop run to its end clears that.
        if (closed) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            QCoreApplication::exec();
        }
    }

    void heldRefresh_data()
    {
        QTest::addColumn<Trigger>("how");
        QTest::addColumn<QString>("table");
        QTest::newRow("button, case table held") << Trigger::Button << QStringLiteral("fiche");
        QTest::newRow("automatic, case table held") << Trigger::Automatic << QStringLiteral("fiche");
        QTest::newRow("button, order table held") << Trigger::Button << QStringLiteral("commandes");
        QTest::newRow("automatic, order table held") << Trigger::Automatic << QStringLiteral("commandes");
    }

    // The refresh while a table of the cloud is held: the case table holds
    // the comparison, the order table the closing of the first finished case
    // (the second is left for the next refresh).
    void heldRefresh()
    {
        QFETCH(Trigger, how);
        QFETCH(QString, table);
        const bool cases = table == QLatin1String("fiche");
        window = logIn();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 20000);
        if (cases) {
            seedReceivedCase(41, true);
        } else {
            seedFinishedCase(51);
            seedFinishedCase(52);
        }
        const int casesBefore = localRows(QStringLiteral("1"));
        const quint64 opensBefore = SQL_tools::windowThreadCloudOpens();

        qint64 told = -1;
        qint64 givenBack = -1;
        {
            CloudTableLock lock(table);
            QVERIFY(lock.isLocked());
            // Switched on under the lock: the poller's count then starts
            // nothing before the test does.
            if (how == Trigger::Automatic)
                setAutomaticManager(true);
            GuiStallWatch stalls;
            RoadWatch watch([this] { return usable(); }, [this] { return banner().contains(HeldNotice); });
            trigger(how);
            QTRY_VERIFY_WITH_TIMEOUT(watch.givenBack >= 0, GivenBackMs + 10000);
            told = watch.told;
            givenBack = watch.givenBack;
            QTest::qWait(300);
            QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        }
        QVERIFY(told >= 0);
        const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
        if (!grab.isEmpty())
            window->grab().save(grab
                + QStringLiteral("/heldRefresh-%1.png")
                      .arg(QString::fromLatin1(QTest::currentDataTag())
                               .replace(QLatin1Char(' '), QLatin1Char('_'))
                               .remove(QLatin1Char(','))));
        QVERIFY2(told < GivenBackMs, qPrintable(QString::number(told)));
        QVERIFY2(givenBack < GivenBackMs, qPrintable(QString::number(givenBack)));
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opensBefore);
        if (cases) {
            QCOMPARE(localRows(QStringLiteral("idCloudFiche = 41")), 0);
            QCOMPARE(cloudRows(QStringLiteral("idFicheCloud = 41 AND send = 0")), 1);
        } else {
            // The first case closed whole, the second untouched.
            QCOMPARE(localRows(QStringLiteral("idCloudFiche = 51 AND avancement = 3")), 1);
            QCOMPARE(cloudRows(QStringLiteral("idFicheCloud = 51")), 0);
            QCOMPARE(localRows(QStringLiteral("idCloudFiche = 52 AND avancement = 2")), 1);
            QCOMPARE(cloudRows(QStringLiteral("idFicheCloud = 52 AND avancement = 3")), 1);
        }
        QCOMPARE(localRows(QStringLiteral("1")), casesBefore);

        // The table free again, the next refresh does the rest, once, and
        // withdraws the notice.
        setAutomaticManager(false);
        trigger(Trigger::Button);
        QTRY_VERIFY_WITH_TIMEOUT(!banner().contains(HeldNotice), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 20000);
        if (cases) {
            QCOMPARE(localRows(QStringLiteral("idCloudFiche = 41")), 1);
            QCOMPARE(cloudRows(QStringLiteral("idFicheCloud = 41 AND send = 1")), 1);
            QCOMPARE(localRows(QStringLiteral("1")), casesBefore + 1);
        } else {
            QCOMPARE(localRows(QStringLiteral("idCloudFiche IN (51, 52) AND avancement = 3")), 2);
            QCOMPARE(cloudRows(QStringLiteral("idFicheCloud IN (51, 52)")), 0);
            QCOMPARE(localRows(QStringLiteral("1")), casesBefore);
        }
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opensBefore);
    }

    // The automatic export of a received case while the cloud's case table
    // is held: its acceptance waits on the pool, the window answers, the
    // export stops and says so; no zip, and the case is nobody's, here and on
    // the cloud, once the table is free.
    void autoExportWithHeldCaseTable()
    {
        window = logIn();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 20000);
        constexpr uint IdCloud = 61;
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idUser, idCloudUser1, idCloudSociete, "
                           "idCloudSociete2, idCloudUser2, avancement, version, note_realisation, nom, prenom, "
                           "nom_societe1, nom_societe2, date_modif, date_creation) VALUES (%1, 1, 1, 1, 78, 77, %2, 0, "
                           "1, 1.2, '', 'Reçu', 'Léa', 'Cabinet', '', UTC_TIMESTAMP(), '2021-02-01 09:30:00')")
                .arg(IdCloud)
                .arg(companyCloudId())));
        const uint id
            = addCase({ { "idCloudFiche", IdCloud }, { "avancement", 1 }, { "send", 1 }, { "idCloudUser1", 78u },
                          { "idCloudSociete", 77u }, { "idCloudSociete2", companyCloudId() }, { "idCloudUser2", 0u } },
                true);
        QVERIFY(id != 0);
        const int casesBefore = localRows(QStringLiteral("1"));
        const quint64 opensBefore = SQL_tools::windowThreadCloudOpens();
        const QString told = QStringLiteral("Le cloud n'a pas répondu à temps : la fiche %1 n'a pas été exportée "
                                            "automatiquement. Il sera de nouveau essayé à la prochaine actualisation.")
                                 .arg(id);
        QTemporaryDir folder;
        bool exported = true;
        bool returned = false;
        qint64 took = -1;
        {
            CloudTableLock lock(QStringLiteral("fiche"));
            QVERIFY(lock.isLocked());
            GuiStallWatch stalls;
            QElapsedTimer clock;
            QTimer::singleShot(0, window.get(), [&] {
                clock.start();
                const std::unique_ptr<fiche> editor(window->createFicheEditor());
                exported = window->autoExportFiche(editor.get(), id, IdCloud, folder.path(), true);
                took = clock.elapsed();
                returned = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(returned, 2 * GivenBackMs + 10000);
            QTest::qWait(300);
            QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        }
        QVERIFY(!exported);
        QVERIFY2(took < 2 * GivenBackMs, qPrintable(QString::number(took)));
        QVERIFY2(banner().contains(told), qPrintable(banner().join(QLatin1Char('\n'))));
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), opensBefore);
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        QCOMPARE(localRows(QStringLiteral("1")), casesBefore);
        QTRY_COMPARE_WITH_TIMEOUT(
            cloudRows(QStringLiteral("idFicheCloud = %1 AND idCloudUser2 = 0").arg(IdCloud)), 1, 5000);
        QCOMPARE(localRows(QStringLiteral("idFiche = %1 AND idCloudUser2 = 0 AND avancement = 1").arg(id)), 1);
    }

    // The count of cloud cases left out is told to the session that saw it
    // and goes with it: after the logout, and for the next user whose
    // refresh does not reach the cloud, it is not on the banner.
    void casesLeftOutGoWithTheSession()
    {
        seedReceivedCase(42, false);
        window = logIn();
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(banner().count(OneCaseLeftOutNotice), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 20000);

        QMetaObject::invokeMethod(window.get(), "on_but_principal_quit_released", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(page(*window, "UserWidget")->isVisible(), 10000);
        QCOMPARE(banner().count(OneCaseLeftOutNotice), 0);

        const uint other
            = addUser(QStringLiteral("Martin"), QStringLiteral("Paul"), QStringLiteral("Dr."), OtherUserCloud);
        QVERIFY(other != 0);
        QVERIFY(buildUserListed(other));
        CloudTableLock lock(QStringLiteral("fiche"));
        QVERIFY(lock.isLocked());
        QVERIFY(clickUser(*window, other));
        QTRY_VERIFY_WITH_TIMEOUT(banner().contains(HeldNotice), GivenBackMs + 10000);
        QCOMPARE(banner().count(OneCaseLeftOutNotice), 0);
    }

    // A close while the refresh waits on the held case table: the wait ends,
    // the refresh touches nothing more and the program stops at once.
    void closeDuringHeldRefresh()
    {
        window = logIn();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 20000);
        seedReceivedCase(41, true);
        const int casesBefore = localRows(QStringLiteral("1"));
        CloudTableLock lock(QStringLiteral("fiche"));
        QVERIFY(lock.isLocked());
        // Closed from the loop once the refresh has waited a while on the
        // held comparison.
        bool waited = false;
        QElapsedTimer clock;
        QTimer::singleShot(2000, window.get(), [&] {
            waited = CloudRoad::anyRunning();
            clock.start();
            window->close();
        });
        trigger(Trigger::Button);
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 20000);
        QVERIFY(waited);
        QVERIFY2(clock.elapsed() < TimeBounds::CloseMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(window->exitCode(), 0);
        QVERIFY(!banner().contains(HeldNotice));
        QVERIFY(lock.unlock());
        QCOMPARE(localRows(QStringLiteral("1")), casesBefore);
        QCOMPARE(localRows(QStringLiteral("idCloudFiche = 41")), 0);
    }

private:
    bool buildUserListed(uint idUser)
    {
        window->buildUserList();
        for (userButton* button : userButtons(*window))
            if (button->id() == idUser)
                return true;
        return false;
    }
};

QTEST_MAIN(tst_HeldRefresh)
#include "tst_heldrefresh.moc"
