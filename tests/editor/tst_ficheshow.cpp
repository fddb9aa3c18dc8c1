// Showing a stored case: the state rules for the send button and the locks,
// the order kind, the delivery-date push, the zoning buttons, the laboratory's
// order number, and that showing stores nothing else.
#include "editorcases.h"
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/shownastyped.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "analysis/image.h"
#include "core/config.h"
#include "editor/fichedocument.h"
#include "editor/ficheshow.h"
#include "editor/ui/fiche.h"
#include "editor/ui/patientnamedialog.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"

#include "ui_fiche.h"

#include <QDataStream>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// These ids come back as literals in the SQL of the data rows: idCloudSociete2 = 700 makes the
// signed-in company the receiver, and idCloudUser2 = 57 makes the signed-in user the one who took
// the case. A value changed here has to be changed there too.
constexpr uint OwnCompany = 700;
constexpr uint OtherCompany = 800;
constexpr uint CurrentUser = 57;

// Writes the list in the QDataStream form that the typeCommande column holds. An empty list still
// gives four bytes, its zero count, so it is a different input from an empty byte array.
QByteArray orderBytes(const QStringList& items)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << items;
    return bytes;
}
} // namespace

// Stores cases with chosen columns, opens them in a real editor and compares the widgets, the
// document and the database row after showFiche. Most tests follow one path: storeCase writes the
// row, openCase sets the company's login and loads the editor, then the widgets are read directly.
// The rig holds the one database, company and user that the editors share, and is reset before
// each test function and data row. Where showing must not write, the row is read before and after
// and compared whole. Two rule functions of FicheShow are also called directly, without an editor.
class TestFicheShow : public QObject
{
    Q_OBJECT

private:
    EditorRig m_rig;

    // The argument is the inside of an SQL SET clause, such as "avancement = 0, idCloudFiche =
    // 99". Callers quote and escape the values themselves; an empty string leaves the standard
    // case as it is.
    uint storeCase(const QString& set = QString()) { return EditorCases::storeCase(*m_rig.sql, m_rig.capture, set); }
    static QVariantList row(uint id) { return EditorCases::row(id); }
    static QVariant column(uint id, const QString& name) { return EditorCases::column(id, name); }

    // The login decides which side looks at the case: these tests use "0cabinet" for the practice
    // and "1labo" for a laboratory. It is set on the company object that all editors of the rig
    // share, so the checks on one editor should be finished before a case is opened under another
    // login. The result is null when the case can't be opened, hence the check in the callers.
    std::unique_ptr<fiche> openCase(uint id, const QString& login = QStringLiteral("0cabinet"))
    {
        m_rig.company->login = login;
        auto editor = std::make_unique<fiche>(m_rig.sql.get(), m_rig.user.get(), m_rig.company.get(), nullptr, nullptr);
        if (!EditorFixture::openForTest(*editor, id))
            return nullptr;
        return editor;
    }

