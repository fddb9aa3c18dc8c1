// The pre-processing chain and the shade maps of the analysis object on
// synthetic captures whose regions and shades are known.

#include "analysis/colorimetry.h"
#include "analysis/contour.h"
#include "analysis/image.h"
#include "analysis/preprocess.h"
#include "analysis/resultsnake.h"
#include "analysis/shadematch.h"
#include "tools/synthetic/synthetic.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{

// Steps 1 to 5 of the case editor's chain, with the masks and the Lab table they fill.
struct Prepared {
    // Holds the decoded picture as it was before blurring; the filters below are handed a copy.
    std::unique_ptr<QImage> picture;
    CaptureTable<quint8> zoneDetourage;
    CaptureTable<quint8> zoneGencive;
    preprocess::LabTable lab;

    // The order matters: the filters take the blurred copy by pointer, the Lab table is built from
    // what they leave in it, and the last step takes that table together with both masks.
    Prepared(image& im, synth::Capture& cap)
    {
        // 255 is the neutral value of both masks. compare() reads 255 in zoneDetourage as a pixel
        // still kept and 0 in zoneGencive as gum, so a pixel that no step touches counts as kept
        // and not gum.
        zoneDetourage.fill(255);
        zoneGencive.fill(255);
        picture.reset(im.getPicturefromBayer(&cap.photo_dent));
        QImage blurred = *picture;
        im.fastblur(&blurred, 3);
        im.deleteGradient(&blurred, zoneDetourage.rows(), 22);
        preprocess::labTableFromPicture(blurred, lab.get());
        // Receives zoneDetourage after deleteGradient has worked on it, so this call must stay
        // behind the gradient step.
        im.deleteGenciveAndDarkFromPicture(lab.get(), zoneDetourage.rows(), zoneGencive.rows());
    }
};

// The tooth as the generator drew it, and a contour just outside it: on the gum side the
// contour runs over gum pixels, as a contour found around the cut-out mask does.
struct TruthContour {
    CaptureTable<quint8> maskDent;
    resultSnake snake;

    // Two passes are needed: the second looks at the neighbours at x + 1 and y + 1, which a single
    // pass would not have filled yet.
    explicit TruthContour(const synth::Capture& cap)
    {
        for (int x = 0; x < CaptureSide; ++x)
            for (int y = 0; y < CaptureSide; ++y)
                maskDent[x][y] = cap.kind.at(x, y) == synth::Tooth ? 255 : 0;
        // The outermost rows and columns are left out because the neighbour test reads one pixel
        // to each side.
        for (int x = 1; x < CaptureSide - 1; ++x)
            for (int y = 1; y < CaptureSide - 1; ++y) {
                if (maskDent[x][y])
                    continue;
                // Only the four direct neighbours count. With a lone tooth pixel at (10, 10), the
                // pixel (9, 10) joins the contour and (9, 9) does not.
                const bool touches
                    = maskDent[x - 1][y] || maskDent[x + 1][y] || maskDent[x][y - 1] || maskDent[x][y + 1];
                // Points go in by scan order, rising x and then rising y, not in the order in
                // which one would walk around the tooth.
                if (touches)
                    snake.append(quint16(x), quint16(y));
            }
    }
};

// A capture taken through steps 1 to 5 and converted with the true tooth and its contour.
struct Converted {
    // The declaration order is the construction order: prepared uses im and cap, and truth uses
    // cap, so those two must stay above them. The conversion runs in the constructor body, once
    // all the members exist.
    synth::Capture cap;
    image im;
    Prepared prepared;
    TruthContour truth;
    LambdaPlanes planes;
    // Result of the conversion; the tests check it before they use the planes or the gum data in
    // im.
    bool ok = false;

    Converted(const synth::ToothScene& scene, bool normalise)
        : cap(synth::makeToothCapture(scene))
        , prepared(im, cap)
        , truth(cap)
    {
        ok = im.convertByteArraytoTabs(&cap.carte_dent, planes.list(), truth.maskDent.rows(),
            prepared.zoneGencive.rows(), &truth.snake, normalise);
    }
};

