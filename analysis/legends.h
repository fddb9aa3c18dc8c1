#pragma once

// The legends shown beside the shade and translucency maps. They are drawn
// unmirrored, into QImage pictures only, so any thread may draw them.

#include "analysis/shade_guide.h"

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>

namespace legends
{

// Cells of the shade legend: 60 x 20 each, 21 to a column.
constexpr int CellWidth = 60;
constexpr int CellHeight = 20;
constexpr int CellsPerColumn = 21;

// Which entries of a guide the legend shows and in which palette colours.
struct ShadeLegendLayout {
    int firstEntry = 0; // 3 for "Vita classical" loaded with its flag
    int paletteOffset = 0; // 3 for "Vita classical" loaded without it
    int cells = 0; // entries drawn; those past the palette are left out
    int columns = 0;
    int rows = 0;
    QSize size() const { return QSize(CellWidth * columns, CellHeight * rows); }
    QRect cellRect(int cell) const; // cell k = entry firstEntry + k
};
ShadeLegendLayout shadeLegendLayout(const shade_guide& guide);

// Display colour of a shade index with an offset; false when the palette has no
// colour there.
bool shadeColour(int shadeIndex, int offset, QRgb* colour);

// One cell per shade with its name; a null picture for a guide with no shade.
QImage shadeLegend(const shade_guide& guide);

// Grey levels of translucency from "0" (255) to "100 %" (0), six bands.
extern const int TranslucencyGreys[6];
constexpr int TranslucencyBandRows = 43;
QImage translucencyLegend();

// 40 x 350, fully transparent.
QImage transparentLegend();

} // namespace legends
