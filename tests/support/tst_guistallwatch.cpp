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
};

QTEST_GUILESS_MAIN(tst_GuiStallWatch)
#include "tst_guistallwatch.moc"
