/*
 * Turns the stored pictures and spectral bytes of a case into the masks, contour, planes and maps
 * that the editor shows. Each step feeds the next: the blurred picture gives the masks, the masks
 * give the contour, and the contour gives the tooth mask used for the planes and the translucency
 * map. Without a usable contour the run stops early with an error picture. The caller gets an
 * Outcome that also says whether the user's guide name has to be replaced.
 */
#include "editor/fichepipeline.h"

#include "analysis/capture.h"
#include "analysis/image.h"
#include "analysis/preprocess.h"
#include "editor/fichedocument.h"

#include <QDebug>

namespace FichePipeline
{

int findGuide(const QVector<shade_guide>& guides, const QString& name)
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < guides.size(); ++i)
        if (guideName(guides.at(i)) == name)
            return i;
    return -1;
}

QString guideName(const shade_guide& guide)
{
    // Joined without a separator, so a name stored for the user must have exactly this form for
    // findGuide to match it.
    return guide.nom + guide.libelle;
}

Outcome run(FicheDocument& doc, const QString& userGuideName)
{
    Outcome outcome;
    image& analysis = *doc.mImage;
    // Both masks restart at 255, so that a second run on the same document does not begin from the
    // marks of the first.
    doc.zoneDetourage.fill(255);
    doc.zoneGencive.fill(255);

    // A Bayer column of the wrong size gives a black picture: no contour is
    // found on it and the run ends on the failure picture.
    doc.photoDent = bayerToPicture(doc.photo_dent);
    if (doc.photoDent.isNull()) {
        doc.photoDent = QImage(CaptureSide, CaptureSide, QImage::Format_RGB32);
        doc.photoDent.fill(Qt::black);
    }

    // Blurring and gradient removal work on a copy, because photoDent is needed unblurred for the
    // colour correction and the translucency map below.
    QImage working = doc.photoDent.copy();
    analysis.fastblur(&working, 3);
    analysis.deleteGradient(&working, doc.zoneDetourage.rows(), 22);
    preprocess::labTableFromPicture(working, doc.lab.get());
    analysis.deleteGenciveAndDarkFromPicture(doc.lab.get(), doc.zoneDetourage.rows(), doc.zoneGencive.rows());

    // A stored contour takes precedence over a search. If it cannot be read the count becomes 0
    // and no search is made, so the run ends without a contour.
    if (!doc.typeContour.isEmpty()) {
        if (!analysis.unserializeResultSnake(&doc.mResultSnake, doc.typeContour))
            doc.mResultSnake.count = 0;
    } else {
        doc.mResultSnake = analysis.detectBorderFromPicture(doc.zoneDetourage.rows());
    }
    // A contour of 100 points is dropped and one of 101 is kept. Dropping sets the count to 0,
    // which the test further down relies on, and clears the mask so that no earlier tooth area
    // remains.
    if (doc.mResultSnake.count > MinContourPoints) {
        analysis.getSnakeMask(doc.maskDent.rows(), &doc.mResultSnake);
    } else {
        doc.maskDent.fill(0);
        doc.mResultSnake.count = 0;
    }

    // The tooth and gum masks must be final here, as both are passed to the conversion. Only the
    // intensity form also fills rawLambdas.
    if (doc.isIntensityLambdas)
        analysis.convertByteArraytoTabs(&doc.carte_dent, doc.lambdas.list(), doc.rawLambdas.list(), doc.maskDent.rows(),
            doc.zoneGencive.rows(), &doc.mResultSnake, true);
    else
        analysis.convertByteArraytoTabs(
            &doc.carte_dent, doc.lambdas.list(), doc.maskDent.rows(), doc.zoneGencive.rows(), &doc.mResultSnake, false);
    // The planes have just been replaced, so a coefficient table made from the previous ones must
    // not be reused.
    doc.rawCarteCoefReady = false;

    doc.photoDentCCM = doc.photoDent.copy();
    analysis.ApplyCCM(&doc.photoDentCCM);
    // A separate copy, so that the picture tools can draw on it without altering the corrected
    // picture.
    doc.viewPicture = doc.photoDentCCM.copy();
    analysis.toIntensity(0.0, &doc.photoDent, doc.maskDent.rows(), &doc.transluDent);

    // The tooth picture, its corrected copy and the planes are already set at this point; the
    // zoning flags, guide choice and legends are not updated.
    if (doc.mResultSnake.count == 0) {
        qDebug() << "fiche : no usable contour";
        doc.transluDent = QImage(QStringLiteral(":/Icon/icon/image_erreur.png"));
        return outcome;
    }
    outcome.contourFound = true;

    for (int i = 0; i < doc.mResultSnake.count; ++i) {
        const SnakePoint& p = doc.mResultSnake.points[i];
        // Contour points outside the picture are skipped, since setPixel needs valid coordinates.
        if (doc.transluDent.valid(p.x, p.y))
            doc.transluDent.setPixel(p.x, p.y, qRgba(0, 0, 0, 255));
    }
    doc.echelleTranslu = analysis.generationEchelleTranslu();
    doc.zonageValide = analysis.getZonageValide(&doc.mResultSnake, doc.maskDent.rows(), doc.zoneGencive.rows());

    if (!analysis.shadeGuides.isEmpty()) {
        const int found = findGuide(analysis.shadeGuides, userGuideName);
        if (found >= 0) {
            doc.teintierIndex = found;
        } else {
            // An unknown or empty name falls back to the first guide. The new name is only
            // reported in the outcome, so that storing it is left to the caller.
            doc.teintierIndex = 0;
            outcome.storeGuideName = true;
            outcome.guideName = guideName(analysis.shadeGuides.first());
        }
        doc.echelleTeinte = analysis.generationEchelleTeinte(analysis.shadeGuides.at(doc.teintierIndex));
    }

    if (doc.isIntensityLambdas) {
        // The gum vector comes first because the coefficients are computed from it.
        computeVecteurGencive(doc.vecteurGencive, &doc.lambdas.list(), doc.zoneGencive.rows());
        computeCarteCoef(doc.maskDent.rows(), doc.vecteurGencive, &doc.lambdas.list(), doc.carteCoef.rows());
    }
    return outcome;
}

} // namespace FichePipeline
