/*
 * Runs the libftdi1 backend against simulated chips and checks both what the backend returns and
 * what the chip recorded. A test describes its chips, plugs them into the simulated bus, lists and
 * opens them, then supplies bytes through the chip's fifo or its scheduled arrivals while it
 * queries, reads or writes. The bus is global state shared by the tests, so it is emptied after
 * each one. The camera test goes one level up, through usb_device on the default backend.
 */
#include "devices/d2xx.h"
#include "devices/d2xx_ftdi.h"
#include "devices/usb_clock.h"
#include "devices/usb_device.h"
#include "tests/devices/ftdichip.h"

#include <QtTest>

// The libftdi1 backend over the libusb stand-in of ftdichip.h (linked into
// this program in place of libusb): chips that send short packets only at
// their latency timer, devices of any FTDI product id, a camera found by its
// description, a chip pulled out.
namespace
{

using FtdiChip::Chip;

Chip ftdiChip(const QByteArray& description, quint16 product = 0x6015, quint16 vendor = 0x0403)
{
    Chip c;
    c.vendor = vendor;
    c.product = product;
    c.description = description;
    return c;
}

// Byte i is i * 7 + 1 modulo 256: 1, 8, 15 and so on. The values repeat only after 256 bytes, so a
// lost, doubled or swapped packet of 62 data bytes shows in a comparison.
QByteArray pattern(int n)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char(i * 7 + 1);
    return bytes;
}

// The one chip on the bus opened through a backend of its own.
struct Opened {
    FtdiD2xxBackend ftdi;
    D2xxHandle handle = 0;

    // Plugging replaces the whole bus, so index 0 means this chip both in the backend's list and
    // in chip(). The chain stops at the first step that fails, and open() takes an index into the
    // list made just before it.
    bool open(const Chip& c)
    {
        FtdiChip::plug({ c });
        quint32 count = 0;
        return ftdi.createDeviceInfoList(&count) == D2xxOk && count == 1 && ftdi.open(0, &handle) == D2xxOk;
    }
    Chip& chip() { return FtdiChip::chip(0); }
};

} // namespace

class tst_D2xxFtdiChip : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void listing();
    void idleQueueQuery_data();
    void idleQueueQuery();
    void replyDuringQuery_data();
    void replyDuringQuery();
    void readKeepsWhatItDidNotAskFor();
    void readAcrossTransfers();
    void shortReplyAfterTimeout();
    void writeWhole();
    void unplugged();
    void camera_data();
    void camera();
};

// Qt Test calls this after each data row too. The test's locals, its backend included, are already
// destroyed by then, so no chip vanishes under a backend still in use.
void tst_D2xxFtdiChip::cleanup()
{
    FtdiChip::plug({});
}

void tst_D2xxFtdiChip::listing()
{
    // Bus places 0, 1 and 3 carry the FTDI vendor id and become list places 0, 1 and 2. Place 2
    // shares its description with place 1 but not the vendor, so matching on the description alone
    // would list it as well.
    FtdiChip::plug({ ftdiChip("FT230X Basic UART", 0x6015), ftdiChip("KELVORANTE", 0x7A5C),
        ftdiChip("KELVORANTE", 0x5678, 0x1234), ftdiChip("FT232R USB UART", 0x6001) });
    FtdiD2xxBackend ftdi;
    quint32 count = 0;
    QCOMPARE(ftdi.createDeviceInfoList(&count), D2xxStatus(D2xxOk));
    QVector<D2xxNode> nodes;
    QCOMPARE(ftdi.getDeviceInfoList(&nodes), D2xxStatus(D2xxOk));
    QCOMPARE(count, 3u);
    QCOMPARE(nodes.size(), 3);
    QCOMPARE(nodes[0].id, 0x04036015u);
    QCOMPARE(nodes[0].description, QByteArray("FT230X Basic UART"));
    QCOMPARE(nodes[1].id, 0x04037A5Cu);
    QCOMPARE(nodes[1].description, QByteArray("KELVORANTE"));
    QCOMPARE(nodes[1].serialNumber, QByteArray("FT0001"));
    QCOMPARE(nodes[2].id, 0x04036001u);
    // Whatever handles the listing opened to read descriptions and serials must be closed again.
    QCOMPARE(FtdiChip::openHandles(), 0);

    // Opened by its place in the list: the other vendor's device does not count.
    D2xxHandle h = 7;
    // The bus has a device at place 3 but the list ends at 2, so the index must be checked against
    // the list.
    QVERIFY(ftdi.open(3, &h) != D2xxOk);
    QCOMPARE(h, D2xxHandle(0));
    QCOMPARE(ftdi.open(2, &h), D2xxStatus(D2xxOk));
    QCOMPARE(FtdiChip::chip(3).claimed, 1);
    // claims is a running total while claimed is the current balance: 0 here means neither device
    // was claimed even briefly.
    QCOMPARE(FtdiChip::chip(1).claims + FtdiChip::chip(2).claims, 0);
    QCOMPARE(ftdi.close(h), D2xxStatus(D2xxOk));
    QCOMPARE(FtdiChip::chip(3).claimed, 0);
    QCOMPARE(FtdiChip::openHandles(), 0);
}

