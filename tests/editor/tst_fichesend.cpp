/*
 * Checks how a case is judged, packed and validated before it leaves the editor. The first tests
 * fill a FicheDocument by hand and call FicheSend directly, for the shade check, the missing
 * fields, the packed parameters and the receiver's version. The later ones build an editor, put
 * its document in a given state and call butValid, then read the message boxes that DialogAnswers
 * recorded and count the editor's signals. Answers are queued before butValid, as the boxes come
 * up within that call.
 */
#include "editor/fichedocument.h"
#include "editor/fichesend.h"
#include "editorfixture.h"
#include "ui_fiche.h"

#include "widgets/dialogseams.h"

#include <QSignalSpy>
#include <QTest>

class tst_FicheSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditorFixture::initResources(); }

    void shadeTake_data();
    void shadeTake();
    void requiredFields_data();
    void requiredFields();
    void packing_data();
    void packing();
    void packedPicturesAndOrder();
    void receiverVersion();

    void otherStatesClose_data();
    void otherStatesClose();
    void state0Refusals_data();
    void state0Refusals();
    void state4CancelKeepsCase();
    void state4FailedArchiveKeepsCase();
};

// The level picks the flag that counts: level 1 looks at entry 1, level 2 at entry 2. The refused
// rows therefore set the other entries and leave that one false, and the accepted rows do the
// reverse. Level 0 needs none of them, and a contour count of 0 refuses even with every flag set.
void tst_FicheSend::shadeTake_data()
{
    QTest::addColumn<int>("contour");
    QTest::addColumn<int>("exigence");
    QTest::addColumn<QList<bool>>("flags");
    QTest::addColumn<bool>("valid");
    const QList<bool> none { false, false, false, false };
    QTest::newRow("no contour") << 0 << 0 << QList<bool> { true, true, true, true } << false;
    QTest::newRow("level 0 needs no zoning") << 10 << 0 << none << true;
    QTest::newRow("level 1 without bands") << 10 << 1 << QList<bool> { true, false, true, true } << false;
    QTest::newRow("level 1 with bands") << 10 << 1 << QList<bool> { false, true, false, false } << true;
    QTest::newRow("level 2 without nine") << 10 << 2 << QList<bool> { true, true, false, true } << false;
    QTest::newRow("level 2 with nine") << 10 << 2 << QList<bool> { false, false, true, false } << true;
    // An empty list counts as zoning not done, so the check cannot index the list without looking
    // at its length.
    QTest::newRow("level 2 no flags at all") << 10 << 2 << QList<bool>() << false;
}

void tst_FicheSend::shadeTake()
{
    QFETCH(int, contour);
    QFETCH(int, exigence);
    QFETCH(QList<bool>, flags);
    FicheDocument doc;
    doc.mResultSnake.count = quint16(contour);
    doc.exigence = quint8(exigence);
    doc.zonageValide = flags;
    QTEST(FicheSend::shadeTakeValid(doc), "valid");
}

// Without a required order, neither the production tooth nor the form is asked for. With one, an
// unfilled form is reported for kind 1 but not for kind 5.
void tst_FicheSend::requiredFields_data()
{
    QTest::addColumn<QString>("patient");
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("production");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("orderRequired");
    QTest::addColumn<bool>("formFilled");
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("complete") << "Durand" << 11 << 12 << 0 << true << true << QStringList();
    // A name made of spaces counts as missing, so a test for an empty string would not be enough.
    QTest::newRow("blank patient") << "  " << 11 << 12 << 0 << true << true << QStringList { "Patient" };
    // The lists are compared whole, so this row also fixes the order in which the fields are
    // named.
    QTest::newRow("all missing") << "" << 0 << 0 << 1 << true << false
                                 << QStringList { "Patient", "Dent de référence", "Dent de production",
                                        "Champs obligatoires (en bleu)" };
    QTest::newRow("order not required") << "Durand" << 0 << 0 << 0 << false << false
                                        << QStringList { "Dent de référence" };
    QTest::newRow("other order kind") << "Durand" << 11 << 12 << 5 << true << false << QStringList();
}

