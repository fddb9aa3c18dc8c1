#include "core/config.h"
#include "devices/simcamera.h"
#include "devices/ui/viewer_device.h"
#include "devices/usb_clock.h"
#include "devices/usb_device.h"
#include "devices/viewer_cameras.h"
#include "devices/wifi_device.h"
#include "resources/resources.h"
#include "tests/support/fakewificamera.h"
#include "tests/support/logcapture.h"
#include "tests/support/shownastyped.h"
#include "tests/support/testhome.h"
#include "tools/synthetic/synthetic.h"
#include "widgets/dialogseams.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <functional>

namespace
{

// Runs f on the next modal dialog with this object name, once it shows.
void onDialog(const QString& objectName, std::function<void(QDialog*)> f, int attempts = 200)
{
    // Call this before the click that opens the dialog: the dialog's own event loop is what lets
    // the timer fire. A look is taken every 20 ms; with 200 attempts left at the start that makes
    // 201 looks, about 4 seconds, after which it gives up silently. The copy capture keeps f alive
    // between looks, but whatever f itself captured by reference must still exist when it runs.
    QTimer::singleShot(20, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog && dialog->objectName() == objectName && dialog->isVisible()) {
                // Returning here ends the polling, so f runs at most once. f has to close the
                // dialog, or the click that opened it does not return.
                f(dialog);
                return;
            }
        }
        if (attempts > 0)
            onDialog(objectName, f, attempts - 1);
    });
}

// Does nothing unless KV_SCREENSHOT_DIR is set, so normal runs write no pictures; a failed save
// does not fail the test.
void saveShot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name);
}

// The cast gives null unless the picker's top layout is a grid, and wifiCamerasFillTheGrid reads
// positions straight from the result.
QGridLayout* gridOf(QDialog& picker)
{
    return qobject_cast<QGridLayout*>(picker.layout());
}

} // namespace

// The camera picker: the USB camera's button from its label, the Wi-Fi
// cameras' buttons, the clean-up on close and the shade-guide mode.
class tst_ViewerDevice : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once, then init and cleanup around every row of every test. A slot
    // ending in _data fills the rows of the slot with the same name without the suffix.
    void initTestCase();
    void init();
    void cleanup();

    void usbLabel_data();
    void usbLabel();
    void noCameraKeepsPlaceholder_data();
    void noCameraKeepsPlaceholder();
    void noCameraTextFits_data();
    void noCameraTextFits();
    void usbCameraReplacesPlaceholder();
    void wifiCamerasFillTheGrid();
    void closingForgetsFoundCameras();
    void wifiClickRunsTheTransfer();
    void shadeGuideMode_data();
    void shadeGuideMode();
    void wifiNamesShownAsTyped_data();
    void wifiNamesShownAsTyped();
    void guideNamesShownAsTyped_data();
    void guideNamesShownAsTyped();

private:
    // Declared in the order they are built, since later ones depend on earlier ones. They are
    // rebuilt for each row so that a label, an unplugged flag or a found camera does not leak into
    // the next one.
    QScopedPointer<SimCamera> sim;
    QScopedPointer<ScopedD2xxBackend> backend;
    QScopedPointer<VirtualDeviceClock> clock;
    QScopedPointer<usb_device> usb;
    QScopedPointer<wifi_device> wifi;
    QScopedPointer<FakeWifiCamera> camera;
    // Lives as long as the test object, because ShadeGuideBaseDir points to it between tests; its
    // destructor deletes the folder.
    QTemporaryDir guides;
};

void tst_ViewerDevice::initTestCase()
{
    TestHome::setUp();
    kvInitResources();
    // The picker's shade-guide mode loads the guides of shade_data or shade_data_old
    // under the guide folder of the settings.
    QVERIFY(guides.isValid());
    // The two guides differ in their number of shades, 19 in the newer and 16 in the older.
    // shadeGuideMode relies on this to tell which folder was read.
    synth::Guide newer = synth::vitaClassicalGuide(true);
    synth::Guide older = synth::vitaClassicalGuide(false);
    QVERIFY(QDir().mkpath(guides.filePath("shade_data")) && QDir().mkpath(guides.filePath("shade_data_old")));
    QVERIFY(newer.write(guides.filePath("shade_data/Vita_classical.shade_NORVA")));
    QVERIFY(older.write(guides.filePath("shade_data_old/Vita_classical.shade_NORVA")));
    KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
}