void tst_D2xxFtdiChip::idleQueueQuery_data()
{
    QTest::addColumn<bool>("ignoresLatencySetting");
    QTest::newRow("latency as the host sets it") << false;
    QTest::newRow("chip kept at 16 ms") << true;
}

void tst_D2xxFtdiChip::idleQueueQuery()
{
    QFETCH(bool, ignoresLatencySetting);
    Chip c = ftdiChip("KELVORANTE");
    c.ignoresLatencySetting = ignoresLatencySetting;
    Opened o;
    QVERIFY(o.open(c));
    // The latency timer is set at open, no longer than the chip's default.
    QVERIFY(o.chip().latencySetTo >= 1 && o.chip().latencySetTo <= 16);
    // An idle chip has only status bytes to send, and one kept at 16 ms may send them after the
    // transfer has timed out. Neither counts as data or as a failure, and the write afterwards
    // shows that the link still works.
    for (int i = 0; i < 20; ++i) {
        quint32 waiting = 99;
        QCOMPARE(o.ftdi.getQueueStatus(o.handle, &waiting), D2xxStatus(D2xxOk));
        QCOMPARE(waiting, 0u);
    }
    quint32 written = 0;
    QCOMPARE(o.ftdi.write(o.handle, "1", 1, &written), D2xxStatus(D2xxOk));
    QCOMPARE(written, 1u);
    QCOMPARE(o.chip().written, QByteArray("1"));
}

void tst_D2xxFtdiChip::replyDuringQuery_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("ignoresLatencySetting");
    // A 64-byte packet carries 62 data bytes after its 2 status bytes. So 25 bytes wait for the
    // latency timer, 62 leave at once, 100 make one full packet with 38 left over, and 300 make
    // four with 52 left over.
    QTest::newRow("25 bytes, chip at 16 ms") << 25 << true;
    QTest::newRow("one full packet") << 62 << false;
    QTest::newRow("100 bytes, chip at 16 ms") << 100 << true;
    QTest::newRow("300 bytes") << 300 << false;
    QTest::newRow("300 bytes, chip at 16 ms") << 300 << true;
}

void tst_D2xxFtdiChip::replyDuringQuery()
{
    QFETCH(int, size);
    QFETCH(bool, ignoresLatencySetting);
    Chip c = ftdiChip("KELVORANTE");
    c.ignoresLatencySetting = ignoresLatencySetting;
    Opened o;
    QVERIFY(o.open(c));
    const QByteArray reply = pattern(size);
    o.chip().arrivesDuringNextRead = reply;
    quint32 waiting = 0;
    QCOMPARE(o.ftdi.getQueueStatus(o.handle, &waiting), D2xxStatus(D2xxOk));
    // The reply arrives once a transfer has begun, so this query may count none, part or all of
    // it. Whatever it took in must still reach the read below, once and in order, and leave
    // nothing waiting.
    QVERIFY(waiting <= quint32(size));
    QByteArray got(size, '\0');
    quint32 n = 0;
    QCOMPARE(o.ftdi.read(o.handle, got.data(), quint32(size), &n), D2xxStatus(D2xxOk));
    QCOMPARE(int(n), size);
    QCOMPARE(got, reply);
    QCOMPARE(o.ftdi.getQueueStatus(o.handle, &waiting), D2xxStatus(D2xxOk));
    QCOMPARE(waiting, 0u);
}

void tst_D2xxFtdiChip::readKeepsWhatItDidNotAskFor()
{
    Opened o;
    QVERIFY(o.open(ftdiChip("KELVORANTE")));
    // 150 bytes make two packets of 62 data bytes and one of 26, far more than the 10 asked for.
    // The other 140 must be counted as waiting and handed out next.
    const QByteArray reply = pattern(150);
    o.chip().fifo = reply;
    QByteArray first(10, '\0');
    quint32 n = 0;
    QCOMPARE(o.ftdi.read(o.handle, first.data(), 10, &n), D2xxStatus(D2xxOk));
    QCOMPARE(first, reply.left(10));
    quint32 waiting = 0;
    QCOMPARE(o.ftdi.getQueueStatus(o.handle, &waiting), D2xxStatus(D2xxOk));
    QCOMPARE(waiting, 140u);
    QByteArray rest(140, '\0');
    QCOMPARE(o.ftdi.read(o.handle, rest.data(), 140, &n), D2xxStatus(D2xxOk));
    QCOMPARE(n, 140u);
    QCOMPARE(rest, reply.mid(10));
}

