/*
 * Runs the guide update on temporary folders and compares the returned counts, the bytes left on
 * disk and the log with what is expected. Tests of kvUpdateShadeGuideFiles() hand it made-up cloud
 * rows and a lambda in place of the download, so they need no database. secondStartWritesNothing()
 * takes the long way instead: guides stored in the test cloud, read through CloudExchange and
 * written by kvUpdateShadeGuideFolder(). The file name and the user's notice are checked apart, as
 * plain functions of their input. LogCapture has to exist before the call whose messages a test
 * reads.
 */
#include "analysis/image.h"
#include "analysis/shade_guide.h"
#include "cloud/cloudexchange.h"
#include "cloud/shadeguideupdate.h"
#include "core/logtext.h"
#include "store/sql_tools.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

using namespace CloudFixture;

namespace
{
// A file that cannot be opened reads as "<missing>", so a comparison tells an absent file from an
// empty one and shows which it was.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// True only when every byte was accepted: a short write makes the counts differ, and a failed open
// stops the test before write() is tried.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A loaded guide as the analysis object holds it, its file in folder.
shade_guide localGuide(const QString& folder, const QString& file, const QString& nom, const QDate& date)
{
    shade_guide g;
    g.nom = nom;
    g.date = date;
    g.cheminFichier = QDir(folder).filePath(file);
    return g;
}

using Fetch = std::function<QByteArray(uint)>;
} // namespace

// Guide files brought up to date with the cloud list.
class tst_ShadeGuideUpdate : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs x_data() with x() by name and runs x() once for each row, so the two must be
    // renamed together.
    void update_data();
    void update();
    void emptyListDoesNothing();
    void emptyFolderNeverWritesAtRoot();
    void unwritableFileKeepsItsContent();
    void fileName_data();
    void fileName();
    void notice_data();
    void notice();
    void secondStartWritesNothing();
    void guideNamesOnOneLine_data();
    void guideNamesOnOneLine();
};

// Each row is one cloud guide set against two local A1 guides dated 2021-01-10. The logged state
// is 255 when no local name matches, 0 when the cloud guide is newer and 1 when it is not; the
// delay is the number of days from the cloud date to the local one.
void tst_ShadeGuideUpdate::update_data()
{
    QTest::addColumn<QString>("cloudName");
    QTest::addColumn<QString>("cloudDate");
    QTest::addColumn<QByteArray>("cloudData");
    QTest::addColumn<int>("updated");
    QTest::addColumn<int>("added");
    QTest::addColumn<QByteArray>("a1First"); // content of the first local A1 file afterwards
    QTest::addColumn<QByteArray>("a1Second"); // content of the second local A1 file afterwards
    QTest::addColumn<QString>("newFile"); // file expected to be created, or empty
    QTest::addColumn<QString>("logLine");

    const QByteArray old = "OLD CONTENT OF A LONGER GUIDE FILE";
    // From 2021-03-02 back to 2021-01-10 is 51 days, hence delay-51. The new content is shorter
    // than the old, so a write that did not truncate the file would leave the old tail behind
    // "new".
    QTest::newRow("newer cloud guide replaces the first, shorter content")
        << "A1"
        << "2021-03-02" << QByteArray("new") << 1 << 0 << QByteArray("new") << old << QString()
        << "cloud shadeGuide n0 state = 0 delay-51";
    QTest::newRow("same date: untouched") << "A1"
                                          << "2021-01-10" << QByteArray("new") << 0 << 0 << old << old << QString()
                                          << "cloud shadeGuide n0 state = 1 delay0";
    // The cloud date lies 40 days before the local one, so the delay is positive and the local
    // file stays.
    QTest::newRow("older cloud guide: untouched") << "A1"
                                                  << "2020-12-01" << QByteArray("new") << 0 << 0 << old << old
                                                  << QString() << "cloud shadeGuide n0 state = 1 delay40";
    QTest::newRow("CR LF in the cloud name still matches")
        << "A1\r\n"
        << "2021-03-02" << QByteArray("new") << 1 << 0 << QByteArray("new") << old << QString() << "state = 0";
    // The date is not in year-month-day form. It is logged as state 1 with delay 0, just like an
    // equal date, so a guide whose age cannot be told never replaces a local one.
    QTest::newRow("unparsable date: untouched") << "A1"
                                                << "02/03/2021" << QByteArray("new") << 0 << 0 << old << old
                                                << QString() << "cloud shadeGuide n0 state = 1 delay0";
    // State 0 says the guide is newer, yet nothing is written or counted: empty data must not wipe
    // a good file.
    QTest::newRow("newer guide with empty data: skipped")
        << "A1"
        << "2021-03-02" << QByteArray() << 0 << 0 << old << old << QString() << "state = 0";
    QTest::newRow("unknown name creates a file")
        << "B2"
        << "2021-03-02" << QByteArray("guide") << 0 << 1 << old << old << "B2_2021-03-02.shade_NORVA"
        << "cloud shadeGuide n0 state = 255 delay0";
    // Names are compared with their case, so "a1" is unknown beside A1 and gets a file of its own.
    QTest::newRow("case matters") << "a1"
                                  << "2021-03-02" << QByteArray("guide") << 0 << 1 << old << old
                                  << "a1_2021-03-02.shade_NORVA"
                                  << "state = 255";
    QTest::newRow("unknown name with empty data: nothing")
        << "B2"
        << "2021-03-02" << QByteArray() << 0 << 0 << old << old << QString() << "state = 255";
    // The slash becomes an underscore, which turns a path to the parent folder into an ordinary
    // file name that begins with two dots.
    QTest::newRow("../x stays inside the folder")
        << "../x"
        << "2021-03-02" << QByteArray("guide") << 0 << 1 << old << old << ".._x_2021-03-02.shade_NORVA"
        << "state = 255";
}