// Pixel counts behind the percentages in masksMatchScene. gumFalse covers every pixel the
// generator did not draw as gum, tooth and background alike.
struct Agreement {
    int gumFound = 0, gumTotal = 0, gumFalse = 0;
    int toothKept = 0, toothTotal = 0, backgroundKept = 0, backgroundTotal = 0;
};

// Compares the two masks with the generator's own map of kinds. The gum mask and the outline mask
// are judged independently, so one pixel can add to both gumFalse and toothKept.
Agreement compare(const synth::Capture& cap, const Prepared& p)
{
    Agreement a;
    for (int x = 0; x < CaptureSide; ++x)
        for (int y = 0; y < CaptureSide; ++y) {
            const int kind = cap.kind.at(x, y);
            const bool gum = p.zoneGencive.at(x, y) == 0;
            const bool kept = p.zoneDetourage.at(x, y) == 255;
            if (kind == synth::Gum) {
                ++a.gumTotal;
                a.gumFound += gum;
            } else {
                a.gumFalse += gum;
            }
            if (kind == synth::Tooth) {
                ++a.toothTotal;
                a.toothKept += kept;
            } else if (kind == synth::Background) {
                ++a.backgroundTotal;
                a.backgroundKept += kept;
            }
        }
    return a;
}

// The share of each region's pixels, away from its edges, that the map gives the region's shade.
double regionHits(const synth::Capture& cap, const std::vector<quint8>& map, const shade_guide& guide, int margin)
{
    int hits = 0, total = 0;
    // Starting and ending margin pixels from the border keeps x + d and y + e inside the table:
    // with a margin of 6, x begins at 6 and the lowest column read is 0.
    for (int x = margin; x < CaptureSide - margin; ++x)
        for (int y = margin; y < CaptureSide - margin; ++y) {
            // A negative shade marks a pixel that belongs to no shade region; it enters neither
            // the hits nor the total.
            const int s = cap.shade.at(x, y);
            if (s < 0)
                continue;
            bool inside = true;
            // Samples nine points, not the whole square: with a margin of 6 the offsets are -6, 0
            // and 6 on each axis. The margin must be above 0, or the steps would not advance.
            for (int d = -margin; d <= margin && inside; d += margin)
                for (int e = -margin; e <= margin; e += margin)
                    if (cap.shade.at(x + d, y + e) != s) {
                        inside = false;
                        break;
                    }
            if (!inside)
                continue;
            ++total;
            const int m = map[size_t(x) * CaptureSide + y];
            // The map holds indexes into the loaded guide, while cap.shade indexes the generator's
            // guide, so the two are matched by name. An index past the end of the loaded guide
            // counts as a miss.
            hits += m < guide.poudresCalibrees.size() && guide.poudresCalibrees[m].nom == cap.guide.shades[s].nom;
        }
    // With no pixel counted the result is 0, which fails the callers' threshold instead of
    // dividing by zero.
    return total ? double(hits) / total : 0.0;
}

// Writes the synthetic guide to a temporary file and reads it back through loadFile, then applies
// the calibration matrix. If writing or loading fails, a default-constructed guide comes back, so
// callers have to check the result.
shade_guide loadGuide(const synth::Guide& g, bool normalise, bool isIntensity, const QByteArray& alpha)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/g.shade_NORVA");
    shade_guide guide;
    if (!g.write(path) || guide.loadFile(path, normalise) != 1)
        return shade_guide();
    float m[7][6];
    // The matrix is stored row by row as little-endian 4-byte floats, 24 bytes to a row: r = 2, c
    // = 3 is read at byte 60. The seven rows take 168 bytes, the length the callers cut out, and
    // alpha must not be shorter.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 6; ++c)
            m[r][c] = qFromLittleEndian<float>(alpha.constData() + 24 * r + 4 * c);
    guide.applyAlphaMatrix(m, isIntensity);
    return guide;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data fills the table of rows
