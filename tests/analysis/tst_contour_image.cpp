#include "analysis/contour.h"
#include "analysis/image.h"
#include "tools/synthetic/synthetic.h"

#include <QtTest>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(synth::Variant)

namespace
{

// On the tooth or within 2 pixels of it: the boundary takes in the ring just
// outside the tooth, and a segment between two points on it may pass a pixel beyond.
bool nearTooth(const contour::MaskTable& mask, int x, int y)
{
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            if (x + dx >= 0 && y + dy >= 0 && x + dx < 400 && y + dy < 400 && mask.at(x + dx, y + dy))
                return true;
    return false;
}

// The tooth's own pixels stand for the outline mask of the pre-processing.
contour::MaskTable toothMask(const synth::Capture& cap)
{
    contour::MaskTable mask;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            mask.at(x, y) = cap.kind.at(x, y) == synth::Tooth ? 255 : 0;
    return mask;
}

} // namespace

class TestContourImage : public QObject
{
    Q_OBJECT
private slots:
    void contourOfSyntheticTooth_data();
    void contourOfSyntheticTooth();
    void storedContourRoundTrip();
    void nullRecords();
};

void TestContourImage::contourOfSyntheticTooth_data()
{
    QTest::addColumn<synth::Variant>("variant");
    QTest::addColumn<bool>("wholeTooth");
    // The greedy search has no force along a straight-sided tooth: on a tall,
    // narrow crown, or when it must grow toward high y, it stops part way. It
    // still stays on the tooth.
    QTest::newRow("standard") << synth::Variant::Standard << true;
    QTest::newRow("no gum") << synth::Variant::NoGum << true;
    QTest::newRow("gum at the other end") << synth::Variant::GumOtherEnd << false;
    QTest::newRow("narrow tooth") << synth::Variant::NarrowTooth << false;
}

void TestContourImage::contourOfSyntheticTooth()
{
    QFETCH(synth::Variant, variant);
    QFETCH(bool, wholeTooth);
    const synth::Capture cap = synth::makeToothCapture(synth::sceneFor(variant));

    contour::MaskTable outline = toothMask(cap);

    auto analysis = std::make_unique<image>();
    resultSnake found = analysis->detectBorderFromPicture(outline.rows());
    QVERIFY2(found.count > 100, qPrintable(QString::number(found.count)));

    // Within a few pixels of the tooth's border (the sharp corners at the gum
    // line are cut by up to 4), or at least on the tooth.
    const QList<QPoint> border = analysis->getSnakePoints(outline.rows());
    QVERIFY(!border.isEmpty());
    double worst = 0;
    for (int i = 0; i < found.count; ++i) {
        QVERIFY2(nearTooth(outline, found.points[i].x, found.points[i].y),
            qPrintable(QStringLiteral("%1,%2").arg(found.points[i].x).arg(found.points[i].y)));
        double best = 1e9;
        for (const QPoint& b : border)
            best = std::min(best, std::hypot(double(found.points[i].x - b.x()), double(found.points[i].y - b.y())));
        worst = std::max(worst, best);
    }
    qDebug() << "pixels" << found.count << "farthest from the border" << worst;
    if (wholeTooth)
        QVERIFY2(worst <= 4.0, qPrintable(QString::number(worst)));

    // The tooth mask built from it matches the tooth, or lies inside it.
    contour::MaskTable tooth;
    QVERIFY(analysis->getSnakeMask(tooth.rows(), &found));
    int both = 0, either = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            both += outline.at(x, y) && tooth.at(x, y);
            either += outline.at(x, y) || tooth.at(x, y);
        }
    if (wholeTooth)
        QVERIFY2(double(both) / either > 0.95, qPrintable(QString::number(double(both) / either)));
    QVERIFY(double(both) / tooth.countOf(255) > 0.97);

    // The shrunken contour stays inside the tooth.
    const resultSnake reduced = analysis->reduceResultSnake(&found, 1.5f);
    QVERIFY(reduced.count > 0);
    for (int i = 0; i < reduced.count; ++i)
        QCOMPARE(int(tooth.at(reduced.points[i].x, reduced.points[i].y)), 255);

    // On the tooth's axis the contour is met above and below its barycentre.
    qint64 sumY = 0;
    for (int i = 0; i < found.count; ++i)
        sumY += found.points[i].y;
    const uint pivot = uint(sumY / found.count);
    const ushort top = analysis->findSnakePoint(200, pivot, true, false, false, false, &found);
    const ushort bottom = analysis->findSnakePoint(200, pivot, false, true, false, false, &found);
    QVERIFY(top != 65535 && bottom != 65535);
    QVERIFY(found.points[top].y < pivot);
    QVERIFY(found.points[bottom].y >= pivot);
}

void TestContourImage::storedContourRoundTrip()
{
    const synth::Capture cap = synth::makeToothCapture();
    contour::MaskTable outline = toothMask(cap);
    auto analysis = std::make_unique<image>();
    const resultSnake found = analysis->detectBorderFromPicture(outline.rows());

    // What the case stores in typeContour and reads back when the case is reopened.
    const QByteArray stored = analysis->serializeResultSnake(found);
    QCOMPARE(stored.size(), 8008);
    resultSnake back;
    QVERIFY(analysis->unserializeResultSnake(&back, stored));
    QVERIFY(back == found);
    QCOMPARE(analysis->serializeResultSnake(back), stored);

    // A damaged column still loads what it can, inside the picture.
    QByteArray damaged = stored;
    damaged[6] = char(0xff);
    damaged[7] = char(0xff);
    damaged[8] = char(0x7f);
    QVERIFY(!analysis->unserializeResultSnake(&back, damaged));
    QCOMPARE(int(back.count), 1999);
}

void TestContourImage::nullRecords()
{
    auto analysis = std::make_unique<image>();
    contour::MaskTable mask(7);
    QVERIFY(!analysis->getSnakeMask(mask.rows(), nullptr));
    QCOMPARE(mask.countOf(0), 400 * 400);
    QCOMPARE(int(analysis->findSnakePoint(1, 1, true, true, true, true, nullptr)), 65535);
    QCOMPARE(int(analysis->reduceResultSnake(nullptr, 1.5f).count), 0);
    QVERIFY(!analysis->unserializeResultSnake(nullptr, QByteArray(8008, '\0')));
    QCOMPARE(analysis->remplissage(mask.rows(), 10, 10, 3, 0), 0);
    QCOMPARE(mask.countOf(3), 400 * 400);
}

QTEST_GUILESS_MAIN(TestContourImage)
#include "tst_contour_image.moc"
