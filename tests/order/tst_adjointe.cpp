/*
 * Plays clicks and key presses on an order form and compares the string list it stores and emits
 * with the expected one. The list has eleven items, the kind and then ten form items, so an item
 * number in the tables is an index into toStringList(). Each test works on forms it builds itself,
 * so no tick or text passes from one test to the next. Where emissions matter, a QSignalSpy on
 * sendCommandeChange collects them and FormDriver decodes the last one. Data tables supply the
 * cases, some as a Steps function that the test body runs on its form.
 */
#include "formdriver.h"
#include "order/ui/adjointe.h"
#include "orderbytes.h"
#include "resources/resources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QtTest>

#include <functional>

using namespace FormDriver;
using Steps = std::function<void(adjointe*)>;
// Needed to carry a Steps value in a data column: addColumn and QFETCH store and fetch the cells
// by meta-type.
Q_DECLARE_METATYPE(Steps)

class TestAdjointe : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this slot once before the first test, so it has run before any form is built.
    void initTestCase() { kvInitResources(); }
    void newMinimumWithResinIsTheKnownBytes();
    void newFormNeedsAnAppliance();
    // QtTest pairs slots by name: the one ending in _data fills the table, and its partner then
    // runs once per row.
    void actions_data();
    void actions();
    void metalShowsAnEmptyLockedCounterplate();
    void separatorsLeaveTheFreeTexts_data();
    void separatorsLeaveTheFreeTexts();
    void restore_data();
    void restore();
    void shortListChangesNothing();
    void enterAddsNoEntry();
    void slideButtonsFlipTheKindOnly();
    void kindsRoundTrip_data();
    void kindsRoundTrip();
    void printerInfo();
    void grabCompleteForm();
};

// A form starts in its minimum version without a call to setMinimum(), so one click on the resin
// box must already give kind 22 and appliance item 1;1. The raw bytes are compared, so a change of
// item order, item count or encoding shows up here.
void TestAdjointe::newMinimumWithResinIsTheKnownBytes()
{
    adjointe form;
    form.show();
    QSignalSpy spy(&form, &adjointe::sendCommandeChange);
    click(&form, "resine");
    QVERIFY(!spy.isEmpty());
    QCOMPARE(spy.last().first().toByteArray(), OrderBytes::newRemovableWithResin());
}

void TestAdjointe::newFormNeedsAnAppliance()
{
    // A new form for each box, so a tick left by one cannot satisfy the check of the next. The
    // second click unticks the box, and the form must count as unfilled again.
    for (const char* box : { "resine", "metal", "prov" }) {
        adjointe form;
        form.show();
        QVERIFY(!form.requiredFieldsFilled());
        click(&form, box);
        QVERIFY2(form.requiredFieldsFilled(), box);
        click(&form, box);
        QVERIFY2(!form.requiredFieldsFilled(), box);
    }
}

