/*
 * Checks the CameraMemory functions that turn the camera's memory list into the entries of the
 * chooser, without a database or a device link. The lists come from SimCamera, so parsing is
 * tested on the same bytes the simulated camera sends. From there the tests follow the data: parse
 * the list, order the slots by date, keep the kinds a mode offers, and build the texts. The clock
 * bytes are checked apart from that. Times are passed in as arguments, so no result depends on the
 * day of the run.
 */
#include "devices/simcamera.h"
#include "devices/usb_memory.h"
#include "tests/devices/usbfixture.h"

#include <QtTest>

#include <ctime>

using namespace CameraMemory;

namespace
{

// Builds an entry the long way, through a full memory list, so that its bytes have the layout
// parseEntry() expects. Slots count from 1 and entries start at byte 105: slot 1 is at 105, slot 3
// at 105 + 2 * EntryBytes. The patient is named after the slot, for example P3, which texts()
// relies on.
Entry entry(int slot, quint8 kind, const QDateTime& takenUtc, const QString& userText = QStringLiteral("1Alice"))
{
    SimCamera camera;
    camera.setSlot(slot, usbfix::listedSlot(kind, QStringLiteral("P%1").arg(slot), userText, takenUtc));
    const QByteArray list = camera.memoryList();
    return parseEntry(list.constData() + 105 + EntryBytes * (slot - 1), slot);
}

// Passed as the current time to the ordering and the texts. It is later than the capture dates in
// the order, offered and text tests.
const QDateTime Now = usbfix::utc(2022, 1, 10, 9, 0);

} // namespace

class tst_UsbMemory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parseList();
    void parseShortList();
    void order_data();
    void order();
    void offered_data();
    void offered();
    void clock_data();
    void clock();
    void texts();
};

void tst_UsbMemory::initTestCase()
{
    // Local time 14 hours ahead of UTC: a capture's date shows the next day.
    qputenv("TZ", "UTC-14");
    tzset();
}

void tst_UsbMemory::parseList()
{
    SimCamera camera;
    camera.userNames[0] = "Alice";
    camera.userNames[3] = "Dr Zoë Martin-Durand 1234"; // 25 bytes with the two-byte ë: cut at 25 bytes
    camera.clock[0] = 5;
    // The highest slot, so a wrong entry size or offset would show here most clearly. It is found
    // at index 39 of the entries.
    camera.setSlot(40, usbfix::listedSlot(1, QStringLiteral("Dupont"), QStringLiteral("4Zoë"), Now));
    List list;
    QVERIFY(parse(camera.memoryList(), &list));
    QCOMPARE(camera.memoryList().size(), ListBytes);
    QCOMPARE(ListBytes, 4425);
    QCOMPARE(int(list.clock[0]), 5);
    QCOMPARE(list.userNames[0], QStringLiteral("Alice"));
    QCOMPARE(list.userNames[1], QString());
    // In UTF-8 the name takes 26 bytes, so the cut at 25 drops the final 4 and leaves "Dr Zoë
    // Martin-Durand 123".
    QCOMPARE(list.userNames[3], QString::fromUtf8(QByteArray("Dr Zoë Martin-Durand 1234").left(25)));
    QCOMPARE(list.entries.size(), 40);
    QCOMPARE(int(list.entries[0].kind), int(EmptySlot));
    const Entry& last = list.entries[39];
    QCOMPARE(last.slot, 40);
    QCOMPARE(int(last.kind), 1);
    QCOMPARE(last.patient, QStringLiteral("Dupont"));
    QCOMPARE(last.userText, QStringLiteral("4Zoë"));
    QCOMPARE(UsbCapture::captureDateUtc(last.date), Now);
}

void tst_UsbMemory::parseShortList()
{
    List list;
    // One byte less than a full list is enough for parse() to refuse it.
    QVERIFY(!parse(QByteArray(ListBytes - 1, '\0'), &list));
}

void tst_UsbMemory::order_data()
{
    QTest::addColumn<QVector<int>>("slotNumbers");
    QTest::addColumn<QVector<QDateTime>>("dates");
    QTest::addColumn<QVector<int>>("expected");
    QTest::newRow("newest first") << QVector<int> { 3,
        7 } << QVector<QDateTime> { usbfix::utc(2021, 5, 2, 10, 0), usbfix::utc(2021, 4, 30, 10, 0) }
                                  << QVector<int> { 3, 7 };
    // Same dates as the row above with the slots swapped: together they show that the date decides
    // and not the slot number.
    QTest::newRow("newest first, other slots")
        << QVector<int> { 7, 3 }
        << QVector<QDateTime> { usbfix::utc(2021, 5, 2, 10, 0), usbfix::utc(2021, 4, 30, 10, 0) }
        << QVector<int> { 7, 3 };
    QTest::newRow("same minute: higher slot first")
        << QVector<int> { 4, 9 }
        << QVector<QDateTime> { usbfix::utc(2021, 5, 2, 10, 0), usbfix::utc(2021, 5, 2, 10, 0) }
        << QVector<int> { 9, 4 };
    QTest::newRow("invalid date first") << QVector<int> { 1, 2 }
                                        << QVector<QDateTime> { usbfix::utc(2021, 5, 2, 10, 0), QDateTime() }
                                        << QVector<int> { 2, 1 };
}

