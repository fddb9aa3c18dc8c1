/*
 * Gives its callers a replaceable source of time: DeviceClock::current() returns the installed
 * virtual clock, or a shared real one when none is installed.
 */
#include "devices/usb_clock.h"

#include <QElapsedTimer>
#include <QThread>

namespace
{

class RealDeviceClock : public DeviceClock
{
public:
    RealDeviceClock() { timer.start(); }
    qint64 nowMs() override { return timer.elapsed(); }
    void sleepMs(int ms) override
    {
        if (ms > 0)
            QThread::msleep(ulong(ms));
    }

private:
    QElapsedTimer timer;
};

DeviceClock* installedClock = nullptr;

} // namespace

DeviceClock::~DeviceClock() = default;

DeviceClock* DeviceClock::current()
{
    static RealDeviceClock real;
    return installedClock ? installedClock : &real;
}

VirtualDeviceClock::VirtualDeviceClock()
    : previous(installedClock)
{
    installedClock = this;
}

VirtualDeviceClock::~VirtualDeviceClock()
{
    // Puts back the clock found at construction, so nested clocks must be destroyed in reverse
    // order.
    installedClock = previous;
}

void VirtualDeviceClock::sleepMs(int ms)
{
    if (ms > 0)
        now += ms;
}
