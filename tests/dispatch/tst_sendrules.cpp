/*
 * Checks the rules for sending a case and the dialogs that apply them. The first group of tests
 * calls SendRules functions directly and compares results with tables; the second builds real
 * dialogs, clicks or types in their widgets and reads back the resulting state. A slot whose name
 * ends in _data fills a table, and the slot of the same name then runs once per row, fetching
 * columns by name. Dialogs and temporary files are local to each slot, so no test depends on
 * another having run.
 */
#include "dispatch/sendrules.h"
#include "dispatch/ui/sendfichedialog.h"
#include "ui_sendfichedialog.h"

#include "widgets/dialogseams.h"
#include "widgets/qcalendarnorva.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

// Qt Test finds the private slots through the meta-object and pairs a table with its test by name
// alone, so renaming one of a pair means renaming the other.
class tst_SendRules : public QObject
{
    Q_OBJECT

private slots:
    void preferences_data();
    void preferences();
    void modes_data();
    void modes();
    void modesWhileASendIsUnderWay_data();
    void modesWhileASendIsUnderWay();
    void versions_data();
    void versions();
    void refusalNamesBothVersions();
    void validationPdfPath();
    void exportNames_data();
    void exportNames();
    void cloudIds();

    // From here on the slots drive dialogs; commentLimit also calls the rule function directly.
    void commentLimit_data();
    void commentLimit();
    void pasteUndoneWhole();
    void mailToPdfClearsComment();
    void cloudTitle();
    void validDisabledUntilMode();
    void orderNumberCheck();
    void shipDateUnticked();
};

void tst_SendRules::preferences_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<int>("age");
    QTest::addColumn<int>("sex");
    QTest::addColumn<bool>("photosEmpty");
    QTest::addColumn<QStringList>("required");
    QTest::addColumn<QStringList>("recommended");
    QTest::addColumn<bool>("orderRequired");
    QTest::addColumn<bool>("mailAlert");

    const QStringList none;
    QTest::newRow("empty") << "" << 0 << 0 << true << none << none << true << false;
    // An age of 0 counts as not given, so it is reported missing. Sex 1 and present photos satisfy
    // the rest, and "useless" is the value that turns orderRequired off.
    QTest::newRow("needed age, mail, useless order")
        << "prefAge:needed;prefMailAlert:needed;prefCommandKV:useless" << 0 << 1 << false
        << QStringList { "Age du patient" } << none << false << true;
    QTest::newRow("age given") << "prefAge:needed" << 40 << 0 << true << none << none << true << false;
    // The lists are compared in order, so age, genre and pictures must be reported in that
    // sequence.
    QTest::newRow("recommended all") << "prefAge:recommended;prefGenre:recommended;prefPictures:recommended" << 0 << 0
                                     << true << none
                                     << QStringList { "Age du patient", "Genre du patient", "Photos du patient" }
                                     << true << false;
    QTest::newRow("needed genre and pictures")
        << "prefGenre:needed;prefPictures:needed" << 0 << 0 << true
        << QStringList { "Genre du patient", "Photos du patient" } << none << true << false;
    QTest::newRow("photos present") << "prefPictures:needed" << 0 << 0 << false << none << none << true << false;
    // Neither "recommended" nor "needed" changes orderRequired, which stays true as it does for an
    // empty string.
    QTest::newRow("order recommended kept")
        << "prefCommandKV:recommended" << 0 << 0 << true << none << none << true << false;
    QTest::newRow("order needed kept") << "prefCommandKV:needed" << 0 << 0 << true << none << none << true << false;
    // A recommended mail alert does not count as requested; only the "needed" row above raises the
    // flag.
    QTest::newRow("mail alert recommended")
        << "prefMailAlert:recommended" << 0 << 0 << true << none << none << true << false;
    // Pieces that are not exactly one key and one value are ignored without an error. Genre is 0
    // here, so reading "prefGenre:needed:x" as needed would have put it in the required list.
    QTest::newRow("malformed pieces") << "prefAge;prefGenre:needed:x;:;prefCommandKV" << 0 << 0 << true << none << none
                                      << true << false;
    QTest::newRow("key case matters") << "PrefAge:needed" << 0 << 0 << true << none << none << true << false;
}

void tst_SendRules::preferences()
{
    QFETCH(QString, prefs);
    QFETCH(int, age);
    QFETCH(int, sex);
    QFETCH(bool, photosEmpty);
    const SendRules::LabPreferences result = SendRules::applyLabPreferences(prefs, age, sex, photosEmpty);
    QTEST(result.requiredMissing, "required");
    QTEST(result.recommendedMissing, "recommended");
    QTEST(result.orderRequired, "orderRequired");
    QTEST(result.mailAlertRequested, "mailAlert");
}

