/*
 * Turns the shades measured on a captured tooth into a labelled template picture. spectralShades
 * or intensityShades first fills a CapturedShades, both cutting the tooth through levelZoneTables;
 * one takes votes from a finished shade map, the other matches mean spectra. scanTemplate needs
 * those shades for the caller's table and returns the outline with per-zone sums, from which
 * labels places the boxes. Shades travel as indices into the guide's poudresCalibrees and become
 * names only in drawLabels.
 */
#include "analysis/preview.h"

#include "analysis/preprocess.h"
#include "analysis/zonemap.h"

#include <QDebug>
#include <QPainter>

#include <array>

namespace preview
{

const QString ErrorPicturePath = QStringLiteral(":/Icon/icon/image_erreur.png");

namespace
{

constexpr int Side = CaptureSide;
constexpr QRgb OpaqueBlack = 0xff000000;
constexpr QRgb OpaqueWhite = 0xffffffff;
constexpr QRgb OpaqueBlue = 0xff0000ff;

int modeOfLevel(int exigence)
{
    switch (exigence) {
    case 0:
        return zonemap::ModeOneZone;
    case 1:
        return zonemap::ModeThreeBands;
    default:
        return zonemap::ModeNineZones;
    }
}

bool levelZoneTables(
    int exigence, const resultSnake& contour, quint8** mask, quint8** zoneGencive, zonemap::ModeZones* zones)
{
    // The level must be checked before modeOfLevel, whose default branch would take a level such
    // as 3 or -1 for nine zones.
    if (levelZones(exigence).isEmpty())
        return false;
    return zonemap::zonesOfMode(modeOfLevel(exigence), contour, mask, zoneGencive, zones);
}

// Per template code (a green value), whether it belongs to the level; the collar belongs to every level.
std::array<bool, 256> codesOfLevel(int exigence)
{
    // One entry for each 8-bit value, so indexing with qGreen stays in range.
    std::array<bool, 256> codes {};
    codes[CollarCode] = true;
    // Level A is recognised by 112 alone: a template pixel of code 11 counts as no zone there,
    // although levelZones(0) names captured zone 11.
    if (exigence == 0)
        codes[WholeToothCode] = true;
    else
        for (quint8 id : levelZones(exigence))
            codes[id] = true;
    return codes;
}

} // namespace

QVector<quint8> levelZones(int exigence)
{
    switch (exigence) {
    case 0:
        return { 11 };
    case 1:
        return { 11, 21, 31 };
    case 2:
        return { 11, 12, 13, 21, 22, 23, 31, 32, 33 };
    default:
        return {};
    }
}

int previewTooth(int idDent)
{
    // 111 becomes 11 and 148 becomes 48, while 48 stays as it is.
    return idDent >= 101 ? idDent - 100 : idDent;
}

bool isUpperTooth(int tooth)
{
    // Expects the number after previewTooth: 111 passed directly would count as lower, whereas its
    // reduced form 11 is upper.
    return tooth <= 29;
}

QString templatePath(int tooth, int exigence)
{
    // Levels count from 0 but file names from 1: tooth 11 on level 2 gives 11/11-3.png. The first
    // arg fills both places of %1.
    return QStringLiteral(":/maskExigenceDent/images/maskExigenceDent/%1/%1-%2.png").arg(tooth).arg(exigence + 1);
}

QImage errorPicture()
{
    const QImage picture(ErrorPicturePath);
    if (picture.isNull()) {
        qDebug() << "Preview : error picture" << ErrorPicturePath << "missing";
        return picture;
    }
    return picture.convertToFormat(QImage::Format_RGB32);
}

// The result is written only once the zones have been measured, so a false return leaves the
// caller's shades as they were.
bool spectralShades(int exigence, const resultSnake& contour, quint8** mask, quint8** zoneGencive,
    const quint8 (*carteTeinte)[CaptureSide], const shade_guide& guide, CapturedShades* shades)
{
    zonemap::ModeZones zones;
    if (!levelZoneTables(exigence, contour, mask, zoneGencive, &zones))
        return false;
    const int entries = zonemap::shadeCount(guide);
    QVector<zonemap::ZoneShade> measured;
    if (!zonemap::majorityShades(zones, carteTeinte, entries, &measured))
        return false;
    QVector<zonemap::ZoneShade> collar;
    // The return value is ignored because a missing collar is no failure here; value(0) below also
    // copes with an empty list.
    zonemap::majorityShades(zonemap::collarZones(contour, zoneGencive), carteTeinte, entries, &collar);
    // A zone without votes names the guide's first entry.
    shades->collar = qMax(0, collar.value(0).shade);
    // Without clearing, a record reused from level C for level B would keep ids such as 12 and 13.
    shades->zones.clear();
    for (const zonemap::ZoneShade& z : measured)
        shades->zones.insert(z.id, qMax(0, z.shade));
    return true;
}

bool intensityShades(int exigence, const resultSnake& contour, quint8** mask, quint8** zoneGencive,
    const QList<quint16**>& lambdas, const int* vecteurGencive, int** carteCoef, const shade_guide& guide,
    CapturedShades* shades)
{
    zonemap::ModeZones zones;
    if (!carteCoef || !levelZoneTables(exigence, contour, mask, zoneGencive, &zones))
        return false;
    // The gum shift and the matcher are built once and serve both calls, so collar and zones are
    // judged on the same basis.
    const zonemap::GumShift gumShift = zonemap::gumShiftOf(vecteurGencive);
    const zonemap::ZoneMatcher matcher = zonemap::guideMatcher(guide);
    QVector<zonemap::ZoneShade> collar, measured;
    if (!zonemap::matchedShades(
            zonemap::collarZones(contour, zoneGencive), lambdas, carteCoef, gumShift, matcher, &collar))
        return false;
    if (!zonemap::matchedShades(zones, lambdas, carteCoef, gumShift, matcher, &measured))
        return false;
    // Indices are stored without the clamp of the spectral path; a negative one would become 0 in
    // scanTemplate's table and be skipped by drawLabels.
    shades->collar = collar.value(0).shade;
    shades->zones.clear();
    for (const zonemap::ZoneShade& z : measured)
        shades->zones.insert(z.id, z.shade);
    return true;
}

QPoint TemplateZone::centre() const
{
    if (count == 0)
        return QPoint(0, 0);
    // Integer division drops the fraction: x values 10, 11 and 11 sum to 32 and give 10.
    return QPoint(int(sumX / count), int(sumY / count));
}

TemplateLayout scanTemplate(const QImage& templ, int exigence, const CapturedShades& shades, quint8** numeroZonesDent,
    quint8** numeroTeinteZoneDent)
{
    TemplateLayout layout;
    layout.picture = QImage(Side, Side, QImage::Format_RGB32);
    layout.picture.fill(OpaqueWhite);
    const std::array<bool, 256> ofLevel = codesOfLevel(exigence);
    const int width = qMin(templ.width(), Side);
    const int height = qMin(templ.height(), Side);
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y) {
            const bool inside = x < width && y < height;
            // A template narrower or shorter than 400 is never read past its edge: with a width of
            // 390, columns 390 to 399 stay white and get NoZone.
            const QRgb p = inside ? templ.pixel(x, y) : OpaqueBlue;
            if (p == OpaqueBlack)
                layout.picture.setPixel(x, y, OpaqueBlack);
            const int c = qGreen(p);
            quint8 code = NoZone;
            int shade = 0;
            if (inside && ofLevel[c]) {
                code = quint8(c);
                if (c == CollarCode) {
                    shade = shades.collar;
                    // The limits start at 400 and -1, so the first collar pixel sets both. Without
                    // a collar they keep those values.
                    layout.collarTop = qMin(layout.collarTop, y);
                    layout.collarBottom = qMax(layout.collarBottom, y);
                } else {
                    // On level A the template's code is 112 but the measured shade is filed under
                    // 11.
                    shade = shades.zone(c == WholeToothCode ? 11 : quint8(c));
                    TemplateZone& zone = layout.zones[code];
                    ++zone.count;
                    zone.sumX += x;
                    zone.sumY += y;
                }
            }
            if (numeroZonesDent)
                numeroZonesDent[x][y] = code;
            // Clamped first, as -1 would turn into 255 in a quint8. A 0 here can mean the guide's
            // first entry or no zone; the code table tells them apart.
            if (numeroTeinteZoneDent)
                numeroTeinteZoneDent[x][y] = quint8(qMax(0, shade));
        }
    return layout;
}

