/*
 * Drives the contacts dialog as a user would and then checks three things: the list, the message
 * boxes and the rows in the database. Each test starts from a fresh local database and a seeded
 * cloud, builds its own dialog, and prepares its answers before the action that needs them,
 * because menus and forms block until they are closed. Forms are answered by a zero-delay timer
 * that fires inside the form's event loop, menus by a runner that returns an action, and message
 * boxes through DialogAnswers, which records them. Cleanup takes back the menu runner and the
 * blocking trigger, which would otherwise reach the next test.
 */
#include "directory/ui/contactmenu.h"
#include "directory/ui/contacts.h"
#include "directory/ui/marketitem.h"
#include "resources/resources.h"
#include "store/societe.h"
#include "store/utilisateur.h"
#include "tests/directory/directorytests.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/testhttpserver.h"
#include "widgets/dialogseams.h"

#include "core/config.h"

#include <QAction>
#include <QApplication>
#include <QCommandLinkButton>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace PeopleFixture;

namespace
{
constexpr uint Anne = 1;

// Fills the next hand-entry form with these texts by object name and presses
// its button (or closes it when accept is false).
void answerForm(const QHash<QString, QString>& texts, bool accept = true)
{
    // The timer fires once an event loop runs again, which is the loop of the form about to open.
    // So answerForm must be called before the click that opens the form; after it, the call would
    // come too late. A failed QVERIFY in here leaves the lambda, not the test.
    QTimer::singleShot(0, [texts, accept] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(form && form->objectName() == QLatin1String("manualContactForm"));
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            auto* line = form->findChild<QLineEdit*>(it.key());
            QVERIFY(line);
            // Keys are inserted at the cursor, so text already in the line must go first. Typing,
            // unlike setText, also passes through the line's validator.
            line->clear();
            QTest::keyClicks(line, it.value());
        }
        if (accept)
            form->findChild<QPushButton*>(QStringLiteral("validate"))->click();
        else
            form->reject();
    });
}

// The runner stays in force until another replaces it or cleanup clears it, so one call can serve
// several menus. When no action has this text it returns null, as a menu closed without a choice
// does.
void chooseInMenu(const QString& text)
{
    ContactMenu::setRunner([text](QMenu& menu) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    });
}
} // namespace

// The contacts dialog on a local database and a seeded cloud.
class TestContacts : public QObject
{
    Q_OBJECT
private:
    QScopedPointer<SQL_tools> sql;
    QScopedPointer<utilisateur> user;
    QScopedPointer<societe> company;

