#pragma once

#include <QMetaObject>
#include <QThread>

#include <functional>
#include <type_traits>
#include <utility>

class MobileAppServer;

// The phone link on a thread of its own: the discovery's answers, the
// connections and every byte of their transfers are served there, so the
// window's thread neither waits for them nor holds them up. Its signals reach
// receivers on other threads queued. When no thread can be had, the link is
// served on the thread that made it, and the log says so once.
//
// The link's thread never waits for the window's; the link's stop and its
// end wait for the link's thread within a bound (CallBoundMs, and the
// store's own bounds at the end): a link that does not answer by then is
// left to the process's end with a line, never waited for.
class MobileLinkThread
{
public:
    MobileLinkThread();
    ~MobileLinkThread();
    MobileLinkThread(const MobileLinkThread&) = delete;
    MobileLinkThread& operator=(const MobileLinkThread&) = delete;

    // Whether a link of this process was left running by its end (its
    // thread or its store did not end within the bounds): the process then
    // ends without running its static destructors under it.
    static bool anyLeftRunning();

    // For connections; its state is read and changed through call().
    MobileAppServer* server() const { return mServer; }
    bool hasOwnThread() const { return mThread != nullptr; }

    // How long the link's thread takes at most to run a call of the stop,
    // unless it does not answer.
    static constexpr int CallBoundMs = 5000;

    // Runs fn where the link is served and waits for it; what fn returns.
    // For the start and tests: the stop and the end wait within bounds.
    template <typename Fn> auto call(Fn&& fn) -> std::invoke_result_t<Fn>
    {
        using R = std::invoke_result_t<Fn>;
        if (!mThread || QThread::currentThread() == mThread) {
            return fn();
        } else if constexpr (std::is_void_v<R>) {
            runThere([&fn] { fn(); });
        } else {
            R result {};
            runThere([&fn, &result] { result = fn(); });
            return result;
        }
    }

    // Answers the phones' discovery with this name and takes their sets.
    // False when the transfer port cannot be had (another program holds
    // it): the discovery then stays closed too, inviting no phone.
    bool start(const QString& serverName);
    // The port the phones send their sets to.
    quint16 transferPort();
    // The ports closed, within CallBoundMs: false when the link's thread
    // did not answer by then (it closes them when it does).
    bool stop();

    // Tests: whether the next link's thread may be started (a thread the
    // system would refuse).
    static void setThreadStartCheck(std::function<bool()> check);

private:
    void runThere(const std::function<void()>& fn);
    // Runs fn where the link is served and waits for it within waitMs; false
    // when it did not end by then. fn holds copies only: it may run after.
    bool runThereWithin(std::function<void()> fn, int waitMs);

    QThread* mThread = nullptr;
    // An object of the link's thread, where calls are run.
    QObject* mContext = nullptr;
    MobileAppServer* mServer = nullptr;
};
