// Text that peers of the local network send (a datagram to a discovery port, a
// transfer header) reaches the log cut to its first 200 characters, however
// long it is.
#include "core/config.h"
#include "core/logtext.h"
#include "core/peerlograte.h"
#include "devices/mobileappserver.h"
#include "devices/wifi_device.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/fakewificamera.h"
#include "tests/support/logcapture.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

#include <tuple>

namespace
{

// The sets in the phone library.
QStringList storedSets()
{
    return QDir(MobileDataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The first character of message that would end its line, hide or reorder
// what follows (a control character, a line or paragraph separator, a format
// character); -1 if none.
int lineBreakerAt(const QString& message)
{
    return LogText::firstToEscape(message);
}

// Points the phone link at a loopback port pair and starts a server there,
// on an empty phone library: the discovery port, or 0 when it did not start.
quint16 startOnLoopback(QScopedPointer<MobileAppServer>& mobile)
{
    QDir(MobileDataDir()).removeRecursively();
    const quint16 port = FakeMobileApp::useLoopbackPort();
    if (!port)
        return 0;
    mobile.reset(new MobileAppServer);
    mobile->start();
    return mobile->isUdpOpen() && mobile->isTcpListening() ? port : 0;
}

// A name that would forge a line of the program's own if written as it is.
QString forged(const QString& breaker)
{
    return QStringLiteral("Phone") + breaker + QStringLiteral("2026-01-01T00:00:00Z - FORGED: Local DB server stopped");
}
} // namespace

class tst_PeerLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestHome::setUp();
        // The log budget of peers goes on only between the rows: each row
        // has a whole interval of it, and what an earlier row left is told
        // before the next begins.
        PeerLogRate::setClock([this] { return mBudgetMs; });
    }
    void cleanupTestCase() { PeerLogRate::setClock(nullptr); }
    void init()
    {
        mBudgetMs += 3600 * 1000;
        PeerLogRate(QString(), QString()).flush();
    }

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

