// The order preview slot of image; the drawing is in analysis/preview.cpp.
#include "analysis/image.h"
#include "analysis/preview.h"

#include <QDebug>

QImage image::buildPreviewImage(uchar idDent, uchar exigence, uchar typeTranslu, shade_guide shadeGuide,
    resultSnake* snake, quint8** mask, quint8** zoneGencive, QImage* transluDent, QList<quint16**> lambdas,
    quint8** numeroZonesDent, quint8** numeroTeinteZoneDent, quint8 carteTeinte[][CaptureSide], int inversion,
    bool isIntensity, int* vecteurGencive, int** carteCoef)
{
    // An unknown level is refused before the shade map is written, so the caller's carteTeinte is
    // still untouched at this exit.
    if (preview::levelZones(exigence).isEmpty()) {
        qDebug() << "Preview : requirement level" << exigence << "unknown";
        return preview::errorPicture();
    }
    // The coefficient map is required on the intensity path only; transluDent is optional and
    // tested where it is used.
    if (!snake || !mask || !zoneGencive || !carteTeinte || lambdas.size() < PlaneCount || (isIntensity && !carteCoef)) {
        qDebug() << "Preview : contour, masks, shade map, spectral planes or coefficient map missing";
        return preview::errorPicture();
    }

    preview::CapturedShades shades;
    bool measured;
    // Both branches overwrite carteTeinte, with 4 as the averaging argument, but only the spectral
    // one reads it back, so there the map must be filled before the shades are measured.
    if (isIntensity) {
        getCarteTeinteIntensity(carteTeinte, 4, shadeGuide, lambdas, vecteurGencive, carteCoef);
        measured = preview::intensityShades(
            exigence, *snake, mask, zoneGencive, lambdas, vecteurGencive, carteCoef, shadeGuide, &shades);
    } else {
        // This path takes the gum curve and distances stored in the object by
        // convertByteArraytoTabs, not the vecteurGencive argument.
        getCarteTeinte(carteTeinte, 4, shadeGuide, lambdas);
        measured = preview::spectralShades(exigence, *snake, mask, zoneGencive, carteTeinte, shadeGuide, &shades);
    }
    if (!measured) {
        qDebug() << "Preview : a zone of level" << exigence << "of the captured tooth is empty";
        return preview::errorPicture();
    }

    // The number returned by previewTooth, not idDent itself, picks the template and later decides
    // whether the labels are laid out for an upper tooth.
    const int tooth = preview::previewTooth(idDent);
    const QImage templ(preview::templatePath(tooth, exigence));
    if (templ.isNull()) {
        qDebug() << "Preview : no template for tooth" << tooth;
        return preview::errorPicture();
    }
    // The scan has to precede the labels, which are placed from its layout and the measured
    // shades.
    const preview::TemplateLayout layout
        = preview::scanTemplate(templ, exigence, shades, numeroZonesDent, numeroTeinteZoneDent);
    QImage result = layout.picture;
    preview::drawLabels(
        &result, preview::labels(layout, shades, exigence, inversion, preview::isUpperTooth(tooth)), shadeGuide);
    // Translucency goes on last, over a picture that already carries its labels. A missing
    // translucency picture is only logged, and the preview is returned without it.
    if (typeTranslu != 0) {
        if (transluDent)
            preview::layTranslucency(&result, *transluDent);
        else
            qDebug() << "Preview : no translucency picture to lay in";
    }
    return result;
}
