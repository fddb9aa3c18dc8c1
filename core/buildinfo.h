#pragma once

#include <QString>

// The release's commercial version number, written into the install reports.
constexpr double CommercialVersion = 1.201;

// The build's date and time as the compiler gives them: "Mar 31 2021 08:58:05".
QString kvCompileTime();
