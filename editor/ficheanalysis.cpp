/*
 * Turns positions in the mirrored analysis view into distances, squares, colour measurements and a
 * zone map, working on the document's capture. Viewport columns become picture columns through
 * pictureColumn() just before a plane or map is read, while rows stay as they are.
 * clampEcartSquare() shapes a dragged square; measureEcart() averages its spectrum, converts it to
 * a colour and compares the smallest square with a shade from EcartShadeMap. That map and the raw
 * coefficient table are computed on first need and reused, so a new capture calls for invalidate()
 * and a cleared ready flag.
 */
#include "editor/ficheanalysis.h"

#include "analysis/colorimetry.h"
#include "analysis/image.h"
#include "analysis/preprocess.h"
#include "analysis/shade_guide.h"
#include "editor/fichedocument.h"
#include "editor/ficheview.h"

#include <QtMath>

#include <cmath>

namespace FicheAnalysis
{

namespace
{
constexpr double MillimetresPerPixel = 0.0425;
constexpr double InchesPerMillimetre = 0.03937;
constexpr int SquareMargin = 5; // corners must lie within 5..394
constexpr int MaxSquareStep = 19; // at most 20 pixels wide
constexpr QRgb ContourGrey = 0xFF464646;

bool guideInUse(const FicheDocument& doc)
{
    return doc.teintierIndex >= 0 && doc.teintierIndex < doc.mImage->shadeGuides.size();
}

QString shadeStyle(const QString& pattern, const QColor& colour)
{
    const QColor text = contrastTextColor(colour);
    return pattern.arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(text.red())
        .arg(text.green())
        .arg(text.blue());
}

bool insideSquareRange(const QPoint& p)
{
    const int high = CaptureSide - 1 - SquareMargin;
    return p.x() >= SquareMargin && p.x() <= high && p.y() >= SquareMargin && p.y() <= high;
}

// The square moved onto the picture, its side kept.
QRect onPicture(const QRect& square)
{
    // A 20 pixel square starting at column 390 is moved to 380, so that it ends at 399. The
    // intersection only cuts a square larger than the picture.
    const QRect picture(0, 0, CaptureSide, CaptureSide);
    const int left = qMax(0, qMin(square.left(), CaptureSide - square.width()));
    const int top = qMax(0, qMin(square.top(), CaptureSide - square.height()));
    return square.translated(left - square.left(), top - square.top()).intersected(picture);
}
} // namespace

QPoint clampedViewPoint(const QPointF& local)
{
    return QPoint(qBound(0, qRound(local.x()), CaptureSide - 1), qBound(0, qRound(local.y()), CaptureSide - 1));
}

QString distanceText(const QPoint& a, const QPoint& b, bool inches)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // For dx 30 and dy 40 the 50 pixels give 2.125 mm, shown as 2.1, or as 0.08 in inches.
    const double millimetres = std::sqrt(dx * dx + dy * dy) * MillimetresPerPixel;
    if (inches)
        return QString::number(millimetres * InchesPerMillimetre, 'f', 2);
    return QString::number(millimetres, 'f', 1);
}

// The width follows the horizontal drag; the vertical drag only decides whether the square grows
// up or down. A drag from (100, 100) to (110, 103) gives columns and rows 100 to 110.
QRect clampEcartSquare(const QPoint& start, const QPoint& end)
{
    if (!insideSquareRange(start) || !insideSquareRange(end))
        return QRect();
    const int sx = start.x();
    const int sy = start.y();
    const int dx = qBound(-MaxSquareStep, end.x() - sx, MaxSquareStep);
    int left = sx;
    int right = sx + dx;
    const int w = std::abs(dx + 1);
    int top = sy;
    int bottom = (end.y() - sy < -1) ? sy - w - 1 : sy + w - 1;
    // Inclusive edges, put in order.
    if (right < left - 1) {
        // A drag from column 100 to 90 gives 91 to 99: the start and end columns are both left
        // out, and w is 9 to match.
        const int l = left;
        left = right + 1;
        right = l - 1;
    }
    if (bottom < top - 1) {
        const int t = top;
        top = bottom + 1;
        bottom = t - 1;
    }
    // One less than the side, as the edges are inclusive. A plain click at (101, 102) has h 0, is
    // raised to 3 and snaps to columns and rows 100 to 103.
    int h = right - left;
    if (h <= 2) {
        right = left + 3;
        h = 3;
    }
    bottom = top + h;
    if (h == 3) {
        left = (left / 4) * 4;
        top = (top / 4) * 4;
        right = left + 3;
        bottom = top + 3;
    }
    // A drag near an edge may reach past the picture.
    return onPicture(QRect(QPoint(left, top), QPoint(right, bottom)));
}

