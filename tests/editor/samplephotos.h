#pragma once

// Patient photos for the editor's tests: photo-like pictures and their bytes.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

namespace SamplePhotos
{

// The picture encoded in a format ("JPG" as the photos are kept, "PNG").
inline QByteArray encoded(const QImage& picture, const char* format = "JPG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// A gradient of the tint with a framed white disc in the middle; grain
// (a fixed noise of +-grain per channel) makes its JPEG larger.
inline QImage photo(int width, int height, QColor tint = QColor(230, 190, 160), int grain = 0)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, tint);
    gradient.setColorAt(1, tint.darker(180));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QPen(Qt::darkRed, std::max(2, width / 100)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(picture.rect().adjusted(1, 1, -2, -2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(width / 2, height / 2), width / 5, height / 5);
    painter.end();
    if (grain > 0) {
        QRandomGenerator random(7);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int d = int(random.bounded(2 * grain + 1)) - grain;
                const QColor c(line[x]);
                line[x]
                    = qRgb(qBound(0, c.red() + d, 255), qBound(0, c.green() + d, 255), qBound(0, c.blue() + d, 255));
            }
        }
    }
    return picture;
}

} // namespace SamplePhotos
