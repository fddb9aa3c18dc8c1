/*
 * Takes stored cases through an export to a case file and an import back, against a real database
 * server, and checks what arrives and what stays untouched. A test normally inserts a case of Anne
 * with addCase, has sql write it with exportFiche, and gives the file to importFiche under Paul's
 * ids. Results are read back over the administrator connection, so the code under test does not
 * vouch for itself. The tests share one temporary folder, while database, users and file key are
 * set up anew before each run. Refused imports are judged by the table checksum, the list of ids
 * and the notices raised.
 */
#include "store/exportnames.h"
#include "store/sql_tools.h"
#include "tests/store/storefixture.h"
#include "tests/store/tst_files_fixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/noticelog.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testhome.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace FilesFixture;

namespace
{

constexpr uint Anne = 1; // owner of the exported cases, cloud user 11
constexpr uint Paul = 2; // the importer, cloud user 12 of company 7
constexpr uint PaulCloud = 12;
constexpr uint PaulSociete = 7;
const QString PaulSocieteName = QStringLiteral("Cabinet Paul");

// The ids inserted here must stay equal to Anne, Paul and PaulCloud above, since the exports and
// imports pass those constants while the rows come from this literal.
bool addUsers()
{
    return TestDbServer::execLocal(
        QStringLiteral("INSERT INTO utilisateur (idUtilisateur, nom, prenom, idCloud) VALUES (1, 'Martin', 'Anne', "
                       "11), (2, 'Durand', 'Paul', 12)"));
}

// What an import of `original` as a case of Paul must give, id aside.
FicheRecord expectedImport(FicheRecord original, bool asSent)
{
    // An export as itself drops the recipient: the fixture's user 21, "Labo Alpha" and company 2
    // become 0, empty and 0. An export as sent keeps all three.
    if (!asSent) {
        original.idCloudUser2 = 0;
        original.nom_societe2.clear();
        original.idCloudSociete2 = 0;
    } else {
        // Must come before the test of send below: a case in preparation (send 0) exported as sent
        // becomes 2 here and so takes the branch of sent cases.
        original.send = 2;
    }
    // Send 0 exported as itself gives cloud id 0 and "Cabinet Paul" as the first company. Send 1
    // exported as itself, or send 0 exported as sent, keeps "Cabinet Martin" and gets the fixed
    // cloud id below, whatever id the original had.
    if (original.send == 0) {
        original.idCloudFiche = 0;
        original.nom_societe1 = PaulSocieteName;
    } else {
        original.idCloudFiche = 4294967294u;
    }
    original.idUser = Paul;
    original.idCloudUser1 = PaulCloud;
    original.idCloudSociete = PaulSociete;
    // Progress starts over for the importer; the fixture's 4 must not travel.
    original.avancement = 0;
    return original;
}

} // namespace

// A case written to a case file by the database server and read back.
class tst_FilesCases : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs without a server.
    void initTestCase() { QVERIFY(TestDbServer::start()); }
    // Qt Test calls init and cleanup around every data row, not just around every function, so the
    // rows of one test never see each other's cases.
    void init()
    {
        setFileKey(QString());
        QVERIFY(freshLocal(sql));
        QVERIFY(addUsers());
        // Fixture cases have version 2.5, so a running version with major number 2 lets them be
        // imported. versionCheck replaces this value after its export.
        sql->setVersion(2.9f);
        // The folder lives as long as the test object and is not emptied between tests, so each
        // test needs file or folder names of its own in it.
        QVERIFY(folder.isValid());
    }
    void cleanup()
    {
        // The key is kept in QSettings, outside the database and the test object. cleanup also
        // runs after a failed test, so a key set by one row does not reach the next.
        setFileKey(QString());
        sql.reset();
    }

    void cleanedNames_data();
    void cleanedNames();
    void roundTrip_data();
    void roundTrip();
    void fileNameAndOneLine();
    void secondExportInTheSameMinute();
    void caseWithoutVersionOrOfAnotherUser_data();
    void caseWithoutVersionOrOfAnotherUser();
    void pathWithQuotes();
    void versionCheck_data();
    void versionCheck();
    void refusedFileChangesNothing_data();
    void refusedFileChangesNothing();
    void otherSessionModes();
    void keyNeverInTheLog();
    void patientFile();
    void exportFollowsTheUmask_data();
    void exportFollowsTheUmask();
    void importOfAFileOutsideTheExchange();

