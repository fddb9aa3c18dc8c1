/*
 * Builds the rejection dialog from a hand-filled Rejection and checks its texts, its reason box
 * and its OK button. Three rows lead to three forms of the notice: a reason given, no reason, and
 * a reason already shown on another computer. Child widgets are found by object name, so renaming
 * them in the dialog breaks the test.
 */
#include "cloud/cloudrefresh.h"
#include "cloud/ui/rejectiondialog.h"
#include "resources/resources.h"
#include "widgets/textedit.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

// The "Rejet de commande" notice of a returned case.
class tst_RejectionDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kvInitResources(); }
    void content_data();
    void content();
};

void tst_RejectionDialog::content_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("elsewhere");
    QTest::newRow("with reason") << QStringLiteral("<b>Teinte</b> impossible à réaliser") << false;
    QTest::newRow("without reason") << QString() << false;
    // Another computer of the company took the refusal back with its reason:
    // never told as a refusal without one.
    QTest::newRow("reason taken on another computer") << QString() << true;
}

void tst_RejectionDialog::content()
{
    QFETCH(QString, note);
    QFETCH(bool, elsewhere);
    CloudRefresh::Rejection r;
    r.reasonTakenElsewhere = elsewhere;
    r.idFiche = 42;
    // The tags are deliberate: the heading must show them as typed, which the plain text format
    // checked below ensures.
    r.nom = QStringLiteral("<i>Durand</i>");
    r.prenom = QStringLiteral("Léa");
    r.nomSociete2 = QStringLiteral("Labo & Fils");
    r.noteRealisation = note;
    RejectionDialog dialog(r);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Rejet de commande"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    auto* head = dialog.findChild<QLabel*>(QStringLiteral("headLabel"));
    QVERIFY(head);
    QCOMPARE(head->textFormat(), Qt::PlainText);
    QCOMPARE(head->text(),
        QStringLiteral("La commande numéro : 42\nconcernant le patient: <i>Durand</i> Léa\na été rejetée par la "
                       "société :  Labo & Fils"));
    // findChild gives null when there is no such widget, and that is how the two forms without a
    // reason box are recognised.
    auto* reason = dialog.findChild<textEdit*>(QStringLiteral("reasonEdit"));
    QStringList labels;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        labels << l->text();
    // Tested before the empty note, because this row's note is empty as well and would otherwise
    // be expected to say that no reason was given.
    if (elsewhere) {
        QVERIFY(!reason);
        QVERIFY(!labels.contains(QStringLiteral("Le laboratoire n'a pas indiqué de motif de refus.")));
        // On failure, prints the text of all the labels found, to show which wording appeared
        // instead.
        QVERIFY2(labels.contains(QStringLiteral("Le motif de refus éventuel du laboratoire a été affiché sur l'autre "
                                                "ordinateur de votre société, qui a repris la commande.")),
            qPrintable(labels.join('\n')));
    } else if (note.isEmpty()) {
        QVERIFY(!reason);
        QVERIFY(labels.contains(QStringLiteral("Le laboratoire n'a pas indiqué de motif de refus.")));
    } else {
        QVERIFY(reason);
        QVERIFY(reason->isReadOnly());
        // The note comes back with its <b> tags, so it was inserted as plain text; read as HTML,
        // the tags would be gone.
        QCOMPARE(reason->toPlainText(), note);
        QVERIFY(labels.contains(QStringLiteral("Le laboratoire a indiqué le motif de refus suivant :")));
    }
    dialog.show();
    // Runs the event loop for a moment so that the window can be laid out and painted before it is
    // grabbed.
    QTest::qWait(30);
    const QString out = qEnvironmentVariable("KV_GRAB_DIR");
    if (!out.isEmpty())
        QVERIFY(dialog.grab().save(out
            + QStringLiteral("/rejection-%1.png")
                  .arg(elsewhere           ? "elsewhere"
                          : note.isEmpty() ? "none"
                                           : "reason")));
    // Clicking OK must close the dialog as accepted, whichever form was shown.
    dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

QTEST_MAIN(tst_RejectionDialog)
#include "tst_rejectiondialog.moc"