void tst_ShadeGuideUpdate::update()
{
    QFETCH(QString, cloudName);
    QFETCH(QString, cloudDate);
    QFETCH(QByteArray, cloudData);
    QFETCH(int, updated);
    QFETCH(int, added);
    QFETCH(QByteArray, a1First);
    QFETCH(QByteArray, a1Second);
    QFETCH(QString, newFile);
    QFETCH(QString, logLine);

    // The guide folder sits one level below the temporary one, so a file written outside it would
    // still land where the test can see it.
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("shade_data"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray old = "OLD CONTENT OF A LONGER GUIDE FILE";
    image analysis;
    analysis.dossierTeintes = folder;
    // Both guides bear the same name and date. The file names sort the other way round from the
    // list, so the rows prove that the first match in list order is updated, not the first by file
    // name.
    analysis.shadeGuides.append(localGuide(folder, "z_first.shade_NORVA", "A1", QDate(2021, 1, 10)));
    analysis.shadeGuides.append(localGuide(folder, "a_second.shade_NORVA", "A1", QDate(2021, 1, 10)));
    for (const shade_guide& g : analysis.shadeGuides)
        QVERIFY(writeFile(g.cheminFichier, old));

    QList<uint> fetched;
    // Stands in for the download and keeps the ids asked for, so the test can check which guide
    // was fetched and how often.
    const Fetch fetch = [&](uint id) {
        fetched.append(id);
        return cloudData;
    };
    LogCapture log;
    const ShadeGuideUpdateResult result
        = kvUpdateShadeGuideFiles(analysis, { { "41", "3", cloudName, cloudDate } }, fetch);
    QCOMPARE(result.updated, updated);
    QCOMPARE(result.added, added);
    QCOMPARE(readFile(analysis.shadeGuides.at(0).cheminFichier), a1First);
    QCOMPARE(readFile(analysis.shadeGuides.at(1).cheminFichier), a1Second);
    // Hidden files are listed too, because ".._x_2021-03-02.shade_NORVA" starts with a dot and
    // would otherwise be left out of the count on Unix.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (newFile.isEmpty()) {
        QCOMPARE(files.size(), 2);
    } else {
        QCOMPARE(files.size(), 3);
        QCOMPARE(readFile(QDir(folder).filePath(newFile)), cloudData);
    }
    // Nothing may appear beside the guide folder; this is what catches a name that climbed out of
    // it.
    QCOMPARE(QDir(parent.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QVERIFY2(log.contains(logLine), qPrintable(log.messages().join('\n')));
    // A row that is left untouched may do without a download. Where there was one, it was a single
    // fetch, with the text id "41" turned into the number 41.
    if (!fetched.isEmpty())
        QCOMPARE(fetched, QList<uint> { 41 });
}

// With no cloud rows the fetch must not run at all; the flag set inside the lambda would show even
// a download whose result was dropped.
void tst_ShadeGuideUpdate::emptyListDoesNothing()
{
    image analysis;
    bool called = false;
    const ShadeGuideUpdateResult r = kvUpdateShadeGuideFiles(analysis, {}, [&](uint) {
        called = true;
        return QByteArray("x");
    });
    QCOMPARE(r.updated, 0);
    QCOMPARE(r.added, 0);
    QVERIFY(!called);
}

// An image that has loaded no guide has an empty folder path, and a new guide then has nowhere to
// go: the creation must fail, be logged as false and not be counted.
void tst_ShadeGuideUpdate::emptyFolderNeverWritesAtRoot()
{
    image analysis; // no guide loaded, no folder
    LogCapture log;
    const ShadeGuideUpdateResult r
        = kvUpdateShadeGuideFiles(analysis, { { "1", "0", "Z9", "2021-03-02" } }, [](uint) { return QByteArray("x"); });
    QCOMPARE(r.added, 0);
    // An empty folder joined to the name with a slash gives a path at the root, and without one a
    // path in the current directory, so both places are checked.
    QVERIFY(!QFile::exists(QStringLiteral("/Z9_2021-03-02.shade_NORVA")));
    QVERIFY(!QFile::exists(QStringLiteral("Z9_2021-03-02.shade_NORVA")));
    QVERIFY(log.contains(QStringLiteral("create  false")));
}

void tst_ShadeGuideUpdate::unwritableFileKeepsItsContent()
{
    QTemporaryDir dir;
    image analysis;
    analysis.dossierTeintes = dir.path();
    // The first guide's path cannot be written (its folder is a file); the
    // second guide goes on.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("notafolder")), "old"));
    // The "folder" given here is the plain file made above, so opening notafolder/g.shade_NORVA
    // for writing fails whatever rights the test runs with.
    analysis.shadeGuides.append(
        localGuide(dir.filePath(QStringLiteral("notafolder")), "g.shade_NORVA", "A1", QDate(2021, 1, 10)));
    analysis.shadeGuides.append(localGuide(dir.path(), "b.shade_NORVA", "B1", QDate(2021, 1, 10)));
    QVERIFY(writeFile(analysis.shadeGuides.last().cheminFichier, "old"));
    LogCapture log;
    const ShadeGuideUpdateResult r = kvUpdateShadeGuideFiles(analysis,
        { { "1", "0", "A1", "2021-03-02" }, { "2", "0", "B1", "2021-03-02" } }, [](uint) { return QByteArray("new"); });
    // Only B1 counts. The failed write of A1 is logged but not added to the total, which is what
    // the user's notice is built from.
    QCOMPARE(r.updated, 1);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("notafolder"))), QByteArray("old"));
    QCOMPARE(readFile(analysis.shadeGuides.last().cheminFichier), QByteArray("new"));
    QVERIFY(log.contains(QStringLiteral("update  false")));
    // Rows are numbered from 0 in the log, so n1 is the second row: it was reached after the first
    // had failed.
    QVERIFY(log.contains(QStringLiteral("cloud shadeGuide n1 state = 0")));
}

