/*
 * Runs usb_device against a simulated camera and a virtual clock, covering device choice, opening,
 * requests and their replies, and the shade guide upload. A test sets up a SimCamera, installs it
 * through ScopedD2xxBackend, and only then creates the usb_device, which reaches the camera
 * through that backend and is never handed it. Results are checked from both ends: what usb_device
 * returns, and what the camera recorded in its writes. Waiting time is read from the virtual
 * clock, so the tests can check that a wait was taken or skipped.
 */
#include "analysis/shade_guide.h"
#include "devices/simcamera.h"
#include "devices/usb_clock.h"
#include "devices/usb_device.h"
#include "devices/usb_shadeguide.h"
#include "tests/support/logcapture.h"

#include <QtTest>

namespace
{

// Answers every box with None and records it.
class RecordingPrompter : public DevicePrompter
{
public:
    QList<Box> boxes;
    // Keeps a copy of the box so that a test can check its text and how many were shown. The other
    // overrides do nothing or return a default answer.
    Answer ask(const Box& box) override
    {
        boxes.append(box);
        return Answer::None;
    }
    CameraMemory::ChooserAnswer chooseMemory(const CameraMemory::ChooserRequest&) override { return {}; }
    void progressOpen(const QString&) override { }
    void progressSet(const QString&, int) override { }
    void progressClose() override { }
};

} // namespace

class tst_UsbDevice : public QObject
{
    Q_OBJECT
private slots:
    void deviceChoice_data();
    void deviceChoice();
    void openSetsTimeoutsAndPurges();
    void writeAfterUnplug();
    void versionWithoutDevice();
    void versionAndName();
    void label();
    void nameInTwoPieces();
    void nameAfterFailedOpenIsEmpty();
    void homeScreen_data();
    void homeScreen();
    void newFormat_data();
    void newFormat();
    void shadeGuideUpload();
};

void tst_UsbDevice::deviceChoice_data()
{
    QTest::addColumn<QList<QByteArray>>("descriptions");
    QTest::addColumn<int>("cameraIndex");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("openedIndex");
    // The first node with an accepted description wins, even when a later one would match too.
    QTest::newRow("first accepted node") << QList<QByteArray> { "FT240X USB FIFO", "KELVORANTE" } << 0 << true << 0;
    QTest::newRow("other devices first") << QList<QByteArray> { "USB Serial", "Mouse", "TEINTE DENTAIRE 01" } << 2
                                         << true << 2;
    // A description must match in full: one that is longer or shorter than an accepted name is
    // refused.
    QTest::newRow("longer description refused")
        << QList<QByteArray> { "KELVORANTE 2", "FT240X USB FIFO X" } << 0 << false << -1;
    QTest::newRow("prefix refused") << QList<QByteArray> { "KELVORANT" } << 0 << false << -1;
    QTest::newRow("no device") << QList<QByteArray> {} << -1 << false << -1;
}

void tst_UsbDevice::deviceChoice()
{
    QFETCH(QList<QByteArray>, descriptions);
    QFETCH(int, cameraIndex);
    QFETCH(bool, opens);
    QFETCH(int, openedIndex);
    SimCamera camera;
    camera.descriptions = descriptions;
    camera.cameraIndex = cameraIndex;
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    usb_device usb(nullptr);
    // Created before openDevice so that the messages logged during opening are captured.
    LogCapture log;
    QCOMPARE(usb.openDevice(), opens);
    QCOMPARE(usb.isOpen(), opens);
    if (opens) {
        QCOMPARE(int(usb.getDeviceIndex()), openedIndex);
        // Log texts are matched as the device code writes them, spelling included.
        QVERIFY(log.contains(QStringLiteral("Openned OK")));
    } else {
        QVERIFY(log.contains(QStringLiteral("No Orvel-Tn device foud!")));
        // Nothing can be written without a device.
        const uchar b = GetScreenState;
        QVERIFY(!usb.writeData(&b, 1));
        QVERIFY(camera.writes.isEmpty());
    }
}

