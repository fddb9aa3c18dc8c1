/*
 * Turns clicks and hand-drawn corners on the mirrored picture into contours in capture
 * coordinates, and paints contours and polygons back onto picture copies. captureColumn is its own
 * inverse, so the same call converts in both directions. A hand-drawn polygon goes through
 * closeManualPolygon before rasteriseManualPolygon, which adds no closing segment itself;
 * drawManualPolygon needs no mirroring, as corners stay in picture coordinates.
 */
#include "analysis/contour_retouch.h"

#include "analysis/snake.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

namespace contour
{

namespace
{

constexpr int ClickMargin = 10;
constexpr int CloseDistance = 15;
constexpr QRgb ContourBlue = 0xFF0000FF;

// The corner mark: from (x - 3, y - 3) to (x + 2, y + 2).
void drawCorner(QPainter& painter, const QPoint& p)
{
    // QPainter outlines a 5 by 5 rectangle one pixel further right and down, which makes the mark
    // six pixels wide.
    painter.drawRect(QRect(p.x() - 3, p.y() - 3, 5, 5));
}

} // namespace

bool retouchPressInside(const QPoint& picturePos)
{
    // The margin is applied to the mirrored column, so picture columns 9 to 389 are accepted,
    // against rows 10 to 390.
    const int cx = captureColumn(picturePos.x());
    const int last = ContourPictureSide - ClickMargin; // 10..390 on both axes
    return cx >= ClickMargin && cx <= last && picturePos.y() >= ClickMargin && picturePos.y() <= last;
}

resultSnake searchFromClick(quint8** outlineMask, int cx, int cy, const RetouchSearch& settings)
{
    if (!outlineMask)
        return resultSnake();
    resultSnake found;
    {
        SnakeLock lock;
        snakeState& s = resetSnake(lock);
        // Bounded before narrowing, as 65536 would otherwise wrap to 0 iterations.
        s.iterationLimit = quint16(qBound(0, settings.iterationLimit, 65535));
        s.continuityWeight = int(settings.continuityWeight);
        s.curvatureWeight = int(settings.curvatureWeight);
        s.distanceWeight = int(settings.distanceWeight);
        s.edgeWeight = int(settings.edgeWeight);
        fillSnakeImage(s, outlineMask, true);
        found = runSnakeFromCentre(lock, settings.radiusDivisor, cx, cy);
    }
    // Only count is cleared; the pixels found remain in the entries but are no longer in use.
    if (found.count <= UsableContourPixels)
        found.count = 0;
    return found;
}

QImage drawContourOnPicture(const QImage& picture, const resultSnake& contour)
{
    QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
    const int count = qMin<int>(contour.count, ContourPointLimit);
    for (int i = 0; i < count; ++i) {
        const int px = captureColumn(contour.points[i].x);
        const int py = contour.points[i].y;
        // Skips contour pixels that fall outside, which also covers a picture smaller than the
        // capture.
        if (shown.valid(px, py))
            shown.setPixel(px, py, ContourBlue);
    }
    return shown;
}

bool closeManualPolygon(QList<QPoint>& corners)
{
    if (corners.size() <= 4)
        return false;
    const QPoint d = corners.last() - corners.first();
    // An offset of (10, 11) measures 14.87, cut to 14, and closes the polygon; (9, 12) measures
    // exactly 15 and does not.
    if (int(std::sqrt(double(d.x()) * d.x() + double(d.y()) * d.y())) >= CloseDistance)
        return false;
    // Repeating the first corner lets loops that join corner i to i + 1 draw the closing side with
    // no special case.
    corners.last() = corners.first();
    return true;
}

bool rasteriseManualPolygon(const QList<QPoint>& corners, resultSnake& contour)
{
    bool complete = true;
    for (int i = 0; i + 1 < corners.size(); ++i) {
        const QPoint a = corners.at(i), b = corners.at(i + 1);
        // The call stands before && so that it still runs once an earlier segment has failed.
        complete = rasteriseSnakeSegment(contour, captureColumn(a.x()), a.y(), captureColumn(b.x()), b.y()) && complete;
    }
    if (!complete)
        qWarning() << "Hand-drawn contour longer than" << ContourPointLimit << "pixels, truncated";
    return complete;
}

QImage drawManualPolygon(const QImage& picture, const QList<QPoint>& corners, bool closed)
{
    QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
    if (corners.isEmpty())
        return shown;
    QPainter painter(&shown);
    // The pen also outlines the corner squares, so a closed polygon has blue squares with green
    // edges.
    painter.setPen(closed ? Qt::green : Qt::blue);
    painter.setBrush(QBrush(Qt::blue, Qt::SolidPattern));
    if (corners.size() == 1) {
        drawCorner(painter, corners.first());
        return shown;
    }
    for (int i = 0; i + 1 < corners.size(); ++i) {
        painter.drawLine(corners.at(i), corners.at(i + 1));
        drawCorner(painter, corners.at(i));
    }
    return shown;
}

} // namespace contour
