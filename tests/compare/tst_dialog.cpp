// The comparison window: loading, columns, zones, value tables, guides.

#include "tests/compare/dialogfixture.h"
#include "tests/support/shownastyped.h"

#include "analysis/image.h"
#include "compare/ui/imageslider.h"
#include "widgets/dialogseams.h"

#include <QAction>
#include <QGraphicsView>
#include <QMenu>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

using namespace CompareFixture;

// Drives the comparison window as a user would, over three stored cases of different shades, and
// reads the outcome from its widgets, scenes and records. The guide folder and server are set up
// once, while the database is emptied and refilled before each test, so ids must be taken from the
// fixture at that moment. A test opens a dialog on a list of ids, clicks tool buttons found by
// object name, then compares zones, tables or menus. Some effects arrive through the event loop,
// which is why waits or a flush of deferred deletes stand between an action and its checks.
class tst_Dialog : public QObject
{
    Q_OBJECT

private slots:
    // Two guides are needed so that the guide menu has a second entry to switch to. A failure here
    // stops the whole run, since no test can work without the server.
    void initTestCase() { QVERIFY(fx.setUp({ synth::vitaClassicalGuide(true), synth::bleachingGuide() })); }
    // Runs before each test and each data row, so changes a test makes to the stored cases never
    // reach the next one.
    void init() { QVERIFY(fx.reset()); }
    // Each init replaces the former SQL_tools, but nothing follows the last test, so its
    // connection is released here.
    void cleanupTestCase() { fx.sql.reset(); }

