#pragma once

// Zoning: cuts the tooth of a capture into zones along its axis. A zone map is
// a 400 x 400 table [x][y] of zone ids: tens digit = band along the axis (1 at
// the gum end), units digit = column across it; 0 outside the tooth and on cut
// lines, 255 on tooth pixels that no zone reached.

#include "analysis/capture.h"
#include "analysis/resultsnake.h"

#include <QList>
#include <QPoint>
#include <QVector>

namespace zoning
{

using ZoneMap = CaptureTable<quint8>;

// Slope constant of the cut lines and the factor cos(atan(1 / a)) derived from it.
constexpr float SlopeConstant = -202.041f;
double slopeFactor(float a);

// Zone ids in the order the shrinking and the zone shade map walk them.
extern const QVector<quint8> ZoneIdOrder; // 11, 21, 31, 12, 22, 32, 13, 23, 33

// Orientation of the tooth: band 1 at the axis' first end (smaller y) or at its last end.
constexpr int OrientationFirstEnd = 0;
constexpr int OrientationLastEnd = 2;

// Value of a tooth pixel that no zone reached.
constexpr quint8 Unzoned = 255;

// The tooth's axis: the column through the contour's barycentre, entered at
// (firstX, firstY) and left at (lastX, lastY).
struct ToothAxis {
    QVector<QPoint> mediane; // 400 points, one per y
    QVector<QPoint> perpendiculaire; // 400 points, one per x, through the first end
    int baryX = 0;
    int baryY = 0;
    int firstX = 0;
    int firstY = 0;
    int lastX = 0;
    int lastY = 0;
    double length() const; // distance between the two ends, in pixels
};

// Finds the axis of the contour on a map (tooth pixels non-zero). False when the
// contour has no pixel or the axis column never meets the map.
bool findToothAxis(quint8** map, const resultSnake& snake, ToothAxis* axis);

// 2 when the perpendicular at the first end crosses no more removed (0) pixels
// of zoneDetourage than the same line moved by the axis length, else 0.
int detectionSensDent(
    int maxX, int maxY, int minX, int minY, float a, const QVector<QPoint>& perpendiculaire, quint8** zoneDetourage);

// The band and column cuts; each writes its zones into output, which holds the
// tooth mask (255) with a cleared frame.
void coupe2zones(const ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage);
void coupe3zones(const ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage);
void coupe4zones(const ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage);
void coupe6zones(const ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage);
void coupe9zones(const resultSnake& snake, const ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage);

// Depth of the collar band for an axis of the given length: h / 16, one less
// when h is a positive multiple of 16.
int collarDepth(double axisLength, float a);

// Collar band at the gum end as zone 11 (everything else 0); all 0 when its
// seed does not lie well inside maskDent.
void detectionColier(const ToothAxis& axis, float a, const resultSnake& snake, quint8** output, quint8** zoneDetourage,
    quint8** maskDent);

// Zone map of the tooth: nbzones 0 collar, 2, 3, 4, 6 or 9 zones; any other
// value gives the tooth mask with its frame cleared. All 0 for a contour
// without pixels; uncut (logged) when the axis misses the mask.
ZoneMap coupeOrientable(quint8** maskDent, const resultSnake& snake, int nbzones, quint8** zoneDetourage);

// The whole tooth as zone 11: the contour and the region it encloses (the tooth
// mask of contour::getSnakeMask, also for a bent contour whose barycentre lies
// outside it); all 0 for a contour of 20 pixels or fewer.
ZoneMap coupe1zonesV2(const resultSnake& snake);

// Shrinks every zone about the centre of its border by 100 / zoomFactor and
// refills it from a point inside it. False (map untouched) when zoomFactor is
// below 100, which would move pixels off the map.
bool ReduceZones(quint8** maskZones, int zoomFactor);

// Which zonings give usable zones: [one zone, three bands, nine zones, fourth],
// the fourth always equal to the first.
QList<bool> getZonageValide(const resultSnake& snake, quint8** mask, quint8** zoneGencive);

// Pixels of the map holding the value.
int countZone(quint8** map, quint8 id);

} // namespace zoning
