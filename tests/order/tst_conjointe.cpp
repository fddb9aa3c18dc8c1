/*
 * Drives the conjointe form through its child widgets, found by object name, and checks the record
 * of 13 text items that results. Helpers from FormDriver choose, click and type; the form answers
 * with sendCommandeChange, and the tests compare the last record sent with an expected value or
 * with toStringList(). The other direction feeds a record to fromStringList() and then looks at
 * the widgets. requiredFields and actions take their user steps as lambdas from data rows, and no
 * form is shared between tests.
 */
#include "formdriver.h"
#include "order/ui/conjointe.h"
#include "resources/resources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <functional>

using namespace FormDriver;
using Steps = std::function<void(conjointe*)>;
// addColumn and QFETCH carry the lambdas as meta-type values, so the type has to be declared to
// Qt. The macro must stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Steps)

namespace
{

// Positions in the record: 0 form kind ("11" minimum, "1" complete), 1 type, 2 alloy, 3 stump, 4
// stump colour, 5 pontic, 6 band, 7 occlusion, 8 contact, 9 implants;bar;abutment, 10 implant
// count, 11 implant type, 12 decontaminated. A list item is index;0 for an entry and -1;text for
// free text, so "-1;" is an empty free choice while "0;0" is the first entry.
const QStringList NewRecord { "11", "-1;", "-1;", "-1;", "", "0;0", "0;0", "0", "0", "0;0;0", "", "", "0" };

QComboBox* combo(conjointe* f, const char* name)
{
    return child<QComboBox>(f, name);
}

} // namespace

class TestConjointe : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, ahead of the other test functions, so this is done before a
    // form is built.
    void initTestCase() { kvInitResources(); }
    void newFormRecord();
    void requiredFields_data();
    void requiredFields();
    void actions_data();
    void actions();
    void typeEmptiesTheAlloy();
    void zirconeWithImplants();
    void abutmentAndBar();
    void stumpColour();
    void restoreMetalCeramic();
    void restoreZirconeOnImplants();
    void shortListChangesNothing();
    void outOfRangeIndexLeavesTheList_data();
    void outOfRangeIndexLeavesTheList();
    void kindsRoundTrip_data();
    void kindsRoundTrip();
    void enterAddsNoEntry();
    void listsCarryTheirPictures();
    void grabCompleteForm();
};

void TestConjointe::newFormRecord()
{
    conjointe form;
    QCOMPARE(form.toStringList(), NewRecord);
    QVERIFY(!form.requiredFieldsFilled());
    QVERIFY(form.isMinimum());
    QSignalSpy spy(&form, &conjointe::sendCommandeChange);
    // Called by hand, commandeChange() sends the record without a user action. The raw bytes of
    // the signal must equal the same items packed by CommandeRecord.
    form.commandeChange();
    QCOMPARE(spy.last().first().toByteArray(), CommandeRecord(NewRecord).toBytes());
    QVERIFY(combo(&form, "comboTypeProt")->isEditable());
    QVERIFY(combo(&form, "comboMoignon")->currentText().isEmpty());
    QCOMPARE(child<QLabel>(&form, "label_obli1")->styleSheet(), QStringLiteral("QLabel { color: rgb(112,173,211); }"));
}

// A form is filled when it has a type, an alloy if the type is metal ceramic (entry 1), and a
// stump unless implants are ticked. Zircone (entry 5) needs no alloy, and typed text satisfies
// both the type and the stump.
void TestConjointe::requiredFields_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<bool>("filled");

    QTest::newRow("nothing") << Steps([](conjointe*) {}) << false;
    QTest::newRow("metal ceramic, no alloy, natural stump")
        << Steps([](conjointe* f) { choose(f, "comboTypeProt", 1), choose(f, "comboMoignon", 3); }) << false;
    QTest::newRow("metal ceramic, alloy, natural stump") << Steps([](conjointe* f) {
        // The comma operator runs these calls from left to right. The type must come first because
        // choosing a type empties the alloy; the other way round, entry 2 would be lost and the
        // form not filled.
        choose(f, "comboTypeProt", 1), choose(f, "comboAlliage", 2), choose(f, "comboMoignon", 3);
    }) << true;
    QTest::newRow("zircone without alloy, no stump")
        << Steps([](conjointe* f) { choose(f, "comboTypeProt", 5); }) << false;
    QTest::newRow("zircone without alloy, stump")
        << Steps([](conjointe* f) { choose(f, "comboTypeProt", 5), choose(f, "comboMoignon", 2); }) << true;
    QTest::newRow("free type, free stump typed")
        << Steps([](conjointe* f) { typeInList(f, "comboTypeProt", "x"), typeInList(f, "comboMoignon", "y"); }) << true;
    QTest::newRow("free type typed, stump empty")
        << Steps([](conjointe* f) { typeInList(f, "comboTypeProt", "x"); }) << false;
    QTest::newRow("implants without stump") << Steps([](conjointe* f) {
        f->setComplete();
        choose(f, "comboTypeProt", 0), click(f, "Implanto");
    }) << true;
    // The second click clears Implanto and the stump is demanded again. None was chosen, so the
    // type alone is not enough.
    QTest::newRow("implants unticked again needs the stump") << Steps([](conjointe* f) {
        f->setComplete();
        choose(f, "comboTypeProt", 0), click(f, "Implanto"), click(f, "Implanto");
    }) << false;
}

