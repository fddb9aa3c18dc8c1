/*
 * Builds the pictures of the analysis view from the case's document, which it leaves unchanged by
 * working on a copy of the photo.
 */
#include "editor/ficheview.h"

#include "analysis/image.h"
#include "editor/fichedocument.h"

namespace FicheView
{

QImage failurePicture()
{
    return QImage(QStringLiteral(":/Icon/icon/image_erreur.png"));
}

QImage toothPicture(const FicheDocument& doc, bool drawBorder)
{
    if (doc.mResultSnake.count == 0)
        return failurePicture();
    QImage picture = doc.photoDent.copy();
    doc.mImage->ApplyCCM(&picture);
    if (drawBorder) {
        for (int i = 0; i < doc.mResultSnake.count; ++i) {
            const SnakePoint& p = doc.mResultSnake.points[i];
            // Contour points outside the picture are skipped.
            if (picture.valid(p.x, p.y))
                picture.setPixel(p.x, p.y, 0xFF000000);
        }
    }
    // Mirroring comes last because the contour points are in the coordinates of the unmirrored
    // photo.
    return picture.mirrored(true, false);
}

} // namespace FicheView
