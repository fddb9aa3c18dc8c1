/*
 * Checks how shade guide files are read, calibrated and gathered from folders. Most tests build a
 * guide as plain text, compress it into a temporary file and load it with shade_guide::loadFile,
 * then look at the result code and the entries left behind. Loaded entries stay in poudres, while
 * applyAlphaMatrix writes its results to poudresCalibrees, so calibration can be repeated from the
 * same start. The later tests go through image and the synthetic guide writer, which use the same
 * file format.
 */
#include "analysis/image.h"
#include "analysis/shade_guide.h"
#include "core/config.h"
#include "tests/support/testhome.h"
#include "tools/synthetic/synthetic.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

namespace
{

// The three header lines end without a newline because a trailing one counts as an empty, invalid
// line. Tests therefore put the newline in front of each shade they add.
const char Header[] = "nom:Teintier test\nlibelle:Norva\ndate:2021-3-7";

// Lays the matrix out row by row: 7 * 6 * 4 = 168 bytes, with m[3][2] at 24 * 3 + 4 * 2 = 80. The
// byte order is fixed as little-endian, whatever the host uses.
QByteArray matrixBytes(const float m[7][6])
{
    QByteArray out(168, '\0');
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 6; ++c)
            qToLittleEndian<float>(m[r][c], reinterpret_cast<uchar*>(out.data()) + 24 * r + 4 * c);
    return out;
}

// Row 0 holds the constant added to each output band and rows 1 to 6 the weights of the input
// bands, so the ones sit at r == c + 1.
void identity(float m[7][6])
{
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 6; ++c)
            m[r][c] = (r == c + 1) ? 1.f : 0.f;
}

} // namespace

class TestShadeGuide : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the files, so data rows and repeated loads in one run do not overwrite each other.
    int m_files = 0;

    // Stores the bytes as given, which lets the damaged-file tests skip the compression. The file
    // is closed when f goes out of scope, so its content is on disk before the caller loads it.
    QString writeRaw(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QString("g%1.shade_NORVA").arg(m_files++));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // qCompress puts the uncompressed length in four big-endian bytes before the zlib stream; the
    // damaged-content tests edit exactly those bytes.
    QString writeText(const QByteArray& text) { return writeRaw(qCompress(text)); }

