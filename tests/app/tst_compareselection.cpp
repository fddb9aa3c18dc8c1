// The comparison selection of the real main window's case list, the
// acquisition button and the print-for-mail request of an editor.
#include "app/caselist.h"
#include "editor/ui/fiche.h"
#include "tests/app/casesfixture.h"
#include "tests/support/logcapture.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

// Drives the real main window through its case list's buttons. The window's two callbacks,
// openComparison and runCameraPicker, are replaced by recorders, so a test reads which case ids
// were handed over and in what order, without a comparison or a camera window being opened.
class TestCompareSelection : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Orvel_Tane> window;
    // One entry per call of openComparison, holding the ids in the order the window passed them;
    // an empty inner list is a call without any case.
    QList<QList<uint>> comparisons;
    QList<uint> pickerCalls;
    QList<uint> ids;

    // Stores the cases, then logs in and puts the recorders on the new window. Tests name cases by
    // their index in ids, so button(2) belongs to ids[2].
    void start(int cases)
    {
        ids.clear();
        for (int i = 0; i < cases; ++i) {
            const uint id = addCase({ { "nom", QStringLiteral("Patient%1").arg(i) } });
            QVERIFY(id);
            ids << id;
        }
        window = logIn();
        QVERIFY(window);
        comparisons.clear();
        pickerCalls.clear();
        window->openComparison = [this](QList<uint> chosen) { comparisons << chosen; };
        window->runCameraPicker = [this](uint idFiche) { pickerCalls << idFiche; };
    }

    // Looked up anew at each call, so the index stays usable after a rebuild of the list has
    // replaced the buttons.
    FicheButton* button(int i) { return buttonOf(*window, ids.at(i)); }
    QPushButton* compareButton() { return window->findChild<QPushButton*>(QStringLiteral("qpbCompareFiles")); }

    int checkedBoxes()
    {
        int n = 0;
        for (FicheButton* b : ficheButtons(*window))
            n += b->isCompareChecked();
        return n;
    }

    // Counts the banner's transfer pages. The pending deferred deletions are carried out first: a
    // page given to deleteLater is still a child of the banner until then and would be counted.
    int transferPages()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* banner = window->findChild<messenger*>();
        return banner->findChildren<ScrollText*>(QStringLiteral("transfertFiche")).size();
    }