QList<TeintierEntry> teintierMenuEntries(const QVector<shade_guide>& guides)
{
    QList<TeintierEntry> entries;
    for (int i = 0; i < guides.size(); ++i) {
        if (guides.at(i).nom.contains(QLatin1String("Bleachedguide")))
            continue;
        // The number is the position in guides, not in the menu: skipped guides leave gaps, and
        // the name still leads back to the right guide.
        entries.append({ guides.at(i).nom, QStringLiteral("selectTeintier_") + QString::number(i) });
    }
    return entries;
}

QColor zoneShadeColour(const shade_guide& guide, int idx)
{
    if (idx < 0 || idx >= guide.poudresCalibrees.size())
        return QColor();
    // For the shifted guide, shade 0 takes palette colour 3, so the palette bound is tested on the
    // shifted number and not on idx.
    const int colour = (guide.nom == VitaClassicalName && !guide.normalise) ? idx + 3 : idx;
    if (colour >= paletteTeintes.size())
        return QColor();
    return QColor::fromRgb(paletteTeintes.at(colour));
}

QString zoneShadeStyle(const QColor& colour)
{
    return shadeStyle(QStringLiteral("background-color: rgb(%1, %2, %3);color: rgb(%4, %5, %6);"), colour);
}

QString ecartShadeStyle(const QColor& colour)
{
    return shadeStyle(QStringLiteral("background-color: rgb(%1, %2, %3); color: rgb(%4, %5, %6);"), colour);
}

QString deltaEText(float deltaE)
{
    return QString(QChar(0x0394)) + QStringLiteral("E = %1").arg(double(deltaE), 0, 'f', 1);
}

QString deltaEStyle(float deltaE)
{
    // Tested from low to high with strict limits, so exactly 2.6 is yellow already.
    if (deltaE < 2.6f)
        return QStringLiteral("color: green;");
    if (deltaE < 4.9f)
        return QStringLiteral("color: yellow;");
    if (deltaE < 8)
        return QStringLiteral("color: red;");
    return QStringLiteral("color: black;");
}

void measuredLch(float L, float a, float b, float* C, float* h)
{
    const bool hueZero = a < 0.5f && b < 0.5f;
    float l = 0;
    labToLch(L, a, b, &l, C, h);
    if (hueZero)
        *h = 0;
}

int hueDifference(float h1, float h2)
{
    // Hues 350 and 10 differ by 340, which wraps to -20, the short way round the circle.
    float d = std::fmod(h1 - h2, 360.f);
    if (d > 180.f)
        d -= 360.f;
    else if (d < -180.f)
        d += 360.f;
    return int(d);
}

// Keeps the unmirrored map in doc.zoneMapImage and returns a mirrored copy, since the contour
// points are picture coordinates and only the view is mirrored.
QImage zoneMapView(FicheDocument& doc, int nbZones, int moyennage)
{
    doc.zoneMapImage = QImage(CaptureSide, CaptureSide, QImage::Format_RGB32);
    if (doc.mResultSnake.count == 0 || !guideInUse(doc)) {
        doc.zoneMapImage = FicheView::failurePicture();
        return doc.zoneMapImage;
    }
    QImage imageDent = doc.photoDent.copy();
    doc.mImage->ApplyCCM(&imageDent);
    QList<quint16**> planes = doc.isIntensityLambdas ? doc.rawLambdas.list() : doc.lambdas.list();
    doc.mImage->carteTeinteDiscretes(doc.carteTeinte, doc.mImage->shadeGuides.at(doc.teintierIndex), nbZones,
        &doc.mResultSnake, &imageDent, doc.maskDent.rows(), doc.zoneGencive.rows(), &doc.zoneMapImage, planes,
        moyennage, doc.isIntensityLambdas, doc.vecteurGencive, doc.carteCoef.rows());
    if (nbZones != 6) {
        for (int i = 0; i < doc.mResultSnake.count; ++i) {
            const SnakePoint& p = doc.mResultSnake.points[i];
            if (doc.zoneMapImage.valid(p.x, p.y))
                doc.zoneMapImage.setPixel(p.x, p.y, ContourGrey);
        }
    }
    return doc.zoneMapImage.mirrored(true, false);
}

