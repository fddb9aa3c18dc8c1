// Linked into every test program (kv_add_tests): a test still running after
// KV_HANG_WATCH_S seconds is taken as hung. Every thread's stack is printed
// on stderr (gdb attached to the process, bounded by KV_HANG_WATCH_GDB_S,
// 60 s by default), then the program aborts, before ctest's own time-out
// would end it without a word about where it waited. Without the variable,
// as when a test program is run by hand, nothing watches.
//
// Plain POSIX only, from a thread started before main: it works whatever the
// test's threads hold (Qt's locks, the allocator's, the logger's).
#include "tests/support/hangwatch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
void say(const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= size_t(n);
    }
}

double secondsFrom(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text ? value : fallback;
}

// Runs gdb on this process, its output on stderr; killed when it outlasts
// its bound. False when gdb could not be started.
bool printEveryStack(double boundSeconds)
{
    // Where the system lets only a parent trace its children (Yama), this
    // process lets its debugger in.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(::getpid());
    const char* argv[] = { "gdb", "-nx", "-q", "-batch", "-p", pid.c_str(), "-ex", "set pagination off", "-ex",
        "set print frame-arguments scalars", "-ex", "thread apply all bt", nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t gdb = 0;
    const int failed = posix_spawnp(&gdb, "gdb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        say(std::string("Hang watch: gdb could not be started: ") + std::strerror(failed) + "\n");
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(boundSeconds);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(gdb, &status, WNOHANG);
        if (done == gdb || (done < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= until) {
            say("Hang watch: gdb outlasted its bound, ended\n");
            ::kill(gdb, SIGKILL);
            ::waitpid(gdb, &status, 0);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

[[noreturn]] void endHung(const std::string& what, double afterSeconds, double gdbSeconds)
{
    char line[300];
    std::snprintf(line, sizeof line,
        "\nHang watch: %s still runs after %.0f s, taken as hung; every thread's stack follows, then the "
        "test aborts\n",
        what.c_str(), afterSeconds);
    say(line);
    printEveryStack(gdbSeconds);
    say("Hang watch: aborting\n");
    std::abort();
}

void watch(double afterSeconds, double gdbSeconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(afterSeconds);
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_until(until);
    endHung("the test", afterSeconds, gdbSeconds);
}

struct HangWatch {
    HangWatch()
    {
        const double after = secondsFrom("KV_HANG_WATCH_S", 0);
        if (after <= 0)
            return;
        const double gdbBound = secondsFrom("KV_HANG_WATCH_GDB_S", 60);
        try {
            std::thread(watch, after, gdbBound).detach();
        } catch (...) {
            say("Hang watch: no thread to watch this test\n");
        }
    }
};

const HangWatch hangWatch;
} // namespace

struct HangWatch::Bound::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};

HangWatch::Bound::Bound(double seconds, const char* what)
    : m_state(new State)
{
    State* state = m_state;
    const std::string name(what);
    const double gdbBound = secondsFrom("KV_HANG_WATCH_GDB_S", 60);
    state->thread = std::thread([state, seconds, name, gdbBound] {
        std::unique_lock<std::mutex> lock(state->mutex);
        if (!state->ended.wait_for(lock, std::chrono::duration<double>(seconds), [state] { return state->done; }))
            endHung(name, seconds, gdbBound);
    });
}

HangWatch::Bound::~Bound()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->done = true;
    }
    m_state->ended.notify_all();
    m_state->thread.join();
    delete m_state;
}