void tst_D2xxFtdiChip::readAcrossTransfers()
{
    // A long reply that reaches the chip in pieces, some shorter than a packet.
    Opened o;
    QVERIFY(o.open(ftdiChip("KELVORANTE")));
    const QByteArray reply = pattern(5000);
    o.chip().arrivesDuringNextRead = reply.left(30);
    // With the first 30 bytes the pieces are 30, 2000, 0, 7 and 2963, together 5000. The empty one
    // stands for a transfer without data, which must not end the read early.
    o.chip().arrivesOnLaterReads = { reply.mid(30, 2000), QByteArray(), reply.mid(2030, 7), reply.mid(2037) };
    QByteArray got(5000, '\0');
    quint32 n = 0;
    QCOMPARE(o.ftdi.read(o.handle, got.data(), 5000, &n), D2xxStatus(D2xxOk));
    QCOMPARE(n, 5000u);
    QCOMPARE(got, reply);
}

void tst_D2xxFtdiChip::shortReplyAfterTimeout()
{
    // Fewer bytes than asked: the read ends at its time-out with what came,
    // which is no failure; what comes later is read next.
    Opened o;
    QVERIFY(o.open(ftdiChip("KELVORANTE")));
    // 200 ms is well beyond the 16 ms after which a short packet leaves, so the 25 bytes arrive in
    // time and only the missing 5 run into the time-out.
    QCOMPARE(o.ftdi.setTimeouts(o.handle, 200, 200), D2xxStatus(D2xxOk));
    o.chip().fifo = pattern(25);
    QByteArray got(30, '\0');
    quint32 n = 0;
    QCOMPARE(o.ftdi.read(o.handle, got.data(), 30, &n), D2xxStatus(D2xxOk));
    QCOMPARE(n, 25u);
    QCOMPARE(got.left(25), pattern(25));
    o.chip().fifo = "late";
    QCOMPARE(o.ftdi.read(o.handle, got.data(), 4, &n), D2xxStatus(D2xxOk));
    QCOMPARE(got.left(4), QByteArray("late"));
}

void tst_D2xxFtdiChip::writeWhole()
{
    Opened o;
    QVERIFY(o.open(ftdiChip("KELVORANTE")));
    const QByteArray block = pattern(5000);
    quint32 written = 0;
    QCOMPARE(o.ftdi.write(o.handle, block.constData(), 5000, &written), D2xxStatus(D2xxOk));
    QCOMPARE(written, 5000u);
    QCOMPARE(o.chip().written, block);
}

void tst_D2xxFtdiChip::unplugged()
{
    Opened o;
    QVERIFY(o.open(ftdiChip("KELVORANTE")));
    // Pulled out after a successful open, so the handle itself is still valid while its transfers
    // fail. The count must drop from 7 to 0, and close() must still succeed and free the handle.
    o.chip().gone = true;
    quint32 n = 7;
    char buffer[4];
    QVERIFY(o.ftdi.getQueueStatus(o.handle, &n) != D2xxOk);
    QCOMPARE(n, 0u);
    QVERIFY(o.ftdi.read(o.handle, buffer, 4, &n) != D2xxOk);
    QVERIFY(o.ftdi.write(o.handle, "1", 1, &n) != D2xxOk);
    QCOMPARE(o.ftdi.close(o.handle), D2xxStatus(D2xxOk));
    QCOMPARE(FtdiChip::openHandles(), 0);
}

void tst_D2xxFtdiChip::camera_data()
{
    QTest::addColumn<quint16>("product");
    QTest::newRow("FT-X product id") << quint16(0x6015);
    QTest::newRow("own product id") << quint16(0x7A5C);
}

void tst_D2xxFtdiChip::camera()
{
    // The program's link on the default backend: the camera found by its
    // description, asked for its screen and its label.
    QFETCH(quint16, product);
    Chip camera = ftdiChip("KELVORANTE", product);
    // 13 characters padded with NULs to 25 bytes; getLabel() must return the padding too.
    const QByteArray label = QByteArray("KV-CABINET-07").leftJustified(25, '\0');
    camera.firmware = [label](const QByteArray& command) {
        if (command == "1")
            return QByteArray(1, '\0');
        if (command == ".")
            return label;
        return QByteArray();
    };
    // The camera comes second, so index 1 shows that the search passed over the first FTDI device
    // instead of taking it.
    FtdiChip::plug({ ftdiChip("FT232R USB UART", 0x6001), camera });
    VirtualDeviceClock clock;
    usb_device usb(nullptr);
    QVERIFY(usb.openDevice());
    QCOMPARE(int(usb.getDeviceIndex()), 1);
    QCOMPARE(FtdiChip::chip(1).claimed, 1);
    QCOMPARE(FtdiChip::chip(0).claims, 0);
    QVERIFY(usb.isHomeScreen());
    QCOMPARE(usb.getLabel(), label);
    // One byte per question, in the order asked: opening the camera sends it no command.
    QCOMPARE(FtdiChip::chip(1).written, QByteArray("1."));
    usb.closeDevice();
    QCOMPARE(FtdiChip::openHandles(), 0);
}

QTEST_GUILESS_MAIN(tst_D2xxFtdiChip)
#include "tst_d2xxftdichip.moc"