void TestAdjointe::actions_data()
{
    // A row holds the steps played on a complete form, the index of the item to read afterwards
    // and the text expected there.
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("expected");

    // Resin goes first so that metal has something to replace: the appliance item must end as 2;0;
    // with no trace of resin.
    const auto metalPlate = [](adjointe* f) {
        click(f, "resine");
        click(f, "metal");
    };
    // Captures by value because the rows run after this function has returned; a reference to
    // metalPlate would dangle by then.
    const auto counterplate = [=](adjointe* f) {
        metalPlate(f);
        click(f, "centrepla");
        type(f, "contreplakDents", "14 15");
    };
    QTest::newRow("metal after resine") << Steps(metalPlate) << 1 << "2;0;";
    QTest::newRow("counterplate teeth") << Steps(counterplate) << 1 << "2;1;14 15";
    // Unticking the counterplate drops its teeth as well: 2;1;14 15 becomes 2;0; with the third
    // part kept but empty.
    QTest::newRow("counterplate unticked")
        << Steps([=](adjointe* f) { counterplate(f), click(f, "centrepla"); }) << 1 << "2;0;";
    // The third part, for the teeth, goes with metal. Without an appliance the item is back to the
    // two parts 0;0.
    QTest::newRow("metal unticked") << Steps([=](adjointe* f) { metalPlate(f), click(f, "metal"); }) << 1 << "0;0";
    QTest::newRow("provisional") << Steps([](adjointe* f) { click(f, "prov"); }) << 1 << "3;3";
    // Index 3 is the last of four entries and takes free text. It is stored as -1 followed by the
    // text, not as 3;0.
    QTest::newRow("teeth type other, empty")
        << Steps([](adjointe* f) { choose(f, "comboTypeDents", 3); }) << 2 << "-1;";
    QTest::newRow("teeth type other, typed")
        << Steps([](adjointe* f) { choose(f, "comboTypeDents", 3), typeInList(f, "comboTypeDents", "Acrylique"); }) << 2
        << "-1;Acrylique";
    // Going back to a listed entry discards the typed text: -1;Acrylique becomes 1;0.
    QTest::newRow("teeth type back to a plain entry") << Steps([](adjointe* f) {
        choose(f, "comboTypeDents", 3), typeInList(f, "comboTypeDents", "Acrylique");
        choose(f, "comboTypeDents", 1);
    }) << 2 << "1;0";
    QTest::newRow("alloy entry") << Steps([](adjointe* f) { choose(f, "comboAlliage", 2); }) << 3 << "2;0";
    QTest::newRow("Fort then Faible") << Steps([](adjointe* f) { click(f, "OcclFort"), click(f, "OcclFaible"); }) << 5
                                      << "1";
    // A second click on the same choice clears it, so the user can return to 0, no occlusion
    // chosen.
    QTest::newRow("Faible twice") << Steps([](adjointe* f) { click(f, "OcclFaible"), click(f, "OcclFaible"); }) << 5
                                  << "0";
    QTest::newRow("upper tray with remark")
        << Steps([](adjointe* f) { click(f, "PEI"), click(f, "peiH"), type(f, "peiT", "ok"); }) << 4 << "1;1;ok";
    // The parts are tray, arch and remark. Unticking the tray resets the first one only, so 1;1;ok
    // becomes 0;1;ok.
    QTest::newRow("tray unticked keeps arch and remark")
        << Steps([](adjointe* f) { click(f, "PEI"), click(f, "peiH"), type(f, "peiT", "ok"), click(f, "PEI"); }) << 4
        << "0;1;ok";
    // The remark takes no text until the tray is ticked, so the item keeps its starting value
    // 0;0;.
    QTest::newRow("remark without a tray is refused")
        << Steps([](adjointe* f) { type(f, "peiT", "ok"); }) << 4 << "0;0;";
    QTest::newRow("decontaminated") << Steps([](adjointe* f) { click(f, "decontamin"); }) << 10 << "1";
}

void TestAdjointe::actions()
{
    QFETCH(Steps, steps);
    QFETCH(int, item);
    QFETCH(QString, expected);
    adjointe form;
    form.show();
    form.setComplete();
    // Created after setComplete(), which emits a record too, so the spy holds only what the steps
    // caused.
    QSignalSpy spy(&form, &adjointe::sendCommandeChange);
    steps(&form);
    QCOMPARE(form.toStringList().value(item), expected);
    // What the form shows is what it last stored.
    if (!spy.isEmpty())
        QCOMPARE(last(spy), form.toStringList());
}

