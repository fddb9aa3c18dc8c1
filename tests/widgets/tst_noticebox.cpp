/*
 * Passes error, warning, information and null notices to showNotice and reads back, from the boxes
 * list of a DialogAnswers object, what was shown. That object has to exist before showNotice is
 * called, so a test builds it first and inspects it afterwards.
 */
#include "widgets/dialogseams.h"
#include "widgets/noticebox.h"

#include <QtTest>

// A notice from the logic layer becomes the program's message box.
class TestNoticeBox : public QObject
{
    Q_OBJECT
private slots:
    void showsTitleTextAndIcon_data()
    {
        QTest::addColumn<Notice>("notice");
        QTest::addColumn<int>("icon");
        QTest::newRow("error") << Notice::error(QStringLiteral("Restauration impossible"), QStringLiteral("Texte"))
                               << int(QMessageBox::Critical);
        // Of the three kinds, the error row alone expects an icon; a warning gets NoIcon, as
        // information does.
        QTest::newRow("warning") << Notice::warning(QStringLiteral("Attention"), QStringLiteral("Texte"))
                                 << int(QMessageBox::NoIcon);
        QTest::newRow("information") << Notice::information(QStringLiteral("Information"), QStringLiteral("Texte"))
                                     << int(QMessageBox::NoIcon);
    }

    void showsTitleTextAndIcon()
    {
        QFETCH(Notice, notice);
        QFETCH(int, icon);
        DialogAnswers answers;
        showNotice(notice);
        // QCOMPARE leaves the slot on a mismatch, so first() below is not reached with an empty
        // list.
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, notice.title);
        QCOMPARE(answers.boxes.first().text, notice.text);
        QCOMPARE(int(answers.boxes.first().icon), icon);
        QCOMPARE(answers.boxes.first().buttons, QStringList({ QStringLiteral("OK") }));
    }

    void nullNoticeShowsNothing()
    {
        DialogAnswers answers;
        showNotice(Notice());
        QVERIFY(answers.boxes.isEmpty());
    }
};

QTEST_MAIN(TestNoticeBox)
#include "tst_noticebox.moc"
