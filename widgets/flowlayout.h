#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

// Lays fixed-size widgets out left to right and wraps to a new line when the
// next one would pass the right edge; its height follows its width. A
// negative gap leaves the gap to the parent's or the widget's style.
class FlowLayout : public QLayout
{
public:
    FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    int columnGap() const;
    int rowGap() const;

private:
    int styleSpacing(QStyle::PixelMetric metric) const;
    int placeItems(const QRect& rect, bool testOnly) const;

    QList<QLayoutItem*> items;
    int hGap;
    int vGap;
};
