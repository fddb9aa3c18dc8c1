#pragma once

#include "analysis/resultsnake.h"

#include <QImage>
#include <QList>
#include <QPoint>

// Translucency maps: the six-level map of a capture and its transfer onto the
// outline of another tooth. Pictures and tables are 400 x 400, indexed [x][y].
namespace translu
{

// The grey levels of a translucency map, most opaque first.
constexpr int GreyLevels[6] = { 255, 195, 160, 80, 40, 0 };

// The level a raw grey value 0..254 falls into (255 stays 255).
int quantiseLevel(int g);

// Block threshold from the tooth's minimum and mean block index; seuil in
// -0.3..0.3 moves it (must stay below 1.5).
int threshold(int minimum, int mean, double seuil);

// Translucency map of the tooth under mask (non-zero inside) into outputTrans,
// which must be 400 x 400; white outside and on opaque blocks.
void toIntensity(double seuil, const QImage& photoDent, quint8** mask, QImage* outputTrans);

// Warps transluRef (red channel), oriented by inverse, from the contour snake
// onto the outline of mask2 and writes it as grey into source. Empty contours
// leave source untouched.
void generateCustomTransluMap(
    QImage* source, const QImage& transluRef, const resultSnake& snake, quint8** mask2, int inverse);

// The contour point (x, y) oriented by inverse (2, -2, -1; anything else: unchanged).
QPoint orientPoint(const QPoint& p, int inverse);
QImage orientPicture(const QImage& picture, int inverse);

} // namespace translu
