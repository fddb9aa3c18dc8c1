#pragma once

#include <cmath>
#include <limits>

// Truncates toward zero like a cast to int, but saturates values out of the int
// range and maps NaN to 0 instead of invoking undefined behaviour.
inline int kvTruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
