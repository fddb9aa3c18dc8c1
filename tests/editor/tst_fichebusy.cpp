// The case editor's busy overlay, its read-only lock, the capture check and
// the close request.
#include "editorfixture.h"
#include "tests/support/logcapture.h"

#include "analysis/capture.h"
#include "editor/fichedocument.h"
#include "editor/fichepreferences.h"
#include "editor/ui/fiche.h"
#include "ui_fiche.h"

#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// Drives a real editor window through its busy periods, read-only lock, capture check and close or
// discard requests, and compares widget state, emitted signals and the log with what is expected.
// Each test builds its own editor, so no state passes between tests. A busy period opens with
// loadingStartFiche() and ends with loadingStopFiche(), and isLoading tells whether one is open.
// Requests made during a period are held back and carried out later from the event queue, so the
// later tests deliver posted events by hand and check the state before and after.
class TestFicheBusy : public QObject
{
    Q_OBJECT

private:
    // The spectral block of a capture whose every sample is value.
    static QByteArray block(int size, char value) { return QByteArray(size, value); }

private slots:
    // QtTest runs this slot once before the test slots, so the resources are registered before the
    // first makeEditor().
    void initTestCase() { EditorFixture::initResources(); }

    // A period is a flag, not a depth count: the second start and the second stop change nothing,
    // and each signal goes out once for the pair.
    void periodsDoNotNest()
    {
        auto editor = EditorFixture::makeEditor();
        // isVisible() is true only when the parents are shown too, so without this the visibility
        // checks below would fail whatever the editor did.
        editor->show();
        QSignalSpy inactive(editor.get(), &fiche::setUiInactive);
        QSignalSpy active(editor.get(), &fiche::setUiActive);

        editor->loadingStartFiche();
        editor->loadingStartFiche();
        QVERIFY(editor->isLoading);
        QVERIFY(editor->ui->mainwidget->isHidden());
        QVERIFY(editor->mLoadingBar->isVisible());
        QCOMPARE(editor->mLoadingBar->format(), QStringLiteral("Chargement..."));
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

        editor->loadingStopFiche();
        editor->loadingStopFiche();
        QCOMPARE(inactive.count(), 1);
        QCOMPARE(active.count(), 1);
        QVERIFY(!editor->isLoading);
        // Qt keeps override cursors on a stack. A null pointer here proves that the two starts
        // pushed one cursor only and that the first stop popped it.
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(editor->mLoadingBar->isHidden());
        QCOMPARE(editor->mLoadingBar->format(), QString());
        QVERIFY(editor->ui->mainwidget->isVisible());
    }

