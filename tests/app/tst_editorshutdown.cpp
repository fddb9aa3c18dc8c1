// The main window closed while one of the program's windows runs a loop of
// its own (a case editor's menu or dialog, the settings dialog, the
// comparison report's boxes), by each road a close takes: a termination
// signal through the signal closer, the local server lost for good, a plain
// close. The close first ends the innermost loop and is carried out once the
// function that ran it has returned: no window is deleted with a frame open
// (the test build stops on any other deletion), nothing half typed is stored,
// and the exit code is the road's. Every close ends within its bound: one
// that does not has every thread's stack printed and the test aborts.
// KV_CLOSE_REPEAT=n runs each row n times in a row (a trial beside other
// work); the durations of the closes are told at the end.
#include "app/signalcloser.h"
#include "dispatch/ui/printer.h"
#include "editor/ui/fiche.h"
#include "editor/ui/patientnamedialog.h"
#include "settings/ui/parametresdialog.h"
#include "tests/app/casesfixture.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/hangwatch.h"
#include "tools/synthetic/synthetic.h"

#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sched.h>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
// Counts the close requests that reach a window.
class CloseRequests : public QObject
{
public:
    explicit CloseRequests(QObject* window) { window->installEventFilter(this); }
    int count = 0;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++count;
        return false;
    }
};

int signalOf(const QString& road)
{
    if (road == QLatin1String("SIGTERM"))
        return SIGTERM;
    if (road == QLatin1String("SIGINT"))
        return SIGINT;
    if (road == QLatin1String("SIGHUP"))
        return SIGHUP;
    return 0;
}

// A close (from the road taken to the window stopped) or a deletion of the
// window that has not ended after this is hung: it takes about a second alone,
// and at most the phone link's grace and the local server's stop on a busy
// machine under the sanitizer.
constexpr double CloseHangSeconds = 120;

int repeats()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KV_CLOSE_REPEAT", &ok);
    return ok && n > 1 ? n : 1;
}
} // namespace

class TestEditorShutdown : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir guides;
    QTemporaryDir pdfFolder;
    std::unique_ptr<Orvel_Tane> window;
    QList<qint64> closeMs;

