// The gum vector and the coefficient maps that the capture-to-maps steps make
// for intensity captures, on generated planes.
#include "analysis/capture.h"
#include "analysis/preprocess.h"

#include <QtTest>

#include <memory>

namespace
{
struct Planes {
    LambdaPlanes planes;
    CaptureTable<quint8> mask;
    CaptureTable<int> coef;
};

// Planes 1, 2, 5 and 6 of one value each inside the x range [from, to),
// everywhere else left as they are.
void setColumns(LambdaPlanes& planes, int from, int to, int p1, int p2, int p5, int p6)
{
    const int values[6] = { p1, p2, 0, 0, p5, p6 };
    for (int k = 0; k < 6; ++k)
        for (int x = from; x < to; ++x)
            for (int y = 0; y < CaptureSide; ++y)
                planes[k][x][y] = quint16(values[k]);
}

// 255 in the x ranges given (rows 10 to 389), 0 elsewhere.
void setMask(CaptureTable<quint8>& mask, const QList<QPair<int, int>>& ranges)
{
    mask.fill(0);
    for (const auto& [from, to] : ranges)
        for (int x = from; x < to; ++x)
            for (int y = 10; y < CaptureSide - 10; ++y)
                mask[x][y] = 255;
}
} // namespace

class TestFicheCoef : public QObject
{
    Q_OBJECT

private slots:
    void carteCoef_data()
    {
        QTest::addColumn<QList<int>>("gum"); // the six values of the gum vector
        QTest::addColumn<QList<int>>("left"); // p1, p2, p5, p6 for x < 200
        QTest::addColumn<QList<int>>("right"); // the same for x >= 200
        QTest::addColumn<bool>("emptyMask");
        QTest::addColumn<int>("outLeft"); // at (100, 200)
        QTest::addColumn<int>("outRight"); // at (300, 200)

        const QList<int> gum = { 10, 10, 10, 10, 10, 10 };
        // r = 2000 * 1000 / 2000 = 1000 everywhere; offset -920: (1000 - 920) x 255.
        QTest::newRow("uniform") << gum << QList<int> { 1000, 1000, 1000, 1000 }
                                 << QList<int> { 1000, 1000, 1000, 1000 } << false << 20400 << 20400;
        QTest::newRow("zero gum vector") << QList<int> { 0, 0, 0, 0, 0, 0 } << QList<int> { 1000, 1000, 1000, 1000 }
                                         << QList<int> { 1000, 1000, 1000, 1000 } << false << 0 << 0;
        // d = 0 counts as 1: r = 20 x 1000 = 20000; offset -18400.
        QTest::newRow("p1 + p2 = 0") << gum << QList<int> { 0, 0, 10, 10 } << QList<int> { 0, 0, 10, 10 } << false
                                     << 408000 << 408000;
        // r 100 and 1000, mean 550, offset -506: the left side is clamped to 0.
        QTest::newRow("clamp at 0") << gum << QList<int> { 1000, 1000, 100, 100 }
                                    << QList<int> { 1000, 1000, 1000, 1000 } << false << 0 << 125970;
        QTest::newRow("empty mask") << gum << QList<int> { 1000, 1000, 1000, 1000 }
                                    << QList<int> { 1000, 1000, 1000, 1000 } << true << 0 << 0;
        // r = 131070 x 1000 / 2 = 65535000 on 48,000 pixels: the sum and the
        // offset need 64 bits; (65535000 - 60292200) x 255 still fits an int.
        QTest::newRow("large values") << gum << QList<int> { 1, 1, 65535, 65535 } << QList<int> { 1, 1, 65535, 65535 }
                                      << false << 1336914000 << 1336914000;
    }

    void carteCoef()
    {
        QFETCH(QList<int>, gum);
        QFETCH(QList<int>, left);
        QFETCH(QList<int>, right);
        QFETCH(bool, emptyMask);
        QFETCH(int, outLeft);
        QFETCH(int, outRight);
        auto t = std::make_unique<Planes>();
        setColumns(t->planes, 0, 200, left[0], left[1], left[2], left[3]);
        setColumns(t->planes, 200, CaptureSide, right[0], right[1], right[2], right[3]);
        // Away from x = 200, where smoothing mixes the two sides.
        if (emptyMask)
            setMask(t->mask, {});
        else
            setMask(t->mask, { { 50, 150 }, { 250, 350 } });
        for (int x = 0; x < CaptureSide; ++x)
            for (int y = 0; y < CaptureSide; ++y)
                t->coef[x][y] = -7;
        const int vector[6] = { gum[0], gum[1], gum[2], gum[3], gum[4], gum[5] };
        const LambdaPlanes before = t->planes;

        computeCarteCoef(t->mask.rows(), vector, &t->planes.list(), t->coef.rows());

        QCOMPARE(t->coef[100][200], outLeft);
        QCOMPARE(t->coef[300][200], outRight);
        QCOMPARE(t->coef[200][200], 0); // outside the mask
        QCOMPARE(t->coef[100][5], 0);
        // The input planes are not smoothed in place.
        for (int k = 0; k < 6; ++k)
            QCOMPARE(t->planes.at(k, 100, 200), before.at(k, 100, 200));
    }

    void gumVector_data()
    {
        QTest::addColumn<int>("gumPixels");
        QTest::addColumn<bool>("kept");
        QTest::newRow("5000 gum pixels") << 5000 << false;
        QTest::newRow("5001 gum pixels") << 5001 << true;
    }

    void gumVector()
    {
        QFETCH(int, gumPixels);
        QFETCH(bool, kept);
        auto t = std::make_unique<Planes>();
        for (int k = 0; k < 6; ++k)
            for (int x = 0; x < CaptureSide; ++x)
                for (int y = 0; y < CaptureSide; ++y)
                    t->planes[k][x][y] = quint16(100 * (k + 1));
        // Gum pixels are the zeros of the gum mask.
        t->mask.fill(255);
        for (int i = 0; i < gumPixels; ++i)
            t->mask[i / CaptureSide][i % CaptureSide] = 0;
        int vector[6] = { -1, -1, -1, -1, -1, -1 };
        computeVecteurGencive(vector, &t->planes.list(), t->mask.rows());
        for (int k = 0; k < 6; ++k)
            QCOMPARE(vector[k], kept ? 100 * (k + 1) : 0);
    }
};

QTEST_MAIN(TestFicheCoef)
#include "tst_fichecoef.moc"
