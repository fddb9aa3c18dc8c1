// Every map of the capture-to-maps chain on the synthetic captures, compared
// with digests of the outputs recorded from a known-good build: a faster step
// must give the same bytes, not merely similar maps.
//
// To record the digests again after a deliberate change of a result, run the
// test with KV_PRINT_CHAIN_DIGESTS=1: it prints the rows of the table below.

#include "analysis/capture.h"
#include "analysis/contour.h"
#include "analysis/image.h"
#include "analysis/preprocess.h"
#include "analysis/resultsnake.h"
#include "analysis/snake.h"
#include "tools/synthetic/synthetic.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <map>
#include <memory>

namespace
{

// The values travel through the test data as int and are cast back in sameOutputs, and they also
// serve as keys of the cache in chainOf.
enum class Scene { Standard, GumOtherEnd, NarrowTooth, Noisy, NoGum, Older };

// Ties a scene to the text used in the recorded table. The name is the only link between the two,
// so renaming a scene means changing its rows as well.
struct SceneInfo {
    Scene scene;
    const char* name;
};

const SceneInfo Scenes[] = {
    { Scene::Standard, "standard" },
    { Scene::GumOtherEnd, "gum at the other end" },
    { Scene::NarrowTooth, "narrow tooth" },
    { Scene::Noisy, "standard, 3 % noise" },
    { Scene::NoGum, "no gum" },
    { Scene::Older, "older capture" },
};

synth::ToothScene toothScene(Scene s)
{
    switch (s) {
    case Scene::Standard:
        return synth::sceneFor(synth::Variant::Standard);
    case Scene::GumOtherEnd:
        return synth::sceneFor(synth::Variant::GumOtherEnd);
    case Scene::NarrowTooth:
        return synth::sceneFor(synth::Variant::NarrowTooth);
    // Starts from the standard scene and changes only the noise, so a digest that moves here but
    // not in the standard scene points to how a step handles noise.
    case Scene::Noisy: {
        synth::ToothScene scene = synth::sceneFor(synth::Variant::Standard);
        scene.noisePercent = 3;
        return scene;
    }
    case Scene::NoGum:
        return synth::sceneFor(synth::Variant::NoGum);
    case Scene::Older: {
        // The standard scene again, without the intensity flag and with a guide that is not
        // normalised. Picture, masks and contour therefore have the same digests as in the
        // standard scene; the results that depend on normalised planes differ.
        synth::ToothScene scene = synth::sceneFor(synth::Variant::Standard);
        scene.isIntensity = false;
        scene.guide = synth::vitaClassicalGuide(false);
        return scene;
    }
    }
    // Not reached for the values of the enum; it gives the function a result on every path after
    // the switch.
    return synth::ToothScene();
}

// Hashes the bytes as they lie in memory and keeps 20 of the 40 hex digits, that is 80 bits.
// fromRawData does not copy, so the data has to stay alive during the call. Since numbers are
// hashed in their memory form, the recorded values hold only for the same byte order and type
// sizes.
QByteArray digest(const void* data, size_t bytes)
{
    return QCryptographicHash::hash(
        QByteArray::fromRawData(static_cast<const char*>(data), int(bytes)), QCryptographicHash::Sha1)
        .toHex()
        .left(20);
}

QByteArray digest(const QImage& picture)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    // One fixed format and width * 4 bytes of each line: neither the format in which a step
    // returns its picture nor the distance between scan lines can change the digest.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        h.addData(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 4);
    return h.result().toHex().left(20);
}

// Relies on the table keeping its elements in one contiguous run, since CapturePixels elements are
// hashed from data() in a single call.
template <typename T> QByteArray digest(const CaptureTable<T>& t)
{
    return digest(t.data(), sizeof(T) * CapturePixels);
}

// Goes through at() sample by sample, in the order plane, x, y, so the digest follows the values
// and not the way the planes are laid out in memory.
QByteArray digest(const LambdaPlanes& planes)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int p = 0; p < PlaneCount; ++p)
        for (int x = 0; x < CaptureSide; ++x)
            for (int y = 0; y < CaptureSide; ++y) {
                const quint16 v = planes.at(p, x, y);
                h.addData(reinterpret_cast<const char*>(&v), sizeof v);
            }
    return h.result().toHex().left(20);
}

// Only the first count points are hashed; whatever the array holds after them has no effect. The
// counters follow in plain text, so cb93daf3047ca27357e5/901/12/57/118 reads as 901 points, 12
// seeds, 57 control points and 118 iterations, and a mismatch shows at once whether a number
// changed or only the positions.
QByteArray digest(const resultSnake& contour)
{
    return digest(contour.points, sizeof(SnakePoint) * contour.count) + QByteArray("/")
        + QByteArray::number(contour.count) + "/" + QByteArray::number(contour.seedCount) + "/"
        + QByteArray::number(contour.controlCount) + "/" + QByteArray::number(contour.iterationCount);
}

