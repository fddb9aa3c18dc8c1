// The settings dialog against the test database server: the tabs it fills,
// Valider and its refusals, the archive folder, account deletion, the
// preferences tab and the camera's firmware line from the simulated camera.
#include "core/config.h"
#include "core/constants.h"
#include "devices/simcamera.h"
#include "devices/usb_clock.h"
#include "devices/usb_device.h"
#include "settings/preferencesrecord.h"
#include "settings/ui/parametresdialog.h"
#include "tests/settings/settingsfixture.h"
#include "tests/support/shownastyped.h"
#include "widgets/dialogseams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace
{
// Reads one value as text from the local database. The first argument of adminValue() picks the
// side: false for local, true for the cloud, as the two helpers below show. With `where` left
// empty the query names no row, a form used here for societe; reads of utilisateur pass their own
// WHERE clause.
QString localText(
    const QString& column, const QString& table = QStringLiteral("societe"), const QString& where = QString())
{
    return adminValue(false, column, table, where).toString();
}

// Gives the stored preferences record of company 1 as one string. Tests take an empty result to
// mean that nothing has been saved locally, so compare it with cloudPreferences() only after
// checking that it is not empty.
QString localPreferences()
{
    return adminValue(
        false, QStringLiteral("preferences"), QStringLiteral("societeData"), QStringLiteral("WHERE idSociete = 1"))
        .toString();
}

QString cloudPreferences()
{
    return adminValue(
        true, QStringLiteral("preferences"), QStringLiteral("societeData"), QStringLiteral("WHERE idSociete = 1"))
        .toString();
}
} // namespace

// Most tests follow one path: put rows in the database, build a dialog on the rig's objects, call
// loadParametres(), change widgets, invoke the slot, then read the tables back. Widgets are found
// by object name and slots are invoked by name, so renaming either in the dialog breaks tests at
// run time, not at compile time. DialogAnswers stands in for message boxes and file pickers: it
// hands out the queued answers and records what was asked.
class TestParametresDialog : public QObject
{
    Q_OBJECT
private:
    // Shared by all the tests and set up afresh by init(). A test that needs other starting data
    // calls setUp() again or edits the rows before it builds its dialog.
    SettingsRig rig;

    // The dialog gets raw pointers into the rig, so build it after the last rig.setUp() of the
    // test and let it go before the rig's objects do. The caller owns the result, hence the
    // QScopedPointer at the call sites. Without a camera, `usb` stays null.
    ParametresDialog* makeDialog(usb_device* usb = nullptr)
    {
        return new ParametresDialog(rig.user.data(), rig.company.data(), rig.sql.data(), usb, nullptr, nullptr);
    }

private slots:
    // Qt Test runs this once before the tests. If the server does not start, the QVERIFY fails
    // here and Qt Test runs none of the test functions, rather than letting each one fail on its
    // own.
    void initTestCase()
    {
        kvInitResources();
        QVERIFY(TestDbServer::start());
    }
    // Runs before every test function and again before every data row, so no row sees what the
    // previous one wrote.
    void init()
    {
        // The dialog takes its archive folder from this key when it is built. Left in place, the
        // path stored by an archive test would become the starting folder of the next one.
        KvConfig::remove(KvConfig::Key::ArchivePath);
        // accountDeletion() compares the complete list of folders under the archives, and
        // resetThenSaveWritesTheDefaults() expects AutoExport to be created, so folders left by an
        // earlier row would falsify both.
        QDir(DocumentsBaseDir()).removeRecursively();
        QVERIFY(rig.setUp());
    }

