#pragma once

#include "analysis/resultsnake.h"

#include <QtGlobal>

// Greedy active contour (snake) that finds the outline of a tooth on a
// 400 x 400 two-valued mask.
//
// The engine keeps one process-wide working state. A search goes:
//
//     SnakeLock lock;                       // one search at a time
//     snakeState& s = resetSnake(lock);
//     ... fill s.image, s.iterationLimit and the four weights ...
//     const resultSnake r = runSnake(lock, 5);   // a copy, made under the lock
//
// The lock is held from the reset until the result has been copied out, so the
// capture pipeline (pool thread) and the retouch dialog (GUI thread) never share
// a half-built state.

constexpr int SnakeGridSide = 3;

struct snakeState {
    SnakePoint points[ContourPointLimit]; // control points, in polygon order; the polygon is closed
    quint16 count = 0; // control points in use
    quint16 limit = ContourPointLimit; // most control points
    quint16 centreX = 0;
    quint16 centreY = 0;
    quint8 image[ContourPictureSide][ContourPictureSide]; // the mask searched: 255 inside, 0 outside
    quint16 width = ContourPictureSide;
    quint16 height = ContourPictureSide;
    int edgeMap[ContourPictureSide][ContourPictureSide]; // 65535 next to a pixel of the other value
    int distanceMap[ContourPictureSide][ContourPictureSide]; // pixels to the nearest boundary pixel
    // Energies of the nine candidates of the point being moved, [dx + 1][dy + 1].
    qint64 continuityGrid[SnakeGridSide][SnakeGridSide];
    qint64 curvatureGrid[SnakeGridSide][SnakeGridSide];
    qint64 distanceGrid[SnakeGridSide][SnakeGridSide];
    qint64 edgeGrid[SnakeGridSide][SnakeGridSide];
    quint16 period = 10; // iterations between clean-ups of the automatic search
    quint16 removalDistance = 20; // a point this close to a later point is removed
    quint16 insertionDistance = 21; // a segment longer than this is split
    quint16 iterationLimit = 200;
    int continuityWeight = 0;
    int curvatureWeight = 0;
    int distanceWeight = 0;
    int edgeWeight = 0;
};

// Holding one of these owns the engine; a second holder waits. Not recursive.
class SnakeLock
{
public:
    SnakeLock();
    ~SnakeLock();
    SnakeLock(const SnakeLock&) = delete;
    SnakeLock& operator=(const SnakeLock&) = delete;
};

// Creates the shared state and result record; later calls do nothing.
// SnakeLock calls it too, so calling it at start-up only moves the allocation.
void initSnakeEngine();

// Clears the shared state for a new search and hands it to the caller to fill.
snakeState& resetSnake(const SnakeLock& lock);

// Automatic search: the centre is the mask pixel of the square 101..299
// farthest from the mask's boundary. Returns a copy of the result.
resultSnake runSnake(const SnakeLock& lock, int radiusDivisor);

// Search from a given centre (a click in the retouch dialog).
resultSnake runSnakeFromCentre(const SnakeLock& lock, int radiusDivisor, int centreX, int centreY);

// Writes a 400 x 400 mask into the state's image: 255 where the mask is
// non-zero, else 0; with clearFrame the outermost frame is 0 as well.
void fillSnakeImage(snakeState& s, quint8** mask, bool clearFrame);

// Building blocks of the searches. They work on the state and result they are
// given, so tests can run them on states of their own.
void resetSnakeState(snakeState& s, resultSnake& result);
void buildSnakeDistanceMap(snakeState& s);
void seedSnakeEllipse(snakeState& s, int radiusDivisor);
int snakeSeedCount(int radius, int insertionDistance);
qint64 snakeLengthSum(const snakeState& s);
qint64 curvatureEnergy(int sx, int sy, const SnakePoint& p, const SnakePoint& q);
void normaliseEnergyGrid(qint64 grid[SnakeGridSide][SnakeGridSide]);
bool snakeGreedyStep(snakeState& s);
void removeSnakePoint(snakeState& s, int index);
bool insertSnakePoint(snakeState& s, int index, SnakePoint p);
void pruneCloseSnakePoints(snakeState& s, int distance);
void refineLongSnakeSegments(snakeState& s, int distance);
// Draws the closed control polygon into result.points from result.count on.
// False when the result filled up and pixels were left out.
bool rasteriseSnake(const snakeState& s, resultSnake& result);
// Bresenham segment, both ends appended, pixels by increasing x (shallow) or y
// (steep). Appends from result.count; false when pixels were left out because
// the record is full.
bool rasteriseSnakeSegment(resultSnake& result, int x1, int y1, int x2, int y2);

// The whole automatic search and the search from a centre on a given state.
void runSnakeOn(snakeState& s, resultSnake& result, int radiusDivisor);
void runSnakeFromCentreOn(snakeState& s, resultSnake& result, int radiusDivisor, int centreX, int centreY);
