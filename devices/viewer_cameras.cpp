/*
 * Works out a USB button's caption and a camera button's grid cell with the picker size it needs,
 * using no widget and keeping no state.
 */
#include "devices/viewer_cameras.h"

#include <QCoreApplication>

namespace CameraPicker
{

QString usbButtonText(const QByteArray& label)
{
    QString text;
    bool valid = true;
    for (const char c : label) {
        const uchar b = uchar(c);
        if (b == 0x00)
            continue;
        if (b != 0x20 && (b < 0x30 || b > 0x7A))
            valid = false;
        text += QChar(b);
    }
    if (!valid || text.isEmpty())
        return QCoreApplication::translate("viewer_device", "Kelvorante™ USB");
    return text;
}

GridPlace placeFor(int count)
{
    // Cells fill left to right, then down: with 4 per row, count 5 gives row 1, column 1.
    return { count / ButtonsPerRow, count % ButtonsPerRow };
}

int minimumWidthFor(const GridPlace& place)
{
    return place.column == 0 ? 160 : 640;
}

int minimumHeightFor(const GridPlace& place)
{
    return (place.row + 1) * 110;
}

} // namespace CameraPicker
