#pragma once

#include <QtGlobal>

// The clock of the USB link: its fixed waits and its read deadlines go through
// it, so that a test can run them in virtual time (VirtualDeviceClock).
class DeviceClock
{
public:
    virtual ~DeviceClock();
    // Milliseconds since an arbitrary start.
    virtual qint64 nowMs() = 0;
    // Blocks the calling thread for ms milliseconds.
    virtual void sleepMs(int ms) = 0;

    // The clock in force: a VirtualDeviceClock while one exists, else the real one.
    static DeviceClock* current();
};

// Virtual time for tests: sleeping only moves the time on. Installs itself
// for its lifetime (one at a time).
class VirtualDeviceClock : public DeviceClock
{
public:
    VirtualDeviceClock();
    ~VirtualDeviceClock() override;
    VirtualDeviceClock(const VirtualDeviceClock&) = delete;
    VirtualDeviceClock& operator=(const VirtualDeviceClock&) = delete;

    qint64 nowMs() override { return now; }
    void sleepMs(int ms) override;
    // Total time slept.
    qint64 elapsedMs() const { return now; }

private:
    qint64 now = 0;
    DeviceClock* previous;
};
