#pragma once

#include "core/roadpulse.h"
#include "core/threadpool.h"
#include "store/sql_tools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

// The one way a window's road reaches the cloud. Its cloud work runs on the
// network pool (the cloud check first, then the work, on one pool thread with
// connections of its own) while the GUI thread runs events: the windows
// answer and the bar moves with the road's text. Meanwhile:
// - the road takes no second start: a second run of the same road returns
//   Busy at once (a second click, a timer, a nested loop);
// - the road has a deadline on the cloud's silence, not on the length of its
//   work: every statement answered and every block of a picture sent or
//   received restarts it (KvRoad::beat and its kin, core/roadpulse.h), and the
//   bar shows the bytes and steps done. Past a silence that long the window is
//   given back and the cloud is marked silent (every road then takes its
//   offline road at once until a check answers), unless the silence was an
//   upload's bytes not leaving this computer: that road ends LinkTooSlow and
//   the cloud is not marked;
// - a close of the program ends the wait at once (abandonAll): the pool task
//   is not waited for;
// - a road given up (its deadline, a close) asks its work to stop: the work
//   starts no step that the cloud keeps after that (KvRoad::beginKeptStep),
//   so what the window tells ("not done") is true; where such a step was
//   already under way, mayHaveLanded says so and the window tells it.
// The work never touches widgets, nor the GUI thread's "local" or "cloud"
// connections: StatementRunner and the SQL_tools methods give it task
// connections of its own, whose time-outs also mark the cloud silent.
class CloudRoad
{
    Q_DECLARE_TR_FUNCTIONS(CloudRoad)

public:
    enum class Outcome {
        Done, // the cloud answered and the work ran to its end
        Offline, // the cloud did not answer the check: the work did not run
        TimedOut, // the cloud was silent past the deadline or a statement timed out: the cloud is marked silent
        Busy, // the same road was already running: nothing started
        Abandoned, // the program is closing: the wait ended, the work left running
        // An upload's bytes stopped leaving this computer for the deadline:
        // this computer's link cannot carry them. The cloud is not marked
        // silent; the upload is aborted.
        LinkTooSlow
    };

    struct Options {
        // The bar's text while the road waits.
        QString barText;
        // The longest silence taken: from the start of the wait, the check
        // included, and again from each answer or block moved.
        int deadlineMs = DefaultDeadlineMs;
        // The check asked first, on the same pool thread (the web test
        // beside it for the roads that also take it).
        SQL_tools::CloudCheck check = SQL_tools::CloudCheck::DatabaseOnly;
        // Whether the bar is shown (a road started behind the person's back
        // may wait without it).
        bool showBar = true;
    };

    static constexpr int DefaultDeadlineMs = 15000;
    // The deadline of the roads that take the default one: DefaultDeadlineMs
    // unless shortened (tests); 0 or less puts the default back. Any thread.
    static int defaultDeadlineMs() { return s_defaultDeadlineMs.load(); }
    static void setDefaultDeadlineMs(int ms) { s_defaultDeadlineMs.store(ms > 0 ? ms : DefaultDeadlineMs); }

    template <typename T> struct Result {
        Outcome outcome = Outcome::Offline;
        T value {};
        // The work's result when it ran to its end (Done, and TimedOut by a
        // statement's time-out), else T's default.
        // Given up (TimedOut, Abandoned) while a step that the cloud keeps
        // was under way or done: it may have landed. The work itself goes on
        // to the end of that step's unit, never to a new one.
        bool mayHaveLanded = false;
        // Ran to its end, one of its statements timed out once its kept step
        // had begun: that statement may still land (a held table frees it
        // later), whatever the value says of it.
        bool timedOutInKeptStep = false;
        // Whether what the road's kept step changed is not known: the window
        // says it may have landed.
        bool uncertain() const { return mayHaveLanded || timedOutInKeptStep; }
        // The work ran to its end (Done, or TimedOut by one of its own
        // statements): value is its result, and tells what it did, whatever
        // one of its later statements did.
        bool ran = false;
        // With the web test: whether the web answered it (false: this
        // computer's internet link is down, not only the cloud).
        bool webAnswered = true;
        bool done() const { return outcome == Outcome::Done; }
    };

