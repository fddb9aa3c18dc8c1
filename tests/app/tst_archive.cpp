// The archive tab of the real main window: the tree of person and month
// folders read from a generated archive folder, the search, opening a
// document, and archiving a case (which writes nothing until the PDF printer
// is in, so the case is kept).
#include "app/archivetree.h"
#include "editor/ui/fiche.h"
#include "store/exportnames.h"
#include "tests/app/casesfixture.h"
#include "tests/app/menuchooser.h"
#include "tests/widgets/fakeopener.h"

#include <QColumnView>
#include <QPointer>
#include <QStandardItemModel>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
// The parent folders are created first, since opening a file for writing does not create them.
// False comes back when the file cannot be opened or nothing is written. Every file gets the same
// short PDF header, even one named .txt, so the tests can tell files apart by name and place only.
bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4\n") > 0;
}

// The texts of the tree, one line per entry, children indented.
QStringList lines(const QList<ArchiveEntry>& entries, int depth = 0)
{
    // Calls itself one level deeper for the children, so an entry at depth 2 starts with four
    // blanks. An entry without a relative path, such as a folder, shows its text alone; a document
    // also shows " -> " and its path.
    QStringList out;
    for (const ArchiveEntry& e : entries) {
        out << QString(depth * 2, QLatin1Char(' ')) + e.text
                + (e.relativePath.isEmpty() ? QString() : QStringLiteral(" -> ") + e.relativePath);
        out << lines(e.children, depth + 1);
    }
    return out;
}

