// Loading of compared acquisitions from stored cases and case files.

#include "tests/compare/comparefixture.h"

#include "analysis/capture.h"
#include "analysis/image.h"
#include "tests/support/logcapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace CompareFixture;

namespace
{

// Statements the server ran for clients so far (selects and prepared executes).
qlonglong statementsRun()
{
    // These counters cover the whole server and only grow, so a caller compares two readings.
    // Reading them with SHOW adds to neither counter. A failed query yields 0.
    QSqlQuery query(TestDbServer::adminDatabase());
    qlonglong total = 0;
    if (query.exec(QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN ('Com_select', 'Com_stmt_execute')")))
        while (query.next())
            total += query.value(1).toLongLong();
    return total;
}

// Counts the elements of a map that are not zero. The map is a table of CaptureSide row pointers
// and must not be null, so a record needs its tables before it is passed here.
int nonZero(int** map)
{
    int n = 0;
    for (int x = 0; x < CaptureSide; ++x)
        for (int y = 0; y < CaptureSide; ++y)
            n += map[x][y] != 0;
    return n;
}

// Compares contents, not pointers, since two records hold separate tables. Lists of the wrong
// length count as different, which also keeps the indexing below within both lists.
bool samePlanes(const QList<quint16**>& a, const QList<quint16**>& b)
{
    if (a.size() != PlaneCount || b.size() != PlaneCount)
        return false;
    // Each x has its own row pointer, so the planes are compared row by row rather than as one
    // block.
    for (int p = 0; p < PlaneCount; ++p)
        for (int x = 0; x < CaptureSide; ++x)
            if (!std::equal(a[p][x], a[p][x] + CaptureSide, b[p][x]))
                return false;
    return true;
}

bool sameMap(int** a, int** b)
{
    for (int x = 0; x < CaptureSide; ++x)
        if (!std::equal(a[x], a[x] + CaptureSide, b[x]))
            return false;
    return true;
}

} // namespace

// The server and the guides are set up once, while the database and the SQL_tools object are
// renewed before each test. A test therefore stores its own case, loads it into a prepared record
// and compares the record with the capture it came from, or checks that a refused load leaves no
// row behind.
class tst_Loader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestDbServer::start());
        QVERIFY(folder.isValid());
        // The guides are built from the same synthetic capture that the tests store, and exactly
        // one is expected because storedCase compares the first entry only.
        guides = guidesOf(asymmetricCapture().guide, folder.path());
        QCOMPARE(guides.size(), 1);
    }

    void init()
    {
        // The old SQL_tools object goes first, so that it is not in use while the database is
        // reset; the new one is created only once settings and tables are ready.
        sql.reset();
        // The key is a setting that outlives a test: the "another key" row of refusedFiles changes
        // it, and without this line later tests would run with that key.
        FilesFixture::setFileKey(QString());
        TestDbServer::applySettings();
        QVERIFY(TestDbServer::resetLocal());
        sql.reset(new SQL_tools);
        QVERIFY(sql->isLocalOpen());
        // The program version the tests run as. The "newer major version" row of refusedFiles
        // stores 3.1 to lie beyond it.
        sql->setVersion(2.9f);
        QVERIFY(addOwner());
    }

    void cleanupTestCase() { sql.reset(); }

    void sentinelRunsNoQuery()
    {
        FileInfoStruct file = preparedRecord();
        // A value other than NoFiche, so the check below shows that the refused load really
        // overwrote the id.
        file.idFiche = 7;
        const qlonglong before = statementsRun();
        QVERIFY(!sql->loadComparatorFiche(FileInfoStruct::NoFiche, file, guides));
        QCOMPARE(statementsRun(), before);
        QCOMPARE(file.idFiche, FileInfoStruct::NoFiche);
        // A real id does query.
        QVERIFY(!sql->loadComparatorFiche(4242, file, guides));
        // The control for the equality above: it shows that the counters do move when a load
        // reaches the server.
        QVERIFY(statementsRun() > before);
    }

    void refusedCases_data()
    {
        // The kind strings are matched by prefix and suffix in refusedCases: "older" and
        // "calibration" at the start choose the column to alter, and "file" at the end sends the
        // case through an exported file. A new kind must respect both.
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing row") << "missing";
        QTest::newRow("older capture stored") << "older";
        QTest::newRow("older capture from a file") << "older-file";
        QTest::newRow("truncated spectral block") << "truncated-carte";
        QTest::newRow("truncated picture") << "truncated-photo";
        QTest::newRow("alpha matrix only") << "calibration-168";
        QTest::newRow("calibration too long") << "calibration-221";
        QTest::newRow("alpha matrix only, from a file") << "calibration-file";
    }

    void refusedCases()
    {
        QFETCH(QString, kind);
        const synth::Capture& cap = asymmetricCapture();
        QVariantMap columns;
        if (kind.startsWith(QStringLiteral("older")))
            columns[QStringLiteral("isIntensityLambdas")] = 0;
        // Half of the compressed block is stored, so the row exists and can be read, but its
        // content is incomplete.
        if (kind == QStringLiteral("truncated-carte"))
            columns[QStringLiteral("carte_dent")] = cap.storedCarteDent().left(cap.storedCarteDent().size() / 2);
        if (kind == QStringLiteral("truncated-photo"))
            columns[QStringLiteral("photo_dent")] = cap.storedPhotoDent().left(cap.storedPhotoDent().size() / 2);
        // The full calibration block has 220 bytes: 168 for the alpha matrix and 52 for the rest,
        // as storedCase checks. One byte more makes 221, and cutting it after the alpha matrix
        // leaves nothing for the second part.
        if (kind.startsWith(QStringLiteral("calibration")))
            columns[QStringLiteral("matrice_calibration")] = kind == QStringLiteral("calibration-221")
                ? cap.matrice_calibration + 'x'
                : cap.matrice_calibration.left(AlphaMatrixBytes);
        // The id 4242 has no row because the database was reset just before this test. The other
        // kinds store a complete case first, with only the chosen columns replaced.
        uint id = kind == QStringLiteral("missing") ? 4242 : storeCase(cap, columns);
        QVERIFY(id != 0);

        FileInfoStruct file = preparedRecord();
        // Counted after the case is stored, so the later comparison shows that a refused load from
        // a file leaves no temporary row.
        const int rows = ficheCount();
        bool loaded = false;
        if (kind.endsWith(QStringLiteral("file"))) {
            // The folder is deleted at the end of this block, so the load has to happen inside it.
            QTemporaryDir out;
            const QString path = exportCase(*sql, id, out.path());
            QVERIFY(!path.isEmpty());
            loaded = sql->loadComparatorFicheFromFile(path, file, guides);
        } else {
            loaded = sql->loadComparatorFiche(id, file, guides);
        }
        QVERIFY(!loaded);
        QCOMPARE(ficheCount(), rows);
        // Only these kinds require the id to be cleared; for damaged blocks the test leaves the id
        // open.
        if (kind == QStringLiteral("missing") || kind.startsWith(QStringLiteral("older")))
            QCOMPARE(file.idFiche, FileInfoStruct::NoFiche);
    }

    void storedCase()
    {
        const synth::Capture& cap = asymmetricCapture();
        const uint id = storeCase(cap);
        FileInfoStruct file = preparedRecord();
        QVERIFY(sql->loadComparatorFiche(id, file, guides));

        QCOMPARE(file.idFiche, id);
        QCOMPARE(file.tooth, 11);
        QCOMPARE(file.nom, QStringLiteral("Lefèvre"));
        QCOMPARE(file.prenom, QStringLiteral("Zoé"));
        QCOMPARE(file.date, QDate(2025, 6, 7));
        // One stored column feeds two fields: the first 168 bytes are the alpha matrix and the
        // remaining 52 the calibration.
        QCOMPARE(file.matriceAlpha, cap.matrice_calibration.left(168));
        QCOMPARE(file.calibration, cap.matrice_calibration.mid(168));
        QCOMPARE(file.calibration.size(), 52);
        QCOMPARE(file.picture.size(), QSize(400, 400));

        // The stored planes as decoded, and the normalised ones summing to 6000 per pixel.
        LambdaPlanes decoded;
        QByteArray carte;
        // The same stored bytes are decoded a second time, outside the loader, to give the
        // expected planes.
        QVERIFY(uncompressCarteDent(cap.storedCarteDent(), &carte));
        QVERIFY(decodeLambdas(&carte, decoded.list()));
        QVERIFY(samePlanes(file.lambdas(), decoded.list()));
        const QList<quint16**> n = file.lambdasNormalised();
        // A step of 7 samples 58 by 58 pixels of the 400 by 400 capture, which keeps the test
        // quick but still reaches both edges.
        for (int x = 0; x < CaptureSide; x += 7)
            for (int y = 0; y < CaptureSide; y += 7) {
                int sum = 0;
                for (int p = 0; p < PlaneCount; ++p)
                    sum += n[p][x][y];
                // A pixel whose planes are all zero has nothing to scale and is skipped. For the
                // others the whole-number sum may fall up to 9 short of 6000, but may not exceed
                // it.
                if (sum != 0)
                    QVERIFY2(sum > 5990 && sum <= 6000, qPrintable(QString::number(sum)));
            }

        // The guides are the record's own, calibrated copy.
        QCOMPARE(file.analysis()->shadeGuides.size(), 1);
        QCOMPARE(file.analysis()->shadeGuides.first().nom, guides.first().nom);
        QVERIFY(!file.analysis()->shadeGuides.first().poudresCalibrees.isEmpty());
    }

    void pictureIsMirrored()
    {
        // picture(x, y) shows what plane element [399 - x][y] holds.
        const synth::Capture& cap = asymmetricCapture();
        FileInfoStruct file = preparedRecord();
        QVERIFY(sql->loadComparatorFiche(storeCase(cap), file, guides));
        // The first index tells how a picture pixel is looked up in the capture: 0 with x
        // mirrored, 1 straight. In counts, the second index is 0 for tooth pixels and 1 for
        // background pixels.
        qint64 tooth[2] = {}, background[2] = {};
        int counts[2][2] = {};
        // A border of 5 pixels is left out, and every third pixel in each direction is enough for
        // a mean.
        for (int x = 5; x < CaptureSide - 5; x += 3)
            for (int y = 5; y < CaptureSide - 5; y += 3) {
                const int kind = cap.kind.at(CaptureSide - 1 - x, y);
                const int straight = cap.kind.at(x, y);
                const int grey = qGray(file.picture.pixel(x, y));
                for (int m = 0; m < 2; ++m) {
                    const int k = m == 0 ? kind : straight;
                    if (k == synth::Tooth) {
                        tooth[m] += grey;
                        ++counts[m][0];
                    } else if (k == synth::Background) {
                        background[m] += grey;
                        ++counts[m][1];
                    }
                }
            }
        // The gap between mean tooth grey and mean background grey is large only if the lookup
        // matches the picture. The straight lookup is the control, and it works because the
        // capture is not symmetric: a mirrored gap of 90 passes only if the straight one is below
        // 50.
        const double mirroredGap = double(tooth[0]) / counts[0][0] - double(background[0]) / counts[0][1];
        const double straightGap = double(tooth[1]) / counts[1][0] - double(background[1]) / counts[1][1];
        QVERIFY2(mirroredGap > 60, qPrintable(QString::number(mirroredGap)));
        QVERIFY2(mirroredGap > straightGap + 40, qPrintable(QStringLiteral("%1 %2").arg(mirroredGap).arg(straightGap)));
    }

    void contourPoints_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("toothMask");
        // The rows sit on both sides of the limit: a stored contour needs more than 100 points to
        // count, so 100 points give empty maps and 101 give the square.
        QTest::newRow("100 points: no tooth") << 100 << false;
        QTest::newRow("101 points: the square") << 101 << true;
        QTest::newRow("5 points") << 5 << false;
    }

    void contourPoints()
    {
        QFETCH(int, points);
        QFETCH(bool, toothMask);
        FileInfoStruct file = preparedRecord();
        // A contour with too few points is no reason to refuse the case: the load has to succeed
        // for all three rows, and only the maps differ.
        QVERIFY(sql->loadComparatorFiche(
            storeCase(asymmetricCapture(), { { QStringLiteral("typeContour"), storedContour(points) } }), file,
            guides));
        const int coef = nonZero(file.carteCoef());
        const int coefRaw = nonZero(file.carteCoefRaw());
        if (!toothMask) {
            QCOMPARE(coef, 0);
            QCOMPARE(coefRaw, 0);
            return;
        }
        QVERIFY(coef > 0);
        QVERIFY(coefRaw > 0);
        // Only inside the square (100..125, 200..225).
        for (int x = 0; x < CaptureSide; ++x)
            for (int y = 0; y < CaptureSide; ++y)
                if (file.carteCoef()[x][y] != 0 || file.carteCoefRaw()[x][y] != 0)
                    QVERIFY(x >= 100 && x <= 125 && y >= 200 && y <= 225);
    }

    void storedContourOrSearch()
    {
        // Without a stored contour the tooth is searched: the maps cover far more than the square.
        FileInfoStruct searched = preparedRecord();
        QVERIFY(sql->loadComparatorFiche(
            storeCase(asymmetricCapture(), { { QStringLiteral("typeContour"), QByteArray() } }), searched, guides));
        // The number of tooth pixels in the synthetic capture gives the scale. A quarter of it is
        // a loose lower limit, since the search need not find the exact outline.
        const int toothPixels = asymmetricCapture().count(synth::Tooth);
        QVERIFY2(nonZero(searched.carteCoefRaw()) > toothPixels / 4,
            qPrintable(QStringLiteral("%1 of %2").arg(nonZero(searched.carteCoefRaw())).arg(toothPixels)));
        FileInfoStruct stored = preparedRecord();
        QVERIFY(sql->loadComparatorFiche(storeCase(asymmetricCapture()), stored, guides));
        // The default case carries the stored contour of the square from 100 to 125, so at most 26
        // * 26 = 676 elements can be set.
        QVERIFY(nonZero(stored.carteCoefRaw()) <= 26 * 26);
    }

    void caseFileRoundTrip()
    {
        const uint id = storeCase(asymmetricCapture());
        FileInfoStruct direct = preparedRecord();
        // The record loaded straight from the database is the reference for the one that takes the
        // way through the file.
        QVERIFY(sql->loadComparatorFiche(id, direct, guides));

        QTemporaryDir out;
        const QString path = exportCase(*sql, id, out.path());
        QVERIFY(!path.isEmpty());
        // Loading from a file goes through a temporary row, so the count is taken after the export
        // and must be the same again after the load.
        const int rows = ficheCount();
        FileInfoStruct fromFile = preparedRecord();
        QVERIFY(sql->loadComparatorFicheFromFile(path, fromFile, guides));
        QCOMPARE(ficheCount(), rows);
        QVERIFY(fromFile.idFiche != id); // the temporary row's, already deleted
        QCOMPARE(fromFile.tooth, direct.tooth);
        QCOMPARE(fromFile.nom, direct.nom);
        QCOMPARE(fromFile.prenom, direct.prenom);
        QCOMPARE(fromFile.date, direct.date);
        QCOMPARE(fromFile.picture, direct.picture);
        QCOMPARE(fromFile.matriceAlpha, direct.matriceAlpha);
        QCOMPARE(fromFile.calibration, direct.calibration);
        QVERIFY(samePlanes(fromFile.lambdas(), direct.lambdas()));
        QVERIFY(samePlanes(fromFile.lambdasNormalised(), direct.lambdasNormalised()));
        QVERIFY(sameMap(fromFile.carteCoef(), direct.carteCoef()));
        QVERIFY(sameMap(fromFile.carteCoefRaw(), direct.carteCoefRaw()));
        // The vector holds six values, compared exactly: both records start from the same stored
        // bytes, so no tolerance is needed.
        QVERIFY(std::equal(direct.vecteurGencive(), direct.vecteurGencive() + 6, fromFile.vecteurGencive()));
    }

    void refusedFiles_data()
    {
        // "carte" and "version" alter the row before the export, the other kinds act afterwards on
        // the file, its path or the key.
        QTest::addColumn<QString>("kind");
        QTest::newRow("two cases") << "two";
        QTest::newRow("another key") << "key";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("not a case file") << "text";
        QTest::newRow("no such file") << "missing";
        QTest::newRow("damaged spectral block") << "carte";
        QTest::newRow("newer major version") << "version";
    }

    void refusedFiles()
    {
        QFETCH(QString, kind);
        QVariantMap columns;
        // The block is damaged before the export, so the file itself is written normally and only
        // the data inside it is bad.
        if (kind == QStringLiteral("carte"))
            columns[QStringLiteral("carte_dent")]
                = asymmetricCapture().storedCarteDent().left(asymmetricCapture().storedCarteDent().size() / 2);
        if (kind == QStringLiteral("version"))
            columns[QStringLiteral("version")] = 3.1;
        const uint id = storeCase(asymmetricCapture(), columns);
        QTemporaryDir out;
        QString path = exportCase(*sql, id, out.path());
        QVERIFY(!path.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray line = file.readAll();
        file.close();
        // The export ends with a line break, so writing it twice below gives two separate lines,
        // that is, two cases in one file.
        QVERIFY(line.endsWith('\n'));
        // Truncating makes the given bytes the file's whole content. Closing it again ensures they
        // are written out before the loader opens the path by itself.
        const auto rewrite = [&](const QByteArray& bytes) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
        };
        if (kind == QStringLiteral("two"))
            rewrite(line + line);
        if (kind == QStringLiteral("cut"))
            rewrite(line.left(line.size() / 2));
        if (kind == QStringLiteral("text"))
            rewrite("hello\tworld\n");
        if (kind == QStringLiteral("missing"))
            path += QStringLiteral(".gone");
        // The key is changed only after the export, so the file was written under one key and is
        // read under another.
        if (kind == QStringLiteral("key"))
            FilesFixture::setFileKey(QStringLiteral("zzzzz"));

        // Taken after storeCase, so the stored row is counted and only a row left over by the
        // refused load could change the number.
        const int rows = ficheCount();
        FileInfoStruct record = preparedRecord();
        QVERIFY(!sql->loadComparatorFicheFromFile(path, record, guides));
        QCOMPARE(ficheCount(), rows);
        QCOMPARE(record.idFiche, FileInfoStruct::NoFiche);
    }

    void copiesShareOneRelease()
    {
        FileInfoStruct file = preparedRecord();
        QVERIFY(sql->loadComparatorFiche(storeCase(asymmetricCapture()), file, guides));
        FileInfoStruct copy = file;
        // A copy takes over the pointers and not the tables behind them, so both records must
        // learn of a release made through either one.
        QCOMPARE(copy.analysis(), file.analysis());
        QCOMPARE(copy.carteCoef(), file.carteCoef());
        copy.releaseTables();
        QVERIFY(!file.hasTables());
        QVERIFY(file.analysis() == nullptr);
        QVERIFY(file.carteCoef() == nullptr);
        QVERIFY(file.lambdas().isEmpty());
        QVERIFY(file.vecteurGencive() == nullptr);
        // The tables were already freed through the copy; this second call has to do nothing, or
        // the same memory would be freed twice.
        file.releaseTables(); // nothing left to free
        QVERIFY(!copy.hasTables());
        // An unprepared record is refused rather than written through null tables.
        FileInfoStruct bare;
        QVERIFY(!sql->loadComparatorFiche(storeCase(asymmetricCapture()), bare, guides));
    }

private:
    // Renewed by init for each test; a pointer is used so that the object can be destroyed before
    // the database is reset.
    QScopedPointer<SQL_tools> sql;
    // Its path is handed to guidesOf once, and the folder lasts as long as the test object, so it
    // outlives each use of the guides.
    QTemporaryDir folder;
    QVector<shade_guide> guides;
};

QTEST_MAIN(tst_Loader)
#include "tst_loader.moc"
