// The three Lab difference gauges of the report.

#include "compare/labgauge.h"
#include "compare/ui/comparatorlabsliders.h"
#include "resources/resources.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLinearGradient>
#include <QtTest>

namespace
{

// The moving marks: the pointer pictures below each gauge, in gauge order.
QList<qreal> movingMarks(QGraphicsScene* scene)
{
    QList<QPair<qreal, qreal>> marks; // (y, centre x)
    for (QGraphicsItem* item : scene->items()) {
        auto* pixmap = qgraphicsitem_cast<QGraphicsPixmapItem*>(item);
        // Keeps only pictures placed below the scene's top edge; y grows downwards, so one lying
        // at y = 0 is left out of the result.
        if (pixmap && pixmap->pos().y() > 0)
            marks.append({ pixmap->pos().y(), pixmap->pos().x() + pixmap->pixmap().width() / 2.0 });
    }
    // The scene lists its items by stacking, not by place. Pairs compare by their first member, so
    // sorting on y puts the marks in gauge order, top to bottom.
    std::sort(marks.begin(), marks.end());
    QList<qreal> xs;
    for (const auto& m : marks)
        xs << m.second;
    return xs;
}

QStringList texts(QGraphicsScene* scene)
{
    QStringList all;
    for (QGraphicsItem* item : scene->items())
        if (auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item))
            all << text->text();
    return all;
}

} // namespace

class tst_LabSliders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kvInitResources(); }

    void position_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("pos");
        // Three pixels per unit, cut towards zero and held within 75 either way: 2.9 gives 8.7 and
        // so 8, -2.9 gives -8, and -30 would give -90 but stops at -75.
        QTest::newRow("25") << 25.f << 75;
        QTest::newRow("25.1") << 25.1f << 75;
        QTest::newRow("-30") << -30.f << -75;
        QTest::newRow("-25.1") << -25.1f << -75;
        QTest::newRow("2.9") << 2.9f << 8;
        QTest::newRow("-2.9") << -2.9f << -8;
        QTest::newRow("0") << 0.f << 0;
        QTest::newRow("-25") << -25.f << -75;
    }

    void position()
    {
        QFETCH(float, value);
        QFETCH(int, pos);
        QCOMPARE(labGaugePosition(value), pos);
        ComparatorLabSliders gauges;
        // The outer gauges get opposite values and the middle one zero, so swapped gauges or a
        // lost sign show up in the marks read back below.
        gauges.setValues(QStringLiteral("1"), QStringLiteral("2"), value, 0.f, -value);
        const QList<qreal> marks = movingMarks(gauges.scene());
        QCOMPARE(marks.size(), 3);
        QCOMPARE(marks.at(0), qreal(pos));
        QCOMPARE(marks.at(1), 0.0);
        QCOMPARE(marks.at(2), qreal(labGaugePosition(-value)));
    }

    void labels()
    {
        ComparatorLabSliders gauges;
        // 1.46 rounds up to 1.5, and -0.04 rounds to zero but keeps its minus sign. 12.25 lies
        // exactly halfway between two one-decimal texts, so either rounding is accepted.
        gauges.setValues(QStringLiteral("1"), QStringLiteral("3"), 1.46f, -0.04f, 12.25f);
        const QStringList all = texts(gauges.scene());
        QVERIFY2(all.contains(QStringLiteral("ΔL= 1.5")), qPrintable(all.join('|')));
        QVERIFY(all.contains(QStringLiteral("Δa= -0.0")));
        QVERIFY(all.contains(QStringLiteral("Δb= 12.3")) || all.contains(QStringLiteral("Δb= 12.2")));
        QCOMPARE(all.count(QStringLiteral("1")), 1); // the reference mark
        QCOMPARE(all.count(QStringLiteral("3")), 3); // one moving mark per gauge
        QCOMPARE(gauges.size(), QSize(240, 122));
        // The scene runs from x = -160 to 80, so zero sits right of the middle and a mark at the
        // limit of 75 still has its centre inside.
        QCOMPARE(gauges.sceneRect(), QRectF(-160, 0, 240, 122));
        // A second call redraws instead of adding.
        gauges.setValues(QStringLiteral("1"), QStringLiteral("3"), 1.46f, -0.04f, 12.25f);
        QCOMPARE(texts(gauges.scene()).size(), all.size());
    }

    void gradientsAreLevel()
    {
        ComparatorLabSliders gauges;
        gauges.setValues(QStringLiteral("1"), QStringLiteral("2"), 0.f, 0.f, 0.f);
        int bars = 0;
        for (QGraphicsItem* item : gauges.scene()->items()) {
            auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item);
            if (!rect || !rect->brush().gradient())
                continue;
            // QBrush hands out the base gradient type, so this cast relies on the gauge bars being
            // the only gradient-filled rectangles and on their gradients being linear.
            const auto* gradient = static_cast<const QLinearGradient*>(rect->brush().gradient());
            // Equal y at both ends makes the colour change along x only; the ends at -75 and 75
            // match the limits of labGaugePosition.
            QCOMPARE(gradient->start().y(), rect->rect().top());
            QCOMPARE(gradient->finalStop().y(), gradient->start().y());
            QCOMPARE(gradient->start().x(), -75.0);
            QCOMPARE(gradient->finalStop().x(), 75.0);
            ++bars;
        }
        QCOMPARE(bars, 3);
    }

    void grab()
    {
        ComparatorLabSliders gauges;
        gauges.setValues(QStringLiteral("1"), QStringLiteral("2"), 1.46f, -12.f, 30.f);
        gauges.show();
        // The picture is saved only when the variable names a folder; otherwise the test just
        // shows the widget.
        const QString out = qEnvironmentVariable("KV_GRAB_DIR");
        if (!out.isEmpty())
            QVERIFY(gauges.grab().save(out + QStringLiteral("/labsliders.png")));
    }
};

QTEST_MAIN(tst_LabSliders)
#include "tst_labsliders.moc"
