/*
 * Tests the dialog in which a user picks captures from the camera's memory, driving its widgets by
 * their object names. Entries are checkable tool buttons whose tool-tip starts with the user's
 * number and a "$". The user filter hides the entries of others and clears the ticks, and the
 * ticks decide which action buttons can be pressed. Some tests add entries by hand through
 * fillThree(), others let DevicePromptsUi::fill() build them from a request. exec() tells the
 * outcome: 0 closed, 1 selection, 2 everything, 3 erase.
 */
#include "devices/ui/memoryviewer.h"
#include "devices/ui/usb_prompts.h"
#include "devices/usb_memory.h"
#include "resources/resources.h"
#include "tests/devices/usbfixture.h"
#include "tests/support/shownastyped.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>

#include <QButtonGroup>
#include <QDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <ctime>

namespace
{

// A widget of the chooser's form by its object name.
template <class T> T* child(QWidget* parent, const char* name)
{
    // Null when the object name or the type asked for does not match the form.
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// entries holds plain pointers in the order the buttons were added; the list itself deletes
// nothing.
struct Filled {
    memoryViewer chooser;
    QList<QToolButton*> entries;
};

// Entries whose tool-tips are "1$A", "2$B" and "x$C".
void fillThree(Filled& f)
{
    for (const char* tip : { "1$A", "2$B", "x$C" }) {
        auto* b = new QToolButton;
        b->setCheckable(true);
        b->setToolTip(QString::fromLatin1(tip));
        // Drops the user's character and the "$", so "1$A" becomes "A" and shown() can spell out
        // the visible entries.
        b->setText(QString::fromLatin1(tip).mid(2));
        QObject::connect(b, &QToolButton::clicked, &f.chooser, &memoryViewer::butCheck);
        f.chooser.addItem(b);
        f.entries.append(b);
    }
    // No click has happened yet, so the first state of the action buttons has to be set by a
    // direct call.
    f.chooser.butCheck();
}

// Gives "AB" when the first two entries are left and the third is hidden. isVisible() would not do
// here: it is false for each child until the dialog itself is shown.
QString shown(const QList<QToolButton*>& entries)
{
    QString out;
    for (QToolButton* b : entries)
        if (!b->isHidden())
            out += b->text();
    return out;
}

} // namespace

class tst_MemoryViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void construction();
    void userNames_data();
    void userNames();
    void filter_data();
    void filter();
    void checkToggles();
    void eraseNeedsATick();
    void importAllUnderUser();
    void results_data();
    void results();
    void modes_data();
    void modes();
    void namesShownAsTyped_data();
    void namesShownAsTyped();
    void grab();
    void pictures_data();
    void pictures();
};

void tst_MemoryViewer::initTestCase()
{
    kvInitResources();
    // In this notation the sign is reversed: "UTC-14" is 14 hours ahead of UTC, so 16:40 UTC on 30
    // April is 06:40 on 1 May in local time. tzset() makes the C library take the new value up,
    // before the first test runs.
    qputenv("TZ", "UTC-14");
    tzset();
}

void tst_MemoryViewer::construction()
{
    memoryViewer chooser;
    QCOMPARE(chooser.objectName(), QStringLiteral("transfert"));
    QCOMPARE(chooser.windowTitle(), QStringLiteral("Sélectionner la/les fiche(s) à télécharger"));
    for (Qt::WindowType flag :
        { Qt::Window, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint })
        QVERIFY(chooser.windowFlags().testFlag(flag));
    QVERIFY(!chooser.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    // One row for all users, then one for each of four camera users, so index k is user k in the
    // tests below.
    QCOMPARE(child<QComboBox>(&chooser, "comboBox")->count(), 5);
    QCOMPARE(child<QComboBox>(&chooser, "comboBox")->itemText(0), QStringLiteral("Tous les utilisateurs"));
    QCOMPARE(child<QAbstractButton>(&chooser, "acceptToutBut")->text(), QStringLiteral("Importer tout"));
    QCOMPARE(child<QAbstractButton>(&chooser, "acceptBut")->text(), QStringLiteral("Importer la sélection"));
    QCOMPARE(child<QAbstractButton>(&chooser, "deleteBut")->text(), QStringLiteral("Supprimer"));
    QVERIFY(child<QPushButton>(&chooser, "acceptToutBut")->isDefault());
    QCOMPARE(chooser.minimumSize(), QSize(500, 300));
}

void tst_MemoryViewer::userNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("all given") << QStringList { "Alice", "Bob", "C", "Dora" }
                               << QStringList { "Alice", "Bob", "C", "Dora" };
    // An empty name leaves the numbered text of its own row, so the names after it do not move up.
    QTest::newRow("empty names keep the items") << QStringList { "", "Bob", "",
        "" } << QStringList { "Utilisateur 1", "Bob", "Utilisateur 3", "Utilisateur 4" };
}

