/*
 * Checks how an order's item list is turned into bytes and back, and how single items are built
 * and split. The bytes are those QDataStream writes for a QStringList: a 32-bit count, then for
 * each item a 32-bit length in bytes and its UTF-16 text, all big-endian. The first item is the
 * kind, which compose() puts in front of the form items. Reading reports through an ok flag, which
 * tells damaged data from a valid record without an order.
 */
#include "order/commanderecord.h"
#include "orderbytes.h"

#include <QDataStream>
#include <QtTest>

class TestCommandeRecord : public QObject
{
    Q_OBJECT

private slots:
    void newRemovableMinimumIsTheKnownBytes();
    void roundTrip_data();
    void roundTrip();
    void readsWhatQDataStreamWrites();
    void emptyMeansNoOrder();
    void kindOfUnusualFirstItems_data();
    void kindOfUnusualFirstItems();
    void damagedBytesGiveAnEmptyOrder_data();
    void damagedBytesGiveAnEmptyOrder();
    void trailingBytesAreIgnored();
    void formItemCount_data();
    void formItemCount();
    void itemConventions();
};

using OrderBytes::hex;

// Compares with bytes written by hand, so an error made alike in writing and reading cannot hide,
// as it could in a round trip.
void TestCommandeRecord::newRemovableMinimumIsTheKnownBytes()
{
    const CommandeRecord record = CommandeRecord::compose(
        CommandeRecord::RemovableMinimum, { "1;1", "0;0", "0;0", "0;0;", "0", "", "", "", "", "0" });
    const QByteArray expected = OrderBytes::newRemovableWithResin();
    // 4 bytes for the count, 11 times 4 for the lengths and 34 for 17 characters of text make 82.
    QCOMPARE(expected.size(), 82);
    QCOMPARE(record.toBytes(), expected);

    bool ok = false;
    const CommandeRecord back = CommandeRecord::fromBytes(expected, &ok);
    QVERIFY(ok);
    QCOMPARE(back, record);
    QCOMPARE(back.kind(), int(CommandeRecord::RemovableMinimum));
    QVERIFY(back.isRemovable());
    QVERIFY(!back.isComplete());
    QVERIFY(back.hasAllFormItems());
}

void TestCommandeRecord::roundTrip_data()
{
    // itemCount is the number of form items without the kind: 12 for the fixed kinds and 10 for
    // the removable ones.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("complete");
    QTest::newRow("fixed complete") << int(CommandeRecord::FixedComplete) << CommandeRecord::FixedItemCount << true
                                    << true;
    QTest::newRow("fixed minimum") << int(CommandeRecord::FixedMinimum) << CommandeRecord::FixedItemCount << true
                                   << false;
    QTest::newRow("removable complete") << int(CommandeRecord::RemovableComplete) << CommandeRecord::RemovableItemCount
                                        << false << true;
    QTest::newRow("removable minimum") << int(CommandeRecord::RemovableMinimum) << CommandeRecord::RemovableItemCount
                                       << false << false;
}

void TestCommandeRecord::roundTrip()
{
    QFETCH(int, kind);
    QFETCH(int, itemCount);
    QFETCH(bool, fixed);
    QFETCH(bool, complete);

    QStringList items;
    // Null strings on purpose: they come back as empty texts, which QString compares as equal, so
    // the list comparison below still holds.
    for (int i = 0; i < itemCount; ++i)
        items << QString();
    items[0] = CommandeRecord::choice(2);
    // choice() removes the semicolon from the text, since it would otherwise start a third part.
    // The last check of this test expects "Zircone teintée".
    items[1] = CommandeRecord::choice(-1, QStringLiteral("Zircone; teintée"));
    // The dash and the check mark are outside Latin-1, so this text survives only if the full
    // UTF-16 units are stored.
    items[2] = QStringLiteral("Céramique « stratifiée » – 16 ✓");
    items[3] = CommandeRecord::flag(true);
    // Marks the last position, so a list cut short or shifted by one is noticed.
    items[itemCount - 1] = QStringLiteral("dernier");

    const CommandeRecord record = CommandeRecord::compose(CommandeRecord::Kind(kind), items);
    bool ok = false;
    const CommandeRecord back = CommandeRecord::fromBytes(record.toBytes(), &ok);
    QVERIFY(ok);
    QCOMPARE(back.items(), record.items());
    QCOMPARE(back.kind(), kind);
    QCOMPARE(back.formItems(), items);
    QCOMPARE(back.isFixed(), fixed);
    QCOMPARE(back.isRemovable(), !fixed);
    QCOMPARE(back.isComplete(), complete);
    QVERIFY(back.hasAllFormItems());
    QCOMPARE(CommandeRecord::part(back.formItems().at(1), 1), QStringLiteral("Zircone teintée"));
}

