// The stall watch counts what the GUI thread held, not what the machine did to
// every thread of the process.
#include "tests/support/guistallwatch.h"

#include <QProcess>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <unistd.h>

class tst_GuiStallWatch : public QObject
{
    Q_OBJECT

private slots:
    void heldGuiThreadCounts()
    {
        GuiStallWatch stalls;
        QTest::qWait(100);
        QThread::msleep(1500);
        QTest::qWait(100);
        QVERIFY2(stalls.longest() >= 1400, qPrintable(QString::number(stalls.longest())));
        QVERIFY2(stalls.measured() >= 1400, qPrintable(QString::number(stalls.measured())));
    }

    void stallUnderWayCounts()
    {
        GuiStallWatch stalls;
        QThread::msleep(1200);
        QVERIFY2(stalls.longest() >= 1100, qPrintable(QString::number(stalls.longest())));
    }

    // The whole process stopped (as a machine too busy to run it would): the
    // GUI thread and the watch's own thread are late alike, and nothing is
    // put on the window.
    void wholeProcessStoppedIsTheMachines()
    {
        GuiStallWatch stalls;
        QTest::qWait(100);
        QVERIFY(QProcess::startDetached(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("sleep 1.5; kill -CONT %1").arg(::getpid()) }));
        ::raise(SIGSTOP);
        QTest::qWait(100);
        QVERIFY2(stalls.measured() >= 1400, qPrintable(QString::number(stalls.measured())));
        QVERIFY2(stalls.longest() < 500, qPrintable(QString::number(stalls.longest())));
    }

    // The machine's lateness excuses of a stall what it overlaps of it,
    // however long the lateness is itself. Spans as from, to pairs in ms.
    void latenessExcusesWhatItOverlaps_data()
    {
        QTest::addColumn<QList<qint64>>("stalls");
        QTest::addColumn<QList<qint64>>("late");
        QTest::addColumn<qint64>("longest");
        const QList<qint64> freeze { 1000, 4200 }; // 3.2 s
        QTest::newRow("no lateness") << freeze << QList<qint64> {} << qint64(3200);
        QTest::newRow("1.2 s lateness over the freeze's last ms") << freeze << QList<qint64> { 4199, 5399 }
                                                                 << qint64(3199);
        QTest::newRow("1.2 s lateness over the freeze's first ms") << freeze << QList<qint64> { -199, 1001 }
                                                                  << qint64(3199);
        QTest::newRow("lateness beside the freeze") << freeze << QList<qint64> { 4200, 5400 } << qint64(3200);
        QTest::newRow("lateness over the whole freeze") << freeze << QList<qint64> { 900, 4300 } << qint64(0);
        QTest::newRow("lateness over the freeze exactly") << freeze << QList<qint64> { 1000, 4200 } << qint64(0);
        QTest::newRow("1.2 s lateness within the freeze") << freeze << QList<qint64> { 2000, 3200 } << qint64(2000);
        QTest::newRow("lateness over the freeze's first 0.7 s") << freeze << QList<qint64> { 500, 1700 }
                                                               << qint64(2500);
        QTest::newRow("a lateness at each end") << freeze << QList<qint64> { 500, 1500, 3500, 4500 } << qint64(2000);
        QTest::newRow("latenesses over each other count once") << freeze << QList<qint64> { 2000, 3000, 1500, 2500 }
                                                              << qint64(1700);
        QTest::newRow("the longer stall excused, the other not")
            << QList<qint64> { 1000, 4200, 5000, 6500 } << QList<qint64> { 900, 4300 } << qint64(1500);
    }

    void latenessExcusesWhatItOverlaps()
    {
        QFETCH(QList<qint64>, stalls);
        QFETCH(QList<qint64>, late);
        QFETCH(qint64, longest);
        const auto spans = [](const QList<qint64>& ms) {
            std::vector<GuiStallWatch::Gap> gaps;
            for (int i = 0; i + 1 < ms.size(); i += 2)
                gaps.push_back({ ms.at(i), ms.at(i + 1) });
            return gaps;
        };
        QCOMPARE(GuiStallWatch::longestUnexplained(spans(stalls), spans(late)), longest);
    }
};

QTEST_GUILESS_MAIN(tst_GuiStallWatch)
#include "tst_guistallwatch.moc"