// The file name is the guide's name, an underscore, the date and the extension. CR and LF vanish,
// while slash, backslash and tab each become an underscore.
void tst_ShadeGuideUpdate::fileName_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "A1"
                           << "2021-03-02"
                           << "A1_2021-03-02.shade_NORVA";
    QTest::newRow("line ends dropped") << "A1\r\n"
                                       << "2021-03-02"
                                       << "A1_2021-03-02.shade_NORVA";
    QTest::newRow("parent folder") << "../x"
                                   << "2021-03-02"
                                   << ".._x_2021-03-02.shade_NORVA";
    // The leading slash is replaced like the others, so the result cannot be an absolute path. The
    // date "d" shows that the date text goes in as it is, unparsed.
    QTest::newRow("absolute") << "/etc/passwd"
                              << "d"
                              << "_etc_passwd_d.shade_NORVA";
    QTest::newRow("backslash and tab") << "a\\b\tc"
                                       << "d"
                                       << "a_b_c_d.shade_NORVA";
}

void tst_ShadeGuideUpdate::fileName()
{
    QFETCH(QString, nom);
    QFETCH(QString, date);
    QFETCH(QString, expected);
    QCOMPARE(kvShadeGuideFileName(nom, date), expected);
}

// Added guides are named before updated ones, and a count of zero leaves its part out. With both
// counts at zero the text is empty, so there is nothing to show.
void tst_ShadeGuideUpdate::notice_data()
{
    QTest::addColumn<int>("updated");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("text");
    // The tail begins with a space and each count ends with one, so two spaces stand between them
    // in the expected text.
    const QString tail = QStringLiteral(" Les modifications seront effectives au prochain redémarage du logiciel.");
    QTest::newRow("nothing") << 0 << 0 << QString();
    QTest::newRow("added") << 0 << 2 << "Gestion des teintiers :\n2 teintier(s) ajouté(s); " + tail;
    QTest::newRow("updated") << 1 << 0 << "Gestion des teintiers :\n1 teintier(s) mis à jour; " + tail;
    QTest::newRow("both") << 1 << 1
                          << "Gestion des teintiers :\n1 teintier(s) ajouté(s); 1 teintier(s) mis à jour; " + tail;
}

void tst_ShadeGuideUpdate::notice()
{
    QFETCH(int, updated);
    QFETCH(int, added);
    QFETCH(QString, text);
    ShadeGuideUpdateResult r;
    r.updated = updated;
    r.added = added;
    QCOMPARE(kvShadeGuideNotice(r), text);
}

