// Times the case editor's capture-to-maps chain on synthetic captures, step by
// step, beside a baseline measured in the same run: inflating the stored
// capture and copying it, the least any analysis of a capture must do. A table
// first gives each capture's chain beside its own floor, the noisy one first.
//
//   analysis [runs]     (default 21 runs per capture)

#include "bench/analysischain.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

using namespace benchchain;

// The steps' debug lines would drown the figures.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietDebug);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 21;
    QTextStream out(stdout);

    // The capture with 3 % noise first: it inflates as a real capture does, so its chain beside
    // its floor is the figure that counts; the noiseless ones inflate unrealistically cheaply.
    std::vector<StoredCapture> captures;
    synth::ToothScene noisy = synth::sceneFor(synth::Variant::Standard);
    noisy.noisePercent = 3;
    captures.push_back(store(QStringLiteral("standard, 3 % noise"), noisy));
    captures.push_back(store(QStringLiteral("standard"), synth::sceneFor(synth::Variant::Standard)));
    captures.push_back(store(QStringLiteral("gum at the other end"), synth::sceneFor(synth::Variant::GumOtherEnd)));
    captures.push_back(store(QStringLiteral("narrow tooth"), synth::sceneFor(synth::Variant::NarrowTooth)));
    synth::ToothScene old = synth::sceneFor(synth::Variant::Standard);
    old.isIntensity = false;
    old.guide = synth::vitaClassicalGuide(false);
    captures.push_back(store(QStringLiteral("older capture (standard map)"), old));

    const shade_guide newGuide = guideFor(true);
    const shade_guide oldGuide = guideFor(false);
    if (newGuide.nbPoudres == 0 || oldGuide.nbPoudres == 0) {
        out << "could not load the synthetic shade guides\n";
        return 1;
    }

    out << "Capture-to-maps chain, " << runs << " runs per capture, medians of thread CPU time in ms\n";
    out << "(floor: inflating the capture's two stored pictures and copying them, in the same runs)\n";
    Timings all;
    std::vector<Timings> perCapture(captures.size());
    std::vector<int> contourPixels(captures.size());
    for (size_t i = 0; i < captures.size(); ++i) {
        const StoredCapture& c = captures[i];
        image im;
        shade_guide guide = c.isIntensity ? newGuide : oldGuide;
        float m[7][6];
        std::memcpy(m, c.alpha.constData(), sizeof m);
        guide.applyAlphaMatrix(m, c.isIntensity);
        Buffers buffers;
        runOnce(im, guide, c, buffers, all); // warm-up, not counted
        for (int r = 0; r < runs; ++r)
            runOnce(im, guide, c, buffers, perCapture[i]);
        for (int r = 0; r < runs; ++r)
            runOnce(im, guide, c, buffers, all);
        contourPixels[i] = buffers.contour.count;
    }

    out << "\n"
        << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("capture"), -32)
               .arg("chain", 8)
               .arg("floor", 8)
               .arg("chain / floor", 14);
    for (size_t i = 0; i < captures.size(); ++i) {
        const Timings& t = perCapture[i];
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(captures[i].name, -32)
                   .arg(t.medianMs(Chain), 8, 'f', 2)
                   .arg(t.medianMs(Baseline), 8, 'f', 2)
                   .arg(t.medianMs(Chain) / t.medianMs(Baseline), 14, 'f', 2);
    }

    for (size_t i = 0; i < captures.size(); ++i) {
        const Timings& t = perCapture[i];
        out << "\n" << captures[i].name << " (contour " << contourPixels[i] << " pixels)\n";
        for (const QString& s : t.steps())
            out << QStringLiteral("  %1 %2\n").arg(s, -42).arg(t.medianMs(s), 8, 'f', 2);
        out << QStringLiteral("  chain / baseline: %1\n").arg(t.medianMs(Chain) / t.medianMs(Baseline), 0, 'f', 2);
    }
    out << "\nAll captures\n";
    for (const QString& s : all.steps())
        if (s != Chain)
            out << QStringLiteral("  %1 %2\n").arg(s, -42).arg(all.medianMs(s), 8, 'f', 2);
    out << QStringLiteral("  %1 %2\n").arg(Chain, -42).arg(all.medianMs(Chain), 8, 'f', 2);
    out << QStringLiteral("  chain / baseline: %1\n").arg(all.medianMs(Chain) / all.medianMs(Baseline), 0, 'f', 2);
    return 0;
}
