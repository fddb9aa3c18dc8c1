// The pre-processing steps of the analysis object; the work is done by the
// free functions of analysis/preprocess.h.

#include "analysis/image.h"

#include "analysis/colorimetry.h"
#include "analysis/preprocess.h"
#include "analysis/resultsnake.h"

#include <QDebug>

#include <algorithm>

void image::ApplyCCM(QImage* im)
{
    preprocess::ApplyCCM(im);
}

void image::deleteGenciveAndDarkFromPicture(int*** lab, quint8** zoneDetourage, quint8** zoneGencive)
{
    preprocess::deleteGenciveAndDarkFromPicture(lab, zoneDetourage, zoneGencive);
}

bool image::convertByteArraytoTabs(QByteArray* BArray, QList<quint16**>& lambdas, quint8** maskDent,
    quint8** maskGencive, resultSnake* mSnake, bool normaliseLambdas)
{
    // Passing lambdas twice makes the raw and the working planes the same storage. The copy step
    // is then skipped, and with normaliseLambdas set the decoded values are overwritten in place.
    return convertByteArraytoTabs(BArray, lambdas, lambdas, maskDent, maskGencive, mSnake, normaliseLambdas);
}

bool image::convertByteArraytoTabs(QByteArray* BArray, QList<quint16**>& lambdas, QList<quint16**>& rawLambdas,
    quint8** maskDent, quint8** maskGencive, resultSnake* mSnake, bool normaliseLambdas)
{
    // Cleared before any check, so that a refused block cannot leave the gum curve of the previous
    // capture behind.
    vecteurGencive.clear();
    // The two early exits below never reach gumDistanceMap, so they have to zero the map
    // themselves; otherwise getCarteTeinte would go on reading the distances of an earlier
    // capture.
    auto clearDistances = [this] {
        for (auto& row : carteDistanceGencive)
            std::fill(std::begin(row), std::end(row), 0);
    };
    // The size test must come first: begin() + PlaneCount would run past the end of a shorter
    // list.
    const bool planesGiven = lambdas.size() >= PlaneCount
        && std::none_of(lambdas.begin(), lambdas.begin() + PlaneCount, [](quint16** p) { return !p; });
    if (!planesGiven || !decodeLambdas(BArray, rawLambdas)) {
        qWarning() << "convertByteArraytoTabs : spectral block refused, no gum data";
        clearDistances();
        return false;
    }
    // This compares the plane addresses, not their pixels.
    const bool samePlanes = std::equal(lambdas.begin(), lambdas.begin() + PlaneCount, rawLambdas.begin());
    // When normalising, no copy is needed, because planeStats fills the rows of lambdas from
    // rawLambdas itself.
    if (!normaliseLambdas && !samePlanes) {
        for (int p = 0; p < PlaneCount; ++p)
            for (int x = 0; x < CaptureSide; ++x)
                std::copy(rawLambdas[p][x], rawLambdas[p][x] + CaptureSide, lambdas[p][x]);
    }
    // One pass makes the normalised planes and the sums of the gum spectrum and the gum side.
    const preprocess::PlaneStats stats
        = preprocess::planeStats(lambdas, maskDent, maskGencive, normaliseLambdas ? &rawLambdas : nullptr);
    // With fewer than MinGumPixels gum pixels the means come back empty. That is not a failure:
    // the planes are valid, so the method returns true with an empty gum curve and zero distances.
    vecteurGencive = stats.gumMeans(preprocess::MinGumPixels);
    if (vecteurGencive.isEmpty()) {
        clearDistances();
        return true;
    }

    // Without a snake the contour stays empty and the map has no starting point: its cells keep
    // -1, and the final division by 3 turns them into 0.
    QVector<QPoint> contour;
    if (mSnake) {
        const int count = std::min<int>(mSnake->count, ContourPointLimit);
        contour.reserve(count);
        for (int i = 0; i < count; ++i)
            contour.append(QPoint(mSnake->points[i].x, mSnake->points[i].y));
    }
    // The tooth ratio was taken from lambdas as they stand now, normalised or not, so it matches
    // the planes handed over with it. The contour points found on the gum side become distance 0.
    preprocess::gumDistanceMap(
        lambdas, stats.toothRatio(), maskDent, maskGencive, contour, vecteurGencive, carteDistanceGencive);
    return true;
}

bool image::convertByteArraytoTabs(
    QByteArray* BArray, QList<quint16**>& lambdas, quint8** maskDent, quint8** maskGencive, resultSnake* mSnake)
{
    return convertByteArraytoTabs(BArray, lambdas, maskDent, maskGencive, mSnake, false);
}

void image::dilatationFast(quint8 Imagebinary[CaptureSide][CaptureSide], int h, int w, int diam)
{
    preprocess::dilatationFast(Imagebinary, h, w, diam);
}

void image::deleteGradient(QImage* im, quint8** zoneDetourage, int step)
{
    // The null test sits here because deleteGradient takes the picture by reference; ApplyCCM and
    // fastblur take the pointer and test it themselves.
    if (im)
        preprocess::deleteGradient(*im, zoneDetourage, step);
}

void image::fastblur(QImage* img, int radius)
{
    preprocess::fastblur(img, radius);
}

void image::RGB2LAB(uint R, uint G, uint B, int* L, int* a, int* b)
{
    preprocess::RGB2LAB(R, G, B, L, a, b);
}

uint image::calcul_puissance_2v4(uint A)
{
    return preprocess::calcul_puissance_2v4(A);
}

uint image::calcul_racine_cubique(uint A)
{
    return preprocess::calcul_racine_cubique(A);
}

QString image::reveseString(const QString& text)
{
    return preprocess::reveseString(text);
}

void image::traitement_decalage_courbe_gencive(int coef, int* vecteurGencive, int* input)
{
    // The parameter vecteurGencive hides the member of the same name, so the curve shifted here is
    // the caller's. The result is written to input.
    preprocess::traitement_decalage_courbe_gencive(coef, vecteurGencive, input);
}
