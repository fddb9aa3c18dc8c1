/*
 * Drives the editor's exports, simple PDF, detailed PDF and case file, without a person at the
 * dialogs. A DialogAnswers object made before the export supplies queued paths and button choices,
 * and records the file requests, message boxes and opened addresses. The tests then compare these
 * records with what stands on disk in a temporary folder. Queued answers must be in place before
 * the export is called, because the results are checked as soon as it returns. Most PDF tests
 * share one printer through editorWithPrinter.
 */
#include "core/constants.h"
#include "dispatch/ui/printer.h"
#include "editor/fichedocument.h"
#include "editorfixture.h"
#include "store/societe.h"
#include "store/utilisateur.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"
#include "widgets/dialogseams.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

class tst_FicheExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestHome::setUp();
        EditorFixture::initResources();
    }

    void proposedName_data();
    void proposedName();
    void pdfWritten_data();
    void pdfWritten();
    void cancelledWritesNothing();
    void detailedWithPhotosWhileTheWindowAnswers();
    void lockedFileKept();
    void failedPaintingKeepsTheOldFile_data();
    void failedPaintingKeepsTheOldFile();
    void withoutPrinterSaysSo();
    void savedButNotOpened_data();
    void savedButNotOpened();
    void caseFileNeedsCloudIds_data();
    void caseFileNeedsCloudIds();

private:
    // Makes an editor with a printer but no database, user or company. The screen size is
    // overridden just while the editor is constructed, so its layout does not follow the machine's
    // screen, and is then reset with an empty size. The printer belongs to the test object and
    // outlives the editors, which are local to the tests.
    std::unique_ptr<fiche> editorWithPrinter()
    {
        FicheLayout::setPrimaryScreenSizeOverride(QSize(1920, 1080));
        auto editor = std::make_unique<fiche>(nullptr, nullptr, nullptr, nullptr, &m_printer);
        FicheLayout::setPrimaryScreenSizeOverride(QSize());
        editor->document().nom = QStringLiteral("Durand");
        editor->document().prenom = QStringLiteral("Léa");
        return editor;
    }
    printer m_printer;
};

// The proposal is the surname, a space and the first name, with characters such as slash, question
// mark and colon turned into underscores. "Du:rand" and "Léa" give "Du_rand Léa"; "a/b?" alone
// gives "a_b_" with no space left at the end; two empty names leave just the folder and its slash.
void tst_FicheExport::proposedName_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("prenom");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("slash and question") << "a/b?"
                                        << ""
                                        << "/a_b_";
    QTest::newRow("empty") << ""
                           << ""
                           << "/";
    QTest::newRow("colon") << "Du:rand"
                           << "Léa"
                           << "/Du_rand Léa";
}

// No path is queued, so the export goes no further than the file dialog, and the request it made
// is what gets checked.
void tst_FicheExport::proposedName()
{
    QFETCH(QString, nom);
    QFETCH(QString, prenom);
    QFETCH(QString, proposal);
    DialogAnswers answers;
    auto editor = editorWithPrinter();
    editor->document().nom = nom;
    editor->document().prenom = prenom;
    editor->exportPdfSimple();
    QCOMPARE(answers.fileRequests.size(), 1);
    QCOMPARE(answers.fileRequests.first().kind, DialogAnswers::FileKind::Save);
    QCOMPARE(answers.fileRequests.first().caption, QStringLiteral("Export PDF"));
    QCOMPARE(answers.fileRequests.first().dir, ImportExportDir() + proposal);
    QCOMPARE(answers.fileRequests.first().filter, QStringLiteral("Fichier PDF (*.pdf)"));
}

// The question comes up when the export itself adds ".pdf" and that longer name is taken. "x"
// becomes "x.pdf" and is asked about, while "x.txt" and "y.pdf" are used as typed, without a
// second question.
void tst_FicheExport::pdfWritten_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("detailed");
    QTest::addColumn<int>("answer"); // to the question, when there is one
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("replaced");
    const int none = QMessageBox::NoButton;
    // The dialog asked about "x", not about "x.pdf".
    QTest::newRow("no suffix, replaced") << "x"
                                         << "x.pdf" << false << int(QMessageBox::Yes) << true << true;
    QTest::newRow("no suffix, kept") << "x"
                                     << "x.pdf" << true << int(QMessageBox::No) << true << false;
    // A box closed without a choice counts as a refusal, like "Non".
    QTest::newRow("no suffix, box closed") << "x"
                                           << "x.pdf" << false << none << true << false;
    // The dialog asked about the name it returned.
    QTest::newRow("other suffix kept") << "x.txt"
                                       << "x.txt" << true << none << false << true;
    QTest::newRow("pdf") << "y.pdf"
                         << "y.pdf" << false << none << false << true;
}