private slots:
    void initTestCase() { TestHome::setUp(); }

    // result is 1 for a loaded guide and -1 for a refused one. shades is the number of entries
    // left in the lists, which after a failure are those read before the bad line.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("shades");
        const QByteArray h(Header);
        QTest::newRow("one shade") << h + "\nA1:100,200,300,400,500,500:0,0,0:78.5,0.5,14.5" << 1 << 1;
        QTest::newRow("header only") << h << 1 << 0;
        // The last newline opens an empty fourth shade-file line after the header and A1 have been
        // read, so loading fails with that one shade already stored.
        QTest::newRow("trailing newline") << h + "\nA1:1,2,3,4,5,6:0,0,0:1,2,3\n" << -1 << 1;
        QTest::newRow("header with trailing newline") << h + "\n" << -1 << 0;
        QTest::newRow("two header lines") << QByteArray("nom:X\nlibelle:Y") << -1 << 0;
        QTest::newRow("empty text") << QByteArray() << -1 << 0;
        QTest::newRow("name line without colon") << QByteArray("X\nlibelle:Y\ndate:2021-1-1") << -1 << 0;
        QTest::newRow("label line without colon") << QByteArray("nom:X\nY\ndate:2021-1-1") << -1 << 0;
        QTest::newRow("date with slashes") << QByteArray("nom:X\nlibelle:Y\ndate:2021/03/07") << -1 << 0;
        QTest::newRow("date with second colon") << QByteArray("nom:X\nlibelle:Y\ndate:2021-3-7:x") << -1 << 0;
        QTest::newRow("date with two parts") << QByteArray("nom:X\nlibelle:Y\ndate:2021-3") << -1 << 0;
        // The fifth field is optional and holds the weight; a sixth one makes the line invalid.
        QTest::newRow("five fields") << h + "\nA1:1,2,3,4,5,6:0,0,0:1,2,3:750" << 1 << 1;
        QTest::newRow("six fields") << h + "\nA1:1,2,3,4,5,6:0,0,0:1,2,3:750:1" << -1 << 0;
        QTest::newRow("three fields") << h + "\nA1:1,2,3,4,5,6:0,0,0" << -1 << 0;
        QTest::newRow("five values") << h + "\nA1:1,2,3,4,5:0,0,0:1,2,3" << -1 << 0;
        QTest::newRow("two in field 3") << h + "\nA1:1,2,3,4,5,6:0,0:1,2,3" << -1 << 0;
        QTest::newRow("four Lab values") << h + "\nA1:1,2,3,4,5,6:0,0,0:1,2,3,4" << -1 << 0;
        QTest::newRow("empty line between")
            << h + "\nA1:1,2,3,4,5,6:0,0,0:1,2,3\n\nA2:1,2,3,4,5,6:0,0,0:1,2,3" << -1 << 1;
        QTest::newRow("failure keeps earlier shades")
            << h + "\nA1:1,2,3,4,5,6:0,0,0:1,2,3\nA2:1,2,3,4,5,6:0,0,0:1,2,3\nbad" << -1 << 2;
        // NaN and infinity refuse the line, whereas the finite but too large 1e300 two rows below
        // is accepted as 0.
        QTest::newRow("NaN Lab") << h + "\nA1:1,2,3,4,5,6:0,0,0:nan,2,3" << -1 << 0;
        QTest::newRow("infinite Lab") << h + "\nA1:1,2,3,4,5,6:0,0,0:1,inf,3" << -1 << 0;
        QTest::newRow("Lab out of float range counts as 0") << h + "\nA1:1,2,3,4,5,6:0,0,0:1,2,1e300" << 1 << 1;
        QTest::newRow("CRLF lines") << QByteArray("nom:X\r\nlibelle:Y\r\ndate:2021-3-7\r\nA1:1,2,3,4,5,6:0,0,0:1,2,3\r")
                                    << 1 << 1;
        QTest::newRow("unconvertible numbers count as 0") << h + "\nA1:a,2,3,4,5,6:x,y,z:b,2,3:w" << 1 << 1;
        // The NUL is added as a one-byte array because a string literal turned into a QByteArray
        // would end at it.
        QTest::newRow("line cut at NUL") << h + "\nA1:1,2,3,4,5,6:0,0,0:1,2,3" + QByteArray(1, '\0') + ":junk" << 1
                                         << 1;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, result);
        QFETCH(int, shades);
        shade_guide g;
        const QString path = writeText(text);
        // The two lists keep equal length even when loading fails partway. The count and the path
        // are set together only on success, so a caller cannot rely on list sizes alone to tell
        // that a guide is usable.
        QCOMPARE(g.loadFile(path, false), result);
        QCOMPARE(g.poudres.size(), shades);
        QCOMPARE(g.poudresCalibrees.size(), shades);
        if (result == 1) {
            QCOMPARE(g.nbPoudres, shades);
            QCOMPARE(g.cheminFichier, path);
        } else {
            QVERIFY(g.cheminFichier.isEmpty() || g.nbPoudres == 0);
        }
    }

    void fields()
    {
        shade_guide g;
        // Header values run from the first colon to the end of the line and the word before it is
        // not checked: "key:A:B" gives the name "A:B".
        const QByteArray text = "key:A:B\nlib:Fabricant: deux\ndate:2021-3-7\n"
                                "A1:1000,1000,1000,1000,1000,1000:0,0,0:78.5,-0.25,14.5\n"
                                "A2: 100 ,200,300,400,500,500:1,2,3:70,1,2:750\n"
                                "A3:65537,2,3,4,5,6:0,0,0:1,2,3\r";
        QCOMPARE(g.loadFile(writeText(text), false), 1);
        QCOMPARE(g.nom, QString("A:B"));
        QCOMPARE(g.libelle, QString("Fabricant: deux"));
        QCOMPARE(g.date, QDate(2021, 3, 7));
        QCOMPARE(g.nbPoudres, 3);
        QCOMPARE(g.normalise, false);
        const poudre& a1 = g.poudres[0];
        QCOMPARE(a1.nom, QString("A1"));
        QCOMPARE(a1.labL, 78.5f);
        QCOMPARE(a1.labA, -0.25f);
        QCOMPARE(a1.labB, 14.5f);
        // A1 has no fifth field, so its weight takes the default of 1000; A2 states 750 itself.
        QCOMPARE(a1.poids, 1000);
        // Without the flag the file's six values go straight into the matching set, unscaled.
        QCOMPARE(a1.lambdasN[0], 1000);
        QCOMPARE(a1.lambdas[0], 0); // raw set only with the flag
        QCOMPARE(g.poudres[1].poids, 750);
        // The blanks around 100 in the text are ignored when the number is read.
        QCOMPARE(g.poudres[1].lambdasN[0], 100);
        QCOMPARE(g.poudres[2].lambdasN[0], 1); // modulo 2^16
        QCOMPARE(g.poudres[2].labB, 3.f); // CR ignored around a number
    }

    // The date has its three dash-separated parts, so the header is accepted although February has
    // no 30th. Code that uses the date has to expect an invalid one, unlike a date with slashes,
    // which refuses the file.
    void impossibleDateLoads()
    {
        shade_guide g;
        QCOMPARE(g.loadFile(writeText("nom:X\nlibelle:Y\ndate:2021-2-30"), false), 1);
        QVERIFY(!g.date.isValid());
    }

    // With the flag set, the file's values are kept as the raw set and a second set is scaled so
    // that its six values add up to about 6000.
    void normalised_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QVector<int>>("matching");
        QTest::addColumn<QVector<int>>("raw");
        QTest::newRow("flat") << QByteArray("1000,1000,1000,1000,1000,1000")
                              << QVector<int> { 1000, 1000, 1000, 1000, 1000, 1000 }
                              << QVector<int> { 1000, 1000, 1000, 1000, 1000, 1000 };
        // The six values add up to 2000, so each is multiplied by 6000 / 2000 = 3: 100 becomes 300
        // and 500 becomes 1500.
        QTest::newRow("ramp") << QByteArray("100,200,300,400,500,500")
                              << QVector<int> { 300, 600, 900, 1200, 1500, 1500 }
                              << QVector<int> { 100, 200, 300, 400, 500, 500 };
        // The raw set keeps 65537, but scaling works on its 16-bit remainder 1. The sum is then 6
        // and each value becomes 1 * 6000 / 6 = 1000.
        QTest::newRow("above 16 bits") << QByteArray("65537,1,1,1,1,1")
                                       << QVector<int> { 1000, 1000, 1000, 1000, 1000, 1000 }
                                       << QVector<int> { 65537, 1, 1, 1, 1, 1 };
        // A sum of zero has no scale factor, and the expected result is zeros.
        QTest::newRow("zeros") << QByteArray("0,0,0,0,0,0") << QVector<int> { 0, 0, 0, 0, 0, 0 }
                               << QVector<int> { 0, 0, 0, 0, 0, 0 };
    }
    void normalised()
    {
        QFETCH(QByteArray, values);
        QFETCH(QVector<int>, matching);
        QFETCH(QVector<int>, raw);
        shade_guide g;
        QCOMPARE(g.loadFile(writeText(QByteArray(Header) + "\nS:" + values + ":0,0,0:1,2,3"), true), 1);
        QVERIFY(g.normalise);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(g.poudres[0].lambdasN[i], matching[i]);
            QCOMPARE(g.poudres[0].lambdas[i], raw[i]);
        }
    }

    // The limit depends on the guide's name: 26 shades for exactly "Vita classical" and 29 for
    // other names. The name is compared with case, so "vita classical" may hold 27.
    void shadeCountBounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("result");
        QTest::newRow("29 shades") << "Teintier" << 29 << 1;
        QTest::newRow("30 shades") << "Teintier" << 30 << -1;
        QTest::newRow("5000 shades") << "Teintier" << 5000 << -1;
        QTest::newRow("Vita classical 26") << "Vita classical" << 26 << 1;
        QTest::newRow("Vita classical 27") << "Vita classical" << 27 << -1;
        QTest::newRow("other case 27") << "vita classical" << 27 << 1;
    }
    void shadeCountBounds()
    {
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(int, result);
        QByteArray text = "nom:" + name.toUtf8() + "\nlibelle:Y\ndate:2021-1-1";
        for (int i = 0; i < count; ++i)
            text += "\nS" + QByteArray::number(i) + ":1,2,3,4,5,6:0,0,0:1,2,3";
        shade_guide g;
        QCOMPARE(g.loadFile(writeText(text), false), result);
        // Holds for refused guides as well: with 5000 lines in the file, reading has to stop
        // before the list outgrows its limit.
        QVERIFY(g.poudres.size() <= shade_guide::maxShadesFor(name));
    }

    // Every row has to be refused before any text is parsed, so neither a name nor a shade may be
    // left in the guide.
    void damagedContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray good = qCompress(QByteArray(Header));
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("length only") << QByteArray(4, '\0');
        // The length 20 is passed explicitly because the data begins with zero bytes, which would
        // otherwise end the literal: four for the stated length and 16 of text.
        QTest::newRow("not zlib") << QByteArray("\x00\x00\x00\x10garbage garbage!", 20);
        // Six bytes from the end remove the four-byte zlib checksum and the last two bytes of
        // compressed data.
        QTest::newRow("truncated stream") << good.left(good.size() - 6);
        // All four length bytes become 0xFF, which states 4294967295 bytes; memory must not be
        // reserved on the strength of this number.
        QByteArray huge = good;
        huge[0] = '\xFF';
        huge[1] = '\xFF';
        huge[2] = '\xFF';
        huge[3] = '\xFF';
        QTest::newRow("huge stated length") << huge;
        // A small stated length in front of a stream that inflates past the cap.
        QByteArray bomb = qCompress(QByteArray(shade_guide::MaxTextBytes + 10, 'a'));
        // States 100 bytes while the stream holds MaxTextBytes + 10, so looking at the stated
        // length is not enough: the limit also has to hold during inflation.
        bomb[0] = 0;
        bomb[1] = 0;
        bomb[2] = 0;
        bomb[3] = 100;
        QTest::newRow("inflates past the cap") << bomb;
    }
    void damagedContent()
    {
        QFETCH(QByteArray, content);
        shade_guide g;
        QCOMPARE(g.loadFile(writeRaw(content), false), -1);
        QVERIFY(g.poudres.isEmpty());
        QVERIFY(g.nom.isEmpty());
    }

    void statedLengthNeedNotMatch()
    {
        QByteArray content = qCompress(QByteArray(Header));
        // The header text is 45 bytes long and the last length byte now says 50. The file still
        // loads, so a wrong length of modest size is not an error.
        content[3] = char(content[3] + 5);
        shade_guide g;
        QCOMPARE(g.loadFile(writeRaw(content), false), 1);
    }

    void missingFile()
    {
        shade_guide g;
        QCOMPARE(g.loadFile(m_dir.filePath("absent.shade_NORVA"), true), -1);
    }

    // With zero constants and unit weights each output band equals its input band, which would
    // expose swapped rows and columns or a shifted offset row.
    void calibrationIdentity()
    {
        shade_guide g;
        QCOMPARE(g.loadFile(writeText(QByteArray(Header) + "\nS:100,200,300,400,500,500:0,0,0:1,2,3"), false), 1);
        float m[7][6];
        identity(m);
        g.applyAlphaMatrix(m, false);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(g.poudresCalibrees[0].lambdasN[i], g.poudres[0].lambdasN[i]);
    }

    // Recomputes the calibration by hand for both paths and compares each band. Afterwards it
    // checks that repeated calls start from the loaded values and that resetPoudres brings those
    // back.
    void calibrationSums()
    {
        shade_guide g;
        QCOMPARE(
            g.loadFile(writeText(QByteArray(Header) + "\nS:442,468,543,638,671,699:0,0,0:76.5,1.5,18.5:900"), true), 1);
        float m[7][6];
        // Every cell gets a different value, so mixing up two cells changes the sums. For instance
        // m[0][0] is -0.2 and m[1][0] is 0.091 - 0.2 + 0.9 = 0.791.
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 6; ++c)
                m[r][c] = 0.013f * float(r * 7 + c) - 0.2f + (r == c + 1 ? 0.9f : 0.f);
        // A copy, so the expectations rest on the values as loaded even if a calibration were to
        // change the guide's own entry.
        const poudre loaded = g.poudres.at(0);
        for (bool intensity : { false, true }) {
            g.applyAlphaMatrix(m, intensity);
            const poudre& w = g.poudresCalibrees[0];
            // The intensity path calibrates the raw values, the other path the scaled matching
            // values.
            const int* in = intensity ? loaded.lambdas : loaded.lambdasN;
            int expected[6];
            float S = 0;
            for (int c = 0; c < 6; ++c) {
                // The sum starts with the constant and adds the bands in order, all in float.
                // Float rounding depends on that order, and the later cut to int could turn a tiny
                // difference into a whole unit.
                float sum = m[0][c];
                for (int i = 0; i < 6; ++i)
                    sum = sum + float(in[i]) * m[i + 1][c];
                // The fraction is cut off, so 512.9 counts as 512, and S adds up the cut values
                // rather than the float sums.
                expected[c] = int(sum);
                S += float(expected[c]);
            }
            for (int c = 0; c < 6; ++c) {
                // On the intensity path the result replaces the raw set and the matching set is
                // derived from it, scaled to a total of 6000. On the other path only the matching
                // set changes and the raw values stay as loaded.
                if (intensity) {
                    QCOMPARE(w.lambdas[c], expected[c]);
                    QCOMPARE(w.lambdasN[c], int(float(expected[c] * 6000) / S));
                } else {
                    QCOMPARE(w.lambdasN[c], expected[c]);
                    QCOMPARE(w.lambdas[c], loaded.lambdas[c]);
                }
            }
            QCOMPARE(w.nom, loaded.nom);
            QCOMPARE(w.poids, 900);
            QCOMPARE(w.labL, loaded.labL);
        }
        // Calibration starts from the loaded entries: no accumulation.
        float id[7][6];
        identity(id);
        // If the identity worked on the result of m, the bands would keep m's values. Getting the
        // loaded ones back shows that each call begins anew from poudres.
        g.applyAlphaMatrix(m, false);
        g.applyAlphaMatrix(id, false);
        for (int c = 0; c < 6; ++c)
            QCOMPARE(g.poudresCalibrees[0].lambdasN[c], loaded.lambdasN[c]);
        g.applyAlphaMatrix(m, false);
        g.resetPoudres();
        QCOMPARE(g.poudresCalibrees[0].lambdasN[2], loaded.lambdasN[2]);
    }

    // The calibrated bands add up to 0, so the scaling to 6000 would divide by zero; the expected
    // matching values are 0.
    void intensityZeroSum()
    {
        shade_guide g;
        QCOMPARE(g.loadFile(writeText(QByteArray(Header) + "\nS:0,0,0,0,0,0:0,0,0:1,2,3"), true), 1);
        float m[7][6];
        identity(m);
        g.applyAlphaMatrix(m, true);
        for (int c = 0; c < 6; ++c)
            QCOMPARE(g.poudresCalibrees[0].lambdasN[c], 0);
    }

    // Follows the choice of folder by the flag, the filter on file names, the order of the guides
    // and the replacement of the list on each call. The settings key is changed along the way and
    // cleared at the end.
    void folderLoading()
    {
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkpath("shade_data"));
        QVERIFY(QDir(base.path()).mkpath("shade_data_old"));
        // QVERIFY returns from the lambda only, so a failed open marks the test as failed but does
        // not stop the outer function.
        auto put = [&](const QString& rel, const QByteArray& content) {
            QFile f(base.filePath(rel));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        };
        // Written before the other guide but expected second, so the list does not depend on the
        // order in which files were created.
        put("shade_data/b.shade_NORVA", qCompress("nom:Second\nlibelle:x\ndate:2021-1-1"));
        put("shade_data/A.shade_NORVA", qCompress("nom:First\nlibelle:x\ndate:2021-1-1\nS:1,1,1,1,1,1:0,0,0:1,2,3"));
        // The trailing newline makes this guide invalid; it is left out while the valid files
        // beside it still load.
        put("shade_data/bad.shade_NORVA", qCompress("nom:Bad\nlibelle:x\ndate:2021-1-1\n"));
        put("shade_data/ignored.txt", qCompress("nom:Other\nlibelle:x\ndate:2021-1-1"));
        put("shade_data_old/c.shade_NORVA", qCompress("nom:Old\nlibelle:x\ndate:2021-1-1\nS:1,1,1,1,1,1:0,0,0:1,2,3"));

        // The folders are under the guide folder of the settings, whatever the
        // working folder.
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, base.path());
        image im;
        // The flag chooses both the folder and the scaling: true reads shade_data and scales, so
        // six ones become 1 * 6000 / 6 = 1000 each.
        im.chargementTeintes(true);
        QCOMPARE(im.dossierTeintes, base.filePath("shade_data"));
        QCOMPARE(im.shadeGuides.size(), 2);
        QCOMPARE(im.shadeGuides[0].nom, QString("First"));
        QCOMPARE(im.shadeGuides[1].nom, QString("Second"));
        QVERIFY(im.shadeGuides[0].normalise);
        QCOMPARE(im.shadeGuides[0].poudres[0].lambdasN[0], 1000);

        // The default argument selects the old folder without scaling. The two earlier guides have
        // to be gone, since the call replaces the list instead of adding to it.
        im.chargementTeintes();
        QCOMPARE(im.dossierTeintes, base.filePath("shade_data_old"));
        QCOMPARE(im.shadeGuides.size(), 1);
        QVERIFY(!im.shadeGuides[0].normalise);
        QCOMPARE(im.shadeGuides[0].poudres[0].lambdasN[0], 1);

        // A folder that does not exist empties the list, so guides from the previous call do not
        // linger.
        QVERIFY(QDir(base.filePath("shade_data_old")).removeRecursively());
        im.chargementTeintes(false);
        QVERIFY(im.shadeGuides.isEmpty());

        // Without a setting, the program's own folder.
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, QVariant());
        QCOMPARE(image::shadeGuideFolder(true), QDir(QCoreApplication::applicationDirPath()).filePath("shade_data"));
    }

    // Only exactly 168 bytes, 42 floats of four bytes, are accepted, and every value has to be
    // finite.
    void alphaMatrix_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("nonFinite");
        QTest::addColumn<bool>("ok");
        QTest::newRow("168") << 168 << false << true;
        QTest::newRow("167") << 167 << false << false;
        QTest::newRow("169") << 169 << false << false;
        QTest::newRow("220") << 220 << false << false;
        QTest::newRow("NaN inside") << 168 << true << false;
    }
    void alphaMatrix()
    {
        QFETCH(int, size);
        QFETCH(bool, nonFinite);
        QFETCH(bool, ok);
        image im;
        shade_guide g;
        QCOMPARE(g.loadFile(writeText(QByteArray(Header) + "\nS:100,200,300,400,500,500:0,0,0:1,2,3"), false), 1);
        im.shadeGuides << g;
        float m[7][6];
        identity(m);
        // A constant of 10 on top of the identity turns the first band from 100 into 110, so an
        // applied matrix can be told from a refused one, which leaves 100.
        for (int c = 0; c < 6; ++c)
            m[0][c] = 10.f;
        // This cell does not feed band 0, the one checked below. Band 0 staying at 100 shows that
        // one bad value refuses the whole matrix, not just its own column.
        if (nonFinite)
            m[3][2] = std::numeric_limits<float>::quiet_NaN();
        QByteArray bytes = matrixBytes(m);
        // Bytes added by growing the array are not initialised, which does no harm here because
        // the size alone has to cause the refusal.
        bytes.resize(size);
        QCOMPARE(im.loadAlphaMatrix(bytes, false), ok);
        const int expected = ok ? 110 : 100;
        QCOMPARE(im.shadeGuides[0].poudresCalibrees[0].lambdasN[0], expected);
        if (ok)
            QCOMPARE(im.matriceAlpha[0][5], 10.f);
    }

    void palette()
    {
        initPaletteTeintes();
        QCOMPARE(paletteTeintes.size(), 29);
        QCOMPARE(paletteTeintes[0], QRgb(0xFFDCDCDC));
        QCOMPARE(paletteTeintes[3], QRgb(0xFF00FF00));
        QCOMPARE(paletteTeintes[17], QRgb(0xFFFF0000));
        QCOMPARE(paletteTeintes[28], QRgb(0xFF505050));
        for (QRgb c : paletteTeintes)
            QCOMPARE(qAlpha(c), 255);
        // A second call has to leave 29 colours, so the function must rebuild the palette and not
        // append to it.
        initPaletteTeintes();
        QCOMPARE(paletteTeintes.size(), 29);
    }

    void generatedGuides_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<int>("count");
        QTest::newRow("general") << 0 << true << 14;
        QTest::newRow("Vita classical, flag layout") << 1 << true << 19;
        QTest::newRow("Vita classical") << 2 << false << 16;
    }
    // Writes a synthetic guide, loads it back and compares each entry with its source, so the
    // writer and the reader have to agree on the format.
    void generatedGuides()
    {
        QFETCH(int, which);
        QFETCH(bool, flag);
        QFETCH(int, count);
        const synth::Guide source = which == 0 ? synth::generalGuide() : synth::vitaClassicalGuide(which == 1);
        const QString path = m_dir.filePath(QString("gen%1.shade_NORVA").arg(which));
        QVERIFY(source.write(path));
        shade_guide g;
        QCOMPARE(g.loadFile(path, flag), 1);
        QCOMPARE(g.nbPoudres, count);
        QCOMPARE(g.nom, source.nom);
        QCOMPARE(g.date, source.date);
        for (int i = 0; i < count; ++i) {
            const poudre& p = g.poudres[i];
            QCOMPARE(p.nom, source.shades[i].nom);
            int sum = 0;
            for (int c = 0; c < 6; ++c) {
                // The source bands land in the raw set when the flag is given and in the matching
                // set when it is not, so the comparison has to pick the set accordingly.
                QCOMPARE(flag ? p.lambdas[c] : p.lambdasN[c], source.shades[i].bands[size_t(c)]);
                sum += p.lambdasN[c];
            }
            // Each of the six scaled values loses its fraction, less than 1 each, so the total may
            // fall a little below 6000 but never rise above it.
            if (flag)
                QVERIFY(sum > 5990 && sum <= 6000);
            // The values have passed through decimal text and float, so a small tolerance replaces
            // exact equality.
            QVERIFY(std::fabs(p.labL - source.shades[i].L) < 0.01f);
            QVERIFY(p.labL > 55.f && p.labL < 95.f);
            QVERIFY(p.labB > 0.f);
        }
        // The flag layout has three entries more than the other one, 19 against 16, and A1 stands
        // at index 3 instead of 0.
        if (which == 1)
            QCOMPARE(g.poudres[3].nom, QString("A1"));
        if (which == 2)
            QCOMPARE(g.poudres[0].nom, QString("A1"));
    }

    // The two folders written for a first start have to load with the flag that image uses for
    // each: scaled for shade_data, unscaled for shade_data_old.
    void firstRunGuides()
    {
        QTemporaryDir base;
        QVERIFY(synth::writeFirstRunGuides(base.path()));
        const QVector<shade_guide> fresh = loadShadeGuideFolder(base.filePath("shade_data"), true);
        const QVector<shade_guide> old = loadShadeGuideFolder(base.filePath("shade_data_old"), false);
        QCOMPARE(fresh.size(), 1);
        QCOMPARE(old.size(), 1);
        QCOMPARE(fresh[0].nom, VitaClassicalName);
        QCOMPARE(fresh[0].nbPoudres, 19);
        QCOMPARE(old[0].nbPoudres, 16);
    }
};

// No window or font is needed, so a core application object is enough; applicationDirPath in the
// folder test does depend on one.
QTEST_GUILESS_MAIN(TestShadeGuide)
#include "tst_shadeguide.moc"
