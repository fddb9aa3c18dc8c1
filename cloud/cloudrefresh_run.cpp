#include "cloud/begunsteps.h"
#include "cloud/cloudexchange.h"
#include "cloud/cloudrefresh.h"
#include "core/threadpool.h"
#include "store/sql_tools.h"

#include <QDebug>
#include <QMutex>
#include <QSqlRecord>

#include <atomic>
#include <optional>

namespace
{
const QString Road = QStringLiteral("refresh");

std::atomic<int>& stepSilence()
{
    static std::atomic<int> ms { CloudRoad::DefaultDeadlineMs };
    return ms;
}

// The refresh's cloud work runs one piece at a time in the whole program: a
// piece that its window gave up (past its deadline, at the close) still runs
// to its end, and a second refresh beside it could fetch the same case twice.
QMutex& workMutex()
{
    static QMutex mutex;
    return mutex;
}

// work() under workMutex; nothing when the piece before did not end within a
// step's deadline (this one is then given up by its window anyway).
template <typename F> auto exclusively(F& work) -> std::optional<decltype(work())>
{
    if (!workMutex().tryLock(CloudRefresh::stepSilenceMs())) {
        qWarning() << "Cloud : refresh work not run, the one before still runs";
        return std::nullopt;
    }
    std::optional<decltype(work())> result(work());
    workMutex().unlock();
    return result;
}

// Waits for future while the window answers, as the ship waits for its local
// writes; false when the program's close gave the wait up before it finished
// (*outcome then Abandoned, the work left to end on its own).
template <typename T> bool waitAnswering(const QFuture<T>& future, CloudRoad::Outcome* outcome)
{
    constexpr int SliceMs = 60 * 1000;
    constexpr int TickMs = 100;
    bool givenUp = false;
    while (!givenUp && !kvWaitAnswering(nullptr, future, SliceMs, TickMs, nullptr, &givenUp))
        qDebug() << "Cloud : the refresh still waits for a local statement";
    if (future.isFinished())
        return true;
    qDebug() << "Cloud : the close gave up the refresh's wait for a local statement";
    *outcome = CloudRoad::Outcome::Abandoned;
    return false;
}
} // namespace

CloudRefresh::CloudRefresh(SQL_tools* tools, uint idCloudSociete, uint idCloudUser, uint idUser, QObject* parent)
    : QObject(parent)
    , m_tools(tools)
    , m_company(idCloudSociete)
    , m_user(idCloudUser)
    , m_localUser(idUser)
{
}

int CloudRefresh::stepSilenceMs()
{
    return stepSilence().load();
}

void CloudRefresh::setStepSilenceMs(int ms)
{
    stepSilence().store(ms > 0 ? ms : CloudRoad::DefaultDeadlineMs);
}

template <typename F>
auto CloudRefresh::localStep(F task, CloudRoad::Outcome* outcome) -> std::optional<decltype(task())>
{
    // The pool of the waits: a task held by a table does not hold one of the
    // few threads that the program's own work waits for.
    const auto future = kvPoolRun("a refresh's local step", kvNetworkPool(), std::move(task));
    if (!waitAnswering(future, outcome))
        return std::nullopt;
    return future.result();
}

template <typename F>
auto CloudRefresh::cloudStep(const QString& text, SQL_tools::CloudCheck check, F work, CloudRoad::Outcome* outcome)
    -> std::optional<decltype(work())>
{
    CloudRoad::Options options;
    options.barText = text;
    options.check = check;
    options.deadlineMs = stepSilenceMs();
    auto result = CloudRoad::run(
        m_tools, Road, [work]() mutable { return exclusively(work); }, options);
    *outcome = result.outcome;
    if (result.done() && !result.value)
        *outcome = CloudRoad::Outcome::TimedOut;
    if (*outcome != CloudRoad::Outcome::Done)
        return std::nullopt;
    return std::move(result.value);
}