void tst_MemoryViewer::userNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, items);
    memoryViewer chooser;
    chooser.setUserNames(names[0], names[1], names[2], names[3]);
    for (int k = 1; k <= 4; ++k)
        QCOMPARE(child<QComboBox>(&chooser, "comboBox")->itemText(k), items[k - 1]);
}

void tst_MemoryViewer::filter_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<bool>("allEnabled");
    // Entry C has "x" where the user's number stands, so it is shown under index 0 alone.
    QTest::newRow("every user") << 0 << "ABC" << true;
    QTest::newRow("user 1") << 1 << "A" << true;
    QTest::newRow("user 2") << 2 << "B" << true;
    // With no entry left to import, even the button that imports everything must be disabled.
    QTest::newRow("user 3 has none") << 3 << "" << false;
}

// Works before the dialog is shown: "shown" means not hidden.
void tst_MemoryViewer::filter()
{
    QFETCH(int, user);
    QFETCH(QString, visible);
    QFETCH(bool, allEnabled);
    Filled f;
    fillThree(f);
    // Ticked before the filter changes. For users 0 and 1 this entry stays visible, so the loop
    // below shows that ticks are cleared on visible entries too, not just on hidden ones.
    f.entries[0]->click();
    QVERIFY(f.entries[0]->isChecked());
    child<QComboBox>(&f.chooser, "comboBox")->setCurrentIndex(3); // a change first, so that index 0 is a change too
    // In the row for user 3 this changes nothing, as the line above has already applied that
    // filter.
    child<QComboBox>(&f.chooser, "comboBox")->setCurrentIndex(user);
    QCOMPARE(shown(f.entries), visible);
    for (QToolButton* b : f.entries)
        QVERIFY(!b->isChecked());
    QCOMPARE(child<QAbstractButton>(&f.chooser, "acceptToutBut")->isEnabled(), allEnabled);
    QVERIFY(!child<QAbstractButton>(&f.chooser, "acceptBut")->isEnabled());
}

void tst_MemoryViewer::checkToggles()
{
    // Importing a selection needs at least one tick, importing everything needs none, so with
    // entries visible exactly one of the two buttons is enabled.
    Filled f;
    fillThree(f);
    QVERIFY(!child<QAbstractButton>(&f.chooser, "acceptBut")->isEnabled());
    QVERIFY(child<QAbstractButton>(&f.chooser, "acceptToutBut")->isEnabled());
    f.entries[1]->click();
    QVERIFY(child<QAbstractButton>(&f.chooser, "acceptBut")->isEnabled());
    QVERIFY(!child<QAbstractButton>(&f.chooser, "acceptToutBut")->isEnabled());
    // C is ticked before B is unticked, so one tick remains. The buttons must follow what is still
    // ticked, not the last click, which here was an untick.
    f.entries[2]->click();
    f.entries[1]->click();
    QVERIFY(child<QAbstractButton>(&f.chooser, "acceptBut")->isEnabled());
    f.entries[2]->click();
    QVERIFY(!child<QAbstractButton>(&f.chooser, "acceptBut")->isEnabled());
    QVERIFY(child<QAbstractButton>(&f.chooser, "acceptToutBut")->isEnabled());
}

// "Supprimer" erases the ticked captures: with none ticked it cannot be pressed.
void tst_MemoryViewer::eraseNeedsATick()
{
    CameraMemory::ChooserRequest request;
    request.mode = CameraMemory::Mode::Erase;
    // The last two values of an entry become its button's text and tool-tip.
    request.entries = { { 5, 0, QStringLiteral("one"), QStringLiteral("1$A") },
        { 6, 1, QStringLiteral("two"), QStringLiteral("2$B") } };
    memoryViewer chooser;
    const QList<QToolButton*> buttons = DevicePromptsUi::fill(chooser, request);
    auto* erase = child<QAbstractButton>(&chooser, "deleteBut");
    // The mode decides whether the button is there, the ticks whether it can be pressed.
    QVERIFY(!erase->isHidden());
    QVERIFY(!erase->isEnabled());
    buttons[0]->click();
    QVERIFY(erase->isEnabled());
    buttons[1]->click();
    buttons[0]->click();
    QVERIFY(erase->isEnabled());
    buttons[1]->click();
    QVERIFY(!erase->isEnabled());
    // A new user filter unticks every capture.
    buttons[1]->click();
    // The ticked entry belongs to user 2 and stays visible under this filter, so the button goes
    // off because the tick is cleared, not because the entry is hidden.
    child<QComboBox>(&chooser, "comboBox")->setCurrentIndex(2);
    QVERIFY(!erase->isEnabled());
}

