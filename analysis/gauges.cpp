/*
 * Paints gradient bars with a cursor showing where a value lies between min and max. The
 * horizontal gauges differ only in the colour segments they hand to horizontalGauge, which paints
 * gradient, centre line and cursor in that order, each over the last. The vertical
 * generationJaugeDeltaE lays out its own bands, and both kinds draw through fillRect, which does
 * the clipping.
 */
#include "analysis/gauges.h"

#include <algorithm>

namespace
{

struct Rgb {
    int r, g, b;
};

// A run of columns fading from start to end. step is the fade's length and may be one less than
// the number of columns when a width does not divide evenly; a larger gap would push the colour
// past end.
struct Segment {
    int from, to; // columns [from, to)
    Rgb start, end;
    int step;
};

QImage blankGauge(quint16 width, quint16 height)
{
    QImage im(width, height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; 0 makes them fully transparent.
    im.fill(0);
    return im;
}

// Ranges are half-open and cut to the picture, so an empty or outlying one paints nothing. Writing
// through QRgb relies on the 32-bit format set by blankGauge.
void fillRect(QImage& im, int x0, int x1, int y0, int y1, QRgb colour)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, im.width());
    y1 = std::min(y1, im.height());
    for (int y = y0; y < y1; ++y) {
        auto* line = reinterpret_cast<QRgb*>(im.scanLine(y));
        for (int x = x0; x < x1; ++x)
            line[x] = colour;
    }
}

void paintSegment(QImage& im, const Segment& s, int rowFrom, int rowTo)
{
    for (int x = s.from; x < s.to; ++x) {
        // u falls from 1 at the first column to 0 at d = step. Fading from 0 to 180 over 100
        // columns, column 50 has u = 0.5 and gets 90. In an even split the end colour itself
        // appears only as the start of the next segment.
        const int d = x - s.from;
        // A zero step (gauges a few pixels wide) keeps the start colour.
        const float u = s.step > 0 ? float(s.step - d) / float(s.step) : 1.f;
        const QRgb c = qRgb(int(float(s.start.r) * u + float(s.end.r) * (1.f - u)),
            int(float(s.start.g) * u + float(s.end.g) * (1.f - u)),
            int(float(s.start.b) * u + float(s.end.b) * (1.f - u)));
        fillRect(im, x, x + 1, rowFrom, rowTo, c);
    }
}

QImage horizontalGauge(const QVector<Segment>& segments, int value, int min, int max, QRgb centreColour,
    QRgb cursorColour, quint16 width, quint16 height)
{
    QImage im = blankGauge(width, height);
    const int w = width;
    const int h = height;
    const int half = w / 2;
    // Half the thickness of centre line and cursor: a width of 200 gives (100 / 25) / 2 = 2, so
    // both are 4 columns wide. Below a width of 100 it is 0 and neither is drawn.
    const int mark = (half / 25) / 2;
    for (const Segment& s : segments)
        paintSegment(im, s, h / 8, (7 * h) / 8);
    fillRect(im, half - mark, half + mark, 0, h, centreColour);
    // An empty or reversed scale gets no cursor, which also avoids dividing by zero.
    if (max > min) {
        // 64-bit: the span of two ints times the width passes 32 bits
        qint64 p = (qint64(value) - min) * w / (qint64(max) - min);
        // Keeps the whole cursor on the gauge when value is off the scale. For -10..10 and width
        // 200, value 5 gives 15 * 200 / 20 = 150, while value 50 gives 600 and is held at 198.
        p = std::clamp<qint64>(p, mark, w - mark);
        fillRect(im, int(p) - mark, int(p) + mark, h / 16, (15 * h) / 16, cursorColour);
    }
    return im;
}

QVector<Segment> twoHalves(int w, Rgb left, Rgb centre, Rgb right)
{
    const int half = w / 2;
    // The right half runs to w, not 2 * half, so an odd width leaves no bare column: at 101 it has
    // 51 columns with a step of 50, and the last one gets the pure right colour.
    return { { 0, half, left, centre, half }, { half, w, centre, right, half } };
}

} // namespace