private:
    // Exports case idFiche of Anne into a fresh folder and returns the file.
    QString exportOne(uint idFiche, bool asSent, const QString& name = QStringLiteral("Martin Anne"));
    // With showMessages false a refusal must raise no notice; the return value is then the only
    // sign of it.
    bool importAsPaul(const QString& path, bool showMessages = true)
    {
        return sql->importFiche(PaulSociete, Paul, PaulCloud, PaulSocieteName, path, showMessages);
    }

    // Filled by freshLocal in init and dropped in cleanup, so session settings a test leaves
    // behind end with it.
    QScopedPointer<SQL_tools> sql;
    QTemporaryDir folder;
    // Never reset, because the folder outlives each test: the exports go to export1, export2 and
    // so on, and exportOne never finds files of an earlier call.
    int exports = 0;
};

QString tst_FilesCases::exportOne(uint idFiche, bool asSent, const QString& name)
{
    const QString dir = folder.filePath(QStringLiteral("export%1").arg(++exports));
    if (!sql->exportFiche(dir, Anne, idFiche, asSent, name))
        return QString();
    const QStringList files = filesBelow(dir, QStringLiteral(".file-user-NORVA"));
    // Anything but exactly one file counts as failure. Callers test for the empty string, which
    // also stands for a refused export.
    return files.size() == 1 ? files.first() : QString();
}

void tst_FilesCases::cleanedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("accents fall off") << QString::fromUtf8("H\xc3\xa9l\xc3\xa8ne No\xc3\xabl") << "Helene Noel";
    // Only the digit and the punctuation go; the space before the 2 stays, hence the trailing
    // space in the expected name.
    QTest::newRow("digits and punctuation go") << "O'Brien-Smith 2"
                                               << "OBrienSmith ";
    // The u with umlaut breaks down into a base letter and a mark, so the u survives. The sharp s
    // has no such base letter and disappears whole.
    QTest::newRow("umlaut and hyphen") << QString::fromUtf8("M\xc3\xbcller-Gro\xc3\x9f") << "MullerGro";
    // Removing digits and punctuation leaves a lone space here, and that must count as no name,
    // just like the empty text below.
    QTest::newRow("only digits") << "1234 !"
                                 << "Patient inconnu";
    QTest::newRow("empty") << ""
                           << "Patient inconnu";
    // With dots and slashes gone, a patient name cannot lead the export into another folder.
    QTest::newRow("path characters") << "../x/y"
                                     << "xy";
}

void tst_FilesCases::cleanedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, cleaned);
    QCOMPARE(kvCleanExportName(name, QStringLiteral("Patient inconnu")), cleaned);
}

void tst_FilesCases::roundTrip_data()
{
    QTest::addColumn<uint>("send");
    QTest::addColumn<bool>("asSent");
    QTest::newRow("case in preparation, as itself") << 0u << false;
    QTest::newRow("case in preparation, as sent") << 0u << true;
    QTest::newRow("sent case, as itself") << 1u << false;
}

