// The phone link goes cleanly with connections open: every place taken by a
// transfer, every waiting slot by a connection waiting for one. The test
// build halts at the first undefined behaviour or bad memory access (every
// test runs with UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1).
#include "core/config.h"
#include "devices/mobileappserver.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"

#include <QDir>
#include <QSharedPointer>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>

class tst_PhoneShutdown : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestHome::setUp(); }

    void quitWithConnectionsOpen_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("stopped, then deleted") << true;
        QTest::newRow("deleted while it listens") << false;
    }

    void quitWithConnectionsOpen()
    {
        QFETCH(bool, stopFirst);
        const quint16 port = FakeMobileApp::useLoopbackPort();
        QVERIFY(port);
        QDir(MobileDataDir()).removeRecursively();
        QScopedPointer<MobileAppServer> server(new MobileAppServer);
        server->start();
        QVERIFY(server->isTcpListening());
        // Transfers at a phone's pace, for longer than the test.
        const QByteArray big = "OrvelTaneSendData;Phone;VISAGE;16000000;;;" + QByteArray(16000000, 'p');
        QList<QSharedPointer<FakeMobileApp>> apps;
        for (int i = 0; i < MobileLink::MaxTransfersAtOnce; ++i) {
            apps << QSharedPointer<FakeMobileApp>::create();
            apps.last()->setLocalAddress(QHostAddress(QHostAddress(QStringLiteral("127.0.0.10")).toIPv4Address() + quint32(i)));
            apps.last()->sendPaced(quint16(port + 1), big, 256 * 1024 / 10, 100);
        }
        QTRY_COMPARE_WITH_TIMEOUT(server->transfersInProgress(), MobileLink::MaxTransfersAtOnce, 30000);
        // Connections waiting for a place: some with a part of a header,
        // some with a whole set sent, some with nothing yet.
        for (int i = 0; i < MobileLink::MaxWaiting; ++i) {
            apps << QSharedPointer<FakeMobileApp>::create();
            apps.last()->setLocalAddress(QHostAddress(QHostAddress(QStringLiteral("127.0.1.10")).toIPv4Address() + quint32(i)));
            switch (i % 3) {
            case 0:
                apps.last()->send(quint16(port + 1), "OrvelTaneSendData;Pho", false);
                break;
            case 1:
                apps.last()->send(quint16(port + 1),
                    FakeMobileApp::transfer(QStringLiteral("Waiting%1").arg(i), { { "VISAGE", testPhoto() } }));
                break;
            default:
                apps.last()->send(quint16(port + 1), QByteArray(), false);
                break;
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionsWaiting(), MobileLink::MaxWaiting, 30000);
        QCOMPARE(server->transfersInProgress(), MobileLink::MaxTransfersAtOnce);
        if (stopFirst) {
            server->stop();
            QVERIFY(!server->isTcpListening());
            QCOMPARE(server->connectionsWaiting(), 0);
            // What the loop had queued for the connections meanwhile runs.
            QTest::qWait(200);
        }
        server.reset();
        QTest::qWait(200);
        // Every connection was closed.
        for (const auto& app : apps)
            QTRY_VERIFY_WITH_TIMEOUT(app->wasClosedByPeer() || app->isFinished(), 10000);
        // Nothing listens on the two ports any more.
        QUdpSocket udp;
        QVERIFY(udp.bind(QHostAddress::Any, port));
        QTcpServer tcp;
        QVERIFY(tcp.listen(QHostAddress::Any, quint16(port + 1)));
    }

    // A set the phone sent whole, still waiting for the store (held there
    // past the stop for longer than a second) when the server stops: on the
    // disk once the server has gone, and the phone's connection ended only
    // then.
    void setReceivedWholeStoredBeforeTheEnd_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::addColumn<int>("heldMs");
        QTest::newRow("stopped, then deleted, the store held 2.5 s") << true << 2500;
        QTest::newRow("deleted while it listens, the store held 2.5 s") << false << 2500;
        QTest::newRow("deleted while it listens, the store held 5 s") << false << 5000;
    }

    void setReceivedWholeStoredBeforeTheEnd()
    {
        QFETCH(bool, stopFirst);
        QFETCH(int, heldMs);
        const quint16 port = FakeMobileApp::useLoopbackPort();
        QVERIFY(port);
        QDir(MobileDataDir()).removeRecursively();
        std::atomic<bool> taken { false };
        MobileLink::setStoreProbe([&taken, heldMs](MobileLink::StoreStep step) {
            if (step != MobileLink::StoreStep::Taken || taken.exchange(true))
                return;
            QThread::msleep(ulong(heldMs));
        });
        const auto noProbe = qScopeGuard([] { MobileLink::setStoreProbe(nullptr); });
        QScopedPointer<MobileAppServer> server(new MobileAppServer);
        server->start();
        QVERIFY(server->isTcpListening());
        FakeMobileApp phone;
        phone.send(quint16(port + 1), FakeMobileApp::transfer(QStringLiteral("Phone"), { { "VISAGE", testPhoto() } }));
        QTRY_VERIFY_WITH_TIMEOUT(taken.load(), 30000);
        if (stopFirst) {
            server->stop();
            // Its set not stored yet, the phone does not see its connection end.
            QTest::qWait(300);
            QVERIFY(!phone.wasClosedByPeer());
        }
        server.reset();
        const QStringList sets = QDir(MobileDataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(sets.size(), 1);
        QVERIFY(sets.first().startsWith(QStringLiteral("Phone ")));
        QVERIFY(QFile::exists(MobileDataDir() + sets.first() + QStringLiteral("/VISAGE.jpg")));
        QTRY_VERIFY_WITH_TIMEOUT(phone.wasClosedByPeer(), 10000);
    }
};

QTEST_GUILESS_MAIN(tst_PhoneShutdown)
#include "tst_phoneshutdown.moc"
