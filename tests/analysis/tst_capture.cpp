/*
 * Checks the decoding of raw captures on data computed from the coordinates, so that each expected
 * value can be worked out inside the test. The helpers build Bayer pictures and spectral blocks in
 * their stored byte layout, and the tests compare the decoded pixels and samples, or expect a
 * refusal. In both layouts x is the slow index: it picks the row of 400 samples and y the place in
 * that row. The remaining tests cover the calibration split, the compressed columns, the table
 * classes and the initial state of an image object. No test depends on another having run.
 */
#include "analysis/capture.h"
#include "analysis/image.h"

#include <QtEndian>
#include <QtTest>

#include <memory>

namespace
{

// Sample (x, y) is a little-endian 16-bit word at byte x * 800 + y * 2, so (1, 2) lies at 804 and
// the last word ends at byte 320000. The parameter is a plain function pointer, so a lambda passed
// here cannot capture anything.
QByteArray bayerFromSamples(int (*sample)(int x, int y))
{
    QByteArray out(BayerPictureBytes, '\0');
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            qToLittleEndian<quint16>(quint16(sample(x, y)), reinterpret_cast<uchar*>(out.data()) + x * 800 + y * 2);
    return out;
}

int patternSample(int x, int y)
{
    return ((x * 37 + y * 11 + x * y) % 1024) | ((x + y) % 3 == 0 ? 0xF000 : 0); // high bits must be dropped
}

// The expected 8-bit value is bits 2 to 9 of the sample. At (1, 2) the pattern gives 37 + 22 + 2 =
// 61 with 0xF000 set on top; shift and mask leave 15, and the high bits are gone.
int eightBit(int x, int y)
{
    return (patternSample(x, y) >> 2) & 255;
}

// 'b', 'r' or 'g' at (x, y)
char filterAt(int x, int y)
{
    if (x % 2 == 0 && y % 2 == 0)
        return 'b';
    if (x % 2 == 1 && y % 2 == 1)
        return 'r';
    return 'g';
}

// Mean of the 8 neighbours of the given colour (a simple reference demosaic).
int neighbourMean(int x, int y, char colour)
{
    // Only neighbours inside the picture are counted, so n varies: a red value at blue pixel (2,
    // 2) averages four diagonals, at (0, 0) just the one at (1, 1).
    int sum = 0, n = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0)
                continue;
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= 400 || ny >= 400 || filterAt(nx, ny) != colour)
                continue;
            // green at red/blue pixels: edge neighbours only (the diagonals of such pixels are never green)
            sum += eightBit(nx, ny);
            ++n;
        }
    // The division truncates: 10 and 13 give 11. n is not 0 for the calls made here, since each 2
    // x 2 cell holds all three colours and the callers ask only for colours other than the pixel's
    // own.
    return sum / n;
}

// Samples of one pixel lie side by side: plane p of (x, y) starts at byte x * 4800 + y * 12 + 2 *
// p, so plane 3 of (1, 2) is at 4830.
QByteArray spectralBlock(quint16 (*value)(int p, int x, int y))
{
    QByteArray out(SpectralBlockBytes, '\0');
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            for (int p = 0; p < 6; ++p)
                qToLittleEndian<quint16>(
                    value(p, x, y), reinterpret_cast<uchar*>(out.data()) + x * 4800 + y * 12 + 2 * p);
    return out;
}

// The sum wraps at 65536: plane 5 at (399, 399) is 105098, stored as 39562. Neighbours along y
// differ by 7, so a row of 400 holds at most one zero and counts as filled in every plane.
quint16 patternValue(int p, int x, int y)
{
    return quint16(x * 131 + y * 7 + p * 10007 + 1);
}

