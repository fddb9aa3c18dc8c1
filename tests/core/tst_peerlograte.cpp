// The lines that peers cause: one budget for all topics and senders, a few
// lines per sender, the rest told in a few summary lines per interval.
#include "core/peerlograte.h"
#include "tests/support/logcapture.h"

#include <QThread>
#include <QtTest>

#include <atomic>

namespace
{
// The budget's clock, moved by the tests.
std::atomic<qint64> nowMs { 0 };
} // namespace

class tst_PeerLogRate : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        nowMs = 0;
        PeerLogRate::setClock([] { return nowMs.load(); });
        // The rows below count in these.
        PeerLogRate::Limits limits;
        limits.linesPerSender = 3;
        limits.maxLinesPerInterval = 12;
        limits.namedSenders = 3;
        limits.intervalMs = 1000;
        limits.maxSenders = 16;
        // The rows count the lines of every kind alone; those that count
        // owed lines keep some for them.
        limits.linesKeptForOwed = 0;
        PeerLogRate::setLimits(limits);
    }
    void cleanup()
    {
        PeerLogRate::setClock(nullptr);
        PeerLogRate::setLimits(PeerLogRate::Limits());
    }

    void oneInterval_data()
    {
        QTest::addColumn<QStringList>("events"); // "topic sender", in order, within one interval
        QTest::addColumn<QStringList>("admitted");
        QTest::addColumn<QStringList>("summaries"); // once the interval is over
        const QString a = QStringLiteral("T 10.0.0.1");
        const QString b = QStringLiteral("T 10.0.0.2");
        QTest::newRow("within the rate") << QStringList { a, a } << QStringList { a, a } << QStringList();
        QTest::newRow("one sender over its rate") << QStringList { a, a, a, a, a, a } << QStringList { a, a, a }
                                                  << QStringList { "T: 3 more datagrams from 10.0.0.1" };
        QTest::newRow("each sender its own rate") << QStringList { a, a, a, a, b, b } << QStringList { a, a, a, b, b }
                                                  << QStringList { "T: 1 more datagrams from 10.0.0.1" };
        // 3 senders of 3 lines: beyond 8 lines, the rest of the 12 is kept for the summaries.
        QStringList many;
        for (const QString& s : { "T 1", "T 2", "T 3" })
            many << s << s << s;
        QTest::newRow("the total of all senders")
            << (many + QStringList { "T 4", "T 4" }) << QStringList(many.mid(0, 8))
            << QStringList { "T: 1 more datagrams from 3", "T: 2 more datagrams from 4" };
        // A sender's lines on one port count on the others too.
        QTest::newRow("a sender's rate over all topics")
            << QStringList { "T 1", "U 1", "T 1", "U 1", "U 2" } << QStringList { "T 1", "U 1", "T 1", "U 2" }
            << QStringList { "U: 1 more connections from 1" };
        QTest::newRow("one budget for all topics")
            << (many + QStringList { "U 4", "U 5" }) << QStringList(many.mid(0, 8))
            << QStringList { "T: 1 more datagrams from 3", "U: 1 more connections from 4",
                   "U: 1 more connections from 5" };
        // The three senders with the most each on their line, all the others on one.
        QStringList flood;
        for (int s = 1; s <= 7; ++s)
            for (int i = 0; i < 3 + s; ++i)
                flood << QStringLiteral("%1 %2").arg(s % 2 ? "T" : "U").arg(s);
        QStringList floodAdmitted = flood.mid(0, 3) + flood.mid(4, 3) + flood.mid(9, 2);
        QTest::newRow("senders beyond the named ones")
            << flood << floodAdmitted
            << QStringList { "T: 10 more datagrams from 7", "U: 9 more connections from 6",
                   "T: 8 more datagrams from 5", "T, U: 14 more connections and datagrams from other addresses" };
    }

    void oneInterval()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, admitted);
        QFETCH(QStringList, summaries);
        LogCapture log;
        PeerLogRate t(QStringLiteral("T"), QStringLiteral("datagrams"));
        PeerLogRate u(QStringLiteral("U"), QStringLiteral("connections"));
        QStringList in;
        for (const QString& event : events) {
            const QString sender = event.section(QLatin1Char(' '), 1);
            PeerLogRate& rate = event.startsWith(QLatin1Char('T')) ? t : u;
            if (rate.admit(sender))
                in << event;
        }
        QCOMPARE(in, admitted);
        nowMs += PeerLogRate::limits().intervalMs - 1;
        t.flush();
        QVERIFY(log.messages().isEmpty());
        nowMs += 1;
        t.flush();
        QStringList told = log.messages();
        told.sort();
        summaries.sort();
        QCOMPARE(told, summaries);
    }

    // Nothing counted is left untold when the counter goes.
    void toldWhenItGoes()
    {
        LogCapture log;
        {
            PeerLogRate rate(QStringLiteral("T"), QStringLiteral("datagrams"));
            for (int i = 0; i < 5; ++i)
                rate.admit(QStringLiteral("10.0.0.1"));
        }
        QCOMPARE(log.messages(), QStringList { QStringLiteral("T: 2 more datagrams from 10.0.0.1") });
    }

    // An event that writes several lines takes as many of the budget.
    void linesPerEvent_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("admitted"); // of 10 events of one sender, 3 lines per sender
        QTest::newRow("one line") << 1 << 3;
        QTest::newRow("two lines") << 2 << 1;
        QTest::newRow("three lines") << 3 << 1;
        QTest::newRow("more than a sender may") << 4 << 0;
    }

    void linesPerEvent()
    {
        QFETCH(int, lines);
        QFETCH(int, admitted);
        const LogCapture log;
        PeerLogRate byConstruction(QStringLiteral("T"), QStringLiteral("datagrams"), lines);
        int in = 0;
        for (int i = 0; i < 10; ++i)
            in += byConstruction.admit(QStringLiteral("10.0.0.1"));
        QCOMPARE(in, admitted);
        nowMs += PeerLogRate::limits().intervalMs;
        PeerLogRate byCall(QStringLiteral("U"), QStringLiteral("connections"));
        in = 0;
        for (int i = 0; i < 10; ++i)
            in += byCall.admit(QStringLiteral("10.0.0.1"), lines);
        QCOMPARE(in, admitted);
    }

    // A flood that goes on, on several topics from many senders: each
    // interval takes at most the budget, summaries included, and every event
    // is either written about or counted in a summary.
    void sustainedFlood()
    {
        LogCapture log;
        const PeerLogRate::Limits limits = PeerLogRate::limits();
        QList<PeerLogRate*> rates;
        for (const char* topic : { "A", "B", "C", "D" })
            rates << new PeerLogRate(QString::fromLatin1(topic), QStringLiteral("datagrams"));
        constexpr int Intervals = 300;
        qint64 events = 0;
        qint64 admitted = 0;
        for (int interval = 0; interval < Intervals; ++interval) {
            const int logged = log.messages().size();
            int admittedNow = 0;
            for (int i = 0; i < 400; ++i) {
                ++events;
                admittedNow += rates.at(i % 4)->admit(QStringLiteral("127.0.0.%1").arg(10 + i % 20));
            }
            admitted += admittedNow;
            nowMs += limits.intervalMs;
            rates.first()->flush();
            // The summaries of this interval and its lines.
            QVERIFY2(log.messages().size() - logged + admittedNow <= limits.maxLinesPerInterval,
                qPrintable(log.messages().mid(logged).join(QLatin1Char('\n'))));
            QCOMPARE(log.messages().size() - logged, limits.namedSenders + 1);
        }
        qDeleteAll(rates);
        qint64 told = 0;
        const QRegularExpression count(QStringLiteral(": (\\d+) more "));
        for (const QString& line : log.messages())
            told += count.match(line).captured(1).toLongLong();
        QCOMPARE(admitted + told, events);
        QVERIFY(admitted + log.messages().size() <= qint64(limits.maxLinesPerInterval) * Intervals);
    }

    // Beyond the senders followed one by one, the others share one count.
    void otherSendersShareOneCount()
    {
        LogCapture log;
        {
            PeerLogRate rate(QStringLiteral("T"), QStringLiteral("connections"));
            PeerLogRate::Limits limits = PeerLogRate::limits();
            limits.linesPerSender = 1;
            limits.maxLinesPerInterval = 100;
            limits.maxSenders = 2;
            rate.setLimits(limits);
            int admitted = 0;
            for (int i = 0; i < 1000; ++i)
                admitted += rate.admit(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250));
            QCOMPARE(admitted, 3);
        }
        QCOMPARE(log.messages(), QStringList { QStringLiteral("T: 997 more connections from other addresses") });
    }

    // A line a sender is owed (its set refused) goes first within the one
    // budget: a sender not heard of late may take the lines kept for owed
    // ones, which no other line takes, up to its own share; a sender heard
    // of in this interval (its own lines written) or in a recent one has no
    // such room.
    void owedLinesFirstWithinTheSharedBound_data()
    {
        QTest::addColumn<int>("others"); // senders that spent the budget first, 3 lines each
        QTest::addColumn<int>("ownBefore"); // lines the sender had already in this interval
        QTest::addColumn<bool>("heardBefore"); // a line of the sender in the interval before
        QTest::addColumn<int>("owed");
        QTest::addColumn<int>("admitted");
        QTest::newRow("budget spent by others") << 4 << 0 << false << 1 << 1;
        QTest::newRow("more senders than followed") << 20 << 0 << false << 2 << 2;
        QTest::newRow("beyond its own share") << 4 << 0 << false << 5 << 3;
        QTest::newRow("heard of in this interval") << 4 << 2 << false << 3 << 0;
        QTest::newRow("heard of in the interval before") << 4 << 0 << true << 1 << 0;
    }
    void owedLinesFirstWithinTheSharedBound()
    {
        QFETCH(int, others);
        QFETCH(int, ownBefore);
        QFETCH(bool, heardBefore);
        QFETCH(int, owed);
        QFETCH(int, admitted);
        PeerLogRate::Limits limits = PeerLogRate::limits();
        limits.linesKeptForOwed = 4;
        PeerLogRate::setLimits(limits);
        PeerLogRate rate(QStringLiteral("T"), QStringLiteral("connections"));
        if (heardBefore) {
            QVERIFY(rate.admit(QStringLiteral("10.0.0.1")));
            nowMs += limits.intervalMs;
        }
        for (int i = 0; i < ownBefore; ++i)
            QVERIFY(rate.admit(QStringLiteral("10.0.0.1")));
        for (int s = 0; s < others; ++s)
            for (int i = 0; i < 3; ++i)
                rate.admit(QStringLiteral("10.0.1.%1").arg(s));
        // The budget all share is spent: an ordinary line of the sender is not written.
        QVERIFY(!rate.admit(QStringLiteral("10.0.0.2")));
        int got = 0;
        for (int i = 0; i < owed; ++i)
            got += rate.admitOwn(QStringLiteral("10.0.0.1")) ? 1 : 0;
        QCOMPARE(got, admitted);
    }

    // However many senders are owed lines in one interval (each of them the
    // refusal of what it sent), the interval writes no more than the budget
    // all share, its summaries included, and what was left out is told.
    void owedLinesWithinTheSharedBound()
    {
        LogCapture log;
        const PeerLogRate::Limits limits = PeerLogRate::limits();
        PeerLogRate rate(QStringLiteral("T"), QStringLiteral("connections"));
        const int senders = 1000;
        const int owedEach = limits.linesPerSender + 2;
        int admitted = 0;
        for (int s = 0; s < senders; ++s)
            for (int i = 0; i < owedEach; ++i)
                admitted += rate.admitOwn(QStringLiteral("10.0.%1.%2").arg(s / 250).arg(s % 250)) ? 1 : 0;
        nowMs += limits.intervalMs;
        rate.flush();
        QVERIFY(admitted > 0);
        QVERIFY2(admitted + log.messages().size() <= limits.maxLinesPerInterval,
            qPrintable(QStringLiteral("%1 lines admitted, %2 summaries").arg(admitted).arg(log.messages().size())));
        qint64 told = 0;
        const QRegularExpression count(QStringLiteral(": (\\d+) more "));
        for (const QString& line : log.messages())
            told += count.match(line).captured(1).toLongLong();
        QCOMPARE(admitted + told, qint64(senders) * owedEach);
    }

    // The summaries come when the interval is over without another event:
    // from the timer of a counter that counted.
    void summaryByTheTimer()
    {
        PeerLogRate::Limits limits = PeerLogRate::limits();
        limits.intervalMs = 100;
        PeerLogRate::setLimits(limits);
        LogCapture log;
        PeerLogRate rate(QStringLiteral("T"), QStringLiteral("datagrams"));
        for (int i = 0; i < 5; ++i)
            rate.admit(QStringLiteral("10.0.0.1"));
        QTest::qWait(300);
        QVERIFY(log.messages().isEmpty());
        nowMs += limits.intervalMs;
        QTRY_COMPARE_WITH_TIMEOUT(log.messages(), QStringList { "T: 2 more datagrams from 10.0.0.1" }, 5000);
    }

    // Events from other threads count alike.
    void fromOtherThreads()
    {
        LogCapture log;
        PeerLogRate rate(QStringLiteral("T"), QStringLiteral("datagrams"));
        std::atomic_int admitted { 0 };
        QList<QThread*> threads;
        for (int t = 0; t < 4; ++t)
            threads << QThread::create([&rate, &admitted, t] {
                for (int i = 0; i < 1000; ++i)
                    admitted += rate.admit(QStringLiteral("10.0.%1.%2").arg(t).arg(i % 10));
            });
        for (QThread* thread : threads)
            thread->start();
        for (QThread* thread : threads) {
            thread->wait();
            delete thread;
        }
        QCOMPARE(admitted.load(), PeerLogRate::limits().maxLinesPerInterval - PeerLogRate::limits().namedSenders - 1);
        nowMs += PeerLogRate::limits().intervalMs;
        rate.flush();
        qint64 told = 0;
        const QRegularExpression count(QStringLiteral(": (\\d+) more "));
        for (const QString& line : log.messages())
            told += count.match(line).captured(1).toLongLong();
        QCOMPARE(admitted + told, qint64(4000));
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