void tst_FicheExport::pdfWritten()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, detailed);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    // The old file stands at the final name, not the typed one: for "x" it is "x.pdf", and nothing
    // exists at "x".
    const QString target = dir.filePath(written);
    // An old file of that name is there.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    DialogAnswers answers;
    answers.queueFile(dir.filePath(typed));
    // With NoButton nothing is queued, which stands for a box closed without an answer in the row
    // that does ask.
    if (answer != QMessageBox::NoButton)
        answers.queueBox(QMessageBox::StandardButton(answer));
    auto editor = editorWithPrinter();
    if (detailed)
        editor->exportPdfDetaille();
    else
        editor->exportPdfSimple();
    QCOMPARE(answers.boxes.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Export PDF"));
        QCOMPARE(answers.boxes.first().text, written + QStringLiteral(" existe déjà.\nVoulez-vous le remplacer ?"));
    }
    QFile pdf(target);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    if (replaced) {
        // The first five bytes tell a new PDF from the old content, also for "x.txt", where the
        // suffix says nothing.
        QVERIFY(pdf.read(5) == "%PDF-");
        QCOMPARE(answers.openedUrls, (QList<QUrl> { QUrl::fromLocalFile(target) }));
    } else {
        QCOMPARE(pdf.readAll(), QByteArray("old"));
        QVERIFY(answers.openedUrls.isEmpty());
    }
    // A file written under the typed name "x" beside "x.pdf" would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { written });
    QVERIFY(editor->isEnabled());
}

// Four camera photos: the detailed document is painted while the window
// answers, and stands whole at the chosen path.
void tst_FicheExport::detailedWithPhotosWhileTheWindowAnswers()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("photos.pdf"));
    DialogAnswers answers;
    answers.queueFile(target);
    auto editor = editorWithPrinter();
    FicheDocument& doc = editor->document();
    doc.contexte1 = doc.contexte2 = doc.contexte3 = doc.contexte4 = cameraPhoto();
    // The watch starts after the photos are made, so the time to prepare them is not counted as a
    // stall of the export.
    GuiStallWatch stalls;
    editor->exportPdfDetaille();
    qInfo() << "longest stall (ms):" << stalls.longest();
    QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
    QCOMPARE(answers.openedUrls, (QList<QUrl> { QUrl::fromLocalFile(target) }));
    QFile pdf(target);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // A PDF cut off part way still has its header, so the end marker is checked too; trimmed()
    // allows for a line break after it.
    QVERIFY(bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("photos.pdf") });
    QVERIFY(editor->isEnabled());
}

// With no path queued the dialog counts as cancelled: it is shown once, and neither a box nor an
// opened file may follow.
void tst_FicheExport::cancelledWritesNothing()
{
    DialogAnswers answers;
    auto editor = editorWithPrinter();
    editor->exportPdfDetaille();
    QCOMPARE(answers.fileRequests.size(), 1);
    QVERIFY(answers.openedUrls.isEmpty());
    QVERIFY(answers.boxes.isEmpty());
}

void tst_FicheExport::lockedFileKept()
{
    // Something at the chosen path that cannot be removed (a folder holding a
    // file stands for a PDF open in another program, whatever the rights).
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("locked.pdf"));
    // A folder is made under the PDF's own name. Since it is not empty, neither a file removal nor
    // a rename over it can succeed, even for an administrator.
    QVERIFY(QDir().mkpath(target));
    QFile inside(target + QStringLiteral("/keep"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.write("old");
    inside.close();
    DialogAnswers answers;
    answers.queueFile(target);
    auto editor = editorWithPrinter();
    editor->exportPdfSimple();
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
    // Just the beginning is compared; what follows in the message is left free.
    QVERIFY(answers.boxes.first().text.startsWith(QStringLiteral("Impossible de remplacer le fichier PDF.")));
    QVERIFY(inside.open(QIODevice::ReadOnly));
    QCOMPARE(inside.readAll(), QByteArray("old"));
    QVERIFY(answers.openedUrls.isEmpty());
    QVERIFY(editor->isEnabled());
}

// The new document is painted beside the chosen name and takes it once
// whole: a painting that fails (its file not made, or its writing cut short
// by a full disk) says so and leaves the old file, and nothing of its own.
void tst_FicheExport::failedPaintingKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("detailed");
    QTest::newRow("painting's file not made, simple") << "not made" << false;
    QTest::newRow("painting's file not made, detailed") << "not made" << true;
    QTest::newRow("writing cut short, simple") << "cut short" << false;
    QTest::newRow("writing cut short, detailed") << "cut short" << true;
}

