// An allocation that fails in the phone link's work. A log line of the link
// that meets no memory is lost (the log's handler lets nothing out), the
// program goes on. An allocation that fails inside a function of the link
// that Qt called (the accept, a queued call of the link, the store's run)
// crossed Qt's code: the program ends at once with one line and exit status
// 70, never a hang, never a flood of lines, never going on with a socket or
// a lock Qt cannot vouch for. Those are run in a child process of this
// program, under a plain application object: the link's own guard is
// checked, not the program's. The test program's own operator new fails on
// demand (tests/support/failingalloc.cpp), as the system's does when memory
// runs out.
#include "app/loghandler.h"
#include "core/nomemory.h"
#include "core/peerlograte.h"
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "tests/support/failingalloc.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"

#include <QProcess>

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

    // A function of the link that Qt called meets no memory: the program
    // ends with one line naming it and exit status 70, within a bound that
    // only a hang passes.
    void noMemoryInTheLinkEndsTheProgram_data()
    {
        QTest::addColumn<QString>("strike");
        QTest::addColumn<QString>("where");
        QTest::newRow("the accept, inside Qt's socket set-up") << "accept"
                                                                 << "the phone link's accept";
        QTest::newRow("a queued call of the link") << "queued"
                                                   << "the phone link's places";
        QTest::newRow("the store's run, its photos cut") << "store"
                                                         << "the phone store's run";
        QTest::newRow("a discovery datagram, after its line") << "line:link:Read datagram"
                                                              << "a discovery datagram";
        QTest::newRow("the store's run, after the set's line") << "line:store:Client name is"
                                                               << "the phone store's run";
        // The log's own writing is Qt's formatting: it ends the program too.
        QTest::newRow("a discovery's line, within it") << "inline:link:Read datagram"
                                                       << "the log's writing";
        QTest::newRow("a set's line, within it") << "inline:store:Client name is"
                                                 << "the log's writing";
    }

    void noMemoryInTheLinkEndsTheProgram()
    {
        QFETCH(QString, strike);
        QFETCH(QString, where);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KV_PHONEALLOC_STRIKE"), strike);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted(30000));
        // Far beyond what the child takes: only a hang passes it.
        const bool ended = child.waitForFinished(240000);
        if (!ended) {
            child.kill();
            child.waitForFinished(30000);
        }
        const QByteArray err = child.readAllStandardError();
        const QString told = QStringLiteral("%1\n%2").arg(QString::number(child.exitCode()),
            QString::fromUtf8(err.right(4000)));
        QVERIFY2(ended, qPrintable(QStringLiteral("the child hung\n") + told));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 70, qPrintable(told));
        QStringList ends;
        for (const QByteArray& line : err.split('\n'))
            if (line.contains("the program ends now"))
                ends << QString::fromUtf8(line);
        QCOMPARE(ends, QStringList { QStringLiteral("No memory in %1: the program ends now").arg(where) });
        QVERIFY2(!err.contains("the program goes on"), qPrintable(told));
        // No flood: the link's few lines and the end's.
        QVERIFY2(err.size() < 64 * 1024, qPrintable(QString::number(err.size())));
    }

private:
    PeerLogRate::Limits mBudget;
};

namespace
{
// The child: the link served on its own thread under a plain application
// object, a phone's discovery and set, the failure struck where asked.
// Exits 0 when the program went on (the set handled, the next one too).
int runChild(int argc, char** argv, const QString& strike)
{
    QCoreApplication app(argc, argv);
    TestHome::setUp();
    const quint16 port = FakeMobileApp::useLoopbackPort();
    if (!port)
        return 2;
    QDir(MobileDataDir()).removeRecursively();
    MobileLinkThread link;
    if (!link.hasOwnThread() || !link.start(QStringLiteral("Cabinet")))
        return 3;
    if (strike == QLatin1String("accept")) {
        // The next allocation is Qt's own, making the socket's engine.
        MobileLink::setAcceptProbe([] { FailingAlloc::failNextHere(1); });
    } else if (strike == QLatin1String("store")) {
        MobileLink::setStoreProbe([](MobileLink::StoreStep step) {
            if (step == MobileLink::StoreStep::Taken)
                FailingAlloc::failNextHere(1);
        });
    } else if (strike == QLatin1String("queued")) {
        // Told on the link's thread, inside the queued call that ends a
        // stored set's connection: an object made there meets no memory.
        QObject::connect(
            link.server(), &MobileAppServer::setStored, link.server(),
            [] {
                FailingAlloc::failNextHere(1);
                QObject made;
            },
            Qt::DirectConnection);
    } else if (strike.startsWith(QLatin1String("line:")) || strike.startsWith(QLatin1String("inline:"))) {
        const QStringList parts = strike.split(QLatin1Char(':'));
        const bool within = parts.value(0) == QLatin1String("inline");
        armed.windowThread = QThread::currentThread();
        armed.linkThread = link.call([] { return QThread::currentThread(); });
        armed.onStoreThreads = parts.value(1) == QLatin1String("store");
        armed.lineStart = parts.value(2);
        armed.where = within ? Strike::InTheLine : Strike::AfterTheLine;
        armed.allocations = within ? 50 : 1;
        armed.left = 1;
        qInstallMessageHandler(strikingHandler);
    } else {
        return 4;
    }
    FakeMobileApp::discover(port);
    if (!sendSet(port, QStringLiteral("First")))
        return 5;
    FakeMobileApp::discover(port);
    if (!sendSet(port, QStringLiteral("Next")))
        return 6;
    link.stop();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const QString strike = qEnvironmentVariable("KV_PHONEALLOC_STRIKE");
    if (!strike.isEmpty())
        return runChild(argc, argv, strike);
    // As the program runs: no exception leaves an event's handling.
    KvGuardedApplication<QApplication> app(argc, argv);
    tst_PhoneAlloc test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_phonealloc.moc"