    // Every road by which a peer's text reaches the log: whatever characters
    // it holds, the text stays on the line of the message that carries it.
    void peerTextOnOneLine_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("breaker");
        const QStringList roads { "camera reply", "mobile search", "mobile other datagram", "client name", "view name",
            "view size", "header prefix" };
        const QList<QPair<QString, QString>> breakers { { "line feed", "\n" }, { "carriage return", "\r" },
            { "tab", "\t" }, { "escape", "\x1b[2J" }, { "next line", QString(QChar(0x85)) },
            { "line separator", QString(QChar(0x2028)) }, { "paragraph separator", QString(QChar(0x2029)) },
            { "300 line feeds", QString(300, QLatin1Char('\n')) }, { "right-to-left override", QString(QChar(0x202e)) },
            { "zero-width space", QString(QChar(0x200b)) }, { "byte order mark", QString(QChar(0xfeff)) } };
        for (const QString& road : roads)
            for (const auto& breaker : breakers)
                QTest::newRow(qPrintable(road + QStringLiteral(", ") + breaker.first)) << road << breaker.second;
    }

    void peerTextOnOneLine()
    {
        QFETCH(QString, road);
        QFETCH(QString, breaker);
        QDir(MobileDataDir()).removeRecursively();
        const QString text = forged(breaker);
        const QByteArray bytes = text.toUtf8();
        QScopedPointer<wifi_device> camera;
        QScopedPointer<MobileAppServer> mobile;
        FakeMobileApp app;
        quint16 port = 0;
        if (road == QLatin1String("camera reply")) {
            const FakeWifiCamera::Ports ports = FakeWifiCamera::useLoopbackSettings();
            camera.reset(new wifi_device(nullptr));
            port = ports.reply;
        } else {
            port = startOnLoopback(mobile);
            QVERIFY(port);
        }
        LogCapture log;
        if (road == QLatin1String("camera reply")) {
            QUdpSocket sender;
            QCOMPARE(sender.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), port), qint64(bytes.size()));
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Wrong datagram")), 20000);
        } else if (road == QLatin1String("mobile search")) {
            QVERIFY(!FakeMobileApp::discover(port, "SearchOrvelTaneServer;" + bytes, 2000).isEmpty());
        } else if (road == QLatin1String("mobile other datagram")) {
            FakeMobileApp::discover(port, bytes, 300);
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Read datagram")), 20000);
        } else {
            QByteArray data;
            if (road == QLatin1String("client name"))
                data = FakeMobileApp::transfer(text, { { QStringLiteral("VISAGE"), testPhoto() } });
            else if (road == QLatin1String("view name"))
                data = FakeMobileApp::transfer(QStringLiteral("Phone"), { { text, testPhoto() } });
            else if (road == QLatin1String("view size"))
                data = "OrvelTaneSendData;Phone;VISAGE;1" + bytes + ";;;x";
            else
                data = bytes + ";Phone;VISAGE;1;;;x";
            app.send(quint16(port + 1), data);
            QTRY_VERIFY_WITH_TIMEOUT(app.isFinished() && mobile->transfersInProgress() == 0, 20000);
            QVERIFY(mobile->waitForStored(20000));
            QTRY_VERIFY_WITH_TIMEOUT(!log.messages().isEmpty(), 20000);
        }
        const QStringList messages = log.messages();
        for (const QString& message : messages)
            QVERIFY2(lineBreakerAt(message) < 0,
                qPrintable(QStringLiteral("%1 at %2").arg(logExcerpt(message, 300)).arg(lineBreakerAt(message))));
        // The datagram and the answer, or the transfer and its set: a few lines.
        QVERIFY2(messages.size() <= 3, qPrintable(logExcerpt(messages.join(QStringLiteral(" | ")), 1000)));
        QVERIFY2(storedSets().isEmpty(), qPrintable(storedSets().join(QLatin1Char(','))));
    }

    // A client or view name that holds a control character or a separator
    // is refused with the header, in one line, and nothing is stored.
    void namesWithControlCharactersRefused_data()
    {
        QTest::addColumn<bool>("client"); // else the view's name
        QTest::addColumn<QString>("name");
        const QList<QPair<QString, QString>> breakers { { "line feed", "\n" }, { "carriage return", "\r" },
            { "tab", "\t" }, { "escape", "\x1b" }, { "DEL", "\x7f" }, { "next line", QString(QChar(0x85)) },
            { "C1 string terminator", QString(QChar(0x9c)) }, { "line separator", QString(QChar(0x2028)) },
            { "paragraph separator", QString(QChar(0x2029)) },
            // Format characters: shown as nothing, they reorder or hide the name's letters.
            { "right-to-left override", QString(QChar(0x202e)) }, { "left-to-right embedding", QString(QChar(0x202a)) },
            { "pop directional formatting", QString(QChar(0x202c)) },
            { "right-to-left isolate", QString(QChar(0x2067)) }, { "pop directional isolate", QString(QChar(0x2069)) },
            { "zero-width space", QString(QChar(0x200b)) }, { "zero-width joiner", QString(QChar(0x200d)) },
            { "right-to-left mark", QString(QChar(0x200f)) }, { "byte order mark", QString(QChar(0xfeff)) },
            { "tag character", QString::fromUcs4(U"\U000E0041") } };
        for (const auto& breaker : breakers) {
            QTest::newRow(qPrintable(QStringLiteral("client, ") + breaker.first)) << true << forged(breaker.second);
            QTest::newRow(qPrintable(QStringLiteral("view, ") + breaker.first)) << false << forged(breaker.second);
        }
        QTest::newRow("client, only the breaker") << true << QStringLiteral("\n");
        QTest::newRow("client, at the end") << true << QStringLiteral("Phone\n");
        QTest::newRow("view, after an app view") << false << QStringLiteral("VISAGE\n");
        QTest::newRow("client, a mirrored extension")
            << true << QStringLiteral("Phone") + QChar(0x202e) + QStringLiteral("gpj.exe");
        QTest::newRow("view, an app view behind a zero-width space")
            << false << QString(QChar(0x200b)) + QStringLiteral("VISAGE");
    }

    void namesWithControlCharactersRefused()
    {
        QFETCH(bool, client);
        QFETCH(QString, name);
        refusedOnOneLine(client, name.toUtf8(), QString());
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

    // Whole sets sent as fast as the link takes them, by one sender or by
    // many: every line they cause (the transfer's and its set's) is within
    // the one budget, 12 a second per sender and 24 in all.
    void transferLinesWithinTheBudget_data()
    {
        QTest::addColumn<int>("senders");
        QTest::addColumn<int>("setsEach");
        QTest::newRow("one sender") << 1 << 20;
        QTest::newRow("twenty senders") << 20 << 2;
    }

    void transferLinesWithinTheBudget()
    {
        QFETCH(int, senders);
        QFETCH(int, setsEach);
        QScopedPointer<MobileAppServer> mobile;
        const quint16 port = startOnLoopback(mobile);
        QVERIFY(port);
        const PeerLogRate::Limits limits = PeerLogRate::limits();
        LogCapture log;
        // One after the other, each stored before the next is sent: all
        // within one interval of the budget's clock.
        for (int i = 0; i < setsEach; ++i) {
            for (int s = 0; s < senders; ++s) {
                FakeMobileApp app;
                app.setLocalAddress(QHostAddress(QHostAddress(QStringLiteral("127.0.0.10")).toIPv4Address() + quint32(s)));
                app.send(quint16(port + 1),
                    FakeMobileApp::transfer(QStringLiteral("P%1x%2").arg(s).arg(i), { { QStringLiteral("VISAGE"), testPhoto() } }));
                QTRY_COMPARE_WITH_TIMEOUT(storedSets().size(), i * senders + s + 1, 30000);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(mobile->transfersInProgress(), 0, 60000);
        QVERIFY(mobile->waitForStored(60000));
        const QStringList written = log.messages();
        // The interval ends: its summaries are told.
        mBudgetMs += limits.intervalMs;
        PeerLogRate(QString(), QString()).flush();
        const QStringList all = log.messages();
        qDebug() << written.size() << "lines in the interval," << all.size() << "with its summaries";
        if (senders == 1)
            QVERIFY2(written.size() <= limits.linesPerSender, qPrintable(written.join(QLatin1Char('\n'))));
        QVERIFY2(all.size() <= limits.maxLinesPerInterval, qPrintable(all.join(QLatin1Char('\n'))));
        // Nothing is lost to the budget: what was not told is counted.
        if (written.size() < 2 * senders * setsEach)
            QVERIFY2(log.contains(QStringLiteral("more connections from")), qPrintable(all.join(QLatin1Char('\n'))));
    }

    // A client or view name whose bytes are not UTF-8 is refused with the
    // header, in one line that shows the bytes as they came, and nothing is
    // stored.
    void namesNotUtf8Refused_data()
    {
        QTest::addColumn<bool>("client"); // else the view's name
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        const QList<std::tuple<const char*, QByteArray, QString>> names {
            { "a byte that begins nothing", QByteArray("Ph\xffne"), QStringLiteral("Ph\\xffne") },
            { "a sequence cut short", QByteArray("Phone\xc3"), QStringLiteral("Phone\\xc3") },
            { "an overlong slash", QByteArray("Ph\xc0\xafne"), QStringLiteral("Ph\\xc0\\xafne") },
            { "an encoded surrogate", QByteArray("Ph\xed\xa0\x80ne"), QStringLiteral("Ph\\xed\\xa0\\x80ne") },
            { "beyond U+10FFFF", QByteArray("Ph\xf4\x90\x80\x80"), QStringLiteral("Ph\\xf4\\x90\\x80\\x80") },
        };
        for (const auto& name : names) {
            QTest::newRow(qPrintable(QStringLiteral("client, ") + QLatin1String(std::get<0>(name))))
                << true << std::get<1>(name) << std::get<2>(name);
            QTest::newRow(qPrintable(QStringLiteral("view, ") + QLatin1String(std::get<0>(name))))
                << false << std::get<1>(name) << std::get<2>(name);
        }
    }

    void namesNotUtf8Refused()
    {
        QFETCH(bool, client);
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        refusedOnOneLine(client, name, shown);
    }

    // Senders from several addresses that fill the library, each within its
    // share of the log, spend the budget all share: the line refusing a
    // phone's set that comes then (the library full, its folder's name taken)
    // is still written, first of the lines owed.
    void phoneRefusalNeverMutedByOthers_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("line");
        QTest::newRow("library full") << "full" << "Mobile set refused, the library is full: Tablet ";
        QTest::newRow("folder name taken by a file") << "taken" << "its name is taken by a link or a file";
    }

    void phoneRefusalNeverMutedByOthers()
    {
        QFETCH(QString, why);
        QFETCH(QString, line);
        QScopedPointer<MobileAppServer> mobile;
        const quint16 port = startOnLoopback(mobile);
        QVERIFY(port);
        MobileLink::LibraryLimits limits;
        limits.maxSets = why == QLatin1String("full") ? 8 : 1000;
        limits.minFreeBytes = 0;
        mobile->setLibraryLimits(limits);
        if (why == QLatin1String("taken")) {
            QVERIFY(QDir().mkpath(MobileDataDir()));
            const QDateTime now = QDateTime::currentDateTime();
            for (const QDateTime& at : { now, now.addSecs(60) }) {
                QFile file(MobileDataDir() + QStringLiteral("Tablet ") + at.toString(QStringLiteral("hh.mm-dd.MM.yyyy")));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        LogCapture log;
        // Four addresses, six sets each: each sender within its own share,
        // all of them past the budget they share.
        QList<QSharedPointer<FakeMobileApp>> fillers;
        for (int i = 0; i < 6; ++i) {
            for (int s = 0; s < 4; ++s) {
                fillers << QSharedPointer<FakeMobileApp>::create();
                fillers.last()->setLocalAddress(
                    QHostAddress(QHostAddress(QStringLiteral("127.0.0.10")).toIPv4Address() + quint32(s)));
                fillers.last()->send(quint16(port + 1),
                    FakeMobileApp::transfer(QStringLiteral("F%1x%2").arg(s).arg(i), { { QStringLiteral("VISAGE"), testPhoto() } }));
            }
            for (const auto& filler : fillers)
                QTRY_VERIFY_WITH_TIMEOUT(filler->isFinished(), 20000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(mobile->transfersInProgress(), 0, 60000);
        QVERIFY(mobile->waitForStored(60000));
        // They spent what any line may take of the budget: each within its
        // own share, some of their sets still went unwritten. The rest is kept
        // for the lines owed to senders not heard of late.
        const PeerLogRate::Limits budget = PeerLogRate::limits();
        QVERIFY(6 * 2 <= budget.linesPerSender);
        QVERIFY2(log.count(QStringLiteral("Client name is F")) < 4 * 6, qPrintable(log.messages().join(QLatin1Char('\n'))));
        FakeMobileApp phone;
        phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
        phone.send(quint16(port + 1), FakeMobileApp::transfer(QStringLiteral("Tablet"), { { QStringLiteral("VISAGE"), testPhoto() } }));
        QTRY_VERIFY_WITH_TIMEOUT(phone.isFinished() && mobile->transfersInProgress() == 0, 20000);
        QVERIFY(mobile->waitForStored(20000));
        QVERIFY2(log.count(line) == 1, qPrintable(log.messages().join(QLatin1Char('\n'))));
    }

    // Twenty thousand addresses ask for the server within one interval of
    // the budget, more than any count of senders a ledger could keep for
    // each; in the next, 64 of them send sets to a full library and a phone
    // sends one: the flood's senders, heard of late, never take the lines
    // kept for senders new to the log, and the phone's refusal is written.
    void phoneRefusalOutlivesAFloodOfAddresses()
    {
        QScopedPointer<MobileAppServer> mobile;
        const quint16 port = startOnLoopback(mobile);
        QVERIFY(port);
        MobileLink::LibraryLimits limits;
        limits.maxSets = 0;
        limits.minFreeBytes = 0;
        mobile->setLibraryLimits(limits);
        const int addresses = 20000;
        const quint32 first = QHostAddress(QStringLiteral("127.1.0.0")).toIPv4Address();
        // Each read before the next is sent: none is lost.
        for (int k = 0; k < addresses; ++k) {
            QUdpSocket asker;
            QVERIFY(asker.bind(QHostAddress(first + quint32(k)), 0));
            asker.writeDatagram("SearchOrvelTaneServer", QHostAddress(QHostAddress::LocalHost), port);
            QCoreApplication::processEvents();
        }
        QTest::qWait(200);
        const PeerLogRate::Limits budget = PeerLogRate::limits();
        mBudgetMs += budget.intervalMs;
        LogCapture log;
        QList<QSharedPointer<FakeMobileApp>> flood;
        for (int i = 0; i < 64; ++i) {
            flood << QSharedPointer<FakeMobileApp>::create();
            flood.last()->setLocalAddress(QHostAddress(first + quint32(addresses - 1 - i)));
            flood.last()->send(quint16(port + 1),
                FakeMobileApp::transfer(QStringLiteral("F%1").arg(i), { { QStringLiteral("VISAGE"), testPhoto() } }));
        }
        for (const auto& app : flood)
            QTRY_VERIFY_WITH_TIMEOUT(app->wasClosedByPeer(), 60000);
        QVERIFY(mobile->waitForStored(60000));
        FakeMobileApp phone;
        phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
        phone.send(quint16(port + 1),
            FakeMobileApp::transfer(QStringLiteral("Tablet"), { { QStringLiteral("VISAGE"), testPhoto() } }));
        QTRY_VERIFY_WITH_TIMEOUT(phone.wasClosedByPeer(), 30000);
        QVERIFY(mobile->waitForStored(30000));
        QVERIFY2(log.count(QStringLiteral("Mobile set refused, the library is full: Tablet ")) == 1,
            qPrintable(log.messages().join(QLatin1Char('\n'))));
    }

    // The addresses of one IPv6 network are one sender: together they get
    // one sender's lines; another network's address is another sender.
    void ipv6NetworkIsOneSender()
    {
        PeerLogRate rate(QStringLiteral("Test port"), QStringLiteral("datagrams"));
        const PeerLogRate::Limits budget = PeerLogRate::limits();
        int admitted = 0;
        for (int i = 1; i <= 2 * budget.linesPerSender; ++i)
            admitted += rate.admit(QStringLiteral("fd00:1:2:3::%1").arg(i, 0, 16)) ? 1 : 0;
        QCOMPARE(admitted, budget.linesPerSender);
        QVERIFY(!rate.admit(QStringLiteral("fd00:1:2:3:ffff:1:2:3")));
        QVERIFY(rate.admit(QStringLiteral("fd00:1:2:4::1")));
    }

private:
    // A phone sends a set whose client name (client) or second view's name
    // is name, as bytes: it is refused with the header, in one line that
    // shows the name as shown (when given), and nothing is stored.
    void refusedOnOneLine(bool client, const QByteArray& name, const QString& shown)
    {
        QScopedPointer<MobileAppServer> mobile;
        const quint16 port = startOnLoopback(mobile);
        QVERIFY(port);
        QSignalSpy received(mobile.data(), &MobileAppServer::receiveViews);
        LogCapture log;
        const QByteArray photo = testPhoto();
        const QByteArray size = QByteArray::number(photo.size());
        const QByteArray data = client ? "OrvelTaneSendData;" + name + ";VISAGE;" + size + ";;;" + photo
                                       : "OrvelTaneSendData;Phone;VISAGE;" + size + ";" + name + ";" + size + ";;;"
                + photo + photo;
        FakeMobileApp app;
        app.send(quint16(port + 1), data);
        QTRY_VERIFY_WITH_TIMEOUT(app.isFinished() && mobile->transfersInProgress() == 0, 20000);
        QVERIFY(mobile->waitForStored(20000));
        QTRY_VERIFY_WITH_TIMEOUT(!log.messages().isEmpty(), 20000);
        QVERIFY2(storedSets().isEmpty(), qPrintable(logExcerpt(storedSets().join(QLatin1Char(',')))));
        QCOMPARE(received.size(), 0);
        const QStringList messages = log.messages();
        QVERIFY2(messages.size() == 1 && messages.first().startsWith(QLatin1String("Mobile transfer refused")),
            qPrintable(logExcerpt(messages.join(QStringLiteral(" | ")), 1000)));
        QVERIFY2(shown.isEmpty() || messages.first().contains(shown), qPrintable(logExcerpt(messages.first(), 300)));
        QVERIFY2(lineBreakerAt(messages.first()) < 0, qPrintable(logExcerpt(messages.first(), 300)));
    }

    qint64 mBudgetMs = 0;
};

QTEST_GUILESS_MAIN(tst_PeerLog)
#include "tst_peerlog.moc"