void TestCommandeRecord::readsWhatQDataStreamWrites()
{
    // A null string is stored with the 0xFFFFFFFF marker and reads back as an empty text.
    const QStringList written { "1", QString(), "", "0;0" };
    QByteArray bytes;
    {
        // The inner block ends the writing stream before its bytes are read.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << written;
    }
    bool ok = false;
    const CommandeRecord back = CommandeRecord::fromBytes(bytes, &ok);
    QVERIFY(ok);
    QCOMPARE(back.items().size(), 4);
    // Equality does not tell null from empty; the isNull() check at the end of the test does.
    QCOMPARE(back.items().at(1), QString());
    QCOMPARE(back.items().at(3), QStringLiteral("0;0"));

    // And our bytes read back through QDataStream the same.
    QStringList viaStream;
    // A variable is needed because QDataStream takes a pointer to a non-const QByteArray when it
    // is given an open mode.
    QByteArray ours = CommandeRecord(written).toBytes();
    QDataStream in(&ours, QIODevice::ReadOnly);
    in >> viaStream;
    // Reading past the end would set another status, so this also shows that the count and lengths
    // match the data.
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(viaStream, back.items());
    QVERIFY(!viaStream.at(1).isNull()); // written as length 0, not as null
}

// No bytes at all and a count of zero are both valid: ok is true and the kind is NoOrder. Callers
// can therefore treat an unfilled order as normal and keep the error path for damage.
void TestCommandeRecord::emptyMeansNoOrder()
{
    bool ok = false;
    CommandeRecord none = CommandeRecord::fromBytes(QByteArray(), &ok);
    QVERIFY(ok);
    QVERIFY(none.isEmpty());
    QCOMPARE(none.kind(), int(CommandeRecord::NoOrder));
    QVERIFY(!none.hasAllFormItems());

    // A stored list without any item counts as no order.
    const CommandeRecord zero = CommandeRecord::fromBytes(hex("00000000"), &ok);
    QVERIFY(ok);
    QVERIFY(zero.isEmpty());
    QCOMPARE(zero.kind(), int(CommandeRecord::NoOrder));
}

void TestCommandeRecord::kindOfUnusualFirstItems_data()
{
    // A first item that is not a number gives kind 0, while a number is returned as it stands,
    // even if no form uses it.
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("kind");
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("explicit none") << "-1" << -1;
    QTest::newRow("unknown kind") << "7" << 7;
}

// Whatever the first item holds, such a record belongs to neither family, so it can't count as
// having all its form items.
void TestCommandeRecord::kindOfUnusualFirstItems()
{
    QFETCH(QString, first);
    QFETCH(int, kind);
    const CommandeRecord record = CommandeRecord::fromBytes(CommandeRecord({ first, "x" }).toBytes());
    QCOMPARE(record.kind(), kind);
    QVERIFY(!record.isFixed());
    QVERIFY(!record.isRemovable());
    QVERIFY(!record.hasAllFormItems());
}

void TestCommandeRecord::damagedBytesGiveAnEmptyOrder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Three items: the kind, 0;0 and texte. The last one takes 14 bytes, 4 for its length and 10
    // for five characters.
    const QByteArray good = CommandeRecord::compose(CommandeRecord::FixedComplete, { "0;0", "texte" }).toBytes();
    QTest::newRow("one byte") << hex("00");
    QTest::newRow("three bytes") << hex("000000");
    QTest::newRow("count without items") << hex("00000002");
    // Count and length come from the data, so they have to be checked against the bytes that
    // remain before they are used.
    QTest::newRow("huge count") << hex("ffffffff 00000000");
    // Announces 4096 items with 8 bytes left, although each item needs at least 4 for its length.
    QTest::newRow("count beyond the data") << hex("00001000 00000000 00000000");
    // The length is even, so a check for whole UTF-16 units lets it pass; only the comparison with
    // the 2 bytes left rejects it.
    QTest::newRow("huge length") << hex("00000001 7ffffffe 0031");
    QTest::newRow("length beyond the data") << hex("00000001 00000008 00310032");
    // All 3 bytes are there, but UTF-16 text needs a multiple of 2.
    QTest::newRow("odd length") << hex("00000001 00000003 003100");
    QTest::newRow("truncated length") << hex("00000002 00000002 0031 0000");
    QTest::newRow("cut in the last item") << good.left(good.size() - 3);
    // Removes exactly the last item, so the data ends cleanly between two items and only the count
    // of 3 shows that one is gone.
    QTest::newRow("cut after an item") << good.left(good.size() - 14);
}