// isVisible() is true only when the parents are shown too, hence show() before the checks. Metal
// reveals the counterplate box and the teeth field, but the field stays disabled until the
// counterplate is ticked. Unticking metal hides both again.
void TestAdjointe::metalShowsAnEmptyLockedCounterplate()
{
    adjointe form;
    form.show();
    QVERIFY(child<QCheckBox>(&form, "centrepla")->isHidden());
    click(&form, "resine");
    click(&form, "metal");
    QVERIFY(!child<QCheckBox>(&form, "resine")->isChecked());
    QVERIFY(child<QCheckBox>(&form, "centrepla")->isVisible());
    QVERIFY(child<QWidget>(&form, "nbDentLabel")->isVisible());
    auto* teeth = child<QLineEdit>(&form, "contreplakDents");
    QVERIFY(teeth->isVisible());
    QVERIFY(!teeth->isEnabled());
    QVERIFY(teeth->text().isEmpty());
    click(&form, "metal");
    QVERIFY(child<QCheckBox>(&form, "centrepla")->isHidden());
    QVERIFY(teeth->isHidden());
}

void TestAdjointe::separatorsLeaveTheFreeTexts_data()
{
    // unlock makes the field ready for typing, shown is the text left in it after typing 12;13,
    // and stored is the whole item, with its other parts around that text.
    QTest::addColumn<Steps>("unlock");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("stored");

    const Steps none = [](adjointe*) {};
    QTest::newRow("counterplate") << Steps([](adjointe* f) { click(f, "metal"), click(f, "centrepla"); })
                                  << "contreplakDents"
                                  << "1213" << 1 << "2;1;1213";
    QTest::newRow("tray remark") << Steps([](adjointe* f) { click(f, "PEI"); }) << "peiT"
                                 << "1213" << 4 << "1;0;1213";
    QTest::newRow("second try-in") << none << "ess2T"
                                   << "1213" << 7 << "1213";
    QTest::newRow("third try-in") << none << "ess3T"
                                  << "1213" << 8 << "1213";
    QTest::newRow("finishing") << none << "finiT"
                               << "1213" << 9 << "1213";
    // The one field in this table that keeps the semicolon; its text is a whole item and is stored
    // as typed.
    QTest::newRow("first try-in keeps it") << none << "ess1T"
                                           << "12;13" << 6 << "12;13";
    QTest::newRow("teeth type other") << Steps([](adjointe* f) { choose(f, "comboTypeDents", 3); }) << "comboTypeDents"
                                      << "1213" << 2 << "-1;1213";
    QTest::newRow("alloy other") << Steps([](adjointe* f) { choose(f, "comboAlliage", 3); }) << "comboAlliage"
                                 << "1213" << 3 << "-1;1213";
}

void TestAdjointe::separatorsLeaveTheFreeTexts()
{
    QFETCH(Steps, unlock);
    QFETCH(QString, field);
    QFETCH(QString, shown);
    QFETCH(int, item);
    QFETCH(QString, stored);
    adjointe form;
    form.show();
    form.setComplete();
    // Must come before the line edit is looked up: lineEdit() is null while a combo box is not
    // editable.
    unlock(&form);
    const QByteArray name = field.toLatin1();
    // findChild instead of child(), because a null result is normal here and means that the field
    // is a plain line edit; child() would abort.
    auto* combo = form.findChild<QComboBox*>(field);
    QLineEdit* edit = combo ? combo->lineEdit() : child<QLineEdit>(&form, name.constData());
    QSignalSpy spy(&form, &adjointe::sendCommandeChange);
    QTest::keyClicks(edit, "12;13");
    QCOMPARE(edit->text(), shown);
    QCOMPARE(last(spy).value(item), stored);
    // One keystroke, one record, even when a text is cleaned.
    QCOMPARE(spy.count(), 5);
    // The cursor must stay behind the last kept character, at 4 for 1213 and at 5 for 12;13, or
    // further typing would land in the wrong place.
    QCOMPARE(edit->cursorPosition(), shown.size());

    // What was stored comes back in its place.
    adjointe again;
    again.fromStringList(last(spy));
    // mid(1) leaves the kind out, since setComplete() was called on the first form only.
    QCOMPARE(again.toStringList().mid(1), last(spy).mid(1));
}