private slots:
    void initTestCase()
    {
        // Qt sizes its pool by the machine's processors, not by those the
        // process may run on: a trial held to two (taskset) gets the pool of
        // a two-core machine.
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            QThreadPool::globalInstance()->setMaxThreadCount(
                qMin(QThreadPool::globalInstance()->maxThreadCount(), qMax(1, CPU_COUNT(&allowed))));
        QVERIFY(setUpServer());
        QVERIFY(guides.isValid() && pdfFolder.isValid());
        QVERIFY(synth::writeFirstRunGuides(guides.path()));
    }

    void cleanupTestCase()
    {
        if (closeMs.isEmpty())
            return;
        std::sort(closeMs.begin(), closeMs.end());
        qDebug().noquote() << QStringLiteral("Closes: %1, shortest %2 ms, median %3 ms, longest %4 ms")
                                  .arg(closeMs.size())
                                  .arg(closeMs.first())
                                  .arg(closeMs.at(closeMs.size() / 2))
                                  .arg(closeMs.last());
    }

    void cleanup()
    {
        const HangWatch::Bound bound(CloseHangSeconds, "the window's deletion");
        closeWindow(window);
        // The window's close ended the application's event loops and leaves
        // new ones ending at once: a loop run to its end clears that.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    // One row per road and place. The road is taken while the place is open;
    // with the place a real window (menu, dialog), the road itself ends it.
    void closeWhileTheEditorWaits_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("place");
        const int n = repeats();
        for (int k = 1; k <= n; ++k) {
            const QString suffix = n > 1 ? QStringLiteral(" #%1").arg(k) : QString();
            for (const char* place : { "export menu", "PDF save dialog", "patient's name dialog", "settings dialog",
                     "comparison report's name box", "comparison report's save dialog" })
                for (const char* road : { "SIGTERM", "lost server", "close" })
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1, %2%3").arg(QLatin1String(road), QLatin1String(place), suffix)))
                        << QString::fromLatin1(road) << QString::fromLatin1(place);
            QTest::newRow(qPrintable(QStringLiteral("SIGINT, export menu") + suffix)) << "SIGINT"
                                                                                      << "export menu";
            QTest::newRow(qPrintable(QStringLiteral("SIGHUP, export menu") + suffix)) << "SIGHUP"
                                                                                      << "export menu";
        }
    }
    void closeWhileTheEditorWaits()
    {
        QFETCH(QString, road);
        QFETCH(QString, place);
        DialogAnswers answers;
        QVERIFY(setUpCompany(false));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        const uint id = addCase({}, true);
        const uint other = addCase({}, true);
        window = logIn();
        QVERIFY(window);
        SignalCloser closer;
        QVERIFY(closer.isActive());
        closer.setWindow(window.get());
        const bool inEditor = !place.startsWith("settings") && !place.startsWith("comparison");
        QPointer<fiche> editor;
        if (inEditor) {
            FicheButton* button = buttonOf(*window, id);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            editor = window->openedFiches.value(id);
            QVERIFY(editor);
        }
        QPointer<QWidget> comparison;
        if (place.startsWith("comparison")) {
            window->openComparison({ id, other });
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("ComparatorDialog") && w->isVisible())
                    comparison = w;
            QVERIFY(comparison);
        }
        CloseRequests closes(window.get());

        // Armed when the road is taken, until the window has stopped.
        std::optional<HangWatch::Bound> closeBound;
        QElapsedTimer closeClock;
        const auto takeRoad = [&] {
            if (!closeBound) {
                closeBound.emplace(CloseHangSeconds, "the window's close");
                closeClock.start();
            }
            if (const int signalNumber = signalOf(road))
                QCOMPARE(::raise(signalNumber), 0);
            else if (road == "lost server")
                QVERIFY(QMetaObject::invokeMethod(window.get(), "closeAfterLostServer", Qt::QueuedConnection));
            else
                QVERIFY(QMetaObject::invokeMethod(window.get(), "close", Qt::QueuedConnection));
        };

        const QString pdf = pdfFolder.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + ".pdf");
        bool heldWhileOpen = false;
        bool endedByTheRoad = true;
        // The road taken while a real dialog stands. Never left open: a close
        // that does not end it fails the row.
        const auto takeRoadUnder = [&](QDialog& dialog) {
            takeRoad();
            QTimer::singleShot(15000, &dialog, [&endedByTheRoad, &dialog] {
                endedByTheRoad = false;
                dialog.reject();
            });
        };
        if (place == "export menu") {
            editor->exportMenu->popup(editor->mapToGlobal(QPoint(10, 10)));
            QTRY_VERIFY(editor->exportMenu->isVisible());
            QCOMPARE(editor->openFrames(), 1);
            takeRoad();
        } else if (place == "PDF save dialog") {
            // No real window: the close asked meanwhile waits for the save.
            answers.whileNextOpen = [&] {
                takeRoad();
                QTRY_VERIFY(closes.count > 0);
                QTest::qWait(300);
                heldWhileOpen = !window->isStopped() && editor && editor->openFrames() > 0;
            };
            answers.queueFile(pdf);
            editor->exportPdfSimple();
            QVERIFY(heldWhileOpen);
            // The close put off until the dialog returned then cancels the
            // painting: the chosen file is whole or not there, never half made.
            QVERIFY(!QFile::exists(ArchiveCopy::paintingPath(pdf)));
            if (QFile::exists(pdf)) {
                QFile written(pdf);
                QVERIFY(written.open(QIODevice::ReadOnly));
                const QByteArray bytes = written.readAll();
                QVERIFY(bytes.startsWith("%PDF") && bytes.contains("%%EOF"));
            }
        } else if (place == "settings dialog") {
            DialogPoller<ParametresDialog> poller;
            poller.queue([&](ParametresDialog& dialog) { takeRoadUnder(dialog); });
            window->on_parametreBut_released();
            QCOMPARE(poller.shown, 1);
        } else if (place.startsWith("comparison")) {
            // No real window: the close asked meanwhile waits for the answer.
            const auto holdWhileOpen = [&] {
                takeRoad();
                QTRY_VERIFY(closes.count > 0);
                QTest::qWait(300);
                heldWhileOpen = !window->isStopped() && comparison;
            };
            answers.queueText(QStringLiteral("Dupont"));
            if (place == "comparison report's name box") {
                answers.whileNextOpen = holdWhileOpen;
            } else {
                answers.queueFile(pdf);
                answers.whileNextOpen = [&] {
                    // Set while the name box stands: taken by the save dialog.
                    answers.whileNextOpen = holdWhileOpen;
                };
            }
            // The report is offered once zones are compared.
            comparison->findChild<QAbstractButton*>(QStringLiteral("qtbOneZoneTool"))->click();
            auto* report = comparison->findChild<QAbstractButton*>(QStringLiteral("qtbPrintReport"));
            QVERIFY(report->isEnabled());
            report->click();
            QVERIFY(heldWhileOpen);
            if (place == "comparison report's save dialog")
                QVERIFY(QFileInfo(pdf).size() > 0);
        } else {
            DialogPoller<PatientNameDialog> poller;
            poller.queue([&](PatientNameDialog& dialog) {
                // Half a name typed, never confirmed.
                QTest::keyClicks(dialog.nomEdit(), QStringLiteral("Mart"));
                takeRoadUnder(dialog);
            });
            editor->chanchePatientName();
            QCOMPARE(poller.shown, 1);
        }
        QVERIFY(endedByTheRoad);

        // Slow beside other work, but never hung: the bound above catches that.
        QTRY_VERIFY_WITH_TIMEOUT(window->isStopped(), int(CloseHangSeconds * 1000));
        closeMs << closeClock.elapsed();
        qDebug().noquote() << QStringLiteral("Close ended in %1 ms").arg(closeMs.last());
        closeBound.reset();
        QVERIFY(!editor);
        QVERIFY(!comparison);
        QVERIFY(window->openedFiches.isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT nom FROM fiche WHERE idFiche = %1").arg(id)).toString(),
            QStringLiteral("Durand"));
        QVERIFY(!window->isVisible());
        if (road == "lost server") {
            QCOMPARE(window->exitCode(), int(Orvel_Tane::ExitFailure));
            QCOMPARE(answers.boxes.size(), 1);
            QVERIFY(answers.boxes.first().text.startsWith(QStringLiteral("La base de données locale ne répond plus")));
        } else {
            QCOMPARE(window->exitCode(), 0);
            QVERIFY(answers.boxes.isEmpty());
        }
    }
};

QTEST_MAIN(TestEditorShutdown)
#include "tst_editorshutdown.moc"