    // Runs work() -> T on the network pool after the cloud check, waits with
    // events while the work keeps moving, at most options.deadlineMs of
    // silence. GUI thread.
    template <typename Fn>
    static auto run(SQL_tools* tools, const QString& road, Fn&& work, const Options& options = {})
        -> Result<std::invoke_result_t<std::decay_t<Fn>>>;

    // Whether the road (or any road) waits now. GUI thread.
    static bool isRunning(const QString& road);
    static bool anyRunning();
    // Ends every road's wait now: each returns Abandoned; their pool tasks
    // are left to end on their own time-outs. Called by the program's close.
    static void abandonAll();

    // What the person is told of a road that did not get done: the cause,
    // notDone (a whole clause: "les préférences n'ont pas été envoyées au
    // cloud") and when it is tried again (retry; by default at the next
    // refresh). Empty for Done, Busy and Abandoned, which tell nothing.
    static QString failureText(Outcome outcome, const QString& notDone, const QString& retry = QString());

    // What the person is told of a road given up while a step that the cloud
    // keeps was under way (mayHaveLanded): what may have happened (a whole
    // clause: "la commande a peut-être été acceptée") and how it is checked
    // (empty: at the next refresh).
    static QString mayHaveLandedText(const QString& mayHaveHappened, const QString& check);

    // The bar's text for a road's text and what its work moved so far, and
    // what it waits for once all is sent.
    static QString progressText(const QString& text, const KvRoadPulse& pulse);
    // A size as the bar shows it: in megabytes, in kilobytes below a tenth
    // of a megabyte.
    static QString sizeText(qint64 bytes);

private:
    inline static std::atomic_int s_defaultDeadlineMs { DefaultDeadlineMs };

    // Bookkeeping of the waits, on the GUI thread.
    static bool enter(const QString& road);
    static void leave(const QString& road);
    static Outcome wait(SQL_tools* tools, const QString& road, const QFuture<int>& stage, KvRoadPulse* pulse,
        const Options& options);
};

template <typename Fn>
auto CloudRoad::run(SQL_tools* tools, const QString& road, Fn&& work, const Options& options)
    -> Result<std::invoke_result_t<std::decay_t<Fn>>>
{
    using T = std::invoke_result_t<std::decay_t<Fn>>;
    static_assert(!std::is_void_v<T>, "a road's work returns what the window needs of it");
    Result<T> result;
    if (!tools) {
        result.outcome = Outcome::Offline;
        return result;
    }
    if (!enter(road)) {
        result.outcome = Outcome::Busy;
        return result;
    }
    // The task's state outlives the wait: a road given up leaves its task
    // running, which writes into this shared block only.
    struct Shared {
        T value {};
        std::atomic_bool webAnswered { true };
    };
    auto shared = std::make_shared<Shared>();
    auto pulse = std::make_shared<KvRoadPulse>();
    const SQL_tools::CloudCheck check = options.check;
    // stage: 0 the check did not answer, 1 the work ran, 2 the work ran and
    // one of its cloud statements timed out (what it did may be partial).
    QFuture<int> stage
        = kvPoolRun("a cloud road's work", kvNetworkPool(), [tools, check, shared, pulse, work = std::forward<Fn>(work)]() mutable {
              const KvRoad::Scope scope(pulse);
              const SQL_tools::CheckAnswer checked = tools->checkCloudParts(check);
              shared->webAnswered = checked.webAnswered;
              if (!checked.answered())
                  return 0;
              // Given up during the check: no work is started.
              if (pulse->stopRequested())
                  return 0;
              pulse->beat();
              const quint64 before = SQL_tools::cloudTimeoutsOnThisThread();
              shared->value = work();
              return SQL_tools::cloudTimeoutsOnThisThread() == before ? 1 : 2;
          });
    result.outcome = wait(tools, road, stage, pulse.get(), options);
    result.webAnswered = shared->webAnswered;
    // A work that ran to its end gives its value, also when one of its
    // statements timed out (TimedOut): what it did is in it.
    if (stage.isFinished() && stage.result() != 0) {
        result.value = std::move(shared->value);
        result.ran = result.outcome == Outcome::Done || result.outcome == Outcome::TimedOut;
        result.timedOutInKeptStep = stage.result() == 2 && pulse->keptStepBegun();
    } else if (result.outcome == Outcome::TimedOut || result.outcome == Outcome::Abandoned
        || result.outcome == Outcome::LinkTooSlow)
        result.mayHaveLanded = pulse->keptStepBegun();
    leave(road);
    return result;
}