void TestConjointe::requiredFields()
{
    QFETCH(Steps, steps);
    QFETCH(bool, filled);
    conjointe form;
    form.show();
    steps(&form);
    QCOMPARE(form.requiredFieldsFilled(), filled);
}

void TestConjointe::actions_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zircone") << Steps([](conjointe* f) { choose(f, "comboTypeProt", 5); }) << 1 << "5;0";
    // The semicolon separates the parts of a list item, so it is dropped from typed text: abc;def
    // is stored as -1;abcdef.
    QTest::newRow("free type with separator")
        << Steps([](conjointe* f) { choose(f, "comboTypeProt", 6), typeInList(f, "comboTypeProt", "abc;def"); }) << 1
        << "-1;abcdef";
    QTest::newRow("free type, alloy field")
        << Steps([](conjointe* f) { choose(f, "comboTypeProt", 6), typeInList(f, "comboTypeProt", "abc"); }) << 2
        << "-1;";
    QTest::newRow("alloy after metal ceramic")
        << Steps([](conjointe* f) { choose(f, "comboTypeProt", 1), choose(f, "comboAlliage", 2); }) << 2 << "2;0";
    // The colour is an item of its own with no parts to split, so its semicolon stays, unlike in
    // free list text.
    QTest::newRow("stump colour as typed")
        << Steps([](conjointe* f) { choose(f, "comboMoignon", 3), type(f, "lineMoignonCoul", "A2;3"); }) << 4 << "A2;3";
    QTest::newRow("pontic other") << Steps([](conjointe* f) {
        choose(f, "comboFormeInter", 4), typeInList(f, "comboFormeInter", "ovoide");
    }) << 5 << "-1;ovoide";
    QTest::newRow("band entry") << Steps([](conjointe* f) { choose(f, "comboBandeau", 2); }) << 6 << "2;0";
    QTest::newRow("Moyen after Faible") << Steps([](conjointe* f) { click(f, "OcclFaible"), click(f, "OcclMoyen"); })
                                        << 7 << "2";
    // The occlusion boxes exclude one another but can also be cleared: Moyen replaces Faible and
    // gives 2, and a second click on Moyen leaves 0.
    QTest::newRow("Moyen twice") << Steps([](conjointe* f) {
        click(f, "OcclFaible"), click(f, "OcclMoyen"), click(f, "OcclMoyen");
    }) << 7 << "0";
    QTest::newRow("contact Fort after Faible")
        << Steps([](conjointe* f) { click(f, "PDCfaible"), click(f, "PDCfort"); }) << 8 << "3";
    QTest::newRow("implants") << Steps([](conjointe* f) { click(f, "Implanto"); }) << 9 << "1;0;0";
    QTest::newRow("implant count") << Steps([](conjointe* f) { click(f, "Implanto"), type(f, "nbImplantsT", "2"); })
                                   << 10 << "2";
    QTest::newRow("implant type limited")
        << Steps([](conjointe* f) { click(f, "Implanto"), type(f, "typeT", QString(30, QLatin1Char('t'))); }) << 11
        << QString(20, QLatin1Char('t'));
    QTest::newRow("decontaminated") << Steps([](conjointe* f) { click(f, "decontamin"); }) << 12 << "1";
}