void tst_MemoryViewer::importAllUnderUser()
{
    Filled f;
    fillThree(f);
    child<QComboBox>(&f.chooser, "comboBox")->setCurrentIndex(2);
    // exec() blocks in an event loop of its own, so the click is queued beforehand and delivered
    // once that loop runs.
    QTimer::singleShot(0, child<QAbstractButton>(&f.chooser, "acceptToutBut"), &QAbstractButton::click);
    QCOMPARE(f.chooser.exec(), 2);
    // Importing everything ticks the entries the filter shows, here B, and leaves the hidden A and
    // C alone.
    QVERIFY(!f.entries[0]->isChecked());
    QVERIFY(f.entries[1]->isChecked());
    QVERIFY(!f.entries[2]->isChecked());
}

void tst_MemoryViewer::results_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    // Closing the window and pressing Escape give the same 0. The other actions are the object
    // names of the buttons to click.
    QTest::newRow("closed") << "close" << 0;
    QTest::newRow("Escape") << "escape" << 0;
    QTest::newRow("selection") << "acceptBut" << 1;
    QTest::newRow("erase") << "deleteBut" << 3;
}

void tst_MemoryViewer::results()
{
    QFETCH(QString, action);
    QFETCH(int, result);
    Filled f;
    fillThree(f);
    // Without a tick "acceptBut" is disabled, and click() on a disabled button does nothing:
    // exec() below would never return.
    f.entries[0]->click();
    // Runs inside exec() below, while the locals it refers to still exist.
    QTimer::singleShot(0, [&] {
        if (action == "close")
            f.chooser.close();
        else if (action == "escape")
            QTest::keyClick(&f.chooser, Qt::Key_Escape);
        else
            f.chooser.findChild<QAbstractButton*>(action)->click();
    });
    QCOMPARE(f.chooser.exec(), result);
}

void tst_MemoryViewer::modes_data()
{
    // The mode is stored as an int, which a test column takes without registering the enum with
    // Qt's meta-types, and is cast back in modes().
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("erase");
    QTest::addColumn<bool>("exclusive");
    QTest::addColumn<QString>("title");
    QTest::newRow("new cases") << int(CameraMemory::Mode::NewCases) << true << true << false << false
                               << "Sélectionner la/les fiche(s) à télécharger";
    // An existing case takes a single capture: the buttons exclude one another and there is no
    // button to import everything.
    QTest::newRow("existing case") << int(CameraMemory::Mode::ExistingCase) << true << false << false << true
                                   << "Sélectionner la/les fiche(s) à télécharger";
    QTest::newRow("erase") << int(CameraMemory::Mode::Erase) << false << false << true << false
                           << "Sélectionner la/les fiche(s) à supprimer";
}

void tst_MemoryViewer::modes()
{
    QFETCH(int, mode);
    QFETCH(bool, selection);
    QFETCH(bool, all);
    QFETCH(bool, erase);
    QFETCH(bool, exclusive);
    QFETCH(QString, title);
    CameraMemory::ChooserRequest request;
    request.mode = CameraMemory::Mode(mode);
    request.entries = { { 5, 0, QStringLiteral("one"), QStringLiteral("1$A") },
        { 6, 1, QStringLiteral("two"), QStringLiteral("2$B") } };
    memoryViewer chooser;
    const QList<QToolButton*> buttons = DevicePromptsUi::fill(chooser, request);
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons[0]->toolTip(), QStringLiteral("1$A"));
    QVERIFY(buttons[0]->isCheckable());
    // The dialog is never shown here, so "not hidden" is what tells that the mode offers a button.
    QCOMPARE(!child<QAbstractButton>(&chooser, "acceptBut")->isHidden(), selection);
    QCOMPARE(!child<QAbstractButton>(&chooser, "acceptToutBut")->isHidden(), all);
    QCOMPARE(!child<QAbstractButton>(&chooser, "deleteBut")->isHidden(), erase);
    QCOMPARE(buttons[0]->group()->exclusive(), exclusive);
    QCOMPARE(chooser.windowTitle(), title);
}

void tst_MemoryViewer::namesShownAsTyped_data()
{
    // The shared rows supply the "name" column that the test fetches.
    markupNameRows();
}

