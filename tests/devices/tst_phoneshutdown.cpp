// The phone link goes cleanly with connections open: every place taken by a
// transfer, every waiting slot by a connection waiting for one. The test
// build halts at the first undefined behaviour or bad memory access (every
// test runs with UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1).
#include "core/config.h"
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSharedPointer>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

class tst_PhoneShutdown : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestHome::setUp(); }
    void linkStopBounded_data();
    void linkStopBounded();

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
    // then, as after a set stored. A store held past the stop's bound stores
    // nothing, and the phone sees its connection reset, never that end.
    void setReceivedWholeStoredBeforeTheEnd_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("stored");
        QTest::newRow("stopped, then deleted, the store held 2.5 s") << true << 2500 << true;
        QTest::newRow("deleted while it listens, the store held 2.5 s") << false << 2500 << true;
        QTest::newRow("deleted while it listens, the store held 5 s") << false << 5000 << true;
        QTest::newRow("stopped, then deleted, the store held past the bound")
            << true << MobileLink::StopGraceMs + 1500 << false;
    }

    void setReceivedWholeStoredBeforeTheEnd()
    {
        QFETCH(bool, stopFirst);
        QFETCH(int, heldMs);
        QFETCH(bool, stored);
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
        // The phone: its set, then the end of its sending side; it reads
        // how the desktop ends the connection.
        const int phone = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(phone >= 0);
        const auto closePhone = qScopeGuard([phone] { ::close(phone); });
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port + 1));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(phone, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        const QByteArray set = FakeMobileApp::transfer(QStringLiteral("Phone"), { { "VISAGE", testPhoto() } });
        QCOMPARE(::send(phone, set.constData(), size_t(set.size()), 0), ssize_t(set.size()));
        QCOMPARE(::shutdown(phone, SHUT_WR), 0);
        QTRY_VERIFY_WITH_TIMEOUT(taken.load(), 30000);
        const auto ended = [phone] {
            pollfd one { phone, POLLIN | POLLRDHUP, 0 };
            return ::poll(&one, 1, 0) == 1;
        };
        if (stopFirst) {
            server->stop();
            // Its set not stored yet, the phone does not see its connection end.
            QTest::qWait(300);
            QVERIFY(!ended());
        }
        server.reset();
        const QStringList sets = QDir(MobileDataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 10000);
        char byte = 0;
        const ssize_t got = ::recv(phone, &byte, 1, 0);
        const int error = errno;
        if (!stored) {
            QVERIFY(sets.isEmpty());
            QVERIFY2(got < 0 && error == ECONNRESET, qPrintable(QStringLiteral("%1, %2").arg(got).arg(error)));
            return;
        }
        QCOMPARE(sets.size(), 1);
        QVERIFY(sets.first().startsWith(QStringLiteral("Phone ")));
        QVERIFY(QFile::exists(MobileDataDir() + sets.first() + QStringLiteral("/VISAGE.jpg")));
        QCOMPARE(got, ssize_t(0));
    }
};

namespace
{
// What holds the link in the rows below: let go of at the end of each row,
// waited for once let go (the probe runs on a thread the link left).
QSemaphore letGo;
std::atomic<int> holding { 0 };
// Held at most this long: the link's stop that waits for it is seen to.
constexpr int HoldMs = 40000;

void holdHere()
{
    ++holding;
    letGo.tryAcquire(1, HoldMs);
    --holding;
}
} // namespace

// The link's stop and its end (the window's close runs both, waiting on the
// link's thread) are bounded whatever holds the link: its store held in a
// set's work (a disk that does not answer), or its thread held. A set not
// stored by then is reset, never ended as stored.
void tst_PhoneShutdown::linkStopBounded_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("its store held") << "store";
    QTest::newRow("its thread held") << "thread";
}

void tst_PhoneShutdown::linkStopBounded()
{
    QFETCH(QString, held);
    const quint16 port = FakeMobileApp::useLoopbackPort();
    QVERIFY(port);
    QDir(MobileDataDir()).removeRecursively();
    MobileLink::setStoreProbe([held](MobileLink::StoreStep step) {
        if (held == QLatin1String("store") && step == MobileLink::StoreStep::Taken)
            holdHere();
    });
    const auto release = qScopeGuard([] {
        letGo.release(10);
        QTRY_COMPARE_WITH_TIMEOUT(holding.load(), 0, HoldMs);
        MobileLink::setStoreProbe(nullptr);
        letGo.acquire(letGo.available());
    });
    auto* link = new MobileLinkThread;
    QVERIFY(link->hasOwnThread());
    QVERIFY(link->start(QStringLiteral("Cabinet")));
    PlainPhone phone(quint16(port + 1));
    QVERIFY(phone.isConnected());
    QVERIFY(phone.send(FakeMobileApp::transfer(QStringLiteral("Phone"), { { "VISAGE", testPhoto() } })));
    if (held == QLatin1String("store")) {
        QTRY_COMPARE_WITH_TIMEOUT(holding.load(), 1, 30000);
    } else {
        QMetaObject::invokeMethod(link->server(), [] { holdHere(); }, Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(holding.load(), 1, 30000);
    }
    QElapsedTimer clock;
    clock.start();
    link->stop();
    const qint64 stopMs = clock.elapsed();
    delete link;
    const qint64 endMs = clock.elapsed();
    // The bounds the link sets itself, with room for a loaded machine; a
    // stop that waits for what holds the link takes HoldMs.
    const qint64 bound = MobileLink::StopGraceMs + 2 * MobileLink::StopCutMs + 3 * MobileLinkThread::CallBoundMs + 5000;
    QVERIFY2(stopMs < MobileLinkThread::CallBoundMs + 5000, qPrintable(QString::number(stopMs)));
    QVERIFY2(endMs < bound, qPrintable(QStringLiteral("%1 ms, bound %2 ms").arg(endMs).arg(bound)));
    QVERIFY(endMs < HoldMs);
    if (held == QLatin1String("store")) {
        // Its set was not stored: the phone sees a reset.
        QTRY_VERIFY_WITH_TIMEOUT(phone.end() != PlainPhone::End::StillOpen, 10000);
        QCOMPARE(phone.end(), PlainPhone::End::Reset);
    }
}

QTEST_GUILESS_MAIN(tst_PhoneShutdown)
#include "tst_phoneshutdown.moc"
