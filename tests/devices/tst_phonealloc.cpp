// An allocation that fails while a log line is written, on the phone link's
// thread or on the thread that stores its sets, ends the piece of work that
// met it and nothing more: no abort, what was under way refused, the next
// discovery answered and the next set stored. The test program's own
// operator new fails on demand (tests/support/failingalloc.cpp), as the
// system's does when memory runs out.
#include "app/loghandler.h"
#include "core/nomemory.h"
#include "core/peerlograte.h"
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "tests/support/failingalloc.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"

#include <QDir>
#include <QMutex>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace
{
// Where the failures strike: within the handling of the line itself, or in
// the code that goes on after it.
enum class Strike { InTheLine, AfterTheLine };

struct Armed {
    // The link's thread, or none for the threads that store its sets.
    std::atomic<QThread*> linkThread { nullptr };
    std::atomic<bool> onStoreThreads { false };
    QThread* windowThread = nullptr;
    QString lineStart;
    Strike where = Strike::InTheLine;
    int allocations = 0;
    std::atomic<int> left { 0 };
};
Armed armed;

QMutex linesLock;
QStringList lines;

bool onArmedThread()
{
    QThread* const here = QThread::currentThread();
    if (armed.onStoreThreads)
        return here != armed.windowThread && here != armed.linkThread.load();
    return here == armed.linkThread.load();
}

// The program's handler, behind one that arms the failures on the line asked
// for, on the thread asked for.
void strikingHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    const bool strike = armed.left.load() > 0 && msg.startsWith(armed.lineStart) && onArmedThread()
        && armed.left.fetch_sub(1) > 0;
    {
        QMutexLocker lock(&linesLock);
        lines << msg;
    }
    if (strike && armed.where == Strike::InTheLine)
        FailingAlloc::failNextHere(armed.allocations);
    logMessageHandler(type, context, msg);
    if (strike && armed.where == Strike::InTheLine)
        FailingAlloc::failNextHere(0);
    if (strike && armed.where == Strike::AfterTheLine)
        FailingAlloc::failNextHere(armed.allocations);
}

int linesStarting(const QString& start)
{
    QMutexLocker lock(&linesLock);
    int count = 0;
    for (const QString& line : qAsConst(lines))
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

bool setStoredOf(const QString& client)
{
    const QStringList folders = QDir(MobileDataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders)
        if (folder.startsWith(client + QLatin1Char(' ')))
            return QFile::exists(MobileDataDir() + folder + QStringLiteral("/VISAGE.jpg"));
    return false;
}

// Sends one set and waits until the desktop has handled it (its connection
// ended): stored or refused.
bool sendSet(quint16 port, const QString& client)
{
    // From an address of its own: each set's lines are within its sender's
    // share of the log.
    static quint32 host = 0;
    FakeMobileApp phone;
    phone.setLocalAddress(QHostAddress(QHostAddress(QStringLiteral("127.0.3.1")).toIPv4Address() + host++));
    phone.send(quint16(port + 1), FakeMobileApp::transfer(client, { { "VISAGE", testPhoto() } }));
    QElapsedTimer clock;
    clock.start();
    while (!phone.wasClosedByPeer() && clock.elapsed() < 60000)
        QTest::qWait(20);
    return phone.wasClosedByPeer();
}
} // namespace

class tst_PhoneAlloc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestHome::setUp();
        armed.windowThread = QThread::currentThread();
        qInstallMessageHandler(strikingHandler);
        // Every line the rows look for is written, however fast they follow.
        mBudget = PeerLogRate::limits();
        PeerLogRate::Limits roomy = mBudget;
        roomy.linesPerSender = 1000;
        roomy.maxLinesPerInterval = 10000;
        PeerLogRate::setLimits(roomy);
    }
    void cleanupTestCase()
    {
        PeerLogRate::setLimits(mBudget);
        qInstallMessageHandler(nullptr);
    }

    // A phone's discovery and sets, the link's log lines given no memory: the
    // line struck is lost or the work it belongs to refused, the program goes
    // on, and a discovery and a set after it are served.
    void noMemoryInALogLine_data()
    {
        QTest::addColumn<bool>("onStoreThread");
        QTest::addColumn<QString>("lineStart");
        QTest::addColumn<int>("strike");
        QTest::addColumn<int>("allocations");
        QTest::addColumn<bool>("firstSetStored");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("discovery's line, within it")
            << false << "Read datagram" << int(Strike::InTheLine) << 50 << true << QString();
        QTest::newRow("discovery's line, after it")
            << false << "Read datagram" << int(Strike::AfterTheLine) << 1 << true << "No memory in a discovery datagram";
        QTest::newRow("discovery's line, after it, its notice too")
            << false << "Read datagram" << int(Strike::AfterTheLine) << 2 << true << QString();
        QTest::newRow("set's line, within it")
            << true << "Client name is" << int(Strike::InTheLine) << 50 << true << QString();
        QTest::newRow("set's line, after it")
            << true << "Client name is" << int(Strike::AfterTheLine) << 1 << false << "Mobile set refused, no memory";
    }

    void noMemoryInALogLine()
    {
        QFETCH(bool, onStoreThread);
        QFETCH(QString, lineStart);
        QFETCH(int, strike);
        QFETCH(int, allocations);
        QFETCH(bool, firstSetStored);
        QFETCH(QString, refusal);
        {
            QMutexLocker lock(&linesLock);
            lines.clear();
        }
        const quint16 port = FakeMobileApp::useLoopbackPort();
        QVERIFY(port);
        QDir(MobileDataDir()).removeRecursively();
        MobileLinkThread link;
        QVERIFY(link.hasOwnThread());
        link.start(QStringLiteral("Cabinet"));
        QVERIFY(link.call([&link] { return link.server()->isTcpListening(); }));

        armed.linkThread = link.call([] { return QThread::currentThread(); });
        armed.onStoreThreads = onStoreThread;
        armed.lineStart = lineStart;
        armed.where = Strike(strike);
        armed.allocations = allocations;
        armed.left = 1;
        const int failedBefore = FailingAlloc::failedSoFar();

        FakeMobileApp::discover(port);
        QVERIFY(sendSet(port, QStringLiteral("First")));
        // The line was met and its allocations failed.
        QCOMPARE(armed.left.load(), 0);
        QVERIFY(FailingAlloc::failedSoFar() > failedBefore);
        QCOMPARE(setStoredOf(QStringLiteral("First")), firstSetStored);
        if (!refusal.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(linesStarting(refusal), 1, 10000);

        // The program went on: the next phone finds it and its set is stored.
        QCOMPARE(FakeMobileApp::discover(port), QByteArray("OrvelTaneServer;Cabinet"));
        QVERIFY(sendSet(port, QStringLiteral("Next")));
        QVERIFY(setStoredOf(QStringLiteral("Next")));
        link.stop();
    }

private:
    PeerLogRate::Limits mBudget;
};

int main(int argc, char** argv)
{
    // As the program runs: no exception leaves an event's handling.
    KvGuardedApplication<QApplication> app(argc, argv);
    tst_PhoneAlloc test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_phonealloc.moc"
