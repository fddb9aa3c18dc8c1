#pragma once

// The order preview: the outline of the tooth to be made, read from its
// template picture, cut into the zones of the requirement level (0 A one zone,
// 1 B three bands, 2 C nine zones), each zone labelled with the shade measured
// on the captured tooth, the collar labelled with its own, and the
// translucency laid into the tooth. Drawn mirrored like the zone shade map:
// names reversed in the mirror-image font "backwards"; callers mirror the
// picture left to right before showing it.

#include "analysis/capture.h"
#include "analysis/resultsnake.h"
#include "analysis/shade_guide.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QVector>

class QPainter;

namespace preview
{

// Template codes besides the zone ids 11..33.
constexpr quint8 CollarCode = 111;
constexpr quint8 WholeToothCode = 112; // level A only
// Value of numeroZonesDent where the template has no zone.
constexpr quint8 NoZone = 255;

constexpr int LabelWidth = 70;
constexpr int LabelHeight = 50;
constexpr int LabelPointSize = 15;
constexpr QRgb LabelInk = 0xff323232; // rgb(50, 50, 50)

extern const QString ErrorPicturePath;

// The captured zone ids of a level, in drawing order; empty for a level other than 0, 1, 2.
QVector<quint8> levelZones(int exigence);

// The tooth drawn for idDent: values of 101 and more are taken minus 100.
int previewTooth(int idDent);
// Upper teeth (FDI 29 or less) have their collar at the top of the template.
bool isUpperTooth(int tooth);
// ":/maskExigenceDent/images/maskExigenceDent/<t>/<t>-<exigence + 1>.png"
QString templatePath(int tooth, int exigence);
// The error picture of the resources, as RGB32 (null, logged, when it is missing).
QImage errorPicture();

// Shades measured on the captured tooth: its collar's and each zone's of the level.
struct CapturedShades {
    int collar = 0;
    QMap<quint8, int> zones; // captured zone id -> shade index
    int zone(quint8 id) const { return zones.value(id, 0); }
};

// Spectral path: per zone, the most frequent shade of carteTeinte (indices past the
// guide not counted; a zone without votes gets 0). False when a zone of the level
// holds no pixel; an empty collar is allowed.
bool spectralShades(int exigence, const resultSnake& contour, quint8** mask, quint8** zoneGencive,
    const quint8 (*carteTeinte)[CaptureSide], const shade_guide& guide, CapturedShades* shades);

// Intensity path: per zone, the guide's best match for the zone's mean raw spectrum
// and mean spectrum normalised to 6000 less the gum shift. False when the collar or
// a zone of the level holds no pixel.
bool intensityShades(int exigence, const resultSnake& contour, quint8** mask, quint8** zoneGencive,
    const QList<quint16**>& lambdas, const int* vecteurGencive, int** carteCoef, const shade_guide& guide,
    CapturedShades* shades);

// One zone of the template: its pixel count and coordinate sums.
struct TemplateZone {
    int count = 0;
    qint64 sumX = 0;
    qint64 sumY = 0;
    // (sum of x / count, sum of y / count); (0, 0) without pixels.
    QPoint centre() const;
};

// What the preview keeps of its template.
struct TemplateLayout {
    QImage picture; // 400 x 400 RGB32: black on the outline, white elsewhere
    QMap<quint8, TemplateZone> zones; // by template code, the collar excepted
    int collarTop = CaptureSide; // rows of the collar, top to bottom
    int collarBottom = -1;
    TemplateZone zone(quint8 code) const { return zones.value(code); }
};

// Reads a template of the level: the outline picture and the zones' sums. The
// zone tables (either may be null) get per pixel the template code and the shade
// of the captured zone with that id (the collar's for 111, zone 11's for 112),
// or NoZone and 0 where the level has no such code.
TemplateLayout scanTemplate(const QImage& templ, int exigence, const CapturedShades& shades, quint8** numeroZonesDent,
    quint8** numeroTeinteZoneDent);

// The captured zone whose shade template zone z shows: on level C with inversion 2
// or -1 the outer columns swap, otherwise z itself.
quint8 labelSourceZone(quint8 templateZone, int exigence, int inversion);

// The 70 x 50 box of a zone label around the template zone's centre.
QRect zoneLabelRect(const QPoint& centre);
// The collar label's box: centred on the x centre of template zone 11 (112 on level A,
// 12 on level C), from 10 rows above the collar's top row (upper tooth) or 35 rows
// above its bottom row (lower tooth), 50 rows high.
QRect collarLabelRect(const TemplateLayout& layout, int exigence, bool upper);

struct Label {
    QRect rect;
    int shade = 0;
};
// The labels of a preview, the collar's first.
QVector<Label> labels(
    const TemplateLayout& layout, const CapturedShades& shades, int exigence, int inversion, bool upper);

// Writes a shade name reversed, centred in its box, in the label font and ink.
void drawLabel(QPainter& painter, const QRect& rect, const QString& name);
// Draws each label whose shade is an entry of the guide.
void drawLabels(QImage* picture, const QVector<Label>& labels, const shade_guide& guide);

// Every pixel that the translucency picture holds neither in opaque white nor in
// opaque blue, and that is still light in the preview (green above 200), takes
// the translucency picture's colour.
void layTranslucency(QImage* picture, const QImage& translu);

} // namespace preview
