// The photo viewer: its window, actions and menus, loading, the zoom steps and
// their limits, fitting, the wheel, and printing to a PDF file.
#include "editor/ui/imageviewer.h"
#include "editorfixture.h"
#include "samplephotos.h"
#include "widgets/dialogseams.h"

#include <QAction>
#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

namespace
{

using SamplePhotos::encoded;
using SamplePhotos::photo;

// The event goes out through sendEvent, so the target has handled it by the time this returns and
// the caller can check the scale at once. It is placed at the target's centre, with no pixel
// delta, only the vertical angle delta: 120 is one notch up, -120 one notch down.
void wheel(QWidget* target, int delta)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Returns what the program wrote to standard output. A program that can't be started or runs past
// 30 seconds gives a marker text instead of an empty string, because the print test ends by
// expecting empty output from a tool: a missing tool must fail there, not pass.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestImageViewer : public QObject
{
    Q_OBJECT

private:
    // Finds an action by its object name, which ties the tests to the names set in the viewer. The
    // result is null when no action has that name, so a renamed action shows up as a null pointer
    // here.
    static QAction* action(ImageViewer& viewer, const char* name)
    {
        return viewer.findChild<QAction*>(QString::fromLatin1(name));
    }
    static QLabel* label(ImageViewer& viewer) { return viewer.findChild<QLabel*>(QStringLiteral("pictureLabel")); }
    static QScrollArea* scroll(ImageViewer& viewer)
    {
        return viewer.findChild<QScrollArea*>(QStringLiteral("pictureScroll"));
    }

private slots:
    void initTestCase() { EditorFixture::initResources(); }

    // Checks the viewer before any picture is loaded. The menu entries are compared as pointers
    // with the actions found by name, so a menu must hold the very same objects, in this order,
    // not lookalikes with the same text.
    void emptyWindow()
    {
        ImageViewer viewer;
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Visionneuse"));
        QVERIFY(!viewer.windowIcon().isNull());
        // Three fifths of the usable screen area: on a screen with 1920 x 1080 available the
        // window is 1152 x 648. The expected value follows the screen the test runs on.
        QCOMPARE(viewer.size(), QGuiApplication::primaryScreen()->availableSize() * 3 / 5);
        QCOMPARE(viewer.centralWidget(), scroll(viewer));
        QCOMPARE(scroll(viewer)->widget(), label(viewer));
        // Scaled contents make the picture follow the label's size, so zooming comes down to
        // resizing the label. The ignored size policy keeps the pixmap's own size from holding the
        // label back when the scroll area stretches or shrinks it.
        QVERIFY(label(viewer)->hasScaledContents());
        QCOMPARE(label(viewer)->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);

        const QList<QAction*> menus = viewer.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus.at(0)->text(), QStringLiteral("&Fichier"));
        QCOMPARE(menus.at(1)->text(), QStringLiteral("&Vue"));
        const QList<QAction*> file = menus.at(0)->menu()->actions();
        QCOMPARE(file.size(), 3);
        QCOMPARE(file.at(0), action(viewer, "printAction"));
        QVERIFY(file.at(1)->isSeparator());
        QCOMPARE(file.at(2), action(viewer, "closeAction"));
        const QList<QAction*> view = menus.at(1)->menu()->actions();
        QCOMPARE(view.size(), 5);
        QCOMPARE(view.at(0), action(viewer, "zoomInAction"));
        QCOMPARE(view.at(1), action(viewer, "zoomOutAction"));
        QCOMPARE(view.at(2), action(viewer, "initialSizeAction"));
        QVERIFY(view.at(3)->isSeparator());
        QCOMPARE(view.at(4), action(viewer, "fitAction"));

        // One row per named action as it must stand with no picture: closing is the only one
        // enabled, since the others need something to print or scale.
        const struct {
            const char* name;
            const char* text;
            const char* shortcut;
            bool enabled;
        } rows[] = {
            { "printAction", "&Imprimer...", "Ctrl+P", false },
            { "closeAction", "Fermer", "Ctrl+Q", true },
            { "zoomInAction", "Zoom &+ (25%)", "Ctrl++", false },
            { "zoomOutAction", "Zoom &- (25%)", "Ctrl+-", false },
            { "initialSizeAction", "&Taille initiale", "Ctrl+S", false },
            { "fitAction", "&Ajuster", "Ctrl+F", false },
        };
        for (const auto& row : rows) {
            QAction* a = action(viewer, row.name);
            // Stops the test with the action's name when it is missing, before the pointer is used
            // below.
            QVERIFY2(a, row.name);
            QCOMPARE(a->text(), QString::fromUtf8(row.text));
            QCOMPARE(a->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
            QCOMPARE(a->isEnabled(), row.enabled);
        }
        QVERIFY(action(viewer, "fitAction")->isCheckable());
        QVERIFY(!action(viewer, "fitAction")->isChecked());
    }

    // After a load the label takes the picture's pixel size and the scale is exactly 1.0, the
    // starting point the zoom tests count from. The five picture actions, disabled in an empty
    // viewer, become available together.
    void loadShowsThePictureAtItsSize()
    {
        ImageViewer viewer;
        QVERIFY(viewer.loadPictureBytes(encoded(photo(320, 200))));
        QCOMPARE(label(viewer)->size(), QSize(320, 200));
        QCOMPARE(viewer.currentScale(), 1.0);
        for (const char* name : { "printAction", "fitAction", "zoomInAction", "zoomOutAction", "initialSizeAction" })
            QVERIFY2(action(viewer, name)->isEnabled(), name);
    }

    // The refusal is tried from both states because the enabled actions differ: an empty viewer
    // must keep them disabled, and one that has shown a picture must keep them enabled.
    void garbageIsRefused_data()
    {
        QTest::addColumn<bool>("loadedBefore");
        QTest::newRow("empty viewer") << false;
        QTest::newRow("after a picture") << true;
    }

    void garbageIsRefused()
    {
        QFETCH(bool, loadedBefore);
        ImageViewer viewer;
        if (loadedBefore)
            QVERIFY(viewer.loadPictureBytes(encoded(photo(64, 48), "PNG")));
        // The state of the actions before the bad load, keyed by object name. Actions without a
        // name share the empty key, where the last one inserted counts for all of them.
        QHash<QString, bool> before;
        for (QAction* a : viewer.findChildren<QAction*>())
            before.insert(a->objectName(), a->isEnabled());

        // Set up before the bad load, because the error box opens inside loadPictureBytes and has
        // to be answered and recorded there.
        DialogAnswers answers;
        QVERIFY(!viewer.loadPictureBytes(QByteArray("this is no picture at all")));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QGuiApplication::applicationDisplayName());
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Erreur Chargement de l'image."));
        QCOMPARE(answers.boxes.first().buttons, QStringList { QStringLiteral("OK") });
        // A refused load leaves no picture on the label, even when one was shown before, while the
        // actions stay as they were. In Qt 5 pixmap() returns a pointer that is null when none is
        // set, hence the two checks.
        QVERIFY(!label(viewer)->pixmap() || label(viewer)->pixmap()->isNull());
        for (QAction* a : viewer.findChildren<QAction*>())
            QCOMPARE(a->isEnabled(), before.value(a->objectName()));
    }

