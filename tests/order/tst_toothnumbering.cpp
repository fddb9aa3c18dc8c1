/*
 * Checks fdiToUniversal(), which turns a two-digit tooth number, quadrant then position, into a
 * count from 1 to 32 running from 18 to 28 and then from 38 to 48. Numbers outside the scheme give
 * 0.
 */
#include "order/toothnumbering.h"

#include <QtTest>

class TestToothNumbering : public QObject
{
    Q_OBJECT
private slots:
    void universal_data()
    {
        QTest::addColumn<int>("fdi");
        QTest::addColumn<int>("universal");
        QTest::newRow("18") << 18 << 1;
        QTest::newRow("11") << 11 << 8;
        QTest::newRow("21") << 21 << 9;
        QTest::newRow("28") << 28 << 16;
        QTest::newRow("38") << 38 << 17;
        QTest::newRow("31") << 31 << 24;
        QTest::newRow("41") << 41 << 25;
        QTest::newRow("48") << 48 << 32;
        QTest::newRow("10") << 10 << 0;
        QTest::newRow("19") << 19 << 0;
        QTest::newRow("51") << 51 << 0;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("-11") << -11 << 0;
    }

    void universal()
    {
        QFETCH(int, fdi);
        QFETCH(int, universal);
        QCOMPARE(fdiToUniversal(fdi), universal);
    }

    // Every position from 1 to 32 is given exactly once.
    void bijective()
    {
        // A set drops duplicates, so 32 members after 32 calls mean that no two teeth share a
        // number.
        QSet<int> seen;
        for (int q = 1; q <= 4; ++q)
            for (int t = 1; t <= 8; ++t)
                seen.insert(fdiToUniversal(q * 10 + t));
        QCOMPARE(seen.size(), 32);
        QVERIFY(!seen.contains(0));
    }
};

QTEST_MAIN(TestToothNumbering)
#include "tst_toothnumbering.moc"
