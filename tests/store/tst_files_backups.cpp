/*
 * Saves contacts, cases and archive folders through SQL_tools on a test server, restores them into
 * another user, and compares rows, files, reports and notices with what was there before. Before
 * each test, init readies the database with three users, clears the archive setting and the
 * documents folder, and makes a temporary folder for the backups. A typical test adds cases and
 * archive files, saves, finds the file written with saveOf or filesBelow, sometimes damages its
 * bytes, and restores it. Damage to single cases goes through layoutOf, which locates lines and
 * fields in the raw bytes.
 */
#include "core/constants.h"
#include "store/contactrecord.h"
#include "store/exportnames.h"
#include "store/sql_tools.h"
#include "tests/store/peoplefixture.h"
#include "tests/store/storefixture.h"
#include "tests/store/tst_files_fixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/noticelog.h"
#include "tests/support/onworker.h"
#include "tests/support/testdbserver.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace FilesFixture;

namespace
{

// Local users: Anne (cloud 11) and Paul (cloud 12) of company 1, Claire without cloud id.
constexpr uint Anne = 1;
constexpr uint Paul = 2;
constexpr uint Claire = 3;
// Archive folders are named by the cloud id and not the local one: Anne's is Archives/11 and
// Paul's Archives/12, while a restore into Claire, given 0 as cloud id, fills Archives/0.
constexpr uint AnneCloud = 11;
constexpr uint PaulCloud = 12;
constexpr uint Societe = 1;

// The ids inserted must stay equal to the constants above, which the tests pass to the saves and
// restores.
bool addUsers()
{
    // The last name is split in two literals because a hex escape takes every hex digit that
    // follows: written in one piece, \xb6 would swallow the e of "el".
    return TestDbServer::execLocal(QString::fromUtf8(
        "INSERT INTO utilisateur (idUtilisateur, nom, prenom, idCloud) VALUES (1, 'Martin', 'Anne', 11), "
        "(2, 'Durand', 'Paul', 12), (3, 'N\xc3\xb6"
        "el-2', '\xc3\x89lise', 0)"));
}

// Makes the missing parent folders first. A failed QVERIFY returns from this helper only: the test
// is marked failed, but its caller goes on to the next line.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(FilesFixture::writeAll(path, bytes));
}

// The files below folder, relative to it, sorted.
QStringList tree(const QString& folder)
{
    // Cutting the same leading folder from each path leaves their order as it was, so the tests
    // can compare the result with a literal list.
    QStringList files = filesBelow(folder, QString());
    for (QString& f : files)
        f = QDir(folder).relativeFilePath(f);
    return files;
}

// The order by IdContact lets a test match saved and restored contacts by index. A query that
// fails gives the same empty list as a user without contacts.
QVector<ContactRecord> contactsOf(uint idUser)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    query.exec(QStringLiteral("SELECT * FROM %1.contact WHERE IdUser = %2 ORDER BY IdContact")
                   .arg(TestDbServer::localDatabaseName())
                   .arg(idUser));
    QVector<ContactRecord> contacts;
    while (query.next())
        contacts << ContactRecord::fromRecord(query.record());
    return contacts;
}

// A restored case compared with its original: owner and sides as the restore sets them.
FicheRecord expectedRestore(FicheRecord original, uint idFiche, uint idUser, uint idCloudUser)
{
    // The record is a copy, so the caller's original is untouched. Whatever is not set here must
    // come back from the restore exactly as it was saved, and a field added to this list is one
    // the comparison no longer holds to its saved value.
    original.idFiche = idFiche;
    original.idUser = idUser;
    original.idCloudUser1 = idCloudUser;
    original.idCloudSociete = Societe;
    original.nom_societe2.clear();
    original.idCloudSociete2 = 0;
    return original;
}

// Where each line of a file written by the server starts and where each of
// its fields starts (escaped tabs and line feeds belong to the data).
struct FileLayout {
    // Both vectors have one entry a line under the same index, and the offsets count from the
    // start of the file, not of the line.
    QVector<int> lineStarts;
    QVector<QVector<int>> fieldStarts;
};

// Walks the bytes once. For a, tab, b, line feed, c, line feed, the lines start at 0 and 4 and the
// fields at {0, 2} and {4}.
FileLayout layoutOf(const QByteArray& bytes)
{
    FileLayout layout;
    // A line is opened by its first byte, not by the line feed before it, so the line feed that
    // ends the file does not add an empty line to the count.
    bool lineOpen = false;
    for (int i = 0; i < bytes.size(); ++i) {
        if (!lineOpen) {
            layout.lineStarts << i;
            layout.fieldStarts.append(QVector<int> { i });
            lineOpen = true;
        }
        // The byte after a backslash is stepped over, so an escaped tab or line feed starts no
        // field and ends no line, and the second of two backslashes escapes nothing.
        if (bytes[i] == '\\')
            ++i;
        else if (bytes[i] == '\t')
            layout.fieldStarts.last() << i + 1;
        else if (bytes[i] == '\n')
            lineOpen = false;
    }
    return layout;
}

// n bytes from the middle of field of line changed to 'X', away from escapes and separators.
bool damageField(QByteArray& bytes, int line, int field, int n)
{
    // The layout is read anew at each call, since the caller may have changed the bytes since the
    // last one.
    const FileLayout layout = layoutOf(bytes);
    const int from = layout.fieldStarts.value(line).value(field);
    // The offset of the separator that ends the field, one before the next field's start. The last
    // field of a line has no next one: value() then gives 0, this becomes -1, the loop below does
    // not run and the function returns false.
    const int to = layout.fieldStarts.value(line).value(field + 1) - 1;
    // Searches from the middle to the right only. With a field from 100 to 200 and n = 8, the
    // first try is at 150 and looks at bytes 149 to 158, one more on each side than it replaces,
    // so that no X falls into an escape begun just before.
    for (int at = (from + to) / 2; at + n + 1 < to; ++at) {
        const QByteArray around = bytes.mid(at - 1, n + 2);
        if (!around.contains('\\') && !around.contains('\t') && !around.contains('\n')) {
            // As many bytes go in as come out, so the file keeps its length, and its lines and
            // fields stay where they were; only the value is wrong.
            bytes.replace(at, n, QByteArray(n, 'X'));
            return true;
        }
    }
    return false;
}

} // namespace

// Contact files, backups of the local cases with the archive folders, and their restores.
class tst_FilesBackups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    void init()
    {
        setFileKey(QString());
        // This setting outlives a test: userBackupFromTheArchiveSetting points it at its own
        // temporary folder, and without this removal the tests after it would look for archives
        // there.
        QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).remove(QStringLiteral("archivePath"));
        // The documents folder is shared by the tests, and files left in its Archives would show
        // up in the exact lists that later tests compare.
        QDir(DocumentsBaseDir()).removeRecursively();
        QVERIFY(freshLocal(sql));
        QVERIFY(addUsers());
        // The restores compare the version of each case with this one: cases of 2.95 are still
        // taken, those of 3.10, 3.5 and 4.02 are left out as newer.
        sql->setVersion(2.91f);
        // Replacing the pointer deletes the folder of the test before, with the backups in it.
        folder.reset(new QTemporaryDir);
        QVERIFY(folder->isValid());
    }
    void cleanup()
    {
        // Two tests change the file key. QtTest runs cleanup after a failed check as well, so the
        // change does not reach the next test even when one stops halfway.
        setFileKey(QString());
        sql.reset();
    }

    void contactsSavedAndRestored();
    void contactsRestoreRefused_data();
    void contactsRestoreRefused();
    void contactsOfNobody();
    void copyDirectoryKeepsExistingFiles();
    void userBackupAndRestore();
    void userBackupFromAWorker();
    void userBackupFromTheArchiveSetting();
    void completeBackup();
    void completeBackupOfNamesakes();
    void restoreLeavesOutNewerAndDamaged();
    void restoreRefusedChangesNothing_data();
    void restoreRefusedChangesNothing();
    void restoreOfADamagedFile_data();
    void restoreOfADamagedFile();
    void restoreLooseArchiveFiles();
    void restoreTellsWhatCameBack_data();
    void restoreTellsWhatCameBack();
    void archiveWithoutACaseIsSaved_data();
    void archiveWithoutACaseIsSaved();
    void archiveNotCopiedIsReported_data();
    void archiveNotCopiedIsReported();
    void saveWithoutACaseWritesNothing_data();
    void saveWithoutACaseWritesNothing();
    void fileWithoutCasesRefused_data();
    void fileWithoutCasesRefused();
    void backupsAndContactsAreOwnerOnly();

