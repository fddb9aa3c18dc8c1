// The backup tab of the settings dialog: choices through the dialog seams,
// one pool task per operation bracketed by exactly one start and one stop,
// and the result boxes; the database server writes and reads the files.
#include "core/constants.h"
#include "settings/ui/parametresdialog.h"
#include "tests/settings/settingsfixture.h"
#include "tests/store/tst_files_fixture.h"
#include "tests/support/noticelog.h"
#include "widgets/dialogseams.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace FilesFixture;

namespace
{
// Invokes the backup slots of the settings dialog by name, then checks the loading signals, the
// result boxes, the files written and the rows left in the local database. SettingsRig supplies
// the store with Anne and Paul, DialogAnswers queues the file choice a slot will ask for and
// records its boxes, and Spies counts the signals. init() rebuilds database and folders before
// each test. Within a test the order matters: data first, then the dialog, then spies and answers,
// then the slot. Restore tests of cases first write a save through the store and delete the rows,
// so that what they find afterwards came from the file.
struct Spies {
    explicit Spies(ParametresDialog* d)
        : start(d, &ParametresDialog::loadingStart)
        , inc(d, &ParametresDialog::loadingInc)
        , stop(d, &ParametresDialog::loadingStop)
        , list(d, &ParametresDialog::buildFicheList)
    {
    }
    QSignalSpy start;
    QSignalSpy inc;
    QSignalSpy stop;
    QSignalSpy list;
};

// Takes the local user id (1 for Anne), not the cloud id (11).
int contactsOf(uint idUser)
{
    return PeopleFixture::localCount(QStringLiteral("contact"), QStringLiteral("WHERE IdUser = %1").arg(idUser));
}
} // namespace

// The dialog holds raw pointers to the rig's user, company and store. Tests keep it in a local
// scoped pointer, so it is gone before the next init() replaces those objects.
class TestBackups : public QObject
{
    Q_OBJECT
private:
    SettingsRig rig;
    // The directory the user "chooses". init() replaces it, and the old one is deleted from disk
    // with its QTemporaryDir object.
    QScopedPointer<QTemporaryDir> folder;

    // The caller owns the result. Call it once the test's cases and archives are in place, as
    // loadParametres() runs here and not again later.
    ParametresDialog* makeDialog()
    {
        auto* d = new ParametresDialog(rig.user.data(), rig.company.data(), rig.sql.data(), nullptr, nullptr, nullptr);
        d->loadParametres();
        return d;
    }
    // The one file below dir + under ending in "-NORVA".
    QString saveOf(const QString& under) const
    {
        // No match and several matches both give an empty string, so a caller's isEmpty() check
        // also proves that exactly one save was written.
        const QStringList files = filesBelow(folder->path() + QLatin1Char('/') + under, QStringLiteral("-NORVA"));
        return files.size() == 1 ? files.first() : QString();
    }

private slots:
    void initTestCase()
    {
        kvInitResources();
        // Started once for the whole class; the data is renewed by init() instead.
        QVERIFY(TestDbServer::start());
    }
    void init()
    {
        setFileKey(QString());
        // This folder lies outside the temporary one and outlives a test. Left in place, its
        // archives and contact saves would turn up in later tests, for instance where "Aucune
        // archive" is expected.
        QDir(DocumentsBaseDir()).removeRecursively();
        // The second argument adds Paul, whom the tests of the every-user save need beside Anne.
        QVERIFY(rig.setUp(true, true));
        // The software version that restores compare with: a case of version 1.2 comes back, while
        // 2.5, 3.1 and 4.0 are left out as newer.
        rig.sql->setVersion(1.201f);
        folder.reset(new QTemporaryDir);
        QVERIFY(folder->isValid());
    }