// Real guide files through the test cloud: a newer and an unknown guide are
// written; loading the folder again, as the next start does, writes nothing.
void tst_ShadeGuideUpdate::secondStartWritesNothing()
{
    QVERIFY(TestDbServer::start());
    QVERIFY(TestDbServer::resetLocal());
    SQL_tools sql;
    QVERIFY(resetCloudFor(sql));

    QTemporaryDir dir;
    synth::Guide local = synth::generalGuide();
    local.date = QDate(2021, 1, 10);
    QVERIFY(local.write(dir.filePath(QStringLiteral("general.shade_NORVA"))));
    // Copied from the local guide, so it keeps the same name and is matched to it. The later date
    // makes it win, and the shade taken away makes its content differ from the file on disk.
    synth::Guide newer = local;
    newer.date = QDate(2021, 3, 2);
    newer.shades.removeLast();
    synth::Guide unknown = synth::bleachingGuide();
    unknown.date = QDate(2021, 4, 1);

    QVERIFY(addCloudShadeGuides({ &newer, &unknown }));

    CloudExchange exchange(&sql);
    const QList<CloudShadeGuideRow> rows = exchange.getCloudShadeGuides();
    QCOMPARE(rows.size(), 2);
    // The first pass updates one guide and adds the other. The second must find the new dates in
    // the folder and do nothing; files written with the wrong date or name would be written again
    // at every start.
    for (int start = 1; start <= 2; ++start) {
        const ShadeGuideUpdateResult r = kvUpdateShadeGuideFolder(exchange, dir.path());
        QCOMPARE(r.updated, start == 1 ? 1 : 0);
        QCOMPARE(r.added, start == 1 ? 1 : 0);
        // The folder update has to leave the cloud connection closed, on the pass that writes and
        // on the one that does not.
        QVERIFY(!sql.isCloudOpen());
    }
    // The newer guide went into the file that already held the old one, byte for byte, rather than
    // into a second file named after its date.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("general.shade_NORVA"))), newer.fileContent());
    const QVector<shade_guide> loaded = loadShadeGuideFolder(dir.path(), true);
    QCOMPARE(loaded.size(), 2);
}

// A guide's name is the cloud's text: it names the guide's file, and a file
// of the guide folder that does not load is logged by its name, on one line
// whatever the name holds.
void tst_ShadeGuideUpdate::guideNamesOnOneLine_data()
{
    // Characters that are neither CR nor LF, so the file name rule for line ends does not cover
    // them, though they can still break, reorder or hide text in a displayed log line.
    QTest::addColumn<QString>("breaker");
    QTest::newRow("line separator") << QString(QChar(0x2028));
    QTest::newRow("paragraph separator") << QString(QChar(0x2029));
    QTest::newRow("right-to-left override") << QString(QChar(0x202e));
    QTest::newRow("zero-width space") << QString(QChar(0x200b));
}

void tst_ShadeGuideUpdate::guideNamesOnOneLine()
{
    QFETCH(QString, breaker);
    QTemporaryDir dir;
    image analysis;
    analysis.dossierTeintes = dir.path();
    // The text after the breaker looks like the start of a log record, so a breaker written raw
    // could make one message pass for two.
    const QString name = QStringLiteral("G") + breaker + QStringLiteral("2026-01-01T00:00:00Z - FORGED");
    LogCapture log;
    const ShadeGuideUpdateResult r = kvUpdateShadeGuideFiles(
        analysis, { { "7", "0", name, "2021-03-02" } }, [](uint) { return QByteArray("not a guide"); });
    QCOMPARE(r.added, 1);
    // The content is no guide, so the load refuses the file that was just created and has to log
    // its name, which is the message examined below.
    QCOMPARE(loadShadeGuideFolder(dir.path(), true).size(), 0);
    int carrying = 0;
    for (const QString& message : log.messages()) {
        // firstToEscape() gives a negative number when the message holds no character that needs
        // escaping; every captured message is held to that, not just the one with the name.
        QVERIFY2(LogText::firstToEscape(message) < 0, qPrintable(logExcerpt(message, 600)));
        carrying += message.contains(QLatin1String("FORGED")) ? 1 : 0;
    }
    // Exactly one message carries the name. With none, the loop above would have proved nothing
    // about it.
    QVERIFY2(carrying == 1, qPrintable(logExcerpt(log.messages().join(QStringLiteral(" | ")), 2000)));
}

// Starts a core application without a GUI, so the code run by these tests must not need widgets or
// a display.
QTEST_GUILESS_MAIN(tst_ShadeGuideUpdate)
#include "tst_shadeguideupdate.moc"
