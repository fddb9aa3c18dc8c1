#pragma once

#include "core/threadpool.h"
#include "editor/ui/fiche.h"

#include <QThread>

// The editor's capture-to-maps steps on the pool; the GUI thread waits for
// them, every 10 ms moving the editor's bar (which runs pending events) when
// processEvents is set.
inline void runEditorPipeline(fiche* editor, bool processEvents)
{
    constexpr int PollMs = 10;
    auto task = kvPoolRun("the capture's processing", [editor] { editor->processCapture(); });
    while (!task.isFinished()) {
        if (processEvents)
            editor->loadingIncFiche(1);
        QThread::msleep(PollMs);
    }
}
