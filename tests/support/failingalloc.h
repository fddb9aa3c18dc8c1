#pragma once

// A replaceable operator new for one test program: compiled into that
// program alone (target_sources), it throws std::bad_alloc on demand, as the
// system's would when memory runs out. Only the allocations of the thread
// that asks fail.
//
//     FailingAlloc::failNextHere(3);   // the next three of this thread throw
namespace FailingAlloc
{
void failNextHere(int allocations);
// Allocations still to fail on this thread.
int leftHere();
// Allocations that failed on demand, all threads together.
int failedSoFar();
} // namespace FailingAlloc
