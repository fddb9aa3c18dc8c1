#pragma once

// What the tests that watch a child's own children read of a process.

#include <QByteArray>
#include <QFile>
#include <QString>

// Whether pid is a process that has not ended (a zombie has).
inline bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return !text.mid(text.lastIndexOf(')') + 2, 1).startsWith('Z');
}
