/*
 * Keeps the GUI thread's side of a cloud road: it refuses a second start, waits in an event loop
 * and puts the outcome into words. run() calls enter, starts the pool task, then calls wait and
 * leave in that order. The task reports through the shared pulse, which wait reads at each tick
 * for the bar and the deadline; the stage number that the task returns becomes the Outcome.
 */
#include "store/cloudroad.h"

#include "core/ownevents.h"
#include "core/progress.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QStringList>
#include <QTimer>

namespace
{
// Roads waiting now. GUI thread only.
QSet<QString>& runningRoads()
{
    static QSet<QString> roads;
    return roads;
}

// The silence is checked once a tick, so a deadline of 15000 ms is noticed up to about 100 ms
// late.
constexpr int BarTickMs = 100;

} // namespace

QString CloudRoad::sizeText(qint64 bytes)
{
    constexpr double KiB = 1024.0;
    constexpr double MiB = 1024.0 * 1024.0;
    // Below a tenth of a megabyte the megabytes would read 0.0.
    if (double(bytes) < MiB / 10) {
        // One decimal is kept below ten kilobytes: 5000 bytes give "4.9 ko", 100000 give "98 ko".
        // Zero and negative sizes give "0 ko".
        const double kilobytes = double(qMax<qint64>(0, bytes)) / KiB;
        return tr("%1 ko").arg(QString::number(kilobytes, 'f', kilobytes > 0 && kilobytes < 10 ? 1 : 0));
    }
    return tr("%1 Mo").arg(QString::number(double(bytes) / MiB, 'f', 1));
}

QString CloudRoad::progressText(const QString& text, const KvRoadPulse& pulse)
{
    QStringList parts;
    if (pulse.stepsTotal() > 0)
        parts << tr("%1 sur %2").arg(pulse.stepsDone()).arg(pulse.stepsTotal());
    if (pulse.bytesExpected() > 0)
        parts << tr("%1 sur %2").arg(
            sizeText(qMin(pulse.bytesMoved(), pulse.bytesExpected())), sizeText(pulse.bytesExpected()));
    else if (pulse.bytesMoved() > 0)
        parts << sizeText(pulse.bytesMoved());
    // Everything sent, the bar full: what is left is the peer's answer.
    if (pulse.awaitingAnswer())
        parts << tr("en attente de la réponse du stockage");
    // Both texts go in with one arg call, so a "%2" inside text is not taken as a place to fill.
    // With 2 of 5 steps and nothing else to tell, "Envoi" becomes "Envoi (2 sur 5)".
    return parts.isEmpty() ? text : tr("%1 (%2)").arg(text, parts.join(QStringLiteral(", ")));
}

bool CloudRoad::enter(const QString& road)
{
    if (runningRoads().contains(road)) {
        qDebug().noquote() << "Cloud : road" << road << "already running, second start refused";
        return false;
    }
    runningRoads().insert(road);
    return true;
}

// run() calls this as soon as wait returns, even when the pool task still runs: a road given up
// can start again while its earlier task is ending.
void CloudRoad::leave(const QString& road)
{
    runningRoads().remove(road);
}

bool CloudRoad::isRunning(const QString& road)
{
    return runningRoads().contains(road);
}

bool CloudRoad::anyRunning()
{
    return !runningRoads().isEmpty();
}

void CloudRoad::abandonAll()
{
    kvAbandonWaits();
}