void tst_FilesCases::roundTrip()
{
    QFETCH(uint, send);
    QFETCH(bool, asSent);
    const uint id = addCase({ { "send", send } });
    QVERIFY(id);
    // A character beyond the three-byte range, written as bytes (the client connections are three-byte).
    QVERIFY(TestDbServer::execLocal(
        QStringLiteral("UPDATE fiche SET note_realisation = CONCAT('smile ', _utf8mb4 X'F09F9880') WHERE idFiche = %1")
            .arg(id)));
    // Read after the update above, so the four-byte character is part of the comparison.
    const FicheRecord original = ficheById(id);
    QVERIFY(!original.isNull());
    // Checks the fixture itself: had the insert lost the quote or the backslash, original and
    // import would still agree and the test would prove nothing.
    QCOMPARE(original.nom, QString::fromUtf8("O'Brien-Zo\xc3\xab \\2"));

    const QString file = exportOne(id, asSent);
    QVERIFY(!file.isEmpty());
    NoticeLog answers(sql.data());
    QVERIFY(importAsPaul(file));
    QCOMPARE(answers.notices.size(), 0);

    const QVector<uint> ids = ficheIds();
    QCOMPARE(ids.size(), 2);
    // ficheIds sorts ascending, so the last id is the case just inserted.
    FicheRecord imported = ficheById(ids.last());
    QVERIFY(imported.idFiche != id);
    FicheRecord expected = expectedImport(original, asSent);
    // The database gives the new id, so it is taken over before the whole records are compared.
    expected.idFiche = imported.idFiche;
    // These fields are compared one by one first so that a failure names the field; the comparison
    // of whole records only tells that something differs.
    QCOMPARE(imported.carte_dent, original.carte_dent);
    QCOMPARE(imported.typeContour, original.typeContour);
    QCOMPARE(imported.contexte3, original.contexte3);
    QCOMPARE(imported.nom, original.nom);
    QCOMPARE(imported.note_commande, original.note_commande);
    QVERIFY(imported == expected);
    // Read as hex so that the character does not have to pass through a three-byte connection:
    // 736D696C6520 is "smile " and F09F9880 the four bytes added above.
    QCOMPARE(ficheValue(QStringLiteral("HEX(note_realisation)"), imported.idFiche).toString(),
        QStringLiteral("736D696C6520F09F9880"));
    // NULL columns stay NULL.
    QCOMPARE(ficheValue(QStringLiteral("photo_prothese IS NULL AND dateDeliver IS NULL AND contexte2 IS NULL"),
                 imported.idFiche)
                 .toInt(),
        1);
    // The original is untouched.
    QVERIFY(ficheById(id) == original);
}

void tst_FilesCases::fileNameAndOneLine()
{
    const uint id = addCase();
    const QString dir = folder.filePath(QStringLiteral("names"));
    // The file name holds the minute of the export. The clock may move on during the call, so the
    // texts taken before and after are both accepted.
    const QString before = kvExportDateText();
    // This name has no letters, so the file must carry the fallback name, followed by the case id
    // and the time.
    QVERIFY(sql->exportFiche(dir, Anne, id, false, QStringLiteral("12 / 34")));
    const QString after = kvExportDateText();
    const QStringList files = filesBelow(dir, QStringLiteral(".file-user-NORVA"));
    QCOMPARE(files.size(), 1);
    const QString name = QFileInfo(files.first()).fileName();
    QVERIFY2(name == QStringLiteral("Patient inconnu %1 %2.file-user-NORVA").arg(id).arg(before)
            || name == QStringLiteral("Patient inconnu %1 %2.file-user-NORVA").arg(id).arg(after),
        qPrintable(name));
    // The hour may have one digit and a hyphen stands in for the colon, as in "2024.02.03 4-05".
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2} \\d{1,2}-\\d{2}$")).match(before).hasMatch());
    // Nothing in the clear.
    const QByteArray bytes = readAll(files.first());
    // The closing line feed belongs to the format; other tests cut or replace exactly this last
    // byte to damage a file.
    QVERIFY(bytes.endsWith('\n'));
    QVERIFY(!bytes.contains("Cabinet Martin"));
    QVERIFY(!bytes.contains("Dent naturelle"));
}

void tst_FilesCases::secondExportInTheSameMinute()
{
    const uint id = addCase();
    const QString dir = folder.filePath(QStringLiteral("twice"));
    NoticeLog answers(sql.data());
    QVERIFY(sql->exportFiche(dir, Anne, id, false, QStringLiteral("Martin")));
    // Same case, name and folder, so within one minute the plain file name would be the same, and
    // INTO OUTFILE refuses an existing file. The second export must still succeed and leave the
    // first file alone. If the minute changes in between, the test holds as well.
    QVERIFY(sql->exportFiche(dir, Anne, id, false, QStringLiteral("Martin")));
    const QStringList files = filesBelow(dir, QStringLiteral(".file-user-NORVA"));
    QCOMPARE(files.size(), 2);
    QCOMPARE(answers.notices.size(), 0);
    // Both files hold the case.
    for (const QString& file : files)
        QVERIFY(importAsPaul(file));
    // The original plus two imports: importing the same case again adds another case and is not
    // refused as a duplicate.
    QCOMPARE(ficheIds().size(), 3);
}

void tst_FilesCases::caseWithoutVersionOrOfAnotherUser_data()
{
    QTest::addColumn<QVariantMap>("columns");
    // The null value overrides the fixture's 2.5, so the column is stored as NULL.
    QTest::newRow("no version") << QVariantMap { { "version", QVariant() } };
    QTest::newRow("another user's case") << QVariantMap { { "idUser", Paul } };
}