void TestAdjointe::restore_data()
{
    // value is put into an otherwise blank record, and stored is what the form gives back. An
    // empty widget name means that no button is checked for the row.
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("stored");

    QTest::newRow("tray lower arch") << 4 << "1;0;ok"
                                     << "peiB" << true << "1;0;ok";
    QTest::newRow("tray upper arch") << 4 << "1;1;ok"
                                     << "peiH" << true << "1;1;ok";
    // Restoring is stricter than unticking by hand: with the tray at 0, the arch and the remark
    // are dropped and 0;1;ok comes back as 0;0;.
    QTest::newRow("no tray drops the rest") << 4 << "0;1;ok"
                                            << "PEI" << false << "0;0;";
    // A 2 ticks the box and is written back as 1, so the original number is not kept.
    QTest::newRow("decontamination 2") << 10 << "2"
                                       << "decontamin" << true << "1";
    QTest::newRow("decontamination not a number") << 10 << "x"
                                                  << "decontamin" << false << "0";
    QTest::newRow("counterplate") << 1 << "2;1;14 15"
                                  << "centrepla" << true << "2;1;14 15";
    // The counterplate part is 0, so the teeth after it are ignored and 2;0;14 15 comes back as
    // 2;0;.
    QTest::newRow("metal without counterplate drops teeth") << 1 << "2;0;14 15"
                                                            << "metal" << true << "2;0;";
    QTest::newRow("unknown appliance") << 1 << "7;1"
                                       << "resine" << false << "0;0";
    QTest::newRow("occlusion 4 ticks nothing") << 5 << "4"
                                               << "OcclFort" << false << "0";
    QTest::newRow("teeth type other") << 2 << "-1;Acrylique"
                                      << "" << false << "-1;Acrylique";
    // A missing text part reads as empty, and the item is written back with its separator: -1
    // becomes -1;.
    QTest::newRow("teeth type other without text") << 2 << "-1"
                                                   << "" << false << "-1;";
    // With four entries the last valid index is 3; 9 falls back to 0;0.
    QTest::newRow("teeth type beyond the list") << 2 << "9;0"
                                                << "" << false << "0;0";
    QTest::newRow("teeth type not a number") << 2 << "x;0"
                                             << "" << false << "0;0";
    QTest::newRow("alloy entry") << 3 << "2;0"
                                 << "" << false << "2;0";
}

void TestAdjointe::restore()
{
    QFETCH(int, item);
    QFETCH(QString, value);
    QFETCH(QString, widget);
    QFETCH(bool, ticked);
    QFETCH(QString, stored);
    // A full record of kind 2 with its ten form items blank. Only the item under test is replaced,
    // so the others cannot affect the result.
    QStringList list { "2", "0;0", "0;0", "0;0", "0;0;", "0", "", "", "", "", "0" };
    list[item] = value;
    adjointe form;
    form.fromStringList(list);
    if (!widget.isEmpty())
        QCOMPARE(form.findChild<QAbstractButton*>(widget)->isChecked(), ticked);
    QCOMPARE(form.toStringList().value(item), stored);
}

// The list has ten items, one short of the eleven needed. Its values are valid and differ from the
// defaults, so a partial restore would show in the comparison.
void TestAdjointe::shortListChangesNothing()
{
    adjointe form;
    const QStringList before = form.toStringList();
    QSignalSpy spy(&form, &adjointe::sendCommandeChange);
    form.fromStringList({ "2", "1;1", "2;0", "1;0", "1;1;x", "3", "a", "b", "c", "d" });
    QCOMPARE(spy.count(), 0);
    QCOMPARE(form.toStringList(), before);
}

