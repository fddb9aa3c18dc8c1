// The case editor's close and the main window's close while work is under
// way, in the real main window on a stored case: a close asked while the
// editor draws its order preview waits for the work's end; queued calls
// delivered after the window's close find it stopped.
#include "editor/ui/fiche.h"
#include "tests/app/casesfixture.h"

#include <QCloseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

class TestClosing : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Orvel_Tane> window;
    QTemporaryDir guides;

    void click(uint id)
    {
        FicheButton* b = buttonOf(*window, id);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // One stored case with its capture, opened from the logged-in user's list.
    fiche* openOneCase(uint* id)
    {
        if (!setUpCompany(false))
            return nullptr;
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        *id = addCase({}, true);
        window = logIn();
        if (!window)
            return nullptr;
        click(*id);
        return window->openedFiches.value(*id);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(synth::writeFirstRunGuides(guides.path()));
    }

    void cleanup() { closeWindow(window); }

    // The window closed while the editor draws its order preview: the editor
    // and its case live until the work has ended, then the close is carried out.
    void closeWhileTheEditorIsBusy()
    {
        DialogAnswers answers;
        uint id = 0;
        QPointer<fiche> editor = openOneCase(&id);
        QVERIFY(editor);
        QVERIFY(editor->isVisible());

        bool asked = false;
        bool keptWhileBusy = false;
        connect(editor->mLoadingBar, &QProgressBar::valueChanged, editor, [&] {
            if (asked || !editor->isLoading)
                return;
            asked = true;
            QVERIFY(!editor->close());
            // Another turn of the work's loop.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            keptWhileBusy = editor && editor->isVisible() && window->openedFiches.value(id) == editor;
        });
        auto* fixed = editor->findChild<QRadioButton*>(QStringLiteral("rbConjointe"));
        QVERIFY(fixed);
        QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(5, fixed->height() / 2));
        QVERIFY(asked);
        QVERIFY(keptWhileBusy);
        QTRY_VERIFY(!editor);
        QVERIFY(!window->openedFiches.contains(id));
        QVERIFY(window->isEnabled());
        // The case opens again.
        click(id);
        QVERIFY(window->openedFiches.contains(id));
    }

    // The close and queued slots delivered in one pass (the poller's count,
    // an editor's reload): they find the window stopped and do nothing. A
    // comparison window still open goes before the records it uses. (Last:
    // the close ends the application's event loops.)
    void queuedSlotsAfterTheClose()
    {
        DialogAnswers answers;
        uint id = 0;
        QPointer<fiche> editor = openOneCase(&id);
        QVERIFY(editor);
        window->openComparison({ id });
        QPointer<QWidget> comparison;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("ComparatorDialog") && w->isVisible())
                comparison = w;
        QVERIFY(comparison);

        QCoreApplication::postEvent(window.get(), new QCloseEvent);
        QVERIFY(QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Qt::QueuedConnection, Q_ARG(int, 0)));
        emit editor->reloadCurrentFiche(id);
        QCoreApplication::sendPostedEvents(window.get());
        QVERIFY(window->isStopped());
        QVERIFY(window->openedFiches.isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
        QVERIFY(!comparison);
    }
};

QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
