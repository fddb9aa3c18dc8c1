/*
 * Records a process id inside a folder and later deletes the folders whose recorded process no
 * longer exists.
 */
#include "tests/support/stalefolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

void kvMarkFolderOwner(const QString& folder)
{
    QFile owner(folder + QStringLiteral("/owner.pid"));
    if (owner.open(QIODevice::WriteOnly))
        owner.write(QByteArray::number(qint64(getpid())));
}

void kvRemoveStaleFolders(const QString& base, const QString& pattern)
{
    const QDir dir(base);
    const QStringList entries = dir.entryList({ pattern }, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString path = dir.filePath(entry);
        if (QFileInfo(path).ownerId() != uint(geteuid()))
            continue;
        QFile owner(path + QStringLiteral("/owner.pid"));
        // Without a readable owner.pid nothing tells whether the folder is in use, so it stays.
        if (!owner.open(QIODevice::ReadOnly))
            continue;
        const pid_t pid = pid_t(owner.readAll().trimmed().toLongLong());
        owner.close();
        // Signal 0 only tests for existence, and an error such as EPERM still means a living
        // process. Zero or negative ids would address process groups.
        if (pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH))
            continue;
        QDir(path).removeRecursively();
    }
}