void tst_FilesCases::caseWithoutVersionOrOfAnotherUser()
{
    QFETCH(QVariantMap, columns);
    const uint id = addCase(columns);
    const QString dir = folder.filePath(QStringLiteral("nothing ") + QTest::currentDataTag());
    // Finding no matching row is not an error: the export reports success and leaves an empty
    // file, which the import later refuses as holding no case.
    QVERIFY(sql->exportFiche(dir, Anne, id, false, QStringLiteral("Martin")));
    const QStringList files = filesBelow(dir, QStringLiteral(".file-user-NORVA"));
    QCOMPARE(files.size(), 1);
    // readAll also returns nothing for a file it cannot open, so the count above is what proves
    // that the file exists.
    QCOMPARE(readAll(files.first()), QByteArray());
}

void tst_FilesCases::pathWithQuotes()
{
    const uint id = addCase();
    // Quotes, a backslash, a semicolon and accents: the path is a literal of the statement.
    const QString dir = folder.filePath(QString::fromUtf8("l'export \"d\xc3\xa9j\xc3\xa0\" \\ ; --x"));
    NoticeLog answers(sql.data());
    QVERIFY(sql->exportFiche(dir, Anne, id, true, QStringLiteral("Martin")));
    const QStringList files = filesBelow(dir, QStringLiteral(".file-user-NORVA"));
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().startsWith(dir + QLatin1Char('/')));
    QVERIFY(importAsPaul(files.first()));
    QCOMPARE(ficheIds().size(), 2);
}

void tst_FilesCases::versionCheck_data()
{
    // Only the whole parts are compared. Case 3.2 against 2.9 gives 3 > 2 and is refused; case 2.9
    // against 2.1 gives 2 against 2 and is accepted although its full version is higher. A running
    // version of -1 is below even 1, so it refuses too.
    QTest::addColumn<double>("caseVersion");
    QTest::addColumn<float>("running");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");
    QTest::newRow("newer major refused") << 3.2 << 2.9f << false
                                         << "Impossible d'importer la fiche car sa version (3) est supérieure à celle "
                                            "du logiciel (2). Veuillez mettre à jour votre logiciel.";
    QTest::newRow("same major accepted") << 2.9 << 2.1f << true << "";
    QTest::newRow("older accepted") << 1.5 << 2.1f << true << "";
    QTest::newRow("running version not set") << 1.2 << -1.0f << false
                                             << "Impossible d'importer la fiche car sa version (1) est supérieure à "
                                                "celle du logiciel (-1). Veuillez mettre à jour votre logiciel.";
}

void tst_FilesCases::versionCheck()
{
    QFETCH(double, caseVersion);
    QFETCH(float, running);
    QFETCH(bool, accepted);
    QFETCH(QString, text);
    const uint id = addCase({ { "version", caseVersion } });
    const QString file = exportOne(id, false);
    QVERIFY(!file.isEmpty());
    // Set after the export, so that only the import sees the version of this row.
    sql->setVersion(running);
    const QString before = tableChecksum(QStringLiteral("fiche"));
    NoticeLog answers(sql.data());
    QCOMPARE(importAsPaul(file), accepted);
    if (accepted) {
        QCOMPARE(ficheIds().size(), 2);
        QCOMPARE(answers.notices.size(), 0);
    } else {
        QCOMPARE(tableChecksum(QStringLiteral("fiche")), before);
        QCOMPARE(answers.notices.size(), 1);
        QCOMPARE(answers.notices.first().title, QStringLiteral("Import impossible"));
        QCOMPARE(answers.notices.first().text, text);
    }
}

void tst_FilesCases::refusedFileChangesNothing_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("text");
    const QString unreadable
        = QStringLiteral("Le fichier n'a pas pu être lu ou n'est pas un fichier de fiche. Import impossible.");
    const QString otherKey
        = QStringLiteral("Le fichier est endommagé ou a été créé avec une autre clé. Import impossible.");
    QTest::newRow("empty file") << "empty"
                                << "Le fichier ne contient aucune fiche. Import impossible.";
    QTest::newRow("two cases") << "twice"
                               << "Le fichier contient plusieurs fiches. Import impossible.";
    QTest::newRow("truncated in a field") << "truncated" << unreadable;
    // The line feed and the five bytes before it are cut and a line feed is put back. The line is
    // still properly ended, so the damage has to be noticed in the content of the last field,
    // hence a different message from the truncated file.
    QTest::newRow("last field cut short") << "shortened" << otherKey;
    QTest::newRow("written under another key") << "key" << otherKey;
    QTest::newRow("not a case file") << "text" << unreadable;
    QTest::newRow("missing file") << "missing" << unreadable;
    QTest::newRow("damaged spectral block") << "block"
                                            << "La fiche est corrompue. Import impossible.";
    QTest::newRow("spectral block of the wrong size") << "size"
                                                      << "La fiche est corrompue. Import impossible.";
}

