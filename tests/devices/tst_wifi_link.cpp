/*
 * Feeds hand-written bytes and texts to the WifiLink, WifiMemory and UsbCapture functions and
 * compares the results with fixed values. Where a whole memory list or capture block is needed,
 * FakeWifiCamera builds it and the parser has to give back what went in, so the encoder and the
 * decoder check each other. Table tests get their rows from the matching _data slot, and no state
 * passes from one test to the next. The program has its own main because the time zone must be set
 * before the application object exists.
 */
#include "devices/usb_capture.h"
#include "devices/wifi_link.h"
#include "devices/wifi_memory.h"
#include "tests/support/fakewificamera.h"

#include <QtTest>

#include <ctime>

using WifiLink::DiscoveryReply;

// addColumn and QFETCH store a column by its meta type, so the list type has to be declared at
// global scope, ahead of the broadcastAddress tests that use it.
Q_DECLARE_METATYPE(QList<WifiLink::InterfaceEntry>)

// The camera's Wi-Fi protocol without sockets: discovery replies, device
// texts, commands, erase answers, broadcast address, memory list and capture
// block.
class tst_WifiLink : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls a slot ending in _data first and then runs the slot of the same name once per
    // row, so the two names must stay paired.
    void discoveryReply_data();
    void discoveryReply();
    void deviceTextFields_data();
    void deviceTextFields();
    void commandsAndSlotLetters();
    void eraseAnswer_data();
    void eraseAnswer();
    void sameHostComparesMappedAddresses();
    void broadcastAddress_data();
    void broadcastAddress();
    void unpackGroups_data();
    void unpackGroups();
    void listOffsets();
    void shortListReadsAsEmpty();
    void captureBlockRoundTrip_data();
    void captureBlockRoundTrip();
};

void tst_WifiLink::discoveryReply_data()
{
    QTest::addColumn<QByteArray>("datagram");
    // The kind travels as an int, so the enum needs no meta type declaration; discoveryReply casts
    // the parsed kind the same way before comparing.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("Hello Kelvorante;Cam1$SN;x") << int(DiscoveryReply::Reply) << "Cam1$SN;x";
    // The length is given because a plain C string would stop at the NUL: 17 bytes of prefix, 7 of
    // Cam1$SN, the NUL and 4 of junk make 29.
    QTest::newRow("NUL ends the text") << QByteArray("Hello Kelvorante;Cam1$SN\0junk", 29) << int(DiscoveryReply::Reply)
                                       << "Cam1$SN";
    // The prefix is looked for anywhere in the datagram, and the text starts right after its
    // semicolon.
    QTest::newRow("bytes before the prefix")
        << QByteArray("xxHello Kelvorante;Cam2$A") << int(DiscoveryReply::Reply) << "Cam2$A";
    // A dollar alone does not make a reply: here the semicolon that closes the prefix is missing.
    QTest::newRow("no prefix") << QByteArray("Hello Kelvorante Cam$") << int(DiscoveryReply::NotAReply) << "";
    QTest::newRow("case differs") << QByteArray("hello kelvorante;Cam$") << int(DiscoveryReply::NotAReply) << "";
    // With the prefix present but no dollar after it, the result is a kind of its own, distinct
    // from NotAReply, and the text stays empty.
    QTest::newRow("no dollar") << QByteArray("Hello Kelvorante;Cam1;x") << int(DiscoveryReply::NoDollar) << "";
}

void tst_WifiLink::discoveryReply()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const DiscoveryReply reply = WifiLink::parseDiscoveryReply(datagram);
    QCOMPARE(int(reply.kind), kind);
    QCOMPARE(reply.replyText, text);
}

void tst_WifiLink::deviceTextFields_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("usual") << "127.0.0.1;Cam1$SN;x"
                           << "Cam1$SN"
                           << "Cam1"
                           << "127.0.0.1";
    // Without a dollar the name is the whole field; with one, as in the row above, it is the part
    // before it.
    QTest::newRow("no dollar in the field") << "10.0.0.5;Cam9"
                                            << "Cam9"
                                            << "Cam9"
                                            << "10.0.0.5";
    QTest::newRow("address only") << "10.0.0.5"
                                  << ""
                                  << ""
                                  << "10.0.0.5";
    // The two readers differ on an empty part: deviceField moves on to the next non-empty one,
    // while deviceName takes the part right after the first semicolon and so gives an empty name.
    QTest::newRow("empty field skipped for commands") << "10.0.0.5;;Cam$1"
                                                      << "Cam$1"
                                                      << ""
                                                      << "10.0.0.5";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
}

