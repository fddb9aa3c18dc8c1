/*
 * Searches, stores, fills, shrinks and queries tooth contours, using tables of Side row pointers
 * indexed [x][y]. A contour found by detectBorder becomes a mask in getSnakeMask, which paints its
 * pixels, floods from their barycentre with remplissage and turns to fillEnclosed when that flood
 * reaches the frame; getSnakePoints goes the other way, from mask to border pixels. Only
 * detectBorder touches shared state, the snake engine's, and it does so under SnakeLock. In a
 * resultSnake only the first count entries are in use, so the routines that walk them cap count at
 * ContourPointLimit first.
 */
#include "analysis/contour.h"

#include "analysis/snake.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Compares the unused entries past count as well, so two records with the same pixels in use still
// differ when their leftovers differ.
bool operator==(const resultSnake& a, const resultSnake& b)
{
    if (a.count != b.count || a.seedCount != b.seedCount || a.controlCount != b.controlCount
        || a.iterationCount != b.iterationCount)
        return false;
    for (int i = 0; i < ContourPointLimit; ++i)
        if (a.points[i] != b.points[i])
            return false;
    return true;
}

namespace contour
{

namespace
{

constexpr int Side = ContourPictureSide;

bool onPicture(int x, int y)
{
    return x >= 0 && y >= 0 && x < Side && y < Side;
}

void putWord(char* out, int offset, quint16 v)
{
    // High byte first: 765 is 0x02FD and goes out as 0x02, 0xFD, the order in which
    // unserializeResultSnake puts words together again.
    out[offset] = char(v >> 8);
    out[offset + 1] = char(v & 0xff);
}

} // namespace

MaskTable::MaskTable(quint8 fill)
{
    // One allocation per row, like the program's tables, so a row overrun is caught by tools.
    for (int x = 0; x < Side; ++x) {
        m_storage.emplace_back(new quint8[Side]);
        // m_storage owns the rows and m_rows repeats their addresses, because the contour routines
        // take a plain quint8**. Growth of m_storage moves the owners, not the rows, so the
        // addresses stay valid.
        m_rows.push_back(m_storage.back().get());
    }
    // new quint8[] leaves the bytes unset, hence this fill. The parameter hides the method of the
    // same name, so this-> is required.
    this->fill(fill);
}

void MaskTable::fill(quint8 value)
{
    for (quint8* row : m_rows)
        std::fill(row, row + Side, value);
}

int MaskTable::countOf(quint8 value) const
{
    int n = 0;
    for (const quint8* row : m_rows)
        n += int(std::count(row, row + Side, value));
    return n;
}

resultSnake detectBorder(quint8** mask)
{
    // Held until runSnake has returned: the state that resetSnake hands out belongs to the engine
    // and is shared with the other searches.
    SnakeLock lock;
    snakeState& s = resetSnake(lock);
    s.iterationLimit = 200;
    s.continuityWeight = 100;
    s.curvatureWeight = 110;
    s.distanceWeight = 200;
    s.edgeWeight = 200;
    fillSnakeImage(s, mask, false);
    return runSnake(lock, 5);
}

QByteArray serializeResultSnake(const resultSnake& snake)
{
    QByteArray form(ContourFormSize, '\0');
    char* out = form.data();
    putWord(out, 0, snake.seedCount);
    putWord(out, 2, snake.controlCount);
    putWord(out, 4, snake.iterationCount);
    putWord(out, 6, snake.count);
    // Every entry is written whatever count says, which gives the form its fixed size: entry k
    // starts at byte 8 + 4k, and the last one, k = 1999, ends at byte 8007.
    for (int k = 0; k < ContourPointLimit; ++k) {
        putWord(out, 8 + 4 * k, snake.points[k].x);
        putWord(out, 10 + 4 * k, snake.points[k].y);
    }
    return form;
}

bool unserializeResultSnake(resultSnake* out, const QByteArray& typeContour)
{
    if (!out)
        return false;
    const int size = typeContour.size();
    // Reading past the end yields 0 instead of failing, so the loops below need no length checks.
    // The uchar step keeps bytes above 127 from turning negative.
    const auto byteAt
        = [&](int offset) -> quint16 { return offset < size ? quint16(uchar(typeContour.at(offset))) : quint16(0); };
    const auto word = [&](int offset) -> quint16 { return quint16(byteAt(offset) << 8 | byteAt(offset + 1)); };

    // Built aside and copied to *out in one go at the end, damaged or not.
    resultSnake r;
    r.seedCount = word(0);
    r.controlCount = word(2);
    r.iterationCount = word(4);
    const int declared = word(6);
    // A declared count of 5000 is read as 2000 here, but the uncapped value is kept for the
    // soundness test at the end.
    const int inUse = qMin(declared, ContourPointLimit);

    int kept = 0;
    int dropped = 0;
    // Pixels in use are packed toward the front: if entry 1 of 3 is off the picture, entry 2 moves
    // to index 1 and count becomes 2. An entry missing from a short form reads as (0, 0), which
    // lies on the picture, so it is kept and not counted as dropped; only the length test reveals
    // it.
    for (int k = 0; k < ContourPointLimit; ++k) {
        const quint16 x = word(8 + 4 * k);
        const quint16 y = word(10 + 4 * k);
        const bool inside = onPicture(x, y);
        if (k < inUse) {
            if (inside) {
                r.points[kept].x = x;
                r.points[kept].y = y;
                ++kept;
            } else {
                ++dropped;
            }
        } else if (inside) {
            // Unused entries are kept in place so that a sound form round-trips whole.
            r.points[k].x = x;
            r.points[k].y = y;
        }
    }
    r.count = quint16(kept);
    *out = r;

    // Older and built-in forms stop after their last pixel in use (the rest
    // reads as zeros); a form is damaged only when it cannot hold the pixels
    // it declares, or holds pixels off the picture.
    const bool holdsItsCount = declared <= ContourPointLimit && size >= 8 + 4 * declared;
    // A 3068-byte form declaring 765 pixels needs 8 + 4 * 765 = 3068 bytes and passes; declaring
    // 766 it would need 3072 and fail. An empty form declares 0 but lacks the 8 header bytes, so
    // it fails too.
    const bool sound = holdsItsCount && dropped == 0;
    if (!sound)
        qWarning() << "Stored contour damaged:" << size << "bytes, count" << declared << "," << dropped
                   << "pixels off the picture dropped," << kept << "pixels kept";
    return sound;
}

int remplissage(quint8** picture, ushort seedX, ushort seedY, uchar newColor, uchar oldColor)
{
    if (seedX >= Side) {
        qWarning() << "Flood fill seed off the picture:" << seedX;
        return FillFailed;
    }
    // The fill recognises finished pixels by their no longer being oldColor. With equal colours
    // neighbouring rows would keep seeding each other.
    if (newColor == oldColor)
        return 0; // nothing would change

    std::vector<std::pair<ushort, ushort>> pending;
    pending.reserve(1024);
    pending.emplace_back(seedX, seedY);
    bool overflow = false;
    const auto push = [&](int x, int y) {
        // Checked before adding, so the stack never passes the limit. The flag ends both loops
        // below, leaving the pixels painted so far in place.
        if (int(pending.size()) >= FillPendingLimit) {
            overflow = true;
            return;
        }
        pending.emplace_back(ushort(x), ushort(y));
    };

    // Each seed stands for a whole run of oldColor along y: walk back to its start, then paint
    // forward while looking at the rows on both sides. Several seeds may lead to one run; the
    // later ones find it already painted.
    while (!pending.empty() && !overflow) {
        const int x = pending.back().first;
        int y = pending.back().second;
        pending.pop_back();
        // seedY is not checked on entry, so this test is what keeps picture[x][y] from being read
        // past the end of the row.
        if (y < Side) {
            while (y >= 0 && picture[x][y] == oldColor)
                --y;
            ++y;
        }
        if (y >= Side)
            continue;

        bool above = false; // row x - 1
        bool below = false; // row x + 1
        while (y < Side && picture[x][y] == oldColor && !overflow) {
            picture[x][y] = newColor;
            // One seed is pushed per run of the neighbouring row, not per pixel. If row x - 1
            // holds oldColor at y = 3..5 and 8, seeds go in at 3 and 8: the flag stays set through
            // 5 and clears at 6.
            if (x > 0) {
                const bool old = picture[x - 1][y] == oldColor;
                if (!above && old) {
                    push(x - 1, y);
                    above = true;
                } else if (above) {
                    above = old;
                }
            }
            if (x < Side - 1) {
                const bool old = picture[x + 1][y] == oldColor;
                if (!below && old) {
                    push(x + 1, y);
                    below = true;
                } else if (below) {
                    below = old;
                }
            }
            ++y;
        }
    }
    if (overflow) {
        qWarning() << "Flood fill stopped: more than" << FillPendingLimit << "pending seeds";
        return FillFailed;
    }
    return 0;
}

bool frameHolds(quint8** mask, quint8 value)
{
    for (int i = 0; i < Side; ++i)
        if (mask[0][i] == value || mask[Side - 1][i] == value || mask[i][0] == value || mask[i][Side - 1] == value)
            return true;
    return false;
}

namespace
{

// Must differ from 255: a contour pixel lying on the picture's edge would otherwise make
// frameHolds report a spilled fill.
constexpr quint8 ContourMark = 254; // contour pixels while filling, 255 at the end
constexpr quint8 OutsideMark = 1;

void clearMask(quint8** mask)
{
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            mask[x][y] = 0;
}

// Marks the 0-region connected to the picture's edge as outside and every
// other 0 pixel as inside.
bool fillEnclosed(quint8** mask)
{
    // Every edge pixel still 0 starts a fill, since the contour may cut the background into
    // separate parts. The fill moves only between 4-neighbours, so a contour joined by diagonal
    // steps still holds it back.
    for (int i = 0; i < Side; ++i) {
        const int edge[4][2] = { { 0, i }, { Side - 1, i }, { i, 0 }, { i, Side - 1 } };
        for (const auto& p : edge)
            if (mask[p[0]][p[1]] == 0 && remplissage(mask, ushort(p[0]), ushort(p[1]), OutsideMark, 0) != 0)
                return false;
    }
    // Contour pixels are not OutsideMark either, so they become 255 here along with the inside.
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            mask[x][y] = mask[x][y] == OutsideMark ? 0 : 255;
    return true;
}

} // namespace

bool getSnakeMask(quint8** returnpicture, const resultSnake& snake)
{
    // Cleared before any test, so the early returns also leave the mask all 0.
    clearMask(returnpicture);
    const int count = qMin<int>(snake.count, ContourPointLimit);
    if (count <= 5)
        return false;

    qint64 sumX = 0;
    qint64 sumY = 0;
    int onPictureCount = 0;
    for (int i = 0; i < count; ++i) {
        const SnakePoint& p = snake.points[i];
        if (!onPicture(p.x, p.y))
            continue; // only a hand-made record can hold one; never write off the table
        returnpicture[p.x][p.y] = ContourMark;
        sumX += p.x;
        sumY += p.y;
        ++onPictureCount;
    }
    if (onPictureCount == 0)
        return false;
    // Averages only the pixels that were painted, rounded down: x values 100, 101 and 103 give 304
    // / 3 = 101.
    const auto seedX = ushort(sumX / onPictureCount);
    const auto seedY = ushort(sumY / onPictureCount);
    bool filled = remplissage(returnpicture, seedX, seedY, 255, 0) == 0;
    // A fill kept in by the contour does not reach the frame, so 255 there means that the
    // background was taken.
    if (filled && frameHolds(returnpicture, 255)) {
        // The barycentre of a strongly bent contour lies outside it, and the fill
        // took the background: take the region the contour encloses instead.
        qWarning() << "Contour barycentre outside the contour; filling the enclosed region";
        // Undoes the spilled fill but leaves the ContourMark pixels, which fillEnclosed needs as
        // its walls.
        for (int x = 0; x < Side; ++x)
            for (int y = 0; y < Side; ++y)
                if (returnpicture[x][y] == 255)
                    returnpicture[x][y] = 0;
        filled = fillEnclosed(returnpicture);
    }
    if (!filled) {
        // A half-filled mask would pass for a tooth: leave none.
        clearMask(returnpicture);
        return false;
    }
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            if (returnpicture[x][y] == ContourMark)
                returnpicture[x][y] = 255;
    return true;
}

resultSnake reduceResultSnake(const resultSnake& snake, float value)
{
    resultSnake reduced;
    const int count = qMin<int>(snake.count, ContourPointLimit);
    if (count == 0)
        return reduced;
    // Written as a negation so that NaN, which fails every comparison, is refused as well.
    if (!(value > 0.0f) || !std::isfinite(value)) {
        qWarning() << "Contour reduction by an invalid factor" << value;
        return reduced;
    }
    qint64 sumX = 0;
    qint64 sumY = 0;
    for (int i = 0; i < count; ++i) {
        sumX += snake.points[i].x;
        sumY += snake.points[i].y;
    }
    const int mx = int(sumX / count);
    const int my = int(sumY / count);
    // With the barycentre at 100 and a factor of 1.5, 130 becomes 100 + 30 / 1.5 = 120 and 70
    // becomes 80. The conversion to int drops the fraction, so results round toward 0.
    const auto shrink = [value](int v, int m) -> int {
        const float r = v < m ? float(m) - float(m - v) / value : float(m) + float(v - m) / value;
        // A factor below 1 may reach past the picture.
        return int(qBound(0.0f, r, float(Side - 1)));
    };

    // One flag per picture cell, found at x * Side + y. The first pixel to land on a cell is kept
    // and later ones are skipped, so the contour's order survives.
    std::vector<bool> kept(size_t(Side) * Side, false);
    for (int i = 0; i < count; ++i) {
        const int x = shrink(snake.points[i].x, mx);
        const int y = shrink(snake.points[i].y, my);
        const size_t cell = size_t(x) * Side + size_t(y);
        if (kept[cell])
            continue;
        kept[cell] = true;
        reduced.append(quint16(x), quint16(y));
    }
    return reduced;
}

QList<QPoint> getSnakePoints(quint8** mask)
{
    // A mask pixel at x = 1 always counts as border, because its neighbour at x = 0 reads as
    // outside whatever it holds.
    const auto at = [mask](int x, int y) -> bool {
        if (x <= 0 || y <= 0 || x >= Side - 1 || y >= Side - 1)
            return false; // the outer frame counts as outside
        return mask[x][y] == 255;
    };
    // Filled by rising x, then rising y; neighbours in the list need not be neighbours along the
    // contour.
    QList<QPoint> border;
    for (int x = 1; x <= Side - 2; ++x)
        for (int y = 1; y <= Side - 2; ++y)
            if (at(x, y) && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1)))
                border.append(QPoint(x, y));
    return border;
}

ushort findSnakePoint(ushort XorY, uint pivot, bool haut, bool bas, bool gauche, bool droite, const resultSnake& snake)
{
    const int count = qMin<int>(snake.count, ContourPointLimit);
    // Returns the first match in stored order, which is not necessarily the one nearest to pivot.
    const auto find = [&](auto match) -> int {
        for (int i = 0; i < count; ++i)
            if (match(snake.points[i]))
                return i;
        return -1;
    };
    int found = -1;
    if (haut)
        found = find([&](const SnakePoint& p) { return p.x == XorY && p.y < pivot; });
    if (found < 0 && bas)
        found = find([&](const SnakePoint& p) { return p.x == XorY && p.y >= pivot; });
    if (found < 0 && gauche)
        found = find([&](const SnakePoint& p) { return p.y == XorY && p.x < pivot; });
    if (found < 0 && droite)
        found = find([&](const SnakePoint& p) { return p.y == XorY && p.x >= pivot; });
    // A real index stays below ContourPointLimit, so it cannot be mistaken for SnakePointNotFound.
    // With all four flags false nothing is searched and that value comes back.
    return found < 0 ? SnakePointNotFound : ushort(found);
}

} // namespace contour