uint CloudRefresh::listCloudChanges(QList<QPair<uint, uint>>* toUpdate, QList<uint>* localNotOnCloud,
    QList<uint>* cloudNotOnLocal, QList<uint>* deletedFromCloud, CloudRoad::Outcome* outcome,
    QList<QPair<uint, uint>>* elsewhere, QList<uint>* refusedElsewhere, QString* unreadable)
{
    struct Lists {
        QList<QPair<uint, uint>> toUpdate, elsewhere;
        QList<uint> localNotOnCloud, cloudNotOnLocal, deletedFromCloud, refusedElsewhere;
        uint heldBack = 0;
        bool complete = false;
    };
    // The record of the steps begun here decides which copies the
    // comparison may let go: one that cannot be read stops the refresh
    // before anything, told as that file (never as the cloud).
    bool readable = false;
    BegunSteps::of(0, &readable);
    if (!readable) {
        const QString problem = BegunSteps::problem();
        qWarning().noquote() << "Cloud : refresh not run, the steps begun here could not be read:" << problem;
        if (outcome)
            *outcome = CloudRoad::Outcome::Offline;
        if (unreadable)
            *unreadable = problem;
        return 0;
    }
    SQL_tools* tools = m_tools;
    const uint c = m_company;
    const uint u = m_user;
    CloudRoad::Outcome got = CloudRoad::Outcome::Done;
    // The road's bar says from its start that the cloud is waited for.
    std::optional<Lists> lists = cloudStep(
        QString(), m_check,
        [tools, c, u] {
            Lists l;
            // Sends given up after their case was published are settled here,
            // before the comparison reads the cloud, so that a case such a
            // send left is seen as sent and never as this computer's alone.
            CloudExchange(tools).settleSendsUnderWay(c);
            l.heldBack = CloudExchange(tools).compareCloudFiches(c, u, &l.toUpdate, &l.localNotOnCloud,
                &l.cloudNotOnLocal, &l.deletedFromCloud, &l.complete, &l.elsewhere, &l.refusedElsewhere);
            return l;
        },
        &got);
    // A comparison abandoned without a time-out (the cloud refused a
    // connection) did not reach the cloud either.
    if (lists && !lists->complete) {
        got = CloudRoad::Outcome::Offline;
        // The record became unreadable since it was read above.
        const QString problem = BegunSteps::problem();
        if (unreadable && !problem.isEmpty())
            *unreadable = problem;
    }
    if (outcome)
        *outcome = got;
    if (got != CloudRoad::Outcome::Done) {
        qWarning() << "Cloud : refresh's comparison not done, nothing changed";
        return 0;
    }
    *toUpdate = lists->toUpdate;
    *localNotOnCloud = lists->localNotOnCloud;
    *cloudNotOnLocal = lists->cloudNotOnLocal;
    *deletedFromCloud = lists->deletedFromCloud;
    if (elsewhere)
        *elsewhere = lists->elsewhere;
    if (refusedElsewhere)
        *refusedElsewhere = lists->refusedElsewhere;
    qDebug() << "nb fiche to update from cloud :" << toUpdate->size()
             << "local fiche not on cloud :" << localNotOnCloud->size()
             << "cloud fiche not on local :" << cloudNotOnLocal->size()
             << "nbFiche deleted from cloud :" << deletedFromCloud->size();
    return lists->heldBack;
}

CloudRoad::Outcome CloudRefresh::runList(
    const QString& text, int n, const std::function<CloudRoad::Outcome(int, const QString&)>& task)
{
    if (n == 0)
        return CloudRoad::Outcome::Done;
    emit loadingStartPrincipal();
    emit setUiInactive();
    CloudRoad::Outcome outcome = CloudRoad::Outcome::Done;
    for (int i = 0; i < n && outcome == CloudRoad::Outcome::Done; ++i) {
        const QString line = text + QString::number(i + 1) + QStringLiteral(" / ") + QString::number(n);
        emit loadingTextPrincipal(line);
        outcome = task(i, line);
        emit loadingIncPrincipal(100 / n);
    }
    // Given back on every outcome: a disabled window refuses the close.
    emit loadingStopPrincipal();
    emit setUiActive();
    return outcome;
}