// Sorted, so a comparison does not depend on the order in which a search finds the files.
// Duplicates are kept: a name listed twice makes the comparison fail.
QStringList names(const QList<ArchiveEntry>& entries)
{
    QStringList out;
    for (const ArchiveEntry& e : entries)
        out << e.text;
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

// Tests the archive tree functions on temporary folders, then the archive view of a logged-in
// window. The window tests share one archive folder, which lives as long as the test object and is
// filled again by each login with the tree. The window itself lasts for one test only.
class TestArchive : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir archive; // the archive folder setting
    // Filled once before the first test; the archiving tests set it as the shade guide folder.
    QTemporaryDir guides;
    // Stays null in the tests that call ArchiveTree directly without logging in.
    std::unique_ptr<Orvel_Tane> window;

    // The setting names the parent folder, while the window's tree is read from this subfolder:
    // the opening tests expect their documents under it.
    QString root() const { return archive.path() + QStringLiteral("/900"); }

    // Person folders with month folders "3", "2021-03", "13", an "old" folder
    // and a name found twice.
    void makeTree(const QString& base)
    {
        // The later document is created before the earlier one, so the order expected by tree()
        // does not simply follow creation. A failing QVERIFY here records the failure but leaves
        // only makeTree; the caller goes on.
        QVERIFY(touch(base + "/Dupont Jean/3/2021-03-05 10-00-00 Dupont_Jean.pdf"));
        QVERIFY(touch(base + "/Dupont Jean/3/2021-03-01 09-00-00 Dupont_Jean.pdf"));
        QVERIFY(touch(base + "/Dupont Jean/2021-03/rapport commun.pdf"));
        QVERIFY(touch(base + "/Dupont Jean/13/notes.txt"));
        // The same file name as in the other person's folder, for the searches that must list it
        // once.
        QVERIFY(touch(base + "/Martin Zoe/2022-01/rapport commun.pdf"));
        QVERIFY(touch(base + "/Martin Zoe/2022-01/2022-01-02 Martin_Zoe.PDF"));
        // These lie directly under their folder, without a month level between.
        QVERIFY(touch(base + "/old/b ancien.pdf"));
        QVERIFY(touch(base + "/old/a ancien.pdf"));
    }

    // The window with the user logged in over the generated tree (*view: its archive view).
    bool logInWithTree(QColumnView** view)
    {
        if (!setUpCompany(false))
            return false;
        // The setting and the files are in place before the window is created by the login.
        KvConfig::set(KvConfig::Key::ArchivePath, archive.path());
        makeTree(root());
        // The member owns the window and the window owns the view, so the pointer handed out is
        // valid only until cleanup() closes the window. It is null when the login failed or the
        // view was not found.
        window = logIn();
        *view = window ? window->findChild<QColumnView*>(QStringLiteral("archiveList")) : nullptr;
        return *view != nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(synth::writeFirstRunGuides(guides.path()));
    }

    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // no window reaches the next test.
    void cleanup() { closeWindow(window); }

    void monthText_data()
    {
        // Names that read as a number from 1 to 12 become two digits and the short month name,
        // with or without a leading zero. Numbers outside that range, like 0 and 13, and names
        // that are not a plain number stay as they are.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("3") << "3"
                           << "03 - Mar";
        QTest::newRow("12") << "12"
                            << "12 - Dec";
        QTest::newRow("03") << "03"
                            << "03 - Mar";
        QTest::newRow("13") << "13"
                            << "13";
        QTest::newRow("0") << "0"
                           << "0";
        QTest::newRow("2021-03") << "2021-03"
                                 << "2021-03";
    }

    void monthText()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // The locale is fixed, so the month names do not depend on the machine running the test.
        QCOMPARE(ArchiveTree::monthFolderText(name, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    }

    void tree()
    {
        QTemporaryDir dir;
        makeTree(dir.path());
        QList<ArchiveEntry> entries = ArchiveTree::tree(dir.path(), QLocale(QLocale::English, QLocale::UnitedStates));
        // The persons come in listing order: compared sorted.
        std::sort(entries.begin(), entries.end(),
            [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.text < b.text; });
        // Only the top level was sorted above; the order of months and documents is the one tree()
        // gives. The months do not follow the raw folder names, where "13" would come before "3".
        // The paths keep the real folder name "3" although the text shows "03 - Mar". A file that
        // is not a PDF is listed here.
        const QStringList expected = {
            "Dupont Jean",
            "  03 - Mar",
            "    2021-03-01 09-00-00 Dupont_Jean.pdf -> /Dupont Jean/3/2021-03-01 09-00-00 Dupont_Jean.pdf",
            "    2021-03-05 10-00-00 Dupont_Jean.pdf -> /Dupont Jean/3/2021-03-05 10-00-00 Dupont_Jean.pdf",
            "  13",
            "    notes.txt -> /Dupont Jean/13/notes.txt",
            "  2021-03",
            "    rapport commun.pdf -> /Dupont Jean/2021-03/rapport commun.pdf",
            "Martin Zoe",
            "  2022-01",
            "    2022-01-02 Martin_Zoe.PDF -> /Martin Zoe/2022-01/2022-01-02 Martin_Zoe.PDF",
            "    rapport commun.pdf -> /Martin Zoe/2022-01/rapport commun.pdf",
            "old",
            "  a ancien.pdf -> /old/a ancien.pdf",
            "  b ancien.pdf -> /old/b ancien.pdf",
        };
        QCOMPARE(lines(entries), expected);
        // A missing folder gives an empty list.
        QVERIFY(ArchiveTree::tree(dir.path() + "/absent", QLocale()).isEmpty());
    }

    // A document being painted under its painting name is not listed.
    void documentBeingPaintedIsNotListed()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Dupont Jean/3")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("old")));
        // The files are left empty: a.pdf is still listed, so the name decides and not the
        // content.
        for (const QString& name : { QStringLiteral("Dupont Jean/3/a.pdf"), QStringLiteral("Dupont Jean/3/b.pdf.part"),
                 QStringLiteral("old/c.pdf.part") }) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QList<ArchiveEntry> entries = ArchiveTree::tree(dir.path(), QLocale(QLocale::English, QLocale::UnitedStates));
        QStringList all = lines(entries);
        // Blanks sort before digits and letters, so the deepest line comes first. The "old" folder
        // stays listed although its only file is left out.
        all.sort();
        QCOMPARE(all, (QStringList { "    a.pdf -> /Dupont Jean/3/a.pdf", "  03 - Mar", "Dupont Jean", "old" }));
    }

    void search_data()
    {
        // The words are separated by any number of blanks, and a file is found when its name
        // contains at least one of them: "ancien dupont" gives both pairs. Only the file name
        // counts: "dupont" does not find "rapport commun.pdf" in Dupont Jean's folder. The
        // expected names are in the sorted order of names().
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("one word") << "dupont"
                                  << QStringList { "2021-03-01 09-00-00 Dupont_Jean.pdf",
                                         "2021-03-05 10-00-00 Dupont_Jean.pdf" };
        QTest::newRow("case ignored") << "ANCIEN" << QStringList { "a ancien.pdf", "b ancien.pdf" };
        QTest::newRow("double blanks") << "  ancien   dupont "
                                       << QStringList { "2021-03-01 09-00-00 Dupont_Jean.pdf",
                                              "2021-03-05 10-00-00 Dupont_Jean.pdf", "a ancien.pdf", "b ancien.pdf" };
        QTest::newRow("both words in one name, listed once")
            << "rapport  commun" << QStringList { "rapport commun.pdf" };
        QTest::newRow("same name in two folders listed once") << "commun" << QStringList { "rapport commun.pdf" };
        // The tree lists notes.txt, the search does not.
        QTest::newRow("only pdf") << "notes" << QStringList();
        QTest::newRow("nothing") << "zzz" << QStringList();
    }

    void search()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, found);
        QTemporaryDir dir;
        makeTree(dir.path());
        const QList<ArchiveEntry> entries = ArchiveTree::search(dir.path(), filter);
        QCOMPARE(names(entries), found);
        // A relative path starts with a slash, so adding it to the base folder gives the file's
        // full path.
        for (const ArchiveEntry& e : entries) {
            QVERIFY(e.relativePath.startsWith('/'));
            QVERIFY(QFile::exists(dir.path() + e.relativePath));
        }
    }

    void documentPathStaysUnderTheRoot()
    {
        QTemporaryDir dir;
        makeTree(dir.path() + "/root");
        // This file really exists beside the root, so the refusals below come from its place and
        // not from a missing file.
        QVERIFY(touch(dir.path() + "/outside.pdf"));
        QVERIFY(QFile::link(dir.path() + "/outside.pdf", dir.path() + "/root/old/lien.pdf"));
        const QString root = dir.path() + "/root";
        QVERIFY(!ArchiveTree::documentPath(root, "/old/a ancien.pdf").isEmpty());
        QVERIFY(ArchiveTree::documentPath(root, "/../outside.pdf").isEmpty());
        // The link's own path is under the root, but its target is not: the path must be judged
        // after links are followed.
        QVERIFY(ArchiveTree::documentPath(root, "/old/lien.pdf").isEmpty());
        QVERIFY(ArchiveTree::documentPath(root, "/old").isEmpty());
        QVERIFY(ArchiveTree::documentPath(root, QString()).isEmpty());
        QVERIFY(!names(ArchiveTree::search(root, "lien")).contains("lien.pdf"));
    }

    void windowTreeAndOpening()
    {
        QColumnView* view = nullptr;
        QVERIFY(logInWithTree(&view));
        auto* model = qobject_cast<QStandardItemModel*>(view->model());
        QVERIFY(model);
        // Dupont Jean, Martin Zoe and old.
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(view->columnWidths().value(0), 250);

        // Searches the top level for the exact text; value(0) gives null instead of failing when
        // nothing matches.
        QStandardItem* old = model->findItems(QStringLiteral("old")).value(0);
        QVERIFY(old);
        QVERIFY(!old->isEditable());
        DialogAnswers answers;
        // A folder opens nothing.
        emit view->clicked(old->index());
        QVERIFY(answers.openedUrls.isEmpty());
        QVERIFY(answers.boxes.isEmpty());
        // A document opens with the desktop's reader.
        emit view->clicked(old->child(0)->index());
        QCOMPARE(answers.openedUrls, QList<QUrl> { QUrl::fromLocalFile(root() + "/old/a ancien.pdf") });
        // No reader: the box.
        answers.setOpenResult(false);
        emit view->clicked(old->child(1)->index());
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));

        // Typing in the archive box searches; clearing it brings the tree back.
        auto* box = window->findChild<QLineEdit*>(QStringLiteral("searchtermine"));
        box->setText(QStringLiteral("commun"));
        // The model is fetched from the view again after each change of the text, so the test
        // holds no pointer to one the view may have replaced.
        model = qobject_cast<QStandardItemModel*>(view->model());
        QCOMPARE(model->rowCount(), 1);
        // The name exists in two folders and is listed once. Only the end of the path is compared,
        // as either folder may supply it.
        QCOMPARE(model->item(0)->data(Qt::AccessibleTextRole).toString().endsWith("/rapport commun.pdf"), true);
        QCOMPARE(view->columnWidths().value(0), 500);
        box->clear();
        model = qobject_cast<QStandardItemModel*>(view->model());
        QCOMPARE(model->rowCount(), 3);
    }

    // The desktop's opener program decides: when it ends with a failure (no
    // program for PDF files), the box says so and where the document is; when
    // it opens the document, nothing is said.
    void documentNotOpenedToldWithItsPlace_data()
    {
        // The shell command with which the fake opener ends; its exit code alone separates the two
        // rows.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("told");
        QTest::newRow("opened") << "exit 0" << false;
        QTest::newRow("no method available") << "exit 3" << true;
    }
    void documentNotOpenedToldWithItsPlace()
    {
        QFETCH(QString, ending);
        QFETCH(bool, told);
        QColumnView* view = nullptr;
        QVERIFY(logInWithTree(&view));
        auto* model = qobject_cast<QStandardItemModel*>(view->model());
        QVERIFY(model);
        QStandardItem* old = model->findItems(QStringLiteral("old")).value(0);
        QVERIFY(old);
        const QString path = root() + QStringLiteral("/old/a ancien.pdf");
        QCOMPARE(old->child(0)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("/old/a ancien.pdf"));

        // Set up before the click, so that it is the program found when the document is opened.
        FakeOpener opener(ending);
        QVERIFY(opener.isValid());
        DialogAnswers answers;
        answers.desktopOpener = true;
        emit view->clicked(old->child(0)->index());
        // The program runs on its own, so its start and the box that may follow are waited for.
        QTRY_VERIFY(opener.ran());
        QCOMPARE(opener.argument(), path);
        if (!told) {
            // That no box comes can only be checked after giving it some time to appear.
            QTest::qWait(300);
            QVERIFY(answers.boxes.isEmpty());
            return;
        }
        QTRY_COMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QCOMPARE(answers.boxes.first().text,
            QStringLiteral("Aucun logiciel prenant en charge les fichiers .pdf n'a été détecté sur votre ordinateur. "
                           "Veuillez installer un logiciel adapté.\nLe fichier se trouve ici :\n")
                + QDir::toNativeSeparators(path));
    }

    void archivingKeepsEditorsAsTheyWere()
    {
        QVERIFY(setUpCompany(false));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        KvConfig::set(KvConfig::Key::ArchivePath, archive.path());
        const uint shut = addCase({ { "nom", "Ferme" } }, true);
        const uint open = addCase({ { "nom", "Ouvert" } }, true);
        const uint broken = addCase({ { "nom", "SansCapture" } }); // does not load
        window = logIn();
        QVERIFY(window);
        DialogAnswers answers;
        QTest::mouseClick(buttonOf(*window, open), Qt::LeftButton);
        // Becomes null if the editor is deleted, so the checks after the archiving never touch a
        // dead object.
        QPointer<fiche> editor = window->openedFiches.value(open);
        QVERIFY(editor);

        // Starts true, so the false checked after the last call must have been returned by a call.
        bool written = true;
        QVERIFY(
            QMetaObject::invokeMethod(window.get(), "ArchiveFiche", Q_RETURN_ARG(bool, written), Q_ARG(uint, shut)));
        // The case that was shut has no editor left open by its archiving.
        QCOMPARE(window->openedFiches.keys(), QList<uint> { open });
        QVERIFY(
            QMetaObject::invokeMethod(window.get(), "ArchiveFiche", Q_RETURN_ARG(bool, written), Q_ARG(uint, open)));
        // The same editor object as before, not one opened again.
        QCOMPARE(window->openedFiches.value(open), editor.data());
        QVERIFY(editor->isVisible());
        // A case that does not load writes nothing either.
        QVERIFY(
            QMetaObject::invokeMethod(window.get(), "ArchiveFiche", Q_RETURN_ARG(bool, written), Q_ARG(uint, 99999u)));
        QVERIFY(!written);
        QCOMPARE(window->openedFiches.size(), 1);

        // The menu's archive keeps a case whose document was not written.
        answers.queueBox(QMessageBox::Yes);
        {
            // Must exist before the menu is asked for: its timer answers the menu while that is
            // open. The block ends its life before the database is checked.
            MenuChooser chooser(QStringLiteral("Archiver"));
            emit buttonOf(*window, broken)->customContextMenuRequested(QPoint());
            QVERIFY(chooser.shown);
        }
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = %1").arg(broken)).toInt(), 1);
        QVERIFY(buttonOf(*window, broken));
        QVERIFY(window->isEnabled());
        // The queued Yes answers the confirmation; the error is the last box shown.
        QVERIFY(answers.boxes.last().title == QStringLiteral("Erreur"));
    }
    // Archiving a cloud case from the menu removes its cloud row, then the
    // local case.
    void archivingACloudCaseDeletesItsCloudRow()
    {
        QVERIFY(setUpCompany(true));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        KvConfig::set(KvConfig::Key::ArchivePath, archive.path());
        // The cloud number 77 ties this local case to the cloud row inserted next.
        const uint id = addCase({ { "nom", "Nuage" }, { "idCloudFiche", 77u } }, true);
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO fiche (idFicheCloud, idCloudUser1, idCloudSociete) VALUES (77, %1, %2)")
                .arg(UserCloud)
                .arg(companyCloudId())));
        window = logIn();
        QVERIFY(window);
        DialogAnswers answers;
        answers.queueBox(QMessageBox::Yes);
        {
            MenuChooser chooser(QStringLiteral("Archiver"));
            emit buttonOf(*window, id)->customContextMenuRequested(QPoint());
            QVERIFY(chooser.shown);
        }
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = 77"), true).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = %1").arg(id)).toInt(), 0);
        QVERIFY(!buttonOf(*window, id));
        // Only the confirmation was shown, so no error followed it.
        QCOMPARE(answers.boxes.size(), 1);
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestArchive)
#include "tst_archive.moc"