void TestCommandeRecord::damagedBytesGiveAnEmptyOrder()
{
    QFETCH(QByteArray, bytes);
    // Starts as true, so the check below proves that fromBytes() sets it to false. The items read
    // before the damage must not be returned either.
    bool ok = true;
    const CommandeRecord record = CommandeRecord::fromBytes(bytes, &ok);
    QVERIFY(!ok);
    QVERIFY(record.isEmpty());
    QCOMPARE(record.kind(), int(CommandeRecord::NoOrder));
}

// Reading stops after the announced number of items, so two extra bytes neither fail nor change
// the record.
void TestCommandeRecord::trailingBytesAreIgnored()
{
    const CommandeRecord record = CommandeRecord::compose(CommandeRecord::FixedMinimum, { "a" });
    bool ok = false;
    const CommandeRecord back = CommandeRecord::fromBytes(record.toBytes() + hex("0000"), &ok);
    QVERIFY(ok);
    QCOMPARE(back, record);
}

void TestCommandeRecord::formItemCount_data()
{
    // formItems leaves out the kind. The limit is a minimum: 10 for removable and 12 for fixed,
    // and two extra items do no harm.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("formItems");
    QTest::addColumn<bool>("complete");
    QTest::newRow("removable 10") << int(CommandeRecord::RemovableMinimum) << 10 << true;
    QTest::newRow("removable 9") << int(CommandeRecord::RemovableComplete) << 9 << false;
    QTest::newRow("removable 12, extras ignored") << int(CommandeRecord::RemovableMinimum) << 12 << true;
    QTest::newRow("fixed 12") << int(CommandeRecord::FixedMinimum) << 12 << true;
    QTest::newRow("fixed 11") << int(CommandeRecord::FixedComplete) << 11 << false;
}

void TestCommandeRecord::formItemCount()
{
    QFETCH(int, kind);
    QFETCH(int, formItems);
    QFETCH(bool, complete);
    QStringList items;
    // The texts are arbitrary, because only their number decides the result.
    for (int i = 0; i < formItems; ++i)
        items << QString::number(i);
    QCOMPARE(CommandeRecord::compose(CommandeRecord::Kind(kind), items).hasAllFormItems(), complete);
}

void TestCommandeRecord::itemConventions()
{
    // A listed choice is its index followed by 0; free text is -1 followed by the text without
    // semicolons, so splitting gives two parts either way.
    QCOMPARE(CommandeRecord::choice(0), QStringLiteral("0;0"));
    QCOMPARE(CommandeRecord::choice(3), QStringLiteral("3;0"));
    QCOMPARE(CommandeRecord::choice(-1, QStringLiteral("or;jaune")), QStringLiteral("-1;orjaune"));
    QCOMPARE(CommandeRecord::choice(-1), QStringLiteral("-1;"));
    QCOMPARE(CommandeRecord::flag(true), QStringLiteral("1"));
    QCOMPARE(CommandeRecord::flag(false), QStringLiteral("0"));
    QCOMPARE(CommandeRecord::cleanText(QStringLiteral(";a;;b;")), QStringLiteral("ab"));
    // The empty middle part keeps its place, so x is still part 2 when the item is split again.
    QCOMPARE(CommandeRecord::joinParts({ "1", "", "x" }), QStringLiteral("1;;x"));

    QCOMPARE(CommandeRecord::part(QStringLiteral("-1;texte"), 1), QStringLiteral("texte"));
    // A missing part reads as an empty text or as 0, so a caller cannot tell it from a part that
    // really holds that value.
    QCOMPARE(CommandeRecord::part(QStringLiteral("4"), 1), QString());
    QCOMPARE(CommandeRecord::numberPart(QStringLiteral("-1;texte"), 0), -1);
    QCOMPARE(CommandeRecord::numberPart(QStringLiteral("-1;texte"), 1), 0);
    QCOMPARE(CommandeRecord::numberPart(QStringLiteral("12"), 3), 0);
}

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestCommandeRecord)
#include "tst_commanderecord.moc"