private:
    // Ends with a slash, so that a name can be added to it directly.
    QString dir() const { return folder->path() + QLatin1Char('/'); }
    // Gives a path only when exactly one file is found; none and several both give an empty
    // string. A test that saves twice must therefore call it before the second save, as
    // userBackupAndRestore does.
    QString saveOf(const QString& under) const
    {
        const QStringList files = filesBelow(dir() + under, QStringLiteral("-NORVA"));
        return files.size() == 1 ? files.first() : QString();
    }

    QScopedPointer<SQL_tools> sql;
    QScopedPointer<QTemporaryDir> folder;
};

void tst_FilesBackups::contactsSavedAndRestored()
{
    QVERIFY(PeopleFixture::addLocalContact(5, Anne, 2, QStringLiteral("Labo Alpha")));
    // The accents, the tab and the backslash, with the line feed put into the address below, are
    // what a file of tab-separated lines has to escape to give the values back whole.
    QVERIFY(PeopleFixture::addLocalContact(6, Anne, 0, QString::fromUtf8("Labo d'\xc3\xa0 c\xc3\xb4t\xc3\xa9\t\\")));
    // The two odd values are checked after the restore: contactCplName is not carried by the file
    // and must come back null, and the NULL date of contact 5 must stay without a date.
    QVERIFY(TestDbServer::execLocal(
        QStringLiteral("UPDATE contact SET contactZip = '44000', contactCity = 'Nantes', contactPhone = '0203', email "
                       "= 'a@b.example', "
                       "adresse = '5 quai\nd''Aval', contactCplName = 'not saved' WHERE IdContact = 6;\n"
                       "UPDATE contact SET contactDateLastUse = NULL WHERE IdContact = 5;")));
    QVERIFY(PeopleFixture::addLocalContact(7, Paul, 3, QStringLiteral("Labo de Paul")));
    // Read before the save, as the measure for the restored contacts.
    const QVector<ContactRecord> saved = contactsOf(Anne);

    QVERIFY(sql->saveUtilisateurContacts(dir(), Anne, QStringLiteral("Martin"), QStringLiteral("Anne")));
    // A second save within the minute gets a file of its own.
    QVERIFY(sql->saveUtilisateurContacts(dir(), Anne, QStringLiteral("Martin"), QStringLiteral("Anne")));
    const QStringList files = filesBelow(dir() + QStringLiteral("Contacts"), QStringLiteral("_save.contacts-NORVA"));
    QCOMPARE(files.size(), 2);
    const QString name = QFileInfo(files.first()).fileName();
    QVERIFY2(name.startsWith(QStringLiteral("Anne Martin 20")), qPrintable(name));

    QCOMPARE(sql->restoreUtilisateurContacts(files.first(), Claire), SQL_tools::ContactsRestored);
    const QVector<ContactRecord> restored = contactsOf(Claire);
    QCOMPARE(restored.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // The ids 5 to 7 are taken by the contacts added above, so a restored contact must get a
        // new id beyond them, and the originals are not overwritten.
        QVERIFY(restored[i].IdContact > 7);
        QCOMPARE(restored[i].IdUser, Claire);
        QCOMPARE(restored[i].contactIdCloud, saved[i].contactIdCloud);
        QCOMPARE(restored[i].contactName, saved[i].contactName);
        QCOMPARE(restored[i].contactZip, saved[i].contactZip);
        QCOMPARE(restored[i].contactCity, saved[i].contactCity);
        QCOMPARE(restored[i].contactPhone, saved[i].contactPhone);
        QCOMPARE(restored[i].email, saved[i].email);
        QCOMPARE(restored[i].adresse, saved[i].adresse);
        QCOMPARE(restored[i].contactDateLastUse, saved[i].contactDateLastUse);
        QVERIFY(restored[i].contactCplName.isNull());
    }
    // Index 0 is contact 5, the one whose date was set to NULL. The equality in the loop would
    // also hold if both dates were wrong in the same way.
    QVERIFY(!restored[0].contactDateLastUse.isValid());
    // The restore adds to Claire and takes nothing from the users who had contacts before.
    QCOMPARE(contactsOf(Anne).size(), 2);
    QCOMPARE(contactsOf(Paul).size(), 1);
}

void tst_FilesBackups::contactsRestoreRefused_data()
{
    // The word in this column picks the branch of contactsRestoreRefused that spoils the file, the
    // key or the choice of user.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("result");
    QTest::newRow("user already has contacts") << "own" << SQL_tools::ContactsAlreadyThere;
    QTest::newRow("another key") << "key" << SQL_tools::ContactsRestoreFailed;
    QTest::newRow("truncated") << "truncated" << SQL_tools::ContactsRestoreFailed;
    QTest::newRow("a case file") << "case" << SQL_tools::ContactsRestoreFailed;
    QTest::newRow("missing") << "missing" << SQL_tools::ContactsRestoreFailed;
}

void tst_FilesBackups::contactsRestoreRefused()
{
    QFETCH(QString, damage);
    QFETCH(int, result);
    QVERIFY(PeopleFixture::addLocalContact(5, Anne, 2, QStringLiteral("Labo Alpha")));
    QVERIFY(PeopleFixture::addLocalContact(6, Anne, 3, QStringLiteral("Labo Beta")));
    QVERIFY(sql->saveUtilisateurContacts(dir(), Anne, QStringLiteral("Martin"), QStringLiteral("Anne")));
    QString file = filesBelow(dir() + QStringLiteral("Contacts"), QStringLiteral("-NORVA")).value(0);
    QVERIFY(!file.isEmpty());
    // Claire has no contacts, so for every row but "own" the refusal has to come from the file
    // itself.
    uint into = Claire;
    if (damage == QLatin1String("own")) {
        into = Anne;
    } else if (damage == QLatin1String("key")) {
        // Changed after the save, so the file was written under one key and is read under another.
        setFileKey(QStringLiteral("Other"));
    } else if (damage == QLatin1String("truncated")) {
        // Only the end of the file is lost and its beginning is unchanged, yet the table must not
        // change at all: a contact file is restored whole or not at all.
        const QByteArray bytes = readAll(file);
        QVERIFY(writeAll(file, bytes.left(bytes.size() - 20)));
    } else if (damage == QLatin1String("case")) {
        // A case file also ends in -NORVA, so it can be told from a contact file only by its
        // content.
        QVERIFY(addCase());
        QVERIFY(sql->exportFiche(dir() + QStringLiteral("case"), Anne, 1, false, QStringLiteral("x")));
        file = filesBelow(dir() + QStringLiteral("case"), QStringLiteral("-NORVA")).value(0);
    } else if (damage == QLatin1String("missing")) {
        file += QStringLiteral(".gone");
    }
    // Taken after all the preparation and just before the restore, so that any difference comes
    // from the restore alone. It covers the contacts of every user, not only those of the target.
    const QString before = tableChecksum(QStringLiteral("contact"));
    LogCapture log;
    QCOMPARE(sql->restoreUtilisateurContacts(file, into), result);
    QCOMPARE(tableChecksum(QStringLiteral("contact")), before);
    if (result == SQL_tools::ContactsAlreadyThere)
        QVERIFY(log.contains(QStringLiteral("Some contacts already exists for user")));
}

