#pragma once

// What the road tests do around the program's windows: read a data folder's
// database and the archive folders, find the database servers a home left,
// wait for a window to end its work, and give a second program a home of its
// own with the settings of this one.

#include "app/orvel_tane.h"
#include "core/config.h"
#include "tests/app/apptestutil.h"
#include "tests/road/roaddriver.h"
#include "tests/support/loopbackports.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QThreadPool>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace Road
{

// One value of a data folder's own database, read as its administrator
// through the socket of its database folder dbPath (each installation's
// account has a password of its own).
inline QVariant folderValue(const QString& dbPath, const QString& sql)
{
    return AppTestUtil::execAsFolderAdmin(dbPath, { sql });
}

inline QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The text of a PDF as pdftotext reads it (empty when it cannot).
inline QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), path, QStringLiteral("-") });
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QStringList pdfsUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, { QStringLiteral("*.pdf") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

// Waits until the window has ended its work: enabled, no bar, no transfer.
inline bool settle(Orvel_Tane& window, int timeoutMs = 60000)
{
    auto* bar = window.findChild<QProgressBar*>();
    return QTest::qWaitFor(
        [&] {
            return window.isEnabled() && window.transfersRunning().isEmpty() && (!bar || !bar->isVisible())
                && QThreadPool::globalInstance()->activeThreadCount() == 0;
        },
        timeoutMs);
}

inline void refresh(Orvel_Tane& window)
{
    settle(window);
    child<QAbstractButton>(&window, "refreshFiches")->click();
    settle(window);
}

// Opens a case as a click on its button does; the editor once it is registered.
inline fiche* openCase(Orvel_Tane& window, uint idFiche)
{
    FicheButton* button = caseButton(window, idFiche);
    if (!button)
        return nullptr;
    button->signalActivator();
    if (!QTest::qWaitFor([&] { return window.openedFiches.contains(idFiche); }, 60000))
        return nullptr;
    return window.openedFiches.value(idFiche);
}

// A home folder for another run of the program, with the settings of this
// one but ports and archive folder of its own. False when a folder or file
// could not be made.
inline bool prepareHome(const QString& home, const QString& archives)
{
    const QString config = home + QStringLiteral("/.config");
    for (const QString& sub :
        { config + QStringLiteral("/Norva"), home + QStringLiteral("/runtime"), home + QStringLiteral("/Documents") })
        if (!QDir().mkpath(sub))
            return false;
    QFile::setPermissions(
        home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    if (!dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    dirs.close();
    QSettings mine(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
    mine.sync();
    const QString conf = config + QStringLiteral("/Norva/KELVORANTE.conf");
    if (!QFile::copy(mine.fileName(), conf))
        return false;
    QSettings theirs(conf, QSettings::IniFormat);
    using KvConfig::Key;
    for (Key key : { Key::WifiCommandPort, Key::WifiReplyPort, Key::WifiDataPort })
        theirs.setValue(KvConfig::name(key), freeLoopbackTcpUdpPort());
    theirs.setValue(KvConfig::name(Key::MobileAppPort), freeLoopbackPortPair());
    theirs.setValue(KvConfig::name(Key::ArchivePath), archives);
    for (Key key : { Key::Version, Key::DateInstall, Key::InstallPath })
        theirs.remove(KvConfig::name(key));
    theirs.sync();
    return theirs.status() == QSettings::NoError;
}

// Starts this test program again in home with arguments, offscreen, its log
// into logFile.
inline bool startInHome(QProcess& program, const QString& home, const QString& logFile, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setStandardErrorFile(logFile);
    program.start(QCoreApplication::applicationFilePath(), arguments);
    return program.waitForStarted(30000);
}

} // namespace Road