quint8 labelSourceZone(quint8 templateZone, int exigence, int inversion)
{
    if (exigence != 2 || (inversion != 2 && inversion != -1))
        return templateZone;
    // The last digit is the column: 21 takes its shade from 23 and 23 from 21, while 22 keeps its
    // own. Only the labels use this swap; scanTemplate's shade table does not.
    switch (templateZone % 10) {
    case 1:
        return quint8(templateZone + 2);
    case 3:
        return quint8(templateZone - 2);
    default:
        return templateZone;
    }
}

QRect zoneLabelRect(const QPoint& centre)
{
    // A centre of (200, 150) gives a box starting at (165, 125).
    return QRect(centre.x() - LabelWidth / 2, centre.y() - LabelHeight / 2, LabelWidth, LabelHeight);
}

QRect collarLabelRect(const TemplateLayout& layout, int exigence, bool upper)
{
    // The anchor is the single zone, or on level C the middle column, which keeps the collar label
    // centred.
    const quint8 anchor = exigence == 0 ? WholeToothCode : exigence == 2 ? 12 : 11;
    const int cx = layout.zone(anchor).centre().x();
    // A collarTop of 40 puts an upper label on rows 30 to 79; a collarBottom of 360 puts a lower
    // one on rows 325 to 374.
    const int top = upper ? layout.collarTop - 10 : layout.collarBottom - 35;
    return QRect(cx - LabelWidth / 2, top, LabelWidth, LabelHeight);
}

