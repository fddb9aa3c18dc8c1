/*
 * Maps a difference to a mark position: 8.5 gives 25.
 */
#include "compare/labgauge.h"

int labGaugePosition(float value)
{
    if (value > 25.f)
        return 75;
    if (value < -25.f)
        return -75;
    return int(value * 3.f);
}
