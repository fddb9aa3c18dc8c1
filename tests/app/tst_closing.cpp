// The case editor's close and the main window's close while work is under
// way, in the real main window on a stored case: a close asked while the
// editor draws its order preview waits for the work's end, and so does every
// close the main window makes (the cloud refresh of the automatic case
// manager, a camera import); a close asked just before the editor is
// registered is carried out once it is; queued calls delivered after the
// window's close find it stopped.
#include "cloud/ui/rejectiondialog.h"
#include "cloudstorage/cloud_object_name.h"
#include "core/constants.h"
#include "devices/usb_device.h"
#include "devices/wifi_device.h"
#include "editor/ui/fiche.h"
#include "tests/app/casesfixture.h"
#include "tests/app/labfixture.h"
#include "tests/support/dialogpoller.h"

#include <QCloseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
constexpr uint CloudCase = 1; // the cloud id of the practice's sent case

// Posts a close to the editor being opened as soon as its busy period has
// ended: it lands in the events that the opening runs before it registers
// the editor.
class CloseOnceOpened : public QObject
{
public:
    CloseOnceOpened() { qApp->installEventFilter(this); }
    ~CloseOnceOpened() override { qApp->removeEventFilter(this); }

    QPointer<QWidget> editor;
    bool posted = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every event of the process passes here, those of objects being
        // destroyed too: only the pointers' own QObject parts are read.
        if (!bar && event->type() == QEvent::Show) {
            if (auto* shown = qobject_cast<fiche*>(watched)) {
                editor = shown;
                bar = shown->mLoadingBar;
            }
        }
        if (!posted && bar && watched == bar.data() && event->type() == QEvent::Hide) {
            posted = true;
            QCoreApplication::postEvent(editor, new QCloseEvent);
        }
        return false;
    }

private:
    QPointer<QObject> bar;
};
} // namespace

class TestClosing : public QObject
{
    Q_OBJECT
private:
    LabFixture::LabServers servers;
    std::unique_ptr<Orvel_Tane> window;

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
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, servers.guides.path());
        *id = addCase({}, true);
        window = logIn();
        if (!window)
            return nullptr;
        click(*id);
        return window->openedFiches.value(*id);
    }

