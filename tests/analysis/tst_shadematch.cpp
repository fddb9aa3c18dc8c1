/*
 * Checks the shade matching of a six-band picture at three levels: the matchers that pick one
 * guide entry for one sample, the block smoothing, and the two map functions that paint a whole
 * picture. Helpers build small guides and synthetic planes, so the winning index can be worked out
 * by hand. Map tests start from a buffer filled with 77, which is neither an index of these guides
 * nor NoShade, so an unwritten pixel shows up. The log test routes Qt messages through file-level
 * counters and puts the previous handler back before it asserts.
 */
#include "analysis/preprocess.h"
#include "analysis/shadematch.h"

#include <QtTest>

#include <limits>

// QVector<poudre> is used as a data column, and Qt derives its metatype from that of the element.
// The macro has to stand at global scope, hence its place before the namespaces.
Q_DECLARE_METATYPE(poudre)

using namespace shadematch;

namespace
{

// The first array goes to the matching set lambdasN and the second to the raw set lambdas, the
// reverse of what the field names suggest. A weight of 1000 leaves a distance as it is, since 500
// halves it.
poudre entry(const QString& nom, std::array<int, 6> n, std::array<int, 6> raw = {}, int poids = 1000)
{
    poudre p;
    p.nom = nom;
    std::copy(n.begin(), n.end(), p.lambdasN);
    std::copy(raw.begin(), raw.end(), p.lambdas);
    p.poids = poids;
    return p;
}

// Both entry lists get the same content, so a result does not depend on which of the two a matcher
// reads. The count is a separate field that can disagree with the lists, which
// plainMatcherBoundsEntryCount relies on.
shade_guide guideOf(
    const QVector<poudre>& entries, const QString& nom = QStringLiteral("Teintier test"), bool normalise = false)
{
    shade_guide g;
    g.nom = nom;
    g.normalise = normalise;
    g.poudres = entries;
    g.poudresCalibrees = entries;
    g.nbPoudres = entries.size();
    return g;
}

// Six flat planes, filled per pixel by a function of (x, y).
struct Planes {
    LambdaPlanes set;
    // The callable must return six values per pixel, one for each plane. Planes are indexed x
    // first, then y, and values are cut to 16 bits, so a spectrum has to stay within 0..65535.
    template <typename F> void fill(F spectrumAt)
    {
        for (int x = 0; x < Side; ++x)
            for (int y = 0; y < Side; ++y) {
                const std::array<int, 6> v = spectrumAt(x, y);
                for (int p = 0; p < 6; ++p)
                    set[p][x][y] = quint16(v[p]);
            }
    }
};

using Map = std::vector<quint8>;
// Views the flat buffer as rows of Side bytes, so rows(m)[x][y] is m[x * Side + y]. The vector
// needs Side * Side elements, and the pointer is valid only until the vector reallocates.
quint8 (*rows(Map& m))[Side]
{
    return reinterpret_cast<quint8(*)[Side]>(m.data());
}

// Spectra made so that the plain matcher tells them apart clearly.
const std::array<int, 6> SpecA { 800, 900, 1000, 1100, 1100, 1100 };
// All three spectra sum to 6000, so normalised() returns them unchanged and the same numbers can
// serve as raw and as matching values.
const std::array<int, 6> SpecB { 600, 700, 900, 1200, 1300, 1300 };
const std::array<int, 6> SpecC { 1000, 1000, 1000, 1000, 1000, 1000 };

// Scales a spectrum to a sum of 6000 with integer division, so the result can fall a few units
// short. The sum must not be zero. Doubling SpecB gives a sum of 12000, and 1200 * 6000 / 12000 is
// 600 again.
std::array<int, 6> normalised(const std::array<int, 6>& v)
{
    int s = 0;
    for (int x : v)
        s += x;
    std::array<int, 6> n;
    for (int p = 0; p < 6; ++p)
        n[p] = v[p] * 6000 / s;
    return n;
}

shade_guide plainGuide()
{
    return guideOf({ entry("A", SpecA), entry("B", SpecB), entry("C", SpecC) });
}

// Same entry order as plainGuide(), so indices 0, 1 and 2 mean A, B and C in both. Here the raw
// set is filled as well, because the intensity matcher reads both sets.
shade_guide intensityGuide()
{
    return guideOf({ entry("A", normalised(SpecA), SpecA), entry("B", normalised(SpecB), SpecB),
                       entry("C", normalised(SpecC), SpecC) },
        QStringLiteral("Teintier test"), true);
}

// File-level storage, because GumCorrection takes a pointer to the curves and they must outlive
// the call that returns them.
QVector<int> flatCurves[6];
const QVector<int>* noCorrection()
{
    // Every curve value is 1000, the neutral one: the correction works on (c - 1000), which is
    // then 0, and the factor stays 1000 whatever the gain.
    for (auto& c : flatCurves)
        c = QVector<int>(141, 1000);
    return flatCurves;
}

// A Qt message handler is a plain function without captures, so its results have to live outside
// it. A test must reset the count before it installs the handler.
int debugCount = 0;
QString lastDebug;
void countDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // Messages of other types are dropped while this handler is installed, so it should cover no
    // more than the call under test.
    if (type == QtDebugMsg) {
        ++debugCount;
        lastDebug = msg;
    }
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data fills a table,
// and its partner then runs once per row. QCOMPARE and QVERIFY return from the slot on failure, so
// later checks in it are skipped.
class TestShadeMatch : public QObject
{
    Q_OBJECT
private slots:
    void plainMatcher_data();
    void plainMatcher();
    void plainMatcherBoundsEntryCount();
    void intensityMatcher_data();
    void intensityMatcher();
    void maxValueRows_data();
    void maxValueRows();

