// Where the case editor puts its form and how it arranges it by screen and
// window size.
#include "editorfixture.h"

#include "editor/fichedocument.h"
#include "editor/fichelayout.h"
#include "editor/ui/fiche.h"
#include "ui_fiche.h"

#include <QGridLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// Checks the layout rules twice: first as plain functions from a size to numbers, then on real
// editors that have to follow them. The rows sit on both sides of each limit, so a comparison
// changed from "at least" to "more than" fails. Tests that need an editor build their own, since
// they resize it. Those that depend on resize events show the window first, because Qt holds such
// events back while a widget is hidden.
class TestFicheLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditorFixture::initResources(); }

    // Width sets the spacing in steps: 32 from 1750, 16 from 1650, 8 from 1500. Below 1500 wide or
    // 750 high it is 2 and the arrangement is small, so 2560 x 400 counts as small despite its
    // width.
    void arrangementRule_data()
    {
        QTest::addColumn<QSize>("editor");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<bool>("large");
        QTest::newRow("1750 x 750") << QSize(1750, 750) << 32 << true;
        QTest::newRow("1750 x 749") << QSize(1750, 749) << 2 << false;
        QTest::newRow("1749 x 750") << QSize(1749, 750) << 16 << true;
        QTest::newRow("1650 x 800") << QSize(1650, 800) << 16 << true;
        QTest::newRow("1649 x 800") << QSize(1649, 800) << 8 << true;
        QTest::newRow("1500 x 750") << QSize(1500, 750) << 8 << true;
        QTest::newRow("1499 x 900") << QSize(1499, 900) << 2 << false;
        QTest::newRow("2560 x 400") << QSize(2560, 400) << 2 << false;
    }

    void arrangementRule()
    {
        QFETCH(QSize, editor);
        QFETCH(int, spacing);
        QFETCH(bool, large);
        QCOMPARE(FicheLayout::imageToolsSpacing(editor), spacing);
        QCOMPARE(FicheLayout::isLargeArrangement(editor), large);
        // The remaining sizes follow the large flag alone, not the spacing step: 1500 x 750 and
        // 1750 x 750 get the same picker and photo buttons.
        const FicheLayout::Arrangement arrangement = FicheLayout::arrangementFor(editor);
        QCOMPARE(arrangement.picker, large ? QSize(600, 220) : QSize(427, 175));
        QCOMPARE(arrangement.analyseRightMargin, large ? 16 : 0);
        QCOMPARE(arrangement.contextPicturesWidth, large ? 600 : 427);
        QCOMPARE(arrangement.photoButton, large ? QSize(295, 158) : QSize(210, 155));
    }

    // These rules take the screen's size, not the editor's. The bigger picker needs both 1920 and
    // 1080, so missing either by one pixel gives 427 x 175. The scroll area depends on height,
    // starting below 750.
    void screenRule_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("scrollArea");
        QTest::addColumn<QSize>("picker");
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << false << QSize(534, 219);
        QTest::newRow("1919 x 1080") << QSize(1919, 1080) << false << QSize(427, 175);
        QTest::newRow("1920 x 1079") << QSize(1920, 1079) << false << QSize(427, 175);
        QTest::newRow("1366 x 750") << QSize(1366, 750) << false << QSize(427, 175);
        QTest::newRow("1366 x 749") << QSize(1366, 749) << true << QSize(427, 175);
    }

    void screenRule()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, scrollArea);
        QFETCH(QSize, picker);
        QCOMPARE(FicheLayout::formInScrollArea(screen), scrollArea);
        QCOMPARE(FicheLayout::pickerSizeForScreen(screen), picker);
    }

    // The expected bar is a third of the width and a twentieth of the height, centred, in whole
    // numbers. For 1175 x 720 that is 391 x 36 at x = (1175 - 391) / 2 = 392 and y = (720 - 36) /
    // 2 = 342. A tiny editor gives an empty bar, never a negative size.
    void overlayGeometry_data()
    {
        QTest::addColumn<QSize>("editor");
        QTest::addColumn<QRect>("bar");
        QTest::newRow("1175 x 720") << QSize(1175, 720) << QRect(392, 342, 391, 36);
        QTest::newRow("odd 1001 x 59") << QSize(1001, 59) << QRect(334, 28, 333, 2);
        QTest::newRow("tiny") << QSize(2, 19) << QRect(1, 9, 0, 0);
    }

    void overlayGeometry()
    {
        QFETCH(QSize, editor);
        QFETCH(QRect, bar);
        QCOMPARE(FicheLayout::overlayGeometry(editor), bar);
    }

    void screenPlacesTheForm_data()
    {
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<bool>("inScrollArea");
        QTest::newRow("750") << 750 << false;
        QTest::newRow("749") << 749 << true;
    }

    void screenPlacesTheForm()
    {
        QFETCH(int, screenHeight);
        QFETCH(bool, inScrollArea);
        auto editor = EditorFixture::makeEditor(QSize(1366, screenHeight));
        // The parent of mainwidget shows where the form was put: the editor itself, or a page
        // inside the scroll area.
        QWidget* form = editor->ui->mainwidget->parentWidget();
        if (!inScrollArea) {
            QCOMPARE(form, editor.get());
            QVERIFY(!editor->formScrollArea());
            QCOMPARE(editor->minimumSize(), QSize(1175, 720));
        } else {
            QVERIFY(editor->formScrollArea());
            QCOMPARE(editor->formScrollArea()->widget(), form);
            // The page must keep its own size; a resizable one would be stretched to fill the area
            // whenever there is room.
            QVERIFY(!editor->formScrollArea()->widgetResizable());
            // The form's limits hold on the page; the window itself may be smaller.
            QCOMPARE(form->minimumSize(), QSize(1175, 720));
            // With its own minimum at zero, the window can shrink to fit a 749 pixel high screen
            // while the page stays at 720 or more and scrolls.
            QCOMPARE(editor->minimumSize(), QSize(0, 0));
            QVERIFY(editor->height() <= screenHeight);
        }
    }

    void realResizeEachWay()
    {
        auto editor = EditorFixture::makeEditor();
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        auto* ui = editor->ui;

        editor->resize(1750, 750);
        // Waits for the resize to take effect. The plain comparisons after it rely on the
        // arrangement having been applied by then.
        QTRY_COMPARE(ui->gridLayout_12->spacing(), 32);
        QCOMPARE(ui->widgContextPictures->width(), 600);
        for (QToolButton* button :
            { ui->ContextBut_visage, ui->contexteBut_sourire, ui->contexteBut_ecart1, ui->contexteBut_ecart2 })
            QCOMPARE(button->size(), QSize(295, 158));
        QCOMPARE(ui->gridLayout_2->contentsMargins(), QMargins(16, 16, 16, 16));
        QCOMPARE(editor->mLoadingBar->geometry(), FicheLayout::overlayGeometry(QSize(1750, 750)));

        // Goes back from large to small, to show that the large values are undone. The height
        // would be enough; the width is one pixel short.
        editor->resize(1499, 900);
        QTRY_COMPARE(ui->gridLayout_12->spacing(), 2);
        QCOMPARE(ui->widgContextPictures->width(), 427);
        QCOMPARE(ui->ContextBut_visage->size(), QSize(210, 155));
        QCOMPARE(ui->gridLayout_2->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(editor->mLoadingBar->geometry(), FicheLayout::overlayGeometry(QSize(1499, 900)));
    }

    void photoIconsFollowTheirButtons()
    {
        auto editor = EditorFixture::makeEditor();
        auto* ui = editor->ui;
        // The bytes are not a real picture: having data in the second slot is enough for its
        // button's icon to be resized.
        editor->document().contexte2 = QByteArray("jpeg bytes");
        const QSize emptyIcon = ui->ContextBut_visage->iconSize();
        editor->resize(1750, 800);
        // Called directly because the editor is hidden, so the resize above changes its size
        // without delivering a resize event yet.
        editor->resizeImages();
        QCOMPARE(ui->contexteBut_sourire->iconSize(), QSize(295, 158));
        // A slot without a photo keeps its icon size.
        QCOMPARE(ui->ContextBut_visage->iconSize(), emptyIcon);
    }

    // Guards against losing a size change that arrives while an earlier one is still being
    // handled.
    void resizeArrivingDuringAResizeIsAppliedAfterIt()
    {
        auto editor = EditorFixture::makeEditor();
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        editor->resize(1750, 800);
        QTRY_COMPARE(editor->ui->gridLayout_12->spacing(), 32);

        // A resize posted now arrives while resizeImages processes events.
        int calls = 0;
        // The zero timer fires only once events are processed, which here happens inside
        // resizeImages().
        QTimer::singleShot(0, editor.get(), [&] {
            ++calls;
            editor->resize(1400, 800);
        });
        editor->resizeImages();
        // Exactly one call proves that the nested resize really happened during resizeImages().
        QCOMPARE(calls, 1);
        // Compared without waiting: the new size must be in force when resizeImages() returns.
        // 1400 is below 1500, so spacing falls from 32 to 2.
        QCOMPARE(editor->ui->gridLayout_12->spacing(), 2);
        QCOMPARE(editor->ui->widgContextPictures->width(), 427);
    }
};

QTEST_MAIN(TestFicheLayout)
#include "tst_fichelayout.moc"
