// The desktop's opener as the program meets it: the opener program's exit
// status says whether anything opened the file, the GUI thread never waits
// for it, and a saved file that nothing opened is told with its place.
#include "core/logtext.h"
#include "tests/support/logcapture.h"
#include "tests/widgets/fakeopener.h"
#include "widgets/dialogseams.h"
#include "widgets/savedfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestDesktopOpener : public QObject
{
    Q_OBJECT
private slots:
    void openerExitTells_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("opened");
        QTest::newRow("opened") << "exit 0" << true;
        QTest::newRow("no method available") << "exit 3" << false;
        QTest::newRow("file not found") << "exit 2" << false;
        QTest::newRow("failed") << "exit 1" << false;
        QTest::newRow("killed") << "kill -9 $$" << false;
    }
    void openerExitTells()
    {
        QFETCH(QString, ending);
        QFETCH(bool, opened);
        FakeOpener opener(ending, true);
        QVERIFY(opener.isValid());
        DialogAnswers answers;
        answers.desktopOpener = true;
        const QString path = QStringLiteral("/tmp/dossier patient/commande é.pdf");
        QList<bool> told;
        DialogSeams::openUrl(QUrl::fromLocalFile(path), [&told](bool ok) { told << ok; });
        // Returned while the opener still runs; told once it has ended.
        QTRY_VERIFY(opener.ran());
        QCOMPARE(opener.argument(), path);
        QTest::qWait(50);
        QVERIFY(told.isEmpty());
        opener.release();
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(told.first(), opened);
        QVERIFY(answers.openedUrls.isEmpty());
        QVERIFY(answers.boxes.isEmpty());
    }

    // A file nothing opened is logged on one line, whatever its name holds
    // (file names come from patient names, which may come from a peer).
    void nothingOpenedLoggedOnOneLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line separator") << QStringLiteral("Dupont\u2028FORGED.pdf") << QStringLiteral("Dupont\\u2028FORGED.pdf");
        QTest::newRow("right-to-left override") << QStringLiteral("Dupont\u202egpj.pdf") << QStringLiteral("Dupont\\u202egpj.pdf");
    }
    void nothingOpenedLoggedOnOneLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        FakeOpener opener(QStringLiteral("exit 3"));
        QVERIFY(opener.isValid());
        DialogAnswers answers;
        answers.desktopOpener = true;
        LogCapture log;
        bool told = false;
        DialogSeams::openUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/") + name), [&told](bool) { told = true; });
        QTRY_VERIFY(told);
        const QStringList lines = log.messages().filter(QStringLiteral("Desktop opener"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(shown), qPrintable(logExcerpt(lines.first(), 300)));
        QCOMPARE(LogText::firstToEscape(lines.first()), -1);
    }

    void webPageGivenAsItsAddress()
    {
        FakeOpener opener(QStringLiteral("exit 0"));
        QVERIFY(opener.isValid());
        DialogAnswers answers;
        answers.desktopOpener = true;
        bool told = false;
        DialogSeams::openUrl(QUrl(QStringLiteral("https://site.test/aide?l=fr")), [&told](bool ok) { told = ok; });
        QTRY_VERIFY(told);
        QCOMPARE(opener.argument(), QStringLiteral("https://site.test/aide?l=fr"));
    }

    // A saved PDF that no program opened: the box says it is saved and where;
    // one that opened says nothing.
    void savedFileNotOpenedToldWithItsPlace_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("told");
        QTest::newRow("opened") << "exit 0" << false;
        QTest::newRow("no method available") << "exit 3" << true;
        QTest::newRow("killed") << "kill -9 $$" << true;
    }
    void savedFileNotOpenedToldWithItsPlace()
    {
        QFETCH(QString, ending);
        QFETCH(bool, told);
        FakeOpener opener(ending, true);
        QVERIFY(opener.isValid());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("rapport.pdf"));
        DialogAnswers answers;
        answers.desktopOpener = true;
        openSavedFile(path);
        QTRY_VERIFY(opener.ran());
        QCOMPARE(opener.argument(), path);
        QVERIFY(answers.boxes.isEmpty());
        opener.release();
        if (!told) {
            QTest::qWait(300);
            QVERIFY(answers.boxes.isEmpty());
            return;
        }
        QTRY_COMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Fichier enregistré"));
        QCOMPARE(answers.boxes.first().text,
            QStringLiteral("Le fichier a été enregistré ici :\n%1\nAucun programme de cet ordinateur n'a pu l'ouvrir.")
                .arg(QDir::toNativeSeparators(path)));
    }

    // With the seams' stand-in the outcome is told at once.
    void standInTellsAtOnce()
    {
        DialogAnswers answers;
        QList<bool> told;
        const QUrl pdf = QUrl::fromLocalFile(QStringLiteral("/tmp/order.pdf"));
        DialogSeams::openUrl(pdf, [&told](bool ok) { told << ok; });
        answers.setOpenResult(false);
        DialogSeams::openUrl(QUrl(QStringLiteral("https://example.invalid/faq")), [&told](bool ok) { told << ok; });
        DialogSeams::openUrl(pdf);
        QCOMPARE(told, (QList<bool> { true, false }));
        QCOMPARE(answers.openedUrls.size(), 3);
        QCOMPARE(answers.openedUrls.first(), pdf);
    }
};

QTEST_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"