CloudRoad::Outcome CloudRefresh::completeBegunSteps(const QList<uint>& fichesInTransfer)
{
    using Outcome = CloudRoad::Outcome;
    const QList<uint> running = CloudExchange::transitionsRunning(m_tools);
    bool readable = false;
    const QList<BegunStep> steps = BegunSteps::of(m_user, &readable);
    if (!readable)
        qWarning() << "Cloud : the steps begun here could not be read, none completed now";
    if (steps.isEmpty())
        return Outcome::Done;
    // No case of the list is opened meanwhile: given back on every outcome,
    // since a disabled window refuses the close.
    emit setUiInactive();
    const Outcome outcome = completeEach(steps, fichesInTransfer, running);
    emit setUiActive();
    return outcome;
}

CloudRoad::Outcome CloudRefresh::completeEach(
    const QList<BegunStep>& steps, const QList<uint>& fichesInTransfer, const QList<uint>& running)
{
    using Outcome = CloudRoad::Outcome;
    using Landing = CloudExchange::Landing;
    constexpr SQL_tools::CloudCheck Later = SQL_tools::CloudCheck::DatabaseOnly;
    SQL_tools* tools = m_tools;
    for (const BegunStep& step : steps) {
        // A step still under way here ends itself.
        if (fichesInTransfer.contains(step.idFiche) || running.contains(step.idFiche))
            continue;
        const char* kind = step.kind == BegunStep::Kind::Ship ? "ship" : "finish";
        Outcome outcome = Outcome::Done;
        const std::optional<Landing> landing = cloudStep(
            QString(), Later, [tools, step] { return CloudExchange(tools).begunStepLanding(step); }, &outcome);
        if (outcome != Outcome::Done)
            return outcome;
        if (*landing == Landing::Unknown) {
            qWarning() << "Cloud :" << kind << "of case" << step.idFiche << "not settled, the cloud was not read";
            continue;
        }
        if (*landing == Landing::NotLanded) {
            qDebug() << "Cloud :" << kind << "of case" << step.idFiche << "did not land, its record goes";
            BegunSteps::end(step.idFiche);
            continue;
        }
        // Landed: the cloud side made whole, then the archive once, then the copy.
        const std::optional<bool> onCloud = cloudStep(
            QString(), Later, [tools, step] { return CloudExchange(tools).completeBegunStepOnCloud(step); }, &outcome);
        if (outcome != Outcome::Done)
            return outcome;
        if (!*onCloud)
            continue;
        const std::optional<int> seen
            = localStep([tools, step] { return CloudExchange(tools).begunStepCopy(step); }, &outcome);
        if (!seen)
            return outcome;
        const int copy = *seen;
        if (copy < 0) {
            qWarning() << "Cloud : case" << step.idFiche << "not read, its" << kind << "completed later";
            continue;
        }
        if (copy > 0 && !step.archived) {
            // The archive states the delivery date the ship wrote on the cloud.
            if (step.kind == BegunStep::Kind::Ship && step.deliver.isValid()) {
                const QDate deliver = step.deliver.date();
                const uint idFiche = step.idFiche;
                const std::optional<bool> dated = localStep(
                    [tools, idFiche, deliver] { return tools->setFicheDateDeliver(idFiche, deliver); }, &outcome);
                if (!dated)
                    return outcome;
                if (!*dated) {
                    qWarning() << "Cloud : delivery date of case" << step.idFiche << "not written, its" << kind
                               << "completed later";
                    continue;
                }
            }
            bool written = false;
            emit m_tools->archiveFiche(step.idFiche, &written);
            if (!written) {
                qWarning() << "Cloud : archive of case" << step.idFiche << "not written, its" << kind
                           << "completed later";
                continue;
            }
            if (!BegunSteps::markArchived(step.idFiche))
                qWarning() << "Cloud : the archive of case" << step.idFiche << "is not noted in its step's record";
        }
        if (copy > 0) {
            const std::optional<bool> deleted
                = localStep([tools, step] { return CloudExchange(tools).deleteBegunStepCopy(step); }, &outcome);
            if (!deleted)
                return outcome;
            if (!*deleted) {
                qWarning() << "Cloud : case" << step.idFiche << "not deleted, its" << kind << "completed later";
                continue;
            }
        }
        BegunSteps::end(step.idFiche);
        qDebug() << "Cloud :" << kind << "of case" << step.idFiche << "that landed after its road completed";
    }
    return Outcome::Done;
}

