// The rate of the lines that peers cause: a few per sender and interval, the
// rest told in one summary line per sender and interval.
#include "core/peerlograte.h"
#include "tests/support/logcapture.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

class tst_PeerLogRate : public QObject
{
    Q_OBJECT
private slots:
    void perSender_data()
    {
        QTest::addColumn<QStringList>("events"); // senders, in order, within one interval
        QTest::addColumn<QStringList>("admitted");
        QTest::addColumn<QStringList>("summaries"); // once the interval is over
        const QString a = QStringLiteral("10.0.0.1");
        const QString b = QStringLiteral("10.0.0.2");
        QTest::newRow("within the rate") << QStringList { a, a } << QStringList { a, a } << QStringList();
        QTest::newRow("one sender over its rate") << QStringList { a, a, a, a, a, a } << QStringList { a, a, a }
                                                  << QStringList { "T: 3 more datagrams from 10.0.0.1" };
        QTest::newRow("each sender its own rate") << QStringList { a, a, a, a, b, b } << QStringList { a, a, a, b, b }
                                                  << QStringList { "T: 1 more datagrams from 10.0.0.1" };
        // 3 senders of 3 lines: the fourth sender's lines count beyond the total of 8.
        QStringList many;
        for (const QString& s : { "1", "2", "3" })
            many << s << s << s;
        QTest::newRow("the total of all senders")
            << (many + QStringList { "4", "4" }) << QStringList(many.mid(0, 8))
            << QStringList { "T: 1 more datagrams from 3", "T: 2 more datagrams from 4" };
    }

    void perSender()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, admitted);
        QFETCH(QStringList, summaries);
        LogCapture log;
        {
            PeerLogRate rate(QStringLiteral("T"), QStringLiteral("datagrams"));
            PeerLogRate::Limits limits;
            limits.linesPerSender = 3;
            limits.maxLinesPerInterval = 8;
            limits.intervalMs = 60000;
            rate.setLimits(limits);
            QStringList in;
            for (const QString& sender : events)
                if (rate.admit(sender))
                    in << sender;
            QCOMPARE(in, admitted);
            QVERIFY(log.messages().isEmpty());
        }
        // Told when the counter goes, at the latest.
        QStringList told = log.messages();
        told.sort();
        summaries.sort();
        QCOMPARE(told, summaries);
    }

    // A flood that goes on: one summary per interval, and a few lines again in
    // each new interval; the last interval is told once it is over.
    void summaryPerInterval()
    {
        LogCapture log;
        PeerLogRate rate(QStringLiteral("T"), QStringLiteral("datagrams"));
        PeerLogRate::Limits limits;
        limits.linesPerSender = 2;
        limits.intervalMs = 200;
        rate.setLimits(limits);
        int admitted = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1000) {
            for (int i = 0; i < 50; ++i)
                admitted += rate.admit(QStringLiteral("10.0.0.9"));
            QTest::qWait(5);
        }
        // Five intervals or six (the clock's edges), two lines each.
        QVERIFY2(admitted >= 10 && admitted <= 12, qPrintable(QString::number(admitted)));
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("more datagrams from 10.0.0.9")), admitted / 2, 2000);
        QVERIFY(log.messages().size() == admitted / 2);
    }

    // Beyond the senders followed one by one, the others share one count.
    void otherSendersShareOneCount()
    {
        LogCapture log;
        {
            PeerLogRate rate(QStringLiteral("T"), QStringLiteral("connections"));
            PeerLogRate::Limits limits;
            limits.linesPerSender = 1;
            limits.maxLinesPerInterval = 100;
            limits.maxSenders = 2;
            limits.intervalMs = 60000;
            rate.setLimits(limits);
            int admitted = 0;
            for (int i = 0; i < 1000; ++i)
                admitted += rate.admit(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250));
            QCOMPARE(admitted, 3);
        }
        QCOMPARE(log.messages(), QStringList { QStringLiteral("T: 997 more connections from other addresses") });
    }

    // Lines of one connection muted on this thread only, and only while muted.
    void muteOnThisThread()
    {
        QVERIFY(PeerLogMute::allows());
        {
            const PeerLogMute mute(true);
            QVERIFY(!PeerLogMute::allows());
            {
                const PeerLogMute inner(false);
                QVERIFY(!PeerLogMute::allows());
            }
            bool elsewhere = false;
            QThread* other = QThread::create([&] { elsewhere = PeerLogMute::allows(); });
            other->start();
            other->wait();
            delete other;
            QVERIFY(elsewhere);
        }
        QVERIFY(PeerLogMute::allows());
        const PeerLogMute notMuted(false);
        QVERIFY(PeerLogMute::allows());
    }
};

QTEST_GUILESS_MAIN(tst_PeerLogRate)
#include "tst_peerlograte.moc"