// The snake's boundary and distance maps of a mask on a state of the given size.
QByteArray snakeDistanceDigest(quint8** mask, int width, int height)
{
    // Both objects hold their maps and points inside themselves, so they are created on the heap
    // and not on the stack of the test.
    auto state = std::make_unique<snakeState>();
    auto result = std::make_unique<resultSnake>();
    // The size goes in before the reset, the fill and the distance map, so that the three steps
    // work with the same width and height.
    state->width = quint16(width);
    state->height = quint16(height);
    resetSnakeState(*state, *result);
    fillSnakeImage(*state, mask, false);
    buildSnakeDistanceMap(*state);
    QCryptographicHash h(QCryptographicHash::Sha1);
    // sizeof covers the whole map, not just width x height. For the 300 x 250 run the cells
    // outside that size are hashed as well, so they too must come out the same each time.
    h.addData(reinterpret_cast<const char*>(state->distanceMap), sizeof state->distanceMap);
    h.addData(reinterpret_cast<const char*>(state->edgeMap), sizeof state->edgeMap);
    return h.result().toHex().left(20) + "/" + QByteArray::number(state->centreX) + "/"
        + QByteArray::number(state->centreY);
}

shade_guide loadGuide(bool normalise, const QByteArray& alpha, bool isIntensity)
{
    // The directory and the guide file vanish when the function returns, so loadFile must have
    // read all that the guide needs by then.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Vita_classical.shade_NORVA");
    shade_guide g;
    // Passes through a real file, so writing and loading are part of what the map digests cover. A
    // failure is not reported here: the caller gets an empty guide and goes on with it.
    if (!synth::vitaClassicalGuide(normalise).write(path) || g.loadFile(path, normalise) != 1)
        return shade_guide();
    // 7 x 6 floats are 168 bytes, and alpha must hold at least that many because memcpy does not
    // check. Copying also avoids reading floats through a char pointer that may not be aligned for
    // them.
    float m[7][6];
    std::memcpy(m, alpha.constData(), sizeof m);
    g.applyAlphaMatrix(m, isIntensity);
    return g;
}