void tst_ViewerDevice::init()
{
    // Comes first, so the loopback settings are in place before wifi_device is built; the ports it
    // returns go to the fake camera, so both ends agree on them.
    const FakeWifiCamera::Ports ports = FakeWifiCamera::useLoopbackSettings();
    sim.reset(new SimCamera);
    // The backend gets a bare pointer to the simulator, so the simulator must be built before it
    // and outlive it.
    backend.reset(new ScopedD2xxBackend(sim.data()));
    clock.reset(new VirtualDeviceClock);
    usb.reset(new usb_device(nullptr));
    wifi.reset(new wifi_device(nullptr));
    // A failed check in init makes QtTest skip the test row, so no picker is tested without a
    // listening server.
    QVERIFY(wifi->isServerListening());
    wifi->setWaitLimits(1000, 1000);
    camera.reset(new FakeWifiCamera(ports.command, ports.reply, ports.data));
}

void tst_ViewerDevice::cleanup()
{
    // Reverse order of init: the devices go before the clock and backend, and the simulator goes
    // last because the backend points to it. QtTest calls this after a failed row too.
    camera.reset();
    wifi.reset();
    usb.reset();
    clock.reset();
    backend.reset();
    sim.reset();
}

void tst_ViewerDevice::usbLabel_data()
{
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QString>("text");
    // The explicit size keeps the trailing zeros in the array: 15 characters of text and 3 zeros
    // make 18. Without it the label would end at the first zero.
    QTest::newRow("digits, letters, blanks") << QByteArray("KV 2 Cabinet 12\0\0\0", 18) << "KV 2 Cabinet 12";
    QTest::newRow("zeros inside are dropped") << QByteArray("AB\0CD", 5) << "ABCD";
    // One character that is not accepted discards the whole label for the default text; it is not
    // just left out, as a zero byte is.
    QTest::newRow("tilde") << QByteArray("KV~1") << "Kelvorante™ USB";
    QTest::newRow("control byte") << QByteArray("KV\x01") << "Kelvorante™ USB";
    // Once the zeros are dropped nothing is left, and an empty label also gives the default text.
    QTest::newRow("all zero") << QByteArray(25, '\0') << "Kelvorante™ USB";
    // Blanks count as a label: they are neither trimmed nor replaced by the default text.
    QTest::newRow("blanks only") << QByteArray("   ") << "   ";
}

void tst_ViewerDevice::usbLabel()
{
    QFETCH(QByteArray, label);
    QFETCH(QString, text);
    QCOMPARE(CameraPicker::usbButtonText(label), text);
}

void tst_ViewerDevice::noCameraKeepsPlaceholder_data()
{
    QTest::addColumn<bool>("usbOnly");
    QTest::addColumn<QString>("text");
    // Wi-Fi discovery goes on while the picker is open.
    QTest::newRow("USB and Wi-Fi") << false << "Recherche d'appareil(s) Kelvorante™ …";
    // The USB camera is looked for once: the search has ended.
    QTest::newRow("USB only")
        << true
        << "Aucun appareil Kelvorante™ n'est branché en USB.\nBranchez l'appareil, allumez-le,\npuis rouvrez "
           "cette fenêtre.";
}

void tst_ViewerDevice::noCameraKeepsPlaceholder()
{
    QFETCH(bool, usbOnly);
    QFETCH(QString, text);
    // Must be set before the picker is constructed, as the constructor already looks for the USB
    // camera.
    sim->unplugged = true;
    viewer_device picker(usb.data(), wifi.data(), 0, 1, 1, "Cabinet", 11, false, usbOnly);
    // No event loop is run by the test between construction and these checks, so an answer from
    // the fake Wi-Fi camera does not get in the way when usbOnly is false.
    QCOMPARE(picker.buttons().size(), 1);
    QCOMPARE(picker.buttons().first()->objectName(), QStringLiteral("default"));
    QVERIFY(!picker.buttons().first()->isEnabled());
    QCOMPARE(picker.buttons().first()->text(), text);
    QCOMPARE(picker.windowTitle(), QStringLiteral("Machine(s) Kelvorante™ disponible(s)"));
    saveShot(&picker, QStringLiteral("nocamera-%1.png").arg(usbOnly ? "usb" : "all"));
}