// first, and its namesake then runs once for each row.
class TestPreprocessCapture : public QObject
{
    Q_OBJECT
private slots:
    void masksMatchScene_data();
    void masksMatchScene();
    void allBlackCapture();
    void gumSpectrumAndDistance();
    void refusedSpectralBlock();
    void shadeMapsGiveTheShades_data();
    void shadeMapsGiveTheShades();
    void wholeChainWithContourSearch_data();
    void wholeChainWithContourSearch();
};

void TestPreprocessCapture::masksMatchScene_data()
{
    // The variant travels as an int, a type QFETCH can read without registration; masksMatchScene
    // casts it back to the enum.
    QTest::addColumn<int>("variant");
    QTest::newRow("standard") << int(synth::Variant::Standard);
    QTest::newRow("gum at the other end") << int(synth::Variant::GumOtherEnd);
    QTest::newRow("no gum") << int(synth::Variant::NoGum);
    QTest::newRow("narrow tooth") << int(synth::Variant::NarrowTooth);
}

void TestPreprocessCapture::masksMatchScene()
{
    QFETCH(int, variant);
    synth::Capture cap = synth::makeToothCapture(synth::sceneFor(synth::Variant(variant)));
    image im;
    Prepared p(im, cap);
    const Agreement a = compare(cap, p);
    // A scene without gum is skipped here, because the strict comparison would become 0 > 0 and
    // fail.
    if (a.gumTotal > 0)
        QVERIFY2(a.gumFound > a.gumTotal * 95 / 100, qPrintable(QString("%1 of %2").arg(a.gumFound).arg(a.gumTotal)));
    // Only the blurred border between gum and tooth may be taken for gum.
    QVERIFY2(a.gumFalse < 4000, qPrintable(QString::number(a.gumFalse)));
    // The tooth stays a candidate except along its edges; the dark background is removed.
    QVERIFY2(a.toothKept > a.toothTotal * 90 / 100, qPrintable(QString("%1 of %2").arg(a.toothKept).arg(a.toothTotal)));
    // The limit is an integer division: for 50000 background pixels, at most 499 may remain.
    QVERIFY2(a.backgroundKept < a.backgroundTotal / 100,
        qPrintable(QString("%1 of %2").arg(a.backgroundKept).arg(a.backgroundTotal)));
}

void TestPreprocessCapture::allBlackCapture()
{
    synth::Capture cap = synth::makeToothCapture(synth::sceneFor(synth::Variant::AllBlack));
    image im;
    Prepared p(im, cap);
    int kept = 0, gum = 0;
    for (int x = 0; x < CaptureSide; ++x)
        for (int y = 0; y < CaptureSide; ++y) {
            kept += p.zoneDetourage.at(x, y) == 255;
            gum += p.zoneGencive.at(x, y) == 0;
        }
    // Both masks start at 255, so the two checks ask for opposite things: the chain has to clear
    // every pixel of the outline mask and must leave no pixel marked as gum.
    QCOMPARE(kept, 0);
    QCOMPARE(gum, 0);
}

