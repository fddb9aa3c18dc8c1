#pragma once

#include <QtGlobal>

// How long a test lets a step take before it calls it hung. A test bounds a
// time only to catch a hang or a freeze: each bound is several times what the
// step takes alone on a quiet machine, so that a busy two-core machine running
// the sanitizer build meets it, and still far below what the faults took
// (a close that never ended, a call that waited out a held peer).
namespace TimeBounds
{

// A program's or a window's close, a stop, a cancelled wait: 0.4-1.4 s alone.
constexpr qint64 CloseMs = 8000;

// A call that must not wait on a held or silent peer: tens of ms alone.
constexpr qint64 PromptMs = 3000;

// The most a test relay holds each answer of a cloud that is late but
// answering: two thirds of the cloud check's read time-out (3 s), the rest
// left for the relay's own delay on a loaded machine. An answer later than
// the check's time-out is a silence, and a road then takes its offline way.
constexpr int LateAnswerMaxMs = 2000;

} // namespace TimeBounds