CloudRoad::Outcome CloudRoad::wait(
    SQL_tools* tools, const QString& road, const QFuture<int>& stage, KvRoadPulse* pulse, const Options& options)
{
    KvProgress* bar = tools->progress();
    const QString text = options.barText.isEmpty() ? tr("Connexion au cloud…") : options.barText;
    if (options.showBar) {
        // The text first: the bar's start runs events, and shows it at once.
        emit bar->loadingText(text);
        emit bar->loadingStart();
        emit bar->loadingText(text);
    }
    // DefaultDeadlineMs stands for "not chosen": after setDefaultDeadlineMs(200) a road left at
    // 15000 waits 200 ms, while one set to 5000 keeps 5000.
    const int deadlineMs = options.deadlineMs == DefaultDeadlineMs ? defaultDeadlineMs() : options.deadlineMs;
    QElapsedTimer clock;
    clock.start();
    bool abandoned = false;
    if (!stage.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<int> watcher;
        QObject::connect(&watcher, &QFutureWatcher<int>::finished, &loop, &QEventLoop::quit);
        // Each tick moves the bar, tells what moved and gives the road up
        // once the cloud has been silent for the whole deadline.
        QTimer tick;
        QString shown = text;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (pulse->silentForMs() >= deadlineMs) {
                loop.quit();
                return;
            }
            if (!options.showBar)
                return;
            const QString now = progressText(text, *pulse);
            if (now != shown) {
                shown = now;
                emit bar->loadingText(now);
            }
            // The fill is the progress that the text states; without one it
            // moves as an activity sign.
            if (const int percent = pulse->percentDone(); percent >= 0)
                emit bar->loadingSet(percent);
            else
                emit bar->loadingInc(1);
        });
        // Set after the connection to quit, so the end of the stage cannot pass unheard.
        watcher.setFuture(stage);
        tick.start(BarTickMs);
        if (!stage.isFinished()) {
            // The entry points at two locals, so it must be removed before this block ends. The
            // abandoned flag is written through that pointer; nothing in this function sets it
            // later.
            kvRunningWaits().append({ &loop, &abandoned });
            KvEvents::exec(loop);
            kvRunningWaits().removeAll({ &loop, &abandoned });
        }
    }
    if (options.showBar)
        emit bar->loadingStop();
    // run() reads keptStepBegun() after this function returns. With the stop asked first, no kept
    // step can begin after that reading and go untold.
    if (!stage.isFinished())
        pulse->requestStop();
    if (abandoned && !stage.isFinished()) {
        qDebug().noquote() << "Cloud : road" << road << "given up, the program closes";
        return Outcome::Abandoned;
    }
    // Tested before the general time-out, which marks the cloud silent for every road; a slow link
    // must not do that.
    if (!stage.isFinished() && pulse->onLink()) {
        qWarning().noquote() << "Cloud : road" << road << "sent nothing for" << deadlineMs << "ms after"
                             << clock.elapsed() << "ms, the link is too slow for its upload";
        return Outcome::LinkTooSlow;
    }
    if (!stage.isFinished()) {
        qWarning().noquote() << "Cloud : road" << road << "silent for" << deadlineMs << "ms after"
                             << clock.elapsed() << "ms, the cloud is taken as silent";
        SQL_tools::noteCloudTimeout();
        return Outcome::TimedOut;
    }
    switch (stage.result()) {
    case 0:
        qDebug().noquote() << "Cloud : road" << road << "offline, the cloud did not answer the check";
        return Outcome::Offline;
    // The statement's own time-out has already marked the cloud silent, so noteCloudTimeout() is
    // not called again.
    case 2:
        qWarning().noquote() << "Cloud : road" << road << "cut by a cloud time-out after" << clock.elapsed() << "ms";
        return Outcome::TimedOut;
    default:
        return Outcome::Done;
    }
}

QString CloudRoad::mayHaveLandedText(const QString& mayHaveHappened, const QString& check)
{
    const QString how = check.isEmpty() ? tr("Ce sera vérifié à la prochaine actualisation.") : check;
    return tr("Le cloud n'a pas répondu à temps : %1. %2").arg(mayHaveHappened, how);
}

QString CloudRoad::failureText(Outcome outcome, const QString& notDone, const QString& retry)
{
    if (outcome != Outcome::Offline && outcome != Outcome::TimedOut && outcome != Outcome::LinkTooSlow)
        return QString();
    const QString when = retry.isEmpty() ? tr("Il sera de nouveau essayé à la prochaine actualisation.") : retry;
    if (outcome == Outcome::LinkTooSlow)
        return tr("La connexion internet de cet ordinateur est trop lente pour envoyer les photos : %1. %2")
            .arg(notDone, when);
    const QString cause = outcome == Outcome::Offline ? tr("Le cloud n'a pas pu être joint")
                                                      : tr("Le cloud n'a pas répondu à temps");
    // The pattern adds the full stop after notDone but none after when, so notDone comes without
    // one and retry brings its own.
    return tr("%1 : %2. %3").arg(cause, notDone, when);
}