void tst_FilesBackups::contactsOfNobody()
{
    // No contact, and a name without a letter: an empty file named for an unknown user.
    QVERIFY(sql->saveUtilisateurContacts(dir(), Claire, QStringLiteral("2"), QStringLiteral("-")));
    const QStringList files = filesBelow(dir() + QStringLiteral("Contacts"), QStringLiteral("-NORVA"));
    QCOMPARE(files.size(), 1);
    QVERIFY(QFileInfo(files.first()).fileName().startsWith(QStringLiteral("Utilisateur inconnu 20")));
    QCOMPARE(readAll(files.first()), QByteArray());
    // An empty contact file is a valid save of no contacts and is accepted, unlike an empty case
    // file without an archive copy, which fileWithoutCasesRefused expects to be refused.
    QCOMPARE(sql->restoreUtilisateurContacts(files.first(), Paul), SQL_tools::ContactsRestored);
    QCOMPARE(contactsOf(Paul).size(), 0);
}

void tst_FilesBackups::copyDirectoryKeepsExistingFiles()
{
    const QString from = dir() + QStringLiteral("from");
    const QString to = dir() + QStringLiteral("to");
    // a.pdf exists on both sides with different bytes, which shows which one is kept. The hidden
    // file and the empty folder are entries that a plain listing of files would miss.
    writeFile(from + QStringLiteral("/a.pdf"), "new a");
    writeFile(from + QStringLiteral("/sub/b.pdf"), "new b");
    writeFile(from + QStringLiteral("/sub/deeper/.hidden"), "h");
    QDir().mkpath(from + QStringLiteral("/empty"));
    writeFile(to + QStringLiteral("/a.pdf"), "old a");
    // Keeping a file that is already there does not count as a failure: the copy still returns
    // true.
    QVERIFY(SQL_tools::copyDirectory(from, to));
    QCOMPARE(readAll(to + QStringLiteral("/a.pdf")), QByteArray("old a"));
    QCOMPARE(readAll(to + QStringLiteral("/sub/b.pdf")), QByteArray("new b"));
    QCOMPARE(readAll(to + QStringLiteral("/sub/deeper/.hidden")), QByteArray("h"));
    QVERIFY(QFileInfo(to + QStringLiteral("/empty")).isDir());
    // A single file, and a source that does not exist.
    QVERIFY(SQL_tools::copyDirectory(from + QStringLiteral("/a.pdf"), dir() + QStringLiteral("single.pdf")));
    QCOMPARE(readAll(dir() + QStringLiteral("single.pdf")), QByteArray("new a"));
    QVERIFY(!SQL_tools::copyDirectory(dir() + QStringLiteral("nothing"), dir() + QStringLiteral("nothing-copy")));
}

