#pragma once

#include <QtGlobal>

// Side of every capture picture, mask and map (400 x 400, indexed [x][y]).
constexpr int ContourPictureSide = 400;
// Most pixels a tooth contour holds.
constexpr int ContourPointLimit = 2000;
// Size of the stored form typeContour: four header words and 2000 (x, y) pairs.
constexpr int ContourFormSize = 8 + 4 * ContourPointLimit;

struct SnakePoint {
    quint16 x = 0;
    quint16 y = 0;
};

inline bool operator==(const SnakePoint& a, const SnakePoint& b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const SnakePoint& a, const SnakePoint& b)
{
    return !(a == b);
}

// A tooth contour: a closed chain of pixels in [x][y] picture coordinates.
// Entries from count on are not in use. Copied by value.
struct resultSnake {
    SnakePoint points[ContourPointLimit];
    quint16 count = 0; // pixels in use, 0..2000
    quint16 seedCount = 0; // control points right after seeding
    quint16 controlCount = 0; // control points at the end of the search
    quint16 iterationCount = 0; // greedy iterations that moved a point

    // Appends a pixel; refused (false) once the record is full.
    bool append(quint16 x, quint16 y)
    {
        if (count >= ContourPointLimit)
            return false;
        points[count].x = x;
        points[count].y = y;
        ++count;
        return true;
    }
};

bool operator==(const resultSnake& a, const resultSnake& b);
inline bool operator!=(const resultSnake& a, const resultSnake& b)
{
    return !(a == b);
}