// Both failures must end the same way: one error box, nothing opened, the old bytes unchanged and
// no extra entry in the folder. They differ in the moment of failure, before the painting has a
// file or after some of it has been written.
void tst_FicheExport::failedPaintingKeepsTheOldFile()
{
    QFETCH(QString, failure);
    QFETCH(bool, detailed);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("kept.pdf"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The names expected in the folder afterwards; the "not made" rows add the obstacle, which
    // must survive as well.
    QStringList standing { QStringLiteral("kept.pdf") };
    // Something of another's stands at the painting's name.
    if (failure == QLatin1String("not made")) {
        // A folder at this path keeps a file of the same name from being opened for writing.
        const QString part = ArchiveCopy::paintingPath(target);
        QVERIFY(QDir().mkpath(part));
        standing << QFileInfo(part).fileName();
    }
    DialogAnswers answers;
    answers.queueFile(target);
    // The file dialog asked whether to replace it.
    auto editor = editorWithPrinter();
    {
        // Files stop growing past 16 KiB, as on a full disk.
        rlimit previous {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
        // The limit holds for the whole process, so the guard lifts it at the end of the block,
        // also when a failed QVERIFY returns early. The limit goes back before the signal's
        // default action does; in the other order, a write past 16 KiB in between would end the
        // process.
        const auto restore = qScopeGuard([previous] {
            ::setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, SIG_DFL);
        });
        if (failure == QLatin1String("cut short")) {
            // By default this signal ends the process. Ignored, it lets the write fail with an
            // error that the export can report, so it must be set before the limit is lowered.
            std::signal(SIGXFSZ, SIG_IGN);
            // Only the soft limit is lowered. A process without privileges cannot raise its hard
            // limit again, and the guard could then not restore the previous values.
            const rlimit small { 16384, previous.rlim_max };
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        if (detailed)
            editor->exportPdfDetaille();
        else
            editor->exportPdfSimple();
    }
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.last().title, QStringLiteral("Erreur"));
    QCOMPARE(answers.boxes.last().text, QStringLiteral("Le fichier PDF n'a pas pu être écrit."));
    QVERIFY(answers.openedUrls.isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    standing.sort();
    // Hidden entries and folders are listed too, so a partial painting left behind would be seen
    // under whatever name. Both lists are sorted, because the comparison depends on order.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                 QDir::Name),
        standing);
    QVERIFY(editor->isEnabled());
}

// This editor comes from the fixture and is not given the test's printer. A path is queued all the
// same, so the error box cannot be the result of a cancelled dialog.
void tst_FicheExport::withoutPrinterSaysSo()
{
    QTemporaryDir dir;
    DialogAnswers answers;
    answers.queueFile(dir.filePath(QStringLiteral("n.pdf")));
    auto editor = EditorFixture::makeEditor();
    editor->exportPdfSimple();
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
    QVERIFY(answers.openedUrls.isEmpty());
}

// No program opens the PDF (no viewer, the opener fails): the file stays, and
// the box says where it is and that nothing could open it.
void tst_FicheExport::savedButNotOpened_data()
{
    QTest::addColumn<bool>("detailed");
    QTest::newRow("simple") << false;
    QTest::newRow("with photos") << true;
}

void tst_FicheExport::savedButNotOpened()
{
    QFETCH(bool, detailed);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Durand Léa.pdf"));
    DialogAnswers answers;
    // The opener reports failure but the attempt is still recorded, so openedUrls holds the target
    // although nothing opened it.
    answers.setOpenResult(false);
    answers.queueFile(target);
    auto editor = editorWithPrinter();
    if (detailed)
        editor->exportPdfDetaille();
    else
        editor->exportPdfSimple();
    QCOMPARE(answers.openedUrls, (QList<QUrl> { QUrl::fromLocalFile(target) }));
    QFile pdf(target);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    // A single box, titled as a saved file and not "Erreur": failing to open the PDF does not
    // count as a failed export.
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.first().title, QStringLiteral("Fichier enregistré"));
    QCOMPARE(answers.boxes.first().text,
        QStringLiteral("Le fichier a été enregistré ici :\n%1\nAucun programme de cet ordinateur n'a pu l'ouvrir.")
            .arg(QDir::toNativeSeparators(target)));
    QVERIFY(editor->isEnabled());
}

// Each row pairs one unusable id with a plain 5, so either id alone must be enough to refuse.
// 4294967295 is the largest 32-bit unsigned value, which is also what -1 becomes when stored in a
// uint.
void tst_FicheExport::caseFileNeedsCloudIds_data()
{
    QTest::addColumn<uint>("company");
    QTest::addColumn<uint>("user");
    QTest::newRow("company 0") << 0u << 5u;
    QTest::newRow("user 0") << 5u << 0u;
    QTest::newRow("company all ones") << 4294967295u << 5u;
    QTest::newRow("user all ones") << 5u << 4294967295u;
}

void tst_FicheExport::caseFileNeedsCloudIds()
{
    QFETCH(uint, company);
    QFETCH(uint, user);
    societe soc(nullptr);
    soc.idCloud = company;
    utilisateur person(nullptr);
    person.idCloud = user;
    FicheLayout::setPrimaryScreenSizeOverride(QSize(1920, 1080));
    fiche editor(nullptr, &person, &soc, nullptr, nullptr);
    FicheLayout::setPrimaryScreenSizeOverride(QSize());
    DialogAnswers answers;
    editor.saveFiche();
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.first().text, QStringLiteral("Fonction d'export momentanément indisponible."));
    // The refusal comes before a path is asked for, so the user does not choose a file in vain.
    QVERIFY(answers.fileRequests.isEmpty());
}

QTEST_MAIN(tst_FicheExport)
#include "tst_ficheexport.moc"