void tst_FilesCases::refusedFileChangesNothing()
{
    QFETCH(QString, damage);
    QFETCH(QString, text);
    // Two kinds of damage are put into the case before the export, so the file itself is well
    // formed and only its spectral block is bad. The "size" block decompresses properly and holds
    // no zeros, but is 12 bytes short, so nothing but its length can give it away.
    QVariantMap columns;
    if (damage == QLatin1String("block"))
        columns["carte_dent"] = spectralBlock(true);
    else if (damage == QLatin1String("size"))
        columns["carte_dent"] = qCompress(QByteArray(SpectralBlockBytes - 12, '\x05'));
    const uint id = addCase(columns);
    // Another case already stored, the latest insert of the connection.
    const uint other = sql->addFiche({ 0, 0, 0, int(Paul), 7, 0, 0, 0, 12, 0 },
        { QStringLiteral("Cabinet Paul"), QStringLiteral("Autre"), QString(), QString(), QString(), QString() },
        { QByteArray("photo"), spectralBlock() }, QDateTime(), QByteArray("calibration"));
    // An import that cleaned up after itself by the connection's last insert id would delete this
    // case; the comparison of ids below would show it.
    QVERIFY(other);

    QString file = exportOne(id, false);
    QVERIFY(!file.isEmpty());
    const QByteArray bytes = readAll(file);
    // All rows use this path. Writing truncates what an earlier row left, and the "missing" row
    // removes it.
    const QString damaged = folder.filePath(QStringLiteral("damaged.file-user-NORVA"));
    if (damage == QLatin1String("empty"))
        QVERIFY(writeAll(damaged, QByteArray()));
    else if (damage == QLatin1String("twice"))
        QVERIFY(writeAll(damaged, bytes + bytes));
    else if (damage == QLatin1String("truncated"))
        QVERIFY(writeAll(damaged, bytes.left(bytes.size() / 2)));
    else if (damage == QLatin1String("shortened"))
        QVERIFY(writeAll(damaged, bytes.left(bytes.size() - 6) + '\n'));
    else if (damage == QLatin1String("text"))
        QVERIFY(writeAll(damaged, QByteArray("nom\tprenom\nDupont\tJean\n")));
    else if (damage == QLatin1String("missing"))
        QFile::remove(damaged);
    else
        QVERIFY(writeAll(damaged, bytes));
    // Changed only after the export, so the file is intact and just the key differs between
    // writing and reading.
    if (damage == QLatin1String("key"))
        setFileKey(QStringLiteral("Autre"));

    const QString before = tableChecksum(QStringLiteral("fiche"));
    const QVector<uint> idsBefore = ficheIds();
    NoticeLog answers(sql.data());
    QVERIFY(!importAsPaul(damaged));
    QCOMPARE(tableChecksum(QStringLiteral("fiche")), before);
    QCOMPARE(ficheIds(), idsBefore);
    QCOMPARE(answers.notices.size(), 1);
    QCOMPARE(answers.notices.first().title, QStringLiteral("Import impossible"));
    QCOMPARE(answers.notices.first().text, text);

    // Without messages the refusal is silent, and still changes nothing.
    QVERIFY(!importAsPaul(damaged, false));
    QCOMPARE(answers.notices.size(), 1);
    QCOMPARE(tableChecksum(QStringLiteral("fiche")), before);
    // The connection is left clean: the file as written still imports, unless its case is damaged.
    setFileKey(QString());
    // In these two rows the bad block is in the exported file too, so even the unaltered file is
    // refused. In the "key" row the same file imports again once the key is back.
    const bool sound = damage != QLatin1String("block") && damage != QLatin1String("size");
    QCOMPARE(importAsPaul(file), sound);
    QCOMPARE(ficheIds().size(), idsBefore.size() + (sound ? 1 : 0));
}

