/*
 * Finds database servers by scanning the command lines in /proc and ends them by signal, waiting
 * by polling that same scan. Nothing is remembered between calls, so servers started by another
 * process are found too. This relies on a Linux style /proc.
 */
#include "tests/support/programend.h"

#include "tests/support/processstate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <csignal>

namespace
{
// Whether a command line's word runs a database server.
bool serverWord(const QByteArray& word)
{
    // Only the exact file name counts: "/usr/sbin/mysqld" matches, "mysqld_safe" does not.
    const QByteArray name = word.mid(word.lastIndexOf('/') + 1);
    return name == "mariadbd" || name == "mysqld";
}

bool waitUntilNoneUnder(const QString& folder, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ProgramEnd::serversUnder(folder).isEmpty()) {
        if (clock.elapsed() > waitMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}
} // namespace

QList<qint64> ProgramEnd::serversUnder(const QString& folder)
{
    QList<QByteArray> names;
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // The command line may name the folder as given or with links resolved, so both are tried; the
    // canonical path is empty when the folder does not exist.
    for (const QString& name : { absolute, canonical })
        if (!name.isEmpty() && !names.contains(QFile::encodeName(name)))
            names << QFile::encodeName(name);
    QList<qint64> found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray cmdline = file.readAll();
        const QList<QByteArray> words = cmdline.split('\0');
        const bool server = std::any_of(words.cbegin(), words.cend(), serverWord);
        // The character after the name must end it, so "/tmp/a" does not match "/tmp/ab".
        const bool ours = std::any_of(names.cbegin(), names.cend(), [&cmdline](const QByteArray& name) {
            return cmdline.contains(name + '/') || cmdline.contains(name + '\0') || cmdline.endsWith(name);
        });
        if (server && ours && processRuns(pid.toLongLong()))
            found << pid.toLongLong();
    }
    return found;
}

bool ProgramEnd::stopServersUnder(const QString& folder, int waitMs)
{
    const QList<qint64> running = serversUnder(folder);
    if (running.isEmpty())
        return true;
    // The leading colons are needed: a plain kill would find ProgramEnd::kill.
    for (qint64 pid : running)
        ::kill(pid_t(pid), SIGTERM);
    if (waitUntilNoneUnder(folder, waitMs))
        return true;
    // Scanned again, so that servers already gone get no signal.
    for (qint64 pid : serversUnder(folder))
        ::kill(pid_t(pid), SIGKILL);
    return waitUntilNoneUnder(folder, 10000);
}

bool ProgramEnd::kill(QProcess& program, const QString& folder)
{
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(30000);
    }
    const bool ended = program.state() == QProcess::NotRunning;
    // The servers are stopped first in the expression, so this happens even when the program did
    // not end.
    return stopServersUnder(folder) && ended;
}
