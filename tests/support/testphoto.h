#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>

// A small single-colour JPEG, as the phone app sends a view.
inline QByteArray testPhoto(QColor colour = Qt::red, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A camera's photo: 4000 x 3000 of noise, JPEG at quality 95 (several MB),
// made once.
inline const QByteArray& cameraPhoto()
{
    static const QByteArray bytes = [] {
        QImage picture(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(11);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = qRgb(180 + int(random.bounded(60)), 120 + int(random.bounded(60)), 100);
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG", 95);
        return out;
    }();
    return bytes;
}
