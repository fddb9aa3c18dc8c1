#pragma once

// The zone shade map: the tooth picture with the name of each zone's shade at
// the zone's centre, or every tooth pixel in its shade's display colour. The
// picture is drawn mirrored (names reversed in the mirror-image font
// "backwards"); callers mirror it left to right before showing it.

#include "analysis/capture.h"
#include "analysis/resultsnake.h"
#include "analysis/shade_guide.h"
#include "analysis/zoning.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QVector>

#include <functional>

namespace zonemap
{

// Zoning modes of the map.
constexpr int ModeOneZone = 0;
constexpr int ModeThreeBands = 2;
constexpr int ModeNineZones = 5;
constexpr int ModePerPixel = 6;

constexpr int NamePointSize = 13;

using ShadeMap = const quint8 (*)[CaptureSide]; // read only: the map is drawn from, never written

// The zone table of a mode and the ids it must hold, in drawing order.
struct ModeZones {
    zoning::ZoneMap table;
    QVector<quint8> ids;
};
// False for a mode without zones (anything but 0, 2, 5 and 6).
bool zonesOfMode(int mode, const resultSnake& contour, quint8** snakeMask, quint8** zonGencive, ModeZones* zones);

// The collar band at the gum end, as zone 11.
ModeZones collarZones(const resultSnake& contour, quint8** zonGencive);
// Pixels of the collar band.
int collarPixels(const resultSnake& contour, quint8** zonGencive);

// One zone of the map: its size, centre and chosen shade.
struct ZoneShade {
    quint8 id = 0;
    int count = 0;
    int cx = 0;
    int cy = 0;
    int shade = 0;
};

// Majority shade of each zone on the shade map (indices past the guide's
// shades are not counted; a zone with none gets shade -1). False when a zone
// holds no pixel.
bool majorityShades(const ModeZones& zones, ShadeMap carteTeinte, int shadeCount, QVector<ZoneShade>* result);

// Gum shift of a pixel from its coefficient (six values), and the matcher of a
// zone's mean raw and shifted normalised spectra.
using GumShift = std::function<void(int coef, int out[PlaneCount])>;
using ZoneMatcher = std::function<int(const QVector<int>& raw, const QVector<int>& normalised)>;
// The gum shift of the gum vector (none without one) and the guide's best match
// (selectBestPoudreAvance1) that the analysis uses; the guide must outlive the matcher.
GumShift gumShiftOf(const int* vecteurGencive);
ZoneMatcher guideMatcher(const shade_guide& guide);

// Intensity path: per zone the mean raw spectrum and the mean of the per-pixel
// spectra normalised to 6000 minus the gum shift, matched by the matcher.
// False when a zone holds no pixel.
bool matchedShades(const ModeZones& zones, const QList<quint16**>& lambdas, int** carteCoef, const GumShift& gumShift,
    const ZoneMatcher& matcher, QVector<ZoneShade>* result);

// Left end of the base line of a name of the given length centred on (cx, cy).
QPoint nameOrigin(int cx, int cy, int length);

// The bold mirror-image font "backwards" without antialiasing, in which names are
// written reversed on the mirrored pictures.
QFont mirroredFont(int pointSize);

// Number of entries of the guide that shade indices may name.
int shadeCount(const shade_guide& guide);

// Writes each zone's shade name at its centre, characters reversed for the
// mirrored picture; zones whose shade is not an entry of the guide get no name.
void drawZoneNames(QImage* picture, const QVector<ZoneShade>& zones, const shade_guide& guide);

// Paints every pixel of the tooth (non-zero in whole) in the display colour of
// its shade plus offset; pixels whose shade is no entry of the guide (below
// shadeCount) or has no colour keep theirs.
void paintShadePerPixel(
    QImage* picture, const zoning::ZoneMap& whole, ShadeMap carteTeinte, int shadeCount, int offset);

// Palette offset of the per-pixel map on the spectral path.
int spectralColourOffset(const shade_guide& guide);

// The spectral path once the shade map is built: names for modes 0, 2 and 5
// (only when the collar and every zone hold pixels), colours for mode 6, the
// plain picture for other modes. False when a needed zone is empty.
bool drawSpectral(QImage* picture, ShadeMap carteTeinte, const shade_guide& guide, int mode, const resultSnake& contour,
    quint8** snakeMask, quint8** zonGencive);

// The intensity path for modes 0, 2 and 5: names of the zones matched on their
// mean spectra. False when a needed zone is empty; true, picture untouched, for
// other modes.
bool drawIntensityNames(QImage* picture, const shade_guide& guide, int mode, const resultSnake& contour,
    quint8** snakeMask, quint8** zonGencive, const QList<quint16**>& lambdas, int** carteCoef, const GumShift& gumShift,
    const ZoneMatcher& matcher);

} // namespace zonemap
