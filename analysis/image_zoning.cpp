/*
 * Passes zoning and legend requests on to free functions, and assembles the discrete shade map
 * itself. Contour pointers go through one helper, because the functions behind take the contour by
 * reference. The shade map method first checks its inputs and copies the tooth picture into the
 * result, then draws over that copy on a spectral or an intensity path. The spectral path relies
 * on the gum data the object keeps from the last decoded capture, while the intensity path works
 * from the gum curve and coefficient map passed as arguments.
 */
#include "analysis/image.h"

#include "analysis/legends.h"
#include "analysis/zonemap.h"

#include <QDebug>

// The zoning slots of the analysis object; the work is in analysis/zoning.cpp.
// A missing contour counts as a contour without pixels.

namespace
{

const resultSnake& orEmpty(const resultSnake* snake)
{
    // A static object outlives the returned reference, where a temporary would leave it dangling.
    // It is const because callers share it, and C++ guarantees that its first initialisation is
    // thread-safe.
    static const resultSnake empty;
    return snake ? *snake : empty;
}

} // namespace

zoning::ZoneMap image::coupeOrientable(
    quint8** maskDent, resultSnake* mResultSnake, int nbzones, quint8** zoneDetourage)
{
    return zoning::coupeOrientable(maskDent, orEmpty(mResultSnake), nbzones, zoneDetourage);
}

zoning::ZoneMap image::coupe1zonesV2(resultSnake* mRSnake)
{
    return zoning::coupe1zonesV2(orEmpty(mRSnake));
}

int image::detectionSensDent(int maxX, int maxY, int minX, int minY, float a,
    const QVector<QPoint>& MedianePerpendiculaire, quint8** zoneDetourage)
{
    return zoning::detectionSensDent(maxX, maxY, minX, minY, a, MedianePerpendiculaire, zoneDetourage);
}

void image::detectionColier(const zoning::ToothAxis& axis, float a, resultSnake* mResultSnake, quint8** output,
    quint8** zoneDetourage, quint8** maskDent)
{
    zoning::detectionColier(axis, a, orEmpty(mResultSnake), output, zoneDetourage, maskDent);
}

void image::coupe2zones(const zoning::ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage)
{
    zoning::coupe2zones(axis, output, a, zoneDetourage);
}

void image::coupe3zones(const zoning::ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage)
{
    zoning::coupe3zones(axis, output, a, zoneDetourage);
}

void image::coupe4zones(const zoning::ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage)
{
    zoning::coupe4zones(axis, output, a, zoneDetourage);
}

void image::coupe6zones(const zoning::ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage)
{
    zoning::coupe6zones(axis, output, a, zoneDetourage);
}

void image::coupe9zones(
    resultSnake* mResultSnake, const zoning::ToothAxis& axis, quint8** output, float a, quint8** zoneDetourage)
{
    zoning::coupe9zones(orEmpty(mResultSnake), axis, output, a, zoneDetourage);
}

bool image::ReduceZones(quint8** maskZones, int zoomFactor)
{
    return zoning::ReduceZones(maskZones, zoomFactor);
}

QList<bool> image::getZonageValide(resultSnake* snake, quint8** mask, quint8** zoneGencive)
{
    return zoning::getZonageValide(orEmpty(snake), mask, zoneGencive);
}

QImage image::generationEchelleTeinte(shade_guide shadeGuide)
{
    return legends::shadeLegend(shadeGuide);
}

QImage image::generationEchelleTransparent()
{
    return legends::transparentLegend();
}

QImage image::generationEchelleTranslu()
{
    return legends::translucencyLegend();
}

bool image::carteTeinteDiscretes(quint8 carteTeinte[][CaptureSide], shade_guide shadeGuide, int nbZones,
    resultSnake* mResultSnake, QImage* imageDent, quint8** snakeMask, quint8** zonGencive, QImage* returnImage,
    QList<quint16**> lambdas, int moyennage, bool isIntensity, int* vecteurGencive, int** carteCoef)
{
    // Tested on its own, because the next refusal still writes to returnImage.
    if (!returnImage)
        return false;
    // A wrong size is only logged: the picture is replaced by a copy of imageDent below and takes
    // its size from there.
    if (returnImage->size() != QSize(CaptureSide, CaptureSide))
        qDebug() << "Error image::carteTeinteDiscrete() : returnImage give in argument is not 400*400";
    if (!imageDent || !carteTeinte || !snakeMask || !zonGencive || lambdas.size() < PlaneCount) {
        qDebug() << "Zone map : tooth picture, masks, shade map or spectral planes missing";
        // On refusal the caller still gets the plain tooth picture if there is one; false tells it
        // that no shades were drawn.
        if (imageDent)
            *returnImage = imageDent->copy();
        return false;
    }
    *returnImage = imageDent->copy();
    // An averaging size of 0 or below counts as 1.
    moyennage = qMax(moyennage, 1);
    const resultSnake& contour = orEmpty(mResultSnake);

    if (!isIntensity) {
        // drawSpectral reads carteTeinte, so the map has to be filled first. The vecteurGencive
        // and carteCoef arguments are not used on this path.
        getCarteTeinte(carteTeinte, moyennage, shadeGuide, lambdas);
        return zonemap::drawSpectral(returnImage, carteTeinte, shadeGuide, nbZones, contour, snakeMask, zonGencive);
    }

    // The one-zone, three-band, nine-zone and per-pixel modes are refused without a coefficient
    // map. Another nbZones value passes this test and is left to drawIntensityNames. At this point
    // returnImage already holds the bare tooth picture, which is what a refused caller sees.
    const bool namedMode
        = nbZones == zonemap::ModeOneZone || nbZones == zonemap::ModeThreeBands || nbZones == zonemap::ModeNineZones;
    if ((namedMode || nbZones == zonemap::ModePerPixel) && !carteCoef) {
        qDebug() << "Zone map : coefficient map missing on the intensity path";
        return false;
    }
    // On the intensity path only this mode fills carteTeinte; the others leave the caller's map as
    // it was. The pixels are painted over the single zone that coupe1zonesV2 makes from the
    // contour.
    if (nbZones == zonemap::ModePerPixel) {
        getCarteTeinteIntensity(carteTeinte, moyennage, shadeGuide, lambdas, vecteurGencive, carteCoef);
        const zoning::ZoneMap whole = zoning::coupe1zonesV2(contour);
        zonemap::paintShadePerPixel(returnImage, whole, carteTeinte, zonemap::shadeCount(shadeGuide), 0);
        return true;
    }
    return zonemap::drawIntensityNames(returnImage, shadeGuide, nbZones, contour, snakeMask, zonGencive, lambdas,
        carteCoef, zonemap::gumShiftOf(vecteurGencive), zonemap::guideMatcher(shadeGuide));
}