    // The file names are fixed, so each run replaces the pictures of the one before. A failed save
    // marks the test as failed, but the QVERIFY returns only from this helper and the caller goes
    // on.
    static void saveGrab(fiche& editor, const QString& name)
    {
        editor.resize(1500, 800);
        editor.show();
        // Lets the show and layout events run, so that the picture has the final geometry.
        QTest::qWait(50);
        const QString dir = QDir::temp().filePath(QStringLiteral("kv_editor_grabs"));
        QDir().mkpath(dir);
        QVERIFY(editor.grab().save(QDir(dir).filePath(name)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_rig.start());
        m_rig.signIn(OwnCompany, QString(), CurrentUser);
    }

    // QtTest calls this before each data row as well as before each plain test, so no row sees the
    // cases of another.
    void init() { QVERIFY(m_rig.reset()); }

    void cleanupTestCase() { m_rig.stop(); }

    void stateRules_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("locked"); // sex, age and patient out of reach

        // The line breaks and underscores are part of the button's text and are compared exactly.
        // For a shipped case the date lines follow directly, giving "ARCHIVER", the rule, an empty
        // line, then "Commande", "expédiée le" and "25.03.2021".
        const QString envoyer = QStringLiteral("ENVOYER\n________");
        const QString terminer = QStringLiteral("TERMINER\n________\n\n");
        const QString archiver = QStringLiteral("ARCHIVER\n________\n\n");
        QTest::newRow("practice's own case") << "0cabinet"
                                             << "avancement = 0" << envoyer << "ENVOYER" << true << true << false;
        // The stored row is the same as above and only the login differs: the button is hidden
        // from a laboratory, while its text and enabled state stay the same.
        QTest::newRow("same case at a laboratory")
            << "1labo"
            << "avancement = 0" << envoyer << "ENVOYER" << true << false << false;
        // At state 0 a cloud id alone is enough to lock sex, age and patient; the first row,
        // without one, leaves them open.
        QTest::newRow("in preparation on the cloud")
            << "0cabinet"
            << "avancement = 0, idCloudFiche = 99" << envoyer << "ENVOYER" << true << false << true;
        QTest::newRow("received and not taken")
            << "1labo"
            << "avancement = 1, idCloudSociete = 800, idCloudSociete2 = 700, idCloudFiche = 99" << terminer
            << "TERMINER" << false << false << true;
        // This differs from the row above only by idCloudUser2 = 57, the signed-in user. Having
        // taken the case is what enables the button.
        QTest::newRow("taken by the user")
            << "1labo"
            << "avancement = 1, idCloudSociete = 800, idCloudSociete2 = 700, idCloudUser2 = 57, idCloudFiche = 99"
            << terminer << "TERMINER" << true << true << true;
        // While the laboratory has the case, the practice keeps a visible button with neither text
        // nor tooltip, and it can't be pressed.
        QTest::newRow("sent, seen by the practice")
            << "0cabinet"
            << "avancement = 1, idCloudSociete2 = 800, idCloudUser2 = 12, idCloudFiche = 99"
            << ""
            << "" << false << true << true;
        QTest::newRow("shipped on 25 March 2021")
            << "0cabinet"
            << "avancement = 2, idCloudSociete2 = 800, dateDeliver = '2021-03-25 00:00:00'"
            << archiver + "Commande\nexpédiée le\n25.03.2021"
            << "ARCHIVER" << true << true << true;
        // The receiving side reads the same text as the practice but can't archive: here the
        // signed-in company is in idCloudSociete2, not the sender.
        QTest::newRow("shipped, at the laboratory")
            << "1labo"
            << "avancement = 2, idCloudSociete = 800, idCloudSociete2 = 700, dateDeliver = '2021-03-25 00:00:00'"
            << archiver + "Commande\nexpédiée le\n25.03.2021"
            << "ARCHIVER" << false << true << true;
        // State 3 has the bare word without the rule and the line breaks, unlike the "TERMINER" of
        // a received case in state 1.
        QTest::newRow("finished") << "0cabinet"
                                  << "avancement = 3"
                                  << "TERMINER"
                                  << "TERMINER" << false << true << true;
        QTest::newRow("archived") << "0cabinet"
                                  << "avancement = 4" << archiver << "ARCHIVER" << true << true << true;
    }

    void stateRules()
    {
        QFETCH(QString, login);
        QFETCH(QString, set);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        QFETCH(bool, locked);
        const uint id = storeCase(set);
        QVERIFY(id);
        auto editor = openCase(id, login);
        QVERIFY(editor);
        editor->showFiche();
        Ui::fiche* ui = editor->ui;

        QCOMPARE(ui->butVal->text(), text);
        QCOMPARE(ui->butVal->toolTip(), toolTip);
        // isHidden is used because the window isn't shown yet: isVisible would be false for every
        // child of a window that is not on screen.
        QCOMPARE(!ui->butVal->isHidden(), visible);
        QCOMPARE(ui->comboSexe->isEnabled(), !locked);
        QCOMPARE(ui->comboAge->isEnabled(), !locked);
        QCOMPARE(ui->butPatient->isEnabled(), !locked);
        // A locked patient button is drawn flat as well as disabled, so both properties follow the
        // same flag.
        QCOMPARE(ui->butPatient->isFlat(), locked);

        // As the user finds the shown window's validation button.
        editor->show();
        QCOMPARE(ui->butVal->isEnabled(), enabled);
    }