    // Each step multiplies the scale by 1.25 or 0.8, and the last column tells whether the action
    // is still enabled afterwards. Going in, 1.25^4 = 2.44 leaves it enabled and 1.25^5 = 3.05
    // disables it; going out, 0.8^4 = 0.4096 leaves it enabled and 0.8^5 = 0.32768 disables it.
    void zoomSteps_data()
    {
        QTest::addColumn<QString>("actionName");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("stillEnabled");
        QTest::newRow("in 1") << "zoomInAction" << 1 << 1.25 << true;
        QTest::newRow("in 4") << "zoomInAction" << 4 << 2.44140625 << true;
        QTest::newRow("in 5") << "zoomInAction" << 5 << 3.0517578125 << false;
        QTest::newRow("out 1") << "zoomOutAction" << 1 << 0.8 << true;
        QTest::newRow("out 4") << "zoomOutAction" << 4 << 0.4096 << true;
        QTest::newRow("out 5") << "zoomOutAction" << 5 << 0.32768 << false;
    }

    void zoomSteps()
    {
        QFETCH(QString, actionName);
        QFETCH(int, steps);
        QFETCH(double, scale);
        QFETCH(bool, stillEnabled);
        ImageViewer viewer;
        QVERIFY(viewer.loadPictureBytes(encoded(photo(400, 300))));
        QAction* zoom = action(viewer, actionName.toLatin1().constData());
        for (int i = 0; i < steps; ++i) {
            // Triggering a disabled action does nothing, so without this check a limit reached too
            // early would only show up later as a wrong scale.
            QVERIFY(zoom->isEnabled());
            zoom->trigger();
        }
        // Repeated multiplication by 0.8 picks up rounding errors, so the scale is compared with a
        // tolerance. The label has whole pixels: at 0.32768 a 400 x 300 picture gives 131.07 x
        // 98.30, so 131 x 98.
        QVERIFY(qAbs(viewer.currentScale() - scale) < 1e-9);
        QCOMPARE(zoom->isEnabled(), stillEnabled);
        QCOMPARE(label(viewer)->size(), QSize(qRound(scale * 400), qRound(scale * 300)));
        // The initial size puts the picture back.
        action(viewer, "initialSizeAction")->trigger();
        QCOMPARE(viewer.currentScale(), 1.0);
        QCOMPARE(label(viewer)->size(), QSize(400, 300));
    }

