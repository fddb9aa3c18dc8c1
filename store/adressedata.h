#pragma once

#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>

// A company address as the maps client makes it: eight texts in this order.
using AdresseData = QStringList;

namespace AdresseField
{
enum : int {
    RawData = 0, // raw geocoder reply
    Pays,
    Ville,
    CodePostal,
    Adresse, // street line
    Lat, // degrees, decimal text
    Lon, // degrees, decimal text
    IdPlace,
    Count
};
}

// Coordinates are stored as signed millionths of a degree, truncated toward
// zero. The product is taken in double and snapped when it lies within
// rounding noise of a whole number, so that a value read back and written
// again keeps its exact stored integer.
inline qint32 kvDegreesToMicro(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    const double scaled = degrees * 1000000.0;
    const double nearest = std::round(scaled);
    const double micro = std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled);
    if (micro > double(std::numeric_limits<qint32>::max()) || micro < double(std::numeric_limits<qint32>::min()))
        return 0;
    return qint32(micro);
}

// Text in degrees (as AdresseData carries it); text that is not a number gives 0.
inline qint32 kvDegreesTextToMicro(const QString& text)
{
    bool ok = false;
    const double degrees = text.trimmed().toDouble(&ok);
    return ok ? kvDegreesToMicro(degrees) : 0;
}

inline double kvMicroToDegrees(qint64 micro)
{
    return double(micro) / 1000000.0;
}

// Exact decimal text of a stored coordinate, without trailing zeros
// (48856614 gives "48.856614", -3250000 gives "-3.25").
inline QString kvMicroToDegreesText(qint64 micro)
{
    const qint64 magnitude = micro < 0 ? -micro : micro;
    QString text = QString::number(magnitude / 1000000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 1000000, 6, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return micro < 0 ? QLatin1Char('-') + text : text;
}

// Degrees as held in memory, written as the text that maps back to the same
// stored integer.
inline QString kvDegreesText(double degrees)
{
    return kvMicroToDegreesText(kvDegreesToMicro(degrees));
}