void tst_WifiLink::deviceTextFields()
{
    QFETCH(QString, device);
    QFETCH(QString, field);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QCOMPARE(WifiLink::deviceField(device), field);
    QCOMPARE(WifiLink::deviceName(device), name);
    QCOMPARE(WifiLink::deviceAddress(device), address);
}

void tst_WifiLink::commandsAndSlotLetters()
{
    // The letter is the character code of 'A' plus the slot number: 1 gives 66, 'B', and 40 gives
    // 105, 'i'. Slots past 25 therefore run beyond 'Z', and case matters in the commands.
    QCOMPARE(WifiLink::slotLetter(1), QChar('B'));
    QCOMPARE(WifiLink::slotLetter(40), QChar('i'));
    QCOMPARE(WifiLink::listCommand("Cam1$SN"), QStringLiteral("Kelvorante GetInfosFiches;Cam1$SN"));
    QCOMPARE(WifiLink::getFicheCommand("Cam1$SN", 1, false), QStringLiteral("Kelvorante GetFiche;Cam1$SN;B"));
    // The flag changes the command word to GetFicheIntensity; the device field and the slot letter
    // keep their places.
    QCOMPARE(WifiLink::getFicheCommand("Cam1$SN", 40, true), QStringLiteral("Kelvorante GetFicheIntensity;Cam1$SN;i"));
    QCOMPARE(WifiLink::deleteCommand("Cam1$SN", 2), QStringLiteral("Kelvorante DeleteFiche;Cam1$SN;C"));
}

void tst_WifiLink::eraseAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("confirmed");
    // Six bytes of value 6 at offsets 100 to 105 of a zeroed answer, so the run has to be found
    // away from the start.
    QByteArray ok(250, '\0');
    ok.replace(100, 6, QByteArray(6, '\x06'));
    QByteArray five(250, '\0');
    five.replace(100, 5, QByteArray(5, '\x06'));
    QByteArray split = five;
    // Offsets 100 to 104 and 107 now hold the value, six in all, but 105 and 106 break the run. A
    // parser that merely counted them would wrongly confirm the erase.
    split[107] = '\x06';
    QTest::newRow("six in a row") << ok << true;
    QTest::newRow("five") << five << false;
    QTest::newRow("six not in a row") << split << false;
    // The run decides, not the length: six bytes are enough without the rest of a 250-byte answer.
    QTest::newRow("short answer holding them") << QByteArray(6, '\x06') << true;
    QTest::newRow("nothing") << QByteArray() << false;
}

void tst_WifiLink::eraseAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, confirmed);
    QCOMPARE(WifiLink::eraseConfirmed(answer), confirmed);
}

void tst_WifiLink::sameHostComparesMappedAddresses()
{
    // An IPv4 peer seen through a dual-stack socket can appear as ::ffff:a.b.c.d, which has to
    // match the plain IPv4 form of the same host.
    QVERIFY(WifiLink::sameHost(QHostAddress("::ffff:127.0.0.1"), QHostAddress("127.0.0.1")));
    QVERIFY(WifiLink::sameHost(QHostAddress("127.0.0.1"), QHostAddress("127.0.0.1")));
    QVERIFY(!WifiLink::sameHost(QHostAddress("::ffff:127.0.0.2"), QHostAddress("127.0.0.1")));
    QVERIFY(!WifiLink::sameHost(QHostAddress("::1"), QHostAddress("127.0.0.1")));
    QVERIFY(WifiLink::sameHost(QHostAddress("fe80::1"), QHostAddress("fe80::1")));
}

void tst_WifiLink::broadcastAddress_data()
{
    using E = WifiLink::InterfaceEntry;
    QTest::addColumn<QList<E>>("entries");
    QTest::addColumn<QString>("expected");
    const E loop { true, QHostAddress("127.0.0.1"), QHostAddress("127.255.255.255") };
    const E downLan { false, QHostAddress("192.168.1.2"), QHostAddress("192.168.1.255") };
    const E upLan { true, QHostAddress("10.1.2.3"), QHostAddress("10.1.255.255") };
    // IPv6 has no broadcast, so this entry is up yet carries a null broadcast address and must not
    // be picked.
    const E v6 { true, QHostAddress("fe80::1"), QHostAddress() };
    QTest::newRow("loopback skipped") << QList<E> { loop, upLan } << "10.1.255.255";
    // The interface that is down comes first in the list, so taking the first usable entry would
    // fail here; being up outranks position.
    QTest::newRow("up before down") << QList<E> { downLan, upLan } << "10.1.255.255";
    QTest::newRow("down when nothing is up") << QList<E> { loop, downLan, v6 } << "192.168.1.255";
    // When no entry qualifies, the limited broadcast address is the fallback, so the caller still
    // gets an address to send to.
    QTest::newRow("no broadcast anywhere") << QList<E> { loop, v6 } << "255.255.255.255";
    QTest::newRow("no interface") << QList<E> {} << "255.255.255.255";
}

