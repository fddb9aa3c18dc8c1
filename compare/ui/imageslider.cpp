/*
 * Composes two equally sized pictures into one with a movable divider and shows the result as the
 * label's pixmap. setImages and the mouse handlers lead to composeAt, which redraws from the
 * stored pictures each time, so nothing piles up between drags. Callers pass widget columns, while
 * the split is kept in picture columns.
 */
#include "compare/ui/imageslider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

const char* const ImageSlider::SizeErrorText = "Error: image size differs from left to right or failed to load";

ImageSlider::ImageSlider(QWidget* parent)
    : QLabel(parent)
{
}

ImageSlider::~ImageSlider() = default;

void ImageSlider::setImages(const QImage& left, const QImage& right)
{
    // Two null pictures pass this check; composeAt then returns without drawing.
    if (left.size() != right.size() || left.isNull() != right.isNull()) {
        setText(QString::fromLatin1(SizeErrorText));
        return;
    }
    leftImage = left;
    rightImage = right;
    composeAt(width() / 2);
}

void ImageSlider::composeAt(int x)
{
    if (width() <= 0 || leftImage.isNull())
        return;
    // From widget to picture column: x = 200 in a widget 400 wide over a picture 800 wide gives p
    // = 400.
    const int p = int(double(x) * (double(leftImage.width()) / double(width())));
    if (p < 0 || p >= leftImage.width())
        return;

    // The painter works on result, so leftImage keeps its pixels for the next split.
    QImage result = leftImage.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&result);
    painter.drawImage(QPoint(p, 0), rightImage, QRect(p, 0, rightImage.width() - p, rightImage.height()));

    const int h = rightImage.height();
    const int m = h / 2;
    painter.setPen(Qt::darkGray);
    painter.setBrush(QBrush(Qt::darkGray, Qt::SolidPattern));
    painter.fillRect(QRect(QPoint(p - 2, m - 20), QPoint(p + 2, m + 19)), Qt::darkGray);
    painter.drawLine(p, 0, p, h);
    painter.drawPolygon(QPolygon({ QPoint(p - 7, m - 7), QPoint(p - 7, m + 7), QPoint(p - 13, m) }), Qt::WindingFill);
    painter.drawPolygon(QPolygon({ QPoint(p + 7, m - 7), QPoint(p + 7, m + 7), QPoint(p + 13, m) }), Qt::WindingFill);
    painter.end();

    m_split = p;
    setPixmap(QPixmap::fromImage(result.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ImageSlider::mousePressEvent(QMouseEvent* event)
{
    followMouse(event);
}

void ImageSlider::mouseMoveEvent(QMouseEvent* event)
{
    followMouse(event);
}

void ImageSlider::followMouse(QMouseEvent* event)
{
    const int x = qRound(event->localPos().x());
    // A move event names no single button, so the set of held buttons is tested; holding a second
    // one stops the drag.
    if (x >= 0 && event->buttons() == Qt::LeftButton && x < leftImage.width())
        composeAt(x);
}
