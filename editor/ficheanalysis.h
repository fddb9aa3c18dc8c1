#pragma once

#include "analysis/capture.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVector>

class FicheDocument;
class shade_guide;

// The arithmetic of the analysis view and its tools, without a window: the
// mirrored view, the measuring line, the shade-difference square and its
// measurement, the shade under the cursor, the guide menu and the zone map.
namespace FicheAnalysis
{

// The view shows every picture mirrored left-right: viewport point (x, y) is
// picture pixel [399 - x][y]. A viewport position rounded and clamped to the
// picture, in viewport coordinates.
QPoint clampedViewPoint(const QPointF& local);
// The picture column of a clamped viewport column.
inline int pictureColumn(int viewX)
{
    return CaptureSide - 1 - viewX;
}

// The measured distance between two viewport points: 0.0425 mm a pixel,
// written with 1 decimal, or in inches (x 0.03937) with 2.
QString distanceText(const QPoint& a, const QPoint& b, bool inches);

// The shade-difference square from its two corners: 4 to 20 pixels wide, as
// high as wide; the 4 x 4 square snaps to a grid of 4; a square that a drag
// near an edge would take past the picture is moved back onto it. The null
// rectangle when a corner lies outside 5..394.
QRect clampEcartSquare(const QPoint& start, const QPoint& end);

// The guide menu: one entry per guide whose name does not hold
// "Bleachedguide"; objectName "selectTeintier_" + the guide's list index.
struct TeintierEntry {
    QString text;
    QString objectName;
};
QList<TeintierEntry> teintierMenuEntries(const QVector<shade_guide>& guides);

// The display colour of shade idx of a guide on the zone map: the guide
// "Vita classical" loaded without its flag draws its shades three colours
// further on. An invalid colour when idx is not a shade of the guide or the
// palette has no colour for it.
QColor zoneShadeColour(const shade_guide& guide, int idx);
// The style of a label showing a shade: its colour and a readable text colour.
QString zoneShadeStyle(const QColor& colour); // the zone-map label
QString ecartShadeStyle(const QColor& colour); // the shade-difference page

// "ΔE = x.x" and its traffic-light colour (green below 2.6, yellow below 4.9,
// red below 8, black from 8).
QString deltaEText(float deltaE);
QString deltaEStyle(float deltaE);

// C and h of a measured colour; a colour with a* and b* both below 0.5 shows
// the hue 0.
void measuredLch(float L, float a, float b, float* C, float* h);

// h1 - h2 in degrees wrapped into -180..180, truncated toward zero.
int hueDifference(float h1, float h2);

// The zone map of mode nbZones (0, 2, 5, 6) as the view shows it (mirrored),
// drawn from the document's capture with the guide in use; the contour in
// FF464646 except in mode 6. Writes doc.carteTeinte and doc.zoneMapImage.
// The failure picture, not mirrored, when the capture has no contour or no
// guide is in use.
QImage zoneMapView(FicheDocument& doc, int nbZones, int moyennage);

// The shade map of the whole picture that the 4 x 4 square reads its shade
// from; it depends on the guide and the capture only, so it is kept until
// either changes (invalidate()).
class EcartShadeMap
{
public:
    // The map for the guide at doc.teintierIndex, computed when needed.
    const quint8 (*map(FicheDocument& doc))[CaptureSide];
    void invalidate() { m_guideIndex = -1; }

private:
    int m_guideIndex = -1;
    quint8 m_map[CaptureSide][CaptureSide] = {};
};

// One measurement of the shade-difference square.
struct EcartMeasurement {
    enum Outcome {
        Nothing, // null square: the page keeps its values
        Refused, // the colorimetry refused the conversion: the page is reset
        Measured,
    };
    Outcome outcome = Nothing;
    QRect square;
    // The three values shown: L, then a and b (Lab) or C and h (LCh).
    float values[3] = {};
    bool small = false; // the 4 x 4 square: compared with the guide
    // The comparison (small squares whose shade is one of the guide's).
    bool hasShade = false;
    QString shadeName;
    QColor shadeColour;
    float deltaE = 0;
    int bars[3] = {}; // L, a or C, b or h: measured minus reference
};
// Mean spectrum of the square without its last row and column, gum-corrected,
// as Lab or LCh; for the 4 x 4 square the shade of the guide in use at its
// top-left pixel, the CIE94 difference and the three bar values. A square
// partly off the picture is measured moved onto it (given in out.square).
EcartMeasurement measureEcart(FicheDocument& doc, const QRect& square, bool lch, EcartShadeMap& shadeMap);

} // namespace FicheAnalysis
