// Case files through the real main window: cases chosen in the export dialog
// written to a folder, dropped files imported with one failure reported once,
// the export refused without usable cloud ids, and the context menu of a case
// (its entries by state, delete confirmed or declined).
#include "app/caselist.h"
#include "app/exportselectiondialog.h"
#include "tests/app/casesfixture.h"
#include "tests/app/menuchooser.h"
#include "tests/support/shownastyped.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QCommandLinkButton>
#include <QDirIterator>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
// Looks at the folder itself and not below it. The sorting gives files[0] and files[1] a fixed
// meaning, since the iterator promises no order.
QStringList caseFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, { QStringLiteral("*.file-user-NORVA") }, QDir::Files);
    while (it.hasNext())
        files << it.next();
    std::sort(files.begin(), files.end());
    return files;
}

// Counts local rows of all cases, so a test compares the counts before and after instead of
// relying on a fixed number.
int ficheRows()
{
    return value(QStringLiteral("SELECT COUNT(*) FROM fiche")).toInt();
}

// Builds the drop that a file manager would send, as a list of file URLs. The event keeps only a
// pointer to the data, which works because the window handles it before this function returns. The
// call goes through QObject, where event() is public.
void drop(Orvel_Tane& window, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Delivered straight to the window: without a drag running, the
    // application hands drop events to no one.
    static_cast<QObject&>(window).event(&event);
}
} // namespace

class TestCaseFiles : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Orvel_Tane> window;
    QTemporaryDir guides;

