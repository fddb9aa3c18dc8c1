// The first-run dialogs against the test server's local and cloud databases:
// creating a company (its kind, web page and description as stored, the
// boxes in their order), the restore from the cloud with its version gate and
// a retry after a failure, and the address step.
#include "core/config.h"
#include "settings/ui/addressseam.h"
#include "settings/ui/firstopen.h"
#include "settings/ui/firstopennext.h"
#include "tests/settings/settingsfixture.h"
#include "tests/support/placeholderink.h"
#include "tests/support/noticelog.h"
#include "widgets/dialogseams.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextEdit>
#include <QTimer>
#include <QToolBox>
#include <QtTest>

namespace
{
// Twenty characters, all capitals and digits: the dialog refuses the 19-character variant in
// creationBoxesInOrder_data, and the field's change to capitals leaves this value as it is.
const QString Password = QStringLiteral("ABCDEFGHIJ0123456789");

// Gives the column as text whatever its type, so a caller that needs a number converts it back, as
// creationWhileTheCloudDoesNotAnswer does with toUInt.
QString local(const QString& column)
{
    return adminValue(false, column, QStringLiteral("societe")).toString();
}

// A company of this login on the cloud, with two users and its preferences.
bool addCloudCompany(const QString& login, double version)
{
    // The account must exist before the company is inserted; && stops at the first failure, and
    // the caller's QVERIFY reports it. The fixed ids come back in the checks: company 7 becomes
    // idCloud and the key of the preferences, users 71 and 72 are the two local rows expected
    // after a restore. A version of 1.3 is written into the SQL as 1.3.
    return TestDbServer::addCloudAccount(login, Password)
        && TestDbServer::execCloud(
            QStringLiteral("INSERT INTO societe (idSocieteCloud, nom, complement_nom, adresse, code_postal, ville, "
                           "date_inscription, nb_util, telephone, derniere_modification, login, type, marketURL, mail, "
                           "description, rawAdresseData, pays, lat, lon, idPlace, version) VALUES (7, 'Labo Restauré', "
                           "'', '2 rue Basse', '75011', 'Paris', '2019-01-01 00:00:00', 2, '0102030405', "
                           "'2019-01-01 00:00:00', '%1', '1', 'https://labo.example', 'labo@labo.example', 'Labo', "
                           "'<geo/>', 'France', 48856614, 2352221, 'place-paris', %2);\n"
                           "INSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, date_inscription, telephone, "
                           "idSocieteCloud, derniere_modification, mail, mailServer, mailType) VALUES "
                           "(71, 'Alpha', 'Lucie', '2019-01-01 00:00:00', 'Mrs.', 7, '2019-01-01 00:00:00', '', '', "
                           "0),\n(72, 'Alpha', 'Marc', '2019-02-01 00:00:00', 'Mr.', 7, '2019-02-01 00:00:00', '', "
                           "'', 0);\n"
                           "INSERT INTO societeData (idSociete, preferences) VALUES (7, 'prefAge:needed;prefAutoAccept:"
                           "needed')")
                .arg(login)
                .arg(version));
}
} // namespace

// Drives the two first-run dialogs by filling their fields by object name, calling the slots
// directly, and then comparing the dialog's result, the boxes shown and the rows in both
// databases. The sql and company members are shared by the tests and rebuilt by init() before each
// test function and data row, so no case depends on an earlier one. Functions ending in _data
// supply the rows of the test with the same name. Tests that change something outside these
// members, such as a deadline, a column name or the address dialog, put it back before they end.
class TestFirstOpen : public QObject
{
    Q_OBJECT
private:
    QScopedPointer<SQL_tools> sql;
    // Built on the pointer held by sql, so it must go first. Members are destroyed in reverse
    // order of declaration, which makes this position after sql matter.
    QScopedPointer<societe> company;

