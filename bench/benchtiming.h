#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// Timing helpers of the benchmarks that measure a call beside its bare baseline.
namespace benchtiming
{

inline double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs the measured call and its bare baseline alternately, so that a busy moment of the
// machine weighs on both alike; returns both medians in ms.
inline std::pair<double, double> medianPairMs(
    const std::function<void()>& measured, const std::function<void()>& bare, int runs, int warmups = 3)
{
    for (int i = 0; i < warmups; ++i) {
        measured();
        bare();
    }
    std::vector<double> a;
    std::vector<double> b;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        measured();
        a.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        bare();
        b.push_back(timer.nsecsElapsed() / 1e6);
    }
    return { median(a), median(b) };
}

} // namespace benchtiming
