/*
 * Generates artificial tooth captures from scene descriptions and feeds them to the analysis
 * code's own decoders, so that generator and decoders have to agree. A scene, either a named
 * variant or one filled in by hand, goes through makeToothCapture. The capture that comes back
 * carries both the encoded byte blocks and the expected answer per pixel (colour, planes, kind,
 * shade), and the tests compare the two. The slots share no state, so they can run in any order.
 */
#include "analysis/capture.h"
#include "analysis/colorimetry.h"
#include "analysis/image.h"
#include "tools/synthetic/synthetic.h"

#include <QtTest>

#include <memory>

// Lets the enum travel in a QTest data column, where values are stored by meta-type. The macro has
// to stay outside any namespace.
Q_DECLARE_METATYPE(synth::Variant)

namespace
{

// True when the 3 x 3 window around (x, y) holds one colour in the scene.
bool flatAround(const QImage& colour, int x, int y)
{
    // Rebuilding colour from a Bayer mosaic borrows from neighbouring pixels, so an exact match
    // can be expected only where the neighbours agree. Neighbours beyond the 400 x 400 picture are
    // skipped: at (0, 0) only four pixels take part. The point itself must lie inside.
    const QRgb c = colour.pixel(x, y);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < 400 && ny < 400 && colour.pixel(nx, ny) != c)
                return false;
        }
    return true;
}

// CIELAB of an sRGB colour (gamma removed, D65), textbook formulas.
void srgbToLab(QRgb c, double* L, double* a, double* b)
{
    // The sRGB curve is a straight line near black and a power above it: 10 / 255 = 0.039 is
    // divided by 12.92, while 11 / 255 = 0.043 takes the power.
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double R = lin(qRed(c)), G = lin(qGreen(c)), B = lin(qBlue(c));
    // X and Z are divided by the D65 white point; the weights of Y already add up to 1. White
    // therefore gives f close to 1 three times, so L is near 100 and a and b are near 0.
    const double X = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047;
    const double Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
    const double Z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883;
    // The straight branch replaces the cube root for small t. For black it gives 16 / 116 in all
    // three places, which makes L, a and b come out as 0.
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16) / 116; };
    *L = 116 * f(Y) - 16;
    *a = 500 * (f(X) - f(Y));
    *b = 200 * (f(Y) - f(Z));
}

} // namespace

