/*
 * Checks the tooth picker by pressing points on its picture and comparing the resulting signals,
 * selection and pixels with what is expected. The Regions table gives the sample points: centre()
 * turns a row into a point inside the drawing, pressTooth() clicks there, and shown() and drawn()
 * read the same point from the widget and from a resource picture. The tests build their own
 * pickers, so no selection carries over from one test to the next.
 */
#include "order/ui/toothselectionwidget.h"

#include <QSignalSpy>
#include <QtTest>

using IntList = QList<int>;

namespace
{

// c0 and c1 bound the tooth in x, r0 and r1 in y, in pixels of the unscaled picture.
struct Region {
    int tooth, c0, c1, r0, r1;
};

// The teeth's bands in the 600 x 220 pictures.
const Region Regions[] = {
    { 11, 265, 296, 3, 110 },
    { 12, 239, 263, 12, 110 },
    { 13, 209, 238, 15, 110 },
    { 14, 178, 209, 25, 109 },
    { 15, 141, 176, 27, 110 },
    { 16, 106, 139, 16, 110 },
    { 17, 70, 104, 8, 110 },
    { 18, 33, 68, 22, 110 },
    { 21, 298, 330, 2, 110 },
    { 22, 332, 356, 12, 110 },
    { 23, 357, 384, 13, 110 },
    { 24, 384, 416, 24, 110 },
    { 25, 419, 454, 28, 110 },
    { 26, 457, 489, 16, 110 },
    { 27, 491, 526, 9, 110 },
    { 28, 529, 564, 23, 109 },
    { 31, 299, 320, 118, 218 },
    { 32, 321, 343, 118, 216 },
    { 33, 344, 368, 118, 218 },
    { 34, 367, 394, 118, 206 },
    { 35, 398, 427, 118, 212 },
    { 36, 431, 464, 120, 216 },
    { 37, 466, 504, 118, 217 },
    { 38, 508, 542, 120, 211 },
    { 41, 276, 297, 120, 219 },
    { 42, 253, 275, 118, 217 },
    { 43, 229, 254, 120, 219 },
    { 44, 203, 229, 118, 206 },
    { 45, 173, 201, 118, 212 },
    { 46, 133, 168, 120, 217 },
    { 47, 94, 130, 118, 217 },
    { 48, 55, 90, 118, 212 },
};

// The middle of the tooth's drawing, away from its number box by the middle line.
QPointF centre(const Region& r, double sx, double sy)
{
    // Numbers 11 to 28 lie in the upper half and 31 to 48 in the lower, so one comparison tells
    // which end holds the number box.
    const bool upper = r.tooth < 30;
    // Twenty rows are left out on the side of the middle line. Tooth 11 gives (3 + 110 - 20) / 2 =
    // 46.5, tooth 31 gives (118 + 20 + 218) / 2 = 178.
    const double y = upper ? (r.r0 + r.r1 - 20) / 2.0 : (r.r0 + 20 + r.r1) / 2.0;
    return { (r.c0 + r.c1) / 2.0 * sx, y * sy };
}

void press(ToothSelectionWidget* w, const QPointF& at)
{
    // A press without a release is enough for the picker to react. toPoint() rounds to whole
    // pixels, so the press can land half a pixel away from the point given.
    QTest::mousePress(w, Qt::LeftButton, {}, at.toPoint());
}

void pressTooth(ToothSelectionWidget* w, int tooth)
{
    // The scale comes from the widget's present size, so this also works after a resize. A tooth
    // that is not in Regions presses nothing.
    for (const Region& r : Regions) {
        if (r.tooth == tooth)
            press(w, centre(r, w->width() / 600.0, w->height() / 220.0));
    }
}

// Samples at scale 1, so the picker must have been built at 600 x 220 for the point to match the
// one drawn() reads.
QRgb shown(const ToothSelectionWidget& w, int tooth)
{
    const QImage picture = w.pixmap(Qt::ReturnByValue).toImage();
    for (const Region& r : Regions) {
        if (r.tooth == tooth)
            return picture.pixel(centre(r, 1, 1).toPoint());
    }
    return 0;
}

QRgb drawn(const char* picture, int tooth)
{
    const QImage image(QStringLiteral(":/images/images/arcade/%1").arg(QLatin1String(picture)));
    for (const Region& r : Regions) {
        if (r.tooth == tooth)
            return image.pixel(centre(r, 1, 1).toPoint());
    }
    return 0;
}

} // namespace