    // The side that needs the stronger reduction decides. For 4000 x 3000 in 800 x 500 the width
    // asks for 0.2 and the height for 0.1667, so the height wins and the width becomes 4000 * 500
    // / 3000 = 666.7, rounded to 667.
    void fitInsideTheScrollArea()
    {
        ImageViewer viewer;
        QVERIFY(viewer.loadPictureBytes(encoded(photo(4000, 3000))));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        // Resized only once the window is exposed, since the first layout of the main window would
        // otherwise replace this size with its own.
        scroll(viewer)->resize(800, 500);
        viewer.fitPictureToView();
        QCOMPARE(label(viewer)->size(), QSize(667, 500));
        QVERIFY(qAbs(viewer.currentScale() - 500.0 / 3000.0) < 1e-6);
    }

    // Fit mode turns off the zoom actions, but the wheel takes its own way to the scale and keeps
    // working. The two must stay independent: a wheel step may not enable the actions again while
    // fit mode is on.
    void fitModeFollowsTheWindowAndTheWheelStillZooms()
    {
        ImageViewer viewer;
        QVERIFY(viewer.loadPictureBytes(encoded(photo(400, 300))));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        action(viewer, "fitAction")->trigger();
        QVERIFY(action(viewer, "fitAction")->isChecked());
        QVERIFY(scroll(viewer)->widgetResizable());
        for (const char* name : { "zoomInAction", "zoomOutAction", "initialSizeAction" })
            QVERIFY2(!action(viewer, name)->isEnabled(), name);

        wheel(&viewer, 120);
        QCOMPARE(viewer.currentScale(), 1.25);
        // Two notches down from 1.25 pass through 1.0 and end at 0.8.
        wheel(&viewer, -120);
        wheel(&viewer, -120);
        QCOMPARE(viewer.currentScale(), 0.8);
        // A wheel event without vertical movement must count neither as a step in nor as a step
        // out.
        wheel(&viewer, 0);
        QCOMPARE(viewer.currentScale(), 0.8);
        for (const char* name : { "zoomInAction", "zoomOutAction", "initialSizeAction" })
            QVERIFY2(!action(viewer, name)->isEnabled(), name);

        // Leaving fit mode: the picture at its own size, the actions back.
        action(viewer, "fitAction")->trigger();
        QVERIFY(!scroll(viewer)->widgetResizable());
        // The scale stood at 0.8 after the wheel, so this shows that leaving fit mode resets it to
        // 1.0 instead of keeping the wheel's zoom.
        QCOMPARE(viewer.currentScale(), 1.0);
        QCOMPARE(label(viewer)->size(), QSize(400, 300));
        for (const char* name : { "zoomInAction", "zoomOutAction", "initialSizeAction" })
            QVERIFY2(action(viewer, name)->isEnabled(), name);
    }