void TestPreprocessCapture::gumSpectrumAndDistance()
{
    auto c = std::make_unique<Converted>(synth::sceneFor(synth::Variant::Standard), true);
    QVERIFY(c->ok);
    image& im = c->im;
    QCOMPARE(im.vecteurGencive.size(), 6);
    int sum = 0;
    for (int v : im.vecteurGencive)
        sum += v;
    // On the normalised scale the six values of a pixel add up to 6000. The limits accept 5901 to
    // 6000, so a little may be lost to rounding but nothing gained.
    QVERIFY2(sum > 5900 && sum <= 6000, qPrintable(QString::number(sum))); // normalised planes
    // The gum lies at low y: the distance grows along the axis and is 0 off the tooth.
    const int axis = 200;
    // Stays at -1 if the column holds no tooth. The check after the loop refuses that case and
    // also a tooth that begins right at y = 0.
    int first = -1;
    for (int y = 0; y < CaptureSide && first < 0; ++y)
        if (c->truth.maskDent[axis][y])
            first = y;
    QVERIFY(first > 0);
    QVERIFY2(im.carteDistanceGencive[axis][first + 2] <= 4,
        qPrintable(QString::number(im.carteDistanceGencive[axis][first + 2])));
    // Fifty pixels further along the axis must add exactly 50, so the distance counts one unit per
    // pixel.
    QCOMPARE(im.carteDistanceGencive[axis][first + 100] - im.carteDistanceGencive[axis][first + 50], 50);
    QCOMPARE(im.carteDistanceGencive[5][5], 0);
    QCOMPARE(im.carteDistanceGencive[axis][10], 0);

    // Without the flag the planes are the stored values.
    LambdaPlanes raw;
    // This goes through the same im, whose gum data a conversion replaces, so the checks on that
    // data have to come before it.
    QVERIFY(im.convertByteArraytoTabs(
        &c->cap.carte_dent, raw.list(), c->truth.maskDent.rows(), c->prepared.zoneGencive.rows(), &c->truth.snake));
    QCOMPARE(int(raw[3][axis][300]), int(c->cap.planes.at(3, axis, 300)));
}

void TestPreprocessCapture::refusedSpectralBlock()
{
    auto c = std::make_unique<Converted>(synth::sceneFor(synth::Variant::Standard), true);
    QVERIFY(c->ok);
    // Makes sure there is old gum data to lose; otherwise the isEmpty check after the refused call
    // would prove nothing.
    QVERIFY(!c->im.vecteurGencive.isEmpty());
    QByteArray shortBlock = c->cap.carte_dent.left(1000);
    // Expected messages must be announced before the call that prints them. Qt Test fails the
    // function if either one does not arrive.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("spectral block"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("spectral block refused"));
    QVERIFY(!c->im.convertByteArraytoTabs(&shortBlock, c->planes.list(), c->truth.maskDent.rows(),
        c->prepared.zoneGencive.rows(), &c->truth.snake, true));
    // A refused block must not leave the gum vector or the distances of the previous capture
    // behind, or later steps would mix two captures.
    QVERIFY(c->im.vecteurGencive.isEmpty());
    QCOMPARE(c->im.carteDistanceGencive[200][300], 0);
    QVERIFY(!c->im.convertByteArraytoTabs(
        nullptr, c->planes.list(), c->truth.maskDent.rows(), c->prepared.zoneGencive.rows(), nullptr));
}

void TestPreprocessCapture::shadeMapsGiveTheShades_data()
{
    QTest::addColumn<bool>("intensity");
    QTest::addColumn<bool>("gumLight"); // intensity path: light from the gum and its coefficient map, or neither
    QTest::addColumn<QStringList>("bands");
    QTest::newRow("standard path, A3 A2 A1") << false << false << QStringList { "A3", "A2", "A1" };
    QTest::newRow("standard path, C1 B2 D3") << false << false << QStringList { "C1", "B2", "D3" };
    QTest::newRow("standard path, B1") << false << false << QStringList { "B1" };
    QTest::newRow("intensity path, A3 A2 A1") << true << false << QStringList { "A3", "A2", "A1" };
    QTest::newRow("intensity path, C1 B2 D3") << true << false << QStringList { "C1", "B2", "D3" };
    // The gumLight rows all set intensity as well, since the standard branch of the test does not
    // read that flag.
    QTest::newRow("intensity path, gum light, A3 A2 A1") << true << true << QStringList { "A3", "A2", "A1" };
    QTest::newRow("intensity path, gum light, C1 B2 D3") << true << true << QStringList { "C1", "B2", "D3" };
    QTest::newRow("intensity path, gum light, A4") << true << true << QStringList { "A4" };
}

