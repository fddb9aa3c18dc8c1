// No sleep or wait of the program is given a time that may go below zero: a
// time left, taken off a clock inside the call's own arguments, is read there
// after the check that it had not run out, and on a busy machine it may have
// run out in between. A negative time turned unsigned is a sleep without end
// (QThread::msleep, QThread::wait), and many of Qt's waits take -1 for "for
// ever" (QDeadlineTimer, tryLock, tryAcquire, waitFor...): a thread that the
// close waits for would hold the close for good. The time left is read once
// into a name and the wait ends when it is at most zero, or it is clamped at
// zero in the call (qMax, qBound). This reads the program's sources (all of
// them but the tests and benches) and finds every call of a sleep or a wait
// whose arguments read a clock without such a clamp.
#include "tests/core/codeonly.h"
#include "tests/core/programsources.h"

#include <QRegularExpression>
#include <QtTest>

namespace
{
struct Hit {
    int line;
    QString what;
};

// The calls of a file's text that sleep or wait for a time read off a clock
// in their own arguments, unclamped.
QVector<Hit> unclampedClockWaits(const QString& src)
{
    QVector<Hit> found;
    const QString code = codeOnly(src);
    static const QRegularExpression waits(QStringLiteral(
        R"(\b(msleep|usleep|sleep|sleep_for|wait\w*|tryAcquire|tryLock\w*|qWait\w*|QDeadlineTimer)(\s+\w+)?\s*(\(|\{))"));
    static const QRegularExpression clock(
        QStringLiteral(R"(\b(elapsed|nsecsElapsed|remainingTime\w*|msecsTo|currentMSecsSinceEpoch|now)\s*\()"));
    static const QRegularExpression clamp(QStringLiteral(R"(\b(qMax|qBound|std::max|std::clamp)\b)"));
    for (auto m = waits.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        const QString arguments = codeGroup(code, match.capturedStart(3));
        if (clock.match(arguments).hasMatch() && !clamp.match(arguments).hasMatch())
            found.append({ codeLineAt(code, match.capturedStart()), match.captured(1) });
    }
    return found;
}
} // namespace

class tst_WaitSources : public QObject
{
    Q_OBJECT
private slots:
    // What the scan takes for a wait on an unclamped time off a clock, and
    // what it leaves.
    void clockWaitsFound_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("found");
        const QStringList none;
        QTest::newRow("sleep of the time left, read again")
            << "while (m_run && slept.elapsed() < m_turnMs)\n"
               "    QThread::msleep(ulong(qMin<qint64>(10, m_turnMs - slept.elapsed())));"
            << QStringList { "msleep" };
        QTest::newRow("thread's wait") << "thread->wait(ulong(BoundMs - clock.elapsed()));"
                                       << QStringList { "wait" };
        QTest::newRow("process's wait") << "process.waitForFinished(int(BoundMs - clock.elapsed()));"
                                        << QStringList { "waitForFinished" };
        QTest::newRow("lock's try") << "mutex.tryLock(int(deadline.remainingTime()));" << QStringList { "tryLock" };
        QTest::newRow("semaphore's try") << "done->tryAcquire(1, int(limit - timer.elapsed()));"
                                         << QStringList { "tryAcquire" };
        QTest::newRow("a deadline of the time left") << "QDeadlineTimer deadline(BoundMs - since.elapsed());"
                                                     << QStringList { "QDeadlineTimer" };
        QTest::newRow("a wall clock's") << "cond.wait(&mutex, ulong(due - QDateTime::currentMSecsSinceEpoch()));"
                                        << QStringList { "wait" };
        QTest::newRow("clamped at zero")
            << "waitForStored(int(qMax<qint64>(0, MobileLink::StopGraceMs - mStopClock.elapsed())));" << none;
        QTest::newRow("bounded") << "mDoor.start(int(qBound<qint64>(5, due - clock.elapsed(), 100)));" << none;
        QTest::newRow("read once, ended at zero")
            << "const qint64 left = m_turnMs - (now() - begun);\nif (left <= 0)\n    return;\n"
               "QThread::msleep(ulong(qMin<qint64>(10, left)));"
            << none;
        QTest::newRow("a constant time") << "thread.wait(CallBoundMs);\nQThread::msleep(100);" << none;
        QTest::newRow("a deadline's own wait") << "cond.wait(&mutex, deadline);" << none;
        QTest::newRow("comment and text")
            << "// QThread::msleep(ulong(turn - t.elapsed()));\nconst char* t = \"wait(b - t.elapsed())\";" << none;
    }
    void clockWaitsFound()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, found);
        QStringList whats;
        for (const Hit& hit : unclampedClockWaits(source))
            whats << hit.what;
        QCOMPARE(whats, found);
    }

    void noWaitTakesAnUnclampedTimeOffAClock()
    {
        const QVector<SourceFile> files = programSources(QStringLiteral("core/threadpool.h"));
        QStringList report;
        for (const SourceFile& file : files)
            for (const Hit& hit : unclampedClockWaits(file.text))
                report << QStringLiteral("%1:%2: %3").arg(file.path).arg(hit.line).arg(hit.what);
        QVERIFY(files.size() > 100);
        for (const QString& line : qAsConst(report))
            qWarning().noquote() << line;
        QVERIFY2(report.isEmpty(),
            qPrintable(QStringLiteral("%1 sleep(s) or wait(s) given a time off a clock that may be below zero "
                                      "(listed above): read the time left once and end at zero, or clamp it")
                           .arg(report.size())));
    }
};

QTEST_MAIN(tst_WaitSources)
#include "tst_waitsources.moc"
