// USB capture benchmark: building and compressing one capture as the USB import
// does (unpack the seven packed pictures, interleave the six planes, check the
// spectral block, qCompress level 9 of both pictures), beside the floor of
// compressing the same two arrays alone at level 9, measured in the same run.
// Prints medians and their ratio.

#include "devices/usb_capture.h"
#include "tools/synthetic/synthetic.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

constexpr int Runs = 15;

double median(const std::function<bool()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run()) {
            std::fprintf(stderr, "run failed\n");
            return -1;
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    synth::ToothScene scene = synth::sceneFor(synth::Variant::Standard);
    scene.noisePercent = 3; // so that the pictures compress like real captures
    const synth::Capture capture = synth::makeToothCapture(scene);
    const QVector<QByteArray> packed = synth::packedPictures(capture);

    const double build = median([&] {
        const UsbCapture::Built built = UsbCapture::build(packed);
        const QByteArray photo = qCompress(built.photoDent, 9);
        const QByteArray carte = qCompress(built.carteDent, 9);
        return built.lambdasOk && !photo.isEmpty() && !carte.isEmpty();
    });
    const double floor = median([&] {
        const QByteArray photo = qCompress(capture.photo_dent, 9);
        const QByteArray carte = qCompress(capture.carte_dent, 9);
        return !photo.isEmpty() && !carte.isEmpty();
    });
    std::printf("build and compress one capture: %.1f ms (median of %d)\n", build, Runs);
    std::printf("compress the two arrays alone:  %.1f ms (median of %d)\n", floor, Runs);
    std::printf("ratio: %.3f (aim: 1.2 at most)\n", floor > 0 ? build / floor : 0.0);
    return build > 0 && floor > 0 ? 0 : 1;
}
