// The main window's banner after a refresh that the cloud's silence cut: its
// notice says what holds now. It goes once a check of the cloud answers,
// without waiting for another refresh, and at logout, so that the next user
// never sees it.

#include "casesfixture.h"
#include "mainwindowfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/bannertexts.h"
#include "tests/support/cloudrelay.h"
#include "tests/support/testhttpserver.h"
#include "widgets/messenger.h"

#include <QtConcurrent/QtConcurrentRun>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
const QString OfflineNotice = QStringLiteral("Le cloud n'a pas pu être joint : les fiches affichées sont celles de "
                                             "cet ordinateur. Il sera de nouveau essayé à la prochaine actualisation.");
} // namespace

class tst_SilenceBanner : public QObject
{
    Q_OBJECT
private:
    CloudRig rig;
    TestHttpServer site;
    std::unique_ptr<CloudRelay> relay;
    std::unique_ptr<Orvel_Tane> window;

    QStringList banner() const { return bannerTexts(window->findChild<messenger*>()); }
    // A refresh with the cloud's database silent: the notice shows.
    bool refreshWithSilentCloud()
    {
        relay->setSilent(true);
        QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("refreshFiches")), Qt::LeftButton);
        const bool told = QTest::qWaitFor([this] { return banner().count(OfflineNotice) == 1; }, 20000);
        relay->setSilent(false);
        return told;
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
        QVERIFY(addUser(QStringLiteral("Morel"), QStringLiteral("Anne"), QStringLiteral("Dr."), UserCloud + 1) == 2u);
        rig.applyStorageSettings();
        relay = std::make_unique<CloudRelay>(quint16(TestDbServer::port()));
        KvConfig::set(KvConfig::Key::CloudPort, relay->port());
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, site.url());
    }
    void cleanup()
    {
        if (relay)
            relay->setSilent(false);
        closeWindow(window);
        relay.reset();
    }

    // The cloud back, a check that answers (here the window's own, as any
    // road runs it first) withdraws the notice; a later silence tells it again.
    void goneOnceACheckAnswers()
    {
        window = logIn();
        QVERIFY(window);
        QVERIFY(refreshWithSilentCloud());
        const QFuture<QDate> check = window->sqlTools()->startCloudCheck(SQL_tools::CloudCheck::DatabaseOnly);
        QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 20000);
        QVERIFY(check.result().isValid());
        QTRY_COMPARE_WITH_TIMEOUT(banner().count(OfflineNotice), 0, 5000);
        QVERIFY(refreshWithSilentCloud());
    }

    // Logout takes the notice with it: neither the user page nor the next
    // user's main page shows it.
    void goneAtLogout()
    {
        window = logIn();
        QVERIFY(window);
        QVERIFY(refreshWithSilentCloud());
        // Still silent as far as the window knows: only the logout withdraws it.
        relay->setSilent(true);
        window->on_but_principal_quit_released();
        QCOMPARE(banner().count(OfflineNotice), 0);
        relay->setSilent(false);
        QVERIFY(clickUser(*window, 2));
        QCOMPARE(banner().count(OfflineNotice), 0);
    }
};

QTEST_MAIN(tst_SilenceBanner)
#include "tst_silencebanner.moc"
