// Building and destroying case editors, and how an empty editor looks.
#include "editorfixture.h"

#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "ui_fiche.h"

#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QtTest>

class TestFicheLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditorFixture::initResources(); }

    void twentyEditors()
    {
        QList<QPointer<QObject>> scenes;
        for (int i = 0; i < 20; ++i) {
            auto editor = EditorFixture::makeEditor(i % 2 ? QSize(1920, 1080) : QSize(1280, 720));
            // The work tables are there and writable from the first moment.
            FicheDocument& doc = editor->document();
            doc.maskDent[399][399] = 255;
            doc.lab.get()[399][399][2] = -5;
            doc.lambdas[5][0][399] = 6000;
            doc.carteTeinte[399][0] = 3;
            QCOMPARE(doc.lambdas.list().size(), 6);
            QCOMPARE(doc.rawLambdas.list().size(), 6);
            QCOMPARE(doc.photoDent.size(), QSize(400, 400));
            QCOMPARE(doc.commandePreview.format(), QImage::Format_RGB32);
            QVERIFY(doc.mImage);
            QVERIFY(doc.echelleVide.isNull());
            QCOMPARE(doc.contextBudgetKiB, 10240.0);
            scenes << QPointer<QObject>(editor->scene);
        }
        // Each scene goes with its editor's next event-loop turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QObject>& scene : scenes)
            QVERIFY(scene.isNull());
    }

    void emptyEditorLooks_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("1920x1080") << QSize(1920, 1080) << false;
        QTest::newRow("1280x720") << QSize(1280, 720) << true;
    }

    void emptyEditorLooks()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, scrolls);
        auto editor = EditorFixture::makeEditor(screen);
        QCOMPARE(editor->formScrollArea() != nullptr, scrolls);
        editor->resize(scrolls ? QSize(1270, 690) : QSize(1900, 1000));
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        editor->resizeImages();
        const QImage shot = editor->grab().toImage();
        QCOMPARE(shot.size(), editor->size());
        // Saved for a person to look at when asked for.
        const QString folder = qEnvironmentVariable("KV_EDITOR_GRABS");
        if (!folder.isEmpty())
            QVERIFY(shot.save(
                QDir(folder).filePath(QStringLiteral("editor_%1x%2.png").arg(screen.width()).arg(screen.height()))));

        // The dark form: the dark greys cover much of the window (the white
        // analysis view and the light photo buttons take most of the rest).
        int dark = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4) {
                const QColor c(shot.pixel(x, y));
                dark += c.red() == c.green() && c.green() == c.blue() && c.red() >= 48 && c.red() <= 100;
            }
        QVERIFY2(dark * 16 * 5 > shot.width() * shot.height() * 2, qPrintable(QString::number(dark)));
    }
};

QTEST_MAIN(TestFicheLifecycle)
#include "tst_fichelifecycle.moc"
