#include "core/nomemory.h"

#include <QtGlobal>

#include <cstring>
#include <unistd.h>

namespace
{
void noteOnStderr(const char* text) noexcept
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    Q_UNUSED(written)
}

void note(const char* what, const char* where, const char* fixed) noexcept
{
    try {
        qWarning("%s in %s: it is given up, the program goes on", what, where);
        return;
    } catch (...) {
    }
    noteOnStderr(fixed);
}
} // namespace

void kvNoteNoMemory(const char* where) noexcept
{
    note("No memory", where, "No memory in a piece of work: it is given up, the program goes on\n");
}

void kvNoteUncaught(const char* where) noexcept
{
    note("Uncaught exception", where, "Uncaught exception in a piece of work: it is given up, the program goes on\n");
}
