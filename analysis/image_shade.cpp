// Shade matching and shade maps of the analysis object; the work is done by
// the free functions of analysis/shadematch.h.

#include "analysis/image.h"

#include "analysis/shadematch.h"

int image::selectBestPoudre(const shade_guide& shadeGuide, ushort lambda1, ushort lambda2, ushort lambda3,
    ushort lambda4, ushort lambda5, ushort lambda6)
{
    // The array keeps the argument order, so l[0] is lambda1 and l[5] is lambda6.
    const ushort l[6] = { lambda1, lambda2, lambda3, lambda4, lambda5, lambda6 };
    return shadematch::selectBestPoudre(shadeGuide, l);
}

int image::selectBestPoudreAvance1(
    const shade_guide& shadeGuide, const QVector<int>& lambdas, const QVector<int>& lambdasN)
{
    int raw[6] = {}, normalised[6] = {};
    for (int p = 0; p < 6; ++p) {
        // The matcher reads six values from each array, so short vectors are padded with zeros and
        // entries past the sixth are ignored: {10, 20} becomes 10, 20, 0, 0, 0, 0.
        raw[p] = p < lambdas.size() ? lambdas[p] : 0;
        normalised[p] = p < lambdasN.size() ? lambdasN[p] : 0;
    }
    return shadematch::selectBestPoudreAvance1(shadeGuide, raw, normalised);
}

int image::maxValue(const QVector<int>& values)
{
    return shadematch::maxValue(values);
}

bool image::getCarteTeinte(
    quint8 maskZone[][CaptureSide], int moyennage, const shade_guide& shadeGuide, const QList<quint16**>& lambdas)
{
    // The correction is built from state that convertByteArraytoTabs leaves in the object, so that
    // method has to run for a capture before its shade map is asked for. After a capture with too
    // little gum, the curve is empty and the distances are zero.
    shadematch::GumCorrection correction;
    correction.courbes = courbesCorrection;
    correction.vecteurGencive = vecteurGencive;
    correction.carteDistance = carteDistanceGencive;
    return shadematch::carteTeinte(maskZone, moyennage, shadeGuide, lambdas, correction);
}

bool image::getCarteTeinteIntensity(quint8 maskZone[][CaptureSide], int moyennage, const shade_guide& shadeGuide,
    const QList<quint16**>& lambdas, int* vecteurGencive, int** carteCoef)
{
    // Here vecteurGencive is the parameter, which hides the member: the caller's curve is used and
    // the stored distance map plays no part.
    return shadematch::carteTeinteIntensity(maskZone, moyennage, shadeGuide, lambdas, vecteurGencive, carteCoef);
}

bool image::getCarteTeinteIntensity(quint8 maskZone[][CaptureSide], int moyennage, const shade_guide& shadeGuide,
    const QList<quint16**>& lambdas, const QList<quint16**>& normalised, int* vecteurGencive, int** carteCoef)
{
    // The normalised planes go in as an extra pointer argument, which the overload above leaves at
    // its default.
    return shadematch::carteTeinteIntensity(
        maskZone, moyennage, shadeGuide, lambdas, vecteurGencive, carteCoef, &normalised);
}