class TestSynthetic : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<synth::Variant>("variant");
        QTest::newRow("standard") << synth::Variant::Standard;
        QTest::newRow("gum at the other end") << synth::Variant::GumOtherEnd;
        QTest::newRow("no gum") << synth::Variant::NoGum;
        QTest::newRow("all black") << synth::Variant::AllBlack;
        QTest::newRow("narrow tooth") << synth::Variant::NarrowTooth;
    }
    void roundTrip()
    {
        QFETCH(synth::Variant, variant);
        const synth::Capture cap = synth::makeToothCapture(synth::sceneFor(variant));
        QCOMPARE(cap.photo_dent.size(), BayerPictureBytes);
        QCOMPARE(cap.carte_dent.size(), SpectralBlockBytes);
        QCOMPARE(cap.matrice_calibration.size(), 220);
        QVERIFY(checkLambdas(&cap.carte_dent));

        // The planes are decoded from the expanded copy, not from the original block, so storage
        // and decoding are tested as one chain.
        QByteArray carte, photo;
        QVERIFY(uncompressCarteDent(cap.storedCarteDent(), &carte));
        QVERIFY(uncompressPhotoDent(cap.storedPhotoDent(), &photo));
        QCOMPARE(carte, cap.carte_dent);
        QCOMPARE(photo, cap.photo_dent);
        LambdaPlanes planes;
        QVERIFY(decodeLambdas(&carte, planes.list()));
        // A plain if with QFAIL lets a mismatch among the 960000 values name its plane and
        // position.
        for (int p = 0; p < 6; ++p)
            for (int x = 0; x < 400; ++x)
                for (int y = 0; y < 400; ++y)
                    if (planes.at(p, x, y) != cap.planes.at(p, x, y))
                        QFAIL(qPrintable(QString("plane %1 at %2,%3").arg(p).arg(x).arg(y)));

        // The unique_ptr deletes the returned picture even when a failing check leaves the
        // function early.
        image im;
        std::unique_ptr<QImage> pic(im.getPicturefromBayer(const_cast<QByteArray*>(&cap.photo_dent)));
        QVERIFY(pic);
        int flat = 0;
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y)
                if (flatAround(cap.colour, x, y)) {
                    ++flat;
                    if (pic->pixel(x, y) != cap.colour.pixel(x, y))
                        QFAIL(qPrintable(QString("colour at %1,%2").arg(x).arg(y)));
                }
        // Without a minimum, a scene with no flat area would pass with nothing compared. More than
        // 150000 of the 160000 pixels must have been checked.
        QVERIFY(flat > 150000);

        QByteArray alpha, block;
        // The calibration bytes serve two consumers: the alpha part goes to image, the remaining
        // block to colorimetry. Both have to accept what the generator wrote.
        QVERIFY(splitCalibration(cap.matrice_calibration, &alpha, &block));
        QVERIFY(im.loadAlphaMatrix(alpha, true));
        colorimetry c;
        QVERIFY(c.loadCalibration(block));
    }

    void sceneLayout()
    {
        const synth::Capture standard = synth::makeToothCapture(synth::sceneFor(synth::Variant::Standard));
        const synth::Capture other = synth::makeToothCapture(synth::sceneFor(synth::Variant::GumOtherEnd));
        const synth::Capture noGum = synth::makeToothCapture(synth::sceneFor(synth::Variant::NoGum));
        const synth::Capture black = synth::makeToothCapture(synth::sceneFor(synth::Variant::AllBlack));
        const synth::Capture narrow = synth::makeToothCapture(synth::sceneFor(synth::Variant::NarrowTooth));

        QVERIFY(standard.count(synth::Gum) > 5000);
        QVERIFY(standard.count(synth::Tooth) > 30000);
        // Row 397 is the mirror of row 2 (399 - 2). Moving the gum to the other end must swap gum
        // and background at these two points and leave the gum area unchanged.
        QCOMPARE(standard.kind.at(200, 2), quint8(synth::Gum));
        QCOMPARE(standard.kind.at(200, 397), quint8(synth::Background));
        QCOMPARE(standard.kind.at(200, 200), quint8(synth::Tooth));
        QCOMPARE(other.kind.at(200, 397), quint8(synth::Gum));
        QCOMPARE(other.kind.at(200, 2), quint8(synth::Background));
        QCOMPARE(other.count(synth::Gum), standard.count(synth::Gum));
        QCOMPARE(noGum.count(synth::Gum), 0);
        QVERIFY(noGum.count(synth::Tooth) > 30000);
        QCOMPARE(black.count(synth::Background), CapturePixels);
        QVERIFY(narrow.count(synth::Tooth) < standard.count(synth::Tooth) / 2);
        QVERIFY(narrow.count(synth::Tooth) > 5000);

        // Colours the pre-processing relies on: dark background, bright tooth, reddish gum.
        double L, a, b;
        srgbToLab(standard.colour.pixel(5, 395), &L, &a, &b);
        QVERIFY(L < 10);
        srgbToLab(standard.colour.pixel(200, 200), &L, &a, &b);
        QVERIFY(L > 60);
        srgbToLab(standard.colour.pixel(200, 2), &L, &a, &b);
        // The last condition bounds the hue on the yellow side: with a = 25, b may reach 30 but
        // not more.
        QVERIFY(L > 10 && a > 20 && a * 1.2 >= b);
    }

    void bandsOfKnownShades()
    {
        synth::ToothScene scene;
        scene.bandShades = QStringList { "A3", "B1" };
        const synth::Capture cap = synth::makeToothCapture(scene);
        const int a3 = cap.guide.indexOf("A3"), b1 = cap.guide.indexOf("B1");
        // Both indices are used on guide.shades below, so a shade missing from the guide has to
        // end the test here.
        QVERIFY(a3 >= 0 && b1 >= 0);
        // gum at low y: the first band is next to the gum
        QCOMPARE(int(cap.shade.at(200, 120)), a3);
        QCOMPARE(int(cap.shade.at(200, 320)), b1);
        // Gum pixels carry no shade, which the map records as -1.
        QCOMPARE(int(cap.shade.at(200, 2)), -1);
        for (int p = 0; p < 6; ++p) {
            QCOMPARE(int(cap.planes.at(p, 200, 120)), cap.guide.shades[a3].bands[size_t(p)]);
            QCOMPARE(int(cap.planes.at(p, 200, 320)), cap.guide.shades[b1].bands[size_t(p)]);
        }
        // With the gum at the other end, the first band moves with it.
        scene.gum = synth::GumEnd::HighY;
        // The rows are mirrored as well: 120 becomes 279 and 320 becomes 79, with the same shades
        // expected in the same order from the gum.
        const synth::Capture flipped = synth::makeToothCapture(scene);
        QCOMPARE(int(flipped.shade.at(200, 399 - 120)), a3);
        QCOMPARE(int(flipped.shade.at(200, 399 - 320)), b1);
    }

    void customRegions()
    {
        synth::ToothScene scene;
        scene.guide = synth::generalGuide();
        // The returned number is the shade index itself. The half along the tooth adds 0 or 3 and
        // the side across it adds 0 or 1, so the four probes below must read 0, 1, 3 and 4. The
        // sign of across changes between x = 150 and x = 250.
        scene.shadeAt = [](double along, double across) { return (along < 0.5 ? 0 : 3) + (across < 0 ? 0 : 1); };
        const synth::Capture cap = synth::makeToothCapture(scene);
        QCOMPARE(int(cap.shade.at(150, 130)), 0);
        QCOMPARE(int(cap.shade.at(250, 130)), 1);
        QCOMPARE(int(cap.shade.at(150, 330)), 3);
        QCOMPARE(int(cap.shade.at(250, 330)), 4);
    }

    void olderCaptureAndDeterminism()
    {
        synth::ToothScene scene;
        scene.isIntensity = false;
        scene.noisePercent = 3;
        const synth::Capture a = synth::makeToothCapture(scene);
        // Same scene and same seed, so even with noise switched on the bytes must repeat exactly.
        const synth::Capture b = synth::makeToothCapture(scene);
        QCOMPARE(a.matrice_calibration.size(), 168);
        QVERIFY(!a.isIntensityLambdas);
        QCOMPARE(a.carte_dent, b.carte_dent);
        QCOMPARE(a.photo_dent, b.photo_dent);
        QVERIFY(checkLambdas(&a.carte_dent));
        // Only the seed changes, so the difference must come from the noise. This needs the
        // scene's default seed to be something other than 2.
        scene.seed = 2;
        QVERIFY(synth::makeToothCapture(scene).carte_dent != a.carte_dent);
    }

    void spectraMatchTheirLab()
    {
        colorimetry c;
        for (const synth::Shade& s : synth::vitaClassicalGuide(true).shades) {
            float L, a, b;
            QVERIFY(c.lambdasToLab(QVector<int>(s.bands.begin(), s.bands.end()), &L, &a, &b));
            QVERIFY(std::fabs(L - s.L) < 0.01f && std::fabs(a - s.a) < 0.01f && std::fabs(b - s.b) < 0.01f);
            // a tooth reflects more towards the red
            QVERIFY(s.bands[5] * 1000 / 1142 >= s.bands[0] * 1000 / 1323 - 5);
        }
        // Goes the opposite way: a spectrum is derived from a wanted Lab colour, then converted
        // back. The tolerances are wider than for the guide's shades above.
        const std::array<int, 6> a2 = synth::spectrumForLab(76.5f, 1.5f, 18.5f);
        float L, a, b;
        c.lambdasToLab(QVector<int>(a2.begin(), a2.end()), &L, &a, &b);
        QVERIFY(std::fabs(L - 76.5f) < 0.2f && std::fabs(a - 1.5f) < 0.3f && std::fabs(b - 18.5f) < 0.3f);
    }
};

// No GUI application is needed, because QImage works without a display.
QTEST_GUILESS_MAIN(TestSynthetic)
#include "tst_synthetic.moc"
