#include "devices/wifi_device.h"
#include "devices/wifi_link.h"
#include "tests/support/endlesspeer.h"
#include "tests/support/fakewificamera.h"
#include "tests/support/logcapture.h"

#include <QtTest>

namespace
{

const QHostAddress Camera(QStringLiteral("127.0.0.1"));
const QHostAddress OtherDevice(QStringLiteral("127.0.0.2"));

// What a device may make the program take in: the two ends' buffers on
// loopback and one read-ahead, far below what an unbounded read takes in the
// same time.
constexpr qint64 TakenBound = 24 * 1024 * 1024;
// Where the peer stops when nothing stops it.
constexpr qint64 PeerCap = 512 * 1024 * 1024;
constexpr int PeerMs = 4000;

} // namespace

// The camera's data port takes in no byte that was not asked for: a device
// of the network that connects and sends without end is closed unread, and
// the camera's own answer is read no further than the command's size.
class tst_WifiPushBounds : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        mPorts = FakeWifiCamera::useLoopbackSettings();
        mDevice.reset(new wifi_device(nullptr));
        QVERIFY(mDevice->isServerListening());
        mDevice->setCameraAddress(Camera);
        mDevice->setWaitLimits(1500, 1000);
    }
    void cleanup() { mDevice.reset(); }

    void connectionNobodyAskedForClosedUnread_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("awaited");
        QTest::newRow("another device, no answer awaited") << OtherDevice.toString() << false;
        QTest::newRow("the camera's address, no answer awaited") << Camera.toString() << false;
        QTest::newRow("another device while the camera's answer is awaited") << OtherDevice.toString() << true;
    }
    void connectionNobodyAskedForClosedUnread()
    {
        QFETCH(QString, from);
        QFETCH(bool, awaited);
        LogCapture log;
        EndlessPeer peer;
        QVERIFY(peer.connectTo(QHostAddress(from), mPorts.data, QByteArray(), PeerCap, PeerMs));
        if (awaited) {
            // The program waits for the camera, which never connects.
            QByteArray out;
            QVERIFY(!mDevice->getKVData(&out, WifiLink::MemoryListBytes));
            QVERIFY(out.isEmpty());
        }
        QTRY_VERIFY_WITH_TIMEOUT(peer.finished(), 5 * PeerMs);
        QVERIFY2(peer.sent() < TakenBound, qPrintable(QString::number(peer.sent())));
        QVERIFY2(peer.closed(), "the connection was left open");
        QCOMPARE(log.count(QStringLiteral("push refused from ") + from), 1);
    }

    // The camera keeps sending past the size its command asked for.
    void pushPastItsSizeRefused()
    {
        LogCapture log;
        mDevice->sendKVCommand(WifiLink::listCommand(QStringLiteral("Cam1$SN")));
        EndlessPeer camera;
        QVERIFY(camera.connectTo(Camera, mPorts.data, QByteArray(), PeerCap, PeerMs));
        QByteArray out;
        QVERIFY(!mDevice->getKVData(&out, WifiLink::MemoryListBytes));
        QVERIFY(out.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(camera.finished(), 5 * PeerMs);
        QVERIFY(camera.closed());
        QVERIFY2(camera.sent() < TakenBound, qPrintable(QString::number(camera.sent())));
        QCOMPARE(log.count(QStringLiteral("getKVData refused")), 1);
        QCOMPARE(log.count(QStringLiteral("longer than the 5000 bytes asked")), 1);
        QCOMPARE(log.count(QStringLiteral("getKVData received")), 0);
    }

    // An answer that comes once the program stopped waiting for it is not
    // read as the next one, nor kept.
    void lateAnswerClosedUnread()
    {
        FakeWifiCamera camera(mPorts.command, mPorts.reply, mPorts.data);
        QVERIFY(camera.isListening());
        camera.setPushDelayMs(2500);
        mDevice->sendKVCommand(WifiLink::listCommand(QStringLiteral("Cam1$SN")));
        QByteArray out;
        QVERIFY(!mDevice->getKVData(&out, WifiLink::MemoryListBytes));
        LogCapture log;
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("no answer awaited")), 10000);
        QTRY_COMPARE(camera.openPushes(), 0);
        // The next command's answer is read whole.
        camera.setPushDelayMs(0);
        mDevice->sendKVCommand(WifiLink::listCommand(QStringLiteral("Cam1$SN")));
        QVERIFY(mDevice->getKVData(&out, WifiLink::MemoryListBytes));
        QCOMPARE(out, camera.memoryList());
    }

private:
    FakeWifiCamera::Ports mPorts;
    QScopedPointer<wifi_device> mDevice;
};

QTEST_GUILESS_MAIN(tst_WifiPushBounds)
#include "tst_wifipushbounds.moc"