void tst_FilesBackups::userBackupAndRestore()
{
    // Of these five cases only the first two belong in Anne's backup, with avancement 0 and 4 and
    // no cloud id. The one on the cloud, the one with avancement 3 and Paul's must stay out, which
    // is why the restore below adds exactly two.
    const uint local0 = addCase({ { "avancement", 0u }, { "idUser", Anne } });
    const uint local4 = addCase({ { "avancement", 4u }, { "idUser", Anne }, { "version", QVariant() } });
    addCase({ { "avancement", 1u }, { "idUser", Anne }, { "idCloudFiche", 501u } });
    addCase({ { "avancement", 3u }, { "idUser", Anne } });
    addCase({ { "avancement", 0u }, { "idUser", Paul }, { "nom", QStringLiteral("de Paul") } });
    // Read before the save, since the restored rows are compared with these records field by
    // field.
    const FicheRecord first = ficheById(local0);
    const FicheRecord second = ficheById(local4);
    // Anne's archive: the order PDFs by person and month.
    const QString archive = DocumentsBaseDir() + QStringLiteral("Archives/11/");
    writeFile(archive + QStringLiteral("Martin Anne/2024-01/order 1.pdf"), "pdf 1");
    writeFile(archive + QStringLiteral("Martin Anne/2024-02/order 2.pdf"), "pdf 2");

    QVERIFY(sql->saveUtilisateurFiches(dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne")));
    // Asked for before the second save below, after which two files match and saveOf would return
    // an empty string.
    const QString save = saveOf(QStringLiteral("SavesUnit"));
    QVERIFY(!save.isEmpty());
    const QString saveDir = QFileInfo(save).absolutePath();
    QCOMPARE(QFileInfo(save).fileName(), QStringLiteral("save.user-NORVA"));
    QVERIFY(QFileInfo(saveDir).fileName().startsWith(QStringLiteral("Anne Martin 20")));
    QCOMPARE(tree(saveDir + QStringLiteral("/old")),
        QStringList({ "Martin Anne/2024-01/order 1.pdf", "Martin Anne/2024-02/order 2.pdf" }));

    // A second save within the minute goes into a folder of its own.
    QVERIFY(sql->saveUtilisateurFiches(dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne")));
    QCOMPARE(filesBelow(dir() + QStringLiteral("SavesUnit"), QStringLiteral("save.user-NORVA")).size(), 2);

    // Restored into Paul, with Anne's archive copy going into Paul's archive folder.
    const QVector<uint> before = ficheIds();
    // A result of 0 means the file was taken and no case was left out as newer; -1 is a refusal,
    // and a positive result is the number of newer cases.
    QCOMPARE(sql->restoreUtilisateurFiches(save, Paul, PaulCloud, Societe), 0);
    const QVector<uint> after = ficheIds();
    QCOMPARE(after.size(), before.size() + 2);
    // The restored cases are the two last ids, in the order they had in the file: avancement 0
    // first, then 4.
    const FicheRecord restored0 = ficheById(after[after.size() - 2]);
    const FicheRecord restored4 = ficheById(after.last());
    QVERIFY(restored0 == expectedRestore(first, restored0.idFiche, Paul, PaulCloud));
    FicheRecord expected4 = expectedRestore(second, restored4.idFiche, Paul, PaulCloud);
    QCOMPARE(restored4.version, 0.0f);
    // Asks the column itself, so that a stored 0 is told from a stored NULL: the case was saved
    // with no version and must come back with a real 0.
    QCOMPARE(ficheValue(QStringLiteral("version IS NOT NULL AND version = 0"), restored4.idFiche).toInt(), 1);
    QVERIFY(restored4 == expected4);
    QCOMPARE(restored4.avancement, 4u);
    QCOMPARE(tree(DocumentsBaseDir() + QStringLiteral("Archives/12")),
        QStringList({ "Martin Anne/2024-01/order 1.pdf", "Martin Anne/2024-02/order 2.pdf" }));
}

void tst_FilesBackups::userBackupFromAWorker()
{
    addCase({ { "idUser", Paul }, { "avancement", 0u } });
    // The lambdas take a plain pointer because the scoped pointer cannot be copied. onWorker hands
    // back their result, so each has ended before the test goes on and cleanup deletes the object.
    SQL_tools* tools = sql.data();
    const QString target = dir();
    QVERIFY(
        onWorker([tools, target] { return tools->saveUtilisateurFiches(target, Paul, PaulCloud, "Durand", "Paul"); }));
    const QString save = saveOf(QStringLiteral("SavesUnit"));
    QCOMPARE(onWorker([tools, save] { return tools->restoreUtilisateurFiches(save, Claire, 0, Societe); }), 0);
    // The original case and its one restored copy; the save itself adds no row.
    QCOMPARE(ficheIds().size(), 2);
    QCOMPARE(ficheById(ficheIds().last()).idUser, Claire);
}

void tst_FilesBackups::userBackupFromTheArchiveSetting()
{
    // The archive folder chosen in the settings is the one saved, whatever folder the backup goes to.
    addCase({ { "idUser", Anne }, { "avancement", 0u } });
    const QString chosen = dir() + QStringLiteral("my archives/");
    // The same cloud id has a folder in both places, the chosen one and the default one, with
    // different files, so the lists below show which of the two was read.
    writeFile(chosen + QStringLiteral("11/Martin Anne/2024-03/order 3.pdf"), "pdf 3");
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/11/stale/other.pdf"), "other");
    QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).setValue(QStringLiteral("archivePath"), chosen);
    QCOMPARE(kvUserArchiveFolder(AnneCloud), chosen + QStringLiteral("11"));

    // A folder apart from the archives, so that the place of the backup cannot be what leads the
    // save to the right archive.
    const QString backups = dir() + QStringLiteral("backups/");
    QVERIFY(sql->saveUtilisateurFiches(backups, Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne")));
    const QString save = filesBelow(backups, QStringLiteral("save.user-NORVA")).value(0);
    QCOMPARE(tree(QFileInfo(save).absolutePath() + QStringLiteral("/old")),
        QStringList({ "Martin Anne/2024-03/order 3.pdf" }));
    QCOMPARE(sql->restoreUtilisateurFiches(save, Paul, PaulCloud, Societe), 0);
    // The restore follows the setting too: Paul's copy lands in the chosen folder and not under
    // the documents folder.
    QCOMPARE(tree(chosen + QStringLiteral("12")), QStringList({ "Martin Anne/2024-03/order 3.pdf" }));
}

void tst_FilesBackups::completeBackup()
{
    // A0, A4 and P4 are to be saved; A2 has a cloud id and must be left out, so Anne's file holds
    // two cases and Paul's one.
    const uint anne0 = addCase({ { "idUser", Anne }, { "avancement", 0u }, { "nom", QStringLiteral("A0") } });
    const uint anne4 = addCase({ { "idUser", Anne }, { "avancement", 4u }, { "nom", QStringLiteral("A4") } });
    addCase({ { "idUser", Anne }, { "avancement", 2u }, { "idCloudFiche", 9u }, { "nom", QStringLiteral("A2") } });
    addCase({ { "idUser", Paul }, { "avancement", 4u }, { "nom", QStringLiteral("P4") } });
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/11/Martin Anne/2024-01/a.pdf"), "a");
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/12/Durand Paul/2024-01/p.pdf"), "p");

    NoticeLog answers(sql.data());
    QVERIFY(sql->saveAllUtilisateursFiches(dir()));
    const QStringList roots
        = QDir(dir() + QStringLiteral("Saves/Complete")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The name of the folder is chosen by the save, so the test reads it from the disk, and first
    // makes sure that one save made one folder.
    QCOMPARE(roots.size(), 1);
    const QString root = dir() + QStringLiteral("Saves/Complete/") + roots.first() + QLatin1Char('/');
    QCOMPARE(answers.openedUrls, QList<QUrl>({ QUrl::fromLocalFile(root) }));
    // Claire has no case to save: no file, no folder of hers.
    QCOMPARE(tree(root),
        QStringList({ "Durand Paul/Durand Paul.user-NORVA", "Durand Paul/old/Durand Paul/2024-01/p.pdf",
            "Martin Anne/Martin Anne.user-NORVA", "Martin Anne/old/Martin Anne/2024-01/a.pdf" }));
    // Looks for the plain form of the accented name in the database, the form in which a folder of
    // hers would be named.
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("Noel Elise")));

    // Anne's file holds her local cases, archived ones included.
    const QVector<uint> before = ficheIds();
    // Claire has no cloud id, so 0 is passed and Anne's archive copy goes to Archives/0, checked
    // at the end.
    QCOMPARE(
        sql->restoreUtilisateurFiches(root + QStringLiteral("Martin Anne/Martin Anne.user-NORVA"), Claire, 0, Societe),
        0);
    const QVector<uint> after = ficheIds();
    QCOMPARE(after.size(), before.size() + 2);
    // The originals are still in the table, as a save removes nothing, so they can be read now for
    // the comparison.
    QVERIFY(
        ficheById(after[after.size() - 2]) == expectedRestore(ficheById(anne0), after[after.size() - 2], Claire, 0));
    QVERIFY(ficheById(after.last()) == expectedRestore(ficheById(anne4), after.last(), Claire, 0));
    QCOMPARE(tree(DocumentsBaseDir() + QStringLiteral("Archives/0")), QStringList({ "Martin Anne/2024-01/a.pdf" }));
}

void tst_FilesBackups::completeBackupOfNamesakes()
{
    // Two users whose names clean to the same text each keep their own folder and file.
    QVERIFY(TestDbServer::execLocal(QStringLiteral(
        "INSERT INTO utilisateur (idUtilisateur, nom, prenom, idCloud) VALUES (4, 'Martin', 'Anne-2', 14)")));
    addCase({ { "idUser", Anne }, { "avancement", 0u }, { "nom", QStringLiteral("of 1") } });
    addCase({ { "idUser", 4u }, { "avancement", 0u }, { "nom", QStringLiteral("of 4") } });
    NoticeLog answers(sql.data());
    QVERIFY(sql->saveAllUtilisateursFiches(dir()));
    const QStringList files = filesBelow(dir() + QStringLiteral("Saves/Complete"), QStringLiteral(".user-NORVA"));
    QStringList names;
    for (const QString& f : files)
        names << QFileInfo(f).fileName();
    // A blank sorts before a slash and a full stop, so the folder and file marked (2), which
    // belong to user 4, come first in the list.
    QCOMPARE(names, QStringList({ "Martin Anne (2).user-NORVA", "Martin Anne.user-NORVA" }));
    QCOMPARE(answers.openedUrls.size(), 1);
    // Each file holds its own user's case.
    for (const QString& f : files)
        QCOMPARE(sql->restoreUtilisateurFiches(f, Claire, 0, Societe), 0);
    QSqlQuery query(TestDbServer::adminDatabase());
    QVERIFY(query.exec(QStringLiteral("SELECT nom FROM %1.fiche WHERE idUser = %2 ORDER BY idFiche")
                           .arg(TestDbServer::localDatabaseName())
                           .arg(Claire)));
    QStringList restored;
    while (query.next())
        restored << query.value(0).toString();
    // The files were restored in the order of the list, the one marked (2) first, so user 4's case
    // has the lower id. Had both files held the same user's case, one name would appear twice.
    QCOMPARE(restored, QStringList({ "of 4", "of 1" }));
}

void tst_FilesBackups::restoreLeavesOutNewerAndDamaged()
{
    // Second and fifth cases damaged; 3.10 and 4.02 newer than the running 2.91, 2.95 not.
    const QVector<QVariantMap> cases = {
        { { "nom", "v295" }, { "version", 2.95 } },
        { { "nom", "damaged" }, { "carte_dent", spectralBlock(true) } },
        { { "nom", "v310" }, { "version", 3.10 } },
        { { "nom", "v402" }, { "version", 4.02 } },
        { { "nom", "short" }, { "carte_dent", qCompress(QByteArray(1000, '\x01')) } },
        { { "nom", "v120" }, { "version", 1.2 } },
    };
    // Each case is taken as a copy, because the owner and avancement are added to it before it is
    // inserted.
    for (QVariantMap c : cases) {
        c["idUser"] = Anne;
        c["avancement"] = 0u;
        QVERIFY(addCase(c));
    }
    QVERIFY(sql->saveUtilisateurFiches(dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne")));
    const QString save = saveOf(QStringLiteral("SavesUnit"));
    LogCapture log;
    RestoreReport report;
    // The result counts only the newer cases, here v310 and v402. The damaged ones are told in the
    // report alone, and the six cases split into two restored, two newer and two unreadable.
    QCOMPARE(sql->restoreUtilisateurFiches(save, Paul, PaulCloud, Societe, &report), 2);
    QCOMPARE(report.unreadable, 2);
    QCOMPARE(report.newer, 2);
    QCOMPARE(report.cases, 2);
    // One line is logged for each damaged case; the newer ones do not add to this count.
    QCOMPARE(log.count(QStringLiteral("Deleting corrupted fiche")), 2);
    QSqlQuery query(TestDbServer::adminDatabase());
    QVERIFY(query.exec(QStringLiteral("SELECT nom FROM %1.fiche WHERE idUser = %2 ORDER BY idFiche")
                           .arg(TestDbServer::localDatabaseName())
                           .arg(Paul)));
    QStringList restored;
    while (query.next())
        restored << query.value(0).toString();
    // Leaving cases out does not disturb the order of the others: v295 was first in the file and
    // v120 last.
    QCOMPARE(restored, QStringList({ "v295", "v120" }));
}

void tst_FilesBackups::restoreRefusedChangesNothing_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("why");
    // The second column is the part of the notice that tells the user the reason. A file that
    // reads but makes no sense is called damaged, and one that cannot be opened has a text of its
    // own.
    QTest::newRow("another key") << "key"
                                 << "le fichier est endommagé";
    QTest::newRow("a contact file") << "contacts"
                                    << "le fichier est endommagé";
    QTest::newRow("missing") << "missing"
                             << "le fichier n'a pas pu être lu";
}

void tst_FilesBackups::restoreRefusedChangesNothing()
{
    QFETCH(QString, damage);
    QFETCH(QString, why);
    addCase({ { "idUser", Anne }, { "avancement", 0u } });
    addCase({ { "idUser", Anne }, { "avancement", 4u } });
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/11/Martin Anne/2024-01/a.pdf"), "a");
    QVERIFY(sql->saveUtilisateurFiches(dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne")));
    QString save = saveOf(QStringLiteral("SavesUnit"));
    if (damage == QLatin1String("key")) {
        setFileKey(QStringLiteral("Other"));
    } else if (damage == QLatin1String("contacts")) {
        QVERIFY(PeopleFixture::addLocalContact(5, Anne, 2, QStringLiteral("Labo Alpha")));
        QVERIFY(sql->saveUtilisateurContacts(dir(), Anne, QStringLiteral("Martin"), QStringLiteral("Anne")));
        save = filesBelow(dir() + QStringLiteral("Contacts"), QStringLiteral("-NORVA")).value(0);
    } else {
        // The backup's folder and its archive copy are still there; only the named file does not
        // exist.
        save += QStringLiteral(".gone");
    }
    const QString before = tableChecksum(QStringLiteral("fiche"));
    NoticeLog answers(sql.data());
    QCOMPARE(sql->restoreUtilisateurFiches(save, Paul, PaulCloud, Societe), -1);
    QCOMPARE(tableChecksum(QStringLiteral("fiche")), before);
    // In the rows "key" and "missing" an archive copy lies beside the file, and it must not be put
    // back when the cases are refused: the restore does both or neither.
    QVERIFY(!QFileInfo::exists(DocumentsBaseDir() + QStringLiteral("Archives/12")));
    QCOMPARE(answers.notices.size(), 1);
    QCOMPARE(answers.notices.first().title, QStringLiteral("Restauration impossible"));
    QCOMPARE(answers.notices.first().kind, Notice::Kind::Error);
    QVERIFY(answers.notices.first().text.startsWith(QStringLiteral("Impossible de restaurer la sauvegarde")));
    QVERIFY2(answers.notices.first().text.contains(why), qPrintable(answers.notices.first().text));

    // From a worker the notice is left to the GUI thread.
    SQL_tools* tools = sql.data();
    QCOMPARE(onWorker([tools, save] { return tools->restoreUtilisateurFiches(save, Paul, PaulCloud, Societe); }), -1);
    // The notice reaches the GUI thread through its event loop, which has not run since the worker
    // returned. QTRY_COMPARE runs it while it waits; a plain QCOMPARE could look too early.
    QTRY_COMPARE(answers.notices.size(), 2);
    QCOMPARE(answers.threads.last(), QThread::currentThread());
}

void tst_FilesBackups::restoreOfADamagedFile_data()
{
    QTest::addColumn<QString>("damage");
    // The restore's return value: -1 for a file refused whole, otherwise the number of cases left
    // out as newer.
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<QStringList>("restored");
    QTest::addColumn<QString>("notice");
    const QString damaged = QStringLiteral("le fichier est endommagé");
    QTest::newRow("intact") << "none" << 0 << 0 << QStringList({ "c1", "c2", "c3" }) << QString();
    QTest::newRow("one case damaged") << "bytes" << 0 << 1 << QStringList({ "c1", "c3" }) << QString();
    QTest::newRow("truncated") << "truncated" << 0 << 1 << QStringList({ "c1", "c2" }) << QString();
    QTest::newRow("random") << "random" << -1 << 0 << QStringList() << damaged;
    // Each case is damaged, but the count of unreadable ones is 0: when no case can be read the
    // file is refused as a whole, and the report does not count cases one by one.
    QTest::newRow("every case damaged") << "all" << -1 << 0 << QStringList() << damaged;
    // c1 and c3 carry version 3.5, above the running 2.91, so two are left out and c2 alone comes
    // back, without a notice.
    QTest::newRow("newer version cases") << "newer" << 2 << 0 << QStringList({ "c2" }) << QString();
    QTest::newRow("newer version layout")
        << "longer" << -1 << 0 << QStringList() << QStringLiteral("version du logiciel supérieure");
}

void tst_FilesBackups::restoreOfADamagedFile()
{
    QFETCH(QString, damage);
    QFETCH(int, result);
    QFETCH(int, unreadable);
    QFETCH(QStringList, restored);
    QFETCH(QString, notice);
    for (const char* name : { "c1", "c2", "c3" }) {
        QVariantMap c = { { "idUser", Anne }, { "avancement", 0u }, { "nom", QString::fromLatin1(name) } };
        // Only c2 keeps a version the running program can read; qstrcmp gives 0 for equal texts.
        if (damage == QLatin1String("newer") && qstrcmp(name, "c2") != 0)
            c["version"] = 3.5;
        QVERIFY(addCase(c));
    }
    QVERIFY(sql->saveUtilisateurFiches(dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne")));
    const QString save = saveOf(QStringLiteral("SavesUnit"));
    QByteArray bytes = readAll(save);
    const FileLayout layout = layoutOf(bytes);
    QCOMPARE(layout.lineStarts.size(), 3);
    // Ties the test to the layout of the file. If a case is one day saved with more or fewer
    // fields, this stops the test, and the index below has to be checked again.
    QCOMPARE(layout.fieldStarts.first().size(), 38);
    // Counted from 0, so this is the 29th field of a line. It must not be the last one, as
    // damageField needs the start of the field after it.
    constexpr int carteDent = 28;
    if (damage == QLatin1String("bytes")) {
        QVERIFY(damageField(bytes, 1, carteDent, 8));
    } else if (damage == QLatin1String("all")) {
        // From the last line up: damaging one keeps the layout of the lines above.
        for (int line = 2; line >= 0; --line)
            QVERIFY(damageField(bytes, line, carteDent, 8));
    } else if (damage == QLatin1String("truncated")) {
        // Cuts the last line in half: if it starts at 2000 in a file of 3000 bytes, 2500 are kept.
        // The two lines above stay whole, so c1 and c2 come back and c3 counts as unreadable.
        bytes.truncate(layout.lineStarts[2] + (bytes.size() - layout.lineStarts[2]) / 2);
    } else if (damage == QLatin1String("random")) {
        // The seed is fixed, so the bytes are the same in each run and a failure can be repeated.
        QRandomGenerator random(56);
        for (char& b : bytes)
            b = char(random.bounded(256));
    } else if (damage == QLatin1String("longer")) {
        // One more field at the end of every line, before its line feed.
        for (int line = 2; line >= 0; --line) {
            // The offset of the line's own line feed: the last byte of the file for the last line,
            // otherwise the byte before the next line's start. Going from the last line up keeps
            // the offsets above right, although each insertion makes the file longer.
            const int end = line == 2 ? bytes.size() - 1 : layout.lineStarts[line + 1] - 1;
            QCOMPARE(bytes[end], '\n');
            bytes.insert(end, "\tAAAA");
        }
    }
    QVERIFY(writeAll(save, bytes));
    // The originals go away before the restore, so the names read back below can only be restored
    // ones.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM fiche")));

    NoticeLog answers(sql.data());
    RestoreReport report;
    // A count the restore cannot give: if it left the field alone, -7 would still be there and the
    // comparison would fail, even where 0 is expected.
    report.unreadable = -7;
    QCOMPARE(sql->restoreUtilisateurFiches(save, Paul, PaulCloud, Societe, &report), result);
    QCOMPARE(report.unreadable, unreadable);
    QSqlQuery query(TestDbServer::adminDatabase());
    QVERIFY(
        query.exec(QStringLiteral("SELECT nom FROM %1.fiche ORDER BY idFiche").arg(TestDbServer::localDatabaseName())));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    QCOMPARE(names, restored);
    if (notice.isEmpty()) {
        // Cases left out of a file that is otherwise taken raise no notice; only the return value
        // and the report tell of them.
        QVERIFY(answers.notices.isEmpty());
    } else {
        QCOMPARE(answers.notices.size(), 1);
        QCOMPARE(answers.notices.first().title, QStringLiteral("Restauration impossible"));
        QVERIFY2(answers.notices.first().text.contains(notice), qPrintable(answers.notices.first().text));
    }
}

void tst_FilesBackups::restoreLooseArchiveFiles()
{
    addCase({ { "idUser", Anne }, { "avancement", 0u } });
    // A file directly in the archive folder, not in the folder of a person as the order PDFs are.
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/11/loose.pdf"), "loose");
    QVERIFY(sql->saveUtilisateurFiches(dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne")));
    const QString save = saveOf(QStringLiteral("SavesUnit"));
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/12/Durand Paul/2024-01/p.pdf"), "p");
    QCOMPARE(sql->restoreUtilisateurFiches(save, Paul, PaulCloud, Societe), 0);
    // A loose file is not mixed in with the folders of persons: it comes back in a folder named
    // old, after its place in the backup, and what Paul already had stays.
    QCOMPARE(tree(DocumentsBaseDir() + QStringLiteral("Archives/12")),
        QStringList({ "Durand Paul/2024-01/p.pdf", "old/loose.pdf" }));
}

void tst_FilesBackups::restoreTellsWhatCameBack_data()
{
    QTest::addColumn<int>("cases");
    QTest::addColumn<bool>("archive");
    // A file in the place of the archive's person folder: the copy cannot
    // put that folder back.
    QTest::addColumn<bool>("blocked");
    // The enum class is carried as an int in the test table, hence the casts here and where the
    // report is compared.
    QTest::addColumn<int>("told"); // RestoreReport::Archive
    QTest::newRow("cases and archive") << 2 << true << false << int(RestoreReport::Archive::Restored);
    QTest::newRow("cases, archive copy fails") << 2 << true << true << int(RestoreReport::Archive::NotWhole);
    // Without any case the restore still succeeds, and the report is where it shows that the
    // archive is not whole.
    QTest::newRow("archive alone, copy fails") << 0 << true << true << int(RestoreReport::Archive::NotWhole);
    QTest::newRow("cases, no archive") << 1 << false << false << int(RestoreReport::Archive::None);
}

// The restore says what came back: the cases, and whether the archive copy
// was put back whole; for a backup of an archive alone that copy is all there
// is. What could be copied is copied.
void tst_FilesBackups::restoreTellsWhatCameBack()
{
    QFETCH(int, cases);
    QFETCH(bool, archive);
    QFETCH(bool, blocked);
    QFETCH(int, told);
    for (int i = 0; i < cases; ++i)
        addCase({ { "idUser", Anne }, { "avancement", 0u } });
    if (archive) {
        writeFile(DocumentsBaseDir() + QStringLiteral("Archives/11/Martin Anne/2024-01/a.pdf"), "a");
        // A second person, whose folder is not blocked, shows that the copy goes on past the one
        // that fails.
        writeFile(DocumentsBaseDir() + QStringLiteral("Archives/11/Dupont Luc/2024-02/d.pdf"), "d");
    }
    QVERIFY(sql->saveUtilisateurFiches(dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne")));
    const QString save = saveOf(QStringLiteral("SavesUnit"));
    QVERIFY(!save.isEmpty());
    if (blocked)
        writeFile(DocumentsBaseDir() + QStringLiteral("Archives/12/Martin Anne"), "not a folder");

    NoticeLog answers(sql.data());
    RestoreReport report;
    // The result is 0 in the blocked rows too, as it speaks of the cases; a caller that looks only
    // at it would not learn that the archive is incomplete.
    QCOMPARE(sql->restoreUtilisateurFiches(save, Paul, PaulCloud, Societe, &report), 0);
    QCOMPARE(report.cases, cases);
    QCOMPARE(report.newer, 0);
    QCOMPARE(report.unreadable, 0);
    QCOMPARE(int(report.archive), told);
    // No case is newer or unreadable here, so an archive that is not whole is enough on its own to
    // make leftOut true.
    QCOMPARE(report.leftOut(), blocked);
    QCOMPARE(PeopleFixture::localCount(QStringLiteral("fiche"), QStringLiteral("WHERE idUser = %1").arg(Paul)), cases);
    if (archive) {
        // The report gives the folder of the copy, and the copy is still there after the restore,
        // so what could not be put back can still be found in it.
        QCOMPARE(report.archiveCopy, QFileInfo(save).absolutePath() + QStringLiteral("/old"));
        QVERIFY(QFileInfo::exists(report.archiveCopy + QStringLiteral("/Martin Anne/2024-01/a.pdf")));
        // The other person's folder came back all the same.
        QVERIFY(tree(DocumentsBaseDir() + QStringLiteral("Archives/12")).contains("Dupont Luc/2024-02/d.pdf"));
    }
    QVERIFY(answers.notices.isEmpty());
}

void tst_FilesBackups::archiveWithoutACaseIsSaved_data()
{
    QTest::addColumn<bool>("everyUser");
    // Paul's local case beside Anne's archive alone, in the complete save.
    QTest::addColumn<bool>("paulHasACase");
    QTest::newRow("one user") << false << false;
    QTest::newRow("every user, another with a case") << true << true;
    QTest::newRow("every user, no case at all") << true << false;
}

// The archive (the order PDFs of archived cases, whose rows are gone) is the
// only record of those cases: a user who has one and no local case still
// gets it saved, and it comes back with the restore.
void tst_FilesBackups::archiveWithoutACaseIsSaved()
{
    QFETCH(bool, everyUser);
    QFETCH(bool, paulHasACase);
    // Anne has two cases, but neither goes into a local backup: one has a cloud id, the other has
    // avancement 3. Only her archive is left to save.
    addCase({ { "idUser", Anne }, { "avancement", 1u }, { "idCloudFiche", 3u } });
    addCase({ { "idUser", Anne }, { "avancement", 3u } });
    if (paulHasACase)
        addCase({ { "idUser", Paul }, { "avancement", 0u }, { "nom", QStringLiteral("de Paul") } });
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/11/Martin Anne/2024-01/a.pdf"), "a");
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/11/Martin Anne/2024-02/b.pdf"), "b");
    const QStringList archive = { "Martin Anne/2024-01/a.pdf", "Martin Anne/2024-02/b.pdf" };

    NoticeLog answers(sql.data());
    BackupReport report;
    QVERIFY(everyUser ? sql->saveAllUtilisateursFiches(dir(), &report)
                      : sql->saveUtilisateurFiches(
                          dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne"), &report));
    // Counts the cases written, not the users: Paul's one case if he has it, and 0 for Anne's
    // archive alone.
    QCOMPARE(report.cases, paulHasACase ? 1 : 0);
    QCOMPARE(report.archives, QStringList({ "Anne Martin" }));
    QVERIFY(report.archivesMissed.isEmpty());
    QVERIFY(report.usersMissed.isEmpty());
    QVERIFY(!report.nothingToSave);
    // A user with only an archive is listed among the saved ones too. Reports name people first
    // name first, while the folders of a complete save put the last name first.
    QCOMPARE(
        report.users, paulHasACase ? QStringList({ "Anne Martin", "Paul Durand" }) : QStringList({ "Anne Martin" }));

    QString save;
    if (everyUser) {
        const QStringList roots
            = QDir(dir() + QStringLiteral("Saves/Complete")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(roots.size(), 1);
        const QString root = dir() + QStringLiteral("Saves/Complete/") + roots.first() + QLatin1Char('/');
        // The file is expected even though Anne has no case to put in it, because a restore is
        // started from the file and finds the archive copy beside it.
        QStringList expected = { "Martin Anne/Martin Anne.user-NORVA", "Martin Anne/old/" + archive.at(0),
            "Martin Anne/old/" + archive.at(1) };
        // Put at the front because the list is sorted and D comes before M. Paul has no archive,
        // so there is no old folder of his.
        if (paulHasACase)
            expected.prepend(QStringLiteral("Durand Paul/Durand Paul.user-NORVA"));
        // Claire has neither a case nor an archive: nothing of hers.
        QCOMPARE(tree(root), expected);
        QCOMPARE(answers.openedUrls, QList<QUrl>({ QUrl::fromLocalFile(root) }));
        save = root + QStringLiteral("Martin Anne/Martin Anne.user-NORVA");
    } else {
        save = saveOf(QStringLiteral("SavesUnit"));
        QCOMPARE(QFileInfo(save).fileName(), QStringLiteral("save.user-NORVA"));
        QCOMPARE(tree(QFileInfo(save).absolutePath()),
            QStringList({ "old/" + archive.at(0), "old/" + archive.at(1) }) << "save.user-NORVA");
    }
    // The server writes its files through an exchange folder, and the save must leave nothing
    // behind in it.
    QVERIFY(exchangeEmpty());

    // The restore takes the archive back, and no case.
    const QString before = tableChecksum(QStringLiteral("fiche"));
    RestoreReport restored;
    restored.unreadable = -7;
    // Claire had neither case nor archive before, so what is found under Archives/0 afterwards
    // comes from this restore.
    QCOMPARE(sql->restoreUtilisateurFiches(save, Claire, 0, Societe, &restored), 0);
    QCOMPARE(restored.unreadable, 0);
    QCOMPARE(restored.cases, 0);
    QVERIFY(restored.archive == RestoreReport::Archive::Restored);
    // No case is added for any user, which a count of Claire's cases alone would not show.
    QCOMPARE(tableChecksum(QStringLiteral("fiche")), before);
    QCOMPARE(tree(DocumentsBaseDir() + QStringLiteral("Archives/0")), archive);
    QVERIFY(answers.notices.isEmpty());
}

void tst_FilesBackups::archiveNotCopiedIsReported_data()
{
    QTest::addColumn<bool>("everyUser");
    QTest::newRow("one user") << false;
    QTest::newRow("every user") << true;
}

// An archive that cannot be copied whole (here a link to a PDF that is gone)
// is named as not saved; the cases and the rest are saved all the same.
void tst_FilesBackups::archiveNotCopiedIsReported()
{
    QFETCH(bool, everyUser);
    addCase({ { "idUser", Anne }, { "avancement", 0u } });
    addCase({ { "idUser", Paul }, { "avancement", 0u } });
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/11/Martin Anne/2024-01/a.pdf"), "a");
    // The target is never created, so the link is listed among the files of the archive but cannot
    // be read.
    QVERIFY(QFile::link(dir() + QStringLiteral("gone.pdf"),
        DocumentsBaseDir() + QStringLiteral("Archives/11/Martin Anne/2024-01/b.pdf")));
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/12/Durand Paul/2024-01/p.pdf"), "p");

    NoticeLog answers(sql.data());
    BackupReport report;
    // The save returns true although the archive is not whole; the report has to be read to learn
    // what is missing.
    QVERIFY(everyUser ? sql->saveAllUtilisateursFiches(dir(), &report)
                      : sql->saveUtilisateurFiches(
                          dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne"), &report));
    QCOMPARE(report.cases, everyUser ? 2 : 1);
    QCOMPARE(report.archivesMissed, QStringList({ "Anne Martin" }));
    // Paul is in the report only when every user is saved. His archive is whole, so Anne's failure
    // does not keep it from being listed as saved.
    QCOMPARE(report.archives, everyUser ? QStringList({ "Paul Durand" }) : QStringList());
    QVERIFY(report.usersMissed.isEmpty());
    QVERIFY(report.leftOut());
    // The complete save opens its folder only when everything is in it.
    QVERIFY(answers.openedUrls.isEmpty());
    const QStringList files = filesBelow(dir(), QStringLiteral(".user-NORVA"));
    QCOMPARE(files.size(), everyUser ? 2 : 1);
    // What could be copied of the archive is in the backup.
    const QStringList copies = filesBelow(dir(), QStringLiteral("a.pdf"));
    // The search covers the whole temporary folder, and the original lies under the documents
    // folder, so the one file found is the copy.
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.first().endsWith(QStringLiteral("/old/Martin Anne/2024-01/a.pdf")));
}

void tst_FilesBackups::saveWithoutACaseWritesNothing_data()
{
    QTest::addColumn<bool>("everyUser");
    QTest::newRow("one user") << false;
    QTest::newRow("every user") << true;
}

// No local case and no archive to save (only cases on the cloud or finished,
// an archive folder with nothing in it): the save says so and writes nothing,
// not an empty file that no restore would take.
void tst_FilesBackups::saveWithoutACaseWritesNothing()
{
    QFETCH(bool, everyUser);
    // Each case is left out for a reason: the first and the third have a cloud id, the second has
    // avancement 3. Paul's shows that avancement 0 is not enough when the case is on the cloud.
    addCase({ { "idUser", Anne }, { "avancement", 1u }, { "idCloudFiche", 3u } });
    addCase({ { "idUser", Anne }, { "avancement", 3u } });
    addCase({ { "idUser", Paul }, { "avancement", 0u }, { "idCloudFiche", 4u } });
    // Folders down to the month but no file, so the archive exists and still has nothing to save.
    QVERIFY(QDir().mkpath(DocumentsBaseDir() + QStringLiteral("Archives/11/Martin Anne/2024-01")));
    NoticeLog answers(sql.data());
    BackupReport report;
    const bool saved = everyUser
        ? sql->saveAllUtilisateursFiches(dir(), &report)
        : sql->saveUtilisateurFiches(dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne"), &report);
    QVERIFY(!saved);
    QVERIFY(report.nothingToSave);
    QVERIFY(report.users.isEmpty());
    // Not even the outer folders SavesUnit or Saves may appear, so the save has to find out that
    // it has nothing to write before it makes them.
    QCOMPARE(QDir(dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(answers.openedUrls.isEmpty());
    QVERIFY(exchangeEmpty());
}

void tst_FilesBackups::fileWithoutCasesRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // What lies in "old" beside the file: "archive" a PDF, "empty" nothing, "none" no folder.
    QTest::addColumn<QString>("copy");
    QTest::newRow("0 bytes, no archive copy") << QByteArray() << "none";
    QTest::newRow("0 bytes, an empty archive copy") << QByteArray() << "empty";
    // This row and those below have a real archive copy beside the file and are refused all the
    // same, because the file is not of 0 bytes. A single stray byte that belongs to no case is
    // taken as damage, not as a save of an archive alone.
    QTest::newRow("a line feed") << QByteArray("\n") << "archive";
    QTest::newRow("blank lines") << QByteArray("\n\n\n") << "archive";
    QTest::newRow("blanks") << QByteArray("   ") << "archive";
    QTest::newRow("tabs") << QByteArray("\t\t\t\n") << "archive";
    QTest::newRow("carriage return") << QByteArray("\r\n") << "archive";
}

// A file holding no case, and no archive copy beside it that a save of an
// archive alone writes, restores nothing: it is refused as damaged, not
// reported restored; an archive copy beside it stays where it is.
void tst_FilesBackups::fileWithoutCasesRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, copy);
    // A backup's layout: the file, and the archive copy in "old" beside it.
    const QString save = dir() + QStringLiteral("SavesUnit/Anne Martin 2026.01.05 9-30/save.user-NORVA");
    writeFile(save, bytes);
    if (copy == QLatin1String("archive"))
        writeFile(QFileInfo(save).absolutePath() + QStringLiteral("/old/Martin Anne/2024-01/a.pdf"), "a");
    else if (copy == QLatin1String("empty"))
        QVERIFY(QDir().mkpath(QFileInfo(save).absolutePath() + QStringLiteral("/old")));

    const QString before = tableChecksum(QStringLiteral("fiche"));
    NoticeLog answers(sql.data());
    RestoreReport report;
    report.unreadable = -7;
    QCOMPARE(sql->restoreUtilisateurFiches(save, Paul, PaulCloud, Societe, &report), -1);
    // The refusal resets the count from the -7 set above, so a caller never reads an old value
    // from its report.
    QCOMPARE(report.unreadable, 0);
    QCOMPARE(tableChecksum(QStringLiteral("fiche")), before);
    // The archive copy of the refused backup was not put into Paul's folder.
    QVERIFY(!QFileInfo::exists(DocumentsBaseDir() + QStringLiteral("Archives/12")));
    QCOMPARE(answers.notices.size(), 1);
    QCOMPARE(answers.notices.first().title, QStringLiteral("Restauration impossible"));
    QCOMPARE(answers.notices.first().kind, Notice::Kind::Error);
    QVERIFY2(answers.notices.first().text.contains(QStringLiteral("le fichier est endommagé")),
        qPrintable(answers.notices.first().text));
}

// Backups and contact files are the program's own: whatever the umask, their
// folders and files are the account's alone; nothing stays in the server's
// exchange folder.
void tst_FilesBackups::backupsAndContactsAreOwnerOnly()
{
    addCase({ { "idUser", Anne }, { "avancement", 0u } });
    QVERIFY(PeopleFixture::addLocalContact(5, Anne, 2, QStringLiteral("Labo Alpha")));
    writeFile(DocumentsBaseDir() + QStringLiteral("Archives/11/Martin Anne/2024-01/a.pdf"), "a");
    {
        // This umask alone would leave new files at 0644 and folders at 0755, readable by others,
        // so the 0600 and 0700 checked below must come from the program. It holds for the saves
        // only and ends with the block.
        const ScopedUmask umask(022);
        QVERIFY(sql->saveUtilisateurFiches(dir(), Anne, AnneCloud, QStringLiteral("Martin"), QStringLiteral("Anne")));
        QVERIFY(sql->saveAllUtilisateursFiches(dir()));
        QVERIFY(sql->saveUtilisateurContacts(dir(), Anne, QStringLiteral("Martin"), QStringLiteral("Anne")));
    }
    const QString unit = saveOf(QStringLiteral("SavesUnit"));
    const QString unitDir = QFileInfo(unit).absolutePath();
    const QStringList complete = filesBelow(dir() + QStringLiteral("Saves"), QStringLiteral(".user-NORVA"));
    const QStringList contacts = filesBelow(dir() + QStringLiteral("Contacts"), QStringLiteral(".contacts-NORVA"));
    QCOMPARE(complete.size(), 1); // Anne's alone: Paul and Claire have no case
    QCOMPARE(contacts.size(), 1);
    QStringList files = complete + contacts;
    files << unit;
    for (const QString& file : qAsConst(files))
        QVERIFY2(modeOf(file) == 0600, qPrintable(file));
    // The outer folders are checked along with the inner ones: they hold the names of the users,
    // and the save makes them too.
    QStringList folders = { dir() + QStringLiteral("SavesUnit"), unitDir, unitDir + QStringLiteral("/old"),
        dir() + QStringLiteral("Saves"), dir() + QStringLiteral("Saves/Complete"), dir() + QStringLiteral("Contacts") };
    // Adds two levels for each file of the complete save: the user's folder, and above it the
    // folder of that save.
    for (const QString& file : qAsConst(complete))
        folders << QFileInfo(file).absolutePath() << QFileInfo(QFileInfo(file).absolutePath()).absolutePath();
    for (const QString& folder : qAsConst(folders))
        QVERIFY2(modeOf(folder) == 0700, qPrintable(folder));
    QVERIFY(exchangeEmpty());

    // They read back as before.
    QCOMPARE(sql->restoreUtilisateurFiches(unit, Claire, 0, Societe), 0);
    QCOMPARE(sql->restoreUtilisateurContacts(contacts.first(), Claire), SQL_tools::ContactsRestored);
    QCOMPARE(contactsOf(Claire).size(), 1);
    QVERIFY(exchangeEmpty());
}

QTEST_MAIN(tst_FilesBackups)
#include "tst_files_backups.moc"
