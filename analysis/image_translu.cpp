// The translucency slots of image: thin doors onto analysis/translu.
#include "analysis/image.h"
#include "analysis/translu.h"

void image::toIntensity(double seuil, QImage* photoDent, quint8** mask, QImage* outputTrans)
{
    // Leaves outputTrans untouched when there is no photo.
    if (!photoDent)
        return;
    translu::toIntensity(seuil, *photoDent, mask, outputTrans);
}

void image::generateCustomTransluMap(
    QImage* source, QImage* transluRef, resultSnake* snakeDent, quint8** mask2, int inverse)
{
    // Only the two pointers dereferenced below are tested; source and mask2 are passed on as they
    // come.
    if (!transluRef || !snakeDent)
        return;
    translu::generateCustomTransluMap(source, *transluRef, *snakeDent, mask2, inverse);
}