// The chain as the case editor runs it, then the comparison's tables and the shade maps,
// each output digested under its name.
std::map<QByteArray, QByteArray> runChain(Scene s)
{
    // One entry per output, keyed by the name used in the recorded table. Several buffers are
    // changed in place by later steps, so each digest is taken right after the step it belongs to;
    // moving one down would record another stage.
    std::map<QByteArray, QByteArray> out;
    synth::Capture cap = synth::makeToothCapture(toothScene(s));
    const bool intensity = cap.isIntensityLambdas;
    auto im = std::make_unique<image>();

    CaptureTable<quint8> zoneDetourage, zoneGencive, maskDent;
    // Both zones start at 255 everywhere, before the steps below work on them in place.
    zoneDetourage.fill(255);
    zoneGencive.fill(255);
    std::unique_ptr<QImage> picture(im->getPicturefromBayer(&cap.photo_dent));
    out["picture"] = digest(*picture);
    // The blur works in place, so it gets a deep copy. The untouched picture is needed again
    // further down for the colour correction.
    QImage blurred = picture->copy();
    im->fastblur(&blurred, 3);
    out["blurred"] = digest(blurred);
    im->deleteGradient(&blurred, zoneDetourage.rows(), 22);
    // This is the state of zoneDetourage after the gradient step alone.
    // deleteGenciveAndDarkFromPicture goes on with the same mask, and its result is recorded under
    // the name zoneDetourage.
    out["edges"] = digest(zoneDetourage);
    preprocess::LabTable lab;
    preprocess::labTableFromPicture(blurred, lab.get());
    // Three ints per pixel, hashed in one run from the first cell, so the table has to be
    // contiguous.
    out["lab"] = digest(lab.at(0, 0), sizeof(int) * 3 * CapturePixels);
    im->deleteGenciveAndDarkFromPicture(lab.get(), zoneDetourage.rows(), zoneGencive.rows());
    out["zoneDetourage"] = digest(zoneDetourage);
    out["zoneGencive"] = digest(zoneGencive);

    out["snake distance"] = snakeDistanceDigest(zoneDetourage.rows(), CaptureSide, CaptureSide);
    // The same mask on a smaller, non-square state, so that code which assumes the full capture
    // size or mixes up width and height changes a digest.
    out["snake distance 300 x 250"] = snakeDistanceDigest(zoneDetourage.rows(), 300, 250);
    // The variable hides the namespace of the same name for ordinary use, but a name in front of
    // :: is looked up among namespaces and types only, so contour::detectBorder still resolves.
    auto contour = std::make_unique<resultSnake>(contour::detectBorder(zoneDetourage.rows()));
    out["contour"] = digest(*contour);
    // A border of 100 points or fewer counts as not found: the mask is emptied and the count set
    // to 0, so the conversion below gets an empty contour. The recorded scenes have between 523
    // and 901 points and all take the first branch. The contour digest above is taken before the
    // count can be reset.
    if (contour->count > 100) {
        contour::getSnakeMask(maskDent.rows(), *contour);
    } else {
        maskDent.fill(0);
        contour->count = 0;
    }
    out["maskDent"] = digest(maskDent);

    LambdaPlanes raw, lambdas;
    // raw receives the samples as stored, lambdas the result of the full conversion with mask, gum
    // zone and contour. Without the intensity flag the two come out equal: the older capture has
    // one digest for both.
    decodeLambdas(&cap.carte_dent, raw.list());
    out["raw planes"] = digest(raw);
    im->convertByteArraytoTabs(
        &cap.carte_dent, lambdas.list(), maskDent.rows(), zoneGencive.rows(), contour.get(), intensity);
    out["planes"] = digest(lambdas);
    // The length comes from the vector itself, so a capture for which no gum vector was filled
    // hashes zero bytes instead of reading past the end.
    out["image gum vector"] = digest(im->vecteurGencive.constData(), sizeof(int) * size_t(im->vecteurGencive.size()));
    out["gum distance"] = digest(im->carteDistanceGencive, sizeof im->carteDistanceGencive);

    // ApplyCCM changes its picture in place, so it works on a copy of the unblurred one.
    QImage ccm = picture->copy();
    im->ApplyCCM(&ccm);
    out["colour correction"] = digest(ccm);

    int gum[6] = {};
    // The same gum values as the conversion finds when the scene has gum: the digests of gum
    // vector and image gum vector agree in those scenes. Without gum they differ, since this is an
    // array of six ints, set to zero beforehand, while the image's vector may be empty.
    computeVecteurGencive(gum, &lambdas.list(), zoneGencive.rows());
    out["gum vector"] = digest(gum, sizeof gum);
    CaptureTable<int> coef, rawCoef;
    computeCarteCoef(maskDent.rows(), gum, &lambdas.list(), coef.rows());
    out["coefficient map"] = digest(coef);
    // Uses the gum values of the converted planes on the raw ones. In the older capture both sets
    // of planes are equal, and so are the two coefficient maps.
    computeCarteCoef(maskDent.rows(), gum, &raw.list(), rawCoef.rows());
    out["raw coefficient map"] = digest(rawCoef);
    CaptureTable<quint16> smoothed;
    // lissagePlan smooths in place, and raw is still needed for the shade maps, so plane 0 is
    // copied first. The single memcpy requires the rows of a plane to follow one another in
    // memory.
    std::memcpy(smoothed.data(), &raw[0][0][0], sizeof(quint16) * CapturePixels);
    lissagePlan(smoothed.rows());
    out["smoothed plane 0"] = digest(smoothed);

    // The same planes and gum data when the block is decoded once for both sets of planes.
    auto once = std::make_unique<image>();
    LambdaPlanes onceRaw, onceLambdas;
    // This overload fills both sets of planes in one call. Its four digests must equal those of
    // the separate calls above; in the standard scene, for instance, both plane digests begin with
    // d428bb1c.
    once->convertByteArraytoTabs(&cap.carte_dent, onceLambdas.list(), onceRaw.list(), maskDent.rows(),
        zoneGencive.rows(), contour.get(), intensity);
    out["raw planes, one decode"] = digest(onceRaw);
    out["planes, one decode"] = digest(onceLambdas);
    out["image gum vector, one decode"]
        = digest(once->vecteurGencive.constData(), sizeof(int) * size_t(once->vecteurGencive.size()));
    out["gum distance, one decode"] = digest(once->carteDistanceGencive, sizeof once->carteDistanceGencive);

    // The guide is normalised exactly when the capture has the intensity flag, so guide and planes
    // are in the same form. Only the leading alpha matrix of the calibration is passed on.
    const shade_guide guide = loadGuide(intensity, cap.matrice_calibration.left(AlphaMatrixBytes), intensity);
    CaptureTable<quint8> map;
    // The map functions take rows of CaptureSide bytes, not a table of row pointers. The cast is
    // valid because the table is contiguous: cell (x, y) is byte x * CaptureSide + y in both
    // views.
    auto rows = reinterpret_cast<quint8(*)[CaptureSide]>(map.data());
    // One buffer serves all the calls, so each digest must be taken before the next call writes to
    // it.
    for (int m : { 4, 3 }) {
        const QByteArray block = QByteArray::number(m);
        im->getCarteTeinteIntensity(rows, m, guide, raw.list(), gum, coef.rows());
        out["intensity map " + block] = digest(map);
        im->getCarteTeinte(rows, m, guide, lambdas.list());
        out["standard map " + block] = digest(map);
        // Only captures with the intensity flag take this path, so the older capture has 27
        // recorded outputs and the other scenes 29. The digest must equal that of the call without
        // the planes, which shows that handing them over changes nothing but the work done.
        if (intensity) {
            // The normalised planes handed to the map instead of divided again.
            im->getCarteTeinteIntensity(rows, m, guide, raw.list(), lambdas.list(), gum, coef.rows());
            out["intensity map " + block + ", normalised planes given"] = digest(map);
        }
    }
    return out;
}