void tst_UsbDevice::openSetsTimeoutsAndPurges()
{
    SimCamera camera;
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    usb_device usb(nullptr);
    QVERIFY(usb.openDevice());
    QVERIFY(camera.timeoutsSetSinceOpen);
    // The read time-out set on opening bounds how long a read can block when no reply comes.
    QCOMPARE(camera.readTimeoutMs, quint32(usb_device::FieldTimeoutMs));
    // A second open of a held device fails, as with the real driver.
    usb_device other(nullptr);
    QVERIFY(!other.openDevice());
    // Zero means success here. Closing releases the device, so the second object, refused a moment
    // ago, can now open it.
    QCOMPARE(usb.closeDevice(), 0);
    QVERIFY(!camera.isOpen());
    QVERIFY(other.openDevice());
}

void tst_UsbDevice::writeAfterUnplug()
{
    SimCamera camera;
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    usb_device usb(nullptr);
    QVERIFY(usb.openDevice());
    // Unplugged only after a successful open, so usb still holds the device and finds the loss
    // when it next uses it.
    camera.unplugged = true;
    LogCapture log;
    const uchar b = GetScreenState;
    QVERIFY(!usb.writeData(&b, 1));
    QVERIFY(log.contains(QStringLiteral("is not connected")));
    uchar buffer[4];
    QCOMPARE(usb.readData(buffer, 4), 0);
    QVERIFY(usb.getStatus() != 0);
    // A reply asked of a device that is gone is all zeros, without the wait.
    QCOMPARE(usb.getLabel(), QByteArray(25, '\0'));
    // In label() the same request costs one ReplyWaitMs; here the failed write means there is no
    // reply to wait for.
    QCOMPARE(clock.elapsedMs(), 0);
    QVERIFY(camera.writes.isEmpty());
}

void tst_UsbDevice::versionWithoutDevice()
{
    SimCamera camera;
    camera.descriptions.clear();
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    usb_device usb(nullptr);
    // Without a device both getters return an empty string, send nothing and spend no time
    // waiting.
    QCOMPARE(usb.getVersion(), QString());
    QCOMPARE(usb.getDeviceName(), QString());
    QVERIFY(camera.writes.isEmpty());
    QCOMPARE(clock.elapsedMs(), 0);
}

void tst_UsbDevice::versionAndName()
{
    SimCamera camera;
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    usb_device usb(nullptr);
    // getVersion and getDeviceName open the device themselves and close it again, as the isOpen
    // checks show. Each takes one ReplyWaitMs, hence two in total.
    const QString version = usb.getVersion();
    QCOMPARE(version.size(), 31);
    QCOMPARE(version, QString::fromLatin1(camera.version.left(31)));
    QVERIFY(!camera.isOpen());
    QCOMPARE(usb.getDeviceName(), QStringLiteral("KV2-000000123"));
    QVERIFY(!camera.isOpen());
    QCOMPARE(clock.elapsedMs(), 2 * usb_device::ReplyWaitMs);

    // A shorter version keeps its zero characters up to 31.
    camera.version = "KV 1";
    // Four characters plus 27 zeros make 31, so a caller cannot compare the result directly with
    // the short text.
    QCOMPARE(usb.getVersion(), QStringLiteral("KV 1") + QString(27, QChar(0)));
}

void tst_UsbDevice::label()
{
    SimCamera camera;
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    usb_device usb(nullptr);
    QVERIFY(usb.openDevice());
    // The label always fills its 25-byte field; a shorter one is padded with zeros.
    QCOMPARE(usb.getLabel(), camera.label + QByteArray(25 - camera.label.size(), '\0'));
    QCOMPARE(clock.elapsedMs(), usb_device::ReplyWaitMs);
    // The whole exchange is a single one-byte request, so opening the device sends nothing to the
    // camera.
    QCOMPARE(camera.writes, QList<QByteArray> { QByteArray(".") });
}

void tst_UsbDevice::nameInTwoPieces()
{
    SimCamera camera;
    // With the reply split up, getDeviceName must still gather the whole name and not stop at the
    // first part.
    camera.splitReplies = true;
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    usb_device usb(nullptr);
    QCOMPARE(usb.getDeviceName(), QStringLiteral("KV2-000000123"));
}