void tst_FilesCases::otherSessionModes()
{
    // Outside strict mode a missing or extra field only warns; with NO_BACKSLASH_ESCAPES a
    // backslash in a literal is itself.
    QSqlQuery mode(sql->localDatabase());
    // The assignment replaces the whole list of modes, so this one statement also turns strict
    // mode off. It runs on the connection that sql uses, since the mode belongs to the session.
    QVERIFY(mode.exec(QStringLiteral("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'")));
    const uint id = addCase();
    const QString dir = folder.filePath(QStringLiteral("a\\'b\\"));
    NoticeLog answers(sql.data());
    QVERIFY(sql->exportFiche(dir, Anne, id, false, QStringLiteral("Martin")));
    // value(0) gives an empty string when no file was written, so the next check fails instead of
    // reading past the list.
    const QString file = filesBelow(dir, QStringLiteral(".file-user-NORVA")).value(0);
    QVERIFY(file.startsWith(dir + QLatin1Char('/')));
    const QByteArray bytes = readAll(file);
    const QString before = tableChecksum(QStringLiteral("fiche"));
    const QString damaged = folder.filePath(QStringLiteral("modes.file-user-NORVA"));
    // The first content stops after a third of the line, so fields are missing. The second swaps
    // the final line feed for a tab, an x and a line feed, which adds one field too many.
    for (const QByteArray& content : { bytes.left(bytes.size() / 3), bytes.left(bytes.size() - 1) + "\tx\n" }) {
        QFile::remove(damaged);
        QVERIFY(writeAll(damaged, content));
        QVERIFY(!importAsPaul(damaged, false));
        QCOMPARE(tableChecksum(QStringLiteral("fiche")), before);
    }
    QVERIFY(importAsPaul(file));
    QCOMPARE(ficheIds().size(), 2);
    // The session is left as it was found.
    QVERIFY(mode.exec(QStringLiteral("SELECT @@SESSION.sql_mode, @kv_file_key IS NULL")));
    QVERIFY(mode.next());
    QCOMPARE(mode.value(0).toString(), QStringLiteral("NO_BACKSLASH_ESCAPES"));
    QCOMPARE(mode.value(1).toInt(), 1);
    QVERIFY(mode.exec(QStringLiteral("SET SESSION sql_mode = DEFAULT")));
}

void tst_FilesCases::keyNeverInTheLog()
{
    // An unusual text, so that finding it in a log line can only mean the key itself was written.
    const QString key = QStringLiteral("Zq7#k");
    setFileKey(key);
    const uint id = addCase();
    NoticeLog answers(sql.data());
    LogCapture log;
    // The table is away for a moment, and a line lacks fields: both
    // statements fail and are logged.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("RENAME TABLE fiche TO fiche_away")));
    // The result is only kept here and checked after the table has its name back: a failing
    // QVERIFY leaves the function at once and would leave the table renamed.
    const bool exported
        = sql->exportFiche(folder.filePath(QStringLiteral("key")), Anne, id, false, QStringLiteral("x"));
    QVERIFY(TestDbServer::execLocal(QStringLiteral("RENAME TABLE fiche_away TO fiche")));
    QVERIFY(!exported);
    const QString shortLine = folder.filePath(QStringLiteral("short.file-user-NORVA"));
    // One line with a single field, far fewer than the table's columns, so LOAD DATA fails.
    QVERIFY(writeAll(shortLine, "x\n"));
    QVERIFY(!importAsPaul(shortLine, false));
    // Both failures must really have been logged; otherwise the loop below would pass for want of
    // lines to look at.
    QVERIFY(log.count(QStringLiteral("INTO OUTFILE")) >= 1);
    QVERIFY(log.count(QStringLiteral("LOAD DATA")) >= 1);
    for (const QString& line : log.messages())
        QVERIFY2(!line.contains(key), qPrintable(line));
}