private slots:
    // Only the server and the guide files are shared. There is no init here: each test that needs
    // a database calls setUpCompany itself, and the tests of plain functions do without.
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(synth::writeFirstRunGuides(guides.path()));
    }

    // Also runs after the tests that never opened a window, where it passes an empty pointer.
    void cleanup() { closeWindow(window); }

    void droppedPaths_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("cases");
        QTest::newRow("mixed") << QStringList { "/tmp/a.pdf", "/tmp/b.file-user-NORVA", "/tmp/c.txt" }
                               << QStringList { "/tmp/b.file-user-NORVA" };
        // The suffix is compared with its case, so a name in capitals is not taken as a case file.
        QTest::newRow("upper-case suffix") << QStringList { "/tmp/B.FILE-USER-NORVA" } << QStringList();
        // In a URL "#" starts a fragment and "%" an escape, so this path only survives if it is
        // encoded on the way in and decoded on the way out.
        QTest::newRow("spaces, % and #") << QStringList { "/tmp/dossier 50% #2/Dupont Jean.file-user-NORVA" }
                                         << QStringList { "/tmp/dossier 50% #2/Dupont Jean.file-user-NORVA" };
        // The last part of the suffix alone is not enough; the whole ".file-user-NORVA" has to be
        // there.
        QTest::newRow("none") << QStringList { "/tmp/x.user-NORVA" } << QStringList();
    }

    // A dropped URL gives back the local path as it was.
    void droppedPaths()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, cases);
        QStringList local;
        for (const QString& p : paths)
            local << QUrl::fromLocalFile(p).toLocalFile();
        QCOMPARE(CaseList::caseFilesAmong(local), cases);
    }

    // The patient's and the laboratory's names on a case of the export
    // choice are drawn as typed.
    void exportChoicesShownAsTyped_data() { markupNameRows(); }
    void exportChoicesShownAsTyped()
    {
        QFETCH(QString, name);
        FicheListRow row;
        row.idFiche = 7;
        row.nom = name;
        row.prenom = QStringLiteral("Marie");
        // The same 500 is passed to buttonLook as the viewing company. The row is then one that
        // this company sent, and the text names the receiving company from nomSociete2, which is
        // checked before the dialog is built.
        row.idCloudSociete = 500;
        row.nomSociete2 = QStringLiteral("Labo ") + name;
        row.dateCreation = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
        const QString body = CaseList::buttonLook(row, 500, false, QStringLiteral("dd/MM/yyyy")).body;
        QVERIFY(body.contains(QStringLiteral("Labo ") + name));
        ExportSelectionDialog dialog({ { row.idFiche, row.avancement, body } });
        QCOMPARE(dialog.caseButtons().size(), 1);
        const QString description = dialog.caseButtons().first()->description();
        // The raw description is not compared with the body directly, because the dialog may have
        // to escape markup in the name to have it drawn as typed.
        QVERIFY2(shownInDescriptionAsTyped(description, body), qPrintable(description));
    }

    void exportAvailable_data()
    {
        QTest::addColumn<uint>("societe");
        QTest::addColumn<uint>("user");
        QTest::addColumn<bool>("available");
        QTest::newRow("both") << 500u << 900u << true;
        QTest::newRow("company 0") << 0u << 900u << false;
        QTest::newRow("user 0") << 500u << 0u << false;
        // 4294967295 is a 32-bit unsigned number with all bits set, which is what -1 becomes when
        // stored in one. It counts as no id, just like 0, for the company and for the user.
        QTest::newRow("company all bits") << 4294967295u << 900u << false;
        QTest::newRow("user all bits") << 500u << 4294967295u << false;
    }

    void exportAvailable()
    {
        QFETCH(uint, societe);
        QFETCH(uint, user);
        QFETCH(bool, available);
        QCOMPARE(CaseList::exportAvailable(societe, user), available);
    }

    void exportRefusedWithoutCloudUser()
    {
        QVERIFY(setUpCompany(false));
        // All bits set: no usable cloud user (0 would have the login create one).
        QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE utilisateur SET idCloud = 4294967295")));
        // The case is there so that the second way to the export, its context menu, can be tried
        // as well.
        const uint id = addCase();
        window = logIn();
        QVERIFY(window);
        DialogAnswers answers;
        QVERIFY(QMetaObject::invokeMethod(window.get(), "offshore_export"));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Fonction d'export momentanément indisponible."));
        {
            // The chooser must exist before the signal, because the menu opens while the signal is
            // being handled. The block ends its life before the checks that follow.
            MenuChooser chooser(QStringLiteral("Exporter"));
            emit buttonOf(*window, id)->customContextMenuRequested(QPoint());
        }
        // The boxes add up over the test, so 2 means that the menu entry was refused with one more
        // box. No request for a file or folder may have come before either refusal.
        QCOMPARE(answers.boxes.size(), 2);
        QVERIFY(answers.fileRequests.isEmpty());
    }

    // Two cases exported through the dialog, then three files dropped of which
    // one is damaged: one banner page and one box for one failure, two new rows.
    void exportThenDropImport()
    {
        QVERIFY(setUpCompany(false));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        // Cases of the user on the cloud: the ones the export offers.
        const uint a = addCase({ { "nom", "Alpha" }, { "idCloudUser1", UserCloud } }, true);
        // Alpha and Beta are chosen for the export; Gamma is offered too but not clicked, which
        // shows that only the chosen cases are written.
        const uint b = addCase({ { "nom", "Beta" }, { "idCloudUser1", UserCloud } }, true);
        QVERIFY(addCase({ { "nom", "Gamma" }, { "idCloudUser1", UserCloud } }, true));
        window = logIn();
        QVERIFY(window);
        QTemporaryDir folder;
        DialogAnswers answers;
        // The answer is queued beforehand because the folder is asked for inside the export call,
        // where the test has no turn of its own.
        answers.queueFile(folder.path());
        QList<uint> offered;
        // offshore_export does not return while its dialog is open, so the clicks come from a
        // timer that fires in the dialog's own event loop. Capturing the locals by reference works
        // because they outlive that call.
        QTimer::singleShot(50, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ExportSelectionDialog*>(top);
                if (!dialog || !dialog->isVisible())
                    continue;
                for (QCommandLinkButton* button : dialog->caseButtons()) {
                    // A button's object name is its case's id. All offered ids are recorded, and
                    // only those of the two chosen cases are clicked.
                    offered << button->objectName().toUInt();
                    if (button->objectName() == QString::number(a) || button->objectName() == QString::number(b))
                        button->click();
                }
                dialog->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
            }
        });
        QVERIFY(QMetaObject::invokeMethod(window.get(), "offshore_export"));
        QCOMPARE(offered.size(), 3);
        // The folder is asked for once for the whole choice, not once for each case.
        QCOMPARE(answers.fileRequests.size(), 1);
        QCOMPARE(answers.fileRequests.first().kind, DialogAnswers::FileKind::Directory);
        const QStringList files = caseFiles(folder.path());
        QCOMPARE(files.size(), 2);
        QVERIFY(answers.boxes.isEmpty());
        QVERIFY(answers.openedUrls.isEmpty()); // the box "open the folder" was left unchecked

        // The bytes are no valid case file although the name has the right suffix, so the file
        // passes the filter and fails only in the import. The block closes it, and so flushes it,
        // before the drop.
        const QString damaged = folder.filePath(QStringLiteral("abime.file-user-NORVA"));
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4000, 'x'));
        }
        const QString other = folder.filePath(QStringLiteral("notes.txt"));
        QVERIFY(QFile(other).open(QIODevice::WriteOnly));
        const int before = ficheRows();
        // The damaged file lies between the two good ones, so the second good case arrives only if
        // the import goes on after a failure.
        drop(*window, QStringList { files[0], other, damaged, files[1] });
        // With 3 cases before, 5 are expected: the imports become new rows, even though the cases
        // they were exported from are still there.
        QCOMPARE(ficheRows(), before + 2);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QVERIFY(answers.boxes.first().text.startsWith(QStringLiteral("Erreur lors de l'import de la ou des fiches.")));
        // Widgets handed to deleteLater() remain children until this event is processed and could
        // otherwise be counted among the banner pages below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList warnings;
        for (ScrollText* t : window->findChild<messenger*>()->findChildren<ScrollText*>(QStringLiteral("maj")))
            warnings << t->property("text").toString();
        QCOMPARE(warnings.size(), 1);
        // The number at the start of the text is that of the failed files, not of the four dropped
        // or the three tried.
        QVERIFY2(warnings.first().startsWith(QStringLiteral("1 fiche(s)")), qPrintable(warnings.first()));
        // The list was rebuilt with the imported cases.
        QCOMPARE(ficheButtons(*window).size(), 5);

        // A drop without case files does nothing.
        drop(*window, QStringList { other });
        // Only notes.txt was dropped, so neither the rows nor the boxes may change: a drop without
        // case files is not an error.
        QCOMPARE(ficheRows(), before + 2);
        QCOMPARE(answers.boxes.size(), 1);
    }

    void menuEntries_data()
    {
        QTest::addColumn<int>("avancement");
        QTest::addColumn<int>("send");
        QTest::addColumn<uint>("idCloudFiche");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("exportFile");
        QTest::addColumn<bool>("archive");
        // In these rows a case can be removed only at progress 0, and fetched cases allow neither
        // removal, export nor archiving.
        QTest::newRow("0 local") << 0 << 0 << 0u << true << true << true;
        // Differs from the row above by send 2 and a cloud id, and loses only the export.
        QTest::newRow("0 kept out of the cloud") << 0 << 2 << 5u << true << false << true;
        QTest::newRow("1 fetched") << 1 << 1 << 5u << false << false << false;
        QTest::newRow("2 shipped") << 2 << 0 << 5u << false << true << true;
        QTest::newRow("3 finished") << 3 << 0 << 5u << false << true << false;
        // This row and the next differ only in the cloud id: at progress 4 a case can be archived
        // from here only when it has none.
        QTest::newRow("4 on the cloud") << 4 << 0 << 5u << false << true << false;
        QTest::newRow("4 local") << 4 << 0 << 0u << false << true << true;
    }

    void menuEntries()
    {
        QFETCH(int, avancement);
        QFETCH(int, send);
        QFETCH(uint, idCloudFiche);
        QFETCH(bool, remove);
        QFETCH(bool, exportFile);
        QFETCH(bool, archive);
        const CaseList::CaseMenuState state = CaseList::caseMenuState(avancement, send, idCloudFiche);
        // Opening is expected in each of the rows, so it has no column of its own.
        QVERIFY(state.open);
        QCOMPARE(state.remove, remove);
        QCOMPARE(state.exportFile, exportFile);
        QCOMPARE(state.archive, archive);
    }

    void menuOfACase()
    {
        QVERIFY(setUpCompany(false));
        const uint id = addCase({ { "send", 2 }, { "idCloudFiche", 5u } });
        window = logIn();
        QVERIFY(window);
        // Without a text the chooser picks nothing and only records the entries with their enabled
        // state.
        MenuChooser chooser;
        emit buttonOf(*window, id)->customContextMenuRequested(QPoint());
        QVERIFY(chooser.shown);
        // The names are expected in alphabetical order, not in the order of the menu. The states
        // match the row "0 kept out of the cloud" of menuEntries, here read from the real menu.
        QCOMPARE(chooser.enabled.keys(), (QList<QString> { "Archiver", "Exporter", "Ouvrir", "Supprimer" }));
        QCOMPARE(chooser.enabled.value("Ouvrir"), true);
        QCOMPARE(chooser.enabled.value("Supprimer"), true);
        QCOMPARE(chooser.enabled.value("Exporter"), false);
        QCOMPARE(chooser.enabled.value("Archiver"), true);
    }

    void deleteFromTheMenu_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }

    void deleteFromTheMenu()
    {
        QFETCH(bool, confirm);
        QVERIFY(setUpCompany(false));
        const uint id = addCase();
        const uint kept = addCase({ { "nom", "Autre" } });
        window = logIn();
        QVERIFY(window);
        DialogAnswers answers;
        // Queued before the menu opens, because the confirmation appears while the signal is still
        // being handled.
        answers.queueBox(confirm ? QMessageBox::Yes : QMessageBox::No);
        {
            MenuChooser chooser(QStringLiteral("Supprimer"));
            emit buttonOf(*window, id)->customContextMenuRequested(QPoint());
        }
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Attention"));
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Etes-vous sûr de vouloir supprimer la fiche ?"));
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = %1").arg(id)).toInt(), confirm ? 0 : 1);
        // The list has to follow the database: the button disappears with the row and stays when
        // the deletion is declined. The other case must keep its button either way.
        QCOMPARE(buttonOf(*window, id) == nullptr, confirm);
        QVERIFY(buttonOf(*window, kept));

        // Refused while the case is transferred.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "ficheLoadingStart", Q_ARG(uint, kept)));
        // Yes is queued on purpose: if the confirmation did appear, the case would be deleted and
        // the checks below would fail. The box count staying at 1 shows that the question was not
        // even asked.
        answers.queueBox(QMessageBox::Yes);
        {
            MenuChooser chooser(QStringLiteral("Supprimer"));
            emit buttonOf(*window, kept)->customContextMenuRequested(QPoint());
        }
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = %1").arg(kept)).toInt(), 1);
    }
};

// The test class is declared in this source file, so the moc output has to be included here for
// its slots to be found.
QTEST_MAIN(TestCaseFiles)
#include "tst_casefiles.moc"