void TestConjointe::actions()
{
    QFETCH(Steps, steps);
    QFETCH(int, item);
    QFETCH(QString, expected);
    conjointe form;
    form.show();
    form.setComplete();
    // The spy starts after setComplete(), so the signals it holds come from the steps alone.
    // Comparing the last one with toStringList() catches a change that reaches the form but is
    // never sent.
    QSignalSpy spy(&form, &conjointe::sendCommandeChange);
    steps(&form);
    QCOMPARE(form.toStringList().value(item), expected);
    QVERIFY(!spy.isEmpty());
    QCOMPARE(last(spy), form.toStringList());
}

void TestConjointe::typeEmptiesTheAlloy()
{
    conjointe form;
    form.show();
    choose(&form, "comboTypeProt", 1);
    choose(&form, "comboAlliage", 2);
    QSignalSpy spy(&form, &conjointe::sendCommandeChange);
    // Type 1 is already selected, yet choosing it again still empties the alloy. The list stays
    // enabled because metal ceramic needs an alloy.
    choose(&form, "comboTypeProt", 1);
    // The record names what the field shows: no alloy.
    QCOMPARE(last(spy).value(2), QStringLiteral("-1;"));
    QVERIFY(combo(&form, "comboAlliage")->isEnabled());
    QVERIFY(combo(&form, "comboAlliage")->currentText().isEmpty());
    choose(&form, "comboTypeProt", 5);
    QVERIFY(!combo(&form, "comboAlliage")->isEnabled());
    QCOMPARE(last(spy).value(2), QStringLiteral("-1;"));
    choose(&form, "comboTypeProt", 6);
    QVERIFY(combo(&form, "comboAlliage")->isEnabled());
    // A typed alloy beside a free type is limited to 20 characters.
    typeInList(&form, "comboAlliage", QString(25, QLatin1Char('a')));
    QCOMPARE(last(spy).value(2), QStringLiteral("-1;") + QString(20, QLatin1Char('a')));
}

// Follows the links between type, implants and stump. For zircone with implants the bar is
// disabled and the abutment allowed; the stump list is emptied and disabled, its colour is hidden,
// and the required fields count as filled without a stump.
void TestConjointe::zirconeWithImplants()
{
    conjointe form;
    form.show();
    form.setComplete();
    choose(&form, "comboTypeProt", 5);
    choose(&form, "comboMoignon", 3);
    type(&form, "lineMoignonCoul", "A2");
    click(&form, "Implanto");
    auto* bar = child<QRadioButton>(&form, "BarreTrans");
    auto* abutment = child<QRadioButton>(&form, "pilierPers");
    QVERIFY(!bar->isEnabled());
    QVERIFY(!bar->isChecked());
    QVERIFY(abutment->isEnabled());
    QVERIFY(!combo(&form, "comboMoignon")->isEnabled());
    QVERIFY(combo(&form, "comboMoignon")->currentText().isEmpty());
    QVERIFY(child<QLineEdit>(&form, "lineMoignonCoul")->isHidden());
    QVERIFY(form.requiredFieldsFilled());
    QCOMPARE(form.toStringList().value(3), QStringLiteral("-1;"));

    type(&form, "nbImplantsT", "2");
    type(&form, "typeT", "abc");
    // Unticking empties the implant count and type and opens the stump list again, but does not
    // bring back entry 3 chosen earlier. That is why the required fields are no longer filled.
    click(&form, "Implanto");
    QVERIFY(child<QLineEdit>(&form, "nbImplantsT")->text().isEmpty());
    QVERIFY(child<QLineEdit>(&form, "typeT")->text().isEmpty());
    QVERIFY(!child<QLineEdit>(&form, "typeT")->isEnabled());
    QVERIFY(combo(&form, "comboMoignon")->isEnabled());
    QVERIFY(!form.requiredFieldsFilled());

    // A stock tooth takes no custom abutment.
    click(&form, "Implanto");
    choose(&form, "comboTypeProt", 2);
    QVERIFY(!abutment->isEnabled());
    QVERIFY(bar->isEnabled());
}

// Bar and abutment exclude each other, as item 9 shows: 1;0;1 after the abutment, 1;1;0 after the
// bar. A radio button normally stays checked when clicked again; here the second click on the bar
// must clear it and give 1;0;0.
void TestConjointe::abutmentAndBar()
{
    conjointe form;
    form.show();
    form.setComplete();
    choose(&form, "comboTypeProt", 0);
    click(&form, "Implanto");
    QSignalSpy spy(&form, &conjointe::sendCommandeChange);
    click(&form, "pilierPers");
    QCOMPARE(last(spy).value(9), QStringLiteral("1;0;1"));
    click(&form, "BarreTrans");
    QCOMPARE(last(spy).value(9), QStringLiteral("1;1;0"));
    click(&form, "BarreTrans");
    QCOMPARE(last(spy).value(9), QStringLiteral("1;0;0"));
}

