// Termination signals close the window through its close handling: a window
// that refuses is asked again, an open popup menu or modal dialog is closed
// first, and a signal that comes before the window exists waits for it.
#include "app/signalcloser.h"
#include "widgets/qmessageboxx.h"

#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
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
    // Rows: the modal window above, and what its caller is handed back once
    // the program has closed it: always a cancel, never a choice the person
    // did not make; a window that refuses its close goes all the same.
    void innermostWindowEndsAsACancel_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("clicked"); // the box's button taken, empty: none
        QTest::newRow("yes or no") << "yes no" << "No";
        QTest::newRow("non, oui") << "non oui" << "Non";
        QTest::newRow("ok only") << "ok" << "OK";
        QTest::newRow("two buttons, none cancels") << "no cancel" << "";
        QTest::newRow("dialog") << "dialog" << "";
        QTest::newRow("window refusing its close") << "refusing" << "";
    }
    void innermostWindowEndsAsACancel()
    {
        QFETCH(QString, window);
        QFETCH(QString, clicked);
        bool closed = false;
        QTimer::singleShot(0, [&] {
            QVERIFY(SignalCloser::innermostWindow(nullptr));
            closed = SignalCloser::closeInnermostWindow(nullptr);
        });
        // Never left open: a close that does not end it fails below.
        bool ended = true;
        int result = -1;
        if (window == QLatin1String("dialog")) {
            QDialog dialog;
            QTimer::singleShot(5000, &dialog, [&] {
                ended = false;
                dialog.accept();
            });
            result = dialog.exec();
            QCOMPARE(result, int(QDialog::Rejected));
        } else if (window == QLatin1String("refusing")) {
            RefusingWindow refusing;
            refusing.refusals = 1;
            refusing.setWindowModality(Qt::ApplicationModal);
            refusing.show();
            QTRY_VERIFY(closed);
            QVERIFY(!refusing.isVisible());
            QVERIFY(!SignalCloser::innermostWindow(nullptr));
        } else {
            qmessageboxx box;
            box.setText(QStringLiteral("Envoyer ?"));
            if (window == QLatin1String("yes no")) {
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            } else if (window == QLatin1String("non oui")) {
                box.addButton(QStringLiteral("Non"), QMessageBox::RejectRole);
                box.addButton(QStringLiteral("Oui"), QMessageBox::AcceptRole);
            } else if (window == QLatin1String("ok")) {
                box.setStandardButtons(QMessageBox::Ok);
            } else {
                box.addButton(QStringLiteral("Envoyer"), QMessageBox::AcceptRole);
                box.addButton(QStringLiteral("Imprimer"), QMessageBox::AcceptRole);
            }
            QTimer::singleShot(5000, &box, [&] {
                ended = false;
                box.done(0);
            });
            box.exec();
            QCOMPARE(box.clickedButton() ? box.clickedButton()->text().remove(QLatin1Char('&')) : QString(), clicked);
        }
        QVERIFY(ended);
        QVERIFY(closed);
    }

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