QVector<Label> labels(
    const TemplateLayout& layout, const CapturedShades& shades, int exigence, int inversion, bool upper)
{
    QVector<Label> result;
    result.append({ collarLabelRect(layout, exigence, upper), shades.collar });
    for (quint8 id : levelZones(exigence)) {
        // On level A the position comes from template code 112, the shade from captured zone 11.
        const quint8 code = exigence == 0 ? WholeToothCode : id;
        result.append(
            { zoneLabelRect(layout.zone(code).centre()), shades.zone(labelSourceZone(id, exigence, inversion)) });
    }
    return result;
}

void drawLabel(QPainter& painter, const QRect& rect, const QString& name)
{
    painter.setPen(QColor::fromRgb(LabelInk));
    painter.setFont(zonemap::mirroredFont(LabelPointSize));
    painter.drawText(rect, Qt::AlignCenter, preprocess::reveseString(name));
}

void drawLabels(QImage* picture, const QVector<Label>& labels, const shade_guide& guide)
{
    QPainter painter(picture);
    for (const Label& label : labels) {
        // The index is checked against the same list that supplies the name; a bad one drops its
        // own label and the rest are still drawn.
        if (label.shade < 0 || label.shade >= guide.poudresCalibrees.size()) {
            qDebug() << "Preview : shade" << label.shade << "is no entry of the guide";
            continue;
        }
        drawLabel(painter, label.rect, guide.poudresCalibrees.at(label.shade).nom);
    }
}

void layTranslucency(QImage* picture, const QImage& translu)
{
    const int width = qMin(picture->width(), translu.width());
    const int height = qMin(picture->height(), translu.height());
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const QRgb t = translu.pixel(x, y);
            // The outline (green 0) and full label ink (green 50) fail the lightness test, so they
            // stay visible when this runs after drawLabels.
            if (t == OpaqueWhite || t == OpaqueBlue || qGreen(picture->pixel(x, y)) <= 200)
                continue;
            picture->setPixel(x, y, t);
        }
}

} // namespace preview
