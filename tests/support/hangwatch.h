#pragma once

// The hang watch of every test program (hangwatch.cpp): the whole test is
// watched from its start when ctest gives it a bound (KV_HANG_WATCH_S).
namespace HangWatch
{

// A step of a test watched on its own, from here to the end of the scope:
// still running after `seconds`, every thread's stack is printed and the
// test aborts, naming `what`.
class Bound
{
public:
    Bound(double seconds, const char* what);
    ~Bound();
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

private:
    struct State;
    State* m_state;
};

} // namespace HangWatch