void TestPreprocessCapture::shadeMapsGiveTheShades()
{
    QFETCH(bool, intensity);
    QFETCH(bool, gumLight);
    QFETCH(QStringList, bands);
    synth::ToothScene scene = synth::sceneFor(synth::Variant::Standard);
    scene.isIntensity = intensity;
    scene.guide = synth::vitaClassicalGuide(intensity);
    scene.bandShades = bands;
    // Only the intensity path asks for normalised planes; the standard path keeps the stored
    // values and tints them in place further down.
    auto c = std::make_unique<Converted>(scene, intensity);
    QVERIFY(c->ok);
    synth::Capture& cap = c->cap;
    image& im = c->im;
    LambdaPlanes& planes = c->planes;
    TruthContour& truth = c->truth;
    Prepared& p = c->prepared;
    const shade_guide guide = loadGuide(cap.guide, intensity, intensity, cap.matrice_calibration.left(168));
    QVERIFY(guide.nbPoudres > 0);

    // Zero is also a valid index, so a pixel the map call leaves untouched is read by regionHits
    // as the guide's first shade.
    std::vector<quint8> map(size_t(CapturePixels), 0);
    // Views the flat vector as rows of CaptureSide bytes: rows[x][y] is map[x * CaptureSide + y],
    // the index regionHits uses. The vector keeps ownership.
    auto rows = reinterpret_cast<quint8(*)[CaptureSide]>(map.data());
    if (intensity) {
        // As the case editor does: the map reads the stored planes, the gum vector and the
        // coefficients come from the normalised ones.
        LambdaPlanes raw;
        QVERIFY(decodeLambdas(&cap.carte_dent, raw.list()));
        int gum[6];
        computeVecteurGencive(gum, &planes.list(), p.zoneGencive.rows());
        CaptureTable<int> coef;
        if (gumLight) {
            // Light from the gum adds the gum-shaped shift that the coefficient map describes to
            // the normalised values; the map must take it off again.
            computeCarteCoef(truth.maskDent.rows(), gum, &planes.list(), coef.rows());
            for (int x = 0; x < CaptureSide; ++x)
                for (int y = 0; y < CaptureSide; ++y) {
                    if (!truth.maskDent[x][y])
                        continue;
                    int shift[6], sum = 0;
                    im.traitement_decalage_courbe_gencive(coef[x][y], gum, shift);
                    for (int q = 0; q < 6; ++q)
                        sum += raw[q][x][y];
                    // The shift is on the scale of 6000, so each value is scaled up, shifted and
                    // scaled back. With sum 3000, value 600 and shift 20: 1200, then 1220, then
                    // 610. The sum has to be complete before this loop overwrites the planes.
                    for (int q = 0; q < 6; ++q)
                        raw[q][x][y] = quint16(qRound((raw[q][x][y] * 6000.0 / sum + shift[q]) * sum / 6000.0));
                }
        }
        QVERIFY(im.getCarteTeinteIntensity(rows, 4, guide, raw.list(), gum, coef.rows()));
    } else {
        // The gum tints the tooth near it as the correction curves describe: darken the planes by
        // the curves' factors, and the corrected map must find the shades again.
        QCOMPARE(im.vecteurGencive.size(), 6);
        // The tint grows with the last two components of the gum vector: if they add up to 3000,
        // the gain is 684 - 558 = 126. A gain of 100 applies the curves unchanged.
        const int gain = (im.vecteurGencive[4] + im.vecteurGencive[5]) * 228 / 1000 - 558;
        for (int x = 0; x < CaptureSide; ++x)
            for (int y = 0; y < CaptureSide; ++y) {
                const int d = im.carteDistanceGencive[x][y];
                // Distance 0 means off the tooth, and beyond 140 no tint is applied. The test also
                // keeps the index into the correction curves between 1 and 140.
                if (d < 1 || d > 140)
                    continue;
                for (int q = 0; q < 6; ++q) {
                    // Curves and factor are in thousandths, with 1000 as neutral. A curve value of
                    // 900 at gain 126 gives -126 + 1000 = 874, and a plane value of 2000 becomes
                    // 1748.
                    const int f = (im.courbesCorrection[q][d] - 1000) * gain / 100 + 1000;
                    planes[q][x][y] = quint16(planes[q][x][y] * f / 1000);
                }
            }
        QVERIFY(im.getCarteTeinte(rows, 4, guide, planes.list()));
    }
    const double hits = regionHits(cap, map, guide, 6);
    QVERIFY2(hits > 0.95, qPrintable(QString::number(hits)));
}

