// The window's close while the phone link's thread does not answer: held in
// a long piece of work, or waiting on the window itself (an answer that only
// the window's thread gives, which does not run its events while the close
// waits). The close makes no wait on that thread that outlasts its bound:
// it ends, with the program's exit code, well before the link lets go.
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "tests/app/casesfixture.h"
#include "tests/support/hangwatch.h"

#include <QSemaphore>
#include <QtTest>

#include <memory>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
// How long the link's thread does not answer: far beyond any bound of the
// close, short enough for a test.
constexpr int LinkHeldMs = 60000;
// The close with the link's own grace for the sets it stores (8 s) and the
// local server's stop, on a busy machine under the sanitizer.
constexpr int CloseBoundMs = 30000;
} // namespace

class TestCloseLink : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Orvel_Tane> window;

private slots:
    void initTestCase() { QVERIFY(setUpServer()); }

    void cleanup()
    {
        const HangWatch::Bound bound(120, "the window's deletion");
        closeWindow(window);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    void closeEndsWhileTheLinkDoesNotAnswer_data()
    {
        QTest::addColumn<bool>("waitsOnTheWindow");
        QTest::newRow("link held") << false;
        QTest::newRow("link waits on the window") << true;
    }
    void closeEndsWhileTheLinkDoesNotAnswer()
    {
        QFETCH(bool, waitsOnTheWindow);
        QVERIFY(setUpCompany(false));
        window = logIn();
        QVERIFY(window);
        MobileLinkThread* link = window->mobileLink();
        QVERIFY(link && link->hasOwnThread());

        auto entered = std::make_shared<QSemaphore>();
        auto released = std::make_shared<QSemaphore>();
        QVERIFY(QMetaObject::invokeMethod(
            link->server(),
            [entered, released] {
                entered->release();
                released->tryAcquire(1, LinkHeldMs);
            },
            Qt::QueuedConnection));
        QVERIFY(entered->tryAcquire(1, 20000));

        const HangWatch::Bound bound(LinkHeldMs / 1000 + 120, "the window's close");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QMetaObject::invokeMethod(window.get(), "close", Qt::QueuedConnection));
        // Posted after the close: the window's thread gives this answer only
        // once the close has let it run its events again.
        if (waitsOnTheWindow)
            QVERIFY(QMetaObject::invokeMethod(
                qApp, [released] { released->release(); }, Qt::QueuedConnection));
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), LinkHeldMs + CloseBoundMs);
        const qint64 closeMs = clock.elapsed();
        released->release();
        QVERIFY2(closeMs < CloseBoundMs, qPrintable(QStringLiteral("the close took %1 ms").arg(closeMs)));
        QCOMPARE(window->exitCode(), 0);
        QVERIFY(!window->isVisible());
    }
};

QTEST_MAIN(TestCloseLink)
#include "tst_closelink.moc"
