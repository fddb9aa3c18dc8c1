// The case field edits: sex and age key by key, the delivery date and the
// patient-name dialog, each stored in the case row.
#include "editorcases.h"
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/support/placeholderink.h"
#include "tests/support/bannertexts.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "core/config.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "editor/ui/patientnamedialog.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"

#include "ui_fiche.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

using NameDialogs = DialogPoller<PatientNameDialog>;

class TestFicheEdits : public QObject
{
    Q_OBJECT

private:
    EditorRig m_rig;

    uint storeCase(const QString& set = QString()) { return EditorCases::storeCase(*m_rig.sql, m_rig.capture, set); }
    static QVariant column(uint id, const QString& name) { return EditorCases::column(id, name); }

    std::unique_ptr<fiche> showCase(uint id)
    {
        auto editor = std::make_unique<fiche>(m_rig.sql.get(), m_rig.user.get(), m_rig.company.get(), nullptr, nullptr);
        if (!EditorFixture::openForTest(*editor, id))
            return nullptr;
        editor->showFiche();
        editor->show();
        return editor;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_rig.start());
        m_rig.signIn(700, QStringLiteral("0cabinet"), 57);
    }

    void init() { QVERIFY(m_rig.reset()); }

    void cleanupTestCase() { m_rig.stop(); }

    void sexAndAge()
    {
        const uint id = storeCase(QStringLiteral("sexe_age = 45"));
        auto editor = showCase(id);
        QVERIFY(editor);
        Ui::fiche* ui = editor->ui;
        QVERIFY(ui->comboSexe->isEnabled());

        ui->comboSexe->setCurrentIndex(2); // "Masculin"
        QCOMPARE(column(id, QStringLiteral("sexe_age")).toInt(), 2045);
        ui->comboAge->clear();
        QCOMPARE(column(id, QStringLiteral("sexe_age")).toInt(), 2000);
        QCOMPARE(int(editor->document().age), 0);
    }

    void ageKeyByKey()
    {
        const uint id = storeCase(QStringLiteral("sexe_age = 1000"));
        auto editor = showCase(id);
        QVERIFY(editor);
        QLineEdit* age = editor->ui->comboAge;
        QCOMPARE(age->text(), QString());
        QTest::keyClick(age, Qt::Key_4);
        QCOMPARE(column(id, QStringLiteral("sexe_age")).toInt(), 1004);
        QTest::keyClick(age, Qt::Key_5);
        QCOMPARE(column(id, QStringLiteral("sexe_age")).toInt(), 1045);
        // The field takes two digits at most.
        QTest::keyClick(age, Qt::Key_7);
        QCOMPARE(age->text(), QStringLiteral("45"));
        QCOMPARE(column(id, QStringLiteral("sexe_age")).toInt(), 1045);
    }

    void deliveryDateOnACaseWithoutOne()
    {
        const uint id = storeCase();
        auto editor = showCase(id);
        QVERIFY(editor);
        QVERIFY(!editor->document().dateDeliver.isValid());
        const QDate date(2031, 5, 17);
        editor->changeDateDeliver(date);
        QCOMPARE(editor->document().dateDeliver.date(), date);
        QCOMPARE(column(id, QStringLiteral("dateDeliver")).toDateTime().date(), date);

        // An existing date keeps its time.
        editor->document().dateDeliver = QDateTime(QDate(2031, 1, 1), QTime(14, 30), Qt::UTC);
        editor->changeDateDeliver(QDate(2031, 6, 2));
        QCOMPARE(editor->document().dateDeliver, QDateTime(QDate(2031, 6, 2), QTime(14, 30), Qt::UTC));
    }

    // Rows: who closes the name dialog after a new surname was typed. The
    // window button is the person's own answer, taken like "Valider"; a close
    // by the program (the program ending) is a cancel that stores nothing.
    void nameDialogClosed_data()
    {
        QTest::addColumn<bool>("byThePerson");
        QTest::addColumn<QString>("nom");
        QTest::newRow("window button") << true << "Martin";
        QTest::newRow("closed by the program") << false << "Durand";
    }
    void nameDialogClosed()
    {
        QFETCH(bool, byThePerson);
        QFETCH(QString, nom);
        const uint id = storeCase(QStringLiteral("nom = 'Durand', prenom = 'Léa'"));
        auto editor = showCase(id);
        QVERIFY(editor);
        QSignalSpy changed(editor.get(), qOverload<uint>(&fiche::ficheStringChanged));
        QSignalSpy inactive(editor.get(), &fiche::setUiInactive);
        QSignalSpy active(editor.get(), &fiche::setUiActive);
        NameDialogs dialogs;
        QString placeholders;
        QStringList ink;
        dialogs.queue([&placeholders, &ink, byThePerson](PatientNameDialog& dialog) {
            placeholders
                = dialog.prenomEdit()->placeholderText() + QLatin1Char('|') + dialog.nomEdit()->placeholderText();
            // The names kept are drawn as placeholders, fainter than typed text.
            ink = PlaceholderInk::problems(&dialog);
            QTest::keyClicks(dialog.nomEdit(), QStringLiteral("Martin"));
            if (byThePerson) {
                // The window system's close: a spontaneous event (sendEvent
                // would mark it as the program's).
                QCloseEvent close;
                QSpontaneKeyEvent::setSpontaneous(&close);
                qApp->notify(&dialog, &close);
            } else {
                dialog.close();
            }
        });
        editor->chanchePatientName();
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(placeholders, QStringLiteral("Léa|Durand"));
        QVERIFY2(ink.isEmpty(), qPrintable(ink.join(QLatin1Char('\n'))));
        QCOMPARE(column(id, QStringLiteral("nom")).toString(), nom);
        QCOMPARE(column(id, QStringLiteral("prenom")).toString(), QStringLiteral("Léa"));
        QCOMPARE(editor->document().nom, nom);
        QCOMPARE(editor->ui->butPatient->text(), QStringLiteral("Léa ") + nom);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toUInt(), id);
        QCOMPARE(inactive.count(), 1);
        QCOMPARE(active.count(), 1);
    }

    void nameDialogLeftEmpty()
    {
        const uint id = storeCase(QStringLiteral("nom = '', prenom = ''"));
        TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET nom = 'kept' WHERE idFiche = %1").arg(id));
        auto editor = showCase(id);
        QVERIFY(editor);
        // The row changes behind the editor: an empty answer must not write.
        editor->document().nom.clear();
        editor->document().prenom.clear();
        QSignalSpy changed(editor.get(), qOverload<uint>(&fiche::ficheStringChanged));
        QSignalSpy active(editor.get(), &fiche::setUiActive);
        NameDialogs dialogs;
        dialogs.queue([](PatientNameDialog& dialog) { dialog.findChild<QPushButton*>("validerButton")->click(); });
        editor->chanchePatientName();
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(column(id, QStringLiteral("nom")).toString(), QStringLiteral("kept"));
        QCOMPARE(editor->ui->butPatient->text(), QStringLiteral(" "));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(active.count(), 1);
    }

    // Rows: which field edit the database refuses, and the notice that says so.
    void refusedEditPutsTheStoredValueBack_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("notice");
        const auto notice = [](const char* what) {
            return QStringLiteral("La modification (%1) n'a pas pu être enregistrée.").arg(QString::fromUtf8(what));
        };
        QTest::newRow("sex") << "sex" << notice("le sexe et l'âge du patient");
        QTest::newRow("age") << "age" << notice("le sexe et l'âge du patient");
        QTest::newRow("delivery date") << "date" << notice("la date de livraison");
        QTest::newRow("name") << "name" << notice("le nom du patient");
    }

    // The edit of a field, made as the user makes it: the sex and age in their
    // fields, the date through the send dialog's calendar, the name in its dialog.
    static void editField(fiche& editor, const QString& field)
    {
        Ui::fiche* ui = editor.ui;
        if (field == QLatin1String("sex")) {
            ui->comboSexe->setCurrentIndex(2);
        } else if (field == QLatin1String("age")) {
            ui->comboAge->selectAll();
            QTest::keyClick(ui->comboAge, Qt::Key_7);
        } else if (field == QLatin1String("date")) {
            editor.changeDateDeliver(QDate(2031, 6, 2));
        } else {
            NameDialogs dialogs;
            dialogs.queue([](PatientNameDialog& dialog) {
                QTest::keyClicks(dialog.nomEdit(), QStringLiteral("Martin"));
                dialog.findChild<QPushButton*>("validerButton")->click();
            });
            editor.chanchePatientName();
        }
    }

    void refusedEditPutsTheStoredValueBack()
    {
        QFETCH(QString, field);
        QFETCH(QString, notice);
        const QDateTime deliver(QDate(2031, 3, 4), QTime(0, 0), Qt::UTC);
        const uint id = storeCase(
            QStringLiteral("nom = 'Durand', prenom = 'Léa', sexe_age = 1045, dateDeliver = '2031-03-04 00:00:00'"));
        auto editor = showCase(id);
        QVERIFY(editor);
        Ui::fiche* ui = editor->ui;
        // The editor's own banner, in its window.
        auto* banner = editor->findChild<messenger*>();
        QVERIFY(banner);
        QCOMPARE(banner->window(), editor.get());
        QCOMPARE(bannerTexts(banner), QStringList());
        const QVariantList before = EditorCases::row(id);
        // The server refuses every change of the case, as with a full disk.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("CREATE TRIGGER kv_full_fiche BEFORE UPDATE ON fiche FOR EACH "
                                                       "ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                                       "'The table fiche is full'")));
        editField(*editor, field);
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TRIGGER kv_full_fiche")));

        QCOMPARE(EditorCases::row(id), before);
        QCOMPARE(ui->comboSexe->currentIndex(), 1);
        QCOMPARE(ui->comboAge->text(), QStringLiteral("45"));
        QCOMPARE(int(editor->document().sexe), 1);
        QCOMPARE(int(editor->document().age), 45);
        QCOMPARE(editor->document().dateDeliver, deliver);
        QCOMPARE(editor->document().nom, QStringLiteral("Durand"));
        QCOMPARE(ui->butPatient->text(), QStringLiteral("Léa Durand"));
        // Told where the user looks, in the editor's window, and shown there.
        QCOMPARE(bannerTexts(banner), QStringList { notice });
        QVERIFY(banner->isVisible());

        // The next edit, stored, goes through as usual. Of another column, it
        // leaves the notice: the refused change is still not stored.
        const bool sexAge = field == QLatin1String("sex") || field == QLatin1String("age");
        editField(*editor, sexAge ? QStringLiteral("date") : QStringLiteral("sex"));
        QCOMPARE(column(id, QStringLiteral("sexe_age")).toInt(), sexAge ? 1045 : 2045);
        QCOMPARE(
            column(id, QStringLiteral("dateDeliver")).toDateTime().date(), sexAge ? QDate(2031, 6, 2) : deliver.date());
        QCOMPARE(bannerTexts(banner), QStringList { notice });

        // The same change made again and stored: the failure is no longer current.
        const QVariantList beforeRetry = EditorCases::row(id);
        editField(*editor, field);
        QVERIFY(EditorCases::row(id) != beforeRetry);
        QCOMPARE(bannerTexts(banner), QStringList());
    }

    void nameFieldRefusesALongPaste()
    {
        PatientNameDialog dialog(QStringLiteral("Léa"), QStringLiteral("Durand"));
        QLineEdit* nom = dialog.nomEdit();
        nom->insert(QStringLiteral("Martin"));
        QCOMPARE(nom->text(), QStringLiteral("Martin"));
        nom->selectAll();
        nom->insert(QString(26, QLatin1Char('x')));
        QCOMPARE(nom->text(), QStringLiteral("Martin"));
        nom->selectAll();
        nom->insert(QString(25, QLatin1Char('y')));
        QCOMPARE(nom->text(), QString(25, QLatin1Char('y')));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Patient"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    }
};

QTEST_MAIN(TestFicheEdits)
#include "tst_ficheedits.moc"
