/*
 * Selects the device backend through one file-wide pointer that scopes swap and restore.
 */
#include "devices/d2xx.h"

#include "devices/d2xx_ftdi.h"

namespace
{
D2xxBackend* installedBackend = nullptr;
}

D2xxBackend::~D2xxBackend() = default;

D2xxBackend* D2xxBackend::current()
{
    if (installedBackend)
        return installedBackend;
    // Constructed on the first call that finds none installed.
    static FtdiD2xxBackend ftdi;
    return &ftdi;
}

ScopedD2xxBackend::ScopedD2xxBackend(D2xxBackend* backend)
    : previous(installedBackend)
{
    installedBackend = backend;
}

ScopedD2xxBackend::~ScopedD2xxBackend()
{
    // Nested scopes must end in reverse order.
    installedBackend = previous;
}
