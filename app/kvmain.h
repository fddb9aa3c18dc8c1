#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

// The process entry, kept in the library so that tests can reach its parts.
int kvMain(int argc, char** argv);

class QLockFile;
// The lock file that keeps a second program off the data folder:
// DocumentsBaseDir() + "KELVORANTE.lock" (the folder is made when missing).
QString programLockPath();
// Takes the lock; a lock left by a program that has ended is taken over.
// False while another running program holds it.
bool takeProgramLock(QLockFile& lock);

// Once the window has gone: returns when the thread pool ends its tasks
// within LeaveGraceMs, else ends the process at once with code, leaving the
// tasks (cloud calls waiting for their time-outs) behind.
void leaveWithoutWaitingForCloudCalls(int code);
constexpr int LeaveGraceMs = 300;

// Which translation files to load for a system locale name such as "fr_FR".
struct TranslationChoice {
    QString language; // the locale name before the first "_"
    QString appFile; // full path of the application translation, empty for none
    QString qtFile; // base name of Qt's own translation, looked up in qtDir
    QString qtDir; // folder of Qt's translations
};

// langDir is the "lang" folder beside the program, qtDir the folder of Qt's
// translations ("./translations"). French needs no application translation;
// another language uses "<language>.*" from langDir when there is one, else
// English ("en.qm" and "qt_en").
TranslationChoice chooseTranslations(const QString& localeName, const QString& langDir, const QString& qtDir);

// Loads and installs the chosen translators (the application's first, then
// Qt's, from qtDir or else from Qt's installed translations) and logs the
// language. Missing files leave the texts untranslated.
void installTranslators(
    QCoreApplication& app, const TranslationChoice& choice, QTranslator& appTranslator, QTranslator& qtTranslator);
