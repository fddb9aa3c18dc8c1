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
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QScopedPointer>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

namespace
{

// The sets in the phone library.
QStringList storedSets()
{
    return QDir(MobileDataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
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
        // A photo that decodes: the set goes on to be stored.
        QTest::newRow("mobile app client name, stored set")
            << QStringLiteral("client stored") << QStringLiteral("client name of");
        QTest::newRow("mobile app view name, stored set") << QStringLiteral("view stored") << QString();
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
            const quint16 port = FakeMobileApp::useLoopbackPort();
            QVERIFY(port);
            mobile.reset(new MobileAppServer);
            mobile->start();
            QVERIFY(mobile->isUdpOpen() && mobile->isTcpListening());
            if (peer == QLatin1String("search"))
                FakeMobileApp::discover(port, "SearchOrvelTaneServer;" + text, 300);
            else if (peer == QLatin1String("client"))
                app.send(quint16(port + 1),
                    FakeMobileApp::transfer(QString::fromLatin1(text), { { QStringLiteral("VISAGE"), "x" } }));
            else if (peer == QLatin1String("client stored"))
                app.send(quint16(port + 1),
                    FakeMobileApp::transfer(QString::fromLatin1(text), { { QStringLiteral("VISAGE"), testPhoto() } }));
            else
                app.send(quint16(port + 1),
                    FakeMobileApp::transfer(QStringLiteral("Phone"), { { QString::fromLatin1(text), testPhoto() } }));
        }
        if (mobile && peer != QLatin1String("search")) {
            // Everything the link does with the transfer is logged by then.
            QTRY_VERIFY_WITH_TIMEOUT(app.isFinished() && mobile->transfersInProgress() == 0, 20000);
            QVERIFY(mobile->waitForStored(20000));
        }
        if (!logged.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(logged), 20000);

        int carrying = 0;
        for (const QString& message : log.messages()) {
            QVERIFY2(!message.contains(QLatin1String("ZZ")), qPrintable(message.left(300)));
            QVERIFY2(message.size() < 2 * MaxLoggedPeerChars + 100, qPrintable(message.left(300)));
            if (!logged.isEmpty() && message.contains(logged)) {
                ++carrying;
                QVERIFY2(message.contains(QString(MaxLoggedPeerChars - 30, QLatin1Char('A'))), qPrintable(message));
            }
        }
        QVERIFY(carrying >= 1 || logged.isEmpty());
    }

    // A set's folder is named after the client and the time: a client name
    // too long for a folder name is refused with the header, in one line, and
    // nothing is written.
    void clientNameLength_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("stored");
        // " hh.mm-dd.MM.yyyy" takes 17 of the 255 bytes of a name.
        QTest::newRow("238 bytes") << QString(238, QLatin1Char('p')) << true;
        QTest::newRow("239 bytes") << QString(239, QLatin1Char('p')) << false;
        QTest::newRow("119 two-byte characters") << QString(119, QChar(0xE9)) << true;
        QTest::newRow("120 two-byte characters") << QString(120, QChar(0xE9)) << false;
        QTest::newRow("60,000 characters") << QString(60000, QLatin1Char('p')) << false;
    }

    void clientNameLength()
    {
        QFETCH(QString, client);
        QFETCH(bool, stored);
        QDir(MobileDataDir()).removeRecursively();
        const quint16 port = FakeMobileApp::useLoopbackPort();
        QVERIFY(port);
        MobileAppServer mobile;
        mobile.start();
        QVERIFY(mobile.isTcpListening());
        LogCapture log;
        FakeMobileApp app;
        app.send(quint16(port + 1), FakeMobileApp::transfer(client, { { QStringLiteral("VISAGE"), testPhoto() } }));
        QTRY_VERIFY_WITH_TIMEOUT(app.isFinished() && mobile.transfersInProgress() == 0, 20000);
        QVERIFY(mobile.waitForStored(20000));
        const QStringList sets = storedSets();
        if (stored) {
            QCOMPARE(sets.size(), 1);
            QVERIFY(sets.first().startsWith(client + QLatin1Char(' ')));
            QVERIFY(!log.contains(QStringLiteral("refused")));
        } else {
            QVERIFY2(sets.isEmpty(), qPrintable(sets.join(QLatin1Char(','))));
            QCOMPARE(
                log.count(QStringLiteral("Mobile transfer refused: client name of %1 characters").arg(client.size())),
                1);
            QVERIFY(!log.contains(QStringLiteral("Unable to create")));
        }
        for (const QString& message : log.messages())
            QVERIFY2(message.size() < 2 * MaxLoggedPeerChars + 300, qPrintable(message.left(300)));
    }
};

QTEST_GUILESS_MAIN(tst_PeerLog)
#include "tst_peerlog.moc"
