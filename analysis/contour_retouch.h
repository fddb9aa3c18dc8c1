#pragma once

#include "analysis/resultsnake.h"

#include <QImage>
#include <QList>
#include <QPoint>

// What the contour retouch dialog does, without the dialog. The dialog shows
// the capture mirrored left to right: picture column px is capture column
// 399 - px; rows are the same.
namespace contour
{

// Most corners of a polygon drawn by hand.
constexpr int ManualPointLimit = 100;
// A contour is usable with more pixels than this.
constexpr int UsableContourPixels = 100;

struct RetouchSearch {
    double continuityWeight = 110;
    double curvatureWeight = 110;
    double distanceWeight = 200;
    double edgeWeight = 200;
    int iterationLimit = 200;
    int radiusDivisor = 5;
};

inline int captureColumn(int pictureColumn)
{
    return ContourPictureSide - 1 - pictureColumn;
}

// Presses are taken only 10 pixels or more inside the picture (after mirroring).
bool retouchPressInside(const QPoint& picturePos);

// Contour search from a click at capture pixel (cx, cy) on the outline mask,
// whose outer frame counts as outside. A contour of 100 pixels or fewer comes
// back with count 0. Waits for any other search.
resultSnake searchFromClick(quint8** outlineMask, int cx, int cy, const RetouchSearch& settings = RetouchSearch());

// A copy of the (mirrored) picture with the contour's pixels in opaque blue.
QImage drawContourOnPicture(const QImage& picture, const resultSnake& contour);

// Closes a hand-drawn polygon whose last corner came back near the first:
// with more than 4 corners and the last less than 15 pixels from the first,
// the last becomes the first and the answer is true.
bool closeManualPolygon(QList<QPoint>& corners);

// Appends the closed polygon's segments to contour from its count on, mirrored
// into capture coordinates and drawn as the engine draws its contours. Stops
// at 2000 pixels (logged); false when pixels were left out.
bool rasteriseManualPolygon(const QList<QPoint>& corners, resultSnake& contour);

// A copy of the picture with the polygon: blue lines and corner squares,
// green lines once closed.
QImage drawManualPolygon(const QImage& picture, const QList<QPoint>& corners, bool closed);

} // namespace contour
