/*
 * Builds one temporary home per process and redirects the environment, QStandardPaths and
 * QSettings into it. setUp() keeps the folder in a function-local static that path() and
 * documentsPath() read back, so the folder must be stored before the closing check, which goes
 * through documentsPath(). Failing to create, declare or confirm the folders ends the process, so
 * that no test goes on against a real user's home.
 */
#include "tests/support/testhome.h"

#include "tests/support/stalefolders.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
std::unique_ptr<QTemporaryDir>& homeDir()
{
    // Built on the first call, before setUp() registers removeHomeAtExit(), so at exit the handler
    // runs first and still finds a live pointer.
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

void removeHomeAtExit()
{
    homeDir().reset();
}

[[noreturn]] void fatal(const QString& message)
{
    std::fprintf(stderr, "TestHome: %s\n", qPrintable(message));
    std::fflush(stderr);
    // _Exit() skips the atexit handlers and static destructors, so removeHomeAtExit() does not
    // run; stderr is flushed by hand for the same reason.
    std::_Exit(3);
}
} // namespace

QString TestHome::setUp()
{
    if (homeDir())
        return homeDir()->path();

    kvRemoveStaleFolders(QDir::tempPath(), QStringLiteral("kvhome-*"));
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kvhome-XXXXXX"));
    if (!dir->isValid())
        fatal(QStringLiteral("cannot create a temporary home: ") + dir->errorString());
    const QString home = dir->path();
    kvMarkFolderOwner(home);
    homeDir() = std::move(dir);
    std::atexit(removeHomeAtExit);

    const QString config = home + QStringLiteral("/.config");
    const QString runtime = home + QStringLiteral("/runtime");
    for (const QString& sub : { config, home + QStringLiteral("/.local/share"), home + QStringLiteral("/.cache"),
             runtime, home + QStringLiteral("/Documents") })
        QDir().mkpath(sub);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // An inherited value must not lead to the real Documents folder.
    qunsetenv("XDG_DOCUMENTS_DIR");

    QFile userDirs(config + QStringLiteral("/user-dirs.dirs"));
    if (!userDirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fatal(QStringLiteral("cannot write ") + userDirs.fileName());
    userDirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    userDirs.close();

    // QSettings may have computed its folders already: set them explicitly.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);

    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    // Canonical paths resolve symbolic links, so a temporary folder reached through a link still
    // compares equal.
    if (docs.isEmpty() || QDir(docs.first()).canonicalPath() != QDir(documentsPath()).canonicalPath())
        fatal(QStringLiteral("the Documents folder is not the temporary one: ") + docs.join(QLatin1Char(' ')));
    return home;
}

QString TestHome::path()
{
    return homeDir() ? homeDir()->path() : QString();
}

QString TestHome::documentsPath()
{
    return path() + QStringLiteral("/Documents");
}

void TestHome::clearSettings()
{
    QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
    settings.clear();
    settings.sync();
}
