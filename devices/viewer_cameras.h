#pragma once

#include <QByteArray>
#include <QString>

// What the camera picker decides without widgets: the USB camera's button
// text from its label and where each camera button goes in the grid.
namespace CameraPicker
{

constexpr int ButtonsPerRow = 4;
constexpr int ScanIntervalMs = 3000;

// The label's text when the label is valid (every byte other than 0x00 and a
// blank lies in '0' to 'z') and not empty; "Kelvorante™ USB" otherwise.
QString usbButtonText(const QByteArray& label);

struct GridPlace {
    int row = 0;
    int column = 0;
};
// The place of the button added when the grid already holds count buttons.
GridPlace placeFor(int count);
// The picker's minimum size once a Wi-Fi camera's button sits at place.
int minimumWidthFor(const GridPlace& place);
int minimumHeightFor(const GridPlace& place);

} // namespace CameraPicker
