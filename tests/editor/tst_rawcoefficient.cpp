// The raw coefficient map of an intensity capture is left out of the capture-to-maps
// steps and made by the first shade-difference measure that reads it, from the
// document's current planes, mask and gum vector; a new run makes it again.
#include "editorfixture.h"
#include "tools/synthetic/synthetic.h"

#include "analysis/preprocess.h"
#include "editor/ficheanalysis.h"
#include "editor/fichedocument.h"
#include "editor/fichepipeline.h"

#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

void loadCapture(FicheDocument& doc, const synth::ToothScene& scene)
{
    const synth::Capture cap = synth::makeToothCapture(scene);
    doc.photo_dent = cap.photo_dent;
    doc.carte_dent = cap.carte_dent;
    doc.isIntensityLambdas = cap.isIntensityLambdas;
    doc.typeContour.clear();
}

// The raw map as the comparison computes it, from what the document holds.
CaptureTable<int> expectedRawMap(FicheDocument& doc)
{
    CaptureTable<int> map;
    computeCarteCoef(doc.maskDent.rows(), doc.vecteurGencive, &doc.rawLambdas.list(), map.rows());
    return map;
}

bool sameMap(const CaptureTable<int>& a, const CaptureTable<int>& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(int) * CapturePixels) == 0;
}

int nonZero(const CaptureTable<int>& map)
{
    return int(CapturePixels - std::count(map.data(), map.data() + CapturePixels, 0));
}

} // namespace

class TestRawCoefficient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditorFixture::initResources(); }

    void madeByTheFirstMeasure()
    {
        auto doc = std::make_unique<FicheDocument>();
        loadCapture(*doc, synth::sceneFor(synth::Variant::Standard));
        QVERIFY(FichePipeline::run(*doc, QString()).contourFound);
        QCOMPARE(nonZero(doc->rawCarteCoef), 0);
        const CaptureTable<int> expected = expectedRawMap(*doc);
        QVERIFY(nonZero(expected) > 1000);

        FicheAnalysis::EcartShadeMap shadeMap;
        FicheAnalysis::measureEcart(*doc, QRect(180, 180, 20, 20), false, shadeMap);
        QVERIFY(sameMap(doc->rawCarteCoef, expected));

        // A new capture through the steps: the next measure makes the map of that one.
        loadCapture(*doc, synth::sceneFor(synth::Variant::NarrowTooth));
        QVERIFY(FichePipeline::run(*doc, QString()).contourFound);
        const CaptureTable<int> narrow = expectedRawMap(*doc);
        QVERIFY(!sameMap(narrow, expected));
        FicheAnalysis::measureEcart(*doc, QRect(190, 190, 10, 10), false, shadeMap);
        QVERIFY(sameMap(doc->rawCarteCoef, narrow));
    }

    void olderCaptureHasNone()
    {
        auto doc = std::make_unique<FicheDocument>();
        synth::ToothScene scene = synth::sceneFor(synth::Variant::Standard);
        scene.isIntensity = false;
        loadCapture(*doc, scene);
        QVERIFY(FichePipeline::run(*doc, QString()).contourFound);
        FicheAnalysis::EcartShadeMap shadeMap;
        FicheAnalysis::measureEcart(*doc, QRect(180, 180, 20, 20), false, shadeMap);
        QCOMPARE(nonZero(doc->rawCarteCoef), 0);
    }
};

QTEST_MAIN(TestRawCoefficient)
#include "tst_rawcoefficient.moc"
