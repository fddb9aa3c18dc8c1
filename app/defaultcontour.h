#pragma once

#include <QByteArray>

// The contour stored for a case whose last opening never ended (the program
// stopped while it computed or showed the case): a closed tooth outline of 641
// points starting and ending at (203, 93) inside x 117-282, y 93-317, followed
// by 124 points past the count, in the stored big-endian form (3068 bytes).
QByteArray defaultContour();
