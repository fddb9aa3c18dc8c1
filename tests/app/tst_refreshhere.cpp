// The main window's cloud refresh and what it does on this computer: its
// local statements (a copy that leaves after a step made on another computer
// of the company) behind the local case table held by another session (as a
// long statement or a backup holds it; a local statement has no time-out):
// the window answers all along, a close meanwhile ends the program at once,
// and once the table is free the copy is gone. A record of the steps begun
// here that cannot be read (a link) is told on the banner as that file,
// never as the cloud, and the refresh then changes nothing.

#include "casesfixture.h"
#include "cloud/begunsteps.h"
#include "mainwindowfixture.h"
#include "store/cloudroad.h"
#include "tests/app/localwritehold.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/bannertexts.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/timebounds.h"
#include "widgets/messenger.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
// The practice's case that another computer of the practice finished.
constexpr uint FinishedElsewhere = 61;
const QString CloudNotReached = QStringLiteral("Le cloud n'a pas pu être joint");
} // namespace

class tst_RefreshHere : public QObject
{
    Q_OBJECT
private:
    CloudRig rig;
    TestHttpServer site;
    std::unique_ptr<Orvel_Tane> window;

    QStringList banner() const { return bannerTexts(window->findChild<messenger*>()); }
    // The page takes input again: the window and its header enabled, no bar.
    bool usable() const
    {
        auto* bar = window->findChild<QProgressBar*>(QStringLiteral("loadingBar"));
        auto* head = window->findChild<QWidget*>(QStringLiteral("headWidget"));
        return window->isEnabled() && head && head->isEnabled() && bar && !bar->isVisible();
    }
    void clickRefresh()
    {
        // Queued, as a click comes from the event loop.
        QMetaObject::invokeMethod(
            window->findChild<QAbstractButton*>(QStringLiteral("refreshFiches")), "click", Qt::QueuedConnection);
    }
    static int localRows(const QString& where)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE ") + where).toInt();
    }
    // The practice's shipped case, finished since on its other computer: the
    // cloud row gone, the order row finished.
    void seedFinishedElsewhere()
    {
        QVERIFY(addCase(
            { { "idCloudFiche", FinishedElsewhere }, { "avancement", 2 }, { "send", 1 }, { "idCloudUser1", UserCloud },
                { "idCloudSociete2", 77u }, { "idCloudUser2", 78u }, { "nom", QStringLiteral("Ailleurs") } }));
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO commandes (idCloudFiche, etat) VALUES (%1, 3)").arg(FinishedElsewhere)));
    }

private slots:
    void initTestCase()
    {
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
        QFile::remove(BegunSteps::path());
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
        QFile::remove(BegunSteps::path());
    }

    // The copy's delete waits on the held table: the window answers all
    // along (or, closed meanwhile, ends at once), and the copy goes once the
    // table is free.
    void localTableHeld_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("waited out") << false;
        QTest::newRow("closed meanwhile") << true;
    }
    void localTableHeld()
    {
        QFETCH(bool, close);
        window = logIn();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 20000);
        seedFinishedElsewhere();
        qint64 stall = -1;
        bool waited = false;
        QElapsedTimer closing;
        {
            LocalWriteHold hold;
            QVERIFY(hold.isLocked());
            GuiStallWatch stalls;
            if (close) {
                // Closed from the loop once the refresh's delete waits.
                QTimer poll;
                connect(&poll, &QTimer::timeout, window.get(), [&] {
                    if (closing.isValid() || !hold.writeWaited())
                        return;
                    closing.start();
                    window->close();
                });
                poll.start(20);
                clickRefresh();
                QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), 60000);
                QVERIFY2(closing.elapsed() < TimeBounds::CloseMs, qPrintable(QString::number(closing.elapsed())));
                QCOMPARE(window->exitCode(), 0);
            } else {
                clickRefresh();
                QTRY_VERIFY_WITH_TIMEOUT(hold.writeWaited(), 60000);
                QTRY_VERIFY_WITH_TIMEOUT(localRows(QStringLiteral("idCloudFiche = %1").arg(FinishedElsewhere)) == 0,
                    LocalWriteHold::HeldMs * 10);
                QTRY_VERIFY_WITH_TIMEOUT(usable(), 20000);
            }
            stall = stalls.longest();
            qInfo() << "longest stall (ms):" << stall << "measured:" << stalls.measured();
            waited = hold.writeWaited();
        }
        QVERIFY2(waited, "no write of the refresh met the held table");
        QVERIFY2(stall >= 0 && stall < GuiStallWatch::BoundMs, qPrintable(QString::number(stall)));
        if (!close) {
            // Gone with no archive, no box and no notice of the cloud.
            QCOMPARE(localRows(QStringLiteral("idCloudFiche = %1 OR nom = 'Ailleurs'").arg(FinishedElsewhere)), 0);
            QVERIFY2(banner().filter(CloudNotReached).isEmpty(), qPrintable(banner().join('\n')));
        }
    }

    // The record of the steps begun here is a link: the login's refresh and
    // the button's tell that file, its path and what is wrong with it, never
    // the cloud, and change nothing; a refresh past it withdraws the notice.
    void unreadableStepRecord()
    {
        seedFinishedElsewhere();
        QVERIFY(QDir().mkpath(QFileInfo(BegunSteps::path()).absolutePath()));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), BegunSteps::path()));
        window = logIn();
        QVERIFY(window);
        const auto told = [this] { return banner().filter(BegunSteps::path()); };
        QTRY_VERIFY_WITH_TIMEOUT(!told().isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 20000);
        QCOMPARE(told().size(), 1);
        QVERIFY2(told().first().contains(QStringLiteral("lien")), qPrintable(told().first()));
        QVERIFY2(banner().filter(CloudNotReached).isEmpty(), qPrintable(banner().join('\n')));
        QCOMPARE(localRows(QStringLiteral("idCloudFiche = %1").arg(FinishedElsewhere)), 1);

        // The button's refresh: told once, the same way.
        clickRefresh();
        QTest::qWait(500);
        QTRY_VERIFY_WITH_TIMEOUT(usable(), 20000);
        QCOMPARE(told().size(), 1);
        QVERIFY2(banner().filter(CloudNotReached).isEmpty(), qPrintable(banner().join('\n')));
        QCOMPARE(localRows(QStringLiteral("idCloudFiche = %1").arg(FinishedElsewhere)), 1);

        // Readable again: the refresh runs to its end and the notice goes.
        QVERIFY(QFile::remove(BegunSteps::path()));
        clickRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(localRows(QStringLiteral("idCloudFiche = %1").arg(FinishedElsewhere)) == 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(told().isEmpty(), 20000);
    }
};

QTEST_MAIN(tst_RefreshHere)
#include "tst_refreshhere.moc"
