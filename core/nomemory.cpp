#include "core/nomemory.h"

#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
std::atomic<KvAbnormalEndHook> abnormalEndHook { nullptr };
std::atomic<bool> ending { false };

void writeStderr(const char* text) noexcept
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    Q_UNUSED(written)
}

// The exit status of an abnormal end: the one of a program that met an
// internal software error (EX_SOFTWARE).
constexpr int AbnormalEndStatus = 70;
} // namespace

void kvSetAbnormalEndHook(KvAbnormalEndHook hook) noexcept
{
    abnormalEndHook.store(hook);
}

void kvRunAbnormalEndHook() noexcept
{
    if (const KvAbnormalEndHook hook = abnormalEndHook.load())
        hook();
}

void kvEndAbnormally(const char* where, const char* what) noexcept
{
    // One line, whatever the threads that meet the same end meanwhile: the
    // others wait for the process to go.
    if (ending.exchange(true)) {
        for (;;)
            ::pause();
    }
    // No allocation here: the line is written piece by piece.
    writeStderr(what);
    writeStderr(" in ");
    writeStderr(where);
    writeStderr(": the program ends now\n");
    kvRunAbnormalEndHook();
    ::_exit(AbnormalEndStatus);
}

void kvEndForCurrentException(const char* where) noexcept
{
    const char* what = "Uncaught exception";
    try {
        throw;
    } catch (const std::bad_alloc&) {
        what = "No memory";
    } catch (...) {
    }
    kvEndAbnormally(where, what);
}

void kvNoteNoMemory(const char* where) noexcept
{
    // Written piece by piece, without allocating: Qt's formatting could
    // itself meet no memory.
    writeStderr("No memory in ");
    writeStderr(where);
    writeStderr(": it is given up, the program goes on\n");
}

bool kvAddressSpaceAvailable(qint64 size) noexcept
{
    if (size < 0 || quint64(size) > quint64(std::numeric_limits<size_t>::max() / 2))
        return false;
    // The system is asked for the address space itself: a limit on it
    // refuses here, as it would refuse the allocation. Mapped rather than
    // allocated, so that no allocator (the sanitizer's neither) takes a
    // refusal for a fault of its own.
    const size_t length = size_t(size) + 1;
    void* probe = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    ::munmap(probe, length);
    return true;
}

bool kvMemoryAvailable(qint64 size, const char* what) noexcept
{
    if (kvAddressSpaceAvailable(size))
        return true;
    kvNoteNoMemory(what);
    return false;
}

bool kvReserveChecked(QByteArray* into, qint64 size, const char* what) noexcept
{
    if (size > qint64(std::numeric_limits<int>::max()) - 64 || !kvMemoryAvailable(size, what))
        return false;
    return kvRunOrEnd(what, [&] {
        into->resize(int(size));
        return true;
    });
}
