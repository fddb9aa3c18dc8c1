#include "store/cloudroad.h"

#include "core/progress.h"

#include <QDebug>

namespace
{
// Roads waiting now. GUI thread only.
QSet<QString>& runningRoads()
{
    static QSet<QString> roads;
    return roads;
}

constexpr int BarTickMs = 100;
} // namespace

bool CloudRoad::enter(const QString& road)
{
    if (runningRoads().contains(road)) {
        qDebug().noquote() << "Cloud : road" << road << "already running, second start refused";
        return false;
    }
    runningRoads().insert(road);
    return true;
}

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
    SQL_tools* tools, const QString& road, const QFuture<int>& stage, const Options& options)
{
    KvProgress* bar = tools->progress();
    if (options.showBar) {
        // The text first: the bar's start runs events, and shows it at once.
        const QString text = options.barText.isEmpty() ? tr("Connexion au cloud…") : options.barText;
        emit bar->loadingText(text);
        emit bar->loadingStart();
        emit bar->loadingText(text);
    }
    QElapsedTimer clock;
    clock.start();
    bool abandoned = false;
    kvWaitAnswering(options.showBar ? bar : nullptr, stage, options.deadlineMs, BarTickMs, nullptr, &abandoned);
    if (options.showBar)
        emit bar->loadingStop();
    if (abandoned && !stage.isFinished()) {
        qDebug().noquote() << "Cloud : road" << road << "given up, the program closes";
        return Outcome::Abandoned;
    }
    if (!stage.isFinished()) {
        qWarning().noquote() << "Cloud : road" << road << "not ended within" << options.deadlineMs
                             << "ms, the cloud is taken as silent";
        SQL_tools::noteCloudTimeout();
        return Outcome::TimedOut;
    }
    switch (stage.result()) {
    case 0:
        qDebug().noquote() << "Cloud : road" << road << "offline, the cloud did not answer the check";
        return Outcome::Offline;
    case 2:
        qWarning().noquote() << "Cloud : road" << road << "cut by a cloud time-out after" << clock.elapsed() << "ms";
        return Outcome::TimedOut;
    default:
        return Outcome::Done;
    }
}

QString CloudRoad::failureText(Outcome outcome, const QString& notDone, const QString& retry)
{
    if (outcome != Outcome::Offline && outcome != Outcome::TimedOut)
        return QString();
    const QString when = retry.isEmpty() ? tr("Il sera de nouveau essayé à la prochaine actualisation.") : retry;
    const QString cause = outcome == Outcome::Offline ? tr("Le cloud n'a pas pu être joint")
                                                      : tr("Le cloud n'a pas répondu à temps");
    return tr("%1 : %2. %3").arg(cause, notDone, when);
}