QImage generationJaugeL(
    int value, int min, int max, QRgb centreColour, QRgb cursorColour, quint16 width, quint16 height)
{
    return horizontalGauge(twoHalves(width, { 0, 0, 0 }, { 180, 180, 180 }, { 255, 255, 255 }), value, min, max,
        centreColour, cursorColour, width, height);
}

QImage generationJaugeA(
    int value, int min, int max, QRgb centreColour, QRgb cursorColour, quint16 width, quint16 height)
{
    return horizontalGauge(twoHalves(width, { 4, 250, 81 }, { 127, 127, 127 }, { 255, 1, 1 }), value, min, max,
        centreColour, cursorColour, width, height);
}

QImage generationJaugeB(
    int value, int min, int max, QRgb centreColour, QRgb cursorColour, quint16 width, quint16 height)
{
    return horizontalGauge(twoHalves(width, { 3, 176, 239 }, { 127, 127, 127 }, { 244, 244, 1 }), value, min, max,
        centreColour, cursorColour, width, height);
}

QImage generationJaugeC(
    int value, int min, int max, QRgb centreColour, QRgb cursorColour, quint16 width, quint16 height)
{
    // The fade runs from grey to centreColour across the full width, so the centre line has the
    // colour of the gradient's right end.
    const Rgb centre { qRed(centreColour), qGreen(centreColour), qBlue(centreColour) };
    return horizontalGauge(
        { { 0, width, { 125, 125, 125 }, centre, width } }, value, min, max, centreColour, cursorColour, width, height);
}

QImage generationJaugeH(
    int value, int min, int max, QRgb centreColour, QRgb cursorColour, quint16 width, quint16 height)
{
    const int w = width;
    // Rounded down, while the bounds below are each computed from w so that segments meet without
    // gaps. At width 100, t is 16 and the last segment covers columns 83 to 99, one more than t,
    // ending exactly on its end colour.
    const int t = w / 6;
    const QVector<Segment> segments = {
        { 0, t, { 158, 21, 249 }, { 51, 50, 203 }, t },
        { t, w / 3, { 51, 50, 203 }, { 22, 204, 251 }, t },
        { w / 3, w / 2, { 22, 204, 251 }, { 0, 205, 52 }, t },
        { w / 2, 4 * w / 6, { 0, 205, 52 }, { 250, 250, 66 }, t },
        { 4 * w / 6, 5 * w / 6, { 250, 250, 66 }, { 250, 158, 21 }, t },
        { 5 * w / 6, w, { 250, 158, 21 }, { 254, 0, 0 }, t },
    };
    return horizontalGauge(segments, value, min, max, centreColour, cursorColour, width, height);
}

QImage generationJaugeDeltaE(int min, int value, int max, QRgb cursorColour, quint16 width, quint16 height,
    quint16 greenPercent, quint16 orangePercent)
{
    QImage im = blankGauge(width, height);
    const int w = width;
    const int h = height;
    if (orangePercent > h || greenPercent > orangePercent)
        return im;
    // Rows where green and orange end: for a height of 200 with 20 and 50 percent, green fills
    // rows 0 to 39, orange 40 to 99 and red the rest.
    const int g = greenPercent * h / 100;
    const int o = orangePercent * h / 100;
    fillRect(im, w / 8, (7 * w) / 8, 0, g, qRgb(0, 255, 0));
    fillRect(im, w / 8, (7 * w) / 8, g, o, qRgb(255, 201, 14));
    fillRect(im, w / 8, (7 * w) / 8, o, h, qRgb(255, 0, 0));
    if (max > min) {
        const int m = ((h / 2) / 25) / 2;
        // Rows count downward, so min is at the top, by the green. The cursor is wider than the
        // bar and sticks out on both sides.
        qint64 p = (qint64(value) - min) * h / (qint64(max) - min);
        p = std::clamp<qint64>(p, m, h - m);
        fillRect(im, w / 16, (15 * w) / 16, int(p) - m, int(p) + m, cursorColour);
    }
    return im;
}

void initJauges() { }