const std::map<QByteArray, QByteArray>& chainOf(Scene s)
{
    // The chain is run once per scene and kept for the whole process, since almost thirty data
    // rows ask for the same scene. References handed out stay valid when further scenes are added,
    // because std::map does not move its elements.
    static std::map<Scene, std::map<QByteArray, QByteArray>> cache;
    auto it = cache.find(s);
    if (it == cache.end())
        it = cache.emplace(s, runChain(s)).first;
    return it->second;
}

// One row of the recorded table. The pair of scene and map names one output, and both texts must
// match the names in Scenes and in runChain exactly.
struct Expected {
    const char* scene;
    const char* map;
    const char* digest;
};

// Recorded with KV_PRINT_CHAIN_DIGESTS=1.
const Expected ExpectedDigests[] = {
    { "standard", "blurred", "6d3566237382cfaa03ee" },
    { "standard", "coefficient map", "b34e39a5cef4362a3de3" },
    { "standard", "colour correction", "7fb9b3fcc35d5c502433" },
    { "standard", "contour", "cb93daf3047ca27357e5/901/12/57/118" },
    { "standard", "edges", "8f8e95b2efee52b44f7b" },
    { "standard", "gum distance", "a414d0a3e4529b4a8f53" },
    { "standard", "gum distance, one decode", "a414d0a3e4529b4a8f53" },
    { "standard", "gum vector", "a56e2f062fdf62cc804a" },
    { "standard", "image gum vector", "a56e2f062fdf62cc804a" },
    { "standard", "image gum vector, one decode", "a56e2f062fdf62cc804a" },
    { "standard", "intensity map 3", "0426bd984571a77664c9" },
    { "standard", "intensity map 3, normalised planes given", "0426bd984571a77664c9" },
    { "standard", "intensity map 4", "29cf770e9158f444e000" },
    { "standard", "intensity map 4, normalised planes given", "29cf770e9158f444e000" },
    { "standard", "lab", "0183af0aaa76c119d54d" },
    { "standard", "maskDent", "29aae4faaedfb0e1da2e" },
    { "standard", "picture", "6ae2c0c1841d710cdaf3" },
    { "standard", "planes", "d428bb1c0c8f193e2027" },
    { "standard", "planes, one decode", "d428bb1c0c8f193e2027" },
    { "standard", "raw coefficient map", "be6d27f6eb31fc4efdda" },
    { "standard", "raw planes", "c7a514082003c128dced" },
    { "standard", "raw planes, one decode", "c7a514082003c128dced" },
    { "standard", "smoothed plane 0", "eb19c9f7e3f6e995fd68" },
    { "standard", "snake distance", "a86d6817bd229a290821/200/247" },
    { "standard", "snake distance 300 x 250", "39893f06ccfae8a82c57/208/247" },
    { "standard", "standard map 3", "d90551f2484e9aa56d57" },
    { "standard", "standard map 4", "4c7602e50493b27f3795" },
    { "standard", "zoneDetourage", "bd3ab1f004bd82238764" },
    { "standard", "zoneGencive", "e5a2a3ba02d91bb8c53a" },
    { "gum at the other end", "blurred", "b67a40a7ffd5021b2ef6" },
    { "gum at the other end", "coefficient map", "b31e36f5468c9cdcdd89" },
    { "gum at the other end", "colour correction", "9263782b9d66c98f6653" },
    { "gum at the other end", "contour", "1d3ebf0de51aff8e22d2/743/12/52/200" },
    { "gum at the other end", "edges", "7174710e8aba01bb7972" },
    { "gum at the other end", "gum distance", "7780ade53a4479ff0d80" },
    { "gum at the other end", "gum distance, one decode", "7780ade53a4479ff0d80" },
    { "gum at the other end", "gum vector", "db89e6eabe92e92a8c0a" },
    { "gum at the other end", "image gum vector", "db89e6eabe92e92a8c0a" },
    { "gum at the other end", "image gum vector, one decode", "db89e6eabe92e92a8c0a" },
    { "gum at the other end", "intensity map 3", "f0bedb89381428f04a07" },
    { "gum at the other end", "intensity map 3, normalised planes given", "f0bedb89381428f04a07" },
    { "gum at the other end", "intensity map 4", "be5059eb947f1c7e5d80" },
    { "gum at the other end", "intensity map 4, normalised planes given", "be5059eb947f1c7e5d80" },
    { "gum at the other end", "lab", "a13b706fc88e4ec7ded9" },
    { "gum at the other end", "maskDent", "c5d14f2280f7d090aebd" },
    { "gum at the other end", "picture", "67841521dc8dd174b456" },
    { "gum at the other end", "planes", "e05dea9ffddc6dad9d02" },
    { "gum at the other end", "planes, one decode", "e05dea9ffddc6dad9d02" },
    { "gum at the other end", "raw coefficient map", "c3c57fbdd8e8a3ca43bc" },
    { "gum at the other end", "raw planes", "bd36f6319b3d75310dd9" },
    { "gum at the other end", "raw planes, one decode", "bd36f6319b3d75310dd9" },
    { "gum at the other end", "smoothed plane 0", "2d13157e5f2dbaf0874a" },
    { "gum at the other end", "snake distance", "46de6944285ac1b0fe8e/200/138" },
    { "gum at the other end", "snake distance 300 x 250", "a6943caaef1c52e2cc14/208/148" },
    { "gum at the other end", "standard map 3", "bd1b6ba7199fdef30d70" },
    { "gum at the other end", "standard map 4", "91dd47ca86c91848efa2" },
    { "gum at the other end", "zoneDetourage", "60151d46df315a7f3cee" },
    { "gum at the other end", "zoneGencive", "53f9712432f90de913cd" },
    { "narrow tooth", "blurred", "2abbdf715a57a472813f" },
    { "narrow tooth", "coefficient map", "1074191421153399db2e" },
    { "narrow tooth", "colour correction", "8c84ead007bd94b2d4fb" },
    { "narrow tooth", "contour", "1f00a3896ce153c43f5b/523/5/33/200" },
    { "narrow tooth", "edges", "b22b6c9abbae373e5ce9" },
    { "narrow tooth", "gum distance", "7780ade53a4479ff0d80" },
    { "narrow tooth", "gum distance, one decode", "7780ade53a4479ff0d80" },
    { "narrow tooth", "gum vector", "952acb62a4222cb3e7f0" },
    { "narrow tooth", "image gum vector", "952acb62a4222cb3e7f0" },
    { "narrow tooth", "image gum vector, one decode", "952acb62a4222cb3e7f0" },
    { "narrow tooth", "intensity map 3", "877ab5bf5ff59745c714" },
    { "narrow tooth", "intensity map 3, normalised planes given", "877ab5bf5ff59745c714" },
    { "narrow tooth", "intensity map 4", "785fcf3bfa9e0c305320" },
    { "narrow tooth", "intensity map 4, normalised planes given", "785fcf3bfa9e0c305320" },
    { "narrow tooth", "lab", "ed7a83c2a8e6e1d5973d" },
    { "narrow tooth", "maskDent", "490ceaab65985be9c724" },
    { "narrow tooth", "picture", "df99672becba858d5db7" },
    { "narrow tooth", "planes", "59bbca8c2211ba517772" },
    { "narrow tooth", "planes, one decode", "59bbca8c2211ba517772" },
    { "narrow tooth", "raw coefficient map", "512908eedca2d302ac1e" },
    { "narrow tooth", "raw planes", "dbd804d24b0c3058f3dc" },
    { "narrow tooth", "raw planes, one decode", "dbd804d24b0c3058f3dc" },
    { "narrow tooth", "smoothed plane 0", "2eae1b88d8d7aaa02c11" },
    { "narrow tooth", "snake distance", "b24f5de51e82f81c7501/200/281" },
    { "narrow tooth", "snake distance 300 x 250", "63c4b356040b6476429c/200/233" },
    { "narrow tooth", "standard map 3", "d3adca4e3d70951ceb0c" },
    { "narrow tooth", "standard map 4", "221ecca318c6b7bcd970" },
    { "narrow tooth", "zoneDetourage", "fee1246c95a1c38a8be4" },
    { "narrow tooth", "zoneGencive", "785a9d624e4783e64ad9" },
    { "standard, 3 % noise", "blurred", "e9a92a0ab3a411ff4e59" },
    { "standard, 3 % noise", "coefficient map", "e5bdf06895a8c070766c" },
    { "standard, 3 % noise", "colour correction", "d138b642371a07aa4fe8" },
    { "standard, 3 % noise", "contour", "d23c793a8314269d0af9/895/12/52/121" },
    { "standard, 3 % noise", "edges", "95aa907b9d0ea38cad7b" },
    { "standard, 3 % noise", "gum distance", "006d463df745704143a7" },
    { "standard, 3 % noise", "gum distance, one decode", "006d463df745704143a7" },
    { "standard, 3 % noise", "gum vector", "48fc5a0b5eb1ecbb96eb" },
    { "standard, 3 % noise", "image gum vector", "48fc5a0b5eb1ecbb96eb" },
    { "standard, 3 % noise", "image gum vector, one decode", "48fc5a0b5eb1ecbb96eb" },
    { "standard, 3 % noise", "intensity map 3", "b572fcddad7e381de149" },
    { "standard, 3 % noise", "intensity map 3, normalised planes given", "b572fcddad7e381de149" },
    { "standard, 3 % noise", "intensity map 4", "6c4f7e3ee41c179b4432" },
    { "standard, 3 % noise", "intensity map 4, normalised planes given", "6c4f7e3ee41c179b4432" },
    { "standard, 3 % noise", "lab", "11c96a1f96eabb9990cb" },
    { "standard, 3 % noise", "maskDent", "5125e39f99907b4fc6ac" },
    { "standard, 3 % noise", "picture", "fe5ec9328f832c21d3c1" },
    { "standard, 3 % noise", "planes", "e690a01f305a7d6102b4" },
    { "standard, 3 % noise", "planes, one decode", "e690a01f305a7d6102b4" },
    { "standard, 3 % noise", "raw coefficient map", "ecc69477282f8b4a3789" },
    { "standard, 3 % noise", "raw planes", "993e6091a83fa72a9114" },
    { "standard, 3 % noise", "raw planes, one decode", "993e6091a83fa72a9114" },
    { "standard, 3 % noise", "smoothed plane 0", "068e14fd5661cebb19df" },
    { "standard, 3 % noise", "snake distance", "a1c83f9ee07d80388295/200/247" },
    { "standard, 3 % noise", "snake distance 300 x 250", "1afcc3bfda06004c9cc6/208/247" },
    { "standard, 3 % noise", "standard map 3", "5506d73ef4ee2ce32e65" },
    { "standard, 3 % noise", "standard map 4", "54e5928d3b6a6b00a7be" },
    { "standard, 3 % noise", "zoneDetourage", "0d9c0eb55b41faf6c2ae" },
    { "standard, 3 % noise", "zoneGencive", "5f6006d00f29e47d2e2d" },
    { "no gum", "blurred", "f61147ad8fea8eed06b9" },
    { "no gum", "coefficient map", "7780ade53a4479ff0d80" },
    { "no gum", "colour correction", "1e82ae73c8824e9bde3b" },
    { "no gum", "contour", "671b74b59cdad4b087a2/883/12/57/200" },
    { "no gum", "edges", "904ef3be290d21ce328a" },
    { "no gum", "gum distance", "7780ade53a4479ff0d80" },
    { "no gum", "gum distance, one decode", "7780ade53a4479ff0d80" },
    { "no gum", "gum vector", "d3399b7262fb56cb9ed0" },
    { "no gum", "image gum vector", "da39a3ee5e6b4b0d3255" },
    { "no gum", "image gum vector, one decode", "da39a3ee5e6b4b0d3255" },
    { "no gum", "intensity map 3", "cec6224874d5a1576d96" },
    { "no gum", "intensity map 3, normalised planes given", "cec6224874d5a1576d96" },
    { "no gum", "intensity map 4", "fd13cb68c5a222926b08" },
    { "no gum", "intensity map 4, normalised planes given", "fd13cb68c5a222926b08" },
    { "no gum", "lab", "92ded2c42f3a340d6627" },
    { "no gum", "maskDent", "2d4d734831aff37468a7" },
    { "no gum", "picture", "e891e54142d047c56c43" },
    { "no gum", "planes", "13f76e6261bbf34cb78b" },
    { "no gum", "planes, one decode", "13f76e6261bbf34cb78b" },
    { "no gum", "raw coefficient map", "7780ade53a4479ff0d80" },
    { "no gum", "raw planes", "3710791401c9a265cb8d" },
    { "no gum", "raw planes, one decode", "3710791401c9a265cb8d" },
    { "no gum", "smoothed plane 0", "e99ad359d96674f99ebd" },
    { "no gum", "snake distance", "5352aaf78e60048d85d4/200/260" },
    { "no gum", "snake distance 300 x 250", "b6a3be33a51d9871fc30/220/249" },
    { "no gum", "standard map 3", "352163650733a27d298a" },
    { "no gum", "standard map 4", "c4d6fce986afe91a4e80" },
    { "no gum", "zoneDetourage", "974621da49ee46259970" },
    { "no gum", "zoneGencive", "74a8a24cb54ea65712c4" },
    { "older capture", "blurred", "6d3566237382cfaa03ee" },
    { "older capture", "coefficient map", "be6d27f6eb31fc4efdda" },
    { "older capture", "colour correction", "7fb9b3fcc35d5c502433" },
    { "older capture", "contour", "cb93daf3047ca27357e5/901/12/57/118" },
    { "older capture", "edges", "8f8e95b2efee52b44f7b" },
    { "older capture", "gum distance", "a414d0a3e4529b4a8f53" },
    { "older capture", "gum distance, one decode", "a414d0a3e4529b4a8f53" },
    { "older capture", "gum vector", "a9b294b24b00e8a85159" },
    { "older capture", "image gum vector", "a9b294b24b00e8a85159" },
    { "older capture", "image gum vector, one decode", "a9b294b24b00e8a85159" },
    { "older capture", "intensity map 3", "8c2b16dd35066c6affb6" },
    { "older capture", "intensity map 4", "da3046f8a57ae6746c9c" },
    { "older capture", "lab", "0183af0aaa76c119d54d" },
    { "older capture", "maskDent", "29aae4faaedfb0e1da2e" },
    { "older capture", "picture", "6ae2c0c1841d710cdaf3" },
    { "older capture", "planes", "c7a514082003c128dced" },
    { "older capture", "planes, one decode", "c7a514082003c128dced" },
    { "older capture", "raw coefficient map", "be6d27f6eb31fc4efdda" },
    { "older capture", "raw planes", "c7a514082003c128dced" },
    { "older capture", "raw planes, one decode", "c7a514082003c128dced" },
    { "older capture", "smoothed plane 0", "eb19c9f7e3f6e995fd68" },
    { "older capture", "snake distance", "a86d6817bd229a290821/200/247" },
    { "older capture", "snake distance 300 x 250", "39893f06ccfae8a82c57/208/247" },
    { "older capture", "standard map 3", "5a8be6024a7f5afb3c88" },
    { "older capture", "standard map 4", "c5f5145156f85fc97a3a" },
    { "older capture", "zoneDetourage", "bd3ab1f004bd82238764" },
    { "older capture", "zoneGencive", "e5a2a3ba02d91bb8c53a" },
};

} // namespace

