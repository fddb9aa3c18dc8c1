#pragma once

#include <QString>

// Controls whose behaviour comes with a later part of the program stay
// disabled; the editor says so in the log once per process for each feature:
// "fiche : not in this build yet: <feature>". Returns whether this call wrote
// the line. Thread-safe.
bool logPendingFeatureOnce(const QString& feature);