    void standardMapRegions();
    void intensityMapRegions();
    void wholePictureBlock();
    void partialBlockMatchedAlone();
    void smoothingRemovesIsolatedBlock();
    void smoothingTieTakesSmallestIndex();
    void gumCorrectionChangesShade();
    void extremeGumRefused();
    void emptyGuideGivesNoShade();
    void zeroSumPixelsLoggedOnce();
    void gumShiftApplied();
};

void TestShadeMatch::plainMatcher_data()
{
    QTest::addColumn<QVector<poudre>>("entries");
    QTest::addColumn<QVector<int>>("sample");
    QTest::addColumn<int>("expected");
    const QVector<int> zero(6, 0);
    // The sample equals SpecB, so entry 1 has distance 0.
    QTest::newRow("exact match") << QVector<poudre> { entry("A", SpecA), entry("B", SpecB) }
                                 << QVector<int>(SpecB.begin(), SpecB.end()) << 1;
    // Weight 500 halves a distance of 20 to 10, below 11.
    QTest::newRow("weight 500 beats 11") << QVector<poudre> { entry("near", { 11, 0, 0, 0, 0, 0 }),
        entry("light", { 20, 0, 0, 0, 0, 0 }, {}, 500) }
                                         << zero << 1;
    // Both entries are 5 away, in different bands. Index 0 is expected, so a later entry must be
    // strictly closer to replace an earlier one.
    QTest::newRow("tie takes the first") << QVector<poudre> { entry("a", { 5, 0, 0, 0, 0, 0 }),
        entry("b", { 0, 5, 0, 0, 0, 0 }) }
                                         << zero << 0;
    // -1 means no match; callers must test for it before using the result as an index.
    QTest::newRow("no entry") << QVector<poudre> {} << zero << -1;
}

void TestShadeMatch::plainMatcher()
{
    QFETCH(QVector<poudre>, entries);
    QFETCH(QVector<int>, sample);
    QFETCH(int, expected);
    ushort l[6];
    for (int p = 0; p < 6; ++p)
        l[p] = ushort(sample[p]);
    QCOMPARE(selectBestPoudre(guideOf(entries), l), expected);
}

void TestShadeMatch::plainMatcherBoundsEntryCount()
{
    // A count above the stored entries must not read past them.
    shade_guide g = plainGuide();
    g.nbPoudres = 40;
    ushort l[6] = { 1000, 1000, 1000, 1000, 1000, 1000 };
    // The sample is exactly SpecC, the last stored entry. Index 2 shows that the search still
    // covers all three entries when the count claims 40.
    QCOMPARE(selectBestPoudre(g, l), 2);
    // A negative count is treated like an empty guide.
    g.nbPoudres = -3;
    QCOMPARE(selectBestPoudre(g, l), -1);
}

void TestShadeMatch::intensityMatcher_data()
{
    QTest::addColumn<QVector<poudre>>("entries");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<bool>("normalise");
    QTest::addColumn<int>("expected");
    // Sample raw and matching sets are all zero: D1 = raw[0], D2 = lambdasN[0].
    auto e = [](int d2, int d1) { return entry("e", { d2, 0, 0, 0, 0, 0 }, { d1, 0, 0, 0, 0, 0 }); };
    // t1 = 999 adds 99, t1 = 1000 adds 100: 1 + 99 ties 0 + 100 and the first wins.
    QTest::newRow("t1 999 vs 1000, tie") << QVector<poudre> { e(1000, 0), e(1, 999), e(0, 1000) } << "x" << false << 1;
    // With a matching distance of 2 the middle entry totals 2 + 99 = 101 and loses to 0 + 100. The
    // first entry cannot win at 1000 + 0; it is there to give the raw distances a range from 0 to
    // 1000.
    QTest::newRow("t1 999 vs 1000, second better")
        << QVector<poudre> { e(1000, 0), e(2, 999), e(0, 1000) } << "x" << false << 2;
    // Entries 0 to 2 are the closest, so skipping them changes the result: 4 wins over 3, as 400
    // is less than 500. The skip needs the exact name, case included, together with the flag.
    const QVector<poudre> vita { e(0, 0), e(1, 1), e(2, 2), e(500, 500), e(400, 400) };
    QTest::newRow("Vita classical with flag skips 0-2") << vita << "Vita classical" << true << 4;
    QTest::newRow("Vita classical without flag") << vita << "Vita classical" << false << 0;
    QTest::newRow("other case of the name") << vita << "vita classical" << true << 0;
    // With only three entries a skip would leave nothing to choose from, and entry 0 is expected
    // as if there were none.
    QTest::newRow("Vita classical, three entries") << vita.mid(0, 3) << "Vita classical" << true << 0;
    QTest::newRow("single entry, no rescaling") << QVector<poudre> { e(7, 9) } << "x" << false << 0;
    // Raw distances of 5 and 5 have no range to rescale over, so they add nothing and the matching
    // distances decide: 3 beats 10.
    QTest::newRow("equal raw distances count 0") << QVector<poudre> { e(10, 5), e(3, 5) } << "x" << false << 1;
    QTest::newRow("no entry") << QVector<poudre> {} << "x" << false << -1;
    QTest::newRow("Vita classical, no entry") << QVector<poudre> {} << "Vita classical" << true << -1;
}

void TestShadeMatch::intensityMatcher()
{
    QFETCH(QVector<poudre>, entries);
    QFETCH(QString, nom);
    QFETCH(bool, normalise);
    QFETCH(int, expected);
    const int zero[6] = {};
    QCOMPARE(selectBestPoudreAvance1(guideOf(entries, nom, normalise), zero, zero), expected);
}

// maxValue returns the position of the largest value, the first one on a tie. An empty list also
// gives 0, so the result alone does not prove that an element exists.
void TestShadeMatch::maxValueRows_data()
{
    QTest::addColumn<QVector<int>>("values");
    QTest::addColumn<int>("expected");
    QTest::newRow("all zero") << QVector<int> { 0, 0, 0 } << 0;
    QTest::newRow("first largest") << QVector<int> { 3, 7, 7 } << 1;
    QTest::newRow("empty") << QVector<int> {} << 0;
    QTest::newRow("negative") << QVector<int> { -1, -5 } << 0;
    QTest::newRow("last") << QVector<int> { 0, 0, 9 } << 2;
}

void TestShadeMatch::maxValueRows()
{
    QFETCH(QVector<int>, values);
    QFETCH(int, expected);
    QCOMPARE(maxValue(values), expected);
}

void TestShadeMatch::standardMapRegions()
{
    Planes planes;
    // The borders at x = 200 and y = 100 are multiples of the block side 4, so no block averages
    // two spectra.
    planes.fill([](int x, int y) { return x < 200 ? SpecA : (y < 100 ? SpecC : SpecB); });
    // Distance 0 everywhere means that no pixel is gum-corrected, although curves and a distance
    // map are supplied.
    std::vector<int> dist(Side * Side, 0);
    GumCorrection corr;
    corr.courbes = noCorrection();
    corr.carteDistance = reinterpret_cast<const int(*)[Side]>(dist.data());
    Map map(Side * Side, 77);
    QVERIFY(carteTeinte(rows(map), 4, plainGuide(), planes.set.list(), corr));
    QCOMPARE(int(rows(map)[10][10]), 0);
    QCOMPARE(int(rows(map)[199][399]), 0);
    QCOMPARE(int(rows(map)[300][50]), 2);
    QCOMPARE(int(rows(map)[200][100]), 1);
    QCOMPARE(int(rows(map)[399][399]), 1);
}

void TestShadeMatch::intensityMapRegions()
{
    // Raw values at twice the guide's: the raw term differs, the normalised one does not.
    Planes planes;
    // The left half is twice SpecB. Dividing by the doubled sum brings its matching set back to
    // SpecB, so entry 1 is expected in spite of the brighter raw values.
    planes.fill([](int x, int) {
        std::array<int, 6> v = x < 200 ? SpecB : SpecA;
        for (int& c : v)
            c = c * 2;
        return v;
    });
    Map map(Side * Side, 77);
    const int gum[6] = { 0, 0, 0, 0, 0, 0 };
    QVERIFY(carteTeinteIntensity(rows(map), 4, intensityGuide(), planes.set.list(), gum, nullptr));
    QCOMPARE(int(rows(map)[0][0]), 1);
    QCOMPARE(int(rows(map)[199][250]), 1);
    QCOMPARE(int(rows(map)[200][0]), 0);
    QCOMPARE(int(rows(map)[399][399]), 0);
}

void TestShadeMatch::wholePictureBlock()
{
    // One block: the average of the whole picture, no smoothing. A quarter of C among B
    // averages closer to B.
    Planes planes;
    // The average is 700, 775, 925, 1150, 1225, 1225. In the first band that is 100 from B and 300
    // from C, and in no band is A closer than B, so every pixel gets index 1.
    planes.fill([](int x, int y) { return x < 200 && y < 200 ? SpecC : SpecB; });
    GumCorrection corr;
    Map map(Side * Side, 77);
    QVERIFY(carteTeinte(rows(map), 400, plainGuide(), planes.set.list(), corr));
    QVERIFY(std::all_of(map.begin(), map.end(), [](quint8 v) { return v == 1; }));
}

void TestShadeMatch::partialBlockMatchedAlone()
{
    // Side 3: 133 full blocks and a partial one of the last row and column of pixels.
    Planes planes;
    planes.fill([](int x, int y) { return x == 399 || y == 399 ? SpecC : SpecA; });
    GumCorrection corr;
    Map map(Side * Side, 77);
    QVERIFY(carteTeinte(rows(map), 3, plainGuide(), planes.set.list(), corr));
    // Block 133 starts at pixel 399 and is one pixel wide. It holds only SpecC, so index 2 shows
    // that its average takes in no pixel of block 132.
    QCOMPARE(int(rows(map)[399][10]), 2);
    QCOMPARE(int(rows(map)[10][399]), 2);
    QCOMPARE(int(rows(map)[398][10]), 0);
    QCOMPARE(int(rows(map)[10][10]), 0);
}

void TestShadeMatch::smoothingRemovesIsolatedBlock()
{
    Planes planes;
    // One interior block of B (pixels 40..43) in A, and one border block of B at the corner.
    planes.fill([](int x, int y) {
        // Pixels 40 to 43 are exactly block 10 at side 4. Its neighbours are all A and outvote it,
        // while the corner block keeps its own shade because smoothing leaves the border alone.
        const bool inner = x >= 40 && x < 44 && y >= 40 && y < 44;
        const bool corner = x < 4 && y < 4;
        return inner || corner ? SpecB : SpecA;
    });
    GumCorrection corr;
    Map map(Side * Side, 77);
    QVERIFY(carteTeinte(rows(map), 4, plainGuide(), planes.set.list(), corr));
    QCOMPARE(int(rows(map)[41][41]), 0);
    QCOMPARE(int(rows(map)[1][1]), 1);
}

void TestShadeMatch::smoothingTieTakesSmallestIndex()
{
    // 3 x 3 neighbourhood of block (1, 1): shades 2 2 2 / 1 0 1 / 1 0 0 after the centre vote:
    // 2 has three votes, 1 three, 0 three: the smallest index wins.
    const int nb = 3;
    std::vector<quint8> blocks { 2, 2, 2, 1, 0, 1, 1, 0, 0 };
    smoothBlocks(blocks, nb, nb, 3, 1);
    QCOMPARE(int(blocks[4]), 0);
    std::vector<quint8> b2 { 2, 2, 2, 1, 1, 2, 1, 0, 0 };
    smoothBlocks(b2, nb, nb, 3, 1);
    QCOMPARE(int(b2[4]), 2); // 2 has four votes
    // NoShade neighbours do not vote.
    std::vector<quint8> b3 { 255, 255, 255, 255, 1, 255, 255, 0, 255 };
    smoothBlocks(b3, nb, nb, 3, 1);
    QCOMPARE(int(b3[4]), 0); // 1 and 0 tie with one vote each
    // Block 0 lies on the border and keeps its NoShade value.
    QCOMPARE(int(b3[0]), 255);
}

void TestShadeMatch::gumCorrectionChangesShade()
{
    // Every pixel at distance 1 with the built-in curve values at index 1 and no gum (gain -558):
    // f = (c - 1000) x -558 / 100 + 1000; the guide holds the raw and the corrected spectrum.
    const int c1[6] = { 925, 911, 887, 1001, 1116, 1117 };
    QVector<int> curves[6];
    std::array<int, 6> corrected;
    for (int p = 0; p < 6; ++p) {
        curves[p] = QVector<int>(141, 1000);
        curves[p][1] = c1[p];
        // Integer arithmetic, cut toward zero. For 925: -75 * -558 / 100 = 418, so f = 1418 and
        // the corrected value is 1000 * 1000 / 1418 = 705. For 1117, f = 348 and the value rises
        // to 2873.
        const int f = (c1[p] - 1000) * -558 / 100 + 1000;
        corrected[p] = SpecC[p] * 1000 / f;
    }
    Planes planes;
    planes.fill([](int, int) { return SpecC; });
    std::vector<int> dist(Side * Side, 1);
    GumCorrection corr;
    corr.courbes = curves;
    corr.carteDistance = reinterpret_cast<const int(*)[Side]>(dist.data());
    const shade_guide g = guideOf({ entry("raw", SpecC), entry("corrected", corrected) });
    Map map(Side * Side, 77);
    QVERIFY(carteTeinte(rows(map), 8, g, planes.set.list(), corr));
    QCOMPARE(int(rows(map)[100][100]), 1);
    // Distance 0 (outside the tooth) and 141 or more are not corrected.
    for (int v : { 0, 141, 500 }) {
        std::fill(dist.begin(), dist.end(), v);
        QVERIFY(carteTeinte(rows(map), 8, g, planes.set.list(), corr));
        QCOMPARE(int(rows(map)[100][100]), 0);
    }
}

void TestShadeMatch::extremeGumRefused()
{
    // A gum whose red bands give a gain of 14,384 %: factors of planes 1 to 3 fall below 0.
    Planes planes;
    planes.fill([](int, int) { return SpecC; });
    std::vector<int> dist(Side * Side, 1);
    GumCorrection corr;
    // At that gain plane 1 gets (923 - 1000) * 14384 / 100 + 1000 = -10075. A factor below 0
    // cannot scale a pixel, so the whole map is refused and set to NoShade.
    const QVector<int> curves[6] = { QVector<int>(141, 923), QVector<int>(141, 909), QVector<int>(141, 884),
        QVector<int>(141, 1000), QVector<int>(141, 1119), QVector<int>(141, 1120) };
    corr.courbes = curves;
    corr.carteDistance = reinterpret_cast<const int(*)[Side]>(dist.data());
    corr.vecteurGencive = { 100, 100, 100, 100, 30000, 35532 };
    Map map(Side * Side, 77);
    // Expects the warning as well as hiding it: the test fails if no matching message arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Gum correction factor"));
    QVERIFY(!carteTeinte(rows(map), 4, plainGuide(), planes.set.list(), corr));
    QVERIFY(std::all_of(map.begin(), map.end(), [](quint8 v) { return v == NoShade; }));
}

void TestShadeMatch::emptyGuideGivesNoShade()
{
    Planes planes;
    Map map(Side * Side, 77);
    GumCorrection corr;
    QVERIFY(!carteTeinte(rows(map), 4, shade_guide(), planes.set.list(), corr));
    QVERIFY(std::all_of(map.begin(), map.end(), [](quint8 v) { return v == NoShade; }));
    // Refilled so that the NoShade values left by the first call cannot satisfy the check on the
    // second.
    std::fill(map.begin(), map.end(), 77);
    QVERIFY(!carteTeinteIntensity(rows(map), 4, shade_guide(), planes.set.list(), nullptr, nullptr));
    QVERIFY(std::all_of(map.begin(), map.end(), [](quint8 v) { return v == NoShade; }));
    // Too few planes: refused the same way.
    QList<quint16**> three = planes.set.list().mid(0, 3);
    QVERIFY(!carteTeinte(rows(map), 4, plainGuide(), three, corr));
}

void TestShadeMatch::zeroSumPixelsLoggedOnce()
{
    Planes planes; // all zero: every pixel's sum is 0
    Map map(Side * Side, 77);
    debugCount = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countDebug);
    // Kept in a variable, so that the handler is restored before any check can return from the
    // slot.
    const bool ok = carteTeinteIntensity(rows(map), 1, intensityGuide(), planes.set.list(), nullptr, nullptr);
    qInstallMessageHandler(previous);
    QVERIFY(ok);
    QCOMPARE(debugCount, 1);
    QCOMPARE(lastDebug, QStringLiteral("Divisor is zero at pixel 0 0 (160000 pixels of this picture)"));
    // Pixels with a zero sum still get one of the three guide entries rather than NoShade.
    QVERIFY(map[0] < 3);
}

