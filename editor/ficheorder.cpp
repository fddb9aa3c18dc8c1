/*
 * Builds the two pictures of an order preview from a case's measurements: first the translucency
 * of the production tooth, then the full preview that takes that picture as input. The analysis
 * object does the drawing and writes into the tables it receives, so both functions hand it copies
 * and leave the case's own tables alone. The reference and production teeth together give the
 * orientation factor used by both. A separate function words the prompt for a case that lacks one
 * or both teeth.
 */
#include "editor/ficheorder.h"

#include "analysis/image.h"
#include "editor/fichedocument.h"
#include "order/toothorder.h"

#include <QCoreApplication>

#include <cstring>
#include <memory>

namespace FicheOrder
{

// An intensity capture is drawn from the planes without normalisation, the older kind from the
// ordinary ones. The shade map goes on the heap, as a block of CaptureSide columns.
TableCopies::TableCopies(const FicheDocument& doc)
    : contour(doc.mResultSnake)
    , toothMask(doc.maskDent)
    , gum(doc.zoneGencive)
    , zones(doc.numeroZonesDent)
    , zoneShades(doc.numeroTeinteZoneDent)
    , coefficients(doc.carteCoef)
    , planes(doc.isIntensityLambdas ? doc.rawLambdas : doc.lambdas)
    , shades(std::make_unique<quint8[][CaptureSide]>(CaptureSide))
{
    // sizeof gives the size of the whole table because carteTeinte is an array member and not a
    // pointer; the new block has the same number of bytes.
    std::memcpy(shades.get(), doc.carteTeinte, sizeof(doc.carteTeinte));
    std::memcpy(gumVector, doc.vecteurGencive, sizeof(gumVector));
}

QImage toothTemplate(int tooth)
{
    // Tooth 0 means none is chosen, and the null picture returned here lets callers test for that.
    if (tooth <= 0)
        return QImage();
    return QImage(QStringLiteral(":/maskExigenceDent/images/maskExigenceDent/%1/%1.png").arg(tooth));
}

namespace
{

// 255 where the template's red is 255 (inside the tooth), else 0; [x][y].
CaptureTable<quint8> templateMask(const QImage& picture)
{
    CaptureTable<quint8> mask;
    if (picture.isNull())
        return mask;
    // Converted to 32 bits per pixel so that each scan line can be read as an array of QRgb.
    const QImage rgb = picture.convertToFormat(QImage::Format_ARGB32);
    // The smaller of picture and table sets the bounds, so a template of another size neither
    // writes outside the mask nor is read past its edge.
    const int width = qMin(rgb.width(), CaptureSide);
    const int height = qMin(rgb.height(), CaptureSide);
    for (int y = 0; y < height; ++y) {
        // The picture is stored by rows and the table is indexed [x][y], so the line is fetched by
        // y and x comes first in the mask.
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x)
            mask[x][y] = qRed(line[x]) == 255 ? 255 : 0;
    }
    return mask;
}

} // namespace

QImage translucencyPicture(FicheDocument& doc, int exigenceTrans)
{
    const QImage picture = toothTemplate(doc.productionTooth);
    // While the box is ticked no measurement is used, and the result is null when the production
    // tooth has no template.
    if (Translucency::ticked(exigenceTrans))
        return picture;

    const int factor = ToothOrder::orientationFactor(doc.referenceTooth, doc.productionTooth);
    QImage measured(CaptureSide, CaptureSide, QImage::Format_RGB32);
    measured.fill(Qt::black);
    // A QImage copy shares its pixels until one side writes, so changes the analysis makes to this
    // one do not reach doc.photoDent.
    QImage colour = doc.photoDent;
    CaptureTable<quint8> toothMask = doc.maskDent;
    doc.mImage->toIntensity(Translucency::threshold(exigenceTrans), &colour, toothMask.rows(), &measured);

    CaptureTable<quint8> outline = templateMask(picture);
    resultSnake contour = doc.mResultSnake;
    // The document's picture serves as the starting canvas, through a deep copy; without one, a
    // new canvas is made and filled black below, because a fresh QImage has undefined pixels.
    QImage translucency = doc.transluPreviewImage.isNull() ? QImage(CaptureSide, CaptureSide, QImage::Format_RGB32)
                                                           : doc.transluPreviewImage.copy();
    if (doc.transluPreviewImage.isNull())
        translucency.fill(Qt::black);
    // Warps the measured map from the copied contour onto the template's outline, so both have to
    // be ready before this call.
    doc.mImage->generateCustomTransluMap(&translucency, &measured, &contour, outline.rows(), factor);
    return translucency;
}

QImage previewPicture(FicheDocument& doc, const QImage& translucency)
{
    const QVector<shade_guide>& guides = doc.mImage->shadeGuides;
    // The index is checked against the loaded guides, and one outside the list gives a default
    // guide instead of an out-of-range read.
    const shade_guide guide
        = doc.teintierIndex >= 0 && doc.teintierIndex < guides.size() ? guides.at(doc.teintierIndex) : shade_guide();
    const int factor = ToothOrder::orientationFactor(doc.referenceTooth, doc.productionTooth);

    // The analysis rewrites the tables it is given: it gets copies.
    TableCopies copies(doc);
    // A separate QImage, because the analysis takes a pointer it can write through while the
    // caller's picture is const.
    QImage transluDent = translucency;
    const QImage raw = doc.mImage->buildPreviewImage(uchar(doc.productionTooth), doc.exigence, 255, guide,
        &copies.contour, copies.toothMask.rows(), copies.gum.rows(), &transluDent, copies.planes.list(),
        copies.zones.rows(), copies.zoneShades.rows(), copies.shades.get(), factor, doc.isIntensityLambdas,
        copies.gumVector, copies.coefficients.rows());
    // Flips left to right only; the second argument leaves top and bottom as they are.
    return raw.mirrored(true, false);
}

QString missingTeethPrompt(int referenceTooth, int productionTooth)
{
    // The texts are only marked for translation in the switch and looked up at the end, so the
    // prompt follows the language installed at the time of the call.
    const char* text = nullptr;
    switch (ToothOrder::missingTeeth(referenceTooth, productionTooth)) {
    case ToothOrder::MissingTeeth::None:
        return QString();
    case ToothOrder::MissingTeeth::Reference:
        text = QT_TRANSLATE_NOOP("fiche", "Veuillez sélectionner une dent de référence dans l'onglet d'analyse.");
        break;
    case ToothOrder::MissingTeeth::Production:
        text = QT_TRANSLATE_NOOP("fiche", "Veuillez sélectionner la ou les dent(s) de production");
        break;
    case ToothOrder::MissingTeeth::Both:
        text = QT_TRANSLATE_NOOP("fiche",
            "Veuillez sélectionner la dent de référence (onglet Analyse) ainsi que la(les) dent(s) de production "
            "(onglet Production)");
        break;
    }
    return QCoreApplication::translate("fiche", text);
}

} // namespace FicheOrder
