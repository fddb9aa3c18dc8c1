/*
 * Answers message boxes and file dialogs from a queue, so that they can be tested with nobody at
 * the screen. A DialogAnswers object is filled first; each dialog run through qmessageboxx or
 * DialogSeams then takes the next answer and leaves a record of what it showed. The tests compare
 * what the caller got back with those records. The object must outlive the dialogs it answers,
 * since it is the active one only until it is destroyed.
 */
#include "widgets/dialogseams.h"
#include "widgets/qmessageboxx.h"

#include <QPushButton>
#include <QtTest>

class TestDialogSeams : public QObject
{
    Q_OBJECT
private slots:
    void standardButtonAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("expected");
        QTest::newRow("yes") << int(QMessageBox::Yes) << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No) << int(QMessageBox::No);
        // Retry is queued but the box offers only Yes and No: nothing is clicked, so the result is
        // NoButton and clickedButton() is null.
        QTest::newRow("not offered") << int(QMessageBox::Retry) << int(QMessageBox::NoButton);
    }

    void standardButtonAnswer()
    {
        QFETCH(int, answer);
        QFETCH(int, expected);
        DialogAnswers answers;
        answers.queueBox(QMessageBox::StandardButton(answer));

        qmessageboxx box;
        box.setWindowTitle(QStringLiteral("Attention"));
        box.setText(QStringLiteral("Supprimer la fiche ?"));
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.exec(), expected);
        QCOMPARE(box.clickedButton(),
            expected == QMessageBox::NoButton ? nullptr : box.button(QMessageBox::StandardButton(expected)));
        QVERIFY(!box.isVisible());

        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Attention"));
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Supprimer la fiche ?"));
        QCOMPARE(answers.boxes.first().icon, QMessageBox::Question);
        QCOMPARE(answers.boxes.first().buttons.size(), 2);
        // The answer is used up in all three rows, even when the box did not offer it, so it
        // cannot spill over to a later box.
        QVERIFY(answers.boxAnswers.isEmpty());
    }

    void customButtonByText()
    {
        DialogAnswers answers;
        answers.queueBox(QStringLiteral("Par mail"));

        qmessageboxx box;
        box.setWindowTitle(QStringLiteral("Envoi"));
        box.setText(QStringLiteral("Comment envoyer ?"));
        // Both custom buttons have the same role, so only their text tells them apart. The test
        // reads clickedButton() because exec() returns an opaque value for custom buttons.
        QPushButton* cloud = box.addButton(QStringLiteral("Par le cloud"), QMessageBox::AcceptRole);
        QPushButton* mail = box.addButton(QStringLiteral("Par mail"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        QCOMPARE(box.clickedButton(), mail);
        QVERIFY(box.clickedButton() != cloud);
        QCOMPARE(answers.boxes.first().answeredWith, QStringLiteral("Par mail"));
    }

    void plainBoxGetsOk()
    {
        DialogAnswers answers;
        answers.queueBox(QMessageBox::Ok);
        // An ordinary QMessageBox has to be passed to execMessageBox() explicitly. It is given no
        // button here, yet the queued Ok is found.
        QMessageBox box;
        box.setText(QStringLiteral("Information"));
        QCOMPARE(DialogSeams::execMessageBox(box), int(QMessageBox::Ok));
    }

    // Forgotten answers never block: closed without a choice, in order.
    void answersInOrderThenNone()
    {
        DialogAnswers answers;
        answers.queueBox(QMessageBox::Ok);
        answers.queueBox(QMessageBox::Cancel);
        QList<int> results;
        // Three boxes for two answers: the third finds the queue empty, returns NoButton and is
        // recorded with an empty answeredWith.
        for (int i = 0; i < 3; ++i) {
            qmessageboxx box;
            box.setText(QString::number(i));
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            results.append(box.exec());
        }
        QCOMPARE(results, (QList<int> { QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton }));
        QCOMPARE(answers.boxes.size(), 3);
        QCOMPARE(answers.boxes.at(2).answeredWith, QString());
    }

    void fileDialogs()
    {
        DialogAnswers answers;
        // One queue serves all four kinds of file dialog, so the calls below must come in the
        // order of these answers.
        answers.queueFile(QStringLiteral("/tmp/a.file-user-NORVA"));
        answers.queueFiles({ QStringLiteral("/tmp/x"), QStringLiteral("/tmp/y") });
        answers.queueFile(QStringLiteral("/tmp/out.pdf"));
        answers.queueFile(QStringLiteral("/tmp/dossier"));

        QCOMPARE(DialogSeams::getOpenFileName(nullptr, QStringLiteral("Importer"), QStringLiteral("/home"),
                     QStringLiteral("Fiches (*.file-user-NORVA)")),
            QStringLiteral("/tmp/a.file-user-NORVA"));
        QCOMPARE(DialogSeams::getOpenFileNames(nullptr, QStringLiteral("Plusieurs")),
            (QStringList { QStringLiteral("/tmp/x"), QStringLiteral("/tmp/y") }));
        QCOMPARE(DialogSeams::getSaveFileName(nullptr, QStringLiteral("Exporter")), QStringLiteral("/tmp/out.pdf"));
        QCOMPARE(DialogSeams::getExistingDirectory(nullptr, QStringLiteral("Dossier")), QStringLiteral("/tmp/dossier"));
        // No answer is left for this fifth call: it returns an empty name, like a cancelled
        // dialog, but is still recorded.
        QCOMPARE(DialogSeams::getOpenFileName(nullptr, QStringLiteral("Annulé")), QString());

        QCOMPARE(answers.fileRequests.size(), 5);
        QCOMPARE(answers.fileRequests.at(0).kind, DialogAnswers::FileKind::Open);
        QCOMPARE(answers.fileRequests.at(0).caption, QStringLiteral("Importer"));
        QCOMPARE(answers.fileRequests.at(0).dir, QStringLiteral("/home"));
        QCOMPARE(answers.fileRequests.at(0).filter, QStringLiteral("Fiches (*.file-user-NORVA)"));
        QCOMPARE(answers.fileRequests.at(1).kind, DialogAnswers::FileKind::OpenMany);
        QCOMPARE(answers.fileRequests.at(2).kind, DialogAnswers::FileKind::Save);
        QCOMPARE(answers.fileRequests.at(3).kind, DialogAnswers::FileKind::Directory);
    }

    void cancelledFileDialog()
    {
        DialogAnswers answers;
        // An empty name means Cancel. A dialog for several files must turn it into an empty list,
        // not a list holding one empty name.
        answers.queueFile(QString());
        QCOMPARE(DialogSeams::getOpenFileNames(nullptr), QStringList());
    }

    void answersEndWithTheirObject()
    {
        {
            // The inner block ends the object's life before the second check, which needs active()
            // to be null again and not point to a dead object.
            DialogAnswers answers;
            QCOMPARE(DialogAnswers::active(), &answers);
        }
        QCOMPARE(DialogAnswers::active(), nullptr);
    }
};

QTEST_MAIN(TestDialogSeams)
#include "tst_dialogseams.moc"