void tst_UsbDevice::nameAfterFailedOpenIsEmpty()
{
    SimCamera camera;
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    usb_device holder(nullptr);
    // The holder keeps the device open, so the other object cannot get it, and its later name
    // request must end empty without a byte being sent.
    QVERIFY(holder.openDevice());
    usb_device usb(nullptr);
    QVERIFY(usb.openDevice() == false);
    QCOMPARE(usb.getDeviceName(), QString());
    QVERIFY(!camera.wrote(GetDeviceName));
}

void tst_UsbDevice::homeScreen_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("home");
    QTest::addColumn<int>("boxes");
    QTest::newRow("home") << 0 << false << true << 0;
    QTest::newRow("elsewhere") << 2 << false << false << 1;
    // The state is 0, the value for the home screen, but it never arrives. A missing reply must
    // therefore not be read as zero: the answer is false, and no box is shown.
    QTest::newRow("no reply") << 0 << true << false << 0;
}

void tst_UsbDevice::homeScreen()
{
    QFETCH(int, screen);
    QFETCH(bool, silent);
    QFETCH(bool, home);
    QFETCH(int, boxes);
    SimCamera camera;
    camera.screenState = quint8(screen);
    camera.silent = silent;
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    RecordingPrompter prompter;
    usb_device usb(nullptr);
    // Set before isHomeScreen, which reports a wrong screen through the prompter.
    usb.setPrompter(&prompter);
    QVERIFY(usb.openDevice());
    QCOMPARE(usb.isHomeScreen(), home);
    QCOMPARE(prompter.boxes.size(), boxes);
    // The count was compared just above, and a failed QCOMPARE leaves the function, so the first
    // box exists here.
    if (boxes) {
        QCOMPARE(prompter.boxes[0].title, QStringLiteral("Attention"));
        QCOMPARE(prompter.boxes[0].text,
            QStringLiteral("Opération impossible. Veuillez retourner à l'écran d'accueil du Kelvorante™."));
    }
    // A read that does not come returns at its time-out.
    QVERIFY(clock.elapsedMs() <= usb_device::FieldTimeoutMs);
}

void tst_UsbDevice::newFormat_data()
{
    QTest::addColumn<bool>("newer");
    QTest::newRow("newer camera") << true;
    QTest::newRow("older camera") << false;
}

void tst_UsbDevice::newFormat()
{
    QFETCH(bool, newer);
    SimCamera camera;
    camera.newFormat = newer;
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    usb_device usb(nullptr);
    QVERIFY(usb.openDevice());
    QCOMPARE(usb.isNewKV(), newer);
    // The query is two bytes, the second a zero, so the expected array needs its explicit length.
    QCOMPARE(camera.writes.last(), QByteArray("\x3D\x00", 2));
}

void tst_UsbDevice::shadeGuideUpload()
{
    SimCamera camera;
    ScopedD2xxBackend use(&camera);
    VirtualDeviceClock clock;
    usb_device usb(nullptr);
    shade_guide guide;
    guide.nom = QStringLiteral("Vita classical");
    guide.nbPoudres = 1;
    poudre p;
    p.nom = QStringLiteral("A1");
    guide.poudres.append(p);
    QVERIFY(usb.openDevice());
    QVERIFY(usb.sendShadeGuide(guide, false));
    // The upload is one write with no format query before it: the caller chooses the format
    // through the second argument.
    QCOMPARE(camera.writes.size(), 1);
    // The camera must receive exactly what pack builds, so the layout itself is left to the tests
    // of UsbShadeGuide.
    QCOMPARE(camera.lastShadeGuideBlock, UsbShadeGuide::pack(guide, false));
    camera.unplugged = true;
    QVERIFY(!usb.sendShadeGuide(guide, true));
    // The count stays at 1, showing that the failed upload left no write behind.
    QCOMPARE(camera.writes.size(), 1);
}

// The guiless main runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_UsbDevice)
#include "tst_usbdevice.moc"