void tst_ViewerDevice::noCameraTextFits_data()
{
    QTest::addColumn<bool>("usbOnly");
    QTest::addColumn<QString>("language");
    // Two languages times two modes give four rows; addRow formats the row name in the manner of
    // printf.
    for (const char* language : { "fr", "en" }) {
        QTest::addRow("USB only, %s", language) << true << QString::fromLatin1(language);
        QTest::addRow("USB and Wi-Fi, %s", language) << false << QString::fromLatin1(language);
    }
}

// The placeholder's text shows whole, in every language: no letter is cut at
// either end, and the picker holds the placeholder whole.
void tst_ViewerDevice::noCameraTextFits()
{
    QFETCH(bool, usbOnly);
    QFETCH(QString, language);
    QTranslator translator;
    // French is the language of the source texts, so only the other languages need a catalogue. It
    // is installed before the picker is built because the texts are translated during
    // construction.
    if (language != QLatin1String("fr")) {
        QVERIFY(translator.load(QStringLiteral(KV_LANG_DIR "/%1.qm").arg(language)));
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }
    // Also runs when a check below returns early. Declared after the translator and before the
    // picker, it takes effect once the picker is destroyed and while the translator still exists.
    const auto removeTranslator = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
    sim->unplugged = true;
    viewer_device picker(usb.data(), wifi.data(), 0, 1, 1, "Cabinet", 11, false, usbOnly);
    picker.show();
    // Widget sizes count only after the layout has run for the shown window. Waiting also runs the
    // event loop, so Wi-Fi answers can arrive; hence the check below that the first button is
    // still the placeholder.
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QToolButton* placeholder = picker.buttons().first();
    QCOMPARE(placeholder->objectName(), QStringLiteral("default"));
    // Both French texts contain "appareil", so finding it here would mean the catalogue had not
    // been applied and the French size was being measured again.
    if (language != QLatin1String("fr"))
        QVERIFY2(!placeholder->text().contains(QStringLiteral("appareil")), qPrintable(placeholder->text()));
    // This measures the bare text, line breaks included, while sizeHint is what the button itself
    // asks for. The button has to be large enough for both.
    const QSize text = placeholder->fontMetrics().size(Qt::TextShowMnemonic, placeholder->text());
    const QSize needed = placeholder->sizeHint();
    QVERIFY2(placeholder->width() >= needed.width() && placeholder->width() >= text.width(),
        qPrintable(QStringLiteral("width %1, text %2, needed %3")
                       .arg(placeholder->width())
                       .arg(text.width())
                       .arg(needed.width())));
    QVERIFY2(placeholder->height() >= needed.height() && placeholder->height() >= text.height(),
        qPrintable(QStringLiteral("height %1, text %2, needed %3")
                       .arg(placeholder->height())
                       .arg(text.height())
                       .arg(needed.height())));
    // The placeholder is laid out directly in the picker, so its geometry is already in the
    // picker's coordinates.
    QVERIFY(picker.rect().contains(placeholder->geometry()));
    saveShot(&picker, QStringLiteral("nocamera-fits-%1-%2.png").arg(usbOnly ? "usb" : "all", language));
}

void tst_ViewerDevice::usbCameraReplacesPlaceholder()
{
    sim->label = QByteArrayLiteral("Fauteuil 2");
    viewer_device picker(usb.data(), wifi.data(), 0, 1, 1, "Cabinet", 11, false, true);
    QCOMPARE(picker.buttons().size(), 1);
    QCOMPARE(picker.buttons().first()->text(), QStringLiteral("Fauteuil 2"));
    QVERIFY(!picker.buttons().first()->isCheckable());
    // Shows that the text came from asking the camera for its label.
    QVERIFY(sim->wrote(GetLabel));
}