    QListWidget* list(Contacts& dialog) { return dialog.findChild<QListWidget*>(QStringLiteral("listContact")); }
    QStringList texts(Contacts& dialog)
    {
        QStringList out;
        for (int i = 0; i < list(dialog)->count(); ++i)
            out << list(dialog)->item(i)->text();
        return out;
    }
    // The cast gives null for a row that is not a marketItem, so use it on contact rows, not on
    // the line that says the list is empty.
    marketItem* entry(Contacts& dialog, int row) { return dynamic_cast<marketItem*>(list(dialog)->item(row)); }
    void select(Contacts& dialog, int row)
    {
        list(dialog)->setCurrentRow(row);
        list(dialog)->item(row)->setSelected(true);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestDbServer::start());
        kvInitResources();
    }
    // The user and the company hold a plain pointer to the SQL_tools object, so it is made first
    // here and destroyed last in cleanup.
    void init()
    {
        QVERIFY(freshLocal(sql));
        QVERIFY(setUpCloud(*sql));
        user.reset(new utilisateur(sql.data()));
        user->idUtilisateur = Anne;
        company.reset(new societe(sql.data()));
        company->login = Login;
        company->idCloud = OwnSociete;
    }
    void cleanup()
    {
        ContactMenu::setRunner({});
        // IF EXISTS is needed because just the tests that block the table create the trigger.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TRIGGER IF EXISTS ") + ContactBlocker));
        company.reset();
        user.reset();
        sql.reset();
    }

    void emptyListThenAHandEnteredLaboratory()
    {
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        QCOMPARE(texts(dialog), QStringList { "Liste de laboratoires vide." });
        // The message for an empty list is itself an item, so the count is 1 here; the disabled
        // list is what keeps it from being picked.
        QVERIFY(!list(dialog)->isEnabled());
        // The city is typed in capitals and expected in lower case in the entry below, while the
        // fields left out of the form show up there as blank lines.
        answerForm({ { "contactName", "Labo Main" }, { "contactCity", "NANTES" }, { "contactZip", "44000" },
            { "email", "main@labo.example" } });
        dialog.findChild<QCommandLinkButton*>(QStringLiteral("ajoutManuel"))->click();
        QVERIFY(list(dialog)->isEnabled());
        QCOMPARE(list(dialog)->count(), 1);
        QCOMPARE(entry(dialog, 0)->text(),
            QStringLiteral("\nLabo Main\n   \n   \n   44000 nantes\n   \n   "
                           "main@labo.example\n"));
        // An entry's nom reads cloud id, local id, name, separated by semicolons. A hand-entered
        // contact has cloud id 0; its local id is given by the database, so just the two ends are
        // compared.
        QVERIFY(entry(dialog, 0)->nom.startsWith(QStringLiteral("0;")));
        QVERIFY(entry(dialog, 0)->nom.endsWith(QStringLiteral(";Labo Main")));
        QCOMPARE(localCount("contact"), 1);
    }

    void formRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("name stops at 30") << "contactName" << QString(31, 'n') << QString(30, 'n');
        // The blank and the letters are dropped one key at a time and the rest closes up: "+33,1
        // ab23" becomes "+33,123".
        QTest::newRow("phone takes digits, comma, plus") << "contactPhone"
                                                         << "+33,1 ab23"
                                                         << "+33,123";
        QTest::newRow("mail stops at 50") << "email" << QString(55, 'm') << QString(50, 'm');
    }
    void formRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        // In the contactName row the key appears twice. QHash keeps the value inserted last, so
        // the 31 letters replace "Labo"; in the other rows "Labo" is the name the form insists on.
        answerForm({ { "contactName", "Labo" }, { field, typed } });
        dialog.findChild<QCommandLinkButton*>(QStringLiteral("ajoutManuel"))->click();
        const QString column = field == QLatin1String("contactName") ? field : field;
        // The input's object name is also the column's name in the table, so one test value finds
        // both.
        QCOMPARE(adminValue(false, column, "contact").toString(), kept);
    }

    // A form without a name is refused while it is open: the box names the
    // field, the form stays with what was typed, and once named it is stored.
    void emptyNameIsRefused_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("noName");
        // Blanks alone would list the laboratory with no name.
        for (const bool edit : { false, true }) {
            const char* road = edit ? "edit" : "add";
            QTest::addRow("%s, empty", road) << edit << QString();
            QTest::addRow("%s, blanks", road) << edit << QStringLiteral("   ");
            // This is not the ASCII blank, so a check that looks for ' ' alone would let it
            // through.
            QTest::addRow("%s, non-breaking space", road) << edit << QStringLiteral("\u00a0");
        }
    }
    void emptyNameIsRefused()
    {
        QFETCH(bool, edit);
        QFETCH(QString, noName);
        if (edit)
            QVERIFY(addLocalContact(12, Anne, 0, QStringLiteral("Labo Main")));
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        DialogAnswers answers;
        bool openAfterRefusal = false;
        // The value -1 cannot be a count, so it shows that the lambda never got as far as the
        // refusal.
        int boxesAtRefusal = -1;
        QString cityAfterRefusal;
        // Capturing locals by reference works because the click or signal below does not return
        // before the form closes. What the lambda sees is kept in these locals and compared
        // afterwards, where a failed check ends the test itself.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(form && form->objectName() == QLatin1String("manualContactForm"));
            auto* name = form->findChild<QLineEdit*>(QStringLiteral("contactName"));
            auto* city = form->findChild<QLineEdit*>(QStringLiteral("contactCity"));
            // Set directly because typing an empty string would send no key at all and leave the
            // old name in place when editing.
            name->setText(noName);
            city->clear();
            QTest::keyClicks(city, QStringLiteral("Nantes"));
            form->findChild<QPushButton*>(QStringLiteral("validate"))->click();
            openAfterRefusal = form->isVisible();
            boxesAtRefusal = answers.boxes.size();
            cityAfterRefusal = city->text();
            name->clear();
            QTest::keyClicks(name, QStringLiteral("Labo Ouest"));
            form->findChild<QPushButton*>(QStringLiteral("validate"))->click();
        });
        if (edit) {
            chooseInMenu(QStringLiteral("Modifier"));
            select(dialog, 0);
            // Emitting the list's own signal also covers its connection to the menu code, which
            // the tests that invoke showContextMenu directly do not.
            emit list(dialog)->customContextMenuRequested(QPoint());
        } else {
            dialog.findChild<QCommandLinkButton*>(QStringLiteral("ajoutManuel"))->click();
        }
        QVERIFY(openAfterRefusal);
        QCOMPARE(boxesAtRefusal, 1);
        QCOMPARE(cityAfterRefusal, QStringLiteral("Nantes"));
        // Still one box after the form has closed: the second press, with a name given, raised
        // none.
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Saisie incorrecte"));
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Le champ \"nom\" est obligatoire."));
        // One row on both roads: adding inserts it, while editing changes contact 12 in place.
        QCOMPARE(localCount("contact"), 1);
        QCOMPARE(adminValue(false, "contactName", "contact").toString(), QStringLiteral("Labo Ouest"));
        QCOMPARE(adminValue(false, "contactCity", "contact").toString(), QStringLiteral("Nantes"));
        if (edit)
            return;
        // A name is kept as typed, blanks around it included.
        answerForm({ { "contactName", " Labo Est " } });
        dialog.findChild<QCommandLinkButton*>(QStringLiteral("ajoutManuel"))->click();
        QCOMPARE(localCount("contact"), 2);
        QCOMPARE(adminValue(false, "contactName", "contact", "WHERE contactName <> 'Labo Ouest'").toString(),
            QStringLiteral(" Labo Est "));
    }

    void oneClickOneChoice()
    {
        QVERIFY(addLocalContact(12, Anne, 0, QStringLiteral("Labo Main")));
        QVERIFY(sql->addCloudContact(Anne, LaboAlpha));
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        // Two more fills on top of the first must leave two entries, not six. They must not
        // multiply the click's effect either, hence the single signal expected below.
        dialog.GetContacts();
        dialog.GetContacts();
        QCOMPARE(list(dialog)->count(), 2);
        // The cloud copy was refreshed at each fill: it comes first.
        QVERIFY(entry(dialog, 0)->nom.startsWith(QStringLiteral("2;")));
        QSignalSpy spy(&dialog, &Contacts::contactClicked);
        const QRect rect = list(dialog)->visualItemRect(list(dialog)->item(1));
        dialog.show();
        QTest::mouseClick(list(dialog)->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(spy.count(), 1);
        // Cloud id 0, local id 12 and the name: the signal carries the same text as the entry's
        // nom.
        QCOMPARE(spy.first().first().toString(), QStringLiteral("0;12;Labo Main"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void deleting_data()
    {
        QTest::addColumn<uint>("idCloud");
        QTest::addColumn<bool>("usedByACase");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("box"); // empty: no box, entry gone
        QTest::newRow("hand-entered, free") << 0u << false << false << "";
        QTest::newRow("hand-entered, used by a case") << 0u << true << false << "Impossible de supprimer";
        QTest::newRow("hand-entered, store fails") << 0u << false << true << "échoué";
        QTest::newRow("cloud copy, free") << uint(LaboAlpha) << false << false << "";
        QTest::newRow("cloud copy, used by a case") << uint(LaboAlpha) << true << false << "Impossible de supprimer";
        QTest::newRow("cloud copy, store fails") << uint(LaboAlpha) << false << true << "échoué";
    }
    void deleting()
    {
        QFETCH(uint, idCloud);
        QFETCH(bool, usedByACase);
        QFETCH(bool, blocked);
        QFETCH(QString, box);
        QVERIFY(addLocalContact(12, Anne, idCloud, QStringLiteral("Labo")));
        if (usedByACase) {
            Case c;
            c.nom = QStringLiteral("Dupont");
            c.idUser = Anne;
            // A case points at a hand-entered contact by its local id, here 12, and at a cloud
            // copy by the company's cloud id. The reference that does not apply stays 0.
            c.idCloudUser2 = idCloud ? 0 : 12;
            c.idCloudSociete2 = idCloud;
            QVERIFY(addLocalCase(c));
        }
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        QCOMPARE(list(dialog)->count(), 1);
        // Blocked after the dialog has filled its list, so the deletion is the first thing to meet
        // the trigger.
        if (blocked)
            QVERIFY(blockContacts(QStringLiteral("DELETE")));
        DialogAnswers answers;
        select(dialog, 0);
        chooseInMenu(QStringLiteral("Supprimer"));
        // Called by name through the meta-object. Dialog and test share a thread, so the slot has
        // run to its end, box included, when the next line starts.
        QMetaObject::invokeMethod(&dialog, "showContextMenu", Q_ARG(QPoint, QPoint()));
        if (box.isEmpty()) {
            QCOMPARE(answers.boxes.size(), 0);
            QCOMPARE(list(dialog)->count(), 0);
            // After the last entry is deleted the list is empty and still enabled, unlike a dialog
            // opened on no contacts, which shows its message in a disabled list.
            QVERIFY(list(dialog)->isEnabled());
            QCOMPARE(localCount("contact"), 0);
        } else {
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
            QVERIFY2(answers.boxes.first().text.contains(box), qPrintable(answers.boxes.first().text));
            QCOMPARE(list(dialog)->count(), 1);
            QCOMPARE(localCount("contact"), 1);
        }
    }

    void modifying()
    {
        QVERIFY(addLocalContact(12, Anne, 0, QStringLiteral("Labo Main")));
        QVERIFY(addLocalContact(13, Anne, LaboAlpha, QStringLiteral("Labo Alpha")));
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        QSignalSpy updated(&dialog, &Contacts::contactUpdated);
        chooseInMenu(QStringLiteral("Modifier"));
        // The order of the two rows is not taken for granted: the prefix "0;" marks the
        // hand-entered one, so the other is the cloud copy.
        int cloudRow = entry(dialog, 0)->nom.startsWith(QStringLiteral("0;")) ? 1 : 0;
        {
            DialogAnswers answers;
            select(dialog, cloudRow);
            QMetaObject::invokeMethod(&dialog, "showContextMenu", Q_ARG(QPoint, QPoint()));
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().text, QStringLiteral("Impossible de modifier un contact cloud."));
            // The refusal must come instead of the form, not on top of it.
            QVERIFY(!QApplication::activeModalWidget());
        }
        answerForm({ { "contactName", "Labo Nouveau" } });
        // With two rows, 1 - cloudRow is the other one: 0 gives 1 and 1 gives 0.
        select(dialog, 1 - cloudRow);
        QMetaObject::invokeMethod(&dialog, "showContextMenu", Q_ARG(QPoint, QPoint()));
        // The count covers both attempts, so the refused change to the cloud copy sent no signal.
        QCOMPARE(updated.count(), 1);
        QCOMPARE(adminValue(false, "contactName", "contact", "WHERE IdContact = 12").toString(),
            QStringLiteral("Labo Nouveau"));
        QVERIFY(texts(dialog).join('|').contains(QStringLiteral("Labo Nouveau")));
    }

    void cloudButtonChecks_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        // Each row lacks one thing. Offline, the company has address data, so the box can be about
        // the connection alone; online, the address data is empty.
        QTest::newRow("offline") << false << "<result/>"
                                 << "Erreur de connexion";
        QTest::newRow("no company address") << true << ""
                                            << "Recherche sur le Cloud impossible";
    }
    void cloudButtonChecks()
    {
        QFETCH(bool, online);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        TestHttpServer web;
        QVERIFY(web.listen());
        // Online means that the connectivity check is pointed at this loopback server; the offline
        // row leaves the address as the test settings have it.
        if (online)
            KvConfig::set(KvConfig::Key::ConnectivityTestUrl, web.url().toString());
        company->rawAdresseData = raw;
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        DialogAnswers answers;
        dialog.findChild<QCommandLinkButton*>(QStringLiteral("ajoutCloud"))->click();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, title);
        // Puts the connectivity address back, since the server it names ends with this test.
        TestDbServer::applySettings();
    }

    void grabWithEntries()
    {
        QVERIFY(addLocalContact(12, Anne, 0, QStringLiteral("Labo Main")));
        QVERIFY(sql->addCloudContact(Anne, LaboAlpha));
        QVERIFY(sql->addCloudContact(Anne, LaboBeta));
        Contacts dialog(sql.data(), user.data(), OwnSociete, company.data());
        dialog.show();
        QTest::qWait(100);
        QVERIFY(DirectoryTests::saveGrab(&dialog, QStringLiteral("contacts.png")));
    }
};

QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