void tst_UsbMemory::order()
{
    QFETCH(QVector<int>, slotNumbers);
    QFETCH(QVector<QDateTime>, dates);
    QFETCH(QVector<int>, expected);
    QVector<Entry> entries;
    for (int i = 0; i < slotNumbers.size(); ++i) {
        Entry e = entry(slotNumbers[i], ShadeCapture, dates[i].isValid() ? dates[i] : Now);
        // An invalid date in the table cannot be encoded, so the entry is first built with a valid
        // one and its month byte is then spoilt.
        if (!dates[i].isValid())
            e.date[3] = 13; // month 13
        entries.append(e);
    }
    // Only the slot is set, so the entry keeps its default kind. It must count as empty: slot 20
    // appears in no expected order.
    Entry empty;
    empty.slot = 20;
    entries.append(empty);
    QCOMPARE(slotsNewestFirst(entries, Now), expected);
}

// Covers the two values of each mode input with four kinds, 16 rows in all. Delete mode wins over
// the case id and offers both shade and prosthesis captures. Otherwise id 0 offers only shade and
// any other id only prosthesis. Kinds 7 and 255 are offered in no mode.
void tst_UsbMemory::offered_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("idFiche");
    QTest::addColumn<bool>("deleteMode");
    QTest::addColumn<bool>("offered");
    for (bool del : { false, true })
        for (uint id : { 0u, 12u }) {
            const QString mode = del ? QStringLiteral("erase") : id ? QStringLiteral("case") : QStringLiteral("new");
            QTest::newRow(qPrintable(mode + ", shade")) << 0 << id << del << (del || id == 0);
            QTest::newRow(qPrintable(mode + ", prosthesis")) << 1 << id << del << (del || id != 0);
            QTest::newRow(qPrintable(mode + ", kind 7")) << 7 << id << del << false;
            QTest::newRow(qPrintable(mode + ", empty")) << 255 << id << del << false;
        }
}

void tst_UsbMemory::offered()
{
    QFETCH(int, kind);
    QFETCH(uint, idFiche);
    QFETCH(bool, deleteMode);
    QFETCH(bool, offered);
    QCOMPARE(isOffered(quint8(kind), modeFor(idFiche, deleteMode)), offered);
    // The filter on whole entries must agree with isOffered() on the kind alone.
    const QVector<ChooserEntry> entries
        = offeredEntries({ entry(5, quint8(kind), usbfix::utc(2021, 5, 2, 10, 0)) }, modeFor(idFiche, deleteMode), Now);
    QCOMPARE(entries.size(), offered ? 1 : 0);
}

void tst_UsbMemory::clock_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("differs");
    QTest::newRow("equal") << -1 << false;
    for (int f = 0; f < 5; ++f)
        QTest::newRow(qPrintable(QStringLiteral("field %1").arg(f))) << f << true;
}

void tst_UsbMemory::clock()
{
    QFETCH(int, field);
    QFETCH(bool, differs);
    const QDateTime now = usbfix::utc(2023, 11, 28, 23, 59);
    const QByteArray bytes = clockBytes(now);
    // The order is minute, hour, day, month, year less 2000: 59, 23, 28, 11, 23. The values are
    // UTC; local time would already be the 29th at 13:59.
    QCOMPARE(bytes, QByteArray("\x3B\x17\x1C\x0B\x17", 5));
    uchar camera[5];
    std::copy(bytes.begin(), bytes.end(), camera);
    // Flips the lowest bit, the smallest possible change: minute 59 becomes 58. With field -1 the
    // bytes stay equal.
    if (field >= 0)
        camera[field] ^= 1;
    QCOMPARE(clockDiffers(camera, now), differs);
}

void tst_UsbMemory::texts()
{
    const QDateTime taken = usbfix::utc(2021, 5, 2, 23, 30);
    // Slot 8 was taken a day earlier, so it comes second. The number in the title counts positions
    // in the chooser, not slots.
    const QVector<ChooserEntry> shade
        = offeredEntries({ entry(3, ShadeCapture, taken, QStringLiteral("2Bob")),
                             entry(8, ShadeCapture, taken.addDays(-1), QStringLiteral("1Alice")) },
            Mode::NewCases, Now);
    QCOMPARE(shade.size(), 2);
    QCOMPARE(shade[0].slot, 3);
    // The leading digit of the user text is the user number. The tool tip puts a $ after it, and
    // userNumber() reads it back from there.
    QCOMPARE(shade[0].toolTip, QStringLiteral("2$Bob"));
    // The date is shown in local time: 23:30 UTC on 2 May is 13:30 on 3 May, 14 hours ahead.
    QCOMPARE(shade[0].text,
        QStringLiteral("Acquisition prise de teinte 1\n____________\npatient : P3\n\nle : 2021.05.03 13:30\n"
                       "____________\nBob"));
    QVERIFY(shade[1].text.startsWith(QStringLiteral("Acquisition prise de teinte 2\n")));

    const QVector<ChooserEntry> prosthesis
        = offeredEntries({ entry(6, ProsthesisCapture, taken, QStringLiteral("3Chloé")) }, Mode::ExistingCase, Now);
    QCOMPARE(prosthesis.size(), 1);
    QCOMPARE(prosthesis[0].text,
        QStringLiteral("Acquisition prothèse 1\n____________\npatient : P6\n\nle : 2021.05.03 13:30\n"
                       "____________\nutilisateur numéro : 3 Chloé"));
    QCOMPARE(userNumber(prosthesis[0].toolTip), 3);
    // Without a number before the $ the result is -1.
    QCOMPARE(userNumber(QStringLiteral("x$C")), -1);
}

QTEST_GUILESS_MAIN(tst_UsbMemory)
#include "tst_usbmemory.moc"