    // Upwards the longer side stops at 16384: for 400 x 300 that is a factor of 40.96, which gives
    // 12288 for the other side. Downwards the shorter side stops at one pixel: the 400 x 10 strip
    // ends at a tenth, 40 x 1, and 400 x 300 ends at 1/300, where the width of 1.33 rounds to 1.
    void theWheelStaysWithinTheLabelLimits_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("label");
        QTest::newRow("up, landscape") << 120 << QSize(400, 300) << QSize(16384, 12288);
        QTest::newRow("up, portrait") << 120 << QSize(300, 400) << QSize(12288, 16384);
        QTest::newRow("down, landscape") << -120 << QSize(400, 300) << QSize(1, 1);
        QTest::newRow("down, wide strip") << -120 << QSize(400, 10) << QSize(40, 1);
    }

    void theWheelStaysWithinTheLabelLimits()
    {
        QFETCH(int, delta);
        QFETCH(QSize, picture);
        QFETCH(QSize, label);
        ImageViewer viewer;
        QVERIFY(viewer.loadPictureBytes(encoded(photo(picture.width(), picture.height()), "PNG")));
        // Far more notches than the limits need: at 1.25 a step, 40.96 is passed on the 17th and
        // 1/300 on the 26th. The rest push against the limit.
        for (int i = 0; i < 200; ++i)
            wheel(&viewer, delta);
        // The fetched column named label hides the helper function of the same name, so the helper
        // is reached through this.
        QCOMPARE(this->label(viewer)->size(), label);
        QVERIFY(viewer.currentScale() > 0);
        // It comes back from the limit.
        wheel(&viewer, -delta);
        // A single notch back has to change the size. If the scale had kept growing or shrinking
        // behind the clamped label, many notches would be needed before anything moved.
        QVERIFY(this->label(viewer)->size() != label);
    }

    void printsThePictureToOnePdfPage()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("photo.pdf"));
        ImageViewer viewer;
        QVERIFY(viewer.loadPictureBytes(encoded(photo(640, 480), "PNG")));

        // Stands in for the print dialog. Each answer is queued before the action is triggered:
        // first a cancel, which must leave no file, then a print to the PDF path. The request
        // counter shows that the dialog was asked for both times.
        DialogAnswers answers;
        answers.queuePrintCancel();
        action(viewer, "printAction")->trigger();
        QCOMPARE(answers.printRequests, 1);
        QVERIFY(!QFile::exists(pdf));

        answers.queuePrintToPdf(pdf);
        action(viewer, "printAction")->trigger();
        QCOMPARE(answers.printRequests, 2);
        QVERIFY(QFile::exists(pdf));

        QVERIFY(run(QStringLiteral("pdfinfo"), { pdf }).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
        // The listing of pdfimages starts with two header lines, which mid(2) drops, leaving one
        // line per image. Once the padding is collapsed, fields 3 and 4 are width and height.
        // Finding 640 x 480 there means the photo was embedded with its own pixels, not resampled
        // for the page.
        const QStringList images = run(QStringLiteral("pdfimages"), { QStringLiteral("-list"), pdf })
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                       .mid(2);
        QCOMPARE(images.size(), 1);
        const QStringList fields = images.first().simplified().split(QLatin1Char(' '));
        QCOMPARE(fields.value(3), QStringLiteral("640"));
        QCOMPARE(fields.value(4), QStringLiteral("480"));
        // The page must hold the picture and no text. trimmed() also takes away the form feed that
        // pdftotext writes after a page.
        QCOMPARE(run(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") }).trimmed(), QString());
    }

    void grabOfAFittedPhoto()
    {
        ImageViewer viewer;
        viewer.resize(900, 600);
        QVERIFY(viewer.loadPictureBytes(encoded(photo(1600, 1200))));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.fitPictureToView();
        // A fixed name in the system's temporary directory, so the picture outlives the test for a
        // look by eye and the next run overwrites it.
        const QString out = QDir::temp().filePath(QStringLiteral("kv_imageviewer_fitted.png"));
        QVERIFY(viewer.grab().save(out));
        qInfo().noquote() << "grab:" << out;
        QVERIFY(label(&viewer)->height() <= scroll(viewer)->height());
    }

private:
    static QLabel* label(ImageViewer* viewer) { return label(*viewer); }
};

QTEST_MAIN(TestImageViewer)
#include "tst_imageviewer.moc"
