// The widget-free side of the automatic export: the company's switches, the
// zip's name (its parts come from another company), the zip's entries and
// the run over the cases to accept.

#include "cloud/autoexport.h"

#include <JlCompress.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using Cases = QList<QPair<uint, uint>>;

// Each slot ending in _data fills the table that Qt Test feeds, row by row, to the slot of the
// same name; QTEST compares a value with the column named in its second argument.
class tst_AutoExport : public QObject
{
    Q_OBJECT

    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        // A short write counts as a failure. The QFile closes, and so flushes, when it leaves
        // scope, which lets the caller hand the path on at once.
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

private slots:
    void preferences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("withName");
        QTest::addColumn<QString>("folder");
        // The automatic export needs both prefAutoAccept and prefFicheAuto at "needed"; the next
        // two rows turn one off each. The patient name is a switch of its own.
        QTest::newRow("both needed") << "prefAutoAccept:needed;prefFicheAuto:needed;prefFicheAutoName:needed;"
                                        "prefAutoAcceptFolder:/srv/export"
                                     << true << true << "/srv/export";
        QTest::newRow("manager off") << "prefAutoAccept:needed;prefFicheAuto:useless" << false << false << "";
        QTest::newRow("acceptance off") << "prefAutoAccept:useless;prefFicheAuto:needed" << false << false << "";
        // One "needed" is enough: the later "useless" for the same key does not take it back.
        QTest::newRow("any needed item counts")
            << "prefFicheAuto:needed;prefAutoAccept:needed;prefFicheAuto:useless" << true << false << "";
        // The first item splits into three parts and the last into one, so neither counts. Only
        // prefAutoAccept is left, which alone does not make the export automatic.
        QTest::newRow("items not key:value ignored")
            << "prefFicheAuto:needed:x;prefAutoAccept:needed;prefFicheAuto" << false << false << "";
        // In a folder, \x01 stands for ':' and \x02 for ';', since the plain characters separate
        // items and keys. The literal is cut before the final "c" because \x02c would be read as
        // one hexadecimal escape.
        QTest::newRow("last folder, marks put back") << QStringLiteral(
            "prefAutoAcceptFolder:/a;prefAutoAcceptFolder:C\x01/b\x02"
            "c") << false << false << "C:/b;c";
        QTest::newRow("empty") << "" << false << false << "";
    }
    void preferences()
    {
        QFETCH(QString, text);
        const auto p = AutoExport::Preferences::fromText(text);
        QTEST(p.automatic(), "automatic");
        QTEST(p.withPatientName, "withName");
        QTEST(p.folder, "folder");
    }

    void zipPath_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("prenom");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Cabinet Lenoir"
                               << "Léa"
                               << "Durand"
                               << "BC-12"
                               << "Cabinet Lenoir - Léa Durand - BC-12.zip";
        // An empty order number keeps its separator, so the name ends in " - .zip".
        QTest::newRow("no order number") << "Cabinet Lenoir"
                                         << "Léa"
                                         << "Durand"
                                         << ""
                                         << "Cabinet Lenoir - Léa Durand - .zip";
        // Only the slash is replaced. The dots stay, and ".._x" is then an ordinary part of a file
        // name that climbs nowhere.
        QTest::newRow("company climbing out") << "../x"
                                              << "Léa"
                                              << "Durand"
                                              << "7"
                                              << ".._x - Léa Durand - 7.zip";
        QTest::newRow("absolute company") << "/etc/cron.d"
                                          << "A"
                                          << "B"
                                          << "1"
                                          << "_etc_cron.d - A B - 1.zip";
        // Each refused character gives one underscore, and runs are not merged: the five
        // characters after the 1 become five underscores. The degree sign and the accents stay.
        QTest::newRow("refused characters") << "A:B"
                                            << "Lé*a"
                                            << "Du/rand"
                                            << "n°<1>|?\"\\"
                                            << "A_B - Lé_a Du_rand - n°_1_____.zip";
        // Each part is trimmed before the joining; otherwise the blanks would add to those of the
        // separators.
        QTest::newRow("blanks trimmed") << "  Cabinet  "
                                        << " Léa "
                                        << " Durand "
                                        << " 3 "
                                        << "Cabinet - Léa Durand - 3.zip";
        // Parts made of dots are kept as they are. The order ".." followed by ".zip" gives the
        // three dots before "zip".
        QTest::newRow("only dots") << ".."
                                   << "."
                                   << "."
                                   << ".."
                                   << ".. - . . - ...zip";
    }
    void zipPath()
    {
        QFETCH(QString, company);
        QFETCH(QString, prenom);
        QFETCH(QString, nom);
        QFETCH(QString, order);
        QTemporaryDir folder;
        const QString path = AutoExport::zipPath(folder.path(), company, prenom, nom, order);
        QTEST(QFileInfo(path).fileName(), "name");
        // Whatever the parts hold, the zip lands in the folder itself.
        QCOMPARE(QFileInfo(path).absoluteDir(), QDir(folder.path()));
        // Canonical paths have links and ".." resolved by the file system, so this compares the
        // real folders and not their spelling.
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath(),
            QFileInfo(folder.path()).canonicalFilePath());
    }

    void caseFileNames_data()
    {
        QTest::addColumn<bool>("withName");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("prenom");
        QTest::newRow("with the name") << true << "Durand"
                                       << "Léa";
        // Without the patient's name, the local case id takes the place of the name and the first
        // name is empty.
        QTest::newRow("without the name") << false << "4321"
                                          << "";
    }
    void caseFileNames()
    {
        QFETCH(bool, withName);
        const auto names = AutoExport::caseFileNames(QStringLiteral("Durand"), QStringLiteral("Léa"), 4321, withName);
        QTEST(names.first, "nom");
        QTEST(names.second, "prenom");
    }

    void zipHoldsOrderFirstAndReplaces()
    {
        QTemporaryDir temp;
        QTemporaryDir folder;
        // The files carry the entry names on disk, and the archive is later expected to list
        // exactly those names.
        const QString pdf = temp.filePath(AutoExport::OrderEntry);
        const QString file = temp.filePath(AutoExport::CaseFileEntry);
        QVERIFY(writeFile(pdf, "%PDF-1.4 order"));
        QVERIFY(writeFile(file, "case"));
        const QString zip = folder.filePath(QStringLiteral("a - b c - .zip"));
        // What stands at the path is not even an archive, so the write has to replace it; adding
        // entries to it could not work.
        QVERIFY(writeFile(zip, "an older archive of that name"));

        QVERIFY(AutoExport::writeZip(zip, { pdf, file }));
        // Comparing lists checks the order too: the order form must come before the case file.
        QCOMPARE(JlCompress::getFileList(zip), (QStringList { AutoExport::OrderEntry, AutoExport::CaseFileEntry }));
        QTemporaryDir out;
        // extractFile returns the path it wrote, or an empty string on failure, so this also
        // proves that the extraction worked.
        QCOMPARE(JlCompress::extractFile(zip, AutoExport::OrderEntry, out.filePath("o.pdf")), out.filePath("o.pdf"));
        QFile read(out.filePath("o.pdf"));
        QVERIFY(read.open(QIODevice::ReadOnly));
        QCOMPARE(read.readAll(), QByteArray("%PDF-1.4 order"));
    }

    void zipFailures()
    {
        QTemporaryDir temp;
        QTemporaryDir folder;
        const QString pdf = temp.filePath(AutoExport::OrderEntry);
        QVERIFY(writeFile(pdf, "%PDF"));
        // A missing case file: nothing is written.
        const QString zip = folder.filePath(QStringLiteral("x.zip"));
        QVERIFY(!AutoExport::writeZip(zip, { pdf, temp.filePath(AutoExport::CaseFileEntry) }));
        QVERIFY(!QFileInfo::exists(zip));
        // A zip that cannot be written (a folder of that name): false, the folder stays.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("y.zip")));
        QVERIFY(!AutoExport::writeZip(folder.filePath(QStringLiteral("y.zip")), { pdf }));
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("y.zip"))).isDir());
    }

    void progressBefore_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("value");
        // The value is the share of cases finished before case k, (k - 1) * 100 / n: nothing is
        // done yet when the first begins.
        QTest::newRow("first") << 1 << 3 << 0;
        QTest::newRow("2/3") << 2 << 3 << 33;
        QTest::newRow("3/3") << 3 << 3 << 66;
        // 600 / 7 is 85.7, cut to 85 and not rounded to 86.
        QTest::newRow("7/7 truncated") << 7 << 7 << 85;
        QTest::newRow("one case") << 1 << 1 << 0;
        // With n at 0 the result is 0, so an empty run must not reach the division.
        QTest::newRow("no case") << 1 << 0 << 0;
    }
    void progressBefore()
    {
        QFETCH(int, k);
        QFETCH(int, n);
        QTEST(AutoExport::progressBefore(k, n), "value");
    }

    void exportAll_data()
    {
        // What the export callback answers, call by call. The column tried counts the calls
        // expected, the failing one included.
        QTest::addColumn<QList<bool>>("results");
        QTest::addColumn<int>("tried");
        QTest::addColumn<int>("exported");
        QTest::addColumn<bool>("complete");
        // A run without cases counts as complete.
        QTest::newRow("none") << QList<bool> {} << 0 << 0 << true;
        QTest::newRow("all three") << QList<bool> { true, true, true } << 3 << 3 << true;
        // The run stops at the first failure: two cases tried, one exported, and the third never
        // reached although it would have succeeded.
        QTest::newRow("second fails") << QList<bool> { true, false, true } << 2 << 1 << false;
        QTest::newRow("first fails") << QList<bool> { false, true } << 1 << 0 << false;
    }
    void exportAll()
    {
        QFETCH(QList<bool>, results);
        Cases cases;
        // Local and cloud ids come from separate ranges, 10 and up and 500 and up, so a swapped
        // pair would show.
        for (int i = 0; i < results.size(); ++i)
            cases.append({ uint(10 + i), uint(500 + i) });
        QStringList announced;
        Cases seen;
        const AutoExport::RunResult run = AutoExport::exportAll(
            cases, [&](int k, int n) { announced << QStringLiteral("%1/%2").arg(k).arg(n); },
            [&](uint idFiche, uint idCloudFiche) {
                // The case is noted first, so the size less one is the index of this call's
                // answer.
                seen.append({ idFiche, idCloudFiche });
                return results.at(seen.size() - 1);
            });
        QFETCH(int, tried);
        // The cases tried are the first ones of the list, in its order.
        QCOMPARE(seen, cases.mid(0, tried));
        QTEST(run.exported, "exported");
        QTEST(run.complete, "complete");
        // Each case tried is announced once, even the one that fails; an empty run announces
        // nothing.
        QCOMPARE(announced.size(), tried);
        if (!announced.isEmpty())
            QCOMPARE(announced.first(), QStringLiteral("1/%1").arg(results.size()));
    }
};

QTEST_MAIN(tst_AutoExport)
#include "tst_autoexport.moc"
