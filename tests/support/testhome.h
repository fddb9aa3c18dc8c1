#pragma once

#include <QString>

// A throwaway home folder for the whole test program, so that no test reads or
// writes a real user's settings or data.
//
// TestHome::setUp() (idempotent; call it first thing in initTestCase(), before
// anything reads QSettings or QStandardPaths) creates a temporary folder and
// points at it:
//   - HOME, XDG_CONFIG_HOME (HOME/.config), XDG_DATA_HOME (HOME/.local/share),
//     XDG_CACHE_HOME (HOME/.cache), XDG_RUNTIME_DIR (HOME/runtime, mode 0700);
//   - the Documents folder: HOME/Documents, declared in
//     HOME/.config/user-dirs.dirs, so DocumentsBaseDir() is
//     HOME/Documents/KELVORANTE/ (checked: setUp() fails the program otherwise);
//   - QSettings (native and INI formats, user scope) under HOME/.config.
// The folder is removed when the program ends. TestDbServer::start() calls
// setUp() itself.
class TestHome
{
public:
    // Returns the temporary home folder (no trailing slash).
    static QString setUp();
    // The home folder, empty before setUp().
    static QString path();
    // HOME/Documents.
    static QString documentsPath();
    // Empties the settings of "Norva"/"KELVORANTE" (TestDbServer settings
    // included: call TestDbServer::applySettings() again after it).
    static void clearSettings();
};
