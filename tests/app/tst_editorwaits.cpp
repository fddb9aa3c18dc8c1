// The case editor's life in the real main window while one of its own
// functions waits for the user or lets events run: the automatic case
// manager's refresh that lands then (the poller's count) never frees the
// editor under that function. With a real modal window open the refresh
// waits for it to close; where the test answers through the seams (no real
// window), it runs inside the wait and the editor goes only once its
// function has returned. A case still being opened gets no second editor,
// and a reopening, or a reload put off during an opening, that finds the
// loading bar or a transfer is carried out afterwards, unless its session has
// ended or its case is no longer the user's.
#include "cloud/ui/rejectiondialog.h"
#include "cloudstorage/cloud_object_name.h"
#include "core/constants.h"
#include "core/progress.h"
#include "devices/ui/viewer_img_ctx.h"
#include "devices/wifi_device.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/ui/ecartteinteinfo.h"
#include "editor/ui/fiche.h"
#include "editor/ui/patientnamedialog.h"
#include "editor/ui/snakebuilder.h"
#include "settings/ui/parametresdialog.h"
#include "tests/app/casesfixture.h"
#include "tests/app/labfixture.h"
#include "tests/support/dialogpoller.h"

#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
constexpr uint CloudCase = 1; // the cloud id of the practice's sent case

int storedState(uint id)
{
    return value(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = %1").arg(id)).toInt();
}

// Every editor alive; with shownOnly, those a person sees (the refresh
// works on an editor of its own that it never shows).
int liveEditors(bool shownOnly = false)
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<fiche*>(w) && (!shownOnly || w->isVisible()))
            ++n;
    return n;
}

// Runs action once, with the first editor shown while it is installed: the
// opening's editor, whose busy period runs then.
class OnEditorShown : public QObject
{
public:
    explicit OnEditorShown(std::function<void(fiche*)> action)
        : m_action(std::move(action))
    {
        qApp->installEventFilter(this);
    }
    ~OnEditorShown() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* shown = event->type() == QEvent::Show ? qobject_cast<fiche*>(watched) : nullptr;
        if (m_action && shown) {
            auto run = std::move(m_action);
            m_action = nullptr;
            run(shown);
        }
        return false;
    }

private:
    std::function<void(fiche*)> m_action;
};
} // namespace

class TestEditorWaits : public QObject
{
    Q_OBJECT
private:
    LabFixture::LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    QTemporaryDir pdfFolder;

    void click(uint id)
    {
        FicheButton* b = buttonOf(*window, id);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The practice on the test cloud with the automatic case manager on, and
    // a case the user sent to a laboratory (*id), not opened.
    bool setUpSentCase(uint* id)
    {
        *id = LabFixture::addSentCase(servers, CloudCase);
        if (!*id)
            return false;
        window = logIn();
        return *id && window;
    }

    // A case of the user's own with its capture (*id), not opened; the
    // company on the test cloud or not.
    bool setUpOwnCase(uint* id, bool cloud = false)
    {
        if (!setUpCompany(cloud))
            return false;
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, servers.guides.path());
        *id = addCase({}, true);
        window = logIn();
        return *id && window;
    }

    // The loading bar shown, or the case's transfer running, and their end.
    void startWait(uint id, bool transfer)
    {
        if (transfer)
            window->ficheLoadingStart(id);
        else
            emit window->progress()->loadingStart();
    }
    void endWait(uint id, bool transfer)
    {
        if (transfer)
            window->ficheLoadingFinished(id, 0, 0);
        else
            emit window->progress()->loadingStop();
    }

    // The case open in its editor, which is busy when the import's reload
    // comes: it goes only once its period has ended, when the bar shows or
    // the transfer runs. Returns the editor (null on failure).
    QPointer<fiche> reloadWhileBusy(uint id, bool transfer)
    {
        click(id);
        QPointer<fiche> editor = window->openedFiches.value(id);
        if (!editor)
            return nullptr;
        editor->loadingStartFiche(true);
        emit window->wifiDevice()->reloadFicheApresAjoutProthese(id);
        if (!editor)
            return nullptr;
        startWait(id, transfer);
        editor->loadingStopFiche(true);
        return editor;
    }