void tst_SendRules::modes_data()
{
    QTest::addColumn<uint>("societe");
    QTest::addColumn<uint>("societe2");
    QTest::addColumn<QString>("labMail");
    QTest::addColumn<QString>("userMail");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("pdf");

    // With both ids non-zero the cloud is the only mode, even though the addresses and password
    // would be enough for mail.
    QTest::newRow("cloud lab") << 3u << 7u << "lab@x"
                               << "me@x"
                               << "pw" << true << false << false;
    QTest::newRow("manual contact with mail") << 3u << 0u << "lab@x"
                                              << "me@x"
                                              << "pw" << false << true << true;
    // This row and the next two each blank one of lab address, user address and password. Losing
    // any one of them removes mail but leaves PDF.
    QTest::newRow("no lab mail") << 3u << 0u << ""
                                 << "me@x"
                                 << "pw" << false << false << true;
    QTest::newRow("no user mail") << 3u << 0u << "lab@x"
                                  << ""
                                  << "pw" << false << false << true;
    QTest::newRow("no password") << 3u << 0u << "lab@x"
                                 << "me@x"
                                 << "" << false << false << true;
    // A zero id on either side rules out the cloud, and the choice falls back to mail and PDF.
    QTest::newRow("sender without cloud id") << 0u << 7u << "lab@x"
                                             << "me@x"
                                             << "pw" << false << true << true;
}

void tst_SendRules::modes()
{
    QFETCH(uint, societe);
    QFETCH(uint, societe2);
    QFETCH(QString, labMail);
    QFETCH(QString, userMail);
    QFETCH(QString, password);
    const SendRules::SendModes modes = SendRules::sendModes(societe, societe2, labMail, userMail, password);
    QTEST(modes.cloud, "cloud");
    QTEST(modes.mail, "mail");
    QTEST(modes.pdf, "pdf");
}

// A case whose cloud send may have reached its laboratory: the cloud mode as
// above, never the mail nor the PDF.
void tst_SendRules::modesWhileASendIsUnderWay_data()
{
    // The same rows are reused for their inputs and cloud column; their mail and pdf columns
    // describe the idle case and are not read by this test.
    modes_data();
}

void tst_SendRules::modesWhileASendIsUnderWay()
{
    QFETCH(uint, societe);
    QFETCH(uint, societe2);
    QFETCH(QString, labMail);
    QFETCH(QString, userMail);
    QFETCH(QString, password);
    const SendRules::SendModes modes = SendRules::sendModes(societe, societe2, labMail, userMail, password, true);
    QTEST(modes.cloud, "cloud");
    // Checked against a fixed false, since the table may say true. "manual contact with mail"
    // expects mail and PDF when idle, but here it ends up with no mode at all.
    QVERIFY(!modes.mail);
    QVERIFY(!modes.pdf);
}

void tst_SendRules::versions_data()
{
    // Qt Test checks that each value has its column's type, hence the f suffixes in the rows.
    QTest::addColumn<float>("caseVersion");
    QTest::addColumn<float>("receiver");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("2.4 to 2.0") << 2.4f << 2.0f << true;
    QTest::newRow("1.9 to 1.2") << 1.9f << 1.2f << true;
    QTest::newRow("2.0 to 3.1") << 2.0f << 3.1f << true;
    // The refused row is the one where the case has the higher whole part: 3 against 2. 2.4 to 2.0
    // passes although the receiver is older, because both are 2.
    QTest::newRow("3.0 to 2.9") << 3.0f << 2.9f << false;
}

void tst_SendRules::versions()
{
    QFETCH(float, caseVersion);
    QFETCH(float, receiver);
    QTEST(SendRules::versionAllowed(caseVersion, receiver), "allowed");
}