void tst_FicheSend::requiredFields()
{
    QFETCH(QString, patient);
    QFETCH(int, reference);
    QFETCH(int, production);
    QFETCH(int, kind);
    QFETCH(bool, orderRequired);
    QFETCH(bool, formFilled);
    FicheDocument doc;
    doc.referenceTooth = quint8(reference);
    doc.productionTooth = quint8(production);
    doc.orderKind = kind;
    QStringList missing;
    FicheSend::addRequiredMissing(doc, patient, orderRequired, formFilled, &missing);
    QTEST(missing, "missing");
}

// string0 is the name when it may be sent and is not empty, otherwise the case number 42 as text.
// int0 is 0 for a receiver with a cloud company id and 4 for company 0, the contact entered by
// hand.
void tst_FicheSend::packing_data()
{
    QTest::addColumn<bool>("sendName");
    QTest::addColumn<bool>("sendPhotos");
    QTest::addColumn<uint>("societe2");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("prenom");
    QTest::addColumn<int>("int0");
    QTest::addColumn<QString>("string0");
    QTest::newRow("name given") << true << true << 9u << "Durand"
                                << "Léa" << 0 << "Durand";
    QTest::newRow("name withheld") << false << true << 9u << "Durand"
                                   << "Léa" << 0 << "42";
    QTest::newRow("empty names") << true << false << 9u << ""
                                 << "" << 0 << "42";
    QTest::newRow("manual contact") << true << false << 0u << "Durand"
                                    << "" << 4 << "Durand";
}

void tst_FicheSend::packing()
{
    QFETCH(bool, sendName);
    QFETCH(bool, sendPhotos);
    QFETCH(uint, societe2);
    QFETCH(QString, nom);
    QFETCH(QString, prenom);
    FicheDocument doc;
    doc.idFiche = 42;
    doc.nom = nom;
    doc.prenom = prenom;
    doc.idCloudSociete2 = societe2;
    // Two different texts in slots 1 and 3 would show a photo packed under the wrong slot.
    doc.contexte1 = "face";
    doc.contexte3 = "retractor";
    doc.referenceTooth = 11;
    doc.productionTooth = 21;
    doc.sexe = 2;
    doc.age = 37;
    doc.exigenceTrans = -2;
    FicheSend::Choices choices;
    choices.sendName = sendName;
    choices.sendPhotos = sendPhotos;
    const CloudSendParams p = FicheSend::pack(doc, choices);
    QVERIFY(p.isComplete());
    QTEST(p.ints[CloudSendParams::Avancement], "int0");
    QTEST(p.strings[CloudSendParams::Nom], "string0");
    QCOMPARE(p.strings[CloudSendParams::Prenom], sendName ? prenom : QString());
    // Both teeth share one integer, production times 100 plus reference: 21 * 100 + 11 = 2111. The
    // teeth differ, so a swap would show as 1121.
    QCOMPARE(p.ints[CloudSendParams::IdDent], 2111);
    // Sex and age are joined likewise: 2 * 1000 + 37 = 2037.
    QCOMPARE(p.ints[CloudSendParams::SexeAge], 2037);
    QCOMPARE(p.ints[CloudSendParams::ExigenceTrans], -2);
    QCOMPARE(p.ints[CloudSendParams::IdFiche], 42);
    if (sendPhotos) {
        QCOMPARE(qUncompress(p.bytes[CloudSendParams::Contexte1]), QByteArray("face"));
        QCOMPARE(qUncompress(p.bytes[CloudSendParams::Contexte3]), QByteArray("retractor"));
    } else {
        // The loop counts on the four photo entries being consecutive in the enumeration.
        for (int i = CloudSendParams::Contexte1; i <= CloudSendParams::Contexte4; ++i)
            QVERIFY(p.bytes[i].isEmpty());
    }
}

