/*
 * Drives a progress bar laid over a window through its loading periods: a start shows the bar and
 * sets a wait cursor, a stop hides the bar and removes the cursor. Progress values count only
 * inside a period, while the text can be set at any time. The calls come straight from the tests
 * or through the signals of a KvProgress. Geometry is checked both as plain arithmetic and on a
 * real window. Transfer errors take another way, to the messenger banner.
 */
#include "core/progress.h"
#include "resources/resources.h"
#include "widgets/loadingbar.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QProgressBar>
#include <QStackedWidget>
#include <QtTest>

class TestLoadingBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { kvInitResources(); }

    // QtTest runs this after each test function and each data row. Override cursors form one stack
    // for the whole application, so a period left open would carry its cursor into the next test.
    void cleanup() { QVERIFY(!QGuiApplication::overrideCursor()); }

    void geometry_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("bar");
        QTest::newRow("1200x800") << QSize(1200, 800) << QRect(400, 380, 400, 40);
        // The bar is a third of the width and a twentieth of the height, each truncated: 333 and
        // 35. Halves are truncated before they are subtracted: x = 500 - 166 = 334, where (1000 -
        // 333) / 2 would give 333. Likewise y = 350 - 17 = 333.
        QTest::newRow("truncating") << QSize(1000, 701) << QRect(334, 333, 333, 35);
    }

    void geometry()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, bar);
        QCOMPARE(LoadingBar::barGeometry(window), bar);
    }

    void periodShowsAndHides()
    {
        QWidget window;
        window.resize(1200, 800);
        LoadingBar loading(&window);
        QProgressBar* bar = loading.bar();
        // The bar is a child of the window itself, so its geometry is in window coordinates.
        QCOMPARE(bar->parentWidget(), &window);
        QCOMPARE(bar->styleSheet(),
            QStringLiteral("QProgressBar::chunk{background-color:rgb(4,174,209)}QProgressBar{color: black;}"));
        // isHidden() is used because the window is not shown: isVisible() would be false here even
        // after loadingStart().
        QVERIFY(bar->isHidden());

        loading.loadingStart();
        QVERIFY(loading.isLoading());
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->geometry(), QRect(400, 380, 400, 40));
        QCOMPARE(bar->format(), QString());
        QCOMPARE(bar->value(), 0);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

        loading.loadingText(QStringLiteral("Import en cours"));
        QCOMPARE(bar->format(), QStringLiteral("Import en cours"));

        QList<int> values;
        // Increments go round after 100: the 101st gives 1, not 101, and the 150th gives 50. Work
        // of unknown length can thus keep the bar moving.
        for (int i = 0; i < 150; ++i) {
            loading.loadingInc(1);
            values.append(bar->value());
        }
        QCOMPARE(values.at(0), 1);
        QCOMPARE(values.at(99), 100);
        QCOMPARE(values.at(100), 1);
        QCOMPARE(values.at(149), 50);

        loading.loadingStop();
        QVERIFY(!loading.isLoading());
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->format(), QStringLiteral("Import en cours")); // cleared by the next start
        loading.loadingStart();
        QCOMPARE(bar->format(), QString());
        loading.loadingStop();
    }

    void periodsDoNotNest()
    {
        QWidget window;
        window.resize(800, 600);
        LoadingBar loading(&window);
        loading.loadingStart();
        loading.loadingInc(30);
        loading.loadingStart(); // ignored: the value stays
        QCOMPARE(loading.bar()->value(), 30);
        // One stop ends the period although start was called twice. The ignored start must not
        // have pushed a second cursor, or one would remain here.
        loading.loadingStop();
        QVERIFY(!loading.isLoading());
        QVERIFY(loading.bar()->isHidden());
        QVERIFY(!QGuiApplication::overrideCursor());
        loading.loadingStop(); // nothing left to pop
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void setAndOutsidePeriod()
    {
        QWidget window;
        window.resize(800, 600);
        LoadingBar loading(&window);
        loading.loadingInc(5);
        loading.loadingSet(70);
        // -1 is the value of a QProgressBar not yet set, one below its minimum of 0.
        QCOMPARE(loading.bar()->value(), -1); // untouched outside a period
        loading.loadingText(QStringLiteral("caché"));
        QCOMPARE(loading.bar()->format(), QStringLiteral("caché"));
        QVERIFY(loading.bar()->isHidden());

        loading.loadingStart();
        for (int i = 0; i < 100; ++i)
            loading.loadingInc(1);
        // Exactly 100 is kept; only the next increment would go round. loadingSet() may also move
        // the bar backwards, as the 40 below shows.
        QCOMPARE(loading.bar()->value(), 100);
        loading.loadingSet(40);
        QCOMPARE(loading.bar()->value(), 40);
        loading.loadingSet(150); // out of range: refused by the bar
        QCOMPARE(loading.bar()->value(), 40);
        loading.loadingStop();
    }

    void followsReporter()
    {
        QWidget window;
        window.resize(800, 600);
        LoadingBar loading(&window);
        KvProgress reporter;
        // The signals are emitted by hand below. Sender and bar live in the same thread, so each
        // slot has run by the time emit returns and no event loop is needed.
        loading.listenTo(&reporter);
        emit reporter.loadingStart();
        QVERIFY(loading.isLoading());
        QVERIFY(!loading.bar()->isHidden());
        emit reporter.loadingText(QStringLiteral("Import en cours"));
        QCOMPARE(loading.bar()->format(), QStringLiteral("Import en cours"));
        emit reporter.loadingInc(30);
        QCOMPARE(loading.bar()->value(), 30);
        emit reporter.loadingSet(70);
        QCOMPARE(loading.bar()->value(), 70);
        emit reporter.loadingStop();
        QVERIFY(!loading.isLoading());
        QVERIFY(loading.bar()->isHidden());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A text wider than the bar widens it about the window's centre, so that
    // the progress it tells is read whole; never past the window.
    void widensToItsText_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("textWidth");
        QTest::addColumn<QRect>("bar");
        QTest::newRow("short text") << QSize(1200, 800) << 200 << QRect(400, 380, 400, 40);
        // The text gets 24 px more than its width: 520 + 24 = 544, and x = 525 - 272 = 253. A
        // short text leaves the usual third of the window.
        QTest::newRow("long text") << QSize(1050, 600) << 520 << QRect(253, 285, 544, 30);
        // The width stops at the window's less 24: 600 - 24 = 576, which leaves 12 px on each
        // side.
        QTest::newRow("wider than the window") << QSize(600, 400) << 900 << QRect(12, 190, 576, 20);
    }
    void widensToItsText()
    {
        QFETCH(QSize, window);
        QFETCH(int, textWidth);
        QFETCH(QRect, bar);
        QCOMPARE(LoadingBar::fittedGeometry(window, textWidth), bar);
    }

    // The bar showing a road's progress is as wide as its text.
    void longProgressTextIsShownWhole()
    {
        QWidget window;
        window.resize(1050, 600);
        window.show();
        LoadingBar loading(&window);
        loading.loadingStart();
        const QString text = QStringLiteral("Envoi de la fiche au laboratoire… (5 sur 6, 18.7 Mo sur 24.1 Mo)");
        loading.loadingText(text);
        QProgressBar* bar = loading.bar();
        // The width is compared with the bar's own font, since the text's size varies with the
        // platform; the exact figures are checked in widensToItsText().
        QVERIFY(bar->width() > QFontMetrics(bar->font()).horizontalAdvance(text));
        QVERIFY(bar->geometry().left() >= 0 && bar->geometry().right() < window.width());
        // Truncated halves can shift the centre by one pixel, hence the tolerance.
        QVERIFY(qAbs(bar->geometry().center().x() - window.width() / 2) <= 1);
        loading.loadingStop();
    }

    void staysCentredOnResize()
    {
        QWidget window;
        window.resize(1200, 800);
        window.show(); // a hidden window gets its resize events only when shown
        LoadingBar loading(&window);
        loading.loadingStart();
        window.resize(600, 400);
        // A third of 600 is 200: the bar keeps its minimum width of 300.
        QCOMPARE(loading.bar()->geometry(), QRect(200, 190, 300, 20));
        window.resize(1500, 900);
        // No call is made on the bar after the resize: it must follow the window by itself. The
        // width is 1500 / 3 = 500, the height 900 / 20 = 45, and y = 450 - 22 = 428.
        QCOMPARE(loading.bar()->geometry(), QRect(500, 428, 500, 45));
        loading.loadingStop();
    }

    void enableDisable()
    {
        QWidget window;
        LoadingBar loading(&window);
        // Disabling the window is independent of the loading period: isLoading() stays false
        // throughout.
        loading.setUiInactive();
        loading.setUiInactive();
        QVERIFY(!window.isEnabled());
        loading.setUiActive(); // not counted: the last call wins
        QVERIFY(window.isEnabled());
        QVERIFY(!loading.isLoading());
    }

    void transferErrorGoesToBanner()
    {
        QWidget window;
        // Declared after the window and before the bar object that uses it, so it is destroyed
        // after that object and before its parent, which then does not delete it a second time.
        messenger banner(&window);
        LoadingBar loading(&window, &banner);
        loading.MessTransferError(QStringLiteral("Transfert interrompu"));
        auto* stack = banner.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        // Two pages for one message: the banner puts an empty root page at index 0, so the message
        // is at index 1.
        QCOMPARE(stack->count(), 2);
        ScrollText* text = stack->widget(1)->findChild<ScrollText*>();
        QCOMPARE(text->text(), QStringLiteral("Transfert interrompu"));
        QCOMPARE(text->objectName(), QStringLiteral("transfertFiche"));
        QVERIFY(loading.bar()->isHidden());
    }
};

QTEST_MAIN(TestLoadingBar)
#include "tst_loadingbar.moc"
