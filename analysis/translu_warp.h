#pragma once

#include <QList>
#include <QPoint>

// A sector of a contour: the first corner is the centre in a warp.
struct warpTriangle {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
};

// Edges and corners count as inside; a flat triangle contains nothing.
bool pointInTriangle(const warpTriangle& t, int px, int py);

// Piecewise-affine warp of a 400 x 400 map between two closed contours: both
// are traced, centred on (200, 200) and cut into the same number of sectors,
// each destination sector filled from its source sector. About 1.3 MB: create
// it on the heap.
class mapWarper
{
public:
    static constexpr int Side = 400;
    static constexpr int NoValue = 255;

    mapWarper(const int map[][Side], const QList<QPoint>& contourFrom, const QList<QPoint>& contourTo, int step);

    void warp();

    // The warped map; 255 where no value landed.
    int resultMap[Side][Side];
    // Set when a contour cannot be traced, or by an invalid step.
    bool errorFlag = false;
    int step = 0;

    // Exposed for tests.
    QList<QPoint> dropCornerPoints(const QList<QPoint>& points) const;
    QList<QPoint> traceContour(const QList<QPoint>& points, int startY);

private:
    void findCentres();
    void centreOnMiddle();
    void buildTriangles();
    void keepCoveredTriangles();
    void fillTriangles();
    void fillTriangle(const warpTriangle& from, const warpTriangle& to);
    void restorePosition();

    int sourceMap[Side][Side];
    QList<QPoint> contourFrom;
    QList<QPoint> contourTo;
    QList<warpTriangle> trianglesFrom;
    QList<warpTriangle> trianglesTo;
    int dxFrom = 0, dyFrom = 0, dxTo = 0, dyTo = 0;
    int cxFrom = 0, cyFrom = 0, cxTo = 0, cyTo = 0;
};
