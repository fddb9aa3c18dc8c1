/*
 * Checks the order values without any widget: ListChoice, AdjointeOrder with 11 items and
 * ConjointeOrder with 13, each read from texts and written back. fromStringList() fills an object
 * through a pointer and returns whether the list was accepted, toStringList() writes the items,
 * and requiredFieldsFilled() judges the fields. Tests of the fixed order take the record of a
 * fresh ConjointeOrder and overwrite single items, so the others keep their defaults.
 */
#include "order/adjointeorder.h"
#include "order/conjointeorder.h"

#include <QtTest>

class TestOrderItems : public QObject
{
    Q_OBJECT

private slots:
    void listChoice_data();
    void listChoice();
    void removableValuesRoundTrip();
    void removableCleansOnlySplitTexts();
    void fixedNewRecord();
    void fixedAlloyReadBesideItsTypes_data();
    void fixedAlloyReadBesideItsTypes();
    void fixedRequired_data();
    void fixedRequired();
    void typeRules_data();
    void typeRules();
    void restoredTextsKeepTheirLimits();
};

// Each item is read against a list of 4 entries whose last, index 3, is the free one. So 2;0 names
// an entry, while 3;0 and 9;0 name none. A part that is not a number reads as 0, the first entry,
// and -1 without a second part is free text left empty.
void TestOrderItems::listChoice_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("entry") << "2;0" << true << 2 << "";
    QTest::newRow("free text") << "-1;Acrylique" << true << -1 << "Acrylique";
    QTest::newRow("free text, no part") << "-1" << true << -1 << "";
    QTest::newRow("not a number") << "x;0" << true << 0 << "";
    QTest::newRow("empty") << "" << true << 0 << "";
    QTest::newRow("the free entry by index") << "3;0" << false << 0 << "";
    QTest::newRow("beyond") << "9;0" << false << 0 << "";
    QTest::newRow("negative") << "-2;x" << false << 0 << "";
}

void TestOrderItems::listChoice()
{
    QFETCH(QString, item);
    QFETCH(bool, named);
    QFETCH(int, index);
    QFETCH(QString, text);
    const auto choice = ListChoice::fromItem(item, 4);
    QCOMPARE(choice.has_value(), named);
    if (!named)
        return;
    QCOMPARE(choice->index, index);
    QCOMPARE(choice->text, text);
    // The written item is compared, not the one from the row, because x;0 is read as index 0 and
    // does not come back as it was. Reading and writing once more must change nothing.
    QCOMPARE(ListChoice::fromItem(choice->toItem(), 4)->toItem(), choice->toItem());
}

void TestOrderItems::removableValuesRoundTrip()
{
    const QStringList record { "2", "2;1;14 15", "-1;Acrylique", "1;0", "1;1;ok", "3", "l;9h", "m", "me", "j", "1" };
    AdjointeOrder o;
    QVERIFY(AdjointeOrder::fromStringList(record, &o));
    QCOMPARE(o.appliance, AdjointeOrder::Metal);
    QVERIFY(o.complete);
    QVERIFY(o.requiredFieldsFilled());
    QCOMPARE(o.toStringList(), record);

    AdjointeOrder untouched;
    untouched.ess1 = "kept";
    // Ten of the eleven items are too few. The call must return false and leave the target as it
    // was, so a caller keeps the value it had.
    QVERIFY(!AdjointeOrder::fromStringList(record.mid(0, 10), &untouched));
    QCOMPARE(untouched.ess1, QStringLiteral("kept"));
    QVERIFY(!AdjointeOrder().requiredFieldsFilled());
}

void TestOrderItems::removableCleansOnlySplitTexts()
{
    AdjointeOrder o;
    o.appliance = AdjointeOrder::Metal;
    o.counterplate = true;
    o.counterplateTeeth = "12;13";
    o.typeDents = ListChoice::other("a;b");
    o.tray = true;
    o.trayRemark = "o;k";
    o.ess1 = "1;1";
    o.ess2 = "2;2";
    o.ess3 = "3;3";
    o.fini = "4;4";
    // Texts that follow a separator lose their own semicolon, or the item would split in the wrong
    // place: 12;13 becomes 1213 inside 2;1;1213. Of the four plain texts only ess1 keeps it; ess2,
    // ess3 and fini lose it. An order not marked complete starts with 22 instead of 2.
    const QStringList items = o.toStringList();
    QCOMPARE(items, (QStringList { "22", "2;1;1213", "-1;ab", "0;0", "1;0;ok", "0", "1;1", "22", "33", "44", "0" }));
}

void TestOrderItems::fixedNewRecord()
{
    QCOMPARE(ConjointeOrder().toStringList(),
        (QStringList { "11", "-1;", "-1;", "-1;", "", "0;0", "0;0", "0", "0", "0;0;0", "", "", "0" }));
    QVERIFY(!ConjointeOrder().requiredFieldsFilled());
}

