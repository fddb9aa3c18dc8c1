/*
 * Converts an FDI tooth number to the universal scale from its quadrant and position digits.
 */
#include "order/toothnumbering.h"

int fdiToUniversal(int fdi)
{
    const int quadrant = fdi / 10;
    const int tooth = fdi % 10;
    // Without this test 20 would give 8, the number of tooth 11.
    if (tooth < 1 || tooth > 8)
        return 0;
    switch (quadrant) {
    case 1: // 18 ... 11 -> 1 ... 8
        return 9 - tooth;
    case 2: // 21 ... 28 -> 9 ... 16
        return 8 + tooth;
    case 3: // 38 ... 31 -> 17 ... 24
        return 25 - tooth;
    case 4: // 41 ... 48 -> 25 ... 32
        return 24 + tooth;
    default:
        return 0;
    }
}
