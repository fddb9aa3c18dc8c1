/*
 * Places fixed-size widgets in rows with FlowLayout and checks where each one lands. Most tests
 * call setGeometry() directly on a host that is not shown, so positions can be read at once
 * without running events. The same row breaking must give both the positions and the result of
 * heightForWidth(). The other tests cover taking items out, who owns what, and gaps left to the
 * style.
 */
#include "widgets/flowlayout.h"

#include <QPointer>
#include <QtTest>

class TestFlowLayout : public QObject
{
    Q_OBJECT
private:
    // The fixed size gives the layout no room to stretch or shrink the widget, so positions follow
    // from the widths alone. The parent owns the widget.
    static QWidget* box(QWidget* parent, int w, int h = 30)
    {
        auto* widget = new QWidget(parent);
        widget->setFixedSize(w, h);
        return widget;
    }

private slots:
    void emptyLayout()
    {
        FlowLayout layout(7, 6, 6);
        QCOMPARE(layout.count(), 0);
        // With no rows only the margins count: 7 + 7 = 14. The minimum size starts from an invalid
        // QSize of -1 x -1, so it comes to 13 x 13.
        QCOMPARE(layout.heightForWidth(500), 14);
        QCOMPARE(layout.minimumSize(), QSize(-1 + 14, -1 + 14));
        QCOMPARE(layout.sizeHint(), layout.minimumSize());
        QVERIFY(layout.hasHeightForWidth());
        QCOMPARE(layout.expandingDirections(), Qt::Orientations());
    }

    void wrapping_data()
    {
        QTest::addColumn<int>("areaWidth");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<int>("height");
        // Area 306 wide: R = 305.
        QTest::newRow("third wraps") << 306 << QList<int> { 100, 100, 100 }
                                     << QList<QPoint> { { 0, 0 }, { 106, 0 }, { 0, 36 } } << 66;
        // A widget wraps when x + w is greater than R, the area's last column. The third starts at
        // 2 * (100 + 6) = 212 and ends its sum at 312: R is 312 for a width of 313, so it stays.
        QTest::newRow("fits with one spare column")
            << 313 << QList<int> { 100, 100, 100 } << QList<QPoint> { { 0, 0 }, { 106, 0 }, { 212, 0 } } << 30;
        // x + w = R + 1: the last pixel would land on R, which still wraps.
        QTest::newRow("last pixel on the edge wraps")
            << 312 << QList<int> { 100, 100, 100 } << QList<QPoint> { { 0, 0 }, { 106, 0 }, { 0, 36 } } << 66;
        // The first widget of a row is placed even when it does not fit; wrapping it would only
        // leave an empty row. The height is 30 + 6 + 30 = 66.
        QTest::newRow("too wide stays first")
            << 100 << QList<int> { 250, 40 } << QList<QPoint> { { 0, 0 }, { 0, 36 } } << 66;
        QTest::newRow("every one on its line")
            << 50 << QList<int> { 60, 60, 60 } << QList<QPoint> { { 0, 0 }, { 0, 36 }, { 0, 72 } } << 102;
    }

    void wrapping()
    {
        QFETCH(int, areaWidth);
        QFETCH(QList<int>, widths);
        QFETCH(QList<QPoint>, positions);
        QFETCH(int, height);

        QWidget host;
        auto* layout = new FlowLayout(&host, 0, 6, 6);
        QList<QWidget*> widgets;
        for (int w : widths) {
            widgets.append(box(&host, w));
            layout->addWidget(widgets.last());
        }
        QCOMPARE(layout->heightForWidth(areaWidth), height);
        // heightForWidth never moves anything.
        for (QWidget* w : widgets)
            QCOMPARE(w->pos(), QPoint(0, 0));

        layout->setGeometry(QRect(0, 0, areaWidth, 400));
        for (int i = 0; i < widgets.size(); ++i) {
            QCOMPARE(widgets.at(i)->pos(), positions.at(i));
            QCOMPARE(widgets.at(i)->width(), widths.at(i)); // never shrunk
        }
    }