    // The argument selects how the form is blocked: false greys mainwidget and leaves it on
    // screen, while true, like the default used elsewhere, hides it.
    void greyedFormStaysVisible()
    {
        auto editor = EditorFixture::makeEditor();
        editor->show();
        editor->loadingStartFiche(false);
        QVERIFY(editor->ui->mainwidget->isVisible());
        QVERIFY(!editor->ui->mainwidget->isEnabled());
        editor->loadingStopFiche(false);
        QVERIFY(editor->ui->mainwidget->isEnabled());

        // Hidden, then brought back usable: the validation's pairing.
        editor->loadingStartFiche(true);
        // The stop does not have to repeat the argument of its start: after a hiding start,
        // stop(false) must both show the form and enable it, and still restore the cursor.
        editor->loadingStopFiche(false);
        QVERIFY(editor->ui->mainwidget->isVisible());
        QVERIFY(editor->ui->mainwidget->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The nested start arrives while setUiInactive is being emitted, so the period must already
    // count as open by then. Otherwise each start would emit again and call the next one without
    // end.
    void startFromInsideAStartIsIgnored()
    {
        auto editor = EditorFixture::makeEditor();
        editor->show();
        QSignalSpy inactive(editor.get(), &fiche::setUiInactive);
        // Another start while the first one processes events.
        connect(editor.get(), &fiche::setUiInactive, editor.get(), [&] { editor->loadingStartFiche(); });
        editor->loadingStartFiche();
        QCOMPARE(inactive.count(), 1);
        // One stop is enough to clear the cursor, which shows that the ignored start left nothing
        // behind to undo.
        editor->loadingStopFiche();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void increments_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected");
        QTest::newRow("20 + 5") << 20 << 5 << 25;
        QTest::newRow("95 + 5") << 95 << 5 << 100;
        // A step that would overshoot 100 is dropped, not clamped: 98 + 5 = 103, so the bar keeps
        // 98. 95 + 5 lands exactly on 100 and is accepted.
        QTest::newRow("98 + 5 keeps 98") << 98 << 5 << 98;
        // A full bar starts again from zero before the step is added, so 100 + 5 gives 5.
        QTest::newRow("100 + 5 wraps") << 100 << 5 << 5;
    }

    void increments()
    {
        QFETCH(int, start);
        QFETCH(int, step);
        QFETCH(int, expected);
        auto editor = EditorFixture::makeEditor();
        // The period has to be open first, because loadingSet() and loadingIncFiche() leave the
        // value alone outside one.
        editor->loadingStartFiche();
        editor->loadingSet(start);
        QCOMPARE(editor->mLoadingBar->value(), start);
        editor->loadingIncFiche(step);
        QCOMPARE(editor->mLoadingBar->value(), expected);
        editor->loadingStopFiche();
    }

    // Value changes need an open period but the text does not, and setting the text must not open
    // one.
    void outsideAPeriodOnlyTextChanges()
    {
        auto editor = EditorFixture::makeEditor();
        const int before = editor->mLoadingBar->value();
        editor->loadingIncFiche(5);
        editor->loadingSet(40);
        QCOMPARE(editor->mLoadingBar->value(), before);
        editor->loadingTextFiche(QStringLiteral("Analyse..."));
        QCOMPARE(editor->mLoadingBar->format(), QStringLiteral("Analyse..."));
        QVERIFY(!editor->isLoading);
    }

    void wholeWindowEnable()
    {
        auto editor = EditorFixture::makeEditor();
        editor->setFicheUiInactive();
        QVERIFY(!editor->isEnabled());
        editor->setFicheUiActive();
        QVERIFY(editor->isEnabled());
    }

    // Export is allowed when the case is editable and send is not 2. Read-only refuses it whatever
    // send is in these rows, as with send 0, which is allowed when editable.
    void exportRule_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("send");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("editable, send 0") << false << 0 << true;
        QTest::newRow("editable, send 1") << false << 1 << true;
        QTest::newRow("editable, send 2") << false << 2 << false;
        QTest::newRow("read-only, send 0") << true << 0 << false;
        QTest::newRow("read-only, send 2") << true << 2 << false;
    }

    void exportRule()
    {
        QFETCH(bool, readOnly);
        QFETCH(int, send);
        QFETCH(bool, enabled);
        QCOMPARE(FichePreferences::caseFileExportEnabled(readOnly, quint8(send)), enabled);
    }

    void readOnlyLock()
    {
        auto editor = EditorFixture::makeEditor();
        // Set before the lock is toggled so that unlocking meets a case whose export stays
        // refused.
        editor->document().send = 2;
        editor->setReadOnly(true);
        QVERIFY(editor->readOnly);
        QVERIFY(!editor->ui->butContour->isEnabled());
        QVERIFY(!editor->ui->butSaveFiche->isEnabled());
        QVERIFY(editor->ui->butCollaborateur->isFlat());

        editor->setReadOnly(false);
        QVERIFY(!editor->readOnly);
        QVERIFY(editor->ui->butContour->isEnabled());
        QVERIFY(editor->ui->butSaveFiche->isEnabled());
        QVERIFY(!editor->ui->butCollaborateur->isFlat());
        // Leaving read-only gives back the buttons but not the export action: send is still 2, the
        // same outcome as the "editable, send 2" row of exportRule.
        QVERIFY(!editor->actionExporterFiche->isEnabled());
    }

    void captureCheck_data()
    {
        QTest::addColumn<QByteArray>("carte");
        QTest::addColumn<bool>("valid");
        // An empty block has to be rejected by its size, before a sample is read from it.
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("all zero") << block(SpectralBlockBytes, 0) << false;
        QTest::newRow("whole") << block(SpectralBlockBytes, 1) << true;
        // Both size rows hold non-zero samples, so only the length can reject them: the block must
        // match SpectralBlockBytes exactly, neither shorter nor longer.
        QTest::newRow("one pixel short") << block(SpectralBlockBytes - 12, 1) << false;
        QTest::newRow("one byte long") << block(SpectralBlockBytes + 1, 1) << false;
        QByteArray darkRow = block(SpectralBlockBytes, 1);
        // Row x = 7 of plane 3 all zero: 400 pixels of 12 bytes, the plane's two bytes each.
        for (int y = 0; y < CaptureSide; ++y) {
            // Row offset, then pixel, then plane: for y = 0 this is 33600 + 0 + 6 = 33606, and for
            // y = 399 it is 33600 + 4788 + 6 = 38394. The two bytes cleared there still lie inside
            // row 7, which ends at 38399.
            const int at = 7 * 4800 + y * 12 + 3 * 2;
            darkRow[at] = 0;
            darkRow[at + 1] = 0;
        }
        // One row that is zero in a single plane is enough to refuse the capture, even though the
        // other planes of that row and all other rows hold data.
        QTest::newRow("one dark row of one plane") << darkRow << false;
    }

    void captureCheck()
    {
        QFETCH(QByteArray, carte);
        QFETCH(bool, valid);
        auto editor = EditorFixture::makeEditor();
        editor->document().carte_dent = carte;
        QCOMPARE(editor->isCaptureValid(), valid);
    }

    // loaded tells whether markLoaded() is called before the close is asked. staysVisible is the
    // state once the request has been carried out: an editable case stays on screen, a read-only
    // one is hidden.
    void closeRequest_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("staysVisible");
        QTest::newRow("idle") << false << false << true << true;
        QTest::newRow("busy") << true << false << true << true;
        QTest::newRow("read-only") << false << true << true << false;
        QTest::newRow("read-only, busy") << true << true << true << false;
        QTest::newRow("not yet registered") << false << false << false << true;
        QTest::newRow("busy, not yet registered") << true << false << false << true;
    }

