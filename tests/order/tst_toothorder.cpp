/*
 * Checks the rules for choosing teeth and for the values stored with them, all as plain functions
 * without widgets. A click changes a list of teeth according to its type, 0 for the reference and
 * 1 for production; further functions turn the result into a stored number, bytes, an orientation
 * factor and a decision about the preview. Translucency is tested apart, as a number holding both
 * a step and a tick. Tooth 0 stands for no tooth throughout.
 */
#include "order/toothorder.h"

#include <QtTest>

using IntList = QList<int>;

class TestToothOrder : public QObject
{
    Q_OBJECT

private slots:
    void selectable_data();
    void selectable();
    void clicks_data();
    void clicks();
    void selectableOnlyKeepsTheOrder();
    void idDent_data();
    void idDent();
    void listeDents_data();
    void listeDents();
    void damagedListeDents_data();
    void damagedListeDents();
    void orientation_data();
    void orientation();
    void previewFollows_data();
    void previewFollows();
    void missingTeeth();
    void note_data();
    void note();
    void translucencySteps_data();
    void translucencySteps();
    void translucencyBox_data();
    void translucencyBox();
};

// A tooth can be chosen at positions 1 to 7 of quadrants 1 to 4. Position 8, the third molar, is a
// real tooth but is refused.
void TestToothOrder::selectable_data()
{
    QTest::addColumn<int>("tooth");
    QTest::addColumn<bool>("choosable");
    for (int q = 1; q <= 4; ++q) {
        QTest::addRow("%d1", q) << q * 10 + 1 << true;
        QTest::addRow("%d7", q) << q * 10 + 7 << true;
        QTest::addRow("%d8 third molar", q) << q * 10 + 8 << false;
        QTest::addRow("%d0", q) << q * 10 << false;
    }
    QTest::newRow("0") << 0 << false;
    QTest::newRow("51 milk tooth") << 51 << false;
    QTest::newRow("255 no tooth") << 255 << false;
    QTest::newRow("-11") << -11 << false;
}

void TestToothOrder::selectable()
{
    QFETCH(int, tooth);
    QFETCH(bool, choosable);
    QCOMPARE(isSelectableTooth(tooth), choosable);
}

// The reference holds one tooth, which a new click replaces and a repeated click keeps. In
// production the first tooth is the main one: clicking it empties the whole list, while a further
// tooth is only added or removed. Type 2 simply toggles, so removing 11 from 11, 12 leaves 12. A
// refused tooth returns false and leaves the list alone.
void TestToothOrder::clicks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<IntList>("before");
    QTest::addColumn<int>("tooth");
    QTest::addColumn<bool>("acted");
    QTest::addColumn<IntList>("after");

    QTest::newRow("reference first") << 0 << IntList {} << 11 << true << IntList { 11 };
    QTest::newRow("reference again keeps it") << 0 << IntList { 11 } << 11 << true << IntList { 11 };
    QTest::newRow("reference replaced") << 0 << IntList { 11 } << 24 << true << IntList { 24 };
    QTest::newRow("reference third molar") << 0 << IntList { 11 } << 18 << false << IntList { 11 };
    QTest::newRow("production further removed") << 1 << IntList { 11, 12, 13 } << 12 << true << IntList { 11, 13 };
    QTest::newRow("production main empties") << 1 << IntList { 11, 13 } << 11 << true << IntList {};
    QTest::newRow("production new main") << 1 << IntList {} << 21 << true << IntList { 21 };
    QTest::newRow("production appended") << 1 << IntList { 21 } << 22 << true << IntList { 21, 22 };
    QTest::newRow("production outside") << 1 << IntList { 21 } << 0 << false << IntList { 21 };
    QTest::newRow("other type toggles the first") << 2 << IntList { 11, 12 } << 11 << true << IntList { 12 };
}

void TestToothOrder::clicks()
{
    QFETCH(int, type);
    QFETCH(IntList, before);
    QFETCH(int, tooth);
    QFETCH(bool, acted);
    QFETCH(IntList, after);
    IntList selection = before;
    QCOMPARE(ToothOrder::click(&selection, tooth, static_cast<unsigned char>(type)), acted);
    QCOMPARE(selection, after);
}

void TestToothOrder::selectableOnlyKeepsTheOrder()
{
    // The order has to survive the filter because the first production tooth is the main one.
    QCOMPARE(ToothOrder::selectableOnly({ 18, 11, 99, 12 }), (IntList { 11, 12 }));
}

