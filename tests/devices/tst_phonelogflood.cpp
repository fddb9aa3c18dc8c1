// What the devices of the network cost the program's log file: senders that
// keep a full phone library refusing their sets write no more lines than the
// budget the peers share, so that the log keeps its history (the program's
// start with it), and a phone's refusal among them is still written.
#include "app/loghandler.h"
#include "core/peerlograte.h"
#include "devices/mobileappserver.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSharedPointer>
#include <QTimer>
#include <QtTest>

namespace
{
// The log file, one line a piece, its time stamps left on.
QStringList logLines()
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

const QString StartLine = QStringLiteral("KELVORANTE started: the first line of this log");
const QString FloodOver = QStringLiteral("The senders stopped");
} // namespace

class tst_PhoneLogFlood : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestHome::setUp();
        qInstallMessageHandler(logMessageHandler);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(nullptr);
        setLogSizeLimit(DefaultLogSizeLimit);
    }

    // 64 addresses send small whole sets again and again to a full library
    // for several intervals of the budget; a phone sends one meanwhile.
    void fullLibraryRefusalsKeepTheLogsHistory()
    {
        const PeerLogRate::Limits budget = PeerLogRate::limits();
        const int floodMs = 6 * budget.intervalMs;
        // Room for what the budget lets the flood write, its lines being
        // under 256 bytes, and for little more.
        const qint64 limit = qint64(floodMs / budget.intervalMs + 4) * budget.maxLinesPerInterval * 256;
        setLogSizeLimit(limit);
        QDir(MobileDataDir()).removeRecursively();
        QFile::remove(logFilePath());
        qDebug().noquote() << StartLine;

        const quint16 port = FakeMobileApp::useLoopbackPort();
        QVERIFY(port);
        MobileAppServer server;
        server.start();
        QVERIFY(server.isTcpListening());
        MobileLink::LibraryLimits limits;
        limits.maxSets = 2;
        limits.minFreeBytes = 0;
        server.setLibraryLimits(limits);
        for (int i = 0; i < limits.maxSets; ++i)
            server.receiveViewsFromMobileClient(QStringLiteral("Kept%1").arg(i), { { QStringLiteral("VISAGE"), testPhoto() } });
        QVERIFY(server.waitForStored(60000));
        const int before = logLines().size();

        const int senders = 64;
        QList<QSharedPointer<FakeMobileApp>> apps;
        int sent = 0;
        const auto sendOne = [&](int i) {
            auto app = QSharedPointer<FakeMobileApp>::create();
            app->setLocalAddress(QHostAddress(QHostAddress(QStringLiteral("127.0.2.10")).toIPv4Address() + quint32(i)));
            app->send(quint16(port + 1),
                FakeMobileApp::transfer(QStringLiteral("F%1x%2").arg(i).arg(sent++), { { "VISAGE", testPhoto() } }));
            return app;
        };
        for (int i = 0; i < senders; ++i)
            apps << sendOne(i);
        QTimer again;
        again.setInterval(10);
        connect(&again, &QTimer::timeout, [&] {
            for (int i = 0; i < apps.size(); ++i)
                if (apps.at(i)->wasClosedByPeer())
                    apps[i] = sendOne(i);
        });
        again.start();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(floodMs / 2);
        FakeMobileApp phone;
        phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
        phone.send(quint16(port + 1), FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "VISAGE", testPhoto() } }));
        QTest::qWait(int(floodMs - clock.elapsed()));
        again.stop();
        const qint64 floodedMs = clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(phone.wasClosedByPeer(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(server.transfersInProgress(), 0, 60000);
        QVERIFY(server.waitForStored(60000));
        // The summaries of the last interval.
        QTest::qWait(2 * budget.intervalMs);
        qDebug().noquote() << FloodOver;

        const QStringList lines = logLines();
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.first().endsWith(StartLine), qPrintable(lines.first()));
        const QStringList flood = lines.mid(before, lines.size() - before - 1);
        qDebug() << sent << "sets sent in" << floodedMs << "ms;" << flood.size() << "lines written";
        QVERIFY(sent > 4 * senders);
        // Within the budget: every interval its share, and a second of the
        // clock spans two intervals at most.
        const qint64 intervals = (floodedMs + 3 * budget.intervalMs) / budget.intervalMs + 1;
        QVERIFY2(flood.size() <= intervals * budget.maxLinesPerInterval,
            qPrintable(QStringLiteral("%1 lines in %2 intervals").arg(flood.size()).arg(intervals)));
        QHash<QString, int> perSecond;
        for (const QString& line : flood)
            ++perSecond[line.section(QStringLiteral(" - "), 0, 0)];
        for (auto it = perSecond.cbegin(); it != perSecond.cend(); ++it)
            QVERIFY2(it.value() <= 2 * budget.maxLinesPerInterval * qMax(1, 1000 / budget.intervalMs),
                qPrintable(QStringLiteral("%1 lines at %2").arg(it.value()).arg(it.key())));
        // What was left out is told.
        QVERIFY2(flood.filter(QStringLiteral(" more connections from ")).size() >= 1, qPrintable(flood.join('\n')));
        // The phone's refusal among them.
        QVERIFY2(flood.filter(QStringLiteral("Mobile set refused, the library is full: Tablet ")).size() == 1,
            qPrintable(flood.join('\n')));
    }
};

QTEST_GUILESS_MAIN(tst_PhoneLogFlood)
#include "tst_phonelogflood.moc"