void tst_ViewerDevice::wifiCamerasFillTheGrid()
{
    viewer_device picker(usb.data(), wifi.data(), 0, 1, 1, "Cabinet", 11, false, false);
    // The camera on loopback answers the picker's discovery.
    QTRY_COMPARE(picker.buttons().size(), 2);
    for (int i = 2; i <= 5; ++i)
        picker.deviceDiscoverResponse(QStringLiteral("127.0.0.%1;Cam%1$SN%1;x").arg(i));
    QCOMPARE(picker.buttons().size(), 6);
    const QToolButton* first = picker.buttons().at(1);
    // The button shows only the part between the first ";" and the "$"; the whole reply is kept as
    // its object name.
    QCOMPARE(first->text(), QStringLiteral("Cam1"));
    QCOMPARE(first->objectName(), QStringLiteral("127.0.0.1;Cam1$SN;x"));
    QVERIFY(first->isCheckable());
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    // The fifth button (the fourth Wi-Fi camera) starts the second row.
    gridOf(picker)->getItemPosition(
        gridOf(picker)->indexOf(picker.buttons().at(4)), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(row, 1);
    QCOMPARE(column, 0);
    // With four buttons to a row, index 4 lands at row 1, column 0 and index 5 at row 1, column 1.
    gridOf(picker)->getItemPosition(
        gridOf(picker)->indexOf(picker.buttons().at(5)), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(row, 1);
    QCOMPARE(column, 1);
    QCOMPARE(picker.minimumWidth(), 640);
    QCOMPARE(picker.minimumHeight(), 220);
    picker.show();
    QTest::qWait(50);
    saveShot(&picker, QStringLiteral("camera_picker.png"));
}

void tst_ViewerDevice::closingForgetsFoundCameras()
{
    {
        // The inner block exists to destroy the picker: wifi outlives it, so the list of found
        // cameras must be emptied by the picker's end and not by the end of the device.
        viewer_device picker(usb.data(), wifi.data(), 0, 1, 1, "Cabinet", 11, false, false);
        QTRY_COMPARE(wifi->foundDevices.size(), 2);
    }
    QVERIFY(wifi->foundDevices.isEmpty());
    // The signal no longer reaches a picker that is gone; a new one sees the camera again.
    viewer_device again(usb.data(), wifi.data(), 0, 1, 1, "Cabinet", 11, false, false);
    QTRY_COMPARE(again.buttons().size(), 2);
}

void tst_ViewerDevice::wifiClickRunsTheTransfer()
{
    viewer_device picker(usb.data(), wifi.data(), 0, 1, 1, "Cabinet", 11, false, false);
    QTRY_COMPARE(picker.buttons().size(), 2);
    QSignalSpy finished(&picker, &QDialog::accepted);
    // Drops the commands received during discovery, so that the check below sees only what the
    // click caused.
    camera->clearCommands();
    picker.buttons().at(1)->click();
    // Checked without waiting: the click returns only after the transfer has ended and the dialog
    // was accepted.
    QCOMPARE(finished.size(), 1);
    QVERIFY(camera->commands().contains(QStringLiteral("Kelvorante GetInfosFiches;Cam1$SN")));
}

void tst_ViewerDevice::shadeGuideMode_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<int>("shades");
    // The expected count tells which folder was used: 19 shades for shade_data, 16 for
    // shade_data_old. In the last row the dialog is confirmed with no guide checked.
    QTest::newRow("newer camera, guide chosen") << true << true << 19;
    QTest::newRow("older camera, guide chosen") << false << true << 16;
    QTest::newRow("nothing chosen") << true << false << 19;
}

void tst_ViewerDevice::shadeGuideMode()
{
    QFETCH(bool, newFormat);
    QFETCH(bool, choose);
    QFETCH(int, shades);
    sim->newFormat = newFormat;
    viewer_device picker(usb.data(), wifi.data(), 0, 1, 1, "Cabinet", 11, false, true);
    // A non-empty list is what turns the picker to shade-guide mode; one default entry is enough.
    picker.shadeGuides.append(shade_guide());
    // A camera answering discovery adds no button in this mode.
    wifi->startScanDevices();
    // A fixed wait, since there is no event to wait for when the expected result is that nothing
    // is added.
    QTest::qWait(200);
    QCOMPARE(picker.buttons().size(), 1);

    DialogAnswers answers;
    LogCapture log;
    QString description;
    // Armed before the click on the USB button, which blocks until this function presses
    // "configurer". Capturing locals by reference is fine here because they outlive that click.
    onDialog(QStringLiteral("teintierDialog"), [&](QDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choix du teintier"));
        const auto choices = dialog->findChildren<QCommandLinkButton*>();
        // Two guide files were written but one choice is offered: only the folder matching the
        // camera's format is read.
        QCOMPARE(choices.size(), 1);
        description = choices.first()->description();
        if (choose)
            choices.first()->setChecked(true);
        saveShot(dialog, QStringLiteral("choix_du_teintier.png"));
        dialog->findChild<QPushButton*>(QStringLiteral("configurer"))->click();
    });
    picker.buttons().first()->click();

    QVERIFY(log.contains(newFormat ? QStringLiteral("isNewKV : true") : QStringLiteral("isNewKV : false")));
    QVERIFY(description.contains(QStringLiteral("Teintes : %1").arg(shades)));
    // Without a choice nothing is written to the camera and no message box appears; with one, a
    // block is sent and a single box confirms it.
    QCOMPARE(sim->lastShadeGuideBlock.isEmpty(), !choose);
    QCOMPARE(answers.boxes.size(), choose ? 1 : 0);
    if (choose) {
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Modification teintier"));
        QVERIFY(answers.boxes.first().text.contains(QStringLiteral("modifié avec succès")));
    }
    // The USB connection must be closed again on both roads, with or without a write.
    QVERIFY(!sim->isOpen());
}

// Any device of the network can announce a name: with markup or an "&" its
// button draws it as typed and takes no Alt shortcut from it.
void tst_ViewerDevice::wifiNamesShownAsTyped_data()
{
    markupNameRows();
}

void tst_ViewerDevice::wifiNamesShownAsTyped()
{
    QFETCH(QString, name);
    // Without a USB camera the picker starts with the placeholder. The announced camera takes its
    // place, which is why the count below is 1 and not 2.
    sim->unplugged = true;
    viewer_device picker(usb.data(), wifi.data(), 0, 1, 1, "Cabinet", 11, false, true);
    // Calling the slot directly needs no network and works although the picker was built for USB
    // only.
    picker.deviceDiscoverResponse(QStringLiteral("127.0.0.2;") + name + QStringLiteral("$SN2"));
    QCOMPARE(picker.buttons().size(), 1);
    // A ";" ends the name in the camera's reply.
    const QString announced = name.section(QLatin1Char(';'), 0, 0);
    // For a name such as "a;b" the button is expected to show only "a".
    const QString text = picker.buttons().first()->text();
    QVERIFY2(shownOnButtonAsTyped(text, announced), qPrintable(text));
}

void tst_ViewerDevice::guideNamesShownAsTyped_data()
{
    markupNameRows();
}

// A guide's name and maker come from its file: its choice in "Choix du
// teintier" draws them as typed.
void tst_ViewerDevice::guideNamesShownAsTyped()
{
    QFETCH(QString, name);
    QTemporaryDir named;
    synth::Guide guide = synth::vitaClassicalGuide(true);
    // Both fields get the same text, so the choice's title and its maker line are each tested with
    // it.
    guide.nom = name;
    guide.libelle = name;
    QVERIFY(QDir().mkpath(named.filePath("shade_data")));
    // Written under shade_data only, so the test counts on a fresh simulator being a camera of the
    // newer format.
    QVERIFY(guide.write(named.filePath("shade_data/named.shade_NORVA")));
    KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, named.path());
    viewer_device picker(usb.data(), wifi.data(), 0, 1, 1, "Cabinet", 11, false, true);
    picker.shadeGuides.append(shade_guide());
    QStringList texts;
    QStringList descriptions;
    onDialog(QStringLiteral("teintierDialog"), [&](QDialog* dialog) {
        for (const QCommandLinkButton* choice : dialog->findChildren<QCommandLinkButton*>()) {
            // Copied while the dialog is open, as its buttons are not to be used after it has
            // closed.
            texts << choice->text();
            descriptions << choice->description();
        }
        // Rejecting closes the dialog without choosing a guide; only the texts matter here.
        dialog->reject();
    });
    picker.buttons().first()->click();
    // Put back before the checks, because a failed check returns at once and the setting would
    // then keep pointing to a folder deleted with named.
    KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
    QCOMPARE(texts.size(), 1);
    QVERIFY2(shownOnButtonAsTyped(texts.first(), name), qPrintable(texts.first()));
    // The maker is the first line of the description, so the rest, such as the count of shades, is
    // cut off before comparing.
    const QString shownMaker = descriptions.first().section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(shownInDescriptionAsTyped(shownMaker, QStringLiteral("Fabricant : ") + name), qPrintable(shownMaker));
}

int main(int argc, char** argv)
{
    // Widgets need a QApplication, which must exist before the first one and outlive them all; the
    // test object is declared after it and so destroyed first.
    QApplication app(argc, argv);
    tst_ViewerDevice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewer_device.moc"
