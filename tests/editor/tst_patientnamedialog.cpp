// The patient-name dialog of the case editor: a field holding only blanks is
// a field left empty, so a name of blanks is never stored; the current name
// stays.
#include "editorcases.h"
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/testdbserver.h"

#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "editor/ui/patientnamedialog.h"
#include "store/sql_tools.h"

#include "ui_fiche.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestPatientNameDialog : public QObject
{
    Q_OBJECT

private:
    // One rig serves the whole class: started and signed in once, reset before each row, stopped
    // at the end. The editor borrows its database connection, user and company as raw pointers, so
    // the rig must outlive every editor.
    EditorRig m_rig;

private slots:
    void initTestCase()
    {
        QVERIFY(m_rig.start());
        m_rig.signIn(700, QStringLiteral("0cabinet"), 57);
    }
    void init() { QVERIFY(m_rig.reset()); }
    void cleanupTestCase() { m_rig.stop(); }

    // The first two columns are typed, the last two expected. The zero-width space has its own row
    // because Qt doesn't count it as white space, so trimming alone would leave it standing as a
    // name. The last row shows that blanks around real letters are kept, not trimmed.
    void blankNamesKeepTheCurrentName_data()
    {
        QTest::addColumn<QString>("prenom");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("storedPrenom");
        QTest::addColumn<QString>("storedNom");
        QTest::newRow("surname of spaces") << "" << "   " << QStringLiteral("Léa") << "Durand";
        QTest::newRow("first name of a tab") << "\t" << "" << QStringLiteral("Léa") << "Durand";
        QTest::newRow("both of no-break spaces") << QStringLiteral("\u00A0") << QStringLiteral("\u00A0\u00A0")
                                                 << QStringLiteral("Léa") << "Durand";
        QTest::newRow("surname of a zero-width space") << "" << QStringLiteral("\u200B") << QStringLiteral("Léa")
                                                       << "Durand";
        QTest::newRow("first name of blanks, surname typed") << "  " << "Martin" << QStringLiteral("Léa") << "Martin";
        QTest::newRow("first name typed, surname of blanks") << "Anne" << " " << "Anne" << "Durand";
        QTest::newRow("names between blanks kept as typed") << " Anne" << "Martin " << " Anne" << "Martin ";
    }
    void blankNamesKeepTheCurrentName()
    {
        QFETCH(QString, prenom);
        QFETCH(QString, nom);
        QFETCH(QString, storedPrenom);
        QFETCH(QString, storedNom);
        // Every row starts from a stored case named Léa Durand, the names that must survive a
        // blank field.
        const uint id = EditorCases::storeCase(*m_rig.sql, m_rig.capture, QStringLiteral("nom = 'Durand', prenom = 'Léa'"));
        auto editor = std::make_unique<fiche>(m_rig.sql.get(), m_rig.user.get(), m_rig.company.get(), nullptr, nullptr);
        QVERIFY(EditorFixture::openForTest(*editor, id));
        editor->showFiche();
        editor->show();

        // The handler is queued before the dialog is opened, because chanchePatientName returns
        // only when the dialog has been closed, and the handler's click is what closes it.
        DialogPoller<PatientNameDialog> dialogs;
        dialogs.queue([&](PatientNameDialog& dialog) {
            dialog.prenomEdit()->setText(prenom);
            dialog.nomEdit()->setText(nom);
            dialog.findChild<QPushButton*>(QStringLiteral("validerButton"))->click();
        });
        editor->chanchePatientName();
        QCOMPARE(dialogs.shown, 1);
        // The result is read in three places that must agree: the stored row, the open document
        // and the patient button.
        QCOMPARE(EditorCases::column(id, QStringLiteral("prenom")).toString(), storedPrenom);
        QCOMPARE(EditorCases::column(id, QStringLiteral("nom")).toString(), storedNom);
        QCOMPARE(editor->document().prenom, storedPrenom);
        QCOMPARE(editor->document().nom, storedNom);
        QCOMPARE(editor->ui->butPatient->text(), storedPrenom + QLatin1Char(' ') + storedNom);
    }
};

QTEST_MAIN(TestPatientNameDialog)
#include "tst_patientnamedialog.moc"
