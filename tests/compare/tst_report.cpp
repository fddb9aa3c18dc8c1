// The comparison's PDF report, read back with poppler's tools.

#include "tests/compare/dialogfixture.h"

#include "analysis/image.h"
#include "widgets/dialogseams.h"

#include <QAction>
#include <QMenu>

#include <QProcess>
#include <QtTest>

using namespace CompareFixture;

namespace
{

// Runs a tool and returns what it printed. A tool that does not start, takes longer than 60
// seconds or reports an error gives an empty string, so the callers' checks on the text fail
// instead of hanging.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the number from the "Pages:" line of pdfinfo. The result is -1 when there is no such line,
// as for a file that is no PDF, so it cannot be mistaken for a real count.
int pageCount(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), { pdf });
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Giving the same number as first and last page limits the text to that page, counted from 1. The
// final "-" sends the text to standard output, where run collects it.
QString pageText(const QString& pdf, int page)
{
    return run(QStringLiteral("pdftotext"),
        { QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
            QStringLiteral("-layout"), pdf, QStringLiteral("-") });
}

} // namespace

// The tests drive the real dialog: they open it on stored acquisitions, choose guide and zones,
// queue the answers to the prompts and press the print button. They then check what the prompts
// asked, which file was opened and what the PDF on disk contains.
class tst_Report : public QObject
{
    Q_OBJECT

private slots:
    // One ordinary and one bleaching guide are needed, because chooseGuide selects by that
    // difference.
    void initTestCase() { QVERIFY(fx.setUp({ synth::vitaClassicalGuide(true), synth::bleachingGuide() })); }
    void init()
    {
        // This renews the fixture but not the output folder, so reports of earlier tests stay
        // there and the tests use different file names.
        QVERIFY(fx.reset());
        QVERIFY(out.isValid());
    }
    void cleanupTestCase() { fx.sql.reset(); }