// The record always offers alloy 2;0, and the row says what is left of it after reading. It is
// kept beside type 1 and beside free text; next to another type it is replaced by the empty
// choice.
void TestOrderItems::fixedAlloyReadBesideItsTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("alloy");
    QTest::newRow("metal ceramic") << "1;0"
                                   << "2;0";
    QTest::newRow("free type") << "-1;x"
                               << "2;0";
    QTest::newRow("zircone") << "5;0"
                             << "-1;";
    // 01 equals 1 as a number, but the alloy is still dropped: only the exact text 1 counts as
    // metal ceramic here.
    QTest::newRow("leading zero is not 1") << "01;0"
                                           << "-1;";
    QTest::newRow("beyond the list") << "9;0"
                                     << "-1;";
}

void TestOrderItems::fixedAlloyReadBesideItsTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, alloy);
    QStringList list = ConjointeOrder().toStringList();
    list[1] = type;
    list[2] = "2;0";
    ConjointeOrder o;
    QVERIFY(ConjointeOrder::fromStringList(list, &o));
    QCOMPARE(o.alliage.toItem(), alloy);
}

void TestOrderItems::fixedRequired_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("alloy");
    QTest::addColumn<QString>("stump");
    QTest::addColumn<bool>("implants");
    QTest::addColumn<bool>("filled");
    QTest::newRow("metal ceramic without alloy") << "1;0"
                                                 << "-1;"
                                                 << "3;0" << false << false;
    QTest::newRow("metal ceramic with alloy") << "1;0"
                                              << "2;0"
                                              << "3;0" << false << true;
    QTest::newRow("zircone without alloy") << "5;0"
                                           << "-1;"
                                           << "2;0" << false << true;
    QTest::newRow("free type without alloy") << "-1;x"
                                             << "-1;"
                                             << "2;0" << false << true;
    // A free choice without text counts as no type, so the stump 2;0 does not make the order
    // filled.
    QTest::newRow("empty free type") << "-1;"
                                     << "-1;"
                                     << "2;0" << false << false;
    QTest::newRow("no stump") << "0;0"
                              << "-1;"
                              << "-1;" << false << false;
    // Implants take the place of the stump: the same items without them, in the row before, are
    // not filled.
    QTest::newRow("implants without stump") << "0;0"
                                            << "-1;"
                                            << "-1;" << true << true;
    QTest::newRow("free stump") << "0;0"
                                << "-1;"
                                << "-1;y" << false << true;
}

void TestOrderItems::fixedRequired()
{
    QFETCH(QString, type);
    QFETCH(QString, alloy);
    QFETCH(QString, stump);
    QFETCH(bool, implants);
    QFETCH(bool, filled);
    QStringList list = ConjointeOrder().toStringList();
    list[1] = type;
    list[2] = alloy;
    list[3] = stump;
    list[9] = implants ? "1;0;0" : "0;0;0";
    ConjointeOrder o;
    QVERIFY(ConjointeOrder::fromStringList(list, &o));
    QCOMPARE(o.requiredFieldsFilled(), filled);
}

// The rules take the type index, with -1 for free text. An alloy goes with 1 and -1, the bar is
// refused for 3, 4 and 5, and the abutment is refused for 2 alone.
void TestOrderItems::typeRules_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("alloy");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<bool>("abutment");
    QTest::newRow("ceramo ceramique") << 0 << false << true << true;
    QTest::newRow("ceramo metallique") << 1 << true << true << true;
    QTest::newRow("dent du commerce") << 2 << false << true << false;
    QTest::newRow("emax mono") << 3 << false << false << true;
    QTest::newRow("emax strat") << 4 << false << false << true;
    QTest::newRow("zircone") << 5 << false << false << true;
    QTest::newRow("free") << -1 << true << true << true;
}

void TestOrderItems::typeRules()
{
    QFETCH(int, type);
    QFETCH(bool, alloy);
    QFETCH(bool, bar);
    QFETCH(bool, abutment);
    QCOMPARE(ConjointeOrder::alloyEnabled(type), alloy);
    QCOMPARE(ConjointeOrder::barAllowed(type), bar);
    QCOMPARE(ConjointeOrder::abutmentAllowed(type), abutment);
}

void TestOrderItems::restoredTextsKeepTheirLimits()
{
    const QString longText(50, QLatin1Char('x'));
    QStringList list = ConjointeOrder().toStringList();
    // Restoring cuts the texts: 50 characters come back as 35, 15, 25 and 20. The -1; prefix does
    // not count towards the 35.
    list[1] = "-1;" + longText;
    list[4] = longText;
    list[10] = longText;
    list[11] = longText;
    ConjointeOrder o;
    QVERIFY(ConjointeOrder::fromStringList(list, &o));
    QCOMPARE(o.type.text.size(), 35);
    QCOMPARE(o.moignonColour.size(), 15);
    QCOMPARE(o.implantCount.size(), 25);
    QCOMPARE(o.implantType.size(), 20);
}

// No GUI class is used, so a QCoreApplication is enough and the tests need no display.
QTEST_GUILESS_MAIN(TestOrderItems)
#include "tst_orderitems.moc"
