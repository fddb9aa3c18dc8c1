/*
 * Sorts 2 x 2 blocks of a blurred photo by the ratio 3 R^2 / B, and carries a finished map from
 * one tooth outline to another. The first job takes two passes, since the cut-off depends on the
 * smallest and the mean index of the whole tooth. The second mirrors the reference picture and its
 * contour alike, hands both to a mapWarper and copies the warped table back as grey. The functions
 * share no state.
 */
#include "analysis/translu.h"

#include "analysis/contour.h"
#include "analysis/preprocess.h"
#include "analysis/translu_warp.h"

#include <memory>
#include <vector>

namespace translu
{

namespace
{
constexpr int Side = 400;
constexpr int WarpStep = 20;
} // namespace

// toIntensity passes the index scaled to its threshold: an index of 450 under a threshold of 500
// gives 450 * 255 / 500 = 229, hence 195, and an index of 300 gives 153, hence 40.
int quantiseLevel(int g)
{
    if (g >= 236)
        return 255;
    if (g >= 221)
        return 195;
    if (g >= 191)
        return 160;
    if (g >= 161)
        return 80;
    if (g >= 61)
        return 40;
    return 0;
}

// With seuil 0 the cut lies two thirds of the way from minimum to mean: 300 and 600 give 500.
// Raising seuil shrinks the divisor and so raises the cut: 0.3 gives 300 + 300 * 10 / 12 = 550.
int threshold(int minimum, int mean, double seuil)
{
    return int(double(minimum) + double(mean - minimum) * 10.0 / (15.0 - 10.0 * seuil));
}

void toIntensity(double seuil, const QImage& photoDent, quint8** mask, QImage* outputTrans)
{
    if (!outputTrans || outputTrans->isNull() || !mask)
        return;
    QImage blurred = photoDent.convertToFormat(QImage::Format_RGB32);
    preprocess::fastblur(&blurred, 3);
    outputTrans->fill(Qt::white);
    if (blurred.width() < Side || blurred.height() < Side)
        return;

    // Block index v = 3 R^2 / B over 2 x 2 blocks; the sum can pass 32 bits.
    std::vector<int> index(size_t(Side / 2) * (Side / 2), 0);
    const auto at = [&index](int x, int y) -> int& { return index[size_t(x / 2) * (Side / 2) + size_t(y / 2)]; };
    qint64 sum = 0;
    int count = 0, minimum = 99999;
    for (int x = 0; x < Side - 1; x += 2) {
        for (int y = 0; y < Side - 1; y += 2) {
            if (!mask[x][y])
                continue;
            int r = 0, b = 0;
            for (int dx = 0; dx < 2; ++dx)
                for (int dy = 0; dy < 2; ++dy) {
                    const QRgb p = blurred.pixel(x + dx, y + dy);
                    r += qRed(p);
                    b += qBlue(p);
                }
            r /= 4;
            b /= 4;
            if (b == 0)
                b = 1;
            const int v = 3 * r * r / b;
            at(x, y) = v;
            sum += v;
            ++count;
            minimum = qMin(minimum, v);
        }
    }
    const int mean = count ? int(sum / count) : 0;
    const int t = threshold(minimum, mean, seuil);

    for (int x = 0; x < Side - 1; x += 2) {
        for (int y = 0; y < Side - 1; y += 2) {
            if (!mask[x][y])
                continue;
            const int v = at(x, y);
            // The cut is exclusive, so a tooth of uniform index has t equal to v and stays white.
            // Past this line t is above v, which is never negative, so the division below cannot
            // meet zero and yields 0..254.
            if (v >= t)
                continue;
            const int level = quantiseLevel(int(qint64(v) * 255 / t));
            const QRgb grey = qRgb(level, level, level);
            for (int dx = 0; dx < 2; ++dx)
                for (int dy = 0; dy < 2; ++dy)
                    outputTrans->setPixel(x + dx, y + dy, grey);
        }
    }
}

// Has to mirror exactly as orientPicture does, or the contour would no longer lie on its tooth:
// with inverse 2, x = 10 becomes 389 in a picture 400 wide.
QPoint orientPoint(const QPoint& p, int inverse)
{
    switch (inverse) {
    case 2:
        return QPoint(Side - 1 - p.x(), p.y());
    case -2:
        return QPoint(Side - 1 - p.x(), Side - 1 - p.y());
    case -1:
        return QPoint(p.x(), Side - 1 - p.y());
    default:
        return p;
    }
}

QImage orientPicture(const QImage& picture, int inverse)
{
    switch (inverse) {
    case 2:
        return picture.mirrored(true, false);
    case -2:
        return picture.mirrored(true, true);
    case -1:
        return picture.mirrored(false, true);
    default:
        return picture;
    }
}

void generateCustomTransluMap(
    QImage* source, const QImage& transluRef, const resultSnake& snake, quint8** mask2, int inverse)
{
    if (!source || source->isNull() || !mask2)
        return;
    const QList<QPoint> contourTo = contour::getSnakePoints(mask2);
    QList<QPoint> contourFrom;
    const int count = qMin<int>(snake.count, ContourPointLimit);
    for (int i = 0; i < count; ++i)
        contourFrom.append(orientPoint(QPoint(snake.points[i].x, snake.points[i].y), inverse));
    if (contourFrom.isEmpty() || contourTo.isEmpty())
        return;

    const QImage oriented = orientPicture(transluRef, inverse);
    auto map = std::make_unique<int[][Side]>(Side);
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            map[x][y] = oriented.valid(x, y) ? qRed(oriented.pixel(x, y)) : mapWarper::NoValue;

    // setPixel takes a colour here; in an 8-bit picture with a colour table it would expect an
    // index.
    if (source->depth() != 32)
        *source = source->convertToFormat(QImage::Format_RGB32);
    auto warper = std::make_unique<mapWarper>(map.get(), contourFrom, contourTo, WarpStep);
    warper->warp();
    const int w = qMin(source->width(), Side), h = qMin(source->height(), Side);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const int g = warper->resultMap[x][y] & 0xff;
            source->setPixel(x, y, qRgb(g, g, g));
        }
}

} // namespace translu