private slots:
    // The practice on the test cloud with the automatic case manager on, and
    // a case the user sent to a laboratory, open in its editor (*id).
    fiche* openSentCase(uint* id)
    {
        *id = LabFixture::addSentCase(servers, CloudCase);
        if (!*id)
            return nullptr;
        window = logIn();
        if (!*id || !window)
            return nullptr;
        click(*id);
        return window->openedFiches.value(*id);
    }

    // The editor draws its order preview; at the start of that busy period
    // call is queued, so that it runs in the events the work processes.
    // Returns whether the editor was still there, shown and no longer
    // registered, once the work's slot had returned.
    bool drawWhileQueued(QPointer<fiche> editor, uint id, std::function<void()> call)
    {
        bool queued = false;
        const auto hook = connect(editor->mLoadingBar, &QProgressBar::valueChanged, editor, [&] {
            if (queued || !editor->isLoading)
                return;
            queued = true;
            QMetaObject::invokeMethod(window.get(), call, Qt::QueuedConnection);
        });
        editor->setCommande();
        disconnect(hook);
        return queued && editor && !window->openedFiches.contains(id);
    }

    // The case button's state colour.
    bool listShows(uint id, int avancement)
    {
        FicheButton* button = buttonOf(*window, id);
        return button && button->styleSheet().contains(FicheButton::stateColour(avancement, false));
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }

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

    // The poller's count reaches the window while the editor of a case draws
    // its order preview, the automatic case manager runs the cloud refresh in
    // the events of that work, and the refresh brings a change of that very
    // case: the editor goes only once its work has ended, and the list shows
    // the change.
    void cloudChangeWhileTheEditorIsBusy_data()
    {
        QTest::addColumn<int>("cloudState");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("rejectionDialogs");
        // The rebuild of the list closes every editor.
        QTest::newRow("shipped by the laboratory") << 2 << 2 << 0;
        // The refresh closes the case's editor, tells the rejection and takes
        // the case back.
        QTest::newRow("rejected by the laboratory") << 0 << 0 << 1;
    }
    void cloudChangeWhileTheEditorIsBusy()
    {
        QFETCH(int, cloudState);
        QFETCH(int, listed);
        QFETCH(int, rejectionDialogs);
        DialogAnswers answers;
        DialogPoller<RejectionDialog> rejections;
        uint id = 0;
        QPointer<fiche> editor = openSentCase(&id);
        QVERIFY(editor);
        QVERIFY(listShows(id, 1));
        QVERIFY(TestDbServer::execCloud(QStringLiteral("UPDATE fiche SET avancement = %1, date_modif = "
                                                       "UTC_TIMESTAMP() WHERE idFicheCloud = %2")
                                            .arg(cloudState)
                                            .arg(CloudCase)));

        // The poller's count, as its queued signal brings it.
        QVERIFY(drawWhileQueued(editor, id,
            [this] { QVERIFY(QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Q_ARG(int, 1))); }));
        QCOMPARE(value(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = %1").arg(id)).toInt(), listed);
        QCOMPARE(rejections.shown, rejectionDialogs);
        QTRY_VERIFY(!editor);
        QVERIFY(window->openedFiches.isEmpty());
        QVERIFY(window->isEnabled());
        QVERIFY(listShows(id, listed));
        // The case opens again.
        click(id);
        QVERIFY(window->openedFiches.contains(id));
    }

    // A prosthesis picture imported from a camera while the case's editor
    // draws its order preview: the case is opened anew in a fresh editor once
    // the busy one has ended its work and gone.
    void importWhileTheEditorIsBusy_data()
    {
        QTest::addColumn<bool>("wifi");
        QTest::newRow("Wi-Fi camera") << true;
        QTest::newRow("USB camera") << false;
    }
    void importWhileTheEditorIsBusy()
    {
        QFETCH(bool, wifi);
        DialogAnswers answers;
        uint id = 0;
        QPointer<fiche> editor = openOneCase(&id);
        QVERIFY(editor);
        QVERIFY(drawWhileQueued(editor, id, [this, wifi, id] {
            if (wifi)
                emit window->wifiDevice()->reloadFicheApresAjoutProthese(id);
            else
                emit window->usbDevice()->reloadFicheApresAjoutProthese(id);
        }));
        QVERIFY(editor->isVisible());
        QTRY_VERIFY(!editor);
        QTRY_VERIFY(window->openedFiches.contains(id));
        fiche* fresh = window->openedFiches.value(id);
        QVERIFY(fresh->isVisible());
        QVERIFY(fresh->ficheLoaded);
        QVERIFY(window->isEnabled());
    }

    // A close that lands once the editor's busy period has ended but before
    // the main window has registered it: carried out once it is registered.
    void closeJustBeforeRegistration_data()
    {
        QTest::addColumn<bool>("order");
        QTest::newRow("own case") << false;
        QTest::newRow("received order accepted") << true;
    }
    void closeJustBeforeRegistration()
    {
        QFETCH(bool, order);
        DialogAnswers answers;
        uint id = 0;
        if (order) {
            uint lab = 0;
            QVERIFY(servers.reset(&lab));
            LabFixture::Exchanged received;
            received.idCloud = 5;
            received.days = 1;
            id = LabFixture::addExchanged(lab, received);
            answers.queueBox(QStringLiteral("Accepter la commande"));
        } else {
            QVERIFY(setUpCompany(false));
            KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, servers.guides.path());
            id = addCase({}, true);
        }
        QVERIFY(id);
        window = logIn();
        QVERIFY(window);
        CloseOnceOpened closer;
        click(id);
        QVERIFY(closer.posted);
        QTRY_VERIFY(!closer.editor);
        QVERIFY(window->openedFiches.isEmpty());
        QVERIFY(window->isEnabled());
        if (order)
            QCOMPARE(LabFixture::cloudValue(QStringLiteral("idCloudUser2"), 5).toUInt(), UserCloud);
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