    // No editor of the case for a while.
    void staysClosed(uint id)
    {
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(10);
            QVERIFY(!window->openedFiches.contains(id));
        }
    }

    // The case's editor goes while the bar shows or the transfer runs; the
    // case stays closed until they are over, then opens in a fresh editor.
    void reopensOnceTheWaitIsOver(const QPointer<fiche>& gone, uint id, bool transfer)
    {
        QTRY_VERIFY(!gone);
        staysClosed(id);
        endWait(id, transfer);
        QTRY_VERIFY(window->openedFiches.contains(id));
        QVERIFY(window->openedFiches.value(id)->ficheLoaded);
        QCOMPARE(liveEditors(), 1);
        QVERIFY(window->isEnabled());
    }

    bool changeOnCloud(int state)
    {
        return TestDbServer::execCloud(
            QStringLiteral("UPDATE fiche SET avancement = %1, date_modif = UTC_TIMESTAMP() WHERE idFicheCloud = %2")
                .arg(state)
                .arg(CloudCase));
    }

    // The case button's state colour.
    bool listShows(uint id, int avancement)
    {
        FicheButton* button = buttonOf(*window, id);
        return button && button->styleSheet().contains(FicheButton::stateColour(avancement, false));
    }

    // Answers the next real dialog of type T: runs while(), then rejects it.
    template <typename T> void rejectDialog(std::function<void()> trigger, std::function<void()> whileOpen)
    {
        DialogPoller<T> poller;
        poller.queue([whileOpen](T& dialog) {
            whileOpen();
            dialog.reject();
        });
        trigger();
        QCOMPARE(poller.shown, 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(servers.start());
        QVERIFY(pdfFolder.isValid());
    }

    void cleanup() { closeWindow(window); }

    // One row per place where the editor waits for the user or lets events
    // run. The place is open, the case shipped on the cloud, and the poller's
    // count reaches the window as its queued signal does; then the place is
    // answered. Real modal window: the refresh waits for it to close. Seam
    // (no real window) or events let run: the refresh runs there, and the
    // editor stays until its function has returned. Either way the editor
    // goes afterwards, and the list and the store show the shipped case.
    void refreshWhileTheEditorWaits_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("modal");
        QTest::newRow("patient's name") << "patient" << true;
        QTest::newRow("PDF save dialog") << "pdfSave" << false;
        QTest::newRow("PDF replace question") << "pdfReplace" << false;
        QTest::newRow("phone picker") << "phonePicker" << true;
        QTest::newRow("context deletion") << "contextDeletion" << false;
        QTest::newRow("collaborator information box") << "collaborator" << false;
        QTest::newRow("analysis: contour retouch") << "contour" << true;
        QTest::newRow("analysis: shade difference help") << "ecartInfo" << true;
        QTest::newRow("analysis: shade comment") << "shadeComment" << true;
        QTest::newRow("analysis: zone map") << "zoneMap" << false;
        QTest::newRow("send: ship date dialog") << "shipDate" << true;
        QTest::newRow("send: finishing question") << "finishQuestion" << false;
        QTest::newRow("image resizing") << "resize" << false;
        QTest::newRow("export menu") << "exportMenu" << true;
    }
    void refreshWhileTheEditorWaits()
    {
        QFETCH(QString, place);
        QFETCH(bool, modal);
        DialogAnswers answers;
        DialogPoller<RejectionDialog> rejections;
        uint id = 0;
        QVERIFY(setUpSentCase(&id));
        click(id);
        QPointer<fiche> editor = window->openedFiches.value(id);
        QVERIFY(editor);
        QVERIFY(listShows(id, 1));
        QVERIFY(changeOnCloud(2));

        // While the place is open: the poller's count, then the events of the
        // place's loop. What was seen then.
        bool delivered = false;
        int stateWhileOpen = -1;
        bool keptWhileOpen = false;
        const auto whileOpen = [&] {
            delivered = true;
            QVERIFY(
                QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Qt::QueuedConnection, Q_ARG(int, 1)));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            stateWhileOpen = storedState(id);
            keptWhileOpen = editor && editor->openFrames() > 0;
        };
        const auto seam = [&] { answers.whileNextOpen = whileOpen; };
        // Events let run: the count is already queued when the place starts.
        const auto queued = [&] {
            delivered = true;
            QVERIFY(
                QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Qt::QueuedConnection, Q_ARG(int, 1)));
        };

        if (place == "patient") {
            rejectDialog<PatientNameDialog>([&] { editor->chanchePatientName(); }, whileOpen);
        } else if (place == "pdfSave") {
            seam();
            answers.queueFile(pdfFolder.filePath(QStringLiteral("saved.pdf")));
            editor->exportPdfSimple();
        } else if (place == "pdfReplace") {
            const QString existing = pdfFolder.filePath(QStringLiteral("replaced.pdf"));
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // The save dialog first, then the question.
            answers.whileNextOpen = [&] { answers.whileNextOpen = whileOpen; };
            answers.queueFile(pdfFolder.filePath(QStringLiteral("replaced")));
            answers.queueBox(QMessageBox::Yes);
            editor->exportPdfSimple();
            QCOMPARE(answers.boxes.size(), 1);
        } else if (place == "phonePicker") {
            rejectDialog<viewer_img_ctx>([&] { editor->openAppliDataFile(); }, whileOpen);
        } else if (place == "contextDeletion") {
            editor->document().contexte1 = QByteArray("photo");
            seam();
            answers.queueBox(QStringLiteral("Annuler"));
            editor->deleteContext();
            QCOMPARE(answers.boxes.size(), 1);
        } else if (place == "collaborator") {
            seam();
            answers.queueBox(QMessageBox::Ok);
            editor->chooseACollaborateur();
            QCOMPARE(answers.boxes.size(), 1);
        } else if (place == "contour") {
            rejectDialog<snakeBuilder>([&] { editor->buildContour(); }, whileOpen);
        } else if (place == "ecartInfo") {
            rejectDialog<EcartTeinteInfo>(
                [&] { QVERIFY(QMetaObject::invokeMethod(editor, "on_tbEcartTeinteInfo_clicked")); }, whileOpen);
        } else if (place == "shadeComment") {
            editor->document().shadeComment = QStringLiteral("A2 au collet");
            rejectDialog<QDialog>([&] { QVERIFY(QMetaObject::invokeMethod(editor, "showShadeCommand")); }, whileOpen);
        } else if (place == "zoneMap") {
            queued();
            editor->change1zone();
        } else if (place == "shipDate") {
            rejectDialog<ShipDateDialog>([&] { editor->butValid(); }, whileOpen);
        } else if (place == "finishQuestion") {
            editor->document().avancement = 2;
            seam();
            answers.queueBox(QMessageBox::Cancel);
            editor->butValid();
            QCOMPARE(answers.boxes.size(), 1);
        } else if (place == "resize") {
            queued();
            editor->resizeImages();
        } else if (place == "exportMenu") {
            editor->exportMenu->popup(editor->mapToGlobal(QPoint(10, 10)));
            QTRY_VERIFY(editor->exportMenu->isVisible());
            QCOMPARE(editor->openFrames(), 1);
            whileOpen();
            editor->exportMenu->hide();
        }
        QVERIFY(delivered);

        if (place == "zoneMap" || place == "resize") {
            // The refresh ran in the place's own events: the editor outlived
            // them and goes now.
            QCOMPARE(storedState(id), 2);
            QVERIFY(editor);
            QCOMPARE(editor->openFrames(), 0);
        } else if (modal) {
            // Put off while the window was open.
            QCOMPARE(stateWhileOpen, 1);
            QVERIFY(editor);
        } else {
            // Run inside the wait, the editor kept for its function.
            QCOMPARE(stateWhileOpen, 2);
            QVERIFY(keptWhileOpen);
        }
        QTRY_VERIFY(!editor);
        QCOMPARE(storedState(id), 2);
        QTRY_VERIFY(listShows(id, 2));
        QVERIFY(window->openedFiches.isEmpty());
        QCOMPARE(rejections.shown, 0);
        QVERIFY(window->isEnabled());
        // The case opens again.
        click(id);
        QVERIFY(window->openedFiches.contains(id));
    }

    // An import of the case while the editor's export menu is shown (its own
    // event loop): the editor stays while the menu is open, then goes, and
    // the case opens anew in a fresh editor.
    void importWhileTheExportMenuIsOpen()
    {
        DialogAnswers answers;
        uint id = 0;
        QVERIFY(setUpOwnCase(&id));
        click(id);
        QPointer<fiche> editor = window->openedFiches.value(id);
        QVERIFY(editor);
        editor->exportMenu->popup(editor->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(editor->exportMenu->isVisible());
        emit window->wifiDevice()->reloadFicheApresAjoutProthese(id);
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(10);
            QVERIFY(editor);
        }
        QVERIFY(!window->openedFiches.contains(id));
        editor->exportMenu->hide();
        QTRY_VERIFY(!editor);
        QTRY_VERIFY(window->openedFiches.contains(id));
        QVERIFY(window->openedFiches.value(id)->ficheLoaded);
    }

    // A modal window of the program with no editor under it (a box of the
    // main window's own): the count waits for it and is taken when it closes.
    void countWaitsForTheModalWindow()
    {
        DialogAnswers answers;
        uint id = 0;
        QVERIFY(setUpSentCase(&id));
        QVERIFY(changeOnCloud(2));
        QDialog modal;
        modal.setModal(true);
        modal.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &modal);
        QVERIFY(QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Q_ARG(int, 1)));
        QCoreApplication::processEvents();
        QCOMPARE(storedState(id), 1);
        modal.hide();
        QTRY_COMPARE(storedState(id), 2);
        QTRY_VERIFY(listShows(id, 2));
    }

    // A refresh that rejects the case, or an import of it, lands while the
    // case is being opened: one editor, the stored contour unchanged, no
    // "contour par défaut" box; the request is carried out once the opening
    // has ended, and every editor goes at the end.
    void requestWhileTheCaseOpens_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("refresh: the laboratory rejected the case") << "rejected";
        QTest::newRow("import of a prosthesis picture") << "import";
    }
    void requestWhileTheCaseOpens()
    {
        QFETCH(QString, request);
        DialogAnswers answers;
        DialogPoller<RejectionDialog> rejections;
        uint id = 0;
        QVERIFY(setUpSentCase(&id));
        const QByteArray contour
            = value(QStringLiteral("SELECT typeContour FROM fiche WHERE idFiche = %1").arg(id)).toByteArray();
        if (request == "rejected")
            QVERIFY(changeOnCloud(0));

        // Once the opening's editor shows (its busy period running), the
        // request is queued: it lands in the events of the opening's work.
        bool posted = false;
        int mostEditors = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] { mostEditors = qMax(mostEditors, liveEditors(true)); });
        watch.start(1);
        auto onShow = std::make_unique<OnEditorShown>([&](fiche*) {
            posted = true;
            if (request == "rejected")
                QMetaObject::invokeMethod(window.get(), "setIconFicheOnCloud", Qt::QueuedConnection, Q_ARG(int, 1));
            else
                QMetaObject::invokeMethod(
                    window.get(), [&] { emit window->wifiDevice()->reloadFicheApresAjoutProthese(id); },
                    Qt::QueuedConnection);
        });
        click(id);
        onShow.reset();
        QVERIFY(posted);
        mostEditors = qMax(mostEditors, liveEditors(true));
        if (request == "rejected") {
            // The refresh asked for the case while it opened; once open it
            // is closed again, and the case is back in preparation.
            QTRY_VERIFY(window->openedFiches.isEmpty() && liveEditors() == 0);
            QCOMPARE(rejections.shown, 1);
            QCOMPARE(storedState(id), 0);
        } else {
            // The import reopens the case in a fresh editor.
            QTRY_VERIFY(window->openedFiches.contains(id) && liveEditors() == 1);
            QVERIFY(window->openedFiches.value(id)->ficheLoaded);
        }
        watch.stop();
        QCOMPARE(mostEditors, 1);
        QCOMPARE(
            value(QStringLiteral("SELECT typeContour FROM fiche WHERE idFiche = %1").arg(id)).toByteArray(), contour);
        for (const DialogAnswers::Box& box : answers.boxes)
            QVERIFY2(!box.text.contains(QStringLiteral("contour par defaut")), qPrintable(box.text));
        QVERIFY(!QFileInfo::exists(window->dbPath + QStringLiteral("/tmp/") + QString::number(id)));
        // Every editor goes with the rebuild of the list.
        window->build_fiche_list(QString());
        QTRY_COMPARE(liveEditors(), 0);
        QVERIFY(window->isEnabled());
    }

    // A case whose editor goes while the loading bar shows, or while the case
    // is in transfer, and that is to open again (an import's reload): it
    // opens once the bar hides or the transfer ends.
    void reopeningWaitsForTheBarOrTheTransfer_data()
    {
        QTest::addColumn<bool>("transfer");
        QTest::newRow("loading bar shown") << false;
        QTest::newRow("case in transfer") << true;
    }
    void reopeningWaitsForTheBarOrTheTransfer()
    {
        QFETCH(bool, transfer);
        DialogAnswers answers;
        uint id = 0;
        QVERIFY(setUpOwnCase(&id));
        const QPointer<fiche> editor = reloadWhileBusy(id, transfer);
        QVERIFY(editor);
        reopensOnceTheWaitIsOver(editor, id, transfer);
    }

    // An import's reload that lands while the case is being opened is carried
    // out once the opening has ended; the bar shown then, or the case's
    // transfer, puts the reopening off: the case opens once they are over,
    // it is never left closed.
    void reloadReplayedAfterTheOpeningWaits_data()
    {
        QTest::addColumn<bool>("transfer");
        QTest::newRow("loading bar shown") << false;
        QTest::newRow("case in transfer") << true;
    }
    void reloadReplayedAfterTheOpeningWaits()
    {
        QFETCH(bool, transfer);
        DialogAnswers answers;
        uint id = 0;
        QVERIFY(setUpOwnCase(&id));

        // Once the opening's editor shows, the import's reload is queued (it
        // lands in the opening's events) and the bar or the transfer starts.
        QPointer<fiche> first;
        auto onShow = std::make_unique<OnEditorShown>([&](fiche* shown) {
            first = shown;
            QMetaObject::invokeMethod(
                window.get(), [&] { emit window->wifiDevice()->reloadFicheApresAjoutProthese(id); },
                Qt::QueuedConnection);
            startWait(id, transfer);
        });
        click(id);
        onShow.reset();
        QVERIFY(first);
        reopensOnceTheWaitIsOver(first, id, transfer);
    }

    // Every way out of a session drops the openings it left waiting and
    // closes its editors: a reopening never runs in the next session, not
    // even the same user's, and never loads a case of a deleted account.
    void everyWayOutDropsThePendingReopening_data()
    {
        QTest::addColumn<bool>("deleteAccount");
        QTest::addColumn<bool>("transfer");
        QTest::newRow("logout, waiting for the loading bar") << false << false;
        QTest::newRow("logout, waiting for the transfer") << false << true;
        QTest::newRow("account deleted, waiting for the transfer") << true << true;
    }
    void everyWayOutDropsThePendingReopening()
    {
        QFETCH(bool, deleteAccount);
        QFETCH(bool, transfer);
        DialogAnswers answers;
        uint id = 0;
        // An account is deleted on the cloud first.
        QVERIFY(setUpOwnCase(&id, deleteAccount));
        const uint next = MainWindowFixture::addUser(
            QStringLiteral("Morel"), QStringLiteral("Anne"), QStringLiteral("Dr."), UserCloud + 1);
        QVERIFY(next != 0);
        // A second case of the session, left open.
        const uint other = addCase({}, true);
        QVERIFY(other != 0);
        window->build_fiche_list(QString());
        click(other);
        QPointer<fiche> otherEditor = window->openedFiches.value(other);
        QVERIFY(otherEditor);
        const QPointer<fiche> editor = reloadWhileBusy(id, transfer);
        QVERIFY(editor);
        QTRY_VERIFY(!editor);
        const int boxesBefore = answers.boxes.size();

        if (deleteAccount) {
            ParametresDialog* settings = nullptr;
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<ParametresDialog*>(w))
                    settings = d;
            QVERIFY(settings);
            answers.queueBox(QMessageBox::Ok);
            answers.queueBox(QMessageBox::Ok);
            QMetaObject::invokeMethod(settings, "on_clbDeleteAccount_clicked");
            QCOMPARE(answers.boxes.size(), boxesBefore + 2);
            QCOMPARE(answers.boxes.last().title, QStringLiteral("Suppression réussie"));
        } else {
            window->on_but_principal_quit_released();
        }
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("UserWidget"))->isVisible());
        QTRY_VERIFY(!otherEditor);

        // The next user logs in while the bar shows or the transfer runs: the
        // list waits for them.
        QVERIFY(clickUser(*window, deleteAccount ? next : 1));
        QTRY_VERIFY(window->findChild<QWidget*>(QStringLiteral("principalWidget"))->isVisible());
        endWait(id, transfer);
        staysClosed(id);
        QCOMPARE(liveEditors(), 0);
        for (int i = boxesBefore + (deleteAccount ? 2 : 0); i < answers.boxes.size(); ++i)
            QFAIL(qPrintable(answers.boxes.at(i).text));
        if (deleteAccount)
            return;
        // The case still opens by a click.
        window->build_fiche_list(QString());
        click(id);
        QVERIFY(window->openedFiches.contains(id));
    }

    // A rebuild of the list while a reopening waits drops it only when the
    // case is no longer the user's (removed from the store, or now another
    // user's), with no load error; a case on another page or outside the
    // search opens once the wait is over.
    void rebuildDropsOnlyCasesNoLongerTheUsers_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("transfer");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("removed, waiting for the loading bar") << "removed" << false << true;
        QTest::newRow("removed, waiting for the transfer") << "removed" << true << true;
        QTest::newRow("another user's, waiting for the loading bar") << "moved" << false << true;
        QTest::newRow("still listed, waiting for the loading bar") << "" << false << false;
        QTest::newRow("outside the search, waiting for the loading bar") << "search" << false << false;
        QTest::newRow("outside the search, waiting for the transfer") << "search" << true << false;
        QTest::newRow("on another page, waiting for the loading bar") << "page" << false << false;
    }
    void rebuildDropsOnlyCasesNoLongerTheUsers()
    {
        QFETCH(QString, change);
        QFETCH(bool, transfer);
        QFETCH(bool, dropped);
        DialogAnswers answers;
        uint id = 0;
        QVERIFY(setUpOwnCase(&id));
        auto* pages = window->findChild<QComboBox*>(QStringLiteral("PageficheCours"));
        QVERIFY(pages);
        if (change == QLatin1String("page")) {
            // A second page of cases changed earlier than this one.
            for (int i = 0; i < 200; ++i)
                QVERIFY(addCase({ { "nom", QStringLiteral("Ancien") },
                    { "date_modif", QStringLiteral("2020-01-01 10:00:00") } }));
            window->build_fiche_list(QString());
            QCOMPARE(pages->count(), 2);
        }
        const QPointer<fiche> editor = reloadWhileBusy(id, transfer);
        QVERIFY(editor);
        QTRY_VERIFY(!editor);
        const int boxesBefore = answers.boxes.size();

        if (change == QLatin1String("removed"))
            QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM fiche WHERE idFiche = %1").arg(id)));
        if (change == QLatin1String("moved")) {
            QVERIFY(MainWindowFixture::addUser(QStringLiteral("Morel"), QStringLiteral("Anne")) != 0);
            QVERIFY(TestDbServer::execLocal(
                QStringLiteral("UPDATE fiche SET idUser = idUser + 1 WHERE idFiche = %1").arg(id)));
        }
        if (change == QLatin1String("search"))
            window->build_fiche_list(QStringLiteral("Introuvable"));
        else if (change == QLatin1String("page"))
            pages->setCurrentIndex(1);
        else
            window->build_fiche_list(QString());
        QCOMPARE(buttonOf(*window, id) == nullptr, !change.isEmpty());
        endWait(id, transfer);
        if (dropped) {
            staysClosed(id);
            QCOMPARE(liveEditors(), 0);
            for (int i = boxesBefore; i < answers.boxes.size(); ++i)
                QFAIL(qPrintable(answers.boxes.at(i).text));
        } else {
            QTRY_VERIFY(window->openedFiches.contains(id));
            QVERIFY(window->openedFiches.value(id)->ficheLoaded);
        }
        QVERIFY(window->isEnabled());
    }
};

QTEST_MAIN(TestEditorWaits)
#include "tst_editorwaits.moc"