uint CloudRefresh::refreshFromCloud(const QList<uint>& fichesInTransfer, uint* leftOut)
{
    const CloudRefreshReport report = run(fichesInTransfer);
    if (leftOut)
        *leftOut = report.leftOut;
    return report.heldBack;
}

CloudRefreshReport CloudRefresh::run(const QList<uint>& fichesInTransfer)
{
    using Outcome = CloudRoad::Outcome;
    constexpr SQL_tools::CloudCheck Later = SQL_tools::CloudCheck::DatabaseOnly;
    CloudRefreshReport report;
    QList<QPair<uint, uint>> toUpdate, elsewhere;
    QList<uint> localNotOnCloud, cloudNotOnLocal, deletedFromCloud, refusedElsewhere;
    report.heldBack = listCloudChanges(&toUpdate, &localNotOnCloud, &cloudNotOnLocal, &deletedFromCloud,
        &report.outcome, &elsewhere, &refusedElsewhere, &report.unreadable);
    emit setUiActive();
    if (report.outcome != Outcome::Done)
        return report;
    SQL_tools* tools = m_tools;

    // The steps this computer began whose end it did not see: each completed
    // whole, or its record dropped when its statement did not land.
    report.outcome = completeBegunSteps(fichesInTransfer);
    if (report.outcome != Outcome::Done)
        return report;

    // Each case is applied whole by a cloud step of its own (a fetched case
    // is found again by its cloud id before a second copy is made); work(i)
    // is case i's, true when its pictures were not received. The step's bar
    // tells the cases done of all and the bytes received.
    const auto applyEach = [&](const QString& text, int n, const std::function<std::function<bool()>(int)>& work) {
        return runList(text, n, [&](int i, const QString&) {
            Outcome outcome = Outcome::Done;
            const std::function<bool()> one = work(i);
            const auto counted = [one, i, n] {
                KvRoad::stepsDone(i, n);
                return one();
            };
            if (cloudStep(text.trimmed(), Later, counted, &outcome).value_or(false))
                ++report.leftOut;
            return outcome;
        });
    };
    report.outcome = applyEach(tr("Téléchargement fiche "), toUpdate.size(), [&](int i) -> std::function<bool()> {
        const QPair<uint, uint> item = toUpdate.at(i);
        return [tools, item] {
            bool noPictures = false;
            CloudExchange(tools).applyCloudFiche(item.first, item.second, &noPictures);
            return noPictures;
        };
    });
    if (report.outcome != Outcome::Done)
        return report;

    // Copies whose ship or finish was made on another computer of the
    // company: they leave, with no archive (that computer wrote it). One
    // whose transfer or step runs here is left for a later refresh.
    const QList<uint> stepsRunning = CloudExchange::transitionsRunning(tools);
    const uint user = m_user;
    const uint company = m_company;
    for (const QPair<uint, uint>& copy : qAsConst(elsewhere)) {
        if (fichesInTransfer.contains(copy.second) || stepsRunning.contains(copy.second))
            continue;
        const std::optional<bool> left = localStep(
            [=] { return CloudExchange(tools).leaveCopyMadeElsewhere(copy.first, copy.second, user, company); },
            &report.outcome);
        if (!left)
            return report;
        if (*left)
            qDebug() << "Cloud : case" << copy.second << "of cloud case" << copy.first
                     << "leaves the list, its step was made on another computer";
    }

    if (!deletedFromCloud.isEmpty()) {
        if (m_box)
            m_box(tr("Rejet de la Prothèse :"), tr("Erreur"));
        else
            qWarning() << "Rejet de la Prothèse :" << deletedFromCloud;
    }

    const uint localUser = m_localUser;
    report.outcome
        = applyEach(tr("Mise à jour fiche Cloud "), cloudNotOnLocal.size(), [&](int i) -> std::function<bool()> {
              const uint id = cloudNotOnLocal.at(i);
              return [tools, id, localUser] {
                  bool noPictures = false;
                  CloudExchange(tools).saveCloudFicheOnLocal(id, localUser, &noPictures);
                  return noPictures;
              };
          });
    if (report.outcome != Outcome::Done)
        return report;

    const int n = localNotOnCloud.size();
    for (int i = 0; i < n; ++i) {
        const uint id = localNotOnCloud.at(i);
        const std::optional<SqlRows> found
            = localStep([=] { return CloudExchange(tools).getFicheByIdCloud(id, user); }, &report.outcome);
        if (!found)
            return report;
        const SqlRows& rows = *found;
        const uint k = rows.isEmpty() ? 0u : rows.first().value(0).toUInt();
        if (fichesInTransfer.contains(k))
            break; // the rest waits for a later refresh
        if (rows.isEmpty()) {
            // Nobody here sent or accepted it: only the company's received,
            // still unaccepted copy can be there, archived by its own id.
            // Asked from the pool, the archive is served by this thread's
            // events while it waits for the delete.
            const std::optional<QFuture<bool>> archived = localStep(
                [=] {
                    const uint copy = CloudExchange(tools).getUnacceptedCopy(id, company);
                    return copy != 0 ? tools->archiveAndDeleteFiche(id, 0, copy) : QFuture<bool>();
                },
                &report.outcome);
            if (!archived || !waitAnswering(*archived, &report.outcome))
                return report;
            continue;
        }
        const QSqlRecord row = rows.first();
        emit reloadFiche(k);
        Rejection rejection;
        rejection.idFiche = k;
        rejection.nomSociete2 = row.value(1).toString();
        rejection.nom = row.value(2).toString();
        rejection.prenom = row.value(3).toString();
        rejection.reasonTakenElsewhere = refusedElsewhere.contains(id);
        rejection.noteRealisation = rejection.reasonTakenElsewhere ? QString() : row.value(7).toString();
        if (m_rejection)
            m_rejection(rejection);
        emit disableFiche(k);
        emit loadingStartPrincipal();
        const QString line
            = tr("Mise à jour fiche local : ") + QString::number(i + 1) + QStringLiteral(" / ") + QString::number(n);
        emit loadingTextPrincipal(line);
        // The cloud row goes first: a local copy detached while its cloud row
        // stayed would come back from the cloud as a second case.
        cloudStep(
            line, Later,
            [tools, id, user] {
                // Not begun once the step was given up: the window told it as not done.
                if (!KvRoad::beginKeptStep())
                    return false;
                CloudExchange exchange(tools);
                return exchange.deleteCloudFiche(id, user) && exchange.detachCloudFiche(id, user);
            },
            &report.outcome);
        emit loadingIncPrincipal(100 / n);
        emit loadingStopPrincipal();
        if (report.outcome == Outcome::Abandoned)
            return report;
        emit ficheCloseUpdate(k);
        if (report.outcome != Outcome::Done)
            return report;
    }
    return report;
}