// The offset must stay the same as in spectralBlock, otherwise the check test would blank other
// samples than the row it names.
void setWord(QByteArray& block, int p, int x, int y, quint16 v)
{
    qToLittleEndian<quint16>(v, reinterpret_cast<uchar*>(block.data()) + x * 4800 + y * 12 + 2 * p);
}

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    // The reduction is a shift by two bits followed by a cut to eight: 1023 gives 255, 1024 gives
    // 256 and so 0, 7 gives 1, and 512 gives 128.
    void bayerReduction_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("value");
        QTest::newRow("1023") << 1023 << 255;
        QTest::newRow("1024") << 1024 << 0;
        QTest::newRow("low bits dropped") << 7 << 1;
        QTest::newRow("high bits dropped") << 0xFFFF << 255;
        QTest::newRow("bit 9") << 512 << 128;
    }
    void bayerReduction()
    {
        QFETCH(int, word);
        QFETCH(int, value);
        // The sample function cannot capture, being passed as a function pointer, but it may read
        // a static variable. It is set again for each data row before the picture is built.
        static int w;
        w = word;
        const QImage pic = bayerToPicture(bayerFromSamples([](int, int) { return w; }));
        // In a uniform picture each neighbour mean equals the sample itself, so all three channels
        // must agree. The corner is checked as well because it has fewer neighbours than an inner
        // pixel.
        QCOMPARE(pic.pixel(200, 200), qRgb(value, value, value));
        QCOMPARE(pic.pixel(0, 0), qRgb(value, value, value));
    }

    void demosaic()
    {
        QByteArray photo = bayerFromSamples(patternSample);
        image im;
        // The caller owns the returned picture, hence the unique_ptr; a null result stands for a
        // refused photo, as refusedSizes shows.
        std::unique_ptr<QImage> pic(im.getPicturefromBayer(&photo));
        QVERIFY(pic);
        QCOMPARE(pic->size(), QSize(400, 400));
        QCOMPARE(pic->format(), QImage::Format_RGB32);
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y) {
                const char own = filterAt(x, y);
                const int r = own == 'r' ? eightBit(x, y) : neighbourMean(x, y, 'r');
                const int g = own == 'g' ? eightBit(x, y) : neighbourMean(x, y, 'g');
                const int b = own == 'b' ? eightBit(x, y) : neighbourMean(x, y, 'b');
                // The pixels are compared by hand so that the failure can name the first wrong
                // coordinates, which a QCOMPARE on the colour would not tell.
                if (pic->pixel(x, y) != qRgb(r, g, b))
                    QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
        QCOMPARE(qAlpha(pic->pixel(5, 5)), 255);
    }

    void demosaicCorners()
    {
        const QImage pic = bayerToPicture(bayerFromSamples(patternSample));
        // (0, 0) is blue: red from (1, 1), green from (1, 0) and (0, 1)
        QCOMPARE(pic.pixel(0, 0), qRgb(eightBit(1, 1), (eightBit(1, 0) + eightBit(0, 1)) / 2, eightBit(0, 0)));
        // (399, 399) is red: blue from (398, 398), green from (399, 398) and (398, 399)
        QCOMPARE(pic.pixel(399, 399),
            qRgb(eightBit(399, 399), (eightBit(399, 398) + eightBit(398, 399)) / 2, eightBit(398, 398)));
    }

    void refusedSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one short") << BayerPictureBytes - 1;
        QTest::newRow("one long") << BayerPictureBytes + 1;
        QTest::newRow("spectral size") << SpectralBlockBytes;
    }
    void refusedSizes()
    {
        QFETCH(int, size);
        // The array is filled with a non-zero byte, so a refusal can only come from its size and
        // not from blank content.
        QByteArray photo(size, '\x40');
        image im;
        QVERIFY(im.getPicturefromBayer(&photo) == nullptr);
        QVERIFY(im.getPicturefromBayer(nullptr) == nullptr);
        QVERIFY(bayerToPicture(photo).isNull());
    }

    void decode()
    {
        const QByteArray block = spectralBlock(patternValue);
        LambdaPlanes planes;
        QVERIFY(decodeLambdas(&block, planes.list()));
        for (int p = 0; p < 6; ++p)
            for (int x = 0; x < 400; x += 13)
                for (int y = 0; y < 400; y += 7)
                    QCOMPARE(planes[p][x][y], patternValue(p, x, y));
        // The strides of the loop miss this corner: x goes up in steps of 13 and ends at 390. The
        // last sample of the last plane would show a block read too short.
        QCOMPARE(planes[5][399][399], patternValue(5, 399, 399));
        QCOMPARE(planes[0][0][0], patternValue(0, 0, 0));
    }

    // Every sample of every plane, both of its bytes varying, as the stored
    // block holds it: little-endian, six samples a pixel, 400 pixels a row.
    void decodeEverySample()
    {
        QByteArray block(SpectralBlockBytes, '\0');
        quint32 state = 12345u;
        for (char& c : block) {
            // A linear congruential generator with a fixed seed, so each run gets the same bytes.
            // The top byte of the state is used because the low bits of such a generator repeat
            // after short periods.
            state = state * 1664525u + 1013904223u;
            c = char(state >> 24);
        }
        LambdaPlanes planes;
        QVERIFY(decodeLambdas(&block, planes.list()));
        const auto* bytes = reinterpret_cast<const uchar*>(block.constData());
        // Mismatches are counted and compared once at the end, instead of calling QCOMPARE for
        // each of the 960000 samples.
        int wrong = 0;
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y)
                for (int p = 0; p < 6; ++p) {
                    // The expected word is put together from its two bytes by arithmetic, low byte
                    // first, so it does not depend on the byte order of the machine or on the
                    // helpers above.
                    const int at = x * 4800 + y * 12 + 2 * p;
                    if (planes[p][x][y] != quint16(bytes[at] + 256 * bytes[at + 1]))
                        ++wrong;
                }
        QCOMPARE(wrong, 0);
    }

    void decodeRefused_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one short") << SpectralBlockBytes - 1;
        QTest::newRow("one long") << SpectralBlockBytes + 1;
        QTest::newRow("Bayer size") << BayerPictureBytes;
    }
    void decodeRefused()
    {
        QFETCH(int, size);
        const QByteArray block(size, '\x11');
        LambdaPlanes planes;
        // A marker value: if a refused block were partly decoded before the size was checked, 77
        // would be overwritten.
        planes[2][10][10] = 77;
        QVERIFY(!decodeLambdas(&block, planes.list()));
        QCOMPARE(planes[2][10][10], quint16(77)); // untouched
        QVERIFY(!checkLambdas(&block));
        QVERIFY(!decodeLambdas(nullptr, planes.list()));
        QVERIFY(!checkLambdas(nullptr));
    }

    void decodeNeedsSixPlanes()
    {
        const QByteArray block = spectralBlock(patternValue);
        LambdaPlanes planes;
        // The block itself is valid here, so the refusal has to come from the list: once five
        // entries, once six with a null among them.
        QList<quint16**> five = planes.list().mid(0, 5);
        QVERIFY(!decodeLambdas(&block, five));
        QList<quint16**> withNull = planes.list();
        withNull[3] = nullptr;
        QVERIFY(!decodeLambdas(&block, withNull));
    }

    void check_data()
    {
        QTest::addColumn<int>("plane");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("keptY"); // the only non-zero sample left in row (x, plane), -1 for none
        QTest::addColumn<bool>("valid");
        QTest::newRow("intact") << -1 << 0 << 0 << true;
        QTest::newRow("empty row, plane 0") << 0 << 0 << -1 << false;
        QTest::newRow("empty row, plane 5, last x") << 5 << 399 << -1 << false;
        QTest::newRow("only index 0 left") << 3 << 200 << 0 << true;
        QTest::newRow("only index 399 left") << 2 << 17 << 399 << true;
        QTest::newRow("only index 1 left") << 1 << 1 << 1 << true;
    }
    void check()
    {
        QFETCH(int, plane);
        QFETCH(int, x);
        QFETCH(int, keptY);
        QFETCH(bool, valid);
        QByteArray block = spectralBlock(patternValue);
        // Plane -1 leaves the block intact. Otherwise one row of one plane is zeroed except for
        // keptY. A single non-zero sample is enough for checkLambdas, even at index 0, which
        // rowHasData ignores.
        if (plane >= 0)
            for (int y = 0; y < 400; ++y)
                setWord(block, plane, x, y, y == keptY ? 5 : 0);
        QCOMPARE(checkLambdas(&block), valid);
    }

    void checkAllZero()
    {
        const QByteArray zeros(SpectralBlockBytes, '\0');
        QVERIFY(!checkLambdas(&zeros));
        LambdaPlanes planes;
        // The marker shows that decoding really writes the zeros. An all-zero block fails
        // checkLambdas but still decodes, so a caller that wants real data needs both calls.
        planes[0][3][3] = 9;
        QVERIFY(decodeLambdas(&zeros, planes.list()));
        QCOMPARE(planes[0][3][3], quint16(0));
    }

    void rowData()
    {
        quint16 row[400] = {};
        QVERIFY(!rowHasData(row));
        row[0] = 1;
        QVERIFY(!rowHasData(row)); // index 0 is not looked at
        row[399] = 1;
        QVERIFY(rowHasData(row));
    }

    void calibrationSplit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("blockSize");
        QTest::newRow("alpha only") << 168 << true << 0;
        QTest::newRow("with block") << 220 << true << 52;
        QTest::newRow("empty") << 0 << false << 0;
        QTest::newRow("167") << 167 << false << 0;
        QTest::newRow("221") << 221 << false << 0;
    }
    void calibrationSplit()
    {
        QFETCH(int, size);
        QFETCH(bool, ok);
        QFETCH(int, blockSize);
        QByteArray m(size, '\0');
        // The largest size is 221, so no byte value repeats and a split at the wrong offset would
        // be seen in the comparison.
        for (int i = 0; i < size; ++i)
            m[i] = char(i);
        QByteArray alpha, block;
        QCOMPARE(splitCalibration(m, &alpha, &block), ok);
        // Only successful splits are compared further; a 168-byte input is valid and gives an
        // empty block, while 220 bytes give 168 and 52.
        if (ok) {
            QCOMPARE(alpha, m.left(168));
            QCOMPARE(block.size(), blockSize);
            QCOMPARE(block, m.mid(168));
        }
    }

    void storedColumns_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("photoOk");
        QTest::addColumn<bool>("carteOk");
        QTest::newRow("photo") << qCompress(QByteArray(BayerPictureBytes, '\x21')) << true << false;
        QTest::newRow("spectral block") << qCompress(QByteArray(SpectralBlockBytes, '\x03')) << false << true;
        QTest::newRow("one byte short") << qCompress(QByteArray(BayerPictureBytes - 1, '\x21')) << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("not compressed") << QByteArray(BayerPictureBytes, '\x21') << false << false;
        // qCompress puts the uncompressed length in four big-endian bytes in front of the stream.
        // Setting the first to 0x7F announces more than two billion bytes, which must be refused
        // from the header.
        QByteArray huge = qCompress(QByteArray(BayerPictureBytes, '\x21'));
        huge[0] = '\x7F';
        QTest::newRow("huge stated length") << huge << false << false;
        // stated as a photo, but the stream inflates far beyond it
        QByteArray bomb = qCompress(QByteArray(64 << 20, '\0'));
        qToBigEndian<quint32>(BayerPictureBytes, reinterpret_cast<uchar*>(bomb.data()));
        QTest::newRow("inflates past the size") << bomb << false << false;
        QByteArray cut = qCompress(QByteArray(SpectralBlockBytes, '\x03'));
        QTest::newRow("truncated stream") << cut.left(cut.size() / 2) << false << false;
    }
    void storedColumns()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, photoOk);
        QFETCH(bool, carteOk);
        // Both outputs start non-empty, so the size of 0 expected after a refusal proves that they
        // were cleared and not merely left alone.
        QByteArray photo("x"), carte("x");
        QCOMPARE(uncompressPhotoDent(stored, &photo), photoOk);
        QCOMPARE(uncompressCarteDent(stored, &carte), carteOk);
        QCOMPARE(photo.size(), photoOk ? BayerPictureBytes : 0);
        QCOMPARE(carte.size(), carteOk ? SpectralBlockBytes : 0);
    }

    void tablesCopyAndMove()
    {
        CaptureTable<quint8> a;
        a[3][4] = 9;
        CaptureTable<quint8> b = a;
        b[3][4] = 1;
        // A write to the copy must not reach the source: this needs separate storage and, in the
        // copy, row pointers into its own data, which is why the second value is read through
        // rows().
        QCOMPARE(a[3][4], quint8(9));
        QCOMPARE(b.rows()[3][4], quint8(1));
        CaptureTable<quint8> c = std::move(b);
        QCOMPARE(c.rows()[3][4], quint8(1));
        b = a; // a moved-from table can be assigned again
        QCOMPARE(b.rows()[3][4], quint8(9));
        LambdaPlanes p;
        p[4][1][2] = 5;
        LambdaPlanes q = p;
        q[4][1][2] = 6;
        QCOMPARE(p.list()[4][1][2], quint16(5));
        QCOMPARE(q.list()[4][1][2], quint16(6));
    }

    void analysisObject()
    {
        auto im = std::make_unique<image>();
        QVERIFY(im->parent() == nullptr);
        for (int p = 0; p < 6; ++p)
            QCOMPARE(im->courbesCorrection[p].size(), 141);
        const int first[6] = { 923, 909, 884, 1001, 1119, 1120 };
        const int last[6] = { 1000, 1000, 999, 999, 1000, 1000 };
        for (int p = 0; p < 6; ++p) {
            QCOMPARE(im->courbesCorrection[p].first(), first[p]);
            QCOMPARE(im->courbesCorrection[p].last(), last[p]);
        }
        // plane 4: 1001 x25, 1000 x63, 999 x53
        QCOMPARE(im->courbesCorrection[3].count(1001), 25);
        QCOMPARE(im->courbesCorrection[3].count(1000), 63);
        QCOMPARE(im->courbesCorrection[3].count(999), 53);
        // curves 1-3 rise to 1000, 5-6 fall to it
        for (int d = 1; d < 141; ++d) {
            // Neighbouring entries may be equal; only a step in the wrong direction fails. The
            // first and the last curve are checked this way.
            QVERIFY(im->courbesCorrection[0][d] >= im->courbesCorrection[0][d - 1]);
            QVERIFY(im->courbesCorrection[5][d] <= im->courbesCorrection[5][d - 1]);
        }
        QCOMPARE(im->courbesCorrection[1][34], 963);
        QCOMPARE(im->courbesCorrection[4][53], 1025);
        QCOMPARE(im->courbesCorrection[4][54], 1025);
        QVERIFY(im->vecteurGencive.isEmpty());
        QVERIFY(im->shadeGuides.isEmpty());
        QVERIFY(im->dossierTeintes.isEmpty());
        QCOMPARE(im->carteDistanceGencive[0][0], 0);
        QCOMPARE(im->carteDistanceGencive[399][399], 0);
    }
};

// No window system is needed: QImage works with the plain core application that this macro
// creates.
QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
