// Times a translucency step of the order tab (the click's slot: translucency
// picture, preview, shown and stored) on a stored synthetic case, beside the
// analysis drawing of the preview alone on the same case in the same run.
//
//   orderpreview [runs]     (default 21)

#include "benchcase.h"
#include "benchtiming.h"

#include "analysis/image.h"
#include "core/config.h"
#include "editor/fichedocument.h"
#include "editor/ficheorder.h"
#include "editor/ui/fiche.h"
#include "order/toothorder.h"
#include "resources/resources.h"
#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstring>
#include <memory>

// Stores one case, opens it in a real editor and waits for its maps, then has medianPairMs time
// the editor's slot against a direct call to buildPreviewImage. The second takes its inputs from
// the document that the first works on, so the case must be fully processed before the copies are
// made.
int main(int argc, char** argv)
{
    const auto app = benchcase::startApplication(argc, argv);
    const int runs = benchcase::runsArgument(argc, argv, 21);
    QTextStream out(stdout);
    QTemporaryDir guides;
    if (!benchcase::startWithGuides(guides, out))
        return 1;

    SQL_tools sql;
    const synth::Capture capture = synth::makeToothCapture();
    const uint id = benchcase::storeCase(sql, capture, 0, 2111, 10);
    // The row is changed before loadFiche, so that the editor opens the case with these teeth.
    TestDbServer::execLocal(
        QStringLiteral("UPDATE fiche SET listeDents = X'0000000100000015' WHERE idFiche = %1").arg(id));

    fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
    editor.loadingStartFiche();
    if (!editor.loadFiche(id))
        return 1;
    // The pool thread works on the editor by reference while this thread only advances the loading
    // display. Nothing below may read the document until the task has finished.
    auto task = QtConcurrent::run([&editor] { editor.processCapture(); });
    while (!task.isFinished()) {
        editor.loadingIncFiche(1);
        QThread::msleep(10);
    }
    editor.loadingStopFiche();
    editor.showFiche();
    FicheDocument& doc = editor.document();

    // The analysis drawing alone, on copies made once.
    const shade_guide guide = doc.mImage->shadeGuides.value(doc.teintierIndex);
    const int factor = ToothOrder::orientationFactor(doc.referenceTooth, doc.productionTooth);
    FicheOrder::TableCopies copies(doc);
    // QImage shares its pixels until one side writes, so drawing into this copy would detach it
    // and leave the document's picture unchanged.
    QImage translucency = doc.transluPreviewImage;

    // The results come back in the order of the two callables: the slot first, then the drawing
    // alone.
    const auto [measured, baseline] = benchtiming::medianPairMs([&] { editor.setCommandePreviewTransDefaut(); },
        [&] {
            doc.mImage->buildPreviewImage(uchar(doc.productionTooth), doc.exigence, 255, guide, &copies.contour,
                copies.toothMask.rows(), copies.gum.rows(), &translucency, copies.planes.list(), copies.zones.rows(),
                copies.zoneShades.rows(), copies.shades.get(), factor, doc.isIntensityLambdas, copies.gumVector,
                copies.coefficients.rows());
        },
        runs);
    // With medians of 30 ms and 20 ms, the ratio printed is 1.5.
    out << "translucency step to the preview shown: " << measured << " ms median\n"
        << "buildPreviewImage alone: " << baseline << " ms median\n"
        << "ratio: " << measured / baseline << " (aim: within 2)\n";
    return 0;
}
