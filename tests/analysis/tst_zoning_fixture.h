#pragma once

// What the zoning, zone map and legend tests share: a synthetic tooth with its
// contour (the border pixels of the tooth), the filled tooth mask made from that
// contour and the gum mask; hand-drawn contours; the program's fonts; guides.

#include "analysis/contour.h"
#include "analysis/shade_guide.h"
#include "analysis/snake.h"
#include "analysis/zoning.h"
#include "resources/resources.h"
#include "tools/synthetic/synthetic.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPoint>
#include <QTemporaryDir>
#include <QVector>

struct ToothFixture {
    synth::Capture cap;
    resultSnake contour;
    zoning::ZoneMap maskDent;
    zoning::ZoneMap gum; // 0 on gum pixels, 255 elsewhere

    explicit ToothFixture(const synth::ToothScene& scene)
        : cap(synth::makeToothCapture(scene))
    {
        zoning::ZoneMap tooth;
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y) {
                tooth[x][y] = cap.kind.at(x, y) == synth::Tooth ? 255 : 0;
                gum[x][y] = cap.kind.at(x, y) == synth::Gum ? 0 : 255;
            }
        for (const QPoint& p : contour::getSnakePoints(tooth.rows()))
            contour.append(quint16(p.x()), quint16(p.y()));
        contour::getSnakeMask(maskDent.rows(), contour);
    }
};

// An older capture of the general guide whose nine zones (three bands along the
// axis, three columns across it) each carry their own shade.
inline synth::ToothScene nineShadeScene()
{
    synth::ToothScene scene;
    scene.guide = synth::generalGuide();
    scene.isIntensity = false;
    scene.bandShades.clear();
    scene.shadeAt
        = [](double along, double across) { return qMin(2, int(along * 3)) * 3 + qMin(2, int((across + 1) * 1.5)); };
    return scene;
}

// A closed polygon drawn as the contour engine draws its contours.
inline resultSnake polygonContour(const QVector<QPoint>& corners)
{
    resultSnake r;
    for (int i = 0; i < corners.size(); ++i) {
        const QPoint a = corners.at(i), b = corners.at((i + 1) % corners.size());
        rasteriseSnakeSegment(r, a.x(), a.y(), b.x(), b.y());
    }
    return r;
}

inline resultSnake rectangleContour(int x0, int y0, int x1, int y1)
{
    return polygonContour({ { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 } });
}

inline zoning::ZoneMap maskOf(const resultSnake& contour)
{
    zoning::ZoneMap m;
    contour::getSnakeMask(m.rows(), contour);
    return m;
}

// A strongly bent tooth: a C open to the right, 200 wide and 280 high, whose
// contour's barycentre (192, 200) lies in the C's mouth, off the tooth.
inline resultSnake bentToothContour()
{
    return polygonContour({ { 100, 60 }, { 300, 60 }, { 300, 130 }, { 170, 130 }, { 170, 270 }, { 300, 270 },
        { 300, 340 }, { 100, 340 } });
}

// A tooth with a spike at the gum end of its axis and the gum beyond the spike's end:
// the collar's seed falls outside the tooth, the bands are found.
struct SpikeTooth {
    resultSnake contour = polygonContour(
        { { 150, 330 }, { 250, 330 }, { 250, 160 }, { 206, 150 }, { 200, 10 }, { 194, 150 }, { 150, 160 } });
    zoning::ZoneMap mask = maskOf(contour);
    zoning::ZoneMap gum; // 0 on the 60 top rows, 255 below

    SpikeTooth()
    {
        gum.fill(255);
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 60; ++y)
                gum[x][y] = 0;
    }
};

// A shade map as the matching gives it and the slots take it: one shade index per pixel.
struct ShadeTable {
    zoning::ZoneMap table;
    quint8 (*map())[CaptureSide] { return reinterpret_cast<quint8(*)[CaptureSide]>(table.data()); }
};

// Registers the embedded fonts as the program does at start, with its 10-point application font.
inline void useProgramFonts()
{
    kvInitResources();
    for (const char* path : { ":/font/font/BACKRG.TTF", ":/font/font/Gotham-Bold.otf", ":/font/font/Gotham-Book.otf",
             ":/font/font/Gotham-Light.otf", ":/font/font/Gotham-Medium.otf" })
        QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    QGuiApplication::setFont(QFont(QStringLiteral("Gotham"), 10));
}

// A synthetic guide as the program loads it from its file.
inline shade_guide loadGuide(const synth::Guide& g, bool normalise)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("guide.shade_NORVA");
    if (!g.write(path))
        qFatal("cannot write the guide");
    shade_guide guide;
    if (guide.loadFile(path, normalise) != 1)
        qFatal("cannot load the guide");
    return guide;
}
