/*
 * Arranges items in rows, with placeItems doing the work for both placing and measuring.
 * setGeometry runs it to move the items, and heightForWidth runs it with testOnly set, so the
 * height announced follows the same wrapping as the real placement. A gap comes from the
 * constructor, else from the parent, else from the style of each item's widget. The layout owns
 * its items and deletes them at its end.
 */
#include "widgets/flowlayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , hGap(hSpacing)
    , vGap(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : hGap(hSpacing)
    , vGap(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items.append(item);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : items)
        size = size.expandedTo(item->minimumSize());
    // The common margin, or -1 when the four sides differ.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const int margin = (left == top && top == right && right == bottom) ? left : -1;
    return size + QSize(2 * margin, 2 * margin);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    placeItems(rect, false);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items.size())
        return nullptr;
    // The items after it move up at the next layout pass, not only when the
    // area is resized.
    invalidate();
    return items.takeAt(index);
}

int FlowLayout::count() const
{
    return items.size();
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // The zero height does no harm: placeItems reads only the position and width of the rectangle.
    return placeItems(QRect(0, 0, width, 0), true);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

int FlowLayout::columnGap() const
{
    // A gap of 0 is a real gap; only a negative one asks the style.
    return hGap >= 0 ? hGap : styleSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::rowGap() const
{
    return vGap >= 0 ? vGap : styleSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::styleSpacing(QStyle::PixelMetric metric) const
{
    QObject* owner = parent();
    // With no parent to ask, -1 makes placeItems fall back on the style of each item's widget.
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(owner);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    // The parent of a layout is a widget or another layout, so this cast covers the nested case
    // and takes the outer layout's spacing.
    return static_cast<QLayout*>(owner)->spacing();
}

int FlowLayout::placeItems(const QRect& rect, bool testOnly) const
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect area = rect.adjusted(left, top, -right, -bottom);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;

    // With a width of 100, no margins, gaps of 10 and three items of 40x20, the first two sit at x
    // 0 and 50. The third would end at 140, so it wraps to y = 0 + 20 + 10 = 30, and the height
    // returned is 30 + 20 = 50.
    for (QLayoutItem* item : items) {
        const QWidget* widget = item->widget();
        int sx = columnGap();
        if (sx == -1 && widget)
            sx = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int sy = rowGap();
        if (sy == -1 && widget)
            sy = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);

        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + sx;
        // lineHeight is 0 at the start of a row, so an item wider than the area stays there
        // instead of wrapping again.
        if (x + hint.width() > area.right() && lineHeight > 0) {
            x = area.x();
            y = y + lineHeight + sy;
            nextX = x + hint.width() + sx;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // y already holds the top margin, so only the bottom one is added; taking off rect.y() makes
    // the result a height, wherever the rectangle lies.
    return y + lineHeight - rect.y() + bottom;
}