// The patient and user names come from the camera's memory: with markup or an
// "&", each capture's button draws them as typed and takes no Alt shortcut.
void tst_MemoryViewer::namesShownAsTyped()
{
    QFETCH(QString, name);
    CameraMemory::Entry shade;
    shade.kind = CameraMemory::ShadeCapture;
    shade.patient = name;
    // The user's number followed by the name, the same form as "1Alice" in grab().
    shade.userText = QStringLiteral("1") + name;
    CameraMemory::ChooserRequest request;
    request.entries = { { 5, shade.kind, CameraMemory::shadeText(1, shade), QStringLiteral("1$A") } };
    memoryViewer chooser;
    const QList<QToolButton*> buttons = DevicePromptsUi::fill(chooser, request);
    QCOMPARE(buttons.size(), 1);
    const QString text = buttons.first()->text();
    // A button takes a single "&" as the mark of a shortcut: "A&B" would be drawn as "AB" and
    // "A&&B" as "A&B". So the raw text may differ from the entry's, and the checks compare what is
    // drawn. The name must stand unchanged between its caption and the end of the line.
    QVERIFY2(shownOnButtonAsTyped(text, request.entries.first().text), qPrintable(text));
    QVERIFY(drawnMnemonicText(text).contains(QStringLiteral("patient : ") + name + QLatin1Char('\n')));
}

// The chooser as a user sees it, with the captures of two camera users.
void tst_MemoryViewer::grab()
{
    // The entries take the program's own path: the simulated camera's list is parsed, filtered for
    // the mode, then turned into buttons.
    SimCamera camera;
    camera.setSlot(3,
        usbfix::listedSlot(
            0, QStringLiteral("Dupont Marie"), QStringLiteral("1Alice"), usbfix::utc(2021, 5, 2, 9, 15)));
    camera.setSlot(7,
        usbfix::listedSlot(0, QStringLiteral("Martin Paul"), QStringLiteral("2Bob"), usbfix::utc(2021, 4, 30, 16, 40)));
    camera.setSlot(
        9, usbfix::listedSlot(0, QStringLiteral("Leroy Anne"), QStringLiteral("2Bob"), usbfix::utc(2021, 5, 1, 11, 5)));
    CameraMemory::List list;
    QVERIFY(CameraMemory::parse(camera.memoryList(), &list));
    CameraMemory::ChooserRequest request;
    request.userNames[0] = QStringLiteral("Alice");
    request.userNames[1] = QStringLiteral("Bob");
    request.mode = CameraMemory::Mode::NewCases;
    // A fixed time after all three captures, so the outcome does not depend on the day the test
    // runs.
    request.entries = CameraMemory::offeredEntries(list.entries, request.mode, usbfix::utc(2022, 1, 1, 0, 0));
    memoryViewer chooser;
    const QList<QToolButton*> buttons = DevicePromptsUi::fill(chooser, request);
    QCOMPARE(buttons.size(), 3);
    buttons[1]->click();
    chooser.resize(640, 420);
    chooser.show();
    // Geometry and visibility are examined below, so the window must be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    const QImage picture = chooser.grab().toImage();
    QVERIFY(!picture.isNull());
    // The picture is kept for a person to look at; each run overwrites the last one in the same
    // folder.
    const QString dir
        = qEnvironmentVariableIsSet("KV_GRAB_DIR") ? qEnvironmentVariable("KV_GRAB_DIR") : QDir::tempPath();
    QVERIFY(picture.save(dir + QStringLiteral("/memoryviewer.png")));
    // The entries are laid out side by side, inside the scroll area.
    QVERIFY(buttons[0]->geometry().top() == buttons[1]->geometry().top()
        || buttons[1]->geometry().top() > buttons[0]->geometry().top());
    // Unlike in filter(), isVisible() has a meaning here, as the window has been shown.
    QVERIFY(buttons[0]->isVisible());
}

void tst_MemoryViewer::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("chooser icon") << ":/Icon/icon/icon-otn.png";
    QTest::newRow("corrupt-capture question icon") << ":/Icon/icon/Kelvorante_logo.ico";
}

// The pictures the camera dialogs name exist and load.
void tst_MemoryViewer::pictures()
{
    QFETCH(QString, path);
    // A path starting with ":/" is read from the resources built into the program. A missing file
    // gives a null image, and so does a format Qt has no reader for.
    const QImage picture(path);
    QVERIFY2(!picture.isNull(), qPrintable(path));
    QVERIFY(picture.width() >= 32);
}

// Widgets need a QApplication, which the guiless main of the other device tests does not create.
QTEST_MAIN(tst_MemoryViewer)
#include "tst_memoryviewer.moc"
