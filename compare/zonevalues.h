#pragma once

// What the comparison computes without widgets: the zones' places and sizes,
// the values of one zone of an acquisition, the compared pairs and the marks
// of the bleaching guide.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVector>

#include <functional>

struct FileInfoStruct;
class colorimetry;
class shade_guide;

namespace comparezones
{

constexpr int DeltaStep = 5;
constexpr int DeltaLimit = 25;
constexpr float ThreeZoneHeightRatio = 0.5f;

// zoneSizeDelta after one click on the enlarge (+1) or shrink (-1) button.
int steppedDelta(int delta, int direction);

// The global zone: its rectangle in scene coordinates, centred on (200, 200).
QRect globalZone(int delta);
// The three zones, top to bottom: Zone 1 (cervical), Zone 2, Zone 3 (incisal).
QVector<QRect> threeZones(int delta, float heightRatio = ThreeZoneHeightRatio);

// The item position that keeps a zone on the picture: bounds is its scene
// bounding rectangle, pos its position.
QPointF clampedPosition(const QRectF& bounds, const QPointF& pos);
// The rounded scene rectangle the zone covers: left, top, right, bottom (inclusive).
QRect roundedBounds(const QRectF& bounds);

// 0 Global, 1 to 3 for the three zones.
enum ZoneKind { Global = 0, Zone1, Zone2, Zone3 };

} // namespace comparezones

// One zone of one acquisition.
struct ZoneValues {
    QString zoneName; // "Global", "Zone 1", "Zone 2" or "Zone 3" (translated)
    QString shadeName; // best shade of the chosen guide, "-" without one
    float L = 0.f;
    float a = 0.f;
    float b = 0.f;
    bool hasLab = false; // false when the acquisition's colorimetry cannot convert
};

namespace comparezones
{

// The values of the zone whose rounded bounds are given and which holds a point
// when contains(x, y): gum-corrected mean spectra over the zone (the picture is
// mirrored against the planes), the best shade of guide (may be null) and the
// Lab of the raw mean with the acquisition's calibration.
ZoneValues zoneValues(const FileInfoStruct& file, const colorimetry& colours, const shade_guide* guide,
    const QRect& bounds, const std::function<bool(int x, int y)>& contains, const QString& zoneName);

// The pairs of acquisitions compared (value tabs and report pages), by index:
// neighbours in order, then the first with the third when there are three.
QVector<QPair<int, int>> comparedPairs(int count);

// ---- Bleaching guide marks -------------------------------------------------

bool isBleachingGuide(const QString& guideName);
// Centre x of tab k on the guide picture; 0 beyond its fifteen tabs.
int bleachTabCentre(int k);

struct BleachMark {
    enum Pointer { Green, Red, GreenRed };
    int x = 0;
    QString text;
    Pointer pointer = GreenRed;
};
// The marks of two compared shades on the guide (last entry of that name);
// none unless both are found. first and second are the acquisitions' numbers.
QVector<BleachMark> bleachMarks(
    const QStringList& entryNames, const QString& firstShade, const QString& secondShade, int first, int second);

// The factor that fits a page logicalHeight tall into availableHeight (at most 1).
double fitFactor(double logicalHeight, double availableHeight);

} // namespace comparezones
