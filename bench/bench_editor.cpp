// Times opening a stored case in the case editor up to all its maps (the
// editor built, the row loaded, the capture-to-maps steps run on the pool while
// the window waits as the main window does), phase by phase, beside the
// analysis chain alone on the same stored capture in the same run. Wall-clock
// medians, since the editor's wait is part of what a user sees.
//
//   editor [runs]     (default 11 runs per capture)

#include "bench/analysischain.h"
#include "bench/benchcase.h"
#include "core/config.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "resources/resources.h"
#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

using namespace benchchain;

namespace
{

// Takes its own copy, so sorting leaves the caller's order alone, and turns nanoseconds into
// milliseconds. An even count averages the two middle values: 1, 2, 4 and 9 ms give (2 + 4) / 2 =
// 3 ms. The vector must not be empty, as v[n / 2 - 1] would then be out of range.
double medianMs(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return (n % 2 ? double(v[n / 2]) : (v[n / 2 - 1] + v[n / 2]) / 2.0) / 1e6;
}

// Ties the two forms of one capture together: the editor loads the database row id, while the
// analysis chain alone runs on stored. An id of 0 means that no row was written.
struct Case {
    QString name;
    synth::ToothScene scene;
    uint id = 0;
    StoredCapture stored;
};

} // namespace

int main(int argc, char** argv)
{
    const auto app = benchcase::startApplication(argc, argv);
    const int runs = benchcase::runsArgument(argc, argv, 11);
    QTextStream out(stdout);

    // Declared before the database object and the editors, so the folder is removed only after
    // they are destroyed.
    QTemporaryDir guides;
    if (!benchcase::startWithGuides(guides, out))
        return 1;

    std::vector<Case> cases(2);
    cases[0].name = QStringLiteral("intensity capture");
    cases[0].scene = synth::sceneFor(synth::Variant::Standard);
    cases[1].name = QStringLiteral("older capture");
    cases[1].scene = synth::sceneFor(synth::Variant::Standard);
    // The flag and the guide change together, since both scenes start from the same standard
    // variant and the guide is built for one kind of capture.
    cases[1].scene.isIntensity = false;
    cases[1].scene.guide = synth::vitaClassicalGuide(false);

    SQL_tools sql;
    for (Case& c : cases) {
        const synth::Capture capture = synth::makeToothCapture(c.scene);
        c.id = benchcase::storeCase(sql, capture, 1, 2411, 0);
        c.stored = store(c.name, c.scene);
        if (!c.id) {
            out << "could not store the case\n";
            return 1;
        }
    }

    out << "Opening a stored case in the editor, " << runs << " runs per capture, wall-clock medians in ms\n";
    for (const Case& c : cases) {
        std::vector<qint64> build, load, pipeline, whole, chainAlone;
        // The guide is prepared once per capture, outside both clocks, so the baseline holds only
        // runOnce.
        shade_guide guide = guideFor(c.stored.isIntensity);
        float m[7][6];
        // Copies 7 x 6 floats, so alpha must hold at least that many bytes.
        std::memcpy(m, c.stored.alpha.constData(), sizeof m);
        guide.applyAlphaMatrix(m, c.stored.isIntensity);
        image im;
        Buffers buffers;
        Timings ignored;
        // Makes runs + 1 passes: with 11 runs there are 12, and pass 0 is thrown away below.
        for (int r = 0; r <= runs; ++r) {
            QElapsedTimer clock;
            clock.start();
            auto editor = std::make_unique<fiche>(&sql, nullptr, nullptr, nullptr, nullptr);
            // The clock is never restarted, so each reading is cumulative and the phases are
            // differences. Readings of 40, 55 and 300 ms give construction 40, loading 15,
            // processing 245 and whole opening 300.
            const qint64 built = clock.nsecsElapsed();
            editor->loadingStartFiche();
            const bool loaded = editor->loadFiche(c.id);
            const qint64 afterLoad = clock.nsecsElapsed();
            // The task refers to the editor through the local pointer, so the loop below must see
            // it finished before the editor is reset or the function returns. This is why a failed
            // load is reported only after the wait.
            auto task = QtConcurrent::run([&editor] { editor->processCapture(); });
            while (!task.isFinished()) {
                editor->loadingIncFiche(1);
                // The finish is noticed only between sleeps, so the processing phase can include
                // around 10 ms of waiting after the work is done.
                QThread::msleep(10);
            }
            editor->loadingStopFiche();
            const qint64 done = clock.nsecsElapsed();
            // An empty contour counts as a failed opening even when the row was loaded.
            if (!loaded || editor->document().mResultSnake.count == 0) {
                out << "the case did not open\n";
                return 1;
            }
            // Destroyed after the last reading and before the chain's clock starts, so teardown is
            // in neither figure.
            editor.reset();

            QElapsedTimer chainClock;
            chainClock.start();
            runOnce(im, guide, c.stored, buffers, ignored);
            const qint64 chain = chainClock.nsecsElapsed();
            if (r == 0)
                continue; // warm-up
            build.push_back(built);
            load.push_back(afterLoad - built);
            pipeline.push_back(done - afterLoad);
            whole.push_back(done);
            chainAlone.push_back(chain);
        }
        out << "\n" << c.name << "\n";
        out << QStringLiteral("  %1 %2\n").arg(QStringLiteral("construction"), -36).arg(medianMs(build), 8, 'f', 2);
        out << QStringLiteral("  %1 %2\n").arg(QStringLiteral("loadFiche"), -36).arg(medianMs(load), 8, 'f', 2);
        out << QStringLiteral("  %1 %2\n")
                   .arg(QStringLiteral("processCapture with the wait"), -36)
                   .arg(medianMs(pipeline), 8, 'f', 2);
        out << QStringLiteral("  %1 %2\n").arg(QStringLiteral("whole opening"), -36).arg(medianMs(whole), 8, 'f', 2);
        out << QStringLiteral("  %1 %2\n")
                   .arg(QStringLiteral("analysis chain alone (baseline)"), -36)
                   .arg(medianMs(chainAlone), 8, 'f', 2);
        // A ratio of two medians, not the median of the ratios of single runs.
        out << QStringLiteral("  opening / chain: %1\n").arg(medianMs(whole) / medianMs(chainAlone), 0, 'f', 2);
    }
    return 0;
}
