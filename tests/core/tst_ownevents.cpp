// The counted ways of running events: what runs in them sees a frame open,
// and none is left once they return; a frame on another thread counts nothing.

#include "core/ownevents.h"

#include <QThread>
#include <QTimer>
#include <QtTest>
#include <functional>

class tst_OwnEvents : public QObject
{
    Q_OBJECT
private slots:
    void framesOpenWhileEventsRun_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::newRow("pass of pending events") << false;
        QTest::newRow("local loop") << true;
    }
    void framesOpenWhileEventsRun()
    {
        QFETCH(bool, loop);
        QCOMPARE(KvEvents::framesOpen(), 0);
        int seen = -1;
        int seenNested = -1;
        QEventLoop local;
        const auto later = [](std::function<void()> what) {
            QMetaObject::invokeMethod(qApp, std::move(what), Qt::QueuedConnection);
        };
        later([&] {
            seen = KvEvents::framesOpen();
            // Nested: counted once more.
            later([&] { seenNested = KvEvents::framesOpen(); });
            KvEvents::runPending();
            local.quit();
        });
        if (loop)
            KvEvents::exec(local);
        else
            KvEvents::runPending();
        QCOMPARE(seen, 1);
        QCOMPARE(seenNested, 2);
        QCOMPARE(KvEvents::framesOpen(), 0);
    }

    void otherThreadsCountNothing()
    {
        int seen = -1;
        QThread* worker = QThread::create([&seen] {
            const KvEvents::Frame frame;
            seen = KvEvents::framesOpen();
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(seen, 0);
    }
};

QTEST_GUILESS_MAIN(tst_OwnEvents)
#include "tst_ownevents.moc"
