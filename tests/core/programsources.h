#pragma once

// The files the source scans of the tests read: every .cpp and .h of the
// program under KV_SOURCE_DIR, the tests, benches, build trees and hidden
// folders left aside, and the tools too unless asked for.

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QVector>

struct SourceFile {
    QString path; // relative to the source folder
    QString text;
};

// Empty when KV_SOURCE_DIR is not set, does not hold the program (marker: a
// file it must have) or a file cannot be read, with a warning.
inline QVector<SourceFile> programSources(const QString& marker, bool withTools = false)
{
    const QString root = qEnvironmentVariable("KV_SOURCE_DIR");
    if (root.isEmpty() || !QFile::exists(root + QLatin1Char('/') + marker)) {
        qWarning().noquote() << "no program sources at" << root;
        return {};
    }
    QVector<SourceFile> files;
    QDirIterator it(
        root, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (!relative.contains(QLatin1Char('/')) || relative.startsWith(QLatin1String("tests/"))
            || relative.startsWith(QLatin1String("bench/")) || relative.startsWith(QLatin1String("build"))
            || relative.startsWith(QLatin1Char('.')) || (!withTools && relative.startsWith(QLatin1String("tools/"))))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "cannot read" << path;
            return {};
        }
        files.append({ relative, QString::fromUtf8(file.readAll()) });
    }
    return files;
}