// Production fills the hundreds and the reference the rest: 21 * 100 + 11 = 2111. A missing tooth
// adds 0, so the reference alone gives 11.
void TestToothOrder::idDent_data()
{
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("production");
    QTest::addColumn<int>("stored");
    QTest::newRow("both") << 11 << 21 << 2111;
    QTest::newRow("production only") << 0 << 21 << 2100;
    QTest::newRow("reference only") << 11 << 0 << 11;
    QTest::newRow("none") << 0 << 0 << 0;
}

void TestToothOrder::idDent()
{
    QFETCH(int, reference);
    QFETCH(int, production);
    QFETCH(int, stored);
    QCOMPARE(ToothOrder::idDent(reference, production), stored);
}

// The bytes are big-endian 32-bit integers, first the count and then the teeth: 00000002, then
// 00000015 for 21 and 00000016 for 22. An empty list still writes its count.
void TestToothOrder::listeDents_data()
{
    QTest::addColumn<IntList>("teeth");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("21, 22") << IntList { 21, 22 } << QByteArray::fromHex("000000020000001500000016");
    QTest::newRow("empty") << IntList {} << QByteArray::fromHex("00000000");
    QTest::newRow("three") << IntList { 21, 22, 23 } << QByteArray::fromHex("00000003000000150000001600000017");
}

void TestToothOrder::listeDents()
{
    QFETCH(IntList, teeth);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToothOrder::listeDentsBytes(teeth), bytes);
    bool ok = false;
    QCOMPARE(ToothOrder::listeDentsFromBytes(bytes, &ok), teeth);
    QVERIFY(ok);
}

// The count and the length have to agree exactly. Three bytes cannot hold a count, 2 promises more
// than the one tooth present, ffffffff is -1 when signed, and a single byte left over is refused
// as well. The huge count must be rejected without trusting it for a size.
void TestToothOrder::damagedListeDents_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("short") << QByteArray::fromHex("000000");
    QTest::newRow("count beyond") << QByteArray::fromHex("0000000200000015");
    QTest::newRow("negative count") << QByteArray::fromHex("ffffffff");
    QTest::newRow("huge count") << QByteArray::fromHex("7fffffff00000015");
    QTest::newRow("trailing") << QByteArray::fromHex("000000010000001500");
}

void TestToothOrder::damagedListeDents()
{
    QFETCH(QByteArray, bytes);
    // ok starts as true so that the call has to clear it itself.
    bool ok = true;
    QVERIFY(ToothOrder::listeDentsFromBytes(bytes, &ok).isEmpty());
    QVERIFY(!ok);
    // No bytes at all is a valid empty list, unlike damaged bytes, which give the same empty
    // result but set ok to false.
    QVERIFY(ToothOrder::listeDentsFromBytes(QByteArray(), &ok).isEmpty());
    QVERIFY(ok);
}

// The size is 2 when the teeth lie on different sides of the mouth, and the sign is negative when
// they lie in different jaws. So 11 and 36 differ in both and give -2, while 11 and 43 differ only
// in jaw and give -1. A missing tooth gives the neutral 1.
void TestToothOrder::orientation_data()
{
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("production");
    QTest::addColumn<int>("factor");
    QTest::newRow("11 21") << 11 << 21 << 2;
    QTest::newRow("16 46") << 16 << 46 << -1;
    QTest::newRow("11 36") << 11 << 36 << -2;
    QTest::newRow("13 12") << 13 << 12 << 1;
    QTest::newRow("11 43") << 11 << 43 << -1;
    QTest::newRow("31 41") << 31 << 41 << 2;
    QTest::newRow("no reference") << 0 << 36 << 1;
    QTest::newRow("no production") << 11 << 0 << 1;
}

void TestToothOrder::orientation()
{
    QFETCH(int, reference);
    QFETCH(int, production);
    QFETCH(int, factor);
    QCOMPARE(ToothOrder::orientationFactor(reference, production), factor);
}

// The lists are those after the click. The preview follows a click on the reference or on the main
// production tooth, also when that click emptied production; a further tooth does not move it, and
// without a reference nothing does.
void TestToothOrder::previewFollows_data()
{
    QTest::addColumn<IntList>("reference");
    QTest::addColumn<IntList>("production");
    QTest::addColumn<int>("tooth");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("follows");
    QTest::newRow("reference click") << IntList { 11 } << IntList { 21 } << 11 << 0 << true;
    QTest::newRow("main production tooth") << IntList { 11 } << IntList { 21 } << 21 << 1 << true;
    QTest::newRow("further tooth added") << IntList { 11 } << IntList { 21, 22 } << 22 << 1 << false;
    QTest::newRow("further tooth removed") << IntList { 11 } << IntList { 21 } << 22 << 1 << false;
    QTest::newRow("production emptied") << IntList { 11 } << IntList {} << 21 << 1 << true;
    QTest::newRow("no reference") << IntList {} << IntList { 21 } << 21 << 1 << false;
}