void TestAdjointe::enterAddsNoEntry()
{
    adjointe form;
    form.show();
    form.setComplete();
    choose(&form, "comboTypeDents", 3);
    typeInList(&form, "comboTypeDents", "Acrylique");
    auto* list = child<QComboBox>(&form, "comboTypeDents");
    // By default an editable QComboBox adds the typed text as a new entry on Return. The count
    // must stay 4, with the text stored as -1;Acrylique and not as a list index.
    QTest::keyClick(list->lineEdit(), Qt::Key_Return);
    QCOMPARE(list->count(), 4);
    QCOMPARE(form.toStringList().value(2), QStringLiteral("-1;Acrylique"));
}

// slideBas turns kind 22 into 2 and slideHaut turns it back. The other ten items must survive both
// ways.
void TestAdjointe::slideButtonsFlipTheKindOnly()
{
    adjointe form;
    form.show();
    click(&form, "prov");
    QSignalSpy spy(&form, &adjointe::sendCommandeChange);
    click(&form, "slideBas");
    const QStringList complete = last(spy);
    QCOMPARE(complete.value(0), QStringLiteral("2"));
    QVERIFY(form.isComplete());
    QVERIFY(child<QPushButton>(&form, "slideBas")->isHidden());
    QVERIFY(child<QPushButton>(&form, "slideHaut")->isVisible());
    // Chosen in the complete version, this must still be in the record after the form has gone
    // back to the minimum.
    choose(&form, "comboAlliage", 1);
    click(&form, "slideHaut");
    const QStringList minimum = last(spy);
    QCOMPARE(minimum.value(0), QStringLiteral("22"));
    QVERIFY(form.isMinimum());
    QCOMPARE(minimum.mid(1), form.toStringList().mid(1));
    QCOMPARE(minimum.value(3), QStringLiteral("1;0"));
    click(&form, "slideBas");
    QCOMPARE(last(spy).mid(1), minimum.mid(1));
}

void TestAdjointe::kindsRoundTrip_data()
{
    QTest::addColumn<QStringList>("record");
    // The semicolon in "lundi; 9h" is deliberate: item 6 is plain text and must come back with it.
    QTest::newRow("2") << QStringList { "2", "2;1;14 15", "-1;Acrylique", "1;0", "1;1;ok", "3", "lundi; 9h", "mardi",
        "mercredi", "jeudi", "1" };
    QTest::newRow("22") << QStringList { "22", "3;3", "2;0", "-1;Cr", "1;0;", "2", "", "", "x", "", "0" };
}

void TestAdjointe::kindsRoundTrip()
{
    QFETCH(QStringList, record);
    // The version slot has to match the kind in the record, because roundTrip compares the whole
    // list, kind included.
    roundTrip<adjointe>(record, record[0] == "2");
}

void TestAdjointe::printerInfo()
{
    adjointe form;
    form.fromStringList({ "2", "2;1;14 15", "-1;Acrylique", "1;0", "1;1;ok", "3", "a", "b", "c", "d", "1" });
    // Eleven items become fourteen entries: the kind is left out, the appliance and the tray fill
    // three entries each, and list choices come out as text. So 1;1;ok ends up as 1, 2 and ok.
    const QStringList info = form.sendPrinterInfo();
    QCOMPARE(info.size(), 14);
    QCOMPARE(info.mid(0, 8),
        (QStringList { QStringLiteral("1;Plaque métal"), "1", "14 15", "Acrylique", "NiCr", "3", "1", "2" }));
    QCOMPARE(info.mid(8), (QStringList { "ok", "a", "b", "c", "d", "1" }));
}

// Fails only on an empty picture or a failed save; the look itself is not compared.
void TestAdjointe::grabCompleteForm()
{
    grabComplete<adjointe>({ "2", "2;1;14 15", "-1;Acrylique", "1;0", "1;1;ok", "3", "lundi", "mardi", "", "", "1" },
        QStringLiteral("adjointe.png"));
}

// Widgets need a QApplication, which this macro creates. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAdjointe)
#include "tst_adjointe.moc"
