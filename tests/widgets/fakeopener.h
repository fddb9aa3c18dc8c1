#pragma once

// A stand-in for the desktop's opener program (xdg-open), first in PATH while
// it lives: it notes the argument it was given, waits until released when
// asked to, then runs the given shell lines (its end: "exit 3", ...).

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

class FakeOpener
{
public:
    explicit FakeOpener(const QString& ending, bool held = false)
        : oldPath(qgetenv("PATH"))
    {
        if (!dir.isValid())
            return;
        QFile script(dir.filePath(QStringLiteral("xdg-open")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        const QString d = dir.path();
        QString text = QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1/argument.part' && mv '%1/argument.part' "
                                      "'%1/argument'\n")
                           .arg(d);
        if (held)
            text += QStringLiteral("while [ ! -e '%1/go' ]; do sleep 0.02; done\n").arg(d);
        text += ending + QLatin1Char('\n');
        script.write(text.toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(d) + ':' + oldPath);
        valid = true;
    }
    ~FakeOpener() { qputenv("PATH", oldPath); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    bool isValid() const { return valid; }
    // Lets a held opener end.
    void release() { QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly); }
    // Whether it ran, and what it was given.
    bool ran() const { return QFile::exists(dir.filePath(QStringLiteral("argument"))); }
    QString argument() const
    {
        QFile f(dir.filePath(QStringLiteral("argument")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir dir;
    QByteArray oldPath;
    bool valid = false;
};