    // Checks the form as it stands after construction, with no loadParametres(): fixed size, tab
    // order, field limits and the state of buttons before any data is known.
    void formAsDesigned()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        QCOMPARE(d->windowTitle(), QStringLiteral("Paramètres"));
        // Equal minimum and maximum sizes make the dialog impossible to resize. grabs() relies on
        // the same 800 by 700.
        QCOMPARE(d->minimumSize(), QSize(800, 700));
        QCOMPARE(d->maximumSize(), QSize(800, 700));
        QVERIFY(!(d->windowFlags() & Qt::WindowContextHelpButtonHint));
        auto* tabs = child<QTabWidget>(*d, "parametreWidget");
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        // The list comparison fixes the order of the tabs as well as their names.
        QCOMPARE(titles,
            QStringList({ "Utilisateur", "Société", "Administration", "Appareil", "Sauvegarde", "Préférences" }));
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY2(!tabs->tabIcon(i).isNull(), qPrintable(tabs->tabText(i)));
        QCOMPARE(child<QLineEdit>(*d, "usereditnom")->maxLength(), 50);
        QCOMPARE(child<QLineEdit>(*d, "supeditecompl")->maxLength(), 100);
        QCOMPARE(child<QLineEdit>(*d, "supedittel")->maxLength(), 45);
        // Password mode hides what is typed only on screen; text() still returns the real
        // characters.
        QCOMPARE(child<QLineEdit>(*d, "leMailMdp")->echoMode(), QLineEdit::Password);
        QVERIFY(child<QLineEdit>(*d, "supeditlogin")->isReadOnly());
        // The contact buttons start disabled; visibility() shows that a load enables them for a
        // practice with a cloud id.
        QVERIFY(!child<QCommandLinkButton>(*d, "pbSaveContacts")->isEnabled());
        // contains() is case sensitive by default, so this check and the next one together require
        // the word with a capital and refuse it in lower case.
        QVERIFY(child<QCommandLinkButton>(*d, "supbutsave")->description().contains(QStringLiteral("Cloud")));
        QVERIFY(!child<QCommandLinkButton>(*d, "supbutsave")->description().contains(QStringLiteral("cloud")));
        // Valider's face is its label alone.
        auto* valider = child<QCommandLinkButton>(*d, "butValider");
        QVERIFY(valider->text().isEmpty());
        QCOMPARE(child<QLabel>(*d, "validerFace")->text(), QStringLiteral("Valider"));
        // The icon is rendered rather than tested with QIcon::isNull(), because an icon made from
        // a file name that cannot be read is not null and only its pixmap comes out empty. The
        // lookup uses QAbstractButton so that one loop can take buttons of different classes.
        for (const char* name : { "butAdresse", "clbDeleteAccount", "supbutmemoireAppareil", "butteintier" })
            QVERIFY2(!child<QAbstractButton>(*d, name)->icon().pixmap(16, 16).isNull(), name);
        // No order preference is chosen before a load.
        for (QRadioButton* r : child<QWidget>(*d, "gbProsthesistPreferences2")->findChildren<QRadioButton*>())
            QVERIFY(!r->isChecked());
    }

    // The camera's name is added to the line only for versions dated from March 2018: _2018_02
    // gets none, _2018_03 and _2019_01 do. The rows on both sides of that month hold the limit in
    // place.
    void firmware_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<int>("screen");
        QTest::addColumn<bool>("unplugged");
        QTest::addColumn<QString>("text");
        const QString prefix = QStringLiteral("Version logiciel machine : ");
        QTest::newRow("2018/02: no name")
            << QByteArray("KV 2.00 build 0040 - _2018_02") << 0 << false << prefix + "KV 2.00 build 0040 - _2018_02";
        QTest::newRow("2018/03: the name") << QByteArray("KV 2.00 build 0041 - _2018_03") << 0 << false
                                           << prefix + "KV 2.00 build 0041 - _2018_03 - KV2-000000123";
        QTest::newRow("2019/01: the name") << QByteArray("KV 2.10 build 0042 - _2019_01") << 0 << false
                                           << prefix + "KV 2.10 build 0042 - _2019_01 - KV2-000000123";
        // The date 20190107 is later than March 2018, yet no name is added: without underscores
        // there are no separate year and month pieces to compare.
        QTest::newRow("one piece: no name")
            << QByteArray("KV 2.10 build 0042 - 20190107") << 0 << false << prefix + "KV 2.10 build 0042 - 20190107";
        // With the screen state at 1 instead of 0 the whole line stays empty, prefix included,
        // even though the camera would report a version.
        QTest::newRow("not on its home screen: no text")
            << QByteArray("KV 2.10 build 0042 - _2019_01") << 1 << false << "";
        QTest::newRow("no camera: no text") << QByteArray("KV 2.10 build 0042 - _2019_01") << 0 << true << "";
    }
    // The order of the locals matters. They are destroyed in reverse, so the dialog goes before
    // the usb_device it points to, and the device goes before the backend and the simulated camera
    // it talks through.
    void firmware()
    {
        QFETCH(QByteArray, version);
        QFETCH(int, screen);
        QFETCH(bool, unplugged);
        QFETCH(QString, text);
        SimCamera camera;
        camera.version = version;
        // The column is an int while the camera's field is one byte, hence the cast.
        camera.screenState = quint8(screen);
        camera.unplugged = unplugged;
        // Installed before the usb_device is made, so the device finds the simulated camera and
        // not the real driver.
        ScopedD2xxBackend use(&camera);
        VirtualDeviceClock clock;
        usb_device usb(rig.sql.data());
        QScopedPointer<ParametresDialog> d(makeDialog(&usb));
        d->loadParametres();
        QCOMPARE(child<QLabel>(*d, "labelVersionEmbarque")->text(), text);
        // Holds for every row: loadParametres() must leave the camera closed whether it read a
        // version, stopped on the wrong screen or found nothing plugged in.
        QVERIFY(!camera.isOpen());
    }

    void fillsTheTabs()
    {
        // data_varChar1 is the column behind the company's mail address, which is read back below
        // from leMailAddress.
        QVERIFY(TestDbServer::execLocal(QStringLiteral(
            "UPDATE societe SET idPlace = 'p1', adresse = '1 rue Haute', code_postal = '69001', ville = 'Lyon', "
            "data_varChar1 = 'cabinet@martin.example'")));
        // Reads the company again from the database. The update above went straight to the table,
        // so without this the dialog would be built on the values loaded by init().
        QVERIFY(rig.company->connectSociete());
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        QCOMPARE(child<QLineEdit>(*d, "usereditnom")->text(), QStringLiteral("Martin"));
        QCOMPARE(child<QComboBox>(*d, "combotitre")->currentText(), QStringLiteral("Dr."));
        QCOMPARE(child<QLineEdit>(*d, "supEditPageWeb")->text(), QStringLiteral("martin.example"));
        QCOMPARE(child<QComboBox>(*d, "cbHttps")->currentText(), QStringLiteral("https://"));
        QCOMPARE(child<QLineEdit>(*d, "supeditlogin")->text(), PeopleFixture::Login);
        QCOMPARE(child<QLabel>(*d, "supidcloudvalue")->text(), QStringLiteral("1"));
        QCOMPARE(child<QLineEdit>(*d, "leMailAddress")->text(), QStringLiteral("cabinet@martin.example"));
        // Street, postal code and town are joined by single spaces: "1 rue Haute", "69001" and
        // "Lyon".
        QCOMPARE(child<QCommandLinkButton>(*d, "butAdresse")->text(), QStringLiteral("1 rue Haute 69001 Lyon"));
        // Disabled because init() leaves a single user; saveAllNeedsTwoUsers() covers the other
        // case.
        QVERIFY(!child<QCommandLinkButton>(*d, "supbutsave")->isEnabled());
        QVERIFY(child<QWidget>(*d, "widgetMail")->isHidden());
        QCOMPARE(child<QTabWidget>(*d, "parametreWidget")->currentIndex(), 0);
    }

    // The address comes from the map service or the user: with markup or an
    // "&" its button draws it as typed and takes no Alt shortcut from it.
    void addressShownAsTyped_data() { markupNameRows(); }
    // Each name serves as both street and town, so the special characters are tried at the start
    // and at the end of the button's text.
    void addressShownAsTyped()
    {
        QFETCH(QString, name);
        // Single quotes are doubled to keep the SQL literal whole: l'an is sent as l''an and
        // stored as l'an. replace() changes the string in place, so it works on a copy and leaves
        // `name` intact for the expected text. One arg() call fills both %1 markers.
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("UPDATE societe SET idPlace = 'p1', adresse = '%1', code_postal = '69001', ville = '%1'")
                .arg(QString(name).replace(QLatin1Char('\''), QStringLiteral("''")))));
        QVERIFY(rig.company->connectSociete());
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        const QString text = child<QCommandLinkButton>(*d, "butAdresse")->text();
        // The text goes through the helper instead of a plain QCOMPARE, since what a button draws
        // differs from its text property: a lone "&" there marks a shortcut and is not drawn.
        QVERIFY2(shownOnButtonAsTyped(text, name + QStringLiteral(" 69001 ") + name), qPrintable(text));
    }

    // The button depends on the number of users, and the state is worked out again at each load:
    // the same dialog goes from enabled to disabled once user 2 is deleted and loadParametres() is
    // called a second time.
    void saveAllNeedsTwoUsers()
    {
        // Runs over the plain setup made by init() and gives the second user that the test deletes
        // below.
        QVERIFY(rig.setUp(true, true));
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        QVERIFY(child<QCommandLinkButton>(*d, "supbutsave")->isEnabled());
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM utilisateur WHERE idUtilisateur = 2")));
        d->loadParametres();
        QVERIFY(!child<QCommandLinkButton>(*d, "supbutsave")->isEnabled());
    }

    // The kind of account follows from the login, here "1labo-alpha" for a laboratory. A cloud id
    // of 0 overrides that distinction: both blocks stay shown and the contact buttons stay
    // disabled.
    void visibility_data()
    {
        QTest::addColumn<uint>("idCloud");
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<bool>("orderPrefsShown");
        QTest::addColumn<bool>("mailBlockShown");
        QTest::newRow("no cloud id: nothing changes") << 0u << PeopleFixture::Login << false << true << true;
        QTest::newRow("practice") << 1u << PeopleFixture::Login << true << false << true;
        QTest::newRow("laboratory") << 1u << QStringLiteral("1labo-alpha") << false << true << false;
    }
    // The dialog is never shown here, so isVisible() would be false for every child. isHidden()
    // reports only whether the widget itself was explicitly hidden, which is what the load
    // decides.
    void visibility()
    {
        QFETCH(uint, idCloud);
        QFETCH(QString, login);
        QFETCH(bool, contacts);
        QFETCH(bool, orderPrefsShown);
        QFETCH(bool, mailBlockShown);
        // Set on the object in memory, not in the table, and before the load that reads them.
        rig.company->idCloud = idCloud;
        rig.company->login = login;
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        QCOMPARE(child<QCommandLinkButton>(*d, "pbSaveContacts")->isEnabled(), contacts);
        QCOMPARE(child<QCommandLinkButton>(*d, "pbRestoreContacts")->isEnabled(), contacts);
        QCOMPARE(!child<QWidget>(*d, "qwProsthesistParameters")->isHidden(), orderPrefsShown);
        // The company's mail block goes with the order preferences, not with the user's mail block
        // tested below: a practice has it hidden and a laboratory has it shown.
        QCOMPARE(!child<QWidget>(*d, "tbSocieteMailInfo")->isHidden(), orderPrefsShown);
        QCOMPARE(!child<QWidget>(*d, "widUserMailAddress")->isHidden(), mailBlockShown);
        QCOMPARE(!child<QWidget>(*d, "tbInfoUserMail")->isHidden(), mailBlockShown);
    }

    void validSociete_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("descriptionLength");
        QTest::addColumn<QString>("storedWeb");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("storedDescription");
        QTest::newRow("empty page: the scheme alone") << PeopleFixture::Login << ""
                                                      << "http://" << 10 << "http://"
                                                      << "0" << 10;
        QTest::newRow("www.x.fr with https") << PeopleFixture::Login << "www.x.fr"
                                             << "https://" << 10 << "https://www.x.fr"
                                             << "0" << 10;
        QTest::newRow("own scheme kept") << PeopleFixture::Login << "http://x.fr"
                                         << "https://" << 10 << "http://x.fr"
                                         << "0" << 10;
        QTest::newRow("2500 characters: 1999 kept") << PeopleFixture::Login << ""
                                                    << "https://" << 2500 << "https://"
                                                    << "0" << 1999;
        QTest::newRow("laboratory login: type 1") << QStringLiteral("1labo-x") << "x.fr"
                                                  << "http://" << 10 << "http://x.fr"
                                                  << "1" << 10;
    }
    // A complete accepted save: the user, the company and the preferences are checked in the
    // database, and the first two also in the objects in memory.
    void validSociete()
    {
        QFETCH(QString, login);
        QFETCH(QString, web);
        QFETCH(QString, scheme);
        QFETCH(int, descriptionLength);
        QFETCH(QString, storedWeb);
        QFETCH(QString, type);
        QFETCH(int, storedDescription);
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        // Changed after the load, so the stored type must come from the login as it stands when
        // Valider runs. For "1labo-x" the type becomes 1.
        rig.company->login = login;
        child<QLineEdit>(*d, "supeditnom")->setText(QStringLiteral("Nouveau nom"));
        child<QLineEdit>(*d, "supEditPageWeb")->setText(web);
        child<QComboBox>(*d, "cbHttps")->setCurrentText(scheme);
        child<QTextEdit>(*d, "description")->setPlainText(QString(descriptionLength, QLatin1Char('d')));
        // The limit applies in the field itself, before anything is saved: of 2500 characters 1999
        // remain, while 10 stay 10.
        QCOMPARE(child<QTextEdit>(*d, "description")->toPlainText().size(), qMin(descriptionLength, 1999));
        child<QLineEdit>(*d, "usereditprenom")->setText(QStringLiteral("Annie"));
        // Must exist before the slot runs, so that a box opened by a refusal is recorded here
        // instead of waiting for a user.
        DialogAnswers answers;
        // Called by name through the meta-object. Dialog and test share a thread, so the call is
        // direct and the slot has finished when it returns. An unknown name gives only a warning
        // and a false result; the checks after it are what would fail.
        QMetaObject::invokeMethod(d.data(), "on_butValider_clicked");
        // value(0) returns an empty entry when the list is empty, where first() would not be
        // allowed. The message can be evaluated even when the check passes.
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.value(0).text));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(localText("marketUrl"), storedWeb);
        QCOMPARE(localText("type"), type);
        QCOMPARE(localText("nom"), QStringLiteral("Nouveau nom"));
        QCOMPARE(localText("description").size(), storedDescription);
        QCOMPARE(localText("prenom", "utilisateur", "WHERE idUtilisateur = 1"), QStringLiteral("Annie"));
        QCOMPARE(rig.user->prenom, QStringLiteral("Annie"));
        QCOMPARE(rig.company->marketURL, storedWeb);
        // The preferences went with the company, cloud and local alike.
        QVERIFY(!localPreferences().isEmpty());
        // Means something only after the emptiness check above, since two records that were never
        // written would also be equal.
        QCOMPARE(localPreferences(), cloudPreferences());
    }

    void refusedWebPage_data()
    {
        QTest::addColumn<QString>("web");
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("javascript, http later") << "javascript:alert(1)//http://x.fr";
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("scheme hidden later") << "x.fr/http://y.fr";
    }
    // The company name is changed along with the page, so that an unchanged name in the table
    // proves the refusal came before any part of the company was written.
    void refusedWebPage()
    {
        QFETCH(QString, web);
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        child<QLineEdit>(*d, "supeditnom")->setText(QStringLiteral("Nouveau nom"));
        child<QLineEdit>(*d, "supEditPageWeb")->setText(web);
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "on_butValider_clicked");
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QVERIFY(answers.boxes.first().text.contains(QStringLiteral("page internet")));
        // A QDialog that was never finished also has result 0, which is Rejected. The check
        // therefore says that accept() was not reached.
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(localText("nom"), QStringLiteral("Cabinet Martin"));
        QCOMPARE(localText("marketUrl"), QStringLiteral("https://martin.example"));
        // The refused text stays in the field for the user to correct.
        QCOMPARE(child<QLineEdit>(*d, "supEditPageWeb")->text(), web);
    }

    // The user's name and first name and the company's name (also the name
    // the phones see) are required: one left blank, or holding only blanks,
    // is refused with the fields it names; nothing is saved, the dialog stays.
    void blankNamesRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        QTest::newRow("name empty") << "usereditnom" << "" << "Nom";
        QTest::newRow("name of spaces") << "usereditnom"
                                        << "   "
                                        << "Nom";
        QTest::newRow("first name of a tab") << "usereditprenom" << "\t" << QStringLiteral("Prénom");
        // U+00A0 counts as white space for QChar::isSpace(), so trimming removes it as it does a
        // tab.
        QTest::newRow("first name of no-break spaces") << "usereditprenom" << QStringLiteral("\u00A0\u00A0")
                                                       << QStringLiteral("Prénom");
        QTest::newRow("company name of spaces") << "supeditnom"
                                                << "  "
                                                << QStringLiteral("Nom société");
        // U+200B is a format character and not white space for Qt, so trimming alone would leave
        // it and the name would pass as filled in.
        QTest::newRow("company name of a zero-width space")
            << "supeditnom" << QStringLiteral("\u200B") << QStringLiteral("Nom société");
    }
    // Gives all three required fields valid new values, then overwrites the one under test. The
    // box can then name only that field, and any of the other values found in the database would
    // reveal a partial save.
    void blankNamesRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, named);
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        const QString nomBefore = localText("nom", "utilisateur", "WHERE idUtilisateur = 1");
        const QString prenomBefore = localText("prenom", "utilisateur", "WHERE idUtilisateur = 1");
        child<QLineEdit>(*d, "usereditnom")->setText(QStringLiteral("Lenoir"));
        child<QLineEdit>(*d, "usereditprenom")->setText(QStringLiteral("Paul"));
        child<QLineEdit>(*d, "supeditnom")->setText(QStringLiteral("Nouveau nom"));
        child<QLineEdit>(*d, qPrintable(field))->setText(typed);
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "on_butValider_clicked");
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Veuillez renseigner les champs obligatoires : %1.").arg(named));
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(localText("nom"), QStringLiteral("Cabinet Martin"));
        QCOMPARE(localText("nom", "utilisateur", "WHERE idUtilisateur = 1"), nomBefore);
        QCOMPARE(localText("prenom", "utilisateur", "WHERE idUtilisateur = 1"), prenomBefore);
        QCOMPARE(child<QLineEdit>(*d, qPrintable(field))->text(), typed);
    }

    // An active mail alert needs an address to write to. The test turns the alert on, clears the
    // address and changes the name, then checks that neither the name nor the preferences were
    // saved.
    void mailAlertNeedsCompanyMail()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        child<QRadioButton>(*d, "rbMailAlertNeeded")->setChecked(true);
        child<QLineEdit>(*d, "leMailAddress")->clear();
        child<QLineEdit>(*d, "supeditnom")->setText(QStringLiteral("Nouveau nom"));
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "on_butValider_clicked");
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QCOMPARE(answers.boxes.first().text,
            QStringLiteral("Vous avez activé l'alerte mail mais n'avez pas saisi d'adresse mail dans l'onglet "
                           "société. Veuillez en saisir une."));
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(localText("nom"), QStringLiteral("Cabinet Martin"));
        QVERIFY(localPreferences().isEmpty());
    }

    // The cloud does not take the changes: they are kept here, the box names
    // those that could not reach the cloud and the dialog closes.
    void cloudNotReachedKeepsTheChangesHere()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        child<QRadioButton>(*d, "rbNeededAge")->setChecked(true);
        child<QLineEdit>(*d, "usereditnom")->setText(QStringLiteral("Martine"));
        // Done after the load, which itself falls back to the cloud for the preferences. Only the
        // save is meant to meet the failure.
        PeopleFixture::makeCloudUnreachable(*rig.sql);
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "on_butValider_clicked");
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Cloud non joint"));
        // The order counts, because lastCloudFailures() is compared with this list as a whole:
        // user, company, preferences.
        const QStringList notSent = { "les données utilisateur", "les données société", "les préférences" };
        for (const QString& change : notSent)
            QVERIFY2(answers.boxes.first().text.contains(change), qPrintable(answers.boxes.first().text));
        // Local and cloud failures are kept in two lists. An empty one here confirms that every
        // local write went through.
        QVERIFY(d->lastSaveFailures().isEmpty());
        QCOMPARE(d->lastCloudFailures(), notSent);
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(PreferencesRecord::valueOf(localPreferences(), QStringLiteral("prefAge")), QStringLiteral("needed"));
        QCOMPARE(localText(QStringLiteral("nom"), QStringLiteral("utilisateur"),
                     QStringLiteral("WHERE idUtilisateur = %1").arg(rig.user->idUtilisateur)),
            QStringLiteral("Martine"));
    }

    // The counterpart of the cloud case: when the local update of the user fails, the box names it
    // and the dialog stays open.
    void refusedUserUpdate()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        // With the column renamed, a statement that mentions prenom is refused by the server. It
        // comes after the load, so that only the save is affected.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("ALTER TABLE utilisateur RENAME COLUMN prenom TO prenom_x")));
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "on_butValider_clicked");
        // Put back before the checks on purpose: a failing QCOMPARE leaves the function at once,
        // and the table would keep the wrong column name.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("ALTER TABLE utilisateur RENAME COLUMN prenom_x TO prenom")));
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY(answers.boxes.first().text.contains(QStringLiteral("les données utilisateur")));
        QCOMPARE(d->result(), int(QDialog::Rejected));
    }

    // The stored path is checked when the dialog is built, with no load needed. A missing folder
    // is replaced by Archives/ under the documents folder, in the dialog, the configuration and
    // the label alike; an existing one is kept.
    void badStoredArchivePathReplaced()
    {
        KvConfig::set(KvConfig::Key::ArchivePath, QStringLiteral("/no/such/folder/"));
        QScopedPointer<ParametresDialog> d(makeDialog());
        const QString expected = DocumentsBaseDir() + QStringLiteral("Archives/");
        QCOMPARE(d->archiveFolder(), expected);
        QCOMPARE(KvConfig::getString(KvConfig::Key::ArchivePath), expected);
        QCOMPARE(child<QLabel>(*d, "labBasePath")->text(), QStringLiteral("Repertoire des archives : ") + expected);

        QTemporaryDir good;
        // QTemporaryDir::path() has no final slash, while the archive folder is kept with one, so
        // it is added here and in the comparison.
        KvConfig::set(KvConfig::Key::ArchivePath, good.path() + QLatin1Char('/'));
        QScopedPointer<ParametresDialog> kept(makeDialog());
        QCOMPARE(kept->archiveFolder(), good.path() + QLatin1Char('/'));
    }

    void chosenArchiveFolder_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::newRow("a writable folder") << true;
        QTest::newRow("a folder that is not there") << false;
    }
    // One body for both outcomes: a valid choice replaces the folder and opens no box, an invalid
    // one opens a box and leaves the previous folder in the dialog and the configuration.
    void chosenArchiveFolder()
    {
        QFETCH(bool, valid);
        QScopedPointer<ParametresDialog> d(makeDialog());
        const QString before = d->archiveFolder();
        QTemporaryDir tmp;
        // filePath() only builds a name inside the temporary folder and creates nothing, so "gone"
        // does not exist.
        const QString chosen = valid ? tmp.path() : tmp.filePath(QStringLiteral("gone"));
        QSignalSpy changed(d.data(), &ParametresDialog::archiveDirChanged);
        DialogAnswers answers;
        answers.queueFile(chosen);
        QMetaObject::invokeMethod(d.data(), "savePath");
        QCOMPARE(answers.fileRequests.size(), 1);
        // The picker opens on the current archive folder.
        QCOMPARE(answers.fileRequests.first().dir, before);
        const QString expected = valid ? chosen + QLatin1Char('/') : before;
        QCOMPARE(d->archiveFolder(), expected);
        QCOMPARE(KvConfig::getString(KvConfig::Key::ArchivePath), expected);
        QCOMPARE(answers.boxes.size(), valid ? 0 : 1);
        if (!valid)
            QCOMPARE(answers.boxes.first().text, QStringLiteral("Repertoire invalide"));
        // The label's opening words differ from those written at construction, "Repertoire des
        // archives : ". The label is rewritten after a refused choice too.
        QCOMPARE(child<QLabel>(*d, "labBasePath")->text(), QStringLiteral("Repertoire de base : ") + expected);
        // Emitted once for a refused folder as well as for an accepted one; only a cancelled
        // picker leaves it silent.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), QString());
    }

    // No file answer is queued, which stands for a cancelled picker: savePath() then gives up
    // without a box or a signal.
    void cancelledArchiveChoiceChangesNothing()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        QSignalSpy changed(d.data(), &ParametresDialog::archiveDirChanged);
        DialogAnswers answers;
        QMetaObject::invokeMethod(d.data(), "savePath");
        QCOMPARE(changed.size(), 0);
        QVERIFY(answers.boxes.isEmpty());
    }

    // Archive folders are named after the user's cloud id. With id 11 only folder 11 goes, leaving
    // 0 and 12. With no cloud id the name would be 0, the shared folder, so nothing may be
    // removed.
    void accountDeletion_data()
    {
        QTest::addColumn<uint>("idCloud");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("the user's own folder only") << 11u << QStringList({ "0", "12" });
        QTest::newRow("no cloud id: the shared folder stays") << 0u << QStringList({ "0", "11", "12" });
    }
    void accountDeletion()
    {
        QFETCH(uint, idCloud);
        QFETCH(QStringList, left);
        // Adds a second user, so that one row is still there to count after the deletion.
        QVERIFY(rig.setUp(true, true));
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("UPDATE utilisateur SET idCloud = %1 WHERE idUtilisateur = 1").arg(idCloud)));
        // Brings the new cloud id into the object in memory, which the dialog uses; the update
        // above changed only the table.
        QVERIFY(rig.user->load(1));
        QScopedPointer<ParametresDialog> d(makeDialog());
        const QString archives = d->archiveFolder();
        for (const QString& name : { "0", "11", "12" })
            QVERIFY(QDir().mkpath(archives + name + QStringLiteral("/Martin/2024-01")));
        QSignalSpy userPage(d.data(), &ParametresDialog::goToUserPage);
        DialogAnswers answers;
        // Two answers, for the confirmation and then for the message of success.
        answers.queueBox(QMessageBox::Ok);
        answers.queueBox(QMessageBox::Ok);
        QMetaObject::invokeMethod(d.data(), "on_clbDeleteAccount_clicked");
        QCOMPARE(answers.boxes.size(), 2);
        QCOMPARE(answers.boxes.at(1).title, QStringLiteral("Suppression réussie"));
        QCOMPARE(userPage.size(), 1);
        // entryList() sorts by name, so the expected lists must be in that order too: "0", "11",
        // "12".
        QCOMPARE(QDir(archives).entryList(QDir::Dirs | QDir::NoDotAndDotDot), left);
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("utilisateur")), 1);
    }

    // Cancel on the first box must end it there: no second box appears and the user's row remains.
    void accountDeletionCancelled()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        DialogAnswers answers;
        answers.queueBox(QMessageBox::Cancel);
        QMetaObject::invokeMethod(d.data(), "on_clbDeleteAccount_clicked");
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().buttons.size(), 2);
        QVERIFY(answers.boxes.first().buttons.contains(QStringLiteral("Annuler")));
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("utilisateur")), 1);
    }

    // resetProsthesistPreferences() only sets the widgets; the save then turns them into the
    // record, key:value pairs separated by semicolons. The full string is compared, so a new
    // preference, a changed default or another order of keys has to be reflected here.
    void resetThenSaveWritesTheDefaults()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->resetProsthesistPreferences();
        QVERIFY(child<QWidget>(*d, "widOptionsFicheAuto")->isHidden());
        QVERIFY(child<QRadioButton>(*d, "rbFicheAutoUseless")->isChecked());
        QVERIFY(d->saveProsthesistPreferences());
        const QString expected
            = QStringLiteral(
                  "prefAge:recommended;prefGenre:recommended;prefPictures:recommended;prefCommandKV:needed;"
                  "prefMailAlert:"
                  "useless;prefAutoAccept:useless;prefFicheAuto:useless;prefFicheAutoName:needed;prefTeethNumberChart:"
                  "classic;prefMeasureUnit:millimeter;prefAutoAcceptFolder:")
            + DocumentsBaseDir() + QStringLiteral("AutoExport/");
        QCOMPARE(cloudPreferences(), expected);
        QCOMPARE(localPreferences(), expected);
        // init() removed the documents folder, so AutoExport must have been created during this
        // test.
        QVERIFY(QFileInfo(DocumentsBaseDir() + QStringLiteral("AutoExport")).isDir());
    }

    // The folder name holds ";" and ":", the two separators of the record. Stored as typed, it
    // would be cut at the semicolon when read back.
    void folderEscapedAndLoadedBack()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("Exports;2021:a"));
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->resetProsthesistPreferences();
        child<QLineEdit>(*d, "leFicheAutoFolder")->setText(folder);
        QVERIFY(d->saveProsthesistPreferences());
        // Shows that the semicolon is not stored as typed; the next check shows that valueOf()
        // restores it.
        QVERIFY(!localPreferences().contains(QStringLiteral("Exports;")));
        QCOMPARE(PreferencesRecord::valueOf(localPreferences(), QStringLiteral("prefAutoAcceptFolder")), folder);
        // A second dialog is used so that the text can only come from the stored record, not from
        // the field filled above.
        QScopedPointer<ParametresDialog> other(makeDialog());
        QVERIFY(other->loadProsthesistPreferences());
        QCOMPARE(child<QLineEdit>(*other, "leFicheAutoFolder")->text(), folder);
    }

    // setChecked() emits toggled() but not clicked(), so the block has to follow the state of the
    // buttons and not the user's click.
    void optionBlockFollowsFicheAuto()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->resetProsthesistPreferences();
        QVERIFY(child<QWidget>(*d, "widOptionsFicheAuto")->isHidden());
        child<QRadioButton>(*d, "rbFicheAutoNeeded")->setChecked(true);
        QVERIFY(!child<QWidget>(*d, "widOptionsFicheAuto")->isHidden());
        child<QRadioButton>(*d, "rbFicheAutoUseless")->setChecked(true);
        QVERIFY(child<QWidget>(*d, "widOptionsFicheAuto")->isHidden());
    }

    // Only the cloud has a record, and it holds just two keys. The load succeeds with it and opens
    // the options block, but does not copy it to the local table, as the last check shows.
    void loadFallsBackToTheCloudCopy()
    {
        QVERIFY(TestDbServer::execCloud(QStringLiteral(
            "INSERT INTO societeData (idSociete, preferences) VALUES (1, 'prefAge:needed;prefFicheAuto:needed')")));
        QScopedPointer<ParametresDialog> d(makeDialog());
        QVERIFY(d->loadProsthesistPreferences());
        QVERIFY(child<QRadioButton>(*d, "rbNeededAge")->isChecked());
        QVERIFY(child<QRadioButton>(*d, "rbFicheAutoNeeded")->isChecked());
        QVERIFY(!child<QWidget>(*d, "widOptionsFicheAuto")->isHidden());
        QVERIFY(localPreferences().isEmpty());
    }

    // With no local record and no cloud the load returns false, yet the defaults are put in the
    // widgets.
    void loadWithTheCloudUnreachable()
    {
        QScopedPointer<ParametresDialog> d(makeDialog());
        // Moves the choice away from the default first, so that a load which left the widgets
        // alone would be noticed.
        child<QRadioButton>(*d, "rbNeededAge")->setChecked(true);
        PeopleFixture::makeCloudUnreachable(*rig.sql);
        QVERIFY(!d->loadProsthesistPreferences());
        QVERIFY(child<QRadioButton>(*d, "rbRecommendedAge")->isChecked());
        QVERIFY(child<QRadioButton>(*d, "rbFicheAutoUseless")->isChecked());
    }

    // The cloud refuses the preferences: the local copy takes them all the
    // same, and they are named among what could not reach the cloud.
    void refusedCloudWriteKeepsTheLocalCopy()
    {
        // An older local record is put in place, so the save has a value to replace: prefAge goes
        // from needed to recommended.
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("INSERT INTO societeData (idSociete, preferences) VALUES (1, 'prefAge:needed')")));
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->resetProsthesistPreferences();
        PeopleFixture::makeCloudUnreachable(*rig.sql);
        // True although the cloud was not reached: the return value follows the local write, and
        // the cloud failure is told only through lastCloudFailures().
        QVERIFY(d->saveProsthesistPreferences());
        QCOMPARE(PreferencesRecord::valueOf(localPreferences(), QStringLiteral("prefAge")), QStringLiteral("recommended"));
        QVERIFY(cloudPreferences().isEmpty());
        QCOMPARE(d->lastCloudFailures(), QStringList { QStringLiteral("les préférences") });
    }

    // Every tab of a practice and of a laboratory, drawn offscreen; written
    // as PNG files when KV_GRAB_DIR names a folder.
    void grabs_data()
    {
        QTest::addColumn<QString>("login");
        QTest::newRow("practice") << PeopleFixture::Login;
        QTest::newRow("laboratory") << QStringLiteral("1labo-alpha");
    }
    // Without KV_GRAB_DIR the test still draws every tab and checks its size; the variable only
    // adds the files.
    void grabs()
    {
        QFETCH(QString, login);
        rig.company->login = login;
        QScopedPointer<ParametresDialog> d(makeDialog());
        d->loadParametres();
        d->show();
        auto* tabs = child<QTabWidget>(*d, "parametreWidget");
        const QString dir = qEnvironmentVariable("KV_GRAB_DIR");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            const QPixmap picture = d->grab();
            // QPixmap::size() counts device pixels, so this equals the dialog's size only at a
            // pixel ratio of 1; at 2 it would be 1600 by 1400.
            QCOMPARE(picture.size(), QSize(800, 700));
            // The data tag and the tab index keep the names apart, as in settings-practice-0.png.
            if (!dir.isEmpty())
                picture.save(QStringLiteral("%1/settings-%2-%3.png").arg(dir, QTest::currentDataTag()).arg(i));
        }
        d->hide();
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestParametresDialog)
#include "tst_parametresdialog.moc"