void tst_FicheSend::packedPicturesAndOrder()
{
    FicheDocument doc;
    doc.photo_dent = QByteArray(5000, 'p');
    doc.carte_dent = QByteArray(3000, 'c');
    doc.matrice_alpha = "alpha";
    doc.calibrationBlock = "calib";
    doc.typeCommande = "order";
    doc.isIntensityLambdas = true;
    FicheSend::Choices choices;
    choices.mailAlertRequested = true;
    choices.orderRequired = false;
    choices.numBonCommande = QStringLiteral("B-7");
    choices.comment = QStringLiteral("urgent");
    choices.praticienName = QStringLiteral("Dr Martin Paul");
    const CloudSendParams p = FicheSend::pack(doc, choices);
    QCOMPARE(qUncompress(p.bytes[CloudSendParams::PhotoDent]), doc.photo_dent);
    // 5000 equal bytes deflate to far fewer than 200, which shows that the picture was really
    // compressed and not just wrapped.
    QVERIFY(p.bytes[CloudSendParams::PhotoDent].size() < 200);
    QCOMPARE(qUncompress(p.bytes[CloudSendParams::CarteDent]), doc.carte_dent);
    // The matrix and the calibration block travel as one value, matrix first, with no separator.
    // Neither this value nor the order type is compressed.
    QCOMPARE(p.bytes[CloudSendParams::MatriceCalibration], QByteArray("alphacalib"));
    QCOMPARE(p.bytes[CloudSendParams::TypeCommande], QByteArray("order"));
    // Flags travel as strings: their own name when set, an empty string when not. The flag for the
    // order by mail was left at its default.
    QCOMPARE(p.strings[CloudSendParams::SendMail], QStringLiteral("sendMail"));
    QCOMPARE(p.strings[CloudSendParams::IsIntensityLambdas], QStringLiteral("isIntensityLambdas"));
    QCOMPARE(p.strings[CloudSendParams::SendCommandByMail], QString());
    QCOMPARE(p.strings[CloudSendParams::NumBonCommande], QStringLiteral("B-7"));
    QCOMPARE(p.strings[CloudSendParams::ShadeComment], QStringLiteral("urgent"));
    QCOMPARE(p.strings[CloudSendParams::PraticienName], QStringLiteral("Dr Martin Paul"));
    QCOMPARE(p.strings[CloudSendParams::Unused], QString());
}

void tst_FicheSend::receiverVersion()
{
    float version = 0;
    // An unknown version is told by the result: an empty row and a row whose version is null both
    // return false. The output value is read only after a true result.
    QVERIFY(!FicheSend::receiverVersion({}, &version));
    QMap<QString, QVariantList> row;
    row.insert(QStringLiteral("version"), { QVariant() });
    QVERIFY(!FicheSend::receiverVersion(row, &version));
    row.insert(QStringLiteral("version"), { QVariant(2.9) });
    QVERIFY(FicheSend::receiverVersion(row, &version));
    // The row holds a double and the output is a float. QCOMPARE wants one type on both sides,
    // hence 2.9f.
    QCOMPARE(version, 2.9f);
}

// These states have no step of their own in butValid, which just closes the editor without a box.
// 200 stands for a value far from the others that still fits the quint8.
void tst_FicheSend::otherStatesClose_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("3") << 3;
    QTest::newRow("5") << 5;
    QTest::newRow("200") << 200;
}

void tst_FicheSend::otherStatesClose()
{
    QFETCH(int, state);
    DialogAnswers answers;
    auto editor = EditorFixture::makeEditor();
    editor->document().avancement = quint8(state);
    QSignalSpy closed(editor.get(), &fiche::ficheClose);
    editor->butValid();
    QCOMPARE(closed.count(), 1);
    QVERIFY(answers.boxes.isEmpty());
}

