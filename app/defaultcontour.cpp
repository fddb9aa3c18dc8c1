#include "app/defaultcontour.h"

#include <QPoint>
#include <QVector>
#include <QtEndian>

#include <cmath>

namespace
{
constexpr int SeedPoints = 11;
constexpr int ControlPoints = 49;
constexpr int Iterations = 138;
constexpr int OutlinePoints = 641; // the last one closes on the first
constexpr int ExtraPoints = 124;
// An upright oval: centre column 203, rows 93 to 317, columns 155 to 251; its
// pixel chain is shorter than the outline, so that spreading the outline's
// points over it keeps every two of them neighbours.
constexpr double CentreX = 203.0;
constexpr double CentreY = 205.0;
constexpr double HalfWidth = 48.0;
constexpr double HalfHeight = 112.0;
constexpr int Samples = 20000;

void putWord(QByteArray& out, int offset, int value)
{
    qToBigEndian<quint16>(quint16(value), reinterpret_cast<uchar*>(out.data()) + offset);
}

// The oval's pixels once each, clockwise from the top.
QVector<QPoint> ovalChain()
{
    QVector<QPoint> chain;
    const double pi = std::acos(-1.0);
    for (int k = 0; k < Samples; ++k) {
        const double t = 2.0 * pi * double(k) / double(Samples);
        const QPoint p(
            int(std::lround(CentreX + HalfWidth * std::sin(t))), int(std::lround(CentreY - HalfHeight * std::cos(t))));
        if (chain.isEmpty() || chain.last() != p)
            chain.append(p);
    }
    if (chain.size() > 1 && chain.last() == chain.first())
        chain.removeLast();
    return chain;
}
} // namespace

QByteArray defaultContour()
{
    const QVector<QPoint> chain = ovalChain();
    const int steps = OutlinePoints - 1;
    const int points = OutlinePoints + ExtraPoints;
    QByteArray form(8 + 4 * points, '\0');
    putWord(form, 0, SeedPoints);
    putWord(form, 2, ControlPoints);
    putWord(form, 4, Iterations);
    putWord(form, 6, OutlinePoints);
    for (int k = 0; k < points; ++k) {
        // Point k lies k / steps of the way round; point steps is the first again.
        const int index = int((qint64(k % steps) * chain.size()) / steps);
        const QPoint p = chain.at(index);
        putWord(form, 8 + 4 * k, p.x());
        putWord(form, 10 + 4 * k, p.y());
    }
    return form;
}