class TestToothSelection : public QObject
{
    Q_OBJECT

private slots:
    void hitEveryTooth_data();
    void hitEveryTooth();
    void pressesOffTheTeethDoNothing();
    void productionSequence();
    void referenceReclickKeepsAndEmits();
    void setSelectedTeethIsSilent();
    void readOnlyIgnoresPresses();
    void overlays();
    void universalLabels();
};

void TestToothSelection::hitEveryTooth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("resized");
    QTest::newRow("600 x 220") << 600 << 220 << false;
    QTest::newRow("534 x 219") << 534 << 219 << false;
    // The third column makes the test build the picker at 600 x 220 first and shrink it
    // afterwards, instead of building it at the final size.
    QTest::newRow("resized 427 x 175") << 427 << 175 << true;
}

void TestToothSelection::hitEveryTooth()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, resized);
    ToothSelectionWidget picker(1, resized ? 600 : width, resized ? 220 : height, false, false);
    if (resized) {
        picker.resizeArcade(width, height);
        QCOMPARE(picker.width(), 427);
        // The aspect ratio is kept, so the width limits the result: 427 * 220 / 600 gives a height
        // of 156, not 175. The scales below therefore come from the real size, not from the
        // requested one.
        QCOMPARE(picker.size(), QSize(600, 220).scaled(427, 175, Qt::KeepAspectRatio));
    }
    QSignalSpy spy(&picker, &ToothSelectionWidget::toothClicked);
    const double sx = picker.width() / 600.0;
    const double sy = picker.height() / 220.0;
    for (const Region& r : Regions) {
        const QPointF at = centre(r, sx, sy);
        // toothAt() names every tooth in the table, even those that cannot be selected; only the
        // signal depends on isSelectableTooth().
        QCOMPARE(picker.toothAt(at), r.tooth);
        spy.clear();
        press(&picker, at);
        if (isSelectableTooth(r.tooth)) {
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.first().at(0).toInt(), r.tooth);
        } else {
            QCOMPARE(spy.count(), 0);
        }
    }
}

void TestToothSelection::pressesOffTheTeethDoNothing()
{
    ToothSelectionWidget picker(1, 600, 220, false, false);
    picker.setSelectedTeeth({ 21 });
    QSignalSpy spy(&picker, &ToothSelectionWidget::toothClicked);
    // The points are the gap between the upper rows, ending at 110, and the lower ones, starting
    // at 118; two outer corners; and x = 600, one past the last pixel column.
    for (const QPointF& at : { QPointF(300, 114), QPointF(5, 5), QPointF(590, 200), QPointF(600, 110) })
        press(&picker, at);
    QCOMPARE(spy.count(), 0);
    // A missed press must not clear the selection either.
    QCOMPARE(picker.selectedTeeth(), IntList { 21 });
}

void TestToothSelection::productionSequence()
{
    ToothSelectionWidget picker(1, 600, 220, false, false);
    for (int tooth : { 11, 12, 13 })
        pressTooth(&picker, tooth);
    QCOMPARE(picker.selectedTeeth(), (IntList { 11, 12, 13 }));
    pressTooth(&picker, 12);
    QCOMPARE(picker.selectedTeeth(), (IntList { 11, 13 }));
    // Pressing 11, the head of the list, empties the whole selection, whereas pressing 12 above
    // removed only that tooth.
    pressTooth(&picker, 11);
    QCOMPARE(picker.selectedTeeth(), IntList {});
    pressTooth(&picker, 21);
    QCOMPARE(picker.selectedTeeth(), IntList { 21 });
}