// Two tests guard the table from both sides: sameOutputs fails when a recorded output is missing
// or different, everyMapRecorded when an output has no recorded row. The other two check
// arithmetic of the preprocessing against plain formulas, so they need no recorded values.
class TestChainDigest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the test functions. With the variable set it only prints, and the
    // comparison still runs afterwards against the table as compiled. The rows come out sorted by
    // output name, as std::map iterates, which keeps a new recording easy to compare with the old
    // one.
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("KV_PRINT_CHAIN_DIGESTS"))
            return;
        for (const SceneInfo& s : Scenes)
            for (const auto& [map, d] : chainOf(s.scene))
                printf("    { \"%s\", \"%s\", \"%s\" },\n", s.name, map.constData(), d.constData());
    }

    void sameOutputs_data()
    {
        QTest::addColumn<int>("scene");
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<QByteArray>("expected");
        for (const Expected& e : ExpectedDigests) {
            // The recorded text is turned back into a scene by an exact name match, and a data row
            // is added only when one is found.
            for (const SceneInfo& s : Scenes)
                if (qstrcmp(s.name, e.scene) == 0)
                    QTest::addRow("%s: %s", e.scene, e.map)
                        << int(s.scene) << QByteArray(e.map) << QByteArray(e.digest);
        }
    }

    void sameOutputs()
    {
        QFETCH(int, scene);
        QFETCH(QByteArray, map);
        QFETCH(QByteArray, expected);
        // The first row of a scene pays for the whole chain; the following ones are lookups in the
        // cache.
        const auto& maps = chainOf(Scene(scene));
        const auto it = maps.find(map);
        // Must come before the comparison, which dereferences the iterator. The message is the
        // name of the output that runChain no longer produces.
        QVERIFY2(it != maps.end(), map.constData());
        QCOMPARE(it->second, expected);
    }

    // The multiply-and-shift division gives the truncated quotient for every numerator of its
    // range, checked around each multiple of the divisor and at the ends.
    void invariantDivisorMatchesDivision_data()
    {
        // bits gives the range of numerators, 0 up to 2^bits - 1. For the correction tested below,
        // 26 bits are enough: a channel is at most 255000, and 255000 * 255 = 65025000 lies under
        // 67108864.
        QTest::addColumn<quint32>("divisor");
        QTest::addColumn<int>("bits");
        QTest::newRow("1") << 1u << 26;
        QTest::newRow("3") << 3u << 26;
        QTest::newRow("power of two") << 65536u << 26;
        QTest::newRow("largest corrected channel") << 255000u << 26;
        QTest::newRow("odd large") << 254999u << 26;
        QTest::newRow("31 bits") << 2147483647u << 31;
        QTest::newRow("31 bits, small divisor") << 7u << 31;
    }

    void invariantDivisorMatchesDivision()
    {
        QFETCH(quint32, divisor);
        QFETCH(int, bits);
        const preprocess::InvariantDivisor div(divisor, bits);
        // One past the largest numerator, in 64 bits so that products of k and the divisor cannot
        // wrap before they are compared with it.
        const quint64 end = quint64(1) << bits;
        auto check = [&](quint64 n) {
            // k * divisor + 1 can fall on or past the end of the range for the last multiple. Such
            // a numerator is outside what the divisor was built for and counts as passed.
            if (n >= end)
                return true;
            return div(quint32(n)) == quint32(n / divisor);
        };
        QVERIFY(check(0) && check(end - 1) && check(end - 2));
        // Keeps the number of multiples moderate. With divisor 3 and 26 bits there are 22369621
        // multiples and the step is 5461, so about 4096 are tried; with 255000 there are only 263,
        // the step is 1 and each is tried.
        const quint64 step = std::max<quint64>(1, end / divisor / 4096);
        // The quotient changes exactly at a multiple, so a rounding error shows first there or
        // just before it. k starts at 1, so k * divisor - 1 cannot go below 0.
        for (quint64 k = 1; k * divisor < end; k += step)
            QVERIFY2(check(k * divisor - 1) && check(k * divisor) && check(k * divisor + 1),
                qPrintable(QString::number(k * divisor)));
    }

    // The colour correction, four pixels at a time with the rest one by one, gives what its
    // formula gives, on random pictures whose width is not a multiple of four.
    void colourCorrectionMatchesItsFormula_data()
    {
        // 400 is a multiple of four; 403 leaves three pixels and 401 one for the single-pixel
        // path, and a width of 3 never reaches the path of four. top is the largest random channel
        // value.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        QTest::newRow("capture size") << 400 << 400 << 255;
        QTest::newRow("three left over") << 403 << 9 << 255;
        QTest::newRow("narrower than four") << 3 << 5 << 255;
        QTest::newRow("dim") << 401 << 7 << 40;
    }

    void colourCorrectionMatchesItsFormula()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, top);
        QImage picture(width, height, QImage::Format_RGB32);
        quint32 seed = 12345;
        auto next = [&seed, top] {
            // A fixed seed gives the same number sequence on each run. The upper half of the state
            // is used, its low bits being the least random, and the remainder keeps the value
            // between 0 and top.
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % quint32(top + 1));
        };
        // The compiler may evaluate the three next() calls in any order, so channels can be
        // swapped between builds. This does not matter, as the expected picture is computed from
        // the finished one.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixel(x, y, qRgb(next(), next(), next()));
        // A saturated pixel now and then, so that both clamps are reached.
        picture.setPixel(0, 0, qRgb(255, 0, 0));
        // Pure green gives 1150 * 255 + 3860 = 297110 for the green channel, cut to 255000, and
        // 4160 - 460 * 255 = -113140 for the red one, raised to 0.
        picture.setPixel(width - 1, height - 1, qRgb(0, 255, 0));

        // The reference formula in 64-bit integers, each channel limited to 0 to 255000. A grey of
        // (100, 100, 100) gives 112160, 91860 and 96070.
        auto correct = [](QRgb p, qint64* c) {
            const qint64 r = qRed(p), g = qGreen(p), b = qBlue(p);
            c[0] = std::clamp<qint64>(1500 * r - 460 * g + 40 * b + 4160, 0, 255000);
            c[1] = std::clamp<qint64>(1150 * g - 190 * r - 80 * b + 3860, 0, 255000);
            c[2] = std::clamp<qint64>(2300 * b - 150 * r - 1220 * g + 3070, 0, 255000);
        };
        // A first pass finds the largest corrected value over all pixels and all three channels,
        // since the scaling depends on the whole picture. With 255000 as the largest, the grey
        // above becomes (112, 91, 96), the division truncating.
        qint64 largest = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                qint64 c[3];
                correct(picture.pixel(x, y), c);
                largest = std::max({ largest, c[0], c[1], c[2] });
            }
        // Guards the divisions below: a picture whose corrected channels were all 0 would divide
        // by zero.
        QVERIFY(largest > 0);
        QImage expected = picture.copy();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                qint64 c[3];
                correct(picture.pixel(x, y), c);
                expected.setPixel(
                    x, y, qRgb(int(c[0] * 255 / largest), int(c[1] * 255 / largest), int(c[2] * 255 / largest)));
            }
        // Works in place, so the expected picture has to be complete before this call overwrites
        // its input.
        preprocess::ApplyCCM(&picture);
        QCOMPARE(picture, expected);
    }

    // Every output of every capture has its recorded digest.
    void everyMapRecorded()
    {
        // The reverse of sameOutputs: it starts from what the chain produces. An output added to
        // runChain fails here until its digest is recorded for each scene that has it.
        for (const SceneInfo& s : Scenes)
            for (const auto& entry : chainOf(s.scene)) {
                bool found = false;
                for (const Expected& e : ExpectedDigests)
                    found = found || (qstrcmp(e.scene, s.name) == 0 && entry.first == e.map);
                // Names the scene and the output, which is just what the missing table row needs.
                QVERIFY2(found, qPrintable(QStringLiteral("%1: %2").arg(s.name, entry.first)));
            }
    }
};

QTEST_MAIN(TestChainDigest)
#include "tst_chaindigest.moc"
