// Another program holds the port the phones send their sets to: the window's
// banner says so, and the discovery stays closed, so that no phone is invited
// to a port nobody listens on. A discovery port held alone leaves the
// transfers working and tells nothing.
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "tests/app/casesfixture.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/support/bannertexts.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/testphoto.h"
#include "widgets/messenger.h"

#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

using namespace MainWindowFixture;

class tst_PhonePort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(CasesFixture::setUpCompany(false));
    }

    void heldPortIsTold_data()
    {
        QTest::addColumn<bool>("transferPortHeld");
        QTest::newRow("transfer port held") << true;
        QTest::newRow("discovery port held") << false;
    }

    void heldPortIsTold()
    {
        QFETCH(bool, transferPortHeld);
        const quint16 port = FakeMobileApp::useLoopbackPort();
        QVERIFY(port);
        // Held the way the link takes them: on every address.
        QTcpServer transferHolder;
        QUdpSocket discoveryHolder;
        if (transferPortHeld)
            QVERIFY(transferHolder.listen(QHostAddress::Any, quint16(port + 1)));
        else
            QVERIFY(discoveryHolder.bind(QHostAddress::Any, port));

        auto window = startWindow();
        QVERIFY(window);
        MobileLinkThread* link = window->mobileLink();
        MobileAppServer* server = link->server();
        const QStringList told = bannerTexts(window->findChild<messenger*>()).filter(QStringLiteral("téléphones"));
        if (transferPortHeld) {
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().contains(QString::number(port + 1)), qPrintable(told.first()));
            QVERIFY(told.first().contains(QStringLiteral("déjà utilisé par un autre programme")));
            // No phone is invited: the discovery is not answered.
            QVERIFY(!link->call([server] { return server->isUdpOpen(); }));
            QVERIFY(FakeMobileApp::discover(port, "SearchOrvelTaneServer", 1000).isEmpty());
        } else {
            QVERIFY(told.isEmpty());
            QVERIFY(link->call([server] { return server->isTcpListening(); }));
            FakeMobileApp phone;
            phone.send(quint16(port + 1), FakeMobileApp::transfer(QStringLiteral("Phone"), { { "VISAGE", testPhoto() } }));
            QTRY_VERIFY_WITH_TIMEOUT(phone.isFinished(), 30000);
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(tst_PhonePort)
#include "tst_phoneport.moc"