void TestToothOrder::previewFollows()
{
    QFETCH(IntList, reference);
    QFETCH(IntList, production);
    QFETCH(int, tooth);
    QFETCH(int, type);
    QFETCH(bool, follows);
    QCOMPARE(ToothOrder::previewFollowsClick(reference, production, tooth, static_cast<unsigned char>(type)), follows);
}

void TestToothOrder::missingTeeth()
{
    using M = ToothOrder::MissingTeeth;
    QCOMPARE(ToothOrder::missingTeeth(11, 21), M::None);
    QCOMPARE(ToothOrder::missingTeeth(0, 21), M::Reference);
    QCOMPARE(ToothOrder::missingTeeth(11, 0), M::Production);
    QCOMPARE(ToothOrder::missingTeeth(0, 0), M::Both);
}

// At most 200 characters are accepted, and the last one may not be a line feed or tab. Inside the
// note a line feed is allowed.
void TestToothOrder::note_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("200") << QString(200, QLatin1Char('a')) << true;
    QTest::newRow("201") << QString(201, QLatin1Char('a')) << false;
    QTest::newRow("trailing line feed") << "abc\n" << false;
    QTest::newRow("trailing tab") << "abc\t" << false;
    QTest::newRow("line feed inside") << "ab\nc" << true;
}

void TestToothOrder::note()
{
    QFETCH(QString, note);
    QFETCH(bool, accepted);
    QCOMPARE(ToothOrder::noteAccepted(note), accepted);
}

// Steps are tens from -30 to 30, and the button shows the tens with their sign. A last digit of 1
// marks the tick, and then the text is empty. Stepping moves by 10 and clamps: 21 becomes 11
// downwards but 30 upwards, since 31 is out of range, and so loses its tick.
void TestToothOrder::translucencySteps_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("plus");
    QTest::addColumn<int>("minus");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << 10 << -10 << "+0";
    QTest::newRow("20") << 20 << 30 << 10 << "+2";
    QTest::newRow("30 clamps") << 30 << 30 << 20 << "+3";
    QTest::newRow("-30 clamps") << -30 << -20 << -30 << "-3";
    QTest::newRow("-20") << -20 << -10 << -30 << "-2";
    QTest::newRow("21 ticked") << 21 << 30 << 11 << "";
    QTest::newRow("-11 ticked") << -11 << -1 << -21 << "";
}

void TestToothOrder::translucencySteps()
{
    QFETCH(int, value);
    QFETCH(int, plus);
    QFETCH(int, minus);
    QFETCH(QString, text);
    QCOMPARE(Translucency::plus(value), plus);
    QCOMPARE(Translucency::minus(value), minus);
    QCOMPARE(Translucency::buttonText(value), text);
}

// Ticking moves the value by 1 away from zero, -20 to -21, and 0 becomes 1. Ticking twice changes
// nothing, and unticking returns to the ten, -11 to -10.
void TestToothOrder::translucencyBox_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("ticked");
    QTest::addColumn<int>("cleared");
    QTest::newRow("20") << 20 << 21 << 20;
    QTest::newRow("-20") << -20 << -21 << -20;
    QTest::newRow("0") << 0 << 1 << 0;
    QTest::newRow("21 stays") << 21 << 21 << 20;
    QTest::newRow("-11 stays") << -11 << -11 << -10;
}

void TestToothOrder::translucencyBox()
{
    QFETCH(int, value);
    QFETCH(int, ticked);
    QFETCH(int, cleared);
    QCOMPARE(Translucency::tick(value), ticked);
    QCOMPARE(Translucency::untick(value), cleared);
    QVERIFY(Translucency::ticked(ticked));
    QVERIFY(!Translucency::ticked(cleared));
    // Clearing the tick must bring back the label of the step beneath it: 21 goes to 20 and shows
    // +2 again.
    QCOMPARE(Translucency::buttonText(cleared), Translucency::buttonText(Translucency::step(value)));
}

QTEST_GUILESS_MAIN(TestToothOrder)
#include "tst_toothorder.moc"