void tst_SendRules::refusalNamesBothVersions()
{
    const QString text = SendRules::versionRefusalText(3.0f, 2.9f);
    // The numbers must print in short form: 2.9f as 2.9, without float noise, and 3.0f as 3,
    // without a trailing zero.
    QVERIFY2(text.contains(QStringLiteral("version (2.9)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("la votre (3)")), qPrintable(text));
}

void tst_SendRules::validationPdfPath()
{
    QTemporaryDir dir;
    const QDate day(2026, 3, 4);
    const QString first = SendRules::validationPdfPath(dir.path(), QStringLiteral("a/b"), QStringLiteral("c:d"), day);
    // Slash and colon would break a file name, so each becomes an underscore: "a/b" and "c:d" give
    // "a_b_c_d_". What follows that prefix is left open here, apart from the ending.
    QVERIFY(first.startsWith(dir.path() + QStringLiteral("/a_b_c_d_")));
    QVERIFY(first.endsWith(QStringLiteral(".pdf")));
    QVERIFY(!first.endsWith(QStringLiteral(" (2).pdf")));
    // The file has to exist on disk before the second call, as that is what makes the same inputs
    // yield a numbered name.
    QFile file(first);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString second = SendRules::validationPdfPath(dir.path(), QStringLiteral("a/b"), QStringLiteral("c:d"), day);
    // Dropping 4 characters removes ".pdf", so the counter goes before the extension.
    QCOMPARE(second, first.left(first.size() - 4) + QStringLiteral(" (2).pdf"));
}

void tst_SendRules::exportNames_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("prenom");
    QTest::addColumn<QString>("proposal");
    // The last underscore replaces the question mark; an empty first name adds no trailing space.
    QTest::newRow("slash and question") << "a/b?"
                                        << ""
                                        << "/d/a_b_";
    QTest::newRow("empty") << ""
                           << ""
                           << "/d/";
    QTest::newRow("both") << "Dupont"
                          << "Léa"
                          << "/d/Dupont Léa";
}

void tst_SendRules::exportNames()
{
    QFETCH(QString, nom);
    QFETCH(QString, prenom);
    QTEST(SendRules::exportPdfProposal(QStringLiteral("/d"), nom, prenom), "proposal");
    // The extension is added only when there is none, so "x.txt" keeps its own. These three checks
    // do not use the row and simply repeat with each one.
    QCOMPARE(SendRules::exportPdfPath(QStringLiteral("/d/x")), QStringLiteral("/d/x.pdf"));
    QCOMPARE(SendRules::exportPdfPath(QStringLiteral("/d/x.txt")), QStringLiteral("/d/x.txt"));
    QCOMPARE(SendRules::exportPdfPath(QStringLiteral("/d/x.pdf")), QStringLiteral("/d/x.pdf"));
}

void tst_SendRules::cloudIds()
{
    QVERIFY(!SendRules::isRealCloudId(0));
    // This is the largest 32-bit unsigned value, which is what -1 becomes when converted. It is
    // refused just like 0.
    QVERIFY(!SendRules::isRealCloudId(4294967295u));
    QVERIFY(SendRules::isRealCloudId(12));
}

void tst_SendRules::commentLimit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("kept");
    // Line breaks count towards the length: 66 + 1 + 66 + 1 + 66 = 200, exactly at the limit and
    // on three lines.
    const QString lines = QString(66, QLatin1Char('a')) + QLatin1Char('\n') + QString(66, QLatin1Char('b'))
        + QLatin1Char('\n') + QString(66, QLatin1Char('c'));
    QTest::newRow("200 on three lines") << lines << true;
    QTest::newRow("201") << lines + QLatin1Char('d') << false;
    // Only 6 characters long, but the third break opens a fourth line, so it is refused for its
    // lines and not its length.
    QTest::newRow("third break") << QStringLiteral("a\nb\nc\n") << false;
    QTest::newRow("200 one line") << QString(200, QLatin1Char('x')) << true;
}

void tst_SendRules::commentLimit()
{
    QFETCH(QString, typed);
    QFETCH(bool, kept);
    QCOMPARE(SendRules::commentAccepted(typed), kept);

    SendFicheDialog dialog;
    dialog.setModes({ false, true, true });
    dialog.ui->butMailCommande->click();
    // Gives the dialog an accepted text to fall back on when the next one is refused.
    QTest::keyClicks(dialog.ui->textMail, QStringLiteral("ok"));
    QCOMPARE(dialog.comment(), QStringLiteral("ok"));
    dialog.ui->textMail->setPlainText(typed);
    // A refused text is neither cut nor cleared: the previous accepted text "ok" comes back.
    QCOMPARE(dialog.comment(), kept ? typed : QStringLiteral("ok"));
    // After a fallback the cursor must lie inside the restored text, at position 2 at most for
    // "ok".
    QVERIFY(dialog.ui->textMail->textCursor().position() <= dialog.comment().size());
}

void tst_SendRules::pasteUndoneWhole()
{
    SendFicheDialog dialog;
    dialog.setModes({ false, true, true });
    dialog.ui->butMailCommande->click();
    QTest::keyClicks(dialog.ui->textMail, QStringLiteral("abc"));
    // 3 + 198 = 201 characters, one too many. The whole insertion is dropped instead of being
    // trimmed to the 197 that would fit.
    dialog.ui->textMail->insertPlainText(QString(198, QLatin1Char('z')));
    QCOMPARE(dialog.comment(), QStringLiteral("abc"));
    // Typing on shows that the cursor returned to the end; at the start the result would be
    // "dabc".
    QTest::keyClicks(dialog.ui->textMail, QStringLiteral("d"));
    QCOMPARE(dialog.comment(), QStringLiteral("abcd"));
}

void tst_SendRules::mailToPdfClearsComment()
{
    SendFicheDialog dialog;
    dialog.setModes({ false, true, true });
    dialog.ui->butMailCommande->click();
    QVERIFY(dialog.ui->textMail->isEnabled());
    QTest::keyClicks(dialog.ui->textMail, QStringLiteral("hello"));
    // The action alone switches the dialog to PDF mode, with no button click.
    dialog.actionSimple->trigger();
    QCOMPARE(dialog.mode(), SendFicheDialog::Mode::Pdf);
    QVERIFY(!dialog.detailed());
    QVERIFY(!dialog.ui->textMail->isEnabled());
    QVERIFY(dialog.comment().isEmpty());
    dialog.ui->butMailCommande->click();
    QVERIFY(dialog.ui->textMail->isEnabled());
    // Returning to mail enables the box again but does not bring "hello" back.
    QVERIFY(dialog.comment().isEmpty());
    QCOMPARE(dialog.ui->textTitleMail->text(), QStringLiteral("Corps de l'Email (facultatif):"));
    dialog.actionDetaille->trigger();
    QVERIFY(dialog.detailed());
}

void tst_SendRules::cloudTitle()
{
    SendFicheDialog dialog;
    // The first flag is the cloud mode; the mail button stays disabled here because its flag is
    // false.
    dialog.setModes({ true, false, false });
    QVERIFY(!dialog.ui->butMailCommande->isEnabled());
    dialog.ui->butCloudCommande->click();
    QCOMPARE(dialog.mode(), SendFicheDialog::Mode::Cloud);
    QCOMPARE(dialog.ui->textTitleMail->text(), QStringLiteral("Commentaire (facultatif):"));
    QVERIFY(dialog.ui->textMail->isEnabled());
    QVERIFY(!dialog.ui->labNoteModifContour->text().isEmpty());
}

void tst_SendRules::validDisabledUntilMode()
{
    SendFicheDialog dialog;
    dialog.setModes({ false, true, true });
    // Available modes are not enough to validate: one must have been picked.
    QVERIFY(!dialog.ui->butValid->isEnabled());
    QCOMPARE(dialog.mode(), SendFicheDialog::Mode::None);
    dialog.ui->butMailCommande->click();
    QVERIFY(dialog.ui->butValid->isEnabled());
    QCOMPARE(dialog.mode(), SendFicheDialog::Mode::Mail);
}

void tst_SendRules::orderNumberCheck()
{
    // Shared by both dialogs below, so its box count is cumulative.
    DialogAnswers answers;
    SendFicheDialog dialog;
    dialog.setModes({ false, true, true });
    dialog.setOrderRequired(false);
    // isHidden is used because the dialog is never shown, and isVisible would be false for any of
    // its children. Passing false is what displays the order number field.
    QVERIFY(!dialog.ui->widNumBonCommande->isHidden());
    dialog.actionSimple->trigger();
    dialog.ui->butValid->click();
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.first().title, QStringLiteral("Fiche incomplète"));
    // Rejected is also the initial result, so this shows that the empty order number kept the
    // dialog from being accepted.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // A single space counts as filled in, so the check does not trim the text.
    dialog.ui->leNumBonCommande->setText(QStringLiteral(" "));
    dialog.ui->butValid->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(answers.boxes.size(), 1);

    SendFicheDialog required;
    // Called before setModes this time, while the first dialog used the opposite order; both must
    // work.
    required.setOrderRequired(true);
    QVERIFY(required.ui->widNumBonCommande->isHidden());
    required.setModes({ false, true, true });
    required.ui->butMailCommande->click();
    required.ui->butValid->click();
    QCOMPARE(required.result(), int(QDialog::Accepted));
    // Still 1, so the hidden field was accepted empty without a new message.
    QCOMPARE(answers.boxes.size(), 1);
}

void tst_SendRules::shipDateUnticked()
{
    ShipDateDialog dialog;
    // Without showing the dialog, the calendar visibility check below would pass whatever the box
    // does.
    dialog.show();
    QVERIFY(dialog.boxDate->isChecked());
    QCOMPARE(dialog.shipDate().date(), QDate::currentDate());
    const int tall = dialog.sizeHint().height();
    dialog.boxDate->setChecked(false);
    QVERIFY(!dialog.calendar->isVisible());
    // Hiding the calendar must also release its space in the layout.
    QVERIFY(dialog.sizeHint().height() < tall);
    // A null value stands for no ship date, so callers must test for it before using the date.
    QVERIFY(dialog.shipDate().isNull());
}

// Supplies main and the application object that the widgets need. The moc output is included after
// it because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(tst_SendRules)
#include "tst_sendrules.moc"