    void loadsWhatLoadsAndDropsTheRest()
    {
        // The flag stored with this case is overridden to 0, while its pictures are the same as
        // those of the first case. That flag alone makes the dialog leave it out.
        const uint older = storeCase(shadedCapture(0), { { QStringLiteral("isIntensityLambdas"), 0 } });
        // Of four ids, 9999 matches no row and the older case is refused. The two that remain keep
        // the order of the list, not the order of their ids.
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[1], 9999u, older, fx.ids[0] }));
        QCOMPARE(dialog->acquisitions().size(), 2);
        QCOMPARE(dialog->acquisitions().at(0).idFiche, fx.ids[1]);
        QCOMPARE(dialog->acquisitions().at(1).idFiche, fx.ids[0]);
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        // Import stays open because only two of the three places are taken. The slider and zone
        // tools have pictures to work on, but there is nothing to print until a zone is placed.
        QVERIFY(button(dialog.data(), "qtbImportTargetFile")->isEnabled());
        QVERIFY(button(dialog.data(), "qtbSliderTool")->isEnabled());
        QVERIFY(button(dialog.data(), "qtbOneZoneTool")->isEnabled());
        QVERIFY(!button(dialog.data(), "qtbPrintReport")->isEnabled());
        // Columns named after their place, with the patient in the menu and tooltip.
        QToolButton* second = button(dialog.data(), "qtbAcquisition_2");
        QVERIFY(second);
        QCOMPARE(second->text(), QStringLiteral("Acquisition 2"));
        // Place 2 holds the first stored case, because the list named the second case first. The
        // column number and the patient number therefore differ on purpose.
        QCOMPARE(second->menu()->actions().first()->text(), QStringLiteral("Patient: Patient 1"));
        // The stored id_dent is 2311, and the menu shows 11.
        QCOMPARE(second->menu()->actions().at(1)->text(), QStringLiteral("Dent: 11"));
        auto* view = dialog->findChild<QGraphicsView*>("qgvAcquisition_1");
        QVERIFY(view->toolTip().contains(QStringLiteral("Patient: Patient 2 - Dent: 11")));
    }

    void noCaseOpensEmpty()
    {
        // An empty list still gives a usable window: import is the way to fill it, and the tools
        // that need a picture are off.
        QScopedPointer<ComparatorDialog> dialog(fx.open({}));
        QCOMPARE(dialog->acquisitions().size(), 0);
        QVERIFY(button(dialog.data(), "qtbImportTargetFile")->isEnabled());
        QVERIFY(!button(dialog.data(), "qtbSliderTool")->isEnabled());
        QVERIFY(!button(dialog.data(), "qtbThreeZonesTool")->isEnabled());
    }

    void threeAtMost()
    {
        // The fourth id repeats the first one. Three records result, and with the three places
        // taken a further import is disabled.
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1], fx.ids[2], fx.ids[0] }));
        QCOMPARE(dialog->acquisitions().size(), 3);
        QVERIFY(!button(dialog.data(), "qtbImportTargetFile")->isEnabled());
    }

    void zoneGeometry()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1] }));
        QGraphicsScene* scene = dialog->acquisitions().first().scene;
        QVERIFY(zoneRects(scene).isEmpty());
        button(dialog.data(), "qtbOneZoneTool")->click();
        // A single zone is 100 by 100, centred on (200, 200). The helper takes one pixel off each
        // side of the bounding rectangle, which is larger than the shape because of its outline,
        // so whole numbers can be compared.
        QCOMPARE(zoneRects(scene), (QList<QRectF> { QRectF(QPointF(150, 150), QPointF(250, 250)) }));
        QCOMPARE(dialog->findChild<QStackedWidget*>("qswTools")->currentIndex(), 2);
        QVERIFY(button(dialog.data(), "qtbPrintReport")->isEnabled());

        button(dialog.data(), "qtbThreeZonesTool")->click();
        // The single zone is replaced, not added to. The three zones are 50 by 25, share the
        // centre column 200 and start 50 rows apart.
        QCOMPARE(zoneRects(scene),
            (QList<QRectF> { QRectF(175, 137, 50, 25), QRectF(175, 187, 50, 25), QRectF(175, 237, 50, 25) }));
        QStringList names;
        for (QGraphicsItem* item : ComparatorDialog::zoneItems(scene))
            names << item->data(ComparatorDialog::ZoneNameKey).toString();
        QCOMPARE(names, (QStringList { "Zone 1", "Zone 2", "Zone 3" }));
        // The cast gives null for any other item type, so it tells the shapes apart. Ellipses are
        // the default, and choosing rectangles changes the zones already placed.
        QVERIFY(qgraphicsitem_cast<QGraphicsEllipseItem*>(ComparatorDialog::zoneItems(scene).first()));
        button(dialog.data(), "qtbRectZoneType")->click();
        QVERIFY(qgraphicsitem_cast<QGraphicsRectItem*>(ComparatorDialog::zoneItems(scene).first()));

        // One click more than is needed to reach the upper limit: the delta ends at 25, and the
        // width becomes 50 + 25 = 75.
        for (int i = 0; i < 6; ++i)
            button(dialog.data(), "qtbZoneSizePlus")->click();
        QCOMPARE(dialog->zoneDelta(), 25);
        QCOMPARE(zoneRects(scene).first().width(), 75.0);
        button(dialog.data(), "qtbOneZoneTool")->click();
        // The delta outlives the change from three zones to one: 100 + 25 = 125.
        QCOMPARE(zoneRects(scene).first().size(), QSizeF(125, 125));
        // Goes through the whole range to the lower limit, again with clicks to spare. At -25 the
        // single zone measures 100 - 25 = 75.
        for (int i = 0; i < 11; ++i)
            button(dialog.data(), "qtbZoneSizeMinus")->click();
        QCOMPARE(dialog->zoneDelta(), -25);
        QCOMPARE(zoneRects(scene).first().size(), QSizeF(75, 75));

        button(dialog.data(), "qtbImageTool")->click();
        QVERIFY(zoneRects(scene).isEmpty());
        // The dialog is never shown here, so isVisible would be false in any case. isVisibleTo
        // asks whether the widget would appear if the dialog did.
        QVERIFY(!dialog->findChild<QWidget*>("qwZoneTypeWidget")->isVisibleTo(dialog.data()));
        QVERIFY(!button(dialog.data(), "qtbPrintReport")->isEnabled());
    }

    void tabsInOrderAndKept()
    {
        QScopedPointer<ComparatorDialog> two(fx.open({ fx.ids[0], fx.ids[1] }));
        button(two.data(), "qtbOneZoneTool")->click();
        // Two acquisitions make one pair, hence one tab.
        QCOMPARE(tabTitles(two.data()), (QStringList { "1 - 2" }));

        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1], fx.ids[2] }));
        QVERIFY(tabTitles(dialog.data()).isEmpty()); // pictures only
        button(dialog.data(), "qtbThreeZonesTool")->click();
        // Neighbouring pairs come first and the outer pair last. Code that reads a tab by index
        // depends on this order.
        QCOMPARE(tabTitles(dialog.data()), (QStringList { "1 - 2", "2 - 3", "1 - 3" }));
        auto* tabs = dialog->findChild<QTabWidget*>("qtwValueTables");
        tabs->setCurrentIndex(2);
        // A size change updates the values, but the tab the user was reading must stay selected
        // and no tab may be added or lost.
        button(dialog.data(), "qtbZoneSizePlus")->click();
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(tabTitles(dialog.data()).size(), 3);

        // A table: 7 rows, 3 columns per zone and the names column; shades and ΔE filled.
        auto* table = qobject_cast<QTableWidget*>(tabs->widget(0));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 7);
        // One column of names plus 3 zones of 3 columns gives 10. Within a zone the columns are
        // the first acquisition, the second and their difference.
        QCOMPARE(table->columnCount(), 10);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Zone 1"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Acquisition 1"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("Acquisition 2"));
        QVERIFY(table->item(6, 1)->text().startsWith(QStringLiteral("ΔE= ")));
        // A dash stands for a missing shade, so any other text means that a guide was applied.
        QVERIFY(table->item(2, 1)->text() != QStringLiteral("-"));
    }

    void tableValuesMatchTheZones()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1] }));
        button(dialog.data(), "qtbOneZoneTool")->click();
        const FileInfoStruct& a = dialog->acquisitions().at(0);
        const FileInfoStruct& b = dialog->acquisitions().at(1);
        // Computes the values again from the same zone items the table was filled from, so the
        // cells can be checked without fixed numbers.
        const QList<ZoneValues> va = dialog->computeZoneValues(a, ComparatorDialog::zoneItems(a.scene));
        const QList<ZoneValues> vb = dialog->computeZoneValues(b, ComparatorDialog::zoneItems(b.scene));
        QCOMPARE(va.size(), 1);
        QVERIFY(va.first().hasLab && vb.first().hasLab);
        auto* table = qobject_cast<QTableWidget*>(dialog->findChild<QTabWidget*>("qtwValueTables")->widget(0));
        QCOMPARE(table->item(2, 1)->text(), va.first().shadeName);
        QCOMPARE(table->item(2, 2)->text(), vb.first().shadeName);
        QCOMPARE(table->item(3, 1)->text(), QString::number(double(va.first().L), 'f', 1));
        // The difference is second minus first, taken before rounding. With 60.04 and 61.06 the
        // cells show 60.0 and 61.1, yet the difference reads 1.0, so it must not be derived from
        // the shown texts.
        QCOMPARE(table->item(3, 3)->text(), QString::number(double(vb.first().L - va.first().L), 'f', 1));
        // The acquisitions carry different shades: their lightness differs.
        QVERIFY(qAbs(va.first().L - vb.first().L) > 0.5f);
    }

    void swapRenamesEverything()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1], fx.ids[2] }));
        button(dialog.data(), "qtbOneZoneTool")->click();
        // Pictures and scene are copied out before the swap, because the records change places in
        // the list afterwards.
        const QImage first = dialog->acquisitions().at(0).picture;
        const QImage second = dialog->acquisitions().at(1).picture;
        QGraphicsScene* firstScene = dialog->acquisitions().at(0).scene;
        button(dialog.data(), "qtbSwap_1")->click();
        QCOMPARE(dialog->acquisitions().at(0).idFiche, fx.ids[1]);
        QCOMPARE(dialog->acquisitions().at(1).idFiche, fx.ids[0]);
        // The index is renumbered to the new place, while the scene travels with its record.
        QCOMPARE(dialog->acquisitions().at(1).index, 1);
        QCOMPARE(dialog->acquisitions().at(1).scene, firstScene);
        // Carries out pending deleteLater calls now. Otherwise the lookups by name below could
        // meet a widget that is only waiting for its deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(button(dialog.data(), "qtbAcquisition_1")->menu()->actions().first()->text(),
            QStringLiteral("Patient: Patient 2"));
        auto* slider = dialog->findChild<ImageSlider*>("qlSlider_1");
        QVERIFY(slider);
        // The first slider shows place 1 on its left and place 2 on its right, so its pictures
        // must change sides with the records.
        QCOMPARE(slider->left(), second);
        QCOMPARE(slider->right(), first);
        QCOMPARE(tabTitles(dialog.data()), (QStringList { "1 - 2", "2 - 3", "1 - 3" }));
        // The moved record is still followed through its scene.
        dialog->findChild<QToolButton*>("qtbLockZoneSize")->setChecked(true);
        // Lets reports of earlier scene changes pass, so that only the move below is followed.
        QTest::qWait(20);
        ComparatorDialog::zoneItems(firstScene).first()->setPos(40, 60);
        QTest::qWait(50);
        for (const FileInfoStruct& file : dialog->acquisitions())
            QCOMPARE(ComparatorDialog::zoneItems(file.scene).first()->pos(), QPointF(40, 60));
    }

    void lockMovesEveryView_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("locked") << true;
        QTest::newRow("free") << false;
    }

    void lockMovesEveryView()
    {
        QFETCH(bool, locked);
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1], fx.ids[2] }));
        button(dialog.data(), "qtbThreeZonesTool")->click();
        QTest::qWait(20); // the new zones' own change reports
        button(dialog.data(), "qtbLockZoneSize")->setChecked(locked);
        const QList<FileInfoStruct>& files = dialog->acquisitions();
        // Read before the move, since it is the expected position of the other views when the lock
        // is off.
        const QPointF start = ComparatorDialog::zoneItems(files[0].scene).at(1)->pos();
        // Moves the middle zone to y 90, above the first one at 137. The checks by index below
        // therefore also need zoneItems to keep its order when zones change places.
        ComparatorDialog::zoneItems(files[1].scene).at(1)->setPos(120, 90);
        QTest::qWait(50);
        const QPointF expected = locked ? QPointF(120, 90) : start;
        QCOMPARE(ComparatorDialog::zoneItems(files[0].scene).at(1)->pos(), expected);
        QCOMPARE(ComparatorDialog::zoneItems(files[2].scene).at(1)->pos(), expected);
        QCOMPARE(ComparatorDialog::zoneItems(files[1].scene).at(1)->pos(), QPointF(120, 90));
        // The other zones stay.
        QCOMPARE(ComparatorDialog::zoneItems(files[0].scene).at(0)->pos(),
            ComparatorDialog::zoneItems(files[1].scene).at(0)->pos());
    }

    void dragPastTheEdgeIsClamped()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1] }));
        button(dialog.data(), "qtbOneZoneTool")->click();
        QGraphicsItem* zone = ComparatorDialog::zoneItems(dialog->acquisitions().at(0).scene).first();
        // A 100-pixel zone at x 350 would end at 450, beyond the 400-pixel picture, and y -30 lies
        // above it, so both directions are put to the test.
        zone->setPos(350, -30);
        QTest::qWait(50);
        const QRect r = comparezones::roundedBounds(zone->sceneBoundingRect());
        // The bounding rectangle includes the outline, so its top may be at -1 while the zone
        // itself starts at 0. Column 399 is the last one of the picture.
        QVERIFY2(r.right() <= 399 && r.top() >= -1, qPrintable(QStringLiteral("%1 %2").arg(r.right()).arg(r.top())));
        QCOMPARE(zone->pos().y(), 0.0);
    }

    void releaseInAViewRefreshesTheTables()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1] }));
        button(dialog.data(), "qtbOneZoneTool")->click();
        QTest::qWait(20);
        auto* tabs = dialog->findChild<QTabWidget*>("qtwValueTables");
        // Keeps the text, not the cell, and every later read fetches the table from the tab again,
        // so a rebuilt table does no harm.
        const QString before = qobject_cast<QTableWidget*>(tabs->widget(0))->item(3, 1)->text();
        // The zone of acquisition 1 moves onto the gum (top rows): its lightness changes.
        ComparatorDialog::zoneItems(dialog->acquisitions().at(0).scene).first()->setPos(150, 0);
        QTest::qWait(20);
        // Moving a zone does not recompute anything by itself; the values wait for the mouse
        // button to be released.
        QCOMPARE(qobject_cast<QTableWidget*>(tabs->widget(0))->item(3, 1)->text(), before);
        auto* view = dialog->findChild<QGraphicsView*>("qgvAcquisition_1");
        // Sent to the viewport, which is the widget that receives the mouse events of a graphics
        // view. The release alone is enough, without a press before it.
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(qobject_cast<QTableWidget*>(tabs->widget(0))->item(3, 1)->text() != before);
    }

    void setupAndRelease()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open({}));
        FileInfoStruct file;
        QCOMPARE(file.idFiche, FileInfoStruct::NoFiche);
        QVERIFY(file.picture.isNull());
        QVERIFY(file.lambdas().isEmpty());
        // Gives the record what a load needs: its tables, with six wavelengths, and a scene that
        // the dialog owns as parent.
        setupFileInfo(dialog.data(), file);
        QVERIFY(file.hasTables());
        QCOMPARE(file.lambdas().size(), 6);
        QCOMPARE(file.scene->parent(), dialog.data());
        QPointer<QGraphicsScene> scene(file.scene);
        // Copies share the tables of the original. Releasing one record must therefore leave the
        // other without tables too, rather than with a stale pointer.
        const FileInfoStruct copy = file;
        releaseFileInfo(file);
        QVERIFY(!copy.hasTables());
        QVERIFY(copy.analysis() == nullptr);
        // The scene is gone only after deferred deletes have run, so the guarded pointer is
        // checked after this flush.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(scene.isNull());
    }

    void guideMenu()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1] }));
        const QVector<shade_guide>& guides = dialog->guidesObject()->shadeGuides;
        QCOMPARE(guides.size(), 2);
        QCOMPARE(dialog->shadeGuideIndex(), 0);
        QMenu* menu = button(dialog.data(), "qtbShadeGuideSelector")->menu();
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Teintier : ") + guides.at(0).nom);
        // The first entry is a title that names the current guide, so it can't be chosen. The
        // guides follow as actions named with their index in the guide list.
        QVERIFY(!menu->actions().first()->isEnabled());
        auto* entry = menu->findChild<QAction*>("selectTeintier_1");
        QVERIFY(entry);
        QCOMPARE(entry->text(), guides.at(1).nom);
        entry->trigger();
        QCOMPARE(dialog->shadeGuideIndex(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Teintier : ") + guides.at(1).nom);
    }

    // A guide's name comes from its file and the patient's from the case: with
    // markup or an "&", the menus draw them as typed, without an Alt shortcut.
    void namesShownAsTyped_data() { markupNameRows(); }
    void namesShownAsTyped()
    {
        QFETCH(QString, name);
        // Single quotes are doubled to keep the SQL literal whole: O'Neil is sent as O''Neil.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET nom = '%1' WHERE idFiche = %2")
                                            .arg(QString(name).replace(QLatin1Char('\''), QStringLiteral("''")))
                                            .arg(fx.ids[0])));
        QTemporaryDir named;
        synth::Guide guide = synth::vitaClassicalGuide(true);
        guide.nom = name;
        // Comes first because it also creates the shade_data folder that the next write needs.
        QVERIFY(writeShadeData(named.path(), { synth::vitaClassicalGuide(true) }));
        // Written under a fixed file name, because a name with markup may hold characters that a
        // path can't.
        QVERIFY(guide.write(named.filePath(QStringLiteral("shade_data/named.shade_NORVA"))));
        const QString previous = KvConfig::getString(KvConfig::Key::ShadeGuideBaseDir);
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, named.path());
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1] }));
        // The setting outlives the test and init does not restore it, so it is put back as soon as
        // the dialog is built, before any check can leave the function early.
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, previous);
        const QVector<shade_guide>& guides = dialog->guidesObject()->shadeGuides;
        // Finds the guide by name, so the test does not depend on the order in which the two files
        // were loaded.
        int index = -1;
        for (int i = 0; i < guides.size(); ++i)
            if (guides.at(i).nom == name)
                index = i;
        QVERIFY(index >= 0);
        QMenu* menu = button(dialog.data(), "qtbShadeGuideSelector")->menu();
        auto* entry = menu->findChild<QAction*>(QStringLiteral("selectTeintier_%1").arg(index));
        QVERIFY(entry);
        // The action text can't simply be compared with the name, since Qt reads a single "&" as a
        // shortcut mark and needs it doubled to draw one.
        QVERIFY2(shownOnButtonAsTyped(entry->text(), name), qPrintable(entry->text()));
        entry->trigger();
        const QString title = menu->actions().first()->text();
        QVERIFY2(shownOnButtonAsTyped(title, QStringLiteral("Teintier : ") + name), qPrintable(title));
        const QString patient = button(dialog.data(), "qtbAcquisition_1")->menu()->actions().first()->text();
        QVERIFY2(shownOnButtonAsTyped(patient, QStringLiteral("Patient: ") + name), qPrintable(patient));
    }

    void withoutGuidesNothingBreaks()
    {
        QTemporaryDir empty;
        const QString previous = KvConfig::getString(KvConfig::Key::ShadeGuideBaseDir);
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, empty.path());
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0], fx.ids[1], fx.ids[2] }));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, previous);
        // Without a guide the index is -1, which code that looks up the current guide must expect.
        QCOMPARE(dialog->shadeGuideIndex(), -1);
        button(dialog.data(), "qtbThreeZonesTool")->click();
        // Zones alone are not enough for a report: it stays disabled without a guide.
        QVERIFY(!button(dialog.data(), "qtbPrintReport")->isEnabled());
        auto* table = qobject_cast<QTableWidget*>(dialog->findChild<QTabWidget*>("qtwValueTables")->widget(0));
        QVERIFY(table);
        QCOMPARE(table->item(2, 1)->text(), QStringLiteral("-"));
        QVERIFY(table->item(3, 1)->text() != QStringLiteral("-")); // Lab does not need a guide
    }

    void caseFiles()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open({ fx.ids[0] }));
        QTemporaryDir out;
        const QString path = exportCase(*fx.sql, fx.ids[2], out.path());
        QVERIFY(!path.isEmpty());
        {
            DialogAnswers answers;
            // The queued path names a file that does not exist: the user gets one error box, and
            // the acquisitions stay as they were.
            answers.queueFile(out.filePath(QStringLiteral("nothing.file-user-NORVA")));
            button(dialog.data(), "qtbImportTargetFile")->click();
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
            QCOMPARE(answers.boxes.first().text, QStringLiteral("Erreur de chargement du fichier"));
            QCOMPARE(answers.fileRequests.first().filter, QStringLiteral("Kelvorante files (*.file-user-NORVA)"));
            QCOMPARE(dialog->acquisitions().size(), 1);
        }
        {
            DialogAnswers answers;
            answers.queueFile(path);
            button(dialog.data(), "qtbImportTargetFile")->click();
            QVERIFY(answers.boxes.isEmpty());
            QCOMPARE(dialog->acquisitions().size(), 2);
            // The record comes from the exported file, and its patient name shows that it is the
            // third case.
            QCOMPARE(dialog->acquisitions().at(1).nom, QStringLiteral("Patient 3"));
            QVERIFY(button(dialog.data(), "qtbSliderTool")->isEnabled());
        }
        {
            DialogAnswers answers; // cancelled
            button(dialog.data(), "qtbImportTargetFile")->click();
            QCOMPARE(dialog->acquisitions().size(), 2);
        }
        // Importing compares a file without storing it, so the table still holds the three cases
        // of the fixture.
        QCOMPARE(ficheCount(), 3);
    }

    void grab()
    {
        // A plain pointer, because closing deletes the dialog; a scoped pointer would delete it a
        // second time.
        ComparatorDialog* dialog = fx.open({ fx.ids[0], fx.ids[1], fx.ids[2] });
        button(dialog, "qtbThreeZonesTool")->click();
        dialog->show();
        QTest::qWait(50);
        const QString out = qEnvironmentVariable("KV_GRAB_DIR");
        if (!out.isEmpty())
            QVERIFY(dialog->grab().save(out + QStringLiteral("/dialog.png")));
        QPointer<ComparatorDialog> guard(dialog);
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull()); // deleted on close
    }

private:
    // Shared by all tests: the temporary guide folder lasts as long as this object, while the
    // connection and the ids are renewed by init.
    DialogFixture fx;
};

QTEST_MAIN(tst_Dialog)
#include "tst_dialog.moc"
