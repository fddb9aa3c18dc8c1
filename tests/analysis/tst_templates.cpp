/*
 * Checks the tooth template pictures in the resources, 32 teeth at four levels each, pixel by
 * pixel against the codes that templateCodes allows. Further tests compare the mean rows of zones
 * to see which way a tooth points, and check the error picture for symmetry. The resources are
 * initialised once, before the first picture is read.
 */
#include "resources/resources.h"
#include "tst_templates_fixture.h"

#include <QtTest>

#include <QSet>

namespace
{

// Mean row of the pixels holding code.
double meanRow(const QImage& im, int code)
{
    // Rows count downwards, so a smaller mean lies higher in the picture: pixels in rows 10 and 20
    // give 15. If no pixel holds the code the result is -1, which is not a valid row.
    qint64 sum = 0, count = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (qGreen(im.pixel(x, y)) == code && qBlue(im.pixel(x, y)) == code) {
                sum += y;
                ++count;
            }
    return count ? double(sum) / double(count) : -1.0;
}

} // namespace

class TestTemplates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kvInitResources(); }

    void templates_data()
    {
        QTest::addColumn<int>("fdi");
        QTest::addColumn<int>("level");
        for (int quadrant = 1; quadrant <= 4; ++quadrant)
            for (int position = 1; position <= 8; ++position)
                for (int level = 0; level <= 3; ++level) {
                    // Quadrant 2 with position 7 gives 27, and at level 3 the row is named "27-3".
                    const int fdi = quadrant * 10 + position;
                    QTest::addRow("%d-%d", fdi, level) << fdi << level;
                }
    }

    // Every pixel is blue outside, black outline or an exact grey zone code,
    // and every code of the level is present.
    void templates()
    {
        QFETCH(int, fdi);
        QFETCH(int, level);
        QImage im(templateFile(fdi, level));
        QVERIFY2(!im.isNull(), qPrintable(templateFile(fdi, level)));
        // The loops below read fixed coordinates up to 399, so the size has to be confirmed first.
        QCOMPARE(im.size(), QSize(400, 400));
        QVERIFY(im.hasAlphaChannel());
        const QSet<int> allowed = templateCodes(level);
        QSet<int> seen;
        int blue = 0, black = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) {
                const QRgb p = im.pixel(x, y);
                QCOMPARE(qAlpha(p), 255);
                // Blue and black are sorted out before the grey test. Black also has equal
                // channels and would otherwise be looked up as code 0, which no level allows.
                if (p == qRgb(0, 0, 255)) {
                    ++blue;
                } else if (p == qRgb(0, 0, 0)) {
                    ++black;
                } else {
                    QCOMPARE(qRed(p), qGreen(p));
                    QCOMPARE(qBlue(p), qGreen(p));
                    QVERIFY2(allowed.contains(qGreen(p)), qPrintable(QString::number(qGreen(p))));
                    seen.insert(qGreen(p));
                }
            }
        // Every code in seen has already been found in allowed, so only a code missing from the
        // picture can fail here.
        QCOMPARE(seen, allowed);
        QVERIFY(blue > 0 && black > 0);
        // The border of the picture is outside the tooth.
        QCOMPARE(im.pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(im.pixel(399, 399), qRgb(0, 0, 255));
    }

    void collarFacesTheGum_data()
    {
        QTest::addColumn<int>("fdi");
        QTest::addColumn<bool>("upper");
        QTest::newRow("11") << 11 << true;
        QTest::newRow("27") << 27 << true;
        QTest::newRow("33") << 33 << false;
        QTest::newRow("46") << 46 << false;
    }

    void collarFacesTheGum()
    {
        QFETCH(int, fdi);
        QFETCH(bool, upper);
        // Level 2 has the collar as 111 and one code for each band, so comparing three means is
        // enough to tell the tooth's direction.
        const QImage im(templateFile(fdi, 2));
        const double collar = meanRow(im, 111), band1 = meanRow(im, 11), band3 = meanRow(im, 31);
        if (upper)
            QVERIFY(collar < band1 && band1 < band3);
        else
            QVERIFY(collar > band1 && band1 > band3);
    }

    void errorPictureIsSymmetric()
    {
        const QImage im(QStringLiteral(":/Icon/icon/image_erreur.png"));
        QCOMPARE(im.size(), QSize(400, 400));
        // Flips left to right. Converting back to the source format keeps the comparison about
        // pixels, even if mirroring changed the format.
        QCOMPARE(im.mirrored(true, false).convertToFormat(im.format()), im);
    }
};

QTEST_GUILESS_MAIN(TestTemplates)
#include "tst_templates.moc"
