// The archive copy a ship or a finish writes first: the order's pages and the
// patient's photos painted into a PDF take seconds, so they are painted on
// the pool from a copy of the case's print data while the window answers.

#include "editor/ui/fiche.h"

#include "core/threadpool.h"
#include "dispatch/ui/printer.h"

#include <QDebug>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace
{
// The painting has no deadline of its own: it is local work that ends.
constexpr int PaintedWithinMs = 10 * 60 * 1000;
constexpr int TickMs = 100;
} // namespace

bool fiche::writeArchiveAnswering()
{
    const OpenFrames::Scope frame(mFrames);
    // Read here: the print data reads the case and the window's state. The
    // zone maps are drawn by the analysis on the pool.
    auto data = std::make_shared<OrderPrintData>(orderPrintData(false));
    QFuture<void> drawn
        = QtConcurrent::run(QThreadPool::globalInstance(), [data, draw = zoneMapsPainter()] { draw(*data); });
    bool abandoned = false;
    kvWaitAnswering(nullptr, drawn, PaintedWithinMs, TickMs, nullptr, &abandoned);
    if (abandoned) {
        // The drawing reads this editor's analysis object: short local work,
        // ended before the editor may go.
        drawn.waitForFinished();
        return false;
    }
    // From here the task holds copies only.
    const QFuture<QString> written = QtConcurrent::run(QThreadPool::globalInstance(), [data] {
        // A printer of the task's own: the window's stays with the window.
        printer documents;
        return documents.Archive(*data);
    });
    kvWaitAnswering(nullptr, written, PaintedWithinMs, TickMs, nullptr, &abandoned);
    if (!written.isFinished()) {
        qDebug() << "fiche : archive of case" << data->idFiche << "left to its task, the program closes";
        return !abandoned;
    }
    if (written.result().isEmpty())
        qWarning() << "fiche : archive of case" << data->idFiche << "not written";
    emit buildArchiveListe(QString());
    return true;
}