    void cancelledChoiceStartsNothing_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::newRow("save every user's cases") << QByteArray("on_supbutsave_clicked");
        QTest::newRow("save my cases") << QByteArray("on_user_but_save_fiche_clicked");
        QTest::newRow("restore my cases") << QByteArray("on_user_but_restaure_fiche_clicked");
        QTest::newRow("restore my contacts") << QByteArray("restoreContacts");
    }
    void cancelledChoiceStartsNothing()
    {
        QFETCH(QByteArray, slot);
        QScopedPointer<ParametresDialog> d(makeDialog());
        Spies spies(d.data());
        DialogAnswers answers;
        // An empty path is what a file dialog returns when the user cancels.
        answers.queueFile(QString());
        // invokeMethod() returns false for an unknown slot. Without this check a renamed slot
        // would pass the test, since nothing would start then either.
        QVERIFY(QMetaObject::invokeMethod(d.data(), slot.constData()));
        // The slot did get as far as asking, so the zero counts below come from the cancelled
        // choice.
        QCOMPARE(answers.fileRequests.size(), 1);
        QCOMPARE(spies.start.size(), 0);
        QCOMPARE(spies.stop.size(), 0);
        QCOMPARE(spies.list.size(), 0);
        QVERIFY(answers.boxes.isEmpty());
    }

    void saveMyCases()
    {
        QVERIFY(addCase({ { "idUser", 1u }, { "avancement", 0u } }));
        QScopedPointer<ParametresDialog> d(makeDialog());
        Spies spies(d.data());
        DialogAnswers answers;
        answers.queueFile(folder->path());
        QMetaObject::invokeMethod(d.data(), "on_user_but_save_fiche_clicked");
        QCOMPARE(answers.fileRequests.first().kind, DialogAnswers::FileKind::Directory);
        // The directory dialog opens on the documents folder, although the test then answers with
        // another one.
        QCOMPARE(answers.fileRequests.first().dir, DocumentsBaseDir());
        // Checked straight after the call, with no waiting: the slot returns only when the
        // operation is over and its stop signal has been sent.
        QCOMPARE(spies.start.size(), 1);
        QCOMPARE(spies.stop.size(), 1);
        // Progress moves in steps of 1. How many steps there are is left open, and the loop also
        // passes when there are none.
        for (const QList<QVariant>& step : spies.inc)
            QCOMPARE(step.first().toInt(), 1);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Résultat sauvegarde"));
        // The whole text is compared: one local case, no archive because init() emptied the
        // documents folder, and the SavesUnit folder below the chosen directory.
        QCOMPARE(answers.boxes.first().text,
            QStringLiteral("Fiches locales sauvegardées : 1\nAucune archive à sauvegarder.\nLes sauvegardes ont été "
                           "enregistrées dans le répertoire Kelvorante™ : ")
                + folder->path() + QStringLiteral("/SavesUnit/"));
        QVERIFY(!saveOf(QStringLiteral("SavesUnit")).isEmpty());
    }

    void saveEveryUsersCases()
    {
        QVERIFY(addCase({ { "idUser", 1u }, { "avancement", 0u } }));
        // An avancement of 4 is saved as well, unlike the 3 in saveWithoutACaseSaysSo(), so Paul
        // gets a file of his own.
        QVERIFY(addCase({ { "idUser", 2u }, { "avancement", 4u } }));
        QScopedPointer<ParametresDialog> d(makeDialog());
        Spies spies(d.data());
        DialogAnswers answers;
        answers.queueFile(folder->path());
        QMetaObject::invokeMethod(d.data(), "on_supbutsave_clicked");
        QCOMPARE(spies.start.size(), 1);
        QCOMPARE(spies.stop.size(), 1);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Sauvegarde réussie"));
        // Only the end of the text matters here; the lines with the counts are compared in
        // saveTellsWhatWasSaved().
        QVERIFY(answers.boxes.first().text.endsWith(folder->path() + QStringLiteral("/Saves/Complete/")));
        // One file per user: Anne's and Paul's.
        QCOMPARE(
            filesBelow(folder->path() + QStringLiteral("/Saves/Complete"), QStringLiteral(".user-NORVA")).size(), 2);
    }

    void saveWithoutACaseSaysSo_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("my cases") << QByteArray("on_user_but_save_fiche_clicked") << "Résultat sauvegarde"
                                  << "Vous n'avez aucune fiche locale ni aucune archive à sauvegarder : aucune "
                                     "sauvegarde n'a été créée.";
        QTest::newRow("every user's cases")
            << QByteArray("on_supbutsave_clicked") << "Rien à sauvegarder"
            << "Aucun utilisateur n'a de fiche locale ni d'archive à sauvegarder : aucune sauvegarde n'a été créée.";
    }
    // Only cases on the cloud or finished, no archive: the save tells that
    // there is nothing to save and writes nothing.
    void saveWithoutACaseSaysSo()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // Each user has a case, but neither qualifies: Anne's has a cloud id and Paul's has an
        // avancement of 3. The refusal therefore comes from the selection of cases, not from an
        // empty table.
        QVERIFY(addCase({ { "idUser", 1u }, { "avancement", 1u }, { "idCloudFiche", 3u } }));
        QVERIFY(addCase({ { "idUser", 2u }, { "avancement", 3u } }));
        QScopedPointer<ParametresDialog> d(makeDialog());
        Spies spies(d.data());
        DialogAnswers answers;
        answers.queueFile(folder->path());
        QVERIFY(QMetaObject::invokeMethod(d.data(), slot.constData()));
        // The operation is still started and stopped when it finds nothing, so whatever the start
        // signal shows is ended too.
        QCOMPARE(spies.start.size(), 1);
        QCOMPARE(spies.stop.size(), 1);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, title);
        QCOMPARE(answers.boxes.first().text, text);
        QVERIFY(answers.openedUrls.isEmpty());
        // Not even an empty Saves or SavesUnit folder may be left in the chosen directory.
        QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void saveTellsWhatWasSaved_data()
    {
        QTest::addColumn<QByteArray>("slot");
        // Anne's local cases; Paul has one local case in every row.
        QTest::addColumn<int>("anneCases");
        // Anne's archive: "whole", "broken" (a link to a PDF that is gone) or "none".
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        const QByteArray mine("on_user_but_save_fiche_clicked");
        const QByteArray every("on_supbutsave_clicked");
        const QString notWhole = QStringLiteral("Archives non sauvegardées (copie incomplète) : Anne Martin");
        QTest::newRow("my archive alone")
            << mine << 0 << "whole"
            << "Résultat sauvegarde"
            << QStringList { "Fiches locales sauvegardées : 0", "Archives sauvegardées : Anne Martin" };
        QTest::newRow("my cases and my archive")
            << mine << 2 << "whole"
            << "Résultat sauvegarde"
            << QStringList { "Fiches locales sauvegardées : 2", "Archives sauvegardées : Anne Martin" };
        // The save of one's own cases keeps its title when a copy is incomplete and says so only
        // in the first line of the text; the every-user save changes its title too.
        QTest::newRow("my archive not copied whole")
            << mine << 1 << "broken"
            << "Résultat sauvegarde"
            << QStringList { "Sauvegarde incomplète.", "Fiches locales sauvegardées : 1", notWhole };
        // The every-user counts include Paul's one case: 0 + 1 = 1 here and 1 + 1 = 2 in the next
        // row. In the rows of one's own save only Anne's cases count.
        QTest::newRow("every user, an archive alone")
            << every << 0 << "whole"
            << "Sauvegarde réussie"
            << QStringList { "Fiches locales sauvegardées : 1", "Archives sauvegardées : Anne Martin" };
        QTest::newRow("every user, an archive not copied whole")
            << every << 1 << "broken"
            << "Sauvegarde incomplète"
            << QStringList { "Sauvegarde incomplète.", "Fiches locales sauvegardées : 2", notWhole };
    }
    // The text says what was saved, cases and archives, and what was not; a
    // save that left something out is never told as a success.
    void saveTellsWhatWasSaved()
    {
        QFETCH(QByteArray, slot);
        QFETCH(int, anneCases);
        QFETCH(QString, archive);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        for (int i = 0; i < anneCases; ++i)
            QVERIFY(addCase({ { "idUser", 1u }, { "avancement", 0u } }));
        // A cloud case that must stay out of the count: with anneCases at 2, the text still has to
        // say 2.
        QVERIFY(addCase({ { "idUser", 1u }, { "avancement", 1u }, { "idCloudFiche", 3u } }));
        QVERIFY(addCase({ { "idUser", 2u }, { "avancement", 0u } }));
        // Archive folders are named after the user's cloud id, hence 11 and not Anne's local id 1.
        const QString archiveDir = DocumentsBaseDir() + QStringLiteral("Archives/11/Martin Anne/2024-01/");
        QVERIFY(QDir().mkpath(archiveDir));
        QVERIFY(writeAll(archiveDir + QStringLiteral("a.pdf"), "a"));
        // The link's target is never created, so a.pdf can be copied and b.pdf cannot. That makes
        // the copy incomplete rather than empty.
        if (archive == QLatin1String("broken"))
            QVERIFY(QFile::link(folder->filePath(QStringLiteral("gone.pdf")), archiveDir + QStringLiteral("b.pdf")));
        QScopedPointer<ParametresDialog> d(makeDialog());
        DialogAnswers answers;
        answers.queueFile(folder->path());
        QVERIFY(QMetaObject::invokeMethod(d.data(), slot.constData()));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, title);
        const bool everyUser = slot == QByteArray("on_supbutsave_clicked");
        // The last line names the temporary folder, which is not known when the rows are built, so
        // it is added here. The subfolder depends on the slot.
        lines << QStringLiteral("Les sauvegardes ont été enregistrées dans le répertoire Kelvorante™ : ")
                + folder->path() + (everyUser ? QStringLiteral("/Saves/Complete/") : QStringLiteral("/SavesUnit/"));
        // Comparing line by line checks the order as well, and a line too many fails just like a
        // missing one.
        QCOMPARE(answers.boxes.first().text.split(QLatin1Char('\n')), lines);
    }

    // Three cases of a newer major version are left out and counted.
    void restoreCountsNewerCases()
    {
        // Against the software's 1.201, the first three versions are newer and only 1.2 can come
        // back: 3 left out and 1 restored, as the box must say.
        for (double version : { 2.5, 3.1, 4.0, 1.2 })
            QVERIFY(addCase({ { "idUser", 1u }, { "avancement", 0u }, { "version", version } }));
        // Local id 1 and cloud id 11 are both Anne's. The save is written through the store
        // itself, so the dialog under test takes part in the restore alone.
        QVERIFY(rig.sql->saveUtilisateurFiches(folder->path() + QLatin1Char('/'), 1, 11, "Martin", "Anne"));
        const QString save = saveOf(QStringLiteral("SavesUnit"));
        QVERIFY(!save.isEmpty());
        // With the table emptied, the count at the end covers restored cases only.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM fiche")));

        QScopedPointer<ParametresDialog> d(makeDialog());
        // Shown first, so that the isVisible() check after the slot proves the restore has hidden
        // the dialog.
        d->show();
        Spies spies(d.data());
        DialogAnswers answers;
        answers.queueFile(save);
        QMetaObject::invokeMethod(d.data(), "on_user_but_restaure_fiche_clicked");
        QCOMPARE(answers.fileRequests.first().filter, QStringLiteral("*.user-NORVA"));
        QVERIFY(!d->isVisible());
        QCOMPARE(spies.start.size(), 1);
        QCOMPARE(spies.stop.size(), 1);
        // The list of cases is rebuilt once for the whole restore, not once per case, and the
        // signal carries an empty string.
        QCOMPARE(spies.list.size(), 1);
        QCOMPARE(spies.list.first().first().toString(), QString());
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Résultat de restauration"));
        QCOMPARE(answers.boxes.first().text.split(QLatin1Char('\n')),
            QStringList({ QStringLiteral("Restauration incomplète."), QStringLiteral("Fiches restaurées : 1"),
                QStringLiteral("3 fiche(s) de la sauvegarde n'a(ont) pas pu être restaurée(s) car elle est(sont) d'une "
                               "version supérieure à celle du logiciel."),
                QStringLiteral("Aucune archive dans la sauvegarde.") }));
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("fiche")), 1);
    }

    // The box says what came back, the cases and the archive, and what did
    // not: an archive copy that could not be put back whole is never told as
    // a success, and the box says where that copy is.
    void restoreTellsWhatCameBack_data()
    {
        // How many cases the save holds; 0 leaves a save with nothing but the archive.
        QTest::addColumn<int>("cases");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QStringList>("lines"); // "%1": the archive copy's folder
        QTest::newRow("cases and archive")
            << 2 << false
            << QStringList({ "Restauration réussie.", "Fiches restaurées : 2", "Archives restaurées." });
        // A failed copy must tell the user where the archive's files still are, so the line ends
        // with a place for that folder. The test fills it in once the save's path is known.
        const QString notWhole = QStringLiteral(
            "Archives non restaurées (copie incomplète) : elles n'ont pas pu être toutes recopiées dans votre "
            "répertoire d'archives. La copie de la sauvegarde se trouve dans le répertoire : %1");
        QTest::newRow("cases, archive copy fails")
            << 2 << true << QStringList({ "Restauration incomplète.", "Fiches restaurées : 2", notWhole });
        QTest::newRow("archive alone, copy fails")
            << 0 << true << QStringList({ "Restauration incomplète.", "Fiches restaurées : 0", notWhole });
    }
    void restoreTellsWhatCameBack()
    {
        QFETCH(int, cases);
        QFETCH(bool, blocked);
        QFETCH(QStringList, lines);
        for (int i = 0; i < cases; ++i)
            QVERIFY(addCase({ { "idUser", 1u }, { "avancement", 0u }, { "version", 1.2 } }));
        const QString archive = DocumentsBaseDir() + QStringLiteral("Archives/11/");
        // The archive has one file in a person's folder, a path the final check looks for again
        // after the restore.
        QVERIFY(QDir().mkpath(archive + QStringLiteral("Durand Léa/2024-01")));
        QVERIFY(writeAll(archive + QStringLiteral("Durand Léa/2024-01/a.pdf"), "a"));
        QVERIFY(rig.sql->saveUtilisateurFiches(folder->path() + QLatin1Char('/'), 1, 11, "Martin", "Anne"));
        const QString save = saveOf(QStringLiteral("SavesUnit"));
        QVERIFY(!save.isEmpty());
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM fiche")));
        // The archive is gone from this computer; a file takes its person
        // folder's place when the copy must fail.
        QVERIFY(QDir(archive).removeRecursively());
        if (blocked)
            QVERIFY(QDir().mkpath(archive) && writeAll(archive + QStringLiteral("Durand Léa"), "not a folder"));

        QScopedPointer<ParametresDialog> d(makeDialog());
        DialogAnswers answers;
        answers.queueFile(save);
        QMetaObject::invokeMethod(d.data(), "on_user_but_restaure_fiche_clicked");
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Résultat de restauration"));
        // The archive's copy lies in a folder named "old" beside the save file. The box shows the
        // path with the platform's own separators, so the expected text is converted too.
        const QString copy = QDir::toNativeSeparators(QFileInfo(save).absolutePath() + QStringLiteral("/old"));
        // Only the line about the failed copy has a "%1"; arg() leaves the others as they are.
        for (QString& line : lines)
            line = line.arg(copy);
        QCOMPARE(answers.boxes.first().text.split(QLatin1Char('\n')), lines);
        // A failed archive copy does not cost any cases: all of them are back in the blocked rows
        // as well.
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("fiche")), cases);
        // When blocked, "Durand Léa" is still a plain file, so nothing can exist below it.
        QCOMPARE(QFileInfo::exists(archive + QStringLiteral("Durand Léa/2024-01/a.pdf")), !blocked);
    }

    // A case that cannot be read is counted beside the newer ones; the others are restored.
    void restoreCountsDamagedCases()
    {
        QVERIFY(addCase({ { "idUser", 1u }, { "avancement", 0u }, { "version", 3.1 } }));
        // The version of this case is accepted, so only its carte_dent block can be the reason it
        // is not restored.
        QVERIFY(addCase(
            { { "idUser", 1u }, { "avancement", 0u }, { "version", 1.2 }, { "carte_dent", spectralBlock(true) } }));
        QVERIFY(addCase({ { "idUser", 1u }, { "avancement", 0u }, { "version", 1.2 } }));
        QVERIFY(rig.sql->saveUtilisateurFiches(folder->path() + QLatin1Char('/'), 1, 11, "Martin", "Anne"));
        const QString save = saveOf(QStringLiteral("SavesUnit"));
        QVERIFY(!save.isEmpty());
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM fiche")));

        QScopedPointer<ParametresDialog> d(makeDialog());
        DialogAnswers answers;
        answers.queueFile(save);
        QMetaObject::invokeMethod(d.data(), "on_user_but_restaure_fiche_clicked");
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Résultat de restauration"));
        // Three cases were saved and each is told once: 1 restored, 1 newer, 1 damaged. The two
        // reasons have separate lines, the newer cases first.
        QCOMPARE(answers.boxes.first().text.split(QLatin1Char('\n')),
            QStringList({ QStringLiteral("Restauration incomplète."), QStringLiteral("Fiches restaurées : 1"),
                QStringLiteral("1 fiche(s) de la sauvegarde n'a(ont) pas pu être restaurée(s) car elle est(sont) d'une "
                               "version supérieure à celle du logiciel."),
                QStringLiteral("1 fiche(s) de la sauvegarde n'a(ont) pas pu être lue(s) car elle est(sont) "
                               "endommagée(s)."),
                QStringLiteral("Aucune archive dans la sauvegarde.") }));
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("fiche")), 1);
    }

    // The record store tells why a file cannot be restored; no second, empty box.
    void unreadableRestoreShowsNoBoxOfItsOwn()
    {
        // The name fits the restore filter, so it is the content alone that makes the file
        // unusable.
        const QString bad = folder->filePath(QStringLiteral("bad.user-NORVA"));
        QVERIFY(writeAll(bad, "not a backup"));
        QScopedPointer<ParametresDialog> d(makeDialog());
        Spies spies(d.data());
        DialogAnswers answers;
        answers.queueFile(bad);
        QMetaObject::invokeMethod(d.data(), "on_user_but_restaure_fiche_clicked");
        // A failed restore still sends its pair of signals; without the stop the loading display
        // would never be told to end.
        QCOMPARE(spies.start.size(), 1);
        QCOMPARE(spies.stop.size(), 1);
        QVERIFY(answers.boxes.isEmpty());
    }

    // A file with no case in it is not "restored": the record store refuses it
    // as damaged, and the tab adds no box of its own.
    void fileWithoutCasesNotRestored_data()
    {
        // Three ways of holding no case: no bytes at all, a lone line break, and blank lines. All
        // must end in the same refusal.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0 bytes") << QByteArray();
        QTest::newRow("a line feed") << QByteArray("\n");
        QTest::newRow("blanks") << QByteArray("  \n  ");
    }
    void fileWithoutCasesNotRestored()
    {
        QFETCH(QByteArray, bytes);
        const QString empty = folder->filePath(QStringLiteral("save.user-NORVA"));
        QVERIFY(writeAll(empty, bytes));
        QScopedPointer<ParametresDialog> d(makeDialog());
        Spies spies(d.data());
        // Set up before the slot runs, so that a notice sent by the store during the restore is
        // caught.
        NoticeLog told(rig.sql.data());
        DialogAnswers answers;
        answers.queueFile(empty);
        QMetaObject::invokeMethod(d.data(), "on_user_but_restaure_fiche_clicked");
        QCOMPARE(spies.start.size(), 1);
        QCOMPARE(spies.stop.size(), 1);
        // value(0) gives a default box when the list is empty, so the message can be built in the
        // passing case too.
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.value(0).text));
        // Waits for the notice, which may reach the log only through the event loop after the slot
        // has returned.
        QTRY_COMPARE(told.notices.size(), 1);
        QCOMPARE(told.notices.first().title, QStringLiteral("Restauration impossible"));
        QVERIFY(told.notices.first().text.contains(QStringLiteral("le fichier est endommagé")));
        QCOMPARE(PeopleFixture::localCount(QStringLiteral("fiche")), 0);
    }

    void contactsSavedThenRestoredOnce()
    {
        QVERIFY(PeopleFixture::addLocalContact(5, 1, 2, QStringLiteral("Labo Alpha")));
        QScopedPointer<ParametresDialog> d(makeDialog());
        DialogAnswers answers;
        {
            // The inner block limits the spies to the save; the two restores further down are not
            // counted.
            Spies spies(d.data());
            QMetaObject::invokeMethod(d.data(), "saveContacts");
            QCOMPARE(spies.start.size(), 1);
            QCOMPARE(spies.stop.size(), 1);
        }
        QCOMPARE(answers.boxes.size(), 1);
        // The trailing 32 blanks belong to the box's text, and the comparison is exact.
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Sauvegarde réussie") + QString(32, QLatin1Char(' ')));
        // Contacts are saved without asking for a directory: the file goes to Contacts below the
        // documents folder.
        const QStringList files
            = filesBelow(DocumentsBaseDir() + QStringLiteral("Contacts"), QStringLiteral("_save.contacts-NORVA"));
        QCOMPARE(files.size(), 1);

        // Over existing contacts: refused, nothing changes.
        answers.queueFile(files.first());
        QMetaObject::invokeMethod(d.data(), "restoreContacts");
        QCOMPARE(answers.fileRequests.last().filter, QStringLiteral("*.contacts-NORVA"));
        // answers lives through the whole test, so its boxes add up: the save's and now the
        // refusal. The later checks therefore read last().
        QCOMPARE(answers.boxes.size(), 2);
        QCOMPARE(answers.boxes.last().text,
            QStringLiteral("Il existe déjà des contacts dans vos favoris. Restauration impossible."));
        // Still 1 and not 2: the refused restore has not added the saved contact a second time.
        QCOMPARE(contactsOf(1), 1);

        // Into a user without contacts: restored.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM contact")));
        // The same file again: the refusal has left it usable, and only the empty contact table
        // makes the difference.
        answers.queueFile(files.first());
        QMetaObject::invokeMethod(d.data(), "restoreContacts");
        QCOMPARE(answers.boxes.last().text, QStringLiteral("Restauration réussie.") + QString(32, QLatin1Char(' ')));
        QCOMPARE(contactsOf(1), 1);
    }
};

// The dialog is a widget, so the tests run under the QApplication this macro sets up.
QTEST_MAIN(TestBackups)
#include "tst_backups.moc"