void TestConjointe::stumpColour()
{
    conjointe form;
    form.show();
    auto* colour = child<QLineEdit>(&form, "lineMoignonCoul");
    QVERIFY(colour->isHidden());
    choose(&form, "comboMoignon", 3);
    // isVisible() is true only when the parents are shown too, so this check depends on the show()
    // above. isHidden() looks at the widget's own state.
    QVERIFY(colour->isVisible());
    QVERIFY(child<QLabel>(&form, "labelMoignonCoul")->isVisible());
    type(&form, "lineMoignonCoul", "A2");
    // The colour belongs to entry 3, Naturel. Leaving that entry must also empty the text, or A2
    // would remain behind a hidden field.
    choose(&form, "comboMoignon", 2);
    QVERIFY(colour->isHidden());
    QVERIFY(colour->text().isEmpty());
}

void TestConjointe::restoreMetalCeramic()
{
    conjointe form;
    // Restoring must not clear the alloy the way choosing a type by hand does: type 1 and alloy 2
    // both have to be there afterwards.
    form.fromStringList({ "1", "1;0", "2;0", "3;0", "A2", "3;0", "-1;xyz", "2", "3", "0;0;0", "", "", "1" });
    form.setComplete();
    form.show();
    QVERIFY(form.isComplete());
    QCOMPARE(combo(&form, "comboTypeProt")->currentText(), QStringLiteral("Céramo métallique"));
    QCOMPARE(combo(&form, "comboAlliage")->currentText(), QStringLiteral("Précieux"));
    QCOMPARE(combo(&form, "comboMoignon")->currentText(), QStringLiteral("Naturel"));
    QVERIFY(child<QLineEdit>(&form, "lineMoignonCoul")->isVisible());
    QCOMPARE(child<QLineEdit>(&form, "lineMoignonCoul")->text(), QStringLiteral("A2"));
    QCOMPARE(combo(&form, "comboFormeInter")->currentText(), QStringLiteral("Cas 4"));
    QCOMPARE(combo(&form, "comboBandeau")->currentText(), QStringLiteral("xyz"));
    QVERIFY(child<QCheckBox>(&form, "OcclMoyen")->isChecked());
    QVERIFY(child<QCheckBox>(&form, "PDCfort")->isChecked());
    QVERIFY(!child<QCheckBox>(&form, "Implanto")->isChecked());
    QVERIFY(!child<QLineEdit>(&form, "nbImplantsT")->isEnabled());
    QVERIFY(child<QCheckBox>(&form, "decontamin")->isChecked());
    QVERIFY(form.requiredFieldsFilled());
    // The parentheses around the braced list keep the preprocessor from splitting it at its commas
    // into extra macro arguments.
    QCOMPARE(form.toStringList().mid(1, 3), (QStringList { "1;0", "2;0", "3;0" }));
}

void TestConjointe::restoreZirconeOnImplants()
{
    conjointe form;
    // The record names alloy entry 0 beside zircone, which takes none, so the form must show an
    // empty, disabled alloy list. 1;0;1 means implants with an abutment, which makes the empty
    // stump acceptable.
    form.fromStringList({ "1", "5;0", "0;0", "-1;", "", "0;0", "0;0", "0", "0", "1;0;1", "2", "abc", "0" });
    form.setComplete();
    form.show();
    QCOMPARE(combo(&form, "comboTypeProt")->currentText(), QStringLiteral("Zircone"));
    QVERIFY(combo(&form, "comboAlliage")->currentText().isEmpty());
    QVERIFY(!combo(&form, "comboAlliage")->isEnabled());
    QVERIFY(combo(&form, "comboMoignon")->currentText().isEmpty());
    QVERIFY(!combo(&form, "comboMoignon")->isEnabled());
    QVERIFY(child<QCheckBox>(&form, "Implanto")->isChecked());
    QVERIFY(child<QRadioButton>(&form, "pilierPers")->isChecked());
    QVERIFY(!child<QRadioButton>(&form, "BarreTrans")->isChecked());
    QVERIFY(!child<QRadioButton>(&form, "BarreTrans")->isEnabled());
    QCOMPARE(child<QLineEdit>(&form, "nbImplantsT")->text(), QStringLiteral("2"));
    QCOMPARE(child<QLineEdit>(&form, "typeT")->text(), QStringLiteral("abc"));
    QVERIFY(form.requiredFieldsFilled());
}