private slots:
    void initTestCase() { QVERIFY(setUpServer()); }
    void init() { QVERIFY(setUpCompany(false)); }
    void cleanup() { window.reset(); }

    // The third check opens the comparison by itself, without a click on the compare button. The
    // boxes are checked as 2, 0, 3, which is not the order of creation, so the expected list shows
    // that the order of checking is kept.
    void thirdBoxOpensTheComparison()
    {
        start(4);
        QVERIFY(!compareButton()->isEnabled());
        button(2)->setCompareChecked(true);
        QVERIFY(compareButton()->isEnabled());
        button(0)->setCompareChecked(true);
        QVERIFY(comparisons.isEmpty());
        button(3)->setCompareChecked(true);
        QCOMPARE(comparisons, (QList<QList<uint>> { { ids[2], ids[0], ids[3] } }));
        QCOMPARE(checkedBoxes(), 0);
        QVERIFY(!compareButton()->isEnabled());
        // The selection is empty: the next box starts a new one.
        button(1)->setCompareChecked(true);
        QTest::mouseClick(compareButton(), Qt::LeftButton);
        QCOMPARE(comparisons.last(), QList<uint> { ids[1] });
    }

    // After boxes 1 and 0 are checked, unchecking box 1 must leave ids[0] alone: the entry removed
    // is that of the box, not the latest one added.
    void uncheckedBoxLeavesTheSelection()
    {
        start(2);
        button(0)->setCompareChecked(true);
        QVERIFY(compareButton()->isEnabled());
        button(0)->setCompareChecked(false);
        QVERIFY(!compareButton()->isEnabled());
        button(1)->setCompareChecked(true);
        button(0)->setCompareChecked(true);
        button(1)->setCompareChecked(false);
        QTest::mouseClick(compareButton(), Qt::LeftButton);
        QCOMPARE(comparisons, QList<QList<uint>> { { ids[0] } });
    }

    // Two boxes stay below the three that open the comparison by themselves, so here the click is
    // what opens it.
    void compareButtonOpensTheSelection()
    {
        start(3);
        button(1)->setCompareChecked(true);
        button(0)->setCompareChecked(true);
        QTest::mouseClick(compareButton(), Qt::LeftButton);
        QCOMPARE(comparisons, (QList<QList<uint>> { { ids[1], ids[0] } }));
        QCOMPARE(checkedBoxes(), 0);
        QVERIFY(!compareButton()->isEnabled());
    }

    void emptySelectionShowsTheBox()
    {
        start(1);
        DialogAnswers answers;
        // The slot is called directly, because the compare button is disabled while nothing is
        // selected and would ignore a click.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onCompareFilesClicked", Q_ARG(bool, false)));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Aucune fiche sélectionnée."));
        // The comparison is still asked for once, with an empty list: the expected value has one
        // element, which is itself empty.
        QCOMPARE(comparisons, QList<QList<uint>> { {} });
    }

    void rebuildEmptiesTheSelection_data()
    {
        QTest::addColumn<bool>("pageChange");
        QTest::newRow("rebuild") << false;
        QTest::newRow("page change") << true;
    }

    // Both ways of refilling the list must forget the checked boxes. If ids[0] survived in the
    // selection, the last comparison would hold ids[0] and ids[1] instead of ids[1] alone.
    void rebuildEmptiesTheSelection()
    {
        QFETCH(bool, pageChange);
        start(2);
        button(0)->setCompareChecked(true);
        QVERIFY(compareButton()->isEnabled());
        if (pageChange)
            window->build_fiche_cours_list(QString(), 0);
        else
            window->build_fiche_list(QString());
        QVERIFY(!compareButton()->isEnabled());
        QCOMPARE(checkedBoxes(), 0);
        // Nothing of the old page is compared.
        button(1)->setCompareChecked(true);
        QTest::mouseClick(compareButton(), Qt::LeftButton);
        QCOMPARE(comparisons, QList<QList<uint>> { { ids[1] } });
    }

    void acquisitionButton()
    {
        start(1);
        auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("fichewidget"));
        // Leaves the first tab, so that index 0 seen inside the picker call proves that the click
        // switched back before it called the picker.
        tabs->setCurrentIndex(1);
        auto* banner = window->findChild<messenger*>();
        banner->addMessageWarning(QStringLiteral("Transfert interrompu"), 6);
        banner->addMessage(QStringLiteral("Mise à jour"), 2);
        QCOMPARE(transferPages(), 1);
        auto* add = window->findChild<QAbstractButton*>(QStringLiteral("butAjoutFiche"));
        int tabWhenCalled = -1;
        // Takes the place of the recorder set by start, to note the current tab at the moment of
        // the call; the initial -1 would remain if no call came.
        window->runCameraPicker = [&](uint idFiche) {
            pickerCalls << idFiche;
            tabWhenCalled = tabs->currentIndex();
        };
        QTest::mouseClick(add, Qt::LeftButton);
        // The button belongs to no case and passes 0.
        QCOMPARE(pickerCalls, QList<uint> { 0u });
        QCOMPARE(tabWhenCalled, 0);
        QCOMPARE(transferPages(), 0);
        // Only the transfer page goes with the click; the update message stays in the banner.
        QCOMPARE(banner->findChildren<ScrollText*>(QStringLiteral("maj")).size(), 1);

        // An editor asking for a prosthesis picture passes its own case.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "ajoutFiche", Q_ARG(uint, ids[0])));
        QCOMPARE(pickerCalls, (QList<uint> { 0u, ids[0] }));
        // The editor is created but never entered among the window's opened ones. It belongs to
        // this test and is destroyed before cleanup deletes the window.
        std::unique_ptr<fiche> editor(window->createFicheEditor());
        emit editor->demandeAjoutProthese(77u);
        QCOMPARE(pickerCalls.last(), 77u);
    }

    // A request from an editor that the window has not registered, or from a null one, must leave
    // the caller's buffer as it was. The buffer starts with a known text, so that any write to it
    // shows.
    void printForMailNeedsARegisteredEditor()
    {
        start(1);
        std::unique_ptr<fiche> editor(window->createFicheEditor());
        QByteArray pdf("untouched");
        LogCapture log;
        // Through the editor's own signal, as the sending does.
        emit editor->askPrintForMail(&pdf, editor.get(), true, true);
        QCOMPARE(pdf, QByteArray("untouched"));
        QVERIFY(log.contains(QStringLiteral("Can t print data. Fiche is not opened")));
        QVERIFY(QMetaObject::invokeMethod(window.get(), "askPrintForMail", Q_ARG(QByteArray*, &pdf),
            Q_ARG(fiche*, nullptr), Q_ARG(bool, false), Q_ARG(bool, false)));
        QCOMPARE(pdf, QByteArray("untouched"));
    }

    // For a person to look at: one case in transfer, two boxes checked.
    void grab()
    {
        // Four cases leave room for one in transfer and two checked; a third check would open the
        // comparison and clear the boxes before the picture is taken.
        start(4);
        window->resize(1400, 800);
        QVERIFY(QMetaObject::invokeMethod(window.get(), "ficheLoadingStart", Q_ARG(uint, ids[1])));
        button(0)->setCompareChecked(true);
        button(3)->setCompareChecked(true);
        QVERIFY(compareButton()->isEnabled());
        const QImage shot = window->grab().toImage();
        QVERIFY(!shot.isNull());
        // The picture is written only when this variable names a folder; otherwise the test checks
        // just that the window could be drawn.
        const QString folder = qEnvironmentVariable("KV_APP_GRABS");
        if (!folder.isEmpty())
            QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("caselist_transfer_compare.png"))));
    }
};

QTEST_MAIN(TestCompareSelection)
#include "tst_compareselection.moc"