    // setText does not consult a field's validator, so the rows can put in incomplete values and
    // leave the refusal to the dialog's own checks.
    void fillCreation(FirstOpen& d, const QString& nom, const QString& login, const QString& password)
    {
        child<QLineEdit>(d, "conn_nom")->setText(nom);
        child<QLineEdit>(d, "conn_login")->setText(login);
        child<QLineEdit>(d, "conn_password")->setText(password);
    }

private slots:
    void initTestCase()
    {
        kvInitResources();
        QVERIFY(TestDbServer::start());
    }
    void init()
    {
        // The old company still refers to the SQL_tools object that freshLocal is about to work
        // on, so it is dropped beforehand.
        company.reset();
        QVERIFY(freshLocal(sql));
        // Rows reuse logins: the first and last rows of creation_data both add 1LAB-OR-12345678,
        // which needs a cloud without the earlier account.
        QVERIFY(TestDbServer::resetCloud());
        company.reset(new societe(sql.data()));
    }

    void formAsDesigned()
    {
        // The last argument is the software's own version, which restaureCloud holds against the
        // version of the cloud company; see versionGate.
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        QCOMPARE(d.size(), QSize(444, 585));
        QCOMPARE(d.windowTitle(), QStringLiteral("Configuration du compte"));
        QVERIFY(!d.cloudRestored);
        auto* pages = child<QToolBox>(d, "toolBox_2");
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->itemText(0), QStringLiteral("Nouvelle société"));
        QCOMPARE(pages->itemText(1), QStringLiteral("Récupération de société"));
        QCOMPARE(child<QComboBox>(d, "cbHttps")->currentText(), QStringLiteral("https://"));
        QCOMPARE(child<QLineEdit>(d, "conn_password")->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QLineEdit>(d, "editPwd")->echoMode(), QLineEdit::Password);
        // The telephone takes digits, "," and "+", twenty at most.
        auto* tel = child<QLineEdit>(d, "conn_telephone");
        // Real key events are needed, since setText would pass by a validator. The letters a, b
        // and x are dropped, leaving 22 characters; the last two, 8 and 9, exceed the limit of
        // twenty.
        QTest::keyClicks(tel, QStringLiteral("01ab+33,4x567890123456789"));
        QCOMPARE(tel->text(), QStringLiteral("01+33,45678901234567"));
        // The password field turns letters to capitals.
        auto* pwd = child<QLineEdit>(d, "conn_password");
        QTest::keyClicks(pwd, QStringLiteral("abc"));
        QCOMPARE(pwd->text(), QStringLiteral("ABC"));
    }

    void creation_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("descriptionLength");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("storedWeb");
        QTest::addColumn<int>("storedDescription");
        QTest::newRow("laboratory, empty page") << "1LAB-OR-12345678"
                                                << ""
                                                << "https://" << 20 << "1"
                                                << "https://" << 20;
        QTest::newRow("practice, page without scheme") << "0CAB-IN-12345678"
                                                       << "www.x.fr"
                                                       << "https://" << 20 << "0"
                                                       << "https://www.x.fr" << 20;
        QTest::newRow("other first character, own scheme kept") << "ACAB-IN-12345678"
                                                                << "http://x.fr"
                                                                << "https://" << 20 << "0"
                                                                << "http://x.fr" << 20;
        QTest::newRow("2500 characters pasted: 1999 kept") << "1LAB-OR-12345678"
                                                           << ""
                                                           << "http://" << 2500 << "1"
                                                           << "http://" << 1999;
    }
    void creation()
    {
        QFETCH(QString, login);
        QFETCH(QString, web);
        QFETCH(QString, scheme);
        QFETCH(int, descriptionLength);
        QFETCH(QString, kind);
        QFETCH(QString, storedWeb);
        QFETCH(int, storedDescription);
        // Registration needs this account: with it the creation gets a cloud id, without it the
        // path of creationWhileTheCloudDoesNotAnswer is taken.
        QVERIFY(TestDbServer::addCloudAccount(login, Password));
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        fillCreation(d, QStringLiteral("Labo Neuf"), login, Password);
        QVERIFY(child<QLineEdit>(d, "conn_login")->hasAcceptableInput());
        child<QLineEdit>(d, "leMarketURL")->setText(web);
        child<QComboBox>(d, "cbHttps")->setCurrentText(scheme);
        child<QTextEdit>(d, "conn_Description")->setPlainText(QString(descriptionLength, QLatin1Char('d')));
        // The cut happens in the field itself, before anything is saved: 2500 characters put in at
        // once already read back as 1999 here.
        QCOMPARE(child<QTextEdit>(d, "conn_Description")->toPlainText().size(), storedDescription);
        // Has to exist before the slot runs, so that a box opened during the call is recorded in
        // answers.boxes.
        DialogAnswers answers;
        d.but_add_societe_release();
        // value(0) gives a default box when the list is empty, where first() would not be allowed;
        // the message expression can be evaluated even though the check passes.
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.value(0).text));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.cloudRestored);
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("societe")), 1);
        QCOMPARE(local("login"), login);
        QCOMPARE(local("type"), kind);
        QCOMPARE(local("marketUrl"), storedWeb);
        QCOMPARE(local("description").size(), storedDescription);
        // The account password is kept protected, never in clear.
        QVERIFY(!local("cloudCredential").isEmpty());
        // The check before this one matters, because an empty column would also pass as not
        // containing the password.
        QVERIFY(!local("cloudCredential").contains(Password));
        // Loaded, registered on the cloud, logged as an install.
        QCOMPARE(company->login, login);
        // Zero means that the company has no cloud id yet, so a non-zero value shows that the
        // registration went through.
        QVERIFY(company->idCloud != 0);
        QCOMPARE(
            PeopleFixture::cloudCount(QStringLiteral("societe"), QStringLiteral("WHERE login = '%1'").arg(login)), 1);
        QCOMPARE(PeopleFixture::cloudCount(QStringLiteral("installLog"),
                     QStringLiteral("WHERE login = '%1' AND installType = 'install'").arg(login)),
            1);
    }

    // A creation that the cloud does not take (no cloud account yet): the
    // company is created without cloud id and told that it will be registered
    // once the cloud answers; its install reaches the cloud's log then.
    void creationWhileTheCloudDoesNotAnswer()
    {
        const QString login = QStringLiteral("1LAB-OR-12345678");
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        fillCreation(d, QStringLiteral("Labo Neuf"), login, Password);
        // Attached to the company before the slot is called, because the notice is raised during
        // the creation. It is separate from the boxes, which must stay empty here.
        NoticeLog notices(company.data());
        DialogAnswers answers;
        d.but_add_societe_release();
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(d.isEnabled());
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("societe")), 1);
        // The creation is accepted all the same: the local row exists, and the zero id marks it as
        // still to be registered.
        QCOMPARE(company->idCloud, 0u);
        QCOMPARE(notices.notices.size(), 1);
        QCOMPARE(notices.notices.first().title, QStringLiteral("Attention"));
        QCOMPARE(notices.notices.first().text,
            QStringLiteral("L'enregistrement de la société sur le cloud a échoué.\nElle y sera enregistrée "
                           "automatiquement dès que le cloud répondra."));
        QCOMPARE(PeopleFixture::cloudCount(QStringLiteral("installLog")), 0);

        QVERIFY(TestDbServer::addCloudAccount(login, Password));
        // With the account now present the same company can be registered. The new id must reach
        // both the object in memory and the local row, or the two would disagree at the next
        // start.
        QVERIFY(company->ensureOnCloud());
        QVERIFY(company->idCloud != 0);
        QCOMPARE(local("idCloud").toUInt(), company->idCloud);
        QCOMPARE(PeopleFixture::cloudCount(QStringLiteral("installLog"),
                     QStringLiteral("WHERE login = '%1' AND installType = 'install'").arg(login)),
            1);
        // Counted again without a filter, so that a second entry of another type or login would be
        // noticed too.
        QCOMPARE(PeopleFixture::cloudCount(QStringLiteral("installLog")), 1);
    }

    // Rows: which cloud wait of the dialog meets a cloud that takes
    // connections and never answers.
    void cloudWaitIsShown_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("creation: the registration") << false;
        QTest::newRow("restore: the company looked up") << true;
    }

    // While the dialog waits for the cloud, it says so below the greyed form
    // ("Connexion au cloud…" and a busy bar) and keeps answering; the form
    // comes back once the wait ends.
    void cloudWaitIsShown()
    {
        QFETCH(bool, restore);
        // The connection is taken but no byte is ever sent back, so the client is left waiting for
        // an answer rather than being refused at once.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The order counts: the company goes before the SQL_tools it uses, and the port is set
        // before the new SQL_tools is made so that it starts with the silent server as its cloud.
        // Only the cloud port changes, hence the check that the local database still opens.
        company.reset();
        sql.reset();
        KvConfig::set(KvConfig::Key::CloudPort, silent.serverPort());
        sql.reset(new SQL_tools);
        QVERIFY(sql->isLocalOpen());
        company.reset(new societe(sql.data()));
        // Longer than the 1000 ms allowed between two timer turns below, so a registration that
        // blocked the window until its deadline would be caught. The value is static and outlives
        // this test; the guard restores it even when a failed check returns early.
        societe::setRegistrationDeadlineMs(1500);
        const auto deadline
            = qScopeGuard([] { societe::setRegistrationDeadlineMs(societe::DefaultRegistrationDeadlineMs); });

        const QString login = QStringLiteral("1LAB-OR-12345678");
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        if (restore) {
            child<QLineEdit>(d, "editLogin")->setText(login);
            child<QLineEdit>(d, "editPwd")->setText(Password);
        } else {
            fillCreation(d, QStringLiteral("Labo Neuf"), login, Password);
        }
        // A child widget never counts as visible while its window is hidden, so without this call
        // the wait text could not be observed.
        d.show();
        auto* text = d.findChild<QLabel*>(QStringLiteral("cloudWaitText"));
        auto* bar = d.findChild<QProgressBar*>(QStringLiteral("cloudWaitBar"));
        QVERIFY(text && bar);
        QVERIFY(!text->isVisible() && !bar->isVisible());
        QString shown;
        bool greyed = false;
        bool barShown = false;
        // Longest gap in milliseconds between two turns of the watch timer. A window that keeps
        // answering gives gaps near 20; one frozen for 1500 ms gives at least that once the timer
        // runs again. If the timer never ran during the call, this stays 0, but then the text in
        // shown is empty and its check fails.
        qint64 longest = 0;
        QElapsedTimer turn;
        turn.start();
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            longest = qMax(longest, turn.restart());
            // Turns without the wait text leave the recorded values alone, so what was seen during
            // the wait is still there once the form is back.
            if (!text->isVisible())
                return;
            shown = text->text();
            greyed = !child<QToolBox>(d, "toolBox_2")->isEnabled();
            barShown = bar->isVisible();
        });
        watch.start(20);
        DialogAnswers answers;
        // Both calls return only after the wait has ended; the timer can observe it only because
        // events are still handled inside them.
        if (restore)
            d.restaureCloud();
        else
            d.but_add_societe_release();
        watch.stop();

        QCOMPARE(shown, QStringLiteral("Connexion au cloud…"));
        QVERIFY(greyed);
        QVERIFY(barShown);
        // The old registration froze the form for 10 s; a loaded test machine can
        // delay a timer by a few hundred ms.
        QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
        QVERIFY(!text->isVisible() && !bar->isVisible());
        QVERIFY(child<QToolBox>(d, "toolBox_2")->isEnabled());
        // The same silence ends differently: a creation goes on with a local company whose cloud
        // id is 0, while a restore has nothing to copy, shows one box and leaves the dialog open
        // to another try.
        if (restore) {
            QCOMPARE(answers.boxes.size(), 1);
            QVERIFY(d.result() != int(QDialog::Accepted));
        } else {
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(company->idCloud, 0u);
        }
        silent.close();
    }

    // The first row has all three fields wrong, yet only the name's message is expected, which
    // fixes the name as the first check. The login and password rows share one message and each
    // spoil just one field. In the last row "web" is a marker for the test function, not the text
    // of a box.
    void creationBoxesInOrder_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        const QString credentials = QStringLiteral("Veuillez vérifier la saisie de vos identifiants Kelvorante™");
        QTest::newRow("name first") << ""
                                    << "1LAB-OR-1234567"
                                    << "ABC"
                                    << "Veuillez entrer un nom de société.";
        // Blanks alone would list the company with no name.
        QTest::newRow("name of blanks") << "   "
                                        << "1LAB-OR-12345678" << Password << "Veuillez entrer un nom de société.";
        QTest::newRow("name of a non-breaking space and a tab")
            << "\u00a0\t"
            << "1LAB-OR-12345678" << Password << "Veuillez entrer un nom de société.";
        // Qt does not count these characters as spaces, so QString::trimmed() alone would leave
        // them and the name would pass as filled although it shows nothing.
        QTest::newRow("name of zero-width spaces and a direction mark")
            << QStringLiteral("\u200B\u200B\u200E") << "1LAB-OR-12345678" << Password
            << "Veuillez entrer un nom de société.";
        // The login has 15 characters where a full one has 16: the last of the eight final digits
        // is absent.
        QTest::newRow("login with one empty place") << "Labo"
                                                    << "1LAB-OR-1234567" << Password << credentials;
        QTest::newRow("short password") << "Labo"
                                        << "1LAB-OR-12345678"
                                        << "ABCDEFGHIJ012345678" << credentials;
        QTest::newRow("refused web page") << "Labo"
                                          << "1LAB-OR-12345678" << Password << "web";
    }
    void creationBoxesInOrder()
    {
        QFETCH(QString, nom);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, text);
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        fillCreation(d, nom, login, password);
        // The other rows leave the page empty, which is accepted, so it cannot be the cause of
        // their box.
        if (text == QLatin1String("web"))
            child<QLineEdit>(d, "leMarketURL")->setText(QStringLiteral("javascript:alert(1)"));
        DialogAnswers answers;
        d.but_add_societe_release();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Attention"));
        // The marker row looks only for a part of the message; the others compare the full text.
        if (text == QLatin1String("web"))
            QVERIFY(answers.boxes.first().text.contains(QStringLiteral("page internet")));
        else
            QCOMPARE(answers.boxes.first().text, text);
        // Rejected is also the result of a dialog that has not been closed, so this shows that the
        // form was not accepted; the count after it shows that nothing was stored.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("societe")), 0);
    }

    // The example web address is drawn fainter than typed text: the empty
    // field does not look filled.
    void placeholdersLookEmpty()
    {
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        d.show();
        // The drawn ink is examined next, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(child<QLineEdit>(d, "leMarketURL")->placeholderText(), QStringLiteral("www.monlaboratoire.fr"));
        const QStringList ink = PlaceholderInk::problems(&d);
        QVERIFY2(ink.isEmpty(), qPrintable(ink.join(QLatin1Char('\n'))));
    }

    void restore()
    {
        const QString login = QStringLiteral("1LAB-OR-12345678");
        QVERIFY(addCloudCompany(login, 1.201));
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        child<QLineEdit>(d, "editLogin")->setText(login);
        child<QLineEdit>(d, "editPwd")->setText(Password);
        // Both spies are connected before the call, as the signals are sent while it runs; one
        // start must be matched by one stop.
        QSignalSpy start(&d, &FirstOpen::loadingStart);
        QSignalSpy stop(&d, &FirstOpen::loadingStop);
        DialogAnswers answers;
        d.restaureCloud();
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.value(0).text));
        QCOMPARE(start.size(), 1);
        QCOMPARE(stop.size(), 1);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(d.cloudRestored);
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("societe")), 1);
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("utilisateur")), 2);
        QCOMPARE(company->idCloud, 7u);
        QCOMPARE(company->nom, QStringLiteral("Labo Restauré"));
        QCOMPARE(sql->getLocalPreferences(7), QStringLiteral("prefAge:needed;prefAutoAccept:needed"));
        // A restore is logged as 'update', unlike a creation, which is logged as 'install'.
        QCOMPARE(PeopleFixture::cloudCount(QStringLiteral("installLog"),
                     QStringLiteral("WHERE login = '%1' AND installType = 'update'").arg(login)),
            1);
    }

    // Versions are ordered as decimal numbers, not part by part: 1.3 is greater than 1.201 and is
    // refused, although 3 is less than 201. An equal version is let through.
    void versionGate_data()
    {
        QTest::addColumn<double>("cloudVersion");
        QTest::addColumn<bool>("runs");
        QTest::newRow("newer cloud company: refused") << 1.3 << false;
        QTest::newRow("same version: restored") << 1.201 << true;
    }
    void versionGate()
    {
        QFETCH(double, cloudVersion);
        QFETCH(bool, runs);
        const QString login = QStringLiteral("1LAB-OR-12345678");
        QVERIFY(addCloudCompany(login, cloudVersion));
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        child<QLineEdit>(d, "editLogin")->setText(login);
        child<QLineEdit>(d, "editPwd")->setText(Password);
        DialogAnswers answers;
        d.restaureCloud();
        QCOMPARE(d.cloudRestored, runs);
        // A refusal must come before any copying, so it leaves the local table empty.
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("societe")), runs ? 1 : 0);
        if (!runs) {
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("KELVORANTE™"));
            QCOMPARE(answers.boxes.first().text,
                QStringLiteral("Restauration impossible. La version de la société sur le cloud (1.3) est supérieure "
                               "à celle de ce logiciel (1.201). Veuillez installer la dernière version du logiciel."));
        }
    }

    // The two rows stop at different points: the incomplete login gets the request to fill in both
    // fields, the complete but unknown one gets the answer that no company was found.
    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::newRow("incomplete login") << "1LAB-OR-1234" << Password
                                          << "Veuillez renseigner votre identifiant et votre mot de passe Kelvorante™ "
                                             "pour effectuer une récupération de société.";
        QTest::newRow("no such company") << "1NOP-EX-12345678" << Password
                                         << "Aucune société associée à ces identifiants n'a été trouvée sur le Cloud.";
    }
    void restoreRefusals()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, text);
        // At 1.2 this company is older than the software's 1.201, so the version gate plays no
        // part; it also makes sure that a company of another login is not taken for the one asked.
        QVERIFY(addCloudCompany(QStringLiteral("1LAB-OR-12345678"), 1.2));
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        child<QLineEdit>(d, "editLogin")->setText(login);
        child<QLineEdit>(d, "editPwd")->setText(password);
        QSignalSpy start(&d, &FirstOpen::loadingStart);
        DialogAnswers answers;
        d.restaureCloud();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, text);
        // loadingStart belongs to the actual copying, so a refused restore must not announce it.
        QCOMPARE(start.size(), 0);
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("societe")), 0);
    }

    // A restore that fails says so and goes no further; the retry makes no second company.
    void failedRestoreThenRetry()
    {
        const QString login = QStringLiteral("1LAB-OR-12345678");
        QVERIFY(addCloudCompany(login, 1.2));
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        child<QLineEdit>(d, "editLogin")->setText(login);
        child<QLineEdit>(d, "editPwd")->setText(Password);
        // Without the column prenom the local table cannot take the restored users, so the restore
        // fails partway. The name is put back right after the call and before any check, because a
        // failed check leaves the function and would keep the table altered for the retry.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("ALTER TABLE utilisateur RENAME COLUMN prenom TO prenom_x")));
        DialogAnswers answers;
        d.restaureCloud();
        QVERIFY(TestDbServer::execLocal(QStringLiteral("ALTER TABLE utilisateur RENAME COLUMN prenom_x TO prenom")));
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY(answers.boxes.first().text.contains(QStringLiteral("a échoué")));
        QVERIFY(!d.cloudRestored);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // Preferences and the cloud's install log must stay untouched after the failure; otherwise
        // a half-restored company would look complete.
        QVERIFY(sql->getLocalPreferences(7).isEmpty());
        QCOMPARE(PeopleFixture::cloudCount(QStringLiteral("installLog")), 0);

        // The same dialog is used again, so what the first attempt left behind is still there. The
        // box count stays at 1 because answers still holds the first failure and the retry adds
        // none; one company and two users show that nothing was doubled.
        d.restaureCloud();
        QCOMPARE(answers.boxes.size(), 1);
        QVERIFY(d.cloudRestored);
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("societe")), 1);
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("utilisateur")), 2);
        QCOMPARE(PeopleFixture::cloudCount(QStringLiteral("installLog")), 1);
    }

    void addressStep_data()
    {
        QTest::addColumn<int>("addressResult");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("address confirmed") << 1 << true;
        QTest::newRow("address dialog closed") << 0 << false;
    }
    void addressStep()
    {
        QFETCH(int, addressResult);
        QFETCH(bool, accepted);
        societe* asked = nullptr;
        // Replaces the address dialog: it notes which company it was given and returns the row's
        // result, where 1 stands for confirmed and 0 for closed.
        setAddressDialog([&](societe* c) {
            asked = c;
            return addressResult;
        });
        FirstOpenNext d(company.data());
        QCOMPARE(d.size(), QSize(380, 200));
        d.ajoutAddr();
        // The replacement refers to local variables of this function, so it is removed before the
        // checks, any of which may return early.
        setAddressDialog(nullptr);
        QCOMPARE(asked, company.data());
        QCOMPARE(d.result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
    }

    // This button accepts the step without an address having been entered, whereas closing the
    // address dialog in addressStep leaves it unaccepted.
    void ignoreEndsTheStep()
    {
        FirstOpenNext d(company.data());
        QTest::mouseClick(child<QPushButton>(d, "butSuiv2"), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // Both pages and the address step, drawn offscreen (PNG files when
    // KV_GRAB_DIR names a folder).
    void grabs()
    {
        // Empty when the variable is not set; the pages are then still drawn and their sizes
        // checked, but no file is written.
        const QString dir = qEnvironmentVariable("KV_GRAB_DIR");
        FirstOpen d(sql.data(), company.data(), QStringLiteral("1.201"));
        d.show();
        auto* pages = child<QToolBox>(d, "toolBox_2");
        // Covers the two pages counted in formAsDesigned; the index also goes into the file name,
        // giving firstopen-0.png and firstopen-1.png.
        for (int i = 0; i < 2; ++i) {
            pages->setCurrentIndex(i);
            const QPixmap picture = d.grab();
            QCOMPARE(picture.size(), QSize(444, 585));
            if (!dir.isEmpty())
                picture.save(QStringLiteral("%1/firstopen-%2.png").arg(dir).arg(i));
        }
        FirstOpenNext next(company.data());
        next.show();
        const QPixmap picture = next.grab();
        QCOMPARE(picture.size(), QSize(380, 200));
        if (!dir.isEmpty())
            picture.save(dir + QStringLiteral("/firstopennext.png"));
    }
};

// Supplies main() with an application object, which the widgets need. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFirstOpen)
#include "tst_firstopen.moc"