void tst_WifiLink::broadcastAddress()
{
    QFETCH(QList<WifiLink::InterfaceEntry>, entries);
    QFETCH(QString, expected);
    QCOMPARE(WifiLink::pickBroadcastAddress(entries).toString(), expected);
}

void tst_WifiLink::unpackGroups_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("values");
    QTest::newRow("all ones") << QByteArray(11, '\xFF') << QByteArray::fromHex("FF07FF07FF07FF07FF07FF07FF07FF07");
    QTest::newRow("zeros") << QByteArray(11, '\0') << QByteArray(16, '\0');
    // Eight 11-bit values fill 88 bits, or 11 bytes, highest bit first. The value 1 is ten zero
    // bits and a one, so it ends at the third bit of the second byte, giving 00 20. Unpacked, each
    // value takes two bytes, low byte first: 2047 becomes FF 07.
    QTest::newRow("1 to 7 and 2047") << QByteArray::fromHex("0020080180400A01803FFF")
                                     << QByteArray::fromHex("0100020003000400050006000700FF07");
}

void tst_WifiLink::unpackGroups()
{
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, values);
    // 220000 bytes are 20000 groups of 11, and each unpacks to 16 bytes, hence the 320000 expected
    // below.
    QByteArray packed(220000, '\0');
    // Group 123 starts at byte 1353 and its values at byte 1968 of the output, so a wrong stride
    // shows up, which it would not in the first group.
    packed.replace(11 * 123, 11, group);
    const QByteArray out = UsbCapture::unpackPicture(packed);
    QCOMPARE(out.size(), 320000);
    QCOMPARE(out.mid(16 * 123, 16), values);
    QCOMPARE(out.left(16), QByteArray(16, '\0'));
    // The packer of the fake camera is the exact inverse.
    QCOMPARE(FakeWifiCamera::packPicture(out), packed);
}

void tst_WifiLink::shortListReadsAsEmpty()
{
    // Ten bytes are far too few for a list, yet the result keeps its full shape of 40 entries and
    // 4 names with zeros for absent bytes, so callers can index it without checking the length.
    const WifiMemory::List list = WifiMemory::parseList(QByteArray(10, '\0'));
    QCOMPARE(list.entries.size(), 40);
    QCOMPARE(list.userNames.size(), 4);
    QCOMPARE(int(list.entries.at(0).kind), 0);
    QCOMPARE(int(list.entries.at(39).kind), 0);
    QCOMPARE(list.screenState, uchar(0));
}

void tst_WifiLink::listOffsets()
{
    FakeWifiCamera camera(0, 0, 0);
    // The accented letter takes two bytes in UTF-8, so the patient text also checks the decoding.
    FakeWifiCamera::Slot slot = FakeWifiCamera::Slot::shade(QStringLiteral("Élodie"), QStringLiteral("3Jean"),
        QDateTime(QDate(2021, 5, 2), QTime(8, 5), Qt::UTC), QByteArray(), 1);
    camera.setSlot(39, slot);
    // The same object is changed and stored again, while entry 39 is still expected to have kind
    // 0: setSlot must keep a copy.
    slot.kind = 1;
    camera.setSlot(0, slot);
    camera.setUserNames({ QStringLiteral("Marie"), QString(), QStringLiteral("Jean"), QStringLiteral("D") });
    camera.setScreenState(7);
    const WifiMemory::List list = WifiMemory::parseList(camera.memoryList());
    QCOMPARE(list.entries.size(), 40);
    // Positions in the list start at 0 but slot numbers at 1, so the first entry is slot 1 and the
    // last is slot 40.
    QCOMPARE(list.entries.at(0).slot, 1);
    QCOMPARE(int(list.entries.at(0).kind), 1);
    // Slot index 1 was never filled, and such a slot is listed with kind 255.
    QCOMPARE(int(list.entries.at(1).kind), 255);
    const CameraMemory::Entry& last = list.entries.at(39);
    QCOMPARE(last.slot, 40);
    QCOMPARE(int(last.kind), 0);
    QCOMPARE(last.patient, QStringLiteral("Élodie"));
    QCOMPARE(last.userText, QStringLiteral("3Jean"));
    QCOMPARE(int(last.lambdaType), 1);
    // 08:05 on 2 May 2021 is stored as minute, hour, day, month and year since 2000, one byte
    // each; 21 is 15 in hexadecimal.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(last.date), 5),
        QByteArray::fromHex("05080205"
                            "15"));
    QCOMPARE(list.userNames, QStringList({ "Marie", "", "Jean", "D" }));
    QCOMPARE(int(list.screenState), 7);
}