void tst_FilesCases::patientFile()
{
    NoticeLog answers(sql.data());
    const uint received = addCase({ { "idCloudFiche", 501u }, { "send", 1u }, { "avancement", 1u } });
    // A second case with the same cloud id. An export choosing by cloud id alone would write two
    // lines, and the import refuses a file with several cases.
    addCase({ { "idCloudFiche", 501u }, { "nom", QStringLiteral("Autre copie") } });
    // Neither zip nor work exists yet, so the export has to create the folders on the way.
    const QString path = folder.filePath(QStringLiteral("zip/work/patientFile.file-user-NORVA"));
    QVERIFY(sql->exportPatientFile(path, received, 501, QStringLiteral("Anonyme"), QStringLiteral("A.")));
    // One line: the import takes a file of exactly one case.
    QVERIFY(importAsPaul(path));
    const FicheRecord imported = ficheById(ficheIds().last());
    QCOMPARE(imported.nom, QStringLiteral("Anonyme"));
    QCOMPARE(imported.prenom, QStringLiteral("A."));
    // The recipient stays, as in an export as sent, while the names are replaced by those given to
    // the call. The cloud id 501 does not travel; the import puts its fixed value there.
    QCOMPARE(imported.nom_societe2, QStringLiteral("Labo Alpha"));
    QCOMPARE(imported.idCloudSociete2, 2u);
    QCOMPARE(imported.idCloudFiche, 4294967294u);
    QCOMPARE(imported.carte_dent, ficheById(received).carte_dent);

    // A cloud id that the case does not hold: an empty file.
    const QString none = folder.filePath(QStringLiteral("zip/none.file-user-NORVA"));
    // Both ids must match. As with exportFiche, no match still counts as success and gives an
    // empty file.
    QVERIFY(sql->exportPatientFile(none, received, 999, QStringLiteral("N"), QStringLiteral("P")));
    QCOMPARE(readAll(none), QByteArray());
    // The given path is never overwritten.
    QVERIFY(!sql->exportPatientFile(path, received, 501, QStringLiteral("N"), QStringLiteral("P")));
}

void tst_FilesCases::exportFollowsTheUmask_data()
{
    // The expected mode is 0666 without the bits of the mask, all in octal: 0666 without 027
    // leaves 0640.
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::newRow("022") << 022 << 0644;
    QTest::newRow("027") << 027 << 0640;
    QTest::newRow("077") << 077 << 0600;
}

// A case file goes where the person chose, as his own files do; nothing stays
// in the server's exchange folder.
void tst_FilesCases::exportFollowsTheUmask()
{
    QFETCH(int, mask);
    QFETCH(int, mode);
    const uint id = addCase();
    QString file;
    QString patient;
    {
        // The umask applies to the whole process and acts when a file is created, so both exports
        // run inside this block. Its end restores the old mask, also when a check inside fails and
        // returns early.
        const ScopedUmask umask(mask);
        file = exportOne(id, false);
        patient = folder.filePath(QStringLiteral("patient %1.file-user-NORVA").arg(mask));
        // Cloud id 0 is the fixture's default, so the case matches and the file is not empty.
        QVERIFY(sql->exportPatientFile(patient, id, 0, QStringLiteral("N"), QStringLiteral("P")));
    }
    QVERIFY(!file.isEmpty());
    QCOMPARE(modeOf(file), mode);
    QCOMPARE(modeOf(patient), mode);
    QVERIFY(exchangeEmpty());
}

// The file is read from where the person keeps it; the server itself could
// not read it there.
void tst_FilesCases::importOfAFileOutsideTheExchange()
{
    const uint id = addCase();
    const QString file = exportOne(id, false);
    QVERIFY(!file.startsWith(TestDbServer::exchangeDir()));
    QSqlQuery direct(TestDbServer::adminDatabase());
    QVERIFY(!direct.exec(
        QStringLiteral("LOAD DATA INFILE '%1' INTO TABLE %2.fiche").arg(file, TestDbServer::localDatabaseName())));
    // Error 1290 means that a server option forbids the statement, as secure_file_priv does for
    // paths outside its folder. Checking the number rules out a failure for another reason, such
    // as a missing file or a syntax error.
    QCOMPARE(direct.lastError().nativeErrorCode(), QStringLiteral("1290"));
    const QByteArray bytes = readAll(file);
    QVERIFY(importAsPaul(file));
    QCOMPARE(ficheIds().size(), 2);
    // The person's file is left as it was.
    QCOMPARE(readAll(file), bytes);
    // Whatever the import placed in the exchange folder for the server to read must be gone
    // afterwards.
    QVERIFY(exchangeEmpty());
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here for the program to link.
QTEST_MAIN(tst_FilesCases)
#include "tst_files_cases.moc"