void TestConjointe::shortListChangesNothing()
{
    conjointe form;
    QSignalSpy spy(&form, &conjointe::sendCommandeChange);
    // Twelve items, one fewer than a record has. The list must be refused as a whole: no item is
    // applied and no signal is sent.
    form.fromStringList({ "1", "1;0", "2;0", "3;0", "A2", "3;0", "1;0", "2", "3", "1;1;0", "2", "abc" });
    QCOMPARE(spy.count(), 0);
    QCOMPARE(form.toStringList(), NewRecord);
}

// The type list has seven entries, 0 to 6, and the last is the free one, so 6;0 is refused just
// like 9;0; free text has to come as -1;text. A refused value leaves the list as in a new form.
// The text x reads as 0, which is the first entry.
void TestConjointe::outOfRangeIndexLeavesTheList_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("type beyond") << 1 << "9;0"
                                 << "-1;";
    QTest::newRow("type negative") << 1 << "-4;0"
                                   << "-1;";
    QTest::newRow("type on the free entry") << 1 << "6;0"
                                            << "-1;";
    QTest::newRow("stump beyond") << 3 << "12;0"
                                  << "-1;";
    QTest::newRow("pontic beyond") << 5 << "5;0"
                                   << "0;0";
    QTest::newRow("band not a number") << 6 << "x;0"
                                       << "0;0";
}

void TestConjointe::outOfRangeIndexLeavesTheList()
{
    QFETCH(int, item);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QStringList list = NewRecord;
    list[item] = value;
    conjointe form;
    form.fromStringList(list);
    QCOMPARE(form.toStringList().value(item), stored);
    QVERIFY(!form.requiredFieldsFilled());
}

void TestConjointe::kindsRoundTrip_data()
{
    QTest::addColumn<QStringList>("record");
    QTest::newRow("1") << QStringList { "1", "1;0", "-1;Or", "3;0", "A2", "-1;ovoïde", "4;0", "3", "1", "0;0;0", "", "",
        "1" };
    // Implants, bar, count and implant type are filled in a record of kind 11 too, and the round
    // trip has to keep them.
    QTest::newRow("11") << QStringList { "11", "-1;abc", "-1;", "-1;", "", "2;0", "0;0", "0", "2", "1;1;0", "3", "vis",
        "0" };
}

void TestConjointe::kindsRoundTrip()
{
    QFETCH(QStringList, record);
    roundTrip<conjointe>(record, record[0] == "1");
}

void TestConjointe::enterAddsNoEntry()
{
    conjointe form;
    form.show();
    choose(&form, "comboTypeProt", 6);
    typeInList(&form, "comboTypeProt", "abc");
    // By default an editable QComboBox adds the typed text as a new entry on Return. The count
    // must stay at seven, and the text must still be stored as free text instead of an index.
    QTest::keyClick(combo(&form, "comboTypeProt")->lineEdit(), Qt::Key_Return);
    QCOMPARE(combo(&form, "comboTypeProt")->count(), 7);
    QCOMPARE(form.toStringList().value(1), QStringLiteral("-1;abc"));
}

void TestConjointe::listsCarryTheirPictures()
{
    conjointe form;
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!combo(&form, "comboFormeInter")->itemIcon(i).isNull());
        QVERIFY(!combo(&form, "comboBandeau")->itemIcon(i).isNull());
    }
    // The lists differ at index 4: the band has a picture there, while entry 4 of the pontic list
    // is the free one and has none.
    QVERIFY(!combo(&form, "comboBandeau")->itemIcon(4).isNull());
    QVERIFY(combo(&form, "comboFormeInter")->itemIcon(4).isNull());
}

void TestConjointe::grabCompleteForm()
{
    grabComplete<conjointe>({ "1", "1;0", "2;0", "3;0", "A2", "1;0", "2;0", "2", "3", "0;0;0", "", "", "1" },
        QStringLiteral("conjointe.png"));
}

// The tests build widgets, so they need the application object that QTEST_MAIN creates before
// running them.
QTEST_MAIN(TestConjointe)
#include "tst_conjointe.moc"