    void closeRequest()
    {
        QFETCH(bool, busy);
        QFETCH(bool, readOnly);
        QFETCH(bool, loaded);
        QFETCH(bool, staysVisible);
        auto editor = EditorFixture::makeEditor();
        // An arbitrary id, found again below as the first argument of ficheClose.
        editor->document().idFiche = 57;
        editor->show();
        editor->setReadOnly(readOnly);
        if (loaded)
            editor->markLoaded();
        if (busy)
            editor->loadingStartFiche();
        QSignalSpy closed(editor.get(), &fiche::ficheClose);
        LogCapture log;

        // close() returns false in every row because the editor refuses the close event and
        // announces the request through ficheClose instead. When idle and loaded, the signal has
        // already gone out by the time this call returns.
        QVERIFY(!editor->close());
        if (busy) {
            // The work still uses the editor: the window stays as it is and
            // the main window hears nothing until the work has ended.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(closed.count(), 0);
            QVERIFY(editor->isVisible());
            QVERIFY(editor->isLoading);
            editor->loadingStopFiche();
            // Not from inside the slot that ends the period either.
            QCOMPARE(closed.count(), 0);
            QVERIFY(editor->isVisible());
            // Delivers deferred deletes only, so this is the point where the held request is
            // looked at again. It goes through if the editor is loaded; otherwise it keeps waiting
            // for markLoaded().
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (!loaded) {
            // The main window would not find it: the close waits until the
            // editor is registered, then runs after the registering slot.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(closed.count(), 0);
            QVERIFY(editor->isVisible());
            editor->markLoaded();
            QCOMPARE(closed.count(), 0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toUInt(), 57u);
        QVERIFY(log.contains(QStringLiteral("fiche::closeFiche()")));
        QCOMPARE(editor->isVisible(), staysVisible);
        // Carried out once.
        editor->loadingStartFiche();
        editor->loadingStopFiche();
        editor->markLoaded();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A new period's end and a second markLoaded() are the events that release a held close,
        // so a request that was not forgotten after use would be counted twice here.
        QCOMPARE(closed.count(), 1);
    }

    // Let go by the main window: the editor deletes itself, never under the
    // work of a busy period, and asks the main window for nothing (a close
    // the user asks meanwhile included).
    void discardWaitsForTheBusyPeriod_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("idle") << false;
        QTest::newRow("busy") << true;
    }
    void discardWaitsForTheBusyPeriod()
    {
        QFETCH(bool, busy);
        // release() gives up ownership because the editor will delete itself, and the QPointer
        // turns null when that happens, which is how the test sees it.
        QPointer<fiche> editor = EditorFixture::makeEditor().release();
        editor->markLoaded();
        editor->show();
        if (busy)
            editor->loadingStartFiche();
        QSignalSpy closed(editor.data(), &fiche::ficheClose);
        editor->discard();
        if (busy) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(editor);
            QVERIFY(editor->isVisible());
            // The user's close during the wait is refused, and the final count of 0 shows that it
            // is not sent on later either.
            QVERIFY(!editor->close());
            editor->loadingStopFiche();
            // Not from inside the slot that ends the period.
            QVERIFY(editor);
        } else {
            // Hidden at once but not yet destroyed: the pointer can still be used here, and the
            // deletion comes with later event processing.
            QVERIFY(editor->isHidden());
        }
        // Runs the event loop until the editor has deleted itself, and fails if that does not
        // happen within the time limit.
        QTRY_VERIFY(!editor);
        QCOMPARE(closed.count(), 0);
    }

    // A close asked in one busy period and a second period begun before the
    // first one's slot returned: the close waits for the second one's end.
    void closeWaitsForEveryPeriod()
    {
        auto editor = EditorFixture::makeEditor();
        editor->markLoaded();
        editor->show();
        QSignalSpy closed(editor.get(), &fiche::ficheClose);
        editor->loadingStartFiche();
        QVERIFY(!editor->close());
        editor->loadingStopFiche();
        // Begun before events are delivered, so the follow-up left by the first stop finds the
        // editor busy again. It must keep the request rather than carry it out or lose it.
        editor->loadingStartFiche();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(closed.count(), 0);
        editor->loadingStopFiche();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(closed.count(), 1);
    }
};

// Provides main() with the application object that widgets need, then runs the private slots,
// pairing each test with the slot of the same name ending in _data. The moc output is included
// after it because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestFicheBusy)
#include "tst_fichebusy.moc"
