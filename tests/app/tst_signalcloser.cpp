// Termination signals close the window through its close handling: a window
// that refuses is asked again, an open popup menu or modal dialog is closed
// first, and a signal that comes before the window exists waits for it.
#include "app/signalcloser.h"

#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <csignal>

namespace
{

// A window that refuses to close a given number of times, like the main
// window while it is busy.
class RefusingWindow : public QWidget
{
public:
    int refusals = 0;
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeRequests;
        if (refusals > 0) {
            --refusals;
            event->ignore();
            return;
        }
        event->accept();
    }
};

} // namespace

class TestSignalCloser : public QObject
{
    Q_OBJECT
private slots:
    void signalClosesWindow_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<int>("refusals");
        QTest::newRow("SIGTERM") << int(SIGTERM) << 0;
        QTest::newRow("SIGINT") << int(SIGINT) << 0;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 0;
        QTest::newRow("busy window asked again") << int(SIGTERM) << 2;
    }

    void signalClosesWindow()
    {
        QFETCH(int, signalNumber);
        QFETCH(int, refusals);
        RefusingWindow window;
        window.refusals = refusals;
        window.show();
        SignalCloser closer;
        QVERIFY(closer.isActive());
        closer.setWindow(&window);
        QSignalSpy received(&closer, &SignalCloser::signalReceived);

        QCOMPARE(::raise(signalNumber), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
        QCOMPARE(window.closeRequests, refusals + 1);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toInt(), signalNumber);
    }

    void signalBeforeTheWindow()
    {
        SignalCloser closer;
        QCOMPARE(::raise(SIGTERM), 0);
        QCoreApplication::processEvents();
        RefusingWindow window;
        window.show();
        closer.setWindow(&window);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
        QCOMPARE(window.closeRequests, 1);
    }

    // The code that runs the dialog goes on before the window is closed.
    void modalDialogClosedFirst()
    {
        RefusingWindow window;
        window.show();
        SignalCloser closer;
        closer.setWindow(&window);
        QDialog dialog(&window);
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(window.closeRequests, 0);
        QVERIFY(window.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
        QCOMPARE(window.closeRequests, 1);
    }

    // A popup menu runs its own loop too: it is closed first, and its code
    // goes on before the window is closed.
    void popupMenuClosedFirst()
    {
        RefusingWindow window;
        window.show();
        SignalCloser closer;
        closer.setWindow(&window);
        QMenu menu(&window);
        menu.addAction(QStringLiteral("Exporter"));
        int closeRequestsWhenHidden = -1;
        connect(&menu, &QMenu::aboutToHide, this, [&] { closeRequestsWhenHidden = window.closeRequests; });
        // Never left open: a closer that does not end the menu fails below.
        bool endedByTheSignal = true;
        QTimer::singleShot(5000, &menu, [&] {
            endedByTheSignal = false;
            menu.close();
        });
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        menu.exec(window.mapToGlobal(QPoint(10, 10)));
        QVERIFY(endedByTheSignal);
        QCOMPARE(closeRequestsWhenHidden, 0);
        QCOMPARE(window.closeRequests, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
        QCOMPARE(window.closeRequests, 1);
    }

    void previousHandlersComeBack()
    {
        struct sigaction before = {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &before), 0);
        {
            SignalCloser closer;
            struct sigaction during = {};
            QCOMPARE(::sigaction(SIGTERM, nullptr, &during), 0);
            QVERIFY(during.sa_handler != before.sa_handler);
            // Only one object handles the signals at a time.
            SignalCloser second;
            QVERIFY(!second.isActive());
        }
        struct sigaction after = {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &after), 0);
        QVERIFY(after.sa_handler == before.sa_handler);
    }
};

QTEST_MAIN(TestSignalCloser)
#include "tst_signalcloser.moc"