// The rows follow the order of the checks: shade, laboratory, required fields. The patient is
// emptied in each of them, yet the first three boxes do not mention it, so an earlier refusal
// stops the later checks.
void tst_FicheSend::state0Refusals_data()
{
    QTest::addColumn<int>("contour");
    QTest::addColumn<int>("exigence");
    QTest::addColumn<QString>("laboratory");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty contour") << 0 << 0 << "Labo"
                                   << "Erreur"
                                   << "Prise de teinte non valide. Impossible d'envoyer la commande.";
    // The test leaves entry 2 of the flags false, so level 2 refuses although the contour count of
    // 10 is accepted.
    QTest::newRow("zoning of level 2") << 10 << 2 << "Labo"
                                       << "Erreur"
                                       << "Prise de teinte non valide. Impossible d'envoyer la commande.";
    QTest::newRow("no laboratory") << 10 << 0 << ""
                                   << "Fiche incomplète"
                                   << "Le champ \"Laboratoire\" est obligatoire pour poursuivre.";
    // The names come in the order addRequiredMissing appends them, one line each.
    QTest::newRow("required fields") << 10 << 0 << "Labo"
                                     << "Attention"
                                     << "Les champs suivants sont obligatoires pour l'envoi de la fiche au "
                                        "laboratoire selectionné :\n\t- Patient\n\t- Dent de référence\n\t- Dent de "
                                        "production\n\t- Champs obligatoires (en bleu)\nMerci de les compléter";
}

void tst_FicheSend::state0Refusals()
{
    QFETCH(int, contour);
    QFETCH(int, exigence);
    QFETCH(QString, laboratory);
    DialogAnswers answers;
    auto editor = EditorFixture::makeEditor();
    FicheDocument& doc = editor->document();
    doc.mResultSnake.count = quint16(contour);
    doc.exigence = quint8(exigence);
    doc.zonageValide = { true, true, false, false };
    editor->ui->butCollaborateur->setText(laboratory);
    editor->ui->butPatient->setText(QString());
    QSignalSpy closed(editor.get(), &fiche::ficheClose);
    editor->butValid();
    QCOMPARE(answers.boxes.size(), 1);
    QTEST(answers.boxes.first().title, "title");
    QTEST(answers.boxes.first().text, "text");
    QCOMPARE(closed.count(), 0);
    // A refused case stays open in state 0, so it can be completed and validated again.
    QCOMPARE(doc.avancement, quint8(0));
}

void tst_FicheSend::state4CancelKeepsCase()
{
    DialogAnswers answers;
    answers.queueBox(QMessageBox::Cancel);
    auto editor = EditorFixture::makeEditor();
    editor->document().avancement = 4;
    QSignalSpy closed(editor.get(), &fiche::ficheClose);
    QSignalSpy deleted(editor.get(), &fiche::FicheUIdelete);
    editor->butValid();
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.first().title, QStringLiteral("Validation"));
    // The outer parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    QCOMPARE(answers.boxes.first().buttons, (QStringList { "OK", "Annuler" }));
    QCOMPARE(closed.count(), 0);
    QCOMPARE(deleted.count(), 0);
}

void tst_FicheSend::state4FailedArchiveKeepsCase()
{
    // Without a printer no archive can be written: the row must stay.
    DialogAnswers answers;
    answers.queueBox(QMessageBox::Ok);
    auto editor = EditorFixture::makeEditor();
    editor->document().avancement = 4;
    QSignalSpy closed(editor.get(), &fiche::ficheClose);
    QSignalSpy deleted(editor.get(), &fiche::FicheUIdelete);
    editor->butValid();
    // The first box is the confirmation, answered with Ok; the second reports the failure and has
    // no queued answer.
    QCOMPARE(answers.boxes.size(), 2);
    QCOMPARE(answers.boxes.at(1).title, QStringLiteral("Erreur"));
    QCOMPARE(closed.count(), 0);
    // Deleting the case after a failed archive would leave neither the row nor a copy of it.
    QCOMPARE(deleted.count(), 0);
}

QTEST_MAIN(tst_FicheSend)
#include "tst_fichesend.moc"
