/*
 * Draws the legends for the shade and translucency maps. The shade legend is made in two steps:
 * the layout first settles which guide entries have both a name and a palette colour, and the
 * drawing then walks exactly those cells, so its lookups stay in range. The translucency legend is
 * built up in layers, with grey bands first, then a black frame, then the text. Font sizes in both
 * derive from the application font.
 */
#include "analysis/legends.h"

#include "analysis/colorimetry.h"
#include "core/logtext.h"

#include <QDebug>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

namespace legends
{

// The extern declaration in the header gives this array external linkage; a const at namespace
// scope would otherwise be private to its source file.
const int TranslucencyGreys[6] = { 255, 195, 160, 80, 40, 0 };

namespace
{

int applicationPointSize()
{
    const int size = QGuiApplication::font().pointSize();
    return size > 0 ? size : 10; // a pixel-sized application font has no point size
}

} // namespace

QRect ShadeLegendLayout::cellRect(int cell) const
{
    // Cells run down a column before starting the next: cell 22 falls in column 1, row 1, so its
    // corner is at (60, 20).
    return QRect(CellWidth * (cell / CellsPerColumn), CellHeight * (cell % CellsPerColumn), CellWidth, CellHeight);
}

bool shadeColour(int shadeIndex, int offset, QRgb* colour)
{
    const int index = shadeIndex + offset;
    // On false, colour is left as it was, so a caller that ignores the result must set it
    // beforehand.
    if (shadeIndex < 0 || index >= paletteTeintes.size())
        return false;
    *colour = paletteTeintes.at(index);
    return true;
}

ShadeLegendLayout shadeLegendLayout(const shade_guide& guide)
{
    ShadeLegendLayout layout;
    const bool vita = guide.nom == VitaClassicalName;
    // For this guide both variants start at palette colour 3: with the flag by skipping three
    // entries, without it by shifting the palette under entry 0. Other guides use neither shift.
    layout.firstEntry = vita && guide.normalise ? 3 : 0;
    layout.paletteOffset = vita && !guide.normalise ? 3 : 0;
    // The declared count may differ from the list's length; taking the smaller keeps the name
    // lookup in shadeLegend inside the list.
    const int shades = qMin(guide.nbPoudres, guide.poudresCalibrees.size());
    int cells = shades - layout.firstEntry;
    const int coloured = paletteTeintes.size() - layout.firstEntry - layout.paletteOffset;
    if (cells > coloured) {
        qDebug() << "Legend : guide" << logExcerpt(guide.nom) << "has" << cells << "shades to show, only" << coloured
                 << "have a display colour";
        cells = coloured;
    }
    // Columns and rows stay 0 here, which shadeLegend answers with a null picture.
    if (cells <= 0)
        return layout;
    layout.cells = cells;
    // Rounds up: 21 cells fill one column, 22 need two.
    layout.columns = (cells + CellsPerColumn - 1) / CellsPerColumn;
    layout.rows = qMin(cells, CellsPerColumn);
    return layout;
}

QImage shadeLegend(const shade_guide& guide)
{
    const ShadeLegendLayout layout = shadeLegendLayout(guide);
    if (layout.cells == 0)
        return QImage();
    QImage legend(layout.size(), QImage::Format_ARGB32);
    legend.fill(0);

    QFont font(QStringLiteral("Gotham"));
    // The cast drops the fraction: an application size of 9 gives 11.7, so 11.
    font.setPointSize(int(applicationPointSize() * 1.3));
    font.setWeight(63);
    QPainter painter(&legend);
    painter.setFont(font);
    for (int k = 0; k < layout.cells; ++k) {
        const int entry = layout.firstEntry + k;
        QRgb colour = 0;
        // The result needs no check, as the layout has already cut the cells to those with a
        // colour.
        shadeColour(entry, layout.paletteOffset, &colour);
        const QRect cell = layout.cellRect(k);
        // The white rectangle shows as a one-pixel border once the colour is painted one pixel
        // further in.
        painter.fillRect(cell, QColor(Qt::white));
        painter.fillRect(cell.adjusted(1, 1, -1, -1), QColor(colour));
        painter.setPen(contrastTextColor(QColor(colour)));
        painter.drawText(cell, Qt::AlignCenter, guide.poudresCalibrees.at(entry).nom);
    }
    return legend;
}

QImage translucencyLegend()
{
    constexpr int Width = 40;
    constexpr int Height = 260;
    QImage legend(Width, Height, QImage::Format_RGB32);
    legend.fill(Qt::black);
    for (int band = 0; band < 6; ++band) {
        const int grey = TranslucencyGreys[band];
        // Six bands of 43 rows cover 258 of the 260; the last two keep the black fill, which
        // matches the final band's grey of 0.
        for (int y = band * TranslucencyBandRows; y < (band + 1) * TranslucencyBandRows; ++y)
            for (int x = 0; x < Width; ++x)
                legend.setPixel(x, y, qRgb(grey, grey, grey));
    }
    // The frame overwrites the outermost pixels of the bands, so it must follow them.
    for (int x = 0; x < Width; ++x) {
        legend.setPixel(x, 0, qRgb(0, 0, 0));
        legend.setPixel(x, Height - 1, qRgb(0, 0, 0));
    }
    for (int y = 0; y < Height; ++y) {
        legend.setPixel(0, y, qRgb(0, 0, 0));
        legend.setPixel(Width - 1, y, qRgb(0, 0, 0));
    }

    QFont font = QGuiApplication::font();
    // Qt requires a point size above zero, and an application size of 1 would give 0 here.
    font.setPointSize(qMax(1, applicationPointSize() - 1));
    font.setWeight(63);
    QPainter painter(&legend);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 5, Width, 26), Qt::AlignCenter, QStringLiteral("0"));
    painter.setPen(Qt::white);
    // The rectangle reaches past the picture's 260 rows on purpose of centring: from 215 with
    // height 56, the two lines of text centre near row 243.
    painter.drawText(QRect(0, 215, Width, 56), Qt::AlignCenter, QStringLiteral("100\n%"));
    return legend;
}

QImage transparentLegend()
{
    QImage legend(40, 350, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels; in ARGB32 a fill of 0 also sets alpha to 0.
    legend.fill(0);
    return legend;
}

} // namespace legends