// Compares only the guide index, so a changed capture goes unnoticed until invalidate() is called.
// The caller must have made sure that a guide is in use.
const quint8 (*EcartShadeMap::map(FicheDocument& doc))[CaptureSide]
{
    if (m_guideIndex != doc.teintierIndex) {
        const shade_guide& guide = doc.mImage->shadeGuides.at(doc.teintierIndex);
        if (doc.isIntensityLambdas)
            doc.mImage->getCarteTeinteIntensity(
                m_map, 4, guide, doc.rawLambdas.list(), doc.lambdas.list(), doc.vecteurGencive, doc.carteCoef.rows());
        else
            doc.mImage->getCarteTeinteIntensity(
                m_map, 4, guide, doc.rawLambdas.list(), doc.vecteurGencive, doc.carteCoef.rows());
        m_guideIndex = doc.teintierIndex;
    }
    return m_map;
}

EcartMeasurement measureEcart(FicheDocument& doc, const QRect& asked, bool lch, EcartShadeMap& shadeMap)
{
    EcartMeasurement out;
    // Only pixels of the picture are read.
    const QRect square = asked.isNull() ? asked : onPicture(asked);
    out.square = square;
    const int left = square.left();
    const int top = square.top();
    const int right = square.right();
    const int bottom = square.bottom();

    // The table is not tied to the square measured, so it is computed once and kept while the flag
    // is set.
    if (doc.isIntensityLambdas && !doc.rawCarteCoefReady) {
        computeCarteCoef(doc.maskDent.rows(), doc.vecteurGencive, &doc.rawLambdas.list(), doc.rawCarteCoef.rows());
        doc.rawCarteCoefReady = true;
    }
    // The right column and the bottom row are left out.
    qint64 acc[PlaneCount] = {};
    // A 4 x 4 square averages 9 pixels. The null square has its right edge one below its left, so
    // nothing is summed and the outcome stays Nothing.
    int n = 0;
    for (int x = left; x < right; ++x) {
        for (int y = top; y < bottom; ++y) {
            const int px = pictureColumn(x);
            int sum = 0;
            for (int k = 0; k < PlaneCount; ++k)
                sum += doc.rawLambdas.at(k, px, y);
            int corr[PlaneCount] = {};
            // The gum part is scaled for each pixel by its coefficient and its mean level over the
            // planes, then subtracted before averaging.
            scaleVecteurGencive(doc.rawCarteCoef.at(px, y), doc.vecteurGencive, sum / PlaneCount, corr);
            for (int k = 0; k < PlaneCount; ++k)
                acc[k] += doc.rawLambdas.at(k, px, y) - corr[k];
            ++n;
        }
    }
    if (n == 0)
        return out;
    QVector<int> mean(PlaneCount);
    for (int k = 0; k < PlaneCount; ++k)
        mean[k] = int(acc[k] / n);

    float L1 = 0, a1 = 0, b1 = 0;
    if (!doc.mColorimetry.lambdasToLab(mean, &L1, &a1, &b1)) {
        out.outcome = EcartMeasurement::Refused;
        return out;
    }
    out.outcome = EcartMeasurement::Measured;
    float C1 = 0, h1 = 0;
    if (lch) {
        measuredLch(L1, a1, b1, &C1, &h1);
        out.values[0] = L1;
        out.values[1] = C1;
        out.values[2] = h1;
    } else {
        out.values[0] = L1;
        out.values[1] = a1;
        out.values[2] = b1;
    }

    out.small = right - left == 3;
    if (!out.small || !guideInUse(doc))
        return out;

    const shade_guide& guide = doc.mImage->shadeGuides.at(doc.teintierIndex);
    // The square's left edge is a viewport column, so it is mirrored first; the map is indexed by
    // column, then row.
    const int idx = shadeMap.map(doc)[pictureColumn(left)][top];
    // A map value outside the guide or the palette names no shade: the measured values remain and
    // hasShade stays false.
    if (idx >= guide.poudresCalibrees.size() || idx >= paletteTeintes.size())
        return out;
    const poudre& shade = guide.poudresCalibrees.at(idx);
    out.hasShade = true;
    out.shadeName = shade.nom;
    out.shadeColour = QColor::fromRgb(paletteTeintes.at(idx));
    const float L2 = shade.labL, a2 = shade.labA, b2 = shade.labB;
    // Taken from Lab even when LCh is shown, so the display mode does not change the difference.
    out.deltaE = doc.mColorimetry.deltaE94(L1, a1, b1, L2, a2, b2);
    out.bars[0] = int(L1 - L2);
    if (lch) {
        float l = 0, C2 = 0, h2 = 0;
        labToLch(L2, a2, b2, &l, &C2, &h2);
        out.bars[1] = int(C1 - C2);
        out.bars[2] = hueDifference(h1, h2);
    } else {
        out.bars[1] = int(a1 - a2);
        out.bars[2] = int(b1 - b2);
    }
    return out;
}

} // namespace FicheAnalysis