    void userWithoutCloudIdTakesNothing()
    {
        // A user without a cloud account is not the receiving user of a case
        // that no one has taken yet.
        FicheShow::RuleInput in;
        in.avancement = 1;
        in.takenByCurrentUser = false;
        in.idCloudFiche = 99;
        const FicheShow::ControlStates rules = FicheShow::controlStates(in);
        // The comparison is with an optional that holds false, so a rule that left the value unset
        // would fail here too. The button has to be disabled explicitly.
        QCOMPARE(rules.butValEnabled, std::optional<bool>(false));
        QVERIFY(rules.butValText.isEmpty());
        QVERIFY(rules.pickersReadOnly);
    }

    // The first item of the list picks the form, and the kind follows from it: 1, 11 and -1 give
    // kind 0, while 2 and 22 give kind 1. An unknown number or a text falls back to kind 0 with no
    // form; no data at all gives the empty fixed form.
    void orderKind_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("form");
        QTest::newRow("1") << orderBytes({ "1" }) << 0 << int(FicheShow::OrderForm::FixedComplete);
        QTest::newRow("11") << orderBytes({ "11" }) << 0 << int(FicheShow::OrderForm::FixedMinimum);
        QTest::newRow("2") << orderBytes({ "2" }) << 1 << int(FicheShow::OrderForm::RemovableComplete);
        // The second item shows that the choice rests on the first one alone.
        QTest::newRow("22") << orderBytes({ "22", "x" }) << 1 << int(FicheShow::OrderForm::RemovableMinimum);
        QTest::newRow("-1") << orderBytes({ "-1" }) << 0 << int(FicheShow::OrderForm::FixedEmpty);
        QTest::newRow("7") << orderBytes({ "7" }) << 0 << int(FicheShow::OrderForm::None);
        QTest::newRow("not a number") << orderBytes({ "b" }) << 0 << int(FicheShow::OrderForm::None);
        QTest::newRow("empty") << QByteArray() << 0 << int(FicheShow::OrderForm::FixedEmpty);
        QTest::newRow("list with no item") << orderBytes({}) << 0 << int(FicheShow::OrderForm::FixedEmpty);
    }

    void orderKind()
    {
        QFETCH(QByteArray, order);
        QFETCH(int, kind);
        QFETCH(int, form);
        // The parsing is checked by itself first, so a failure further down points to the storing
        // or the showing.
        QCOMPARE(int(FicheShow::orderChoice(order).form), form);

        // The bytes go in as a hexadecimal literal. For { "1" } that is X'00000001000000020031':
        // one item, two bytes long, then the character in UTF-16. An empty order leaves the column
        // out of the clause, and the row keeps what storeCase gave it.
        const uint id = storeCase(order.isEmpty()
                ? QString()
                : QStringLiteral("typeCommande = X'%1'").arg(QString::fromLatin1(order.toHex())));
        QVERIFY(id);
        auto editor = openCase(id);
        QVERIFY(editor);
        // Read after the case is opened, so the comparison at the end covers what showFiche writes
        // and not what opening may write.
        const QVariantList before = row(id);
        editor->showFiche();
        QCOMPARE(editor->document().orderKind, kind);
        // Both radio buttons are checked, since each of them must follow the kind: removable is 1
        // and fixed is 0.
        QCOMPARE(editor->ui->rbAdjointe->isChecked(), kind == 1);
        QCOMPARE(editor->ui->rbConjointe->isChecked(), kind == 0);
        // Showing stores nothing.
        QCOMPARE(row(id), before);
    }

    void sexAgeShownWithoutWrite_data()
    {
        QTest::addColumn<int>("sexeAge");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("age");
        // The column packs both values as sex code times 1000 plus age: 2045 is code 2 and age 45.
        // An age of 0, as in 1000, is shown as an empty field.
        QTest::newRow("2045") << 2045 << 2 << "45";
        QTest::newRow("1000") << 1000 << 1 << "";
        // Code 3 has no entry in the list, so nothing is selected, yet the age beside it is still
        // shown.
        QTest::newRow("sex code 3") << 3045 << -1 << "45";
        // The field holds two characters: the third is not shown, nor stored.
        QTest::newRow("age 150") << 2150 << 2 << "15";
    }

    void sexAgeShownWithoutWrite()
    {
        QFETCH(int, sexeAge);
        QFETCH(int, index);
        QFETCH(QString, age);
        const uint id = storeCase(QStringLiteral("sexe_age = %1").arg(sexeAge));
        auto editor = openCase(id);
        QVERIFY(editor);
        const QVariantList before = row(id);
        editor->showFiche();
        QCOMPARE(editor->ui->comboSexe->currentIndex(), index);
        QCOMPARE(editor->ui->comboAge->text(), age);
        // Filling the widgets can fire their change handlers. If one of them stored the value, the
        // 150 shown as "15" would overwrite the real age in the row.
        QCOMPARE(row(id), before);
        QCOMPARE(column(id, QStringLiteral("sexe_age")).toInt(), sexeAge);
    }

    // Days count from today, so the rows don't age. A case in state 0 whose date is today or past
    // is moved on; a later date is kept, and so is the past date of a case already shipped.
    void deliveryDatePush_data()
    {
        QTest::addColumn<int>("daysAhead");
        QTest::addColumn<int>("avancement");
        QTest::addColumn<bool>("pushed");
        QTest::newRow("yesterday") << -1 << 0 << true;
        QTest::newRow("today") << 0 << 0 << true;
        QTest::newRow("two days ahead") << 2 << 0 << false;
        QTest::newRow("yesterday, shipped") << -1 << 2 << false;
    }

    void deliveryDatePush()
    {
        QFETCH(int, daysAhead);
        QFETCH(int, avancement);
        QFETCH(bool, pushed);
        // The date is stored at midnight, which is why a case due today already counts as past.
        const QDate stored = QDate::currentDate().addDays(daysAhead);
        const uint id = storeCase(QStringLiteral("avancement = %1, dateDeliver = '%2 00:00:00'")
                                      .arg(avancement)
                                      .arg(stored.toString(Qt::ISODate)));
        auto editor = openCase(id);
        QVERIFY(editor);
        editor->showFiche();
        // A push goes one day on from the present moment, not from the stored date: yesterday's
        // date becomes tomorrow, not today.
        const QDate expected = pushed ? QDateTime::currentDateTime().addDays(1).date() : stored;
        QCOMPARE(column(id, QStringLiteral("dateDeliver")).toDateTime().date(), expected);
        // The day is taken in local time, because the same moment in UTC can fall on the
        // neighbouring day.
        QCOMPARE(editor->document().dateDeliver.toLocalTime().date(), expected);
        // Checks the time of day as well as the date. At 15:00, a push to tomorrow's midnight
        // would be only 9 hours ahead and fail, while a full day passes with an hour to spare.
        if (pushed)
            QVERIFY(editor->document().dateDeliver > QDateTime::currentDateTime().addSecs(23 * 3600));
    }

    void noZoningDisablesZoneButtons()
    {
        const uint id = storeCase();
        auto editor = openCase(id);
        QVERIFY(editor);
        FicheDocument& doc = editor->document();
        // The case must start with a zoning, and the buttons must be enabled after the first
        // showing; otherwise finding them disabled later would prove nothing.
        QVERIFY(doc.mResultSnake.count > 0);
        editor->showFiche();
        QVERIFY(editor->ui->but1zone->isEnabled());
        QVERIFY(editor->ui->butTranslu->isEnabled());

        // The zoning is removed from the document in memory only. The second showFiche on the same
        // editor has to disable what the first one enabled.
        doc.zonageValide.clear();
        editor->showFiche();
        Ui::fiche* ui = editor->ui;
        for (QWidget* w : QList<QWidget*> { ui->but1zone, ui->but3zones, ui->but9zones, ui->butMultizone,
                 ui->ButqualtieA, ui->ButqualtieB, ui->ButqualtieC, ui->butTranslu })
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        // Showing without a zoning also empties the computed result, so no zones of the previous
        // showing stay behind.
        QCOMPARE(doc.mResultSnake.count, 0);
    }

    void laboratoryWithOrderNumber()
    {
        // VARCHAR1 carries named values as "name:value". The order number has markup in it on
        // purpose, so that the checks below can tell plain text from rendered HTML.
        const uint id = storeCase(QStringLiteral("id_dent = 2411, VARCHAR1 = 'numBonCommande:<b>BC-1</b>'"));
        auto editor = openCase(id, QStringLiteral("1labo"));
        QVERIFY(editor);
        editor->showFiche();
        QCOMPARE(editor->ui->toolBox->currentIndex(), 0);
        QVERIFY(!editor->ui->toolBox->isTabEnabled(1));
        QVERIFY(!editor->ui->numBonCommande->isHidden());
        QCOMPARE(editor->ui->numBonCommande->text(), QStringLiteral("<b>BC-1</b>"));
        // With plain text the tags stay visible as characters; automatic detection would draw the
        // number in bold and hide them.
        QCOMPARE(editor->ui->numBonCommande->textFormat(), Qt::PlainText);

        // The practice keeps the order tab.
        auto practice = openCase(id);
        QVERIFY(practice);
        practice->showFiche();
        QCOMPARE(practice->ui->toolBox->currentIndex(), 1);
        QVERIFY(practice->ui->toolBox->isTabEnabled(1));
        QCOMPARE(practice->ui->labelCommande->text(), QString()); // a reference tooth is set
    }

    void productionToothWithoutReference()
    {
        // In id_dent the first two digits are the production tooth and the last two the reference
        // tooth. 2400 therefore has tooth 24 and no reference, and the label asks for one; with
        // 2411 it stays empty.
        const uint id = storeCase(QStringLiteral("id_dent = 2400, exigence = 2"));
        auto editor = openCase(id);
        QVERIFY(editor);
        editor->showFiche();
        QCOMPARE(editor->ui->labelCommande->text(),
            QStringLiteral("Veuillez sélectionner une dent de référence dans l'onglet d'analyse."));
        // An exigence of 2 selects the third quality button; the first is checked too, to see that
        // it was released.
        QVERIFY(editor->ui->ButqualtieC->isChecked());
        QVERIFY(!editor->ui->ButqualtieA->isChecked());
    }

    void receiverAndHeader()
    {
        // Here the signed-in company, 700, is the receiver, so the header has to name the sender
        // and label it as the practice.
        const uint id = storeCase(QStringLiteral("idCloudSociete = 800, idCloudSociete2 = 700, avancement = 1, "
                                                 "VARCHAR1 = 'shadeComment:A2', nom = 'Durand', prenom = 'Léa'"));
        auto editor = openCase(id, QStringLiteral("1labo"));
        QVERIFY(editor);
        editor->showFiche();
        Ui::fiche* ui = editor->ui;
        QCOMPARE(ui->butCollaborateur->text(), QStringLiteral("Cabinet"));
        QCOMPARE(ui->labelLabo->text(), QStringLiteral("Praticien"));
        QCOMPARE(ui->butPatient->text(), QStringLiteral("Léa Durand"));
        QCOMPARE(ui->labNumFiche->text(), QString::number(id));
        // Only the end of the label is compared, the hour and minute in local time; the form of
        // the date before it is left open.
        QVERIFY(ui->labDate->text().endsWith(
            editor->document().date_creation.toLocalTime().toString(QStringLiteral(" - hh:mm"))));
        // The comment button appears because VARCHAR1 holds a shadeComment value.
        QVERIFY(!ui->tbShowShadeComment->isHidden());
        QVERIFY(ui->noteCommande->isReadOnly());
        QVERIFY(!ui->gbTeintier->title().isEmpty());

        // The same row opened under the practice's login names the other party, the laboratory.
        auto practice = openCase(id);
        QVERIFY(practice);
        practice->showFiche();
        QCOMPARE(practice->ui->butCollaborateur->text(), QStringLiteral("Labo"));
    }

    // Names with markup or an "&", from the case row, the receiver's choice, a
    // renamed contact, the patient box and the guide: the header's buttons and
    // the guide's title draw them as typed and take no Alt shortcut from them.
    void namesShownAsTyped_data() { markupNameRows(); }
    void namesShownAsTyped()
    {
        QFETCH(QString, name);
        // Apostrophes are doubled for the SQL literals. The checks below use the name itself, so
        // the row must give back exactly what was typed.
        const QString inSql = QString(name).replace(QLatin1Char('\''), QStringLiteral("''"));
        const uint id = storeCase(QStringLiteral("nom = '%1', prenom = '%1', nom_societe2 = '%1'").arg(inSql));
        auto editor = openCase(id);
        QVERIFY(editor);
        FicheDocument& doc = editor->document();
        // The index is checked before it is used, since a case without a guide would otherwise
        // read outside the list.
        QVERIFY(doc.teintierIndex >= 0 && doc.teintierIndex < doc.mImage->shadeGuides.size());
        // The guide's name is changed in the loaded document, so this has to come before
        // showFiche, which fills the title from it.
        doc.mImage->shadeGuides[doc.teintierIndex].nom = name;
        editor->showFiche();
        Ui::fiche* ui = editor->ui;
        const QString patient = name + QLatin1Char(' ') + name;
        // A button draws "&&" as one "&" and takes a single one as a shortcut, so its text can
        // rightly differ from the name. The helper judges what is shown instead of comparing the
        // strings.
        QVERIFY2(shownOnButtonAsTyped(ui->butPatient->text(), patient), qPrintable(ui->butPatient->text()));
        QVERIFY2(shownOnButtonAsTyped(ui->butCollaborateur->text(), name), qPrintable(ui->butCollaborateur->text()));
        QVERIFY2(shownOnButtonAsTyped(ui->gbTeintier->title(), name), qPrintable(ui->gbTeintier->title()));

        // A laboratory chosen in the contacts dialog.
        QVERIFY(editor->setCollaborateur(QStringLiteral("12;5;") + name));
        QVERIFY2(shownOnButtonAsTyped(ui->butCollaborateur->text(), name), qPrintable(ui->butCollaborateur->text()));

        // A manual contact renamed in the contacts dialog.
        QVERIFY(TestDbServer::execLocal(QStringLiteral(
            "INSERT INTO contact (IdContact, IdUser, contactIdCloud, contactName) VALUES (7, 0, 0, '%1')")
                                            .arg(inSql)));
        // A first field of 0 means a manual contact and 7 is its IdContact. The name given is
        // deliberately out of date, so the right text on the button can only come from the contact
        // row.
        QVERIFY(editor->setCollaborateur(QStringLiteral("0;7;Ancien")));
        editor->updateButCollaboOnContactUpdat();
        QVERIFY2(shownOnButtonAsTyped(ui->butCollaborateur->text(), name), qPrintable(ui->butCollaborateur->text()));

        // The patient renamed in its box.
        DialogPoller<PatientNameDialog> dialogs;
        // The answer is queued first because the call that opens the dialog returns only once it
        // is closed.
        dialogs.queue([](PatientNameDialog& dialog) {
            // Selecting everything makes the typed text replace the old name instead of being
            // added to it.
            dialog.nomEdit()->selectAll();
            QTest::keyClicks(dialog.nomEdit(), QStringLiteral("Martin"));
            // Valider: a close by the program would be a cancel.
            dialog.accept();
        });
        editor->chanchePatientName();
        QCOMPARE(dialogs.shown, 1);
        // Only the last name was replaced; the first name keeps its markup and must still be drawn
        // as typed after the change.
        QVERIFY2(shownOnButtonAsTyped(ui->butPatient->text(), name + QStringLiteral(" Martin")),
            qPrintable(ui->butPatient->text()));
    }

    // Saves two pictures for a person to look at. Nothing compares them with a reference: the test
    // fails only if a case doesn't open or a file can't be written.
    void grabs()
    {
        const uint prep = storeCase(QStringLiteral("nom = 'Durand', prenom = 'Léa', sexe_age = 1045"));
        auto editor = openCase(prep);
        QVERIFY(editor);
        editor->showFiche();
        saveGrab(*editor, QStringLiteral("show_state0_practice.png"));

        const uint shipped = storeCase(QStringLiteral(
            "avancement = 2, idCloudSociete2 = 800, dateDeliver = '2021-03-25 00:00:00', id_dent = 2411"));
        auto archived = openCase(shipped);
        QVERIFY(archived);
        archived->showFiche();
        saveGrab(*archived, QStringLiteral("show_state2_archiver.png"));
    }
};

QTEST_MAIN(TestFicheShow)
#include "tst_ficheshow.moc"
