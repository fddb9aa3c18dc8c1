#pragma once

// The tooth template pictures of the resources as the template and preview tests
// read them: level 0 is the tooth's plain picture, 1 to 3 its pictures of
// requirement levels A, B and C.

#include <QSet>
#include <QString>

inline QString templateFile(int tooth, int level)
{
    const QString base = QStringLiteral(":/maskExigenceDent/images/maskExigenceDent/%1/%1").arg(tooth);
    return level == 0 ? base + QStringLiteral(".png") : base + QStringLiteral("-%1.png").arg(level);
}

// The grey codes inside the tooth of a level's picture (white in the plain one).
inline QSet<int> templateCodes(int level)
{
    switch (level) {
    case 0:
        return { 255 };
    case 1:
        return { 111, 112 };
    case 2:
        return { 111, 11, 21, 31 };
    default:
        return { 111, 11, 12, 13, 21, 22, 23, 31, 32, 33 };
    }
}
