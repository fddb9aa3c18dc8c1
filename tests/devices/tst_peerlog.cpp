// Text that peers of the local network send (a datagram to a discovery port, a
// transfer header) reaches the log cut to its first 200 characters, however
// long it is.
#include "core/config.h"
#include "core/logtext.h"
#include "devices/mobileappserver.h"
#include "devices/wifi_device.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/fakewificamera.h"
#include "tests/support/logcapture.h"
#include "tests/support/loopbackports.h"
#include "tests/support/testhome.h"

#include <QScopedPointer>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

namespace
{
// Two free ports in a row, as the mobile app server takes them: discovery and transfer.
quint16 freeMobilePorts()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const quint16 p = freeLoopbackTcpUdpPort();
        QTcpServer next;
        if (p && p < 65535 && next.listen(QHostAddress::Any, quint16(p + 1)))
            return p;
    }
    return 0;
}
} // namespace

class tst_PeerLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestHome::setUp(); }

    void longPeerTextCut_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("logged"); // the message that carries the text
        QTest::newRow("camera discovery reply") << QStringLiteral("camera") << QStringLiteral("Wrong datagram");
        QTest::newRow("mobile app search") << QStringLiteral("search") << QStringLiteral("Read datagram");
        QTest::newRow("mobile app client name") << QStringLiteral("client") << QStringLiteral("Client name is");
    }

    void longPeerTextCut()
    {
        QFETCH(QString, peer);
        QFETCH(QString, logged);
        // 60,000 bytes, of which only the leading A's may reach the log.
        const QByteArray text = QByteArray(MaxLoggedPeerChars, 'A') + QByteArray(60000 - MaxLoggedPeerChars, 'Z');
        LogCapture log;
        QScopedPointer<wifi_device> camera;
        QScopedPointer<MobileAppServer> mobile;
        FakeMobileApp app;
        if (peer == QLatin1String("camera")) {
            const FakeWifiCamera::Ports ports = FakeWifiCamera::useLoopbackSettings();
            camera.reset(new wifi_device(nullptr));
            QUdpSocket sender;
            QCOMPARE(
                sender.writeDatagram(text, QHostAddress(QHostAddress::LocalHost), ports.reply), qint64(text.size()));
        } else {
            const quint16 port = freeMobilePorts();
            QVERIFY(port);
            KvConfig::set(KvConfig::Key::MobileAppPort, port);
            mobile.reset(new MobileAppServer);
            mobile->start();
            QVERIFY(mobile->isUdpOpen() && mobile->isTcpListening());
            if (peer == QLatin1String("search"))
                FakeMobileApp::discover(port, "SearchOrvelTaneServer;" + text, 300);
            else
                app.send(quint16(port + 1),
                    FakeMobileApp::transfer(QString::fromLatin1(text), { { QStringLiteral("VISAGE"), "x" } }));
        }
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(logged), 20000);

        int carrying = 0;
        for (const QString& message : log.messages()) {
            QVERIFY2(!message.contains(QLatin1String("ZZ")), qPrintable(message.left(300)));
            QVERIFY2(message.size() < 2 * MaxLoggedPeerChars + 100, qPrintable(message.left(300)));
            if (message.contains(logged)) {
                ++carrying;
                QVERIFY2(message.contains(QString(MaxLoggedPeerChars - 30, QLatin1Char('A'))), qPrintable(message));
            }
        }
        QVERIFY(carrying >= 1);
    }
};

QTEST_GUILESS_MAIN(tst_PeerLog)
#include "tst_peerlog.moc"
