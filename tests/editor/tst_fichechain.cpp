// The capture-to-maps steps of an opened case give the same masks, contour,
// planes, gum vector and coefficient map as the analysis chain run directly
// on the same capture.
#include "bench/analysischain.h"
#include "editorcases.h"
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "core/config.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "store/sql_tools.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace
{
// Compares the raw bytes of CapturePixels elements from data() on, so two tables are equal only if
// their values have the same bit patterns.
template <typename T> bool sameTable(const CaptureTable<T>& a, const CaptureTable<T>& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(T) * CapturePixels) == 0;
}

// Reads the values through at() and returns at the first difference; there is no tolerance.
bool samePlanes(const LambdaPlanes& a, const LambdaPlanes& b)
{
    for (int k = 0; k < PlaneCount; ++k)
        for (int x = 0; x < CaptureSide; ++x)
            for (int y = 0; y < CaptureSide; ++y)
                if (a.at(k, x, y) != b.at(k, x, y))
                    return false;
    return true;
}
} // namespace

class TestFicheChain : public QObject
{
    Q_OBJECT

private:
    EditorRig m_rig;

private slots:
    void initTestCase() { QVERIFY(m_rig.start(false)); }

    // Qt Test calls this before each data row too, so the rig is reset between the two rows of
    // mapsEqualTheChain.
    void init() { QVERIFY(m_rig.reset()); }

    void mapsEqualTheChain_data()
    {
        QTest::addColumn<bool>("intensity");
        QTest::newRow("intensity capture") << true;
        QTest::newRow("older capture") << false;
    }

    // One generated scene goes two ways: stored as a case and opened by the editor, and run
    // directly through the bench chain. The intensity flag must be the same on both sides, or the
    // results would come from different kinds of capture.
    void mapsEqualTheChain()
    {
        QFETCH(bool, intensity);
        synth::ToothScene scene;
        synth::Capture capture = synth::makeToothCapture(scene);
        capture.isIntensityLambdas = intensity;
        SQL_tools sql;
        const uint id = EditorCases::storeCase(sql, capture, QString(), intensity);
        QVERIFY(id);
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(EditorFixture::openForTest(editor, id));
        const FicheDocument& doc = editor.document();

        benchchain::StoredCapture stored = benchchain::store(QStringLiteral("case"), scene);
        stored.isIntensity = intensity;
        auto chain = std::make_unique<benchchain::Buffers>();
        image analysis;
        benchchain::Timings timings;
        // The guide takes the opposite of the flag: false for the intensity row, true for the
        // older one.
        benchchain::runOnce(analysis, benchchain::guideFor(!intensity), stored, *chain, timings);

        // Two empty contours would also compare equal, so a real contour is required first.
        QVERIFY(chain->contour.count > 100);
        QVERIFY(doc.mResultSnake == chain->contour);
        QVERIFY(sameTable(doc.zoneDetourage, chain->zoneDetourage));
        QVERIFY(sameTable(doc.zoneGencive, chain->zoneGencive));
        QVERIFY(sameTable(doc.maskDent, chain->maskDent));
        QVERIFY(samePlanes(doc.lambdas, chain->lambdas));
        // The raw planes, gum vector and coefficient map are compared for the intensity row alone.
        if (intensity) {
            QVERIFY(samePlanes(doc.rawLambdas, chain->rawLambdas));
            for (int k = 0; k < PlaneCount; ++k)
                QCOMPARE(doc.vecteurGencive[k], chain->vecteurGencive[k]);
            QVERIFY(sameTable(doc.carteCoef, chain->carteCoef));
        }
    }
};

QTEST_MAIN(TestFicheChain)
#include "tst_fichechain.moc"