void TestToothSelection::referenceReclickKeepsAndEmits()
{
    ToothSelectionWidget picker(0, 600, 220, false, false);
    QSignalSpy spy(&picker, &ToothSelectionWidget::toothClicked);
    pressTooth(&picker, 11);
    pressTooth(&picker, 11);
    QCOMPARE(picker.selectedTeeth(), IntList { 11 });
    QCOMPARE(spy.count(), 2);
    // The signal's second argument is the kind given as the constructor's first argument, here 0.
    QCOMPARE(spy.last().at(1).value<uchar>(), uchar(0));
    // With kind 0 a new tooth replaces the old one instead of joining it.
    pressTooth(&picker, 24);
    QCOMPARE(picker.selectedTeeth(), IntList { 24 });
}

void TestToothSelection::setSelectedTeethIsSilent()
{
    ToothSelectionWidget picker(1, 600, 220, false, false);
    QSignalSpy spy(&picker, &ToothSelectionWidget::toothClicked);
    // 18 and 99 are dropped: 18 has a drawing in the table, 99 has none.
    picker.setSelectedTeeth({ 18, 11, 99, 12 });
    QCOMPARE(picker.selectedTeeth(), (IntList { 11, 12 }));
    QCOMPARE(spy.count(), 0);
}

void TestToothSelection::readOnlyIgnoresPresses()
{
    ToothSelectionWidget picker(1, 600, 220, false, false);
    picker.setReadOnly(true);
    QSignalSpy spy(&picker, &ToothSelectionWidget::toothClicked);
    pressTooth(&picker, 11);
    QCOMPARE(spy.count(), 0);
    // Read-only blocks presses only; a selection set from code is still taken and painted.
    picker.setSelectedTeeth({ 12 });
    QCOMPARE(shown(picker, 12), drawn("arcadeProdFirst.png", 12));
}

void TestToothSelection::overlays()
{
    ToothSelectionWidget production(1, 600, 220, false, false);
    production.setSelectedTeeth({ 21, 22 });
    // The first selected tooth is painted from one overlay and the following ones from another,
    // while unselected teeth keep the base picture.
    QCOMPARE(shown(production, 21), drawn("arcadeProdFirst.png", 21));
    QCOMPARE(shown(production, 22), drawn("arcadeProdOpt.png", 22));
    QCOMPARE(shown(production, 23), drawn("arcadeBase.png", 23));
    // If both overlays had the same colour at this point, the comparison for tooth 21 could not
    // tell them apart.
    QVERIFY(drawn("arcadeProdFirst.png", 21) != drawn("arcadeProdOpt.png", 21));

    ToothSelectionWidget printer(1, 600, 220, false, true);
    printer.setSelectedTeeth({ 21, 22 });
    QCOMPARE(shown(printer, 21), drawn("arcadeProdFirstPrinter.png", 21));
    QCOMPARE(shown(printer, 22), drawn("arcadeProdOptPrinter.png", 22));
    QCOMPARE(shown(printer, 23), drawn("arcadeBasePrinter.png", 23));

    // The reference overlay has no printer variant.
    ToothSelectionWidget reference(0, 600, 220, false, true);
    reference.setSelectedTeeth({ 11 });
    QCOMPARE(shown(reference, 11), drawn("arcadeRef.png", 11));
}

void TestToothSelection::universalLabels()
{
    ToothSelectionWidget fdi(1, 600, 220, false, false);
    ToothSelectionWidget us(1, 600, 220, true, false);
    // The fourth constructor argument changes the picture only: the signal and the selection still
    // carry 11.
    QVERIFY(fdi.pixmap(Qt::ReturnByValue).toImage() != us.pixmap(Qt::ReturnByValue).toImage());
    QSignalSpy spy(&us, &ToothSelectionWidget::toothClicked);
    pressTooth(&us, 11);
    QCOMPARE(spy.first().at(0).toInt(), 11);
    QCOMPARE(us.selectedTeeth(), IntList { 11 });
}

// Supplies main() with the QApplication that widgets need. The moc file is included because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestToothSelection)
#include "tst_toothselection.moc"
