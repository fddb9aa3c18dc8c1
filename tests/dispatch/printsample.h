#pragma once

// The pictures of a sample order document: plain-coloured stand-ins of the
// sizes the case editor hands to the printer.

#include "dispatch/orderprint.h"

#include <QColor>
#include <QImage>

namespace PrintSample
{
inline QImage filled(int w, int h, QColor colour)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

inline void fillPictures(OrderPrintData& data)
{
    data.preview = filled(400, 400, QColor(200, 180, 150));
    data.echelleTranslu = filled(60, 300, Qt::darkGray);
    data.transluMap = filled(400, 400, Qt::gray);
    data.toothPicture = filled(400, 400, QColor(230, 220, 200));
    for (QImage& map : data.zoneMaps)
        map = filled(400, 400, QColor(210, 200, 170));
    data.echelleTeinte = filled(60, 300, QColor(220, 210, 180));
}
} // namespace PrintSample
