#pragma once

#include "analysis/resultsnake.h"

#include <QByteArray>
#include <QList>
#include <QPoint>

#include <memory>
#include <vector>

// Operations on tooth contours and 400 x 400 masks (tables of 400 row
// pointers, indexed [x][y], allocated by the caller). `image` offers them as
// slots; they touch nothing but their arguments.
namespace contour
{

// A 400 x 400 table owning its rows, handed to the routines as quint8**.
class MaskTable
{
public:
    explicit MaskTable(quint8 fill = 0);
    quint8** rows() { return m_rows.data(); }
    quint8& at(int x, int y) { return m_rows[size_t(x)][y]; }
    quint8 at(int x, int y) const { return m_rows[size_t(x)][y]; }
    void fill(quint8 value);
    int countOf(quint8 value) const;

private:
    std::vector<std::unique_ptr<quint8[]>> m_storage;
    std::vector<quint8*> m_rows;
};

// Result of remplissage when the fill could not be completed.
constexpr int FillFailed = -1;
// Most seeds the flood fill keeps pending at once.
constexpr int FillPendingLimit = 39999;

// Automatic contour search of a capture on its outline mask (the search of
// the capture pipeline and the comparison). Waits for any other search.
resultSnake detectBorder(quint8** mask);

// The 8008-byte stored form typeContour: big-endian words seedCount,
// controlCount, iterationCount, count, then x and y of all 2000 entries.
QByteArray serializeResultSnake(const resultSnake& snake);

// Reads a stored form. The form comes from case files and cloud rows, so it is
// read defensively: a short form reads as far as it goes (zeros after), the
// count is capped at 2000 and pixels in use that lie outside the picture are
// dropped; bytes past 8008 are ignored. A form shorter than 8008 bytes that
// holds all the pixels it declares (such as a 3068-byte form of 765 pixels) is
// sound. Answers false (and logs) when the form cannot hold its own count
// (header cut, count past 2000 or past the form's end) or holds pixels off the
// picture; *out then holds what could be read.
bool unserializeResultSnake(resultSnake* out, const QByteArray& typeContour);

// Scan-line flood fill (4-neighbour, spans along y) of the oldColor region that
// holds (seedX, seedY). Answers 0, or FillFailed when more than 39999 seeds
// would be pending or seedX is off the picture; the picture is then partly filled.
int remplissage(quint8** picture, ushort seedX, ushort seedY, uchar newColor, uchar oldColor);

// Tooth mask of a contour: 255 on the contour and on the region around its
// barycentre, 0 elsewhere. When that region reaches the picture's edge (the
// barycentre of a bent contour lies outside it), the regions the contour
// encloses are filled instead. False (mask all 0) when the contour has 5
// pixels or fewer or the fill failed.
bool getSnakeMask(quint8** returnpicture, const resultSnake& snake);

// The contour shrunk toward its barycentre by the factor value (1.5 gives two
// thirds of each distance), duplicates removed. Only points and count are set.
resultSnake reduceResultSnake(const resultSnake& snake, float value);

// Border pixels of a mask: pixels at 255 (the outer frame counting as 0) with a
// 4-neighbour that is not, for x and y in 1..398.
QList<QPoint> getSnakePoints(quint8** mask);

// Whether a pixel of the 400 x 400 picture's outer frame holds value.
bool frameHolds(quint8** mask, quint8 value);

constexpr ushort SnakePointNotFound = 65535;

// Index of the first contour pixel on column x = XorY (haut: y < pivot, bas:
// y >= pivot) or row y = XorY (gauche: x < pivot, droite: x >= pivot), the
// searches tried in that order; SnakePointNotFound when none matches.
ushort findSnakePoint(ushort XorY, uint pivot, bool haut, bool bas, bool gauche, bool droite, const resultSnake& snake);

} // namespace contour