void tst_WifiLink::captureBlockRoundTrip_data()
{
    QTest::addColumn<bool>("intensity");
    QTest::addColumn<QString>("tooth");
    QTest::addColumn<uint>("toothNumber");
    QTest::newRow("newer, tooth 21") << true << "21" << 21u;
    QTest::newRow("older, tooth empty") << false << "" << 0u;
    // A tooth that is not wholly a number reads as 0, the same as an empty one; the leading 2 is
    // not kept.
    QTest::newRow("newer, tooth 2a") << true << "2a" << 0u;
}

void tst_WifiLink::captureBlockRoundTrip()
{
    QFETCH(bool, intensity);
    QFETCH(QString, tooth);
    QFETCH(uint, toothNumber);
    QByteArray photo(320000, '\0');
    QByteArray carte(1920000, '\0');
    for (int k = 0; k < 160000; ++k) {
        // Each sample is k modulo 2048, low byte first: 2047 gives FF 07 and 2048 starts again at
        // 00 00. The mask 07 keeps values within 11 bits, without which packing would lose bits
        // and the round trip could not match.
        photo[2 * k] = char(k & 0xFF);
        photo[2 * k + 1] = char((k >> 8) & 0x07);
    }
    for (int i = 0; i < 960000; ++i) {
        // A different pattern from the photo's, so swapped pictures are noticed: i = 9 gives the
        // bytes 3F 01, which is 319.
        carte[2 * i] = char((i * 7) & 0xFF);
        carte[2 * i + 1] = char((i >> 3) & 0x07);
    }
    // The bytes run from 1 to 220 without a zero or a repeat, so a shifted or shortened copy
    // cannot pass for the right one.
    QByteArray calibration(220, '\0');
    for (int i = 0; i < 220; ++i)
        calibration[i] = char(i + 1);
    const QString name = QStringLiteral("Éloïse Duval-Marchand__25"); // 25 characters, 27 bytes
    const QDateTime date(QDate(2024, 2, 29), QTime(23, 59), Qt::UTC);
    const QByteArray block = FakeWifiCamera::caseBlock(photo, carte, calibration, intensity, name, tooth, date);
    // At 11 bits per value the two pictures take 220000 and 1320000 bytes, which leaves 500 for
    // everything else.
    QCOMPARE(block.size(), 1540500);

    const WifiMemory::Capture c = WifiMemory::readCaptureBlock(block);
    // The cut is at 25 bytes, not characters: the two accented letters take two bytes each, so the
    // final "25" is lost.
    QCOMPARE(c.patient, QString::fromUtf8(name.toUtf8().left(25)));
    QCOMPARE(c.tooth, toothNumber);
    QCOMPARE(c.date, date);
    QCOMPARE(c.intensity, intensity);
    // The older form holds 168 calibration bytes, so the last 52 of the 220 given must not come
    // back.
    QCOMPARE(c.calibration, intensity ? calibration : calibration.left(168));
    QVERIFY(c.photoDent == photo);
    QVERIFY(c.carteDent == carte);

    // A block cut short reads as zeros past its end.
    const WifiMemory::Capture cut = WifiMemory::readCaptureBlock(block.left(600));
    QCOMPARE(cut.photoDent.size(), 320000);
    QCOMPARE(cut.carteDent.size(), 1920000);
    QCOMPARE(cut.carteDent, QByteArray(1920000, '\0'));
}

int main(int argc, char** argv)
{
    // Camera times are UTC and shown in local time: run in a zone that is not UTC.
    qputenv("TZ", "Europe/Paris");
    // The C library can keep the zone it has already read, so it is told to read TZ again before
    // anything converts a time.
    tzset();
    QCoreApplication app(argc, argv);
    tst_WifiLink test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wifi_link.moc"