    void pagesAndNumbers_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("numbers");
        // Each pair of acquisitions gets one page: two acquisitions make one pair, three make
        // three.
        QTest::newRow("two acquisitions") << 2 << QStringList { "Page: 1/1" };
        QTest::newRow("three acquisitions") << 3 << QStringList { "Page: 1/3", "Page: 2/3", "Page: 3/3" };
    }

    void pagesAndNumbers()
    {
        QFETCH(int, count);
        QFETCH(QStringList, numbers);
        QScopedPointer<ComparatorDialog> dialog(fx.open(fx.ids.mid(0, count)));
        chooseGuide(dialog.data(), false);
        button(dialog.data(), "qtbThreeZonesTool")->click();
        const QString pdf = out.filePath(QStringLiteral("report%1.pdf").arg(count));
        // The answers have to be queued before the button is clicked, since the prompts come up
        // during the click. The same object then holds what was asked.
        DialogAnswers answers;
        // The markup in the name shows whether the report treats it as plain text; read as rich
        // text, the tags would vanish from the page.
        answers.queueText(QStringLiteral("Jeanne <b>Dupré</b>"));
        answers.queueFile(pdf);
        button(dialog.data(), "qtbPrintReport")->click();
        QCOMPARE(answers.textRequests.size(), 1);
        QCOMPARE(answers.textRequests.first().title, QStringLiteral("Nom du patient"));
        QCOMPARE(answers.textRequests.first().label, QStringLiteral("Entrez le nom du patient"));
        QCOMPARE(answers.fileRequests.first().caption, QStringLiteral("Export PDF"));
        QCOMPARE(answers.fileRequests.first().filter, QStringLiteral("PDF files (*.pdf)"));
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(answers.openedUrls, (QList<QUrl> { QUrl::fromLocalFile(pdf) }));
        QCOMPARE(pageCount(pdf), numbers.size());
        // Pages pair 1-2, 2-3, then 1-3.
        const QStringList pairs
            = { "Acquisition 1", "Acquisition 2", "Acquisition 2", "Acquisition 3", "Acquisition 1", "Acquisition 3" };
        // Page p shows entries 2p and 2p + 1 of the pairs: p = 1 takes entries 2 and 3,
        // acquisitions 2 and 3, and is printed as "Page: 2/3".
        for (int p = 0; p < numbers.size(); ++p) {
            const QString text = pageText(pdf, p + 1);
            QVERIFY2(text.contains(numbers.at(p)), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Jeanne <b>Dupré</b>"))); // the name as typed
            QVERIFY(text.contains(QStringLiteral("Rapport comparateur de teinte")));
            QVERIFY(text.contains(QStringLiteral("Cervical - Milieu - Incisal")));
            // One colour difference per zone, and the three-zone tool is active.
            QCOMPARE(text.count(QStringLiteral("ΔE=")), 3);
            QVERIFY(text.contains(pairs.at(2 * p)));
            QVERIFY(text.contains(pairs.at(2 * p + 1)));
        }
        QVERIFY(QDir(out.path()).entryList(QDir::Files).contains(QFileInfo(pdf).fileName()));
        // No temporary file left beside it.
        for (const QString& name : QDir(out.path()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name.endsWith(QStringLiteral(".pdf")), qPrintable(name));
    }

    // Rows: the name typed in the file box, and the file the report is written to.
    void savedNameEndsInPdf_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("existing"); // a file of the written name is there
        QTest::addColumn<int>("answer"); // to the question, when there is one
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("replaced");
        // Stands for a row that queues no answer. Together with "asked" it describes a question
        // box that is closed without a choice, which has to count as a refusal.
        const int none = QMessageBox::NoButton;
        QTest::newRow("no extension") << "rapport"
                                      << "rapport.pdf" << false << none << false << true;
        // The part after the last dot is not taken for an extension to replace: the ending is
        // added to the whole name, so "12.03" survives.
        QTest::newRow("a dot in the name") << "Martin J. 12.03"
                                           << "Martin J. 12.03.pdf" << false << none << false << true;
        QTest::newRow("with .pdf") << "rapport.pdf"
                                   << "rapport.pdf" << false << none << false << true;
        // The ending is recognised in capitals too, and the name stays as typed instead of
        // becoming "rapport.PDF.pdf".
        QTest::newRow("with .PDF") << "rapport.PDF"
                                   << "rapport.PDF" << false << none << false << true;
        // The dialog asked about "rapport", not about "rapport.pdf".
        QTest::newRow("no extension, a report there, replaced")
            << "rapport"
            << "rapport.pdf" << true << int(QMessageBox::Yes) << true << true;
        QTest::newRow("no extension, a report there, kept")
            << "rapport"
            << "rapport.pdf" << true << int(QMessageBox::No) << true << false;
        QTest::newRow("no extension, a report there, box closed") << "rapport"
                                                                  << "rapport.pdf" << true << none << true << false;
        // The dialog asked about the name it returned.
        QTest::newRow("with .pdf, a report there") << "rapport.pdf"
                                                   << "rapport.pdf" << true << none << false << true;
    }

    void savedNameEndsInPdf()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(bool, existing);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, replaced);
        QScopedPointer<ComparatorDialog> dialog(fx.open(fx.ids.mid(0, 2)));
        button(dialog.data(), "qtbOneZoneTool")->click();
        // A fresh folder for each row, so that its complete listing can be compared below.
        QTemporaryDir target;
        const QString path = target.filePath(written);
        if (existing) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old report");
        }
        DialogAnswers answers;
        answers.queueText(QStringLiteral("Jeanne"));
        // The file box returns the typed name, while the old file, if there is one, lies under the
        // written name. When the two differ, the box cannot have asked about the right file, and
        // the report has to ask itself.
        answers.queueFile(target.filePath(typed));
        if (answer != QMessageBox::NoButton)
            answers.queueBox(QMessageBox::StandardButton(answer));
        button(dialog.data(), "qtbPrintReport")->click();
        // Exactly one file may be there, whether it was replaced or kept: neither one under the
        // typed name without its ending nor a hidden temporary one.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList { written });
        QCOMPARE(answers.boxes.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Export PDF"));
            QCOMPARE(answers.boxes.first().text, written + QStringLiteral(" existe déjà.\nVoulez-vous le remplacer ?"));
            QStringList buttons = answers.boxes.first().buttons;
            // Sorted so that the comparison does not depend on the order in which the box lists
            // its buttons.
            buttons.sort();
            QCOMPARE(buttons, (QStringList { "Non", "Oui" }));
        }
        if (replaced) {
            QCOMPARE(answers.openedUrls, (QList<QUrl> { QUrl::fromLocalFile(path) }));
            // One page also proves the replacement, since the text "old report" is no PDF and
            // would give -1.
            QCOMPARE(pageCount(path), 1);
        } else {
            QVERIFY(answers.openedUrls.isEmpty());
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old report"));
        }
    }

    void cancelledPromptsWriteNothing_data()
    {
        QTest::addColumn<bool>("nameGiven");
        QTest::newRow("name box cancelled") << false;
        QTest::newRow("file box cancelled") << true;
    }

    void cancelledPromptsWriteNothing()
    {
        QFETCH(bool, nameGiven);
        QScopedPointer<ComparatorDialog> dialog(fx.open(fx.ids.mid(0, 2)));
        button(dialog.data(), "qtbOneZoneTool")->click();
        QTemporaryDir target;
        DialogAnswers answers;
        // An empty name that is accepted differs from a cancelled box: the first goes on to the
        // file box, the second ends the export there, so no file request is recorded.
        if (nameGiven)
            answers.queueText(QString());
        else
            answers.queueTextCancel();
        // An empty path is what a cancelled file box returns.
        answers.queueFile(QString());
        button(dialog.data(), "qtbPrintReport")->click();
        QCOMPARE(answers.fileRequests.size(), nameGiven ? 1 : 0);
        QVERIFY(answers.openedUrls.isEmpty());
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(QDir(target.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    }

    // No program opens the report: it stays, and a box says where it is.
    void savedButNotOpened()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open(fx.ids.mid(0, 2)));
        button(dialog.data(), "qtbOneZoneTool")->click();
        const QString pdf = out.filePath(QStringLiteral("unopened.pdf"));
        DialogAnswers answers;
        // Makes the attempt to open the report fail. The attempt is still recorded, and the
        // finished file has to stay in place.
        answers.setOpenResult(false);
        answers.queueText(QStringLiteral("Jeanne"));
        answers.queueFile(pdf);
        button(dialog.data(), "qtbPrintReport")->click();
        QCOMPARE(answers.openedUrls, (QList<QUrl> { QUrl::fromLocalFile(pdf) }));
        QCOMPARE(pageCount(pdf), 1);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Fichier enregistré"));
        // The box shows the path in the platform's own notation, so the expected path is converted
        // before the search.
        QVERIFY2(answers.boxes.first().text.contains(QDir::toNativeSeparators(pdf)),
            qPrintable(answers.boxes.first().text));
    }

    void emptyNameStillReports()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open(fx.ids.mid(0, 2)));
        button(dialog.data(), "qtbOneZoneTool")->click();
        const QString pdf = out.filePath(QStringLiteral("noname.pdf"));
        DialogAnswers answers;
        // Confirmed without typing anything, which is not a cancellation: the report is written
        // all the same.
        answers.queueText(QString());
        answers.queueFile(pdf);
        button(dialog.data(), "qtbPrintReport")->click();
        QCOMPARE(pageCount(pdf), 1);
        const QString text = pageText(pdf, 1);
        QVERIFY(text.contains(QStringLiteral("Page: 1/1")));
        // The one-zone tool gives a single block and so one colour difference, against three with
        // the three-zone tool.
        QCOMPARE(text.count(QStringLiteral("ΔE=")), 1);
        QVERIFY(text.contains(QStringLiteral("Rapport comparatif (Global)")));
    }

    void replacesAnOldReport()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open(fx.ids.mid(0, 2)));
        button(dialog.data(), "qtbOneZoneTool")->click();
        const QString pdf = out.filePath(QStringLiteral("old.pdf"));
        // The old content is plain text, so the page count below can be 1 only if the file was
        // really replaced.
        QVERIFY(writeAll(pdf, "old report"));
        DialogAnswers answers;
        answers.queueText(QStringLiteral("A"));
        answers.queueFile(pdf);
        button(dialog.data(), "qtbPrintReport")->click();
        // The name already ends in .pdf, so the file box has dealt with overwriting and no second
        // question may follow.
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(pageCount(pdf), 1);
    }

    void unreplaceableTargetKeepsTheOldFile()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open(fx.ids.mid(0, 2)));
        button(dialog.data(), "qtbOneZoneTool")->click();
        // A folder stands where the report should go: it cannot be replaced by a file.
        const QString target = out.filePath(QStringLiteral("taken.pdf"));
        QVERIFY(QDir().mkpath(target));
        // With a file inside, the folder cannot simply be removed as an empty one, and its content
        // shows afterwards that nothing was touched.
        QVERIFY(writeAll(target + QStringLiteral("/inside"), "kept"));
        DialogAnswers answers;
        answers.queueText(QStringLiteral("A"));
        answers.queueFile(target);
        button(dialog.data(), "qtbPrintReport")->click();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QCOMPARE(answers.boxes.first().text,
            QStringLiteral("Impossible de remplacer le fichier PDF. Celui-ci est ouvert dans un autre programme, "
                           "ou vous ne disposez pas des droits suffisants."));
        QCOMPARE(answers.boxes.first().icon, QMessageBox::Critical);
        QVERIFY(answers.openedUrls.isEmpty());
        // The failure has to leave the target as it was: still a folder, with the file inside
        // unchanged.
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(readAll(target + QStringLiteral("/inside")), QByteArray("kept"));
    }

    void bleachingWorstCaseFits()
    {
        QScopedPointer<ComparatorDialog> dialog(fx.open(fx.ids.mid(0, 3)));
        chooseGuide(dialog.data(), true);
        // Confirms that the menu choice took effect; with the other guide the test would check the
        // wrong kind of report.
        QVERIFY(comparezones::isBleachingGuide(dialog->guidesObject()->shadeGuides.at(dialog->shadeGuideIndex()).nom));
        button(dialog.data(), "qtbThreeZonesTool")->click();
        const QString pdf = out.filePath(QStringLiteral("bleaching.pdf"));
        DialogAnswers answers;
        answers.queueText(QStringLiteral("Blanchiment"));
        answers.queueFile(pdf);
        button(dialog.data(), "qtbPrintReport")->click();
        QCOMPARE(pageCount(pdf), 3);
        // The last page, which compares acquisitions 1 and 3.
        const QString text = pageText(pdf, 3);
        QVERIFY(text.contains(QString::fromUtf8("Rapport d’éclaircissement")));
        QVERIFY(text.contains(QStringLiteral("Page: 3/3")));
        // The last block is on the sheet: its three gauges' lines are there.
        QCOMPARE(text.count(QStringLiteral("ΔE=")), 3);
        QCOMPARE(text.count(QStringLiteral("ΔL=")), 3);
        const QString renderDir = qEnvironmentVariable("KV_GRAB_DIR");
        // The image is only for looking at, so the result of the tool is not checked.
        if (!renderDir.isEmpty())
            run(QStringLiteral("pdftoppm"),
                { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                    renderDir + QStringLiteral("/bleaching") });
    }

    void renderPages()
    {
        const QString renderDir = qEnvironmentVariable("KV_GRAB_DIR");
        // The test exists to produce images, so without a folder for them it is reported as
        // skipped rather than passed.
        if (renderDir.isEmpty())
            QSKIP("KV_GRAB_DIR not set");
        QScopedPointer<ComparatorDialog> dialog(fx.open(fx.ids.mid(0, 3)));
        chooseGuide(dialog.data(), false);
        button(dialog.data(), "qtbThreeZonesTool")->click();
        const QString pdf = out.filePath(QStringLiteral("render.pdf"));
        DialogAnswers answers;
        answers.queueText(QStringLiteral("Jeanne Dupré"));
        answers.queueFile(pdf);
        button(dialog.data(), "qtbPrintReport")->click();
        run(QStringLiteral("pdftoppm"),
            { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                renderDir + QStringLiteral("/report") });
        // The tool adds the page number to the given name, so "report-3.png" exists only if the
        // third page was rendered. This also stands in for the ignored result of run.
        QVERIFY(QFile::exists(renderDir + QStringLiteral("/report-3.png")));
    }

private:
    // Picks the bleaching guide, or another one, from the guide menu.
    static void chooseGuide(ComparatorDialog* dialog, bool bleaching)
    {
        // The name prefix singles out the guide entries among the menu's actions. Each matching
        // entry is triggered, so the choice is clear only while the fixture has one guide of each
        // kind.
        for (QAction* action : button(dialog, "qtbShadeGuideSelector")->menu()->actions())
            if (action->objectName().startsWith(QStringLiteral("selectTeintier_"))
                && comparezones::isBleachingGuide(action->text()) == bleaching)
                action->trigger();
    }
    static bool writeAll(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // A short write counts as a failure as well. The file is closed when the function returns,
        // so a caller finds the complete content on disk.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened gives empty bytes, which fail the callers' comparison with
        // the expected text.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    DialogFixture fx;
    // Shared by the tests of this class and deleted with it, together with the reports written
    // into it.
    QTemporaryDir out;
};

QTEST_MAIN(tst_Report)
#include "tst_report.moc"
