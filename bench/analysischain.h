#pragma once

// The case editor's capture-to-maps chain run step by step on stored
// synthetic captures, with its timing helpers and the baseline of inflating
// and copying a stored capture. Shared by the analysis and editor benchmarks.

#include "analysis/contour.h"
#include "analysis/image.h"
#include "analysis/preprocess.h"
#include "analysis/resultsnake.h"
#include "tools/synthetic/synthetic.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace benchchain
{

struct StoredCapture {
    QString name;
    QByteArray photo; // as the case row holds them: compressed
    QByteArray carte;
    QByteArray alpha;
    bool isIntensity = true;
};

inline StoredCapture store(const QString& name, const synth::ToothScene& scene)
{
    const synth::Capture cap = synth::makeToothCapture(scene);
    return { name, qCompress(cap.photo_dent), qCompress(cap.carte_dent), cap.matrice_calibration.left(AlphaMatrixBytes),
        cap.isIntensityLambdas };
}

// Everything the chain fills, allocated once as the case editor does.
struct Buffers {
    CaptureTable<quint8> zoneDetourage, zoneGencive, maskDent;
    preprocess::LabTable lab;
    LambdaPlanes lambdas, rawLambdas;
    CaptureTable<int> carteCoef, rawCarteCoef; // the chain leaves the raw map alone (see step 9)
    std::vector<quint8> carteTeinte = std::vector<quint8>(size_t(CapturePixels));
    resultSnake contour;
    int vecteurGencive[6] = {};
};

class Timings
{
public:
    void add(const QString& step, qint64 ns)
    {
        if (!m_samples.count(step))
            m_order.push_back(step);
        m_samples[step].push_back(ns);
    }
    double medianMs(const QString& step) const
    {
        std::vector<qint64> v = m_samples.at(step);
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        const double median = n % 2 ? double(v[n / 2]) : (v[n / 2 - 1] + v[n / 2]) / 2.0;
        return median / 1e6;
    }
    const std::vector<QString>& steps() const { return m_order; }

private:
    std::map<QString, std::vector<qint64>> m_samples;
    std::vector<QString> m_order;
};

inline qint64 threadCpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Runs f and returns the processor time this thread spent in it, in nanoseconds: on a shared
// machine wall time also counts the other programs' turns.
template <typename F> inline qint64 timed(F&& f)
{
    const qint64 start = threadCpuNs();
    f();
    return threadCpuNs() - start;
}

inline const char* const Baseline = "baseline: inflate + copy";
inline const char* const Chain = "whole chain";

inline void runOnce(image& im, const shade_guide& guide, const StoredCapture& c, Buffers& b, Timings& t)
{
    // Baseline: inflate both stored pictures and copy them into buffers of their own.
    static std::vector<char> photoCopy(BayerPictureBytes), carteCopy(SpectralBlockBytes);
    t.add(Baseline, timed([&] {
        const QByteArray photo = qUncompress(c.photo);
        const QByteArray carte = qUncompress(c.carte);
        std::memcpy(photoCopy.data(), photo.constData(), size_t(std::min<int>(photo.size(), BayerPictureBytes)));
        std::memcpy(carteCopy.data(), carte.constData(), size_t(std::min<int>(carte.size(), SpectralBlockBytes)));
    }));

    qint64 chain = 0;
    auto step = [&](const QString& name, auto&& f) {
        const qint64 ns = timed(f);
        t.add(name, ns);
        chain += ns;
    };

    std::unique_ptr<QImage> picture;
    QImage blurred;
    step("1 decode picture (inflate, demosaic)", [&] {
        b.zoneDetourage.fill(255);
        b.zoneGencive.fill(255);
        QByteArray photo = qUncompress(c.photo);
        picture.reset(im.getPicturefromBayer(&photo));
    });
    step("2 blur", [&] {
        blurred = picture->copy();
        im.fastblur(&blurred, 3);
    });
    step("3 edges", [&] { im.deleteGradient(&blurred, b.zoneDetourage.rows(), 22); });
    step("4 Lab table", [&] { preprocess::labTableFromPicture(blurred, b.lab.get()); });
    step("5 gum and dark pixels",
        [&] { im.deleteGenciveAndDarkFromPicture(b.lab.get(), b.zoneDetourage.rows(), b.zoneGencive.rows()); });
    step("6 contour search and tooth mask", [&] {
        b.contour = contour::detectBorder(b.zoneDetourage.rows());
        if (b.contour.count > 100) {
            contour::getSnakeMask(b.maskDent.rows(), b.contour);
        } else {
            b.maskDent.fill(0);
            b.contour.count = 0;
        }
    });
    step("7 planes, gum spectrum, gum distance", [&] {
        QByteArray carte = qUncompress(c.carte);
        if (c.isIntensity)
            im.convertByteArraytoTabs(&carte, b.lambdas.list(), b.rawLambdas.list(), b.maskDent.rows(),
                b.zoneGencive.rows(), &b.contour, true);
        else
            im.convertByteArraytoTabs(
                &carte, b.lambdas.list(), b.maskDent.rows(), b.zoneGencive.rows(), &b.contour, false);
    });
    step("8 colour correction", [&] {
        QImage ccm = picture->copy();
        im.ApplyCCM(&ccm);
    });
    auto map = reinterpret_cast<quint8(*)[CaptureSide]>(b.carteTeinte.data());
    if (c.isIntensity) {
        // The raw coefficient map is left to the tools that read it (the shade-difference square).
        step("9 gum vector, coefficient map", [&] {
            computeVecteurGencive(b.vecteurGencive, &b.lambdas.list(), b.zoneGencive.rows());
            computeCarteCoef(b.maskDent.rows(), b.vecteurGencive, &b.lambdas.list(), b.carteCoef.rows());
        });
        step("10 shade map (intensity, blocks of 4)", [&] {
            im.getCarteTeinteIntensity(
                map, 4, guide, b.rawLambdas.list(), b.lambdas.list(), b.vecteurGencive, b.carteCoef.rows());
        });
    } else {
        step("10 shade map (standard, blocks of 4)", [&] { im.getCarteTeinte(map, 4, guide, b.lambdas.list()); });
    }
    t.add(Chain, chain);
}

inline shade_guide guideFor(bool normalise)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Vita_classical.shade_NORVA");
    shade_guide g;
    if (!synth::vitaClassicalGuide(normalise).write(path) || g.loadFile(path, normalise) != 1)
        return shade_guide();
    return g;
}

} // namespace benchchain