void TestShadeMatch::gumShiftApplied()
{
    // A coefficient that shifts the normalised values from B's onto C's matching set.
    Planes planes;
    planes.fill([](int, int) { return SpecC; });
    const std::array<int, 6> nC = normalised(SpecC);
    // Gum vector centred (-5 .. 5) x 10, largest 50: coef 1,000,000 shifts by c x 20.
    const int gum[6] = { 50, 60, 70, 80, 90, 100 };
    int shift[6];
    preprocess::traitement_decalage_courbe_gencive(1000000, gum, shift);
    std::array<int, 6> target;
    for (int p = 0; p < 6; ++p)
        target[p] = nC[p] - shift[p];
    // The first two entries share the same raw set, so only the matching set can separate them.
    // The third is far off in both and gives the raw distances a range. The name "x" keeps the
    // skip of the first three entries from applying.
    const shade_guide g = guideOf({ entry("plain", nC, SpecC), entry("shifted", target, SpecC),
                                      entry("far", { 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 }) },
        QStringLiteral("x"), true);
    CaptureTable<int> coef;
    coef.fill(1000000);
    Map map(Side * Side, 77);
    QVERIFY(carteTeinteIntensity(rows(map), 4, g, planes.set.list(), gum, coef.rows()));
    QCOMPARE(int(rows(map)[200][200]), 1);
    // A zero coefficient gives no shift, so the same picture falls back to the plain entry.
    coef.fill(0);
    QVERIFY(carteTeinteIntensity(rows(map), 4, g, planes.set.list(), gum, coef.rows()));
    QCOMPARE(int(rows(map)[200][200]), 0);
}

// The class is declared in this source file, so its moc output must be included at the end. The
// guiless main needs no display.
QTEST_GUILESS_MAIN(TestShadeMatch)
#include "tst_shadematch.moc"
