#pragma once

#include <QImage>
#include <QRgb>

// Gauges of the colour-difference view. Each returns a new ARGB32 picture of
// width x height, transparent where nothing is painted.

// Horizontal gauges of the differences of L, a*, b*, chroma and hue: a gradient,
// a centre line in centreColour and a cursor at value on the scale min..max.
QImage generationJaugeL(
    int value, int min, int max, QRgb centreColour, QRgb cursorColour, quint16 width, quint16 height);
QImage generationJaugeA(
    int value, int min, int max, QRgb centreColour, QRgb cursorColour, quint16 width, quint16 height);
QImage generationJaugeB(
    int value, int min, int max, QRgb centreColour, QRgb cursorColour, quint16 width, quint16 height);
QImage generationJaugeC(
    int value, int min, int max, QRgb centreColour, QRgb cursorColour, quint16 width, quint16 height);
QImage generationJaugeH(
    int value, int min, int max, QRgb centreColour, QRgb cursorColour, quint16 width, quint16 height);

// Vertical traffic-light bar of the overall difference (green at the top).
// Note the argument order: min, value, max.
QImage generationJaugeDeltaE(int min, int value, int max, QRgb cursorColour, quint16 width, quint16 height,
    quint16 greenPercent, quint16 orangePercent);

// Kept for the callers' start-up sequence; nothing to prepare.
void initJauges();