    // A taken item leaves no hole: the ones after it move up once events run,
    // the area keeping its size, even before the taken widget goes.
    void takenItemLeavesNoHole()
    {
        QWidget host;
        host.resize(400, 200);
        auto* layout = new FlowLayout(&host, 0, 6, 6);
        QWidget* a = box(&host, 100);
        QWidget* b = box(&host, 100);
        layout->addWidget(a);
        layout->addWidget(b);
        host.show();
        QTRY_COMPARE(b->pos(), QPoint(106, 0));
        // Deleting the item leaves widget a alive and in its old place, so b can move to x = 0
        // only if the layout goes by its items, not by the host's children.
        delete layout->takeAt(layout->indexOf(a));
        QTRY_COMPARE(b->pos(), QPoint(0, 0));
        QVERIFY(layout->takeAt(5) == nullptr);
    }

    void marginsAndOffset()
    {
        QWidget host;
        auto* layout = new FlowLayout(&host, 10, 4, 8);
        QWidget* a = box(&host, 50, 20);
        QWidget* b = box(&host, 50, 40);
        QWidget* c = box(&host, 50, 20);
        layout->addWidget(a);
        layout->addWidget(b);
        layout->addWidget(c);
        layout->setGeometry(QRect(5, 5, 140, 300)); // area x 15..134
        QCOMPARE(a->pos(), QPoint(15, 15));
        // 15 + 50 + 4 = 69. The third would start at 69 + 54 = 123 and reach 173, past 134, so it
        // wraps to y = 15 + 40 + 8 = 63.
        QCOMPARE(b->pos(), QPoint(69, 15));
        QCOMPARE(c->pos(), QPoint(15, 63)); // below the tallest of line 1
        QCOMPARE(layout->heightForWidth(140), 10 + 40 + 8 + 20 + 10);
        // The largest item plus the margin on both sides, whatever the number of items.
        QCOMPARE(layout->minimumSize(), QSize(50 + 20, 40 + 20));
    }

    void itemsInOrderAndOwnership()
    {
        QWidget host;
        auto* layout = new FlowLayout(&host, 0, 0, 0);
        QWidget* a = box(&host, 10);
        QWidget* b = box(&host, 10);
        layout->addWidget(a);
        layout->addWidget(b);
        QCOMPARE(layout->itemAt(0)->widget(), a);
        QCOMPARE(layout->itemAt(1)->widget(), b);
        QCOMPARE(layout->itemAt(-1), nullptr);
        QCOMPARE(layout->itemAt(2), nullptr);
        QCOMPARE(layout->takeAt(-1), nullptr);
        QCOMPARE(layout->takeAt(2), nullptr);
        QCOMPARE(layout->count(), 2);

        // takeAt() hands the item over to the caller, who must delete it; the items after it move
        // down one index.
        QLayoutItem* taken = layout->takeAt(0);
        QCOMPARE(taken->widget(), a);
        delete taken;
        QCOMPARE(layout->count(), 1);
        QCOMPARE(layout->itemAt(0)->widget(), b);

        // The layout deletes its items, not the widgets.
        QPointer<QWidget> guard(b);
        delete layout;
        QVERIFY(!guard.isNull());
    }

    void styleGapsWhenNegative()
    {
        QWidget host;
        auto* layout = new FlowLayout(&host, 0, -1, -1);
        QCOMPARE(layout->columnGap(), host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &host));
        QCOMPARE(layout->rowGap(), host.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &host));

        // Without a parent there is no style to ask, so the gap stays -1 and is worked out between
        // neighbouring widgets from the widget's own style.
        FlowLayout orphan(0, -1, -1);
        QCOMPARE(orphan.columnGap(), -1);
        QWidget* a = box(&host, 40);
        QWidget* b = box(&host, 40);
        orphan.addWidget(a);
        orphan.addWidget(b);
        // 400 is wide enough for both widgets on one row, so b's x shows the gap alone.
        orphan.setGeometry(QRect(0, 0, 400, 100));
        const int sx = a->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        QCOMPARE(b->x(), 40 + sx);
    }
};

QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