void TestPreprocessCapture::wholeChainWithContourSearch_data()
{
    QTest::addColumn<bool>("intensity");
    QTest::newRow("standard path") << false;
    QTest::newRow("intensity path") << true;
}

void TestPreprocessCapture::wholeChainWithContourSearch()
{
    // The case editor's order: masks, contour search on the outline mask, tooth mask, planes,
    // gum data, shade map; no stored contour and no ground truth past the capture itself.
    QFETCH(bool, intensity);
    synth::ToothScene scene = synth::sceneFor(synth::Variant::Standard);
    scene.isIntensity = intensity;
    scene.guide = synth::vitaClassicalGuide(intensity);
    synth::Capture cap = synth::makeToothCapture(scene);
    const shade_guide guide = loadGuide(cap.guide, intensity, intensity, cap.matrice_calibration.left(168));
    auto im = std::make_unique<image>();
    Prepared p(*im, cap);
    // The search works on the outline mask Prepared has just filled. The count check stops the
    // test here if no usable contour came back, before a mask is built from it.
    resultSnake snake = contour::detectBorder(p.zoneDetourage.rows());
    QVERIFY(snake.count > 100);
    CaptureTable<quint8> maskDent;
    QVERIFY(contour::getSnakeMask(maskDent.rows(), snake));
    // overlap and outside together pin the mask down: one alone would accept a mask covering the
    // whole capture, or an empty one. Both limits are relative to the tooth's area, so for 100000
    // tooth pixels fewer than 1000 may spill over.
    int overlap = 0, tooth = 0, outside = 0;
    for (int x = 0; x < CaptureSide; ++x)
        for (int y = 0; y < CaptureSide; ++y) {
            const bool isTooth = cap.kind.at(x, y) == synth::Tooth;
            tooth += isTooth;
            overlap += isTooth && maskDent[x][y];
            outside += !isTooth && maskDent[x][y];
        }
    QVERIFY2(overlap > tooth * 95 / 100, qPrintable(QString("%1 of %2").arg(overlap).arg(tooth)));
    QVERIFY2(outside < tooth / 100, qPrintable(QString::number(outside)));
    LambdaPlanes planes, raw;
    // The same conversion as in Converted, but with the mask and contour that were found, so an
    // error in the search carries through to the gum data and the shade map.
    QVERIFY(im->convertByteArraytoTabs(
        &cap.carte_dent, planes.list(), maskDent.rows(), p.zoneGencive.rows(), &snake, intensity));
    std::vector<quint8> map(size_t(CapturePixels), 0);
    auto rows = reinterpret_cast<quint8(*)[CaptureSide]>(map.data());
    if (intensity) {
        QVERIFY(decodeLambdas(&cap.carte_dent, raw.list()));
        int gum[6];
        computeVecteurGencive(gum, &planes.list(), p.zoneGencive.rows());
        // Passed on without computeCarteCoef, as in the intensity rows without gum light.
        CaptureTable<int> noCoef;
        QVERIFY(im->getCarteTeinteIntensity(rows, 4, guide, raw.list(), gum, noCoef.rows()));
    } else {
        QVERIFY(im->getCarteTeinte(rows, 4, guide, planes.list()));
    }
    QCOMPARE(im->vecteurGencive.size(), 6);
    QVERIFY(im->carteDistanceGencive[200][150] > 0); // the gum side was found
    const double hits = regionHits(cap, map, guide, 6);
    QVERIFY2(hits > 0.95, qPrintable(QString::number(hits)));
}

// The guiless main creates a QCoreApplication, so the tests need no display; QImage works without
// a GUI application. The .moc include is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestPreprocessCapture)
#include "tst_preprocess_capture.moc"
