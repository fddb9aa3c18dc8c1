#pragma once

#include <QString>

// The company's order preferences (ProsthesistPreferences) as values: the
// eleven keys of the stored text, their reset values, and the text read and
// written. Only the export folder may hold ":" or ";": it is stored with
// U+0001 and U+0002 in their place. The settings dialog edits it; the main
// window and the case editor read the same text through it.
//
//     PreferencesRecord prefs;                // reset values
//     prefs.applyText(stored);                // unknown keys and values ignored
//     const QString text = prefs.toText();    // all eleven keys, in order
struct PreferencesRecord {
    enum class Level { Useless, Recommended, Needed };

    Level age = Level::Recommended;
    Level genre = Level::Recommended;
    Level pictures = Level::Recommended;
    bool commandKV = true;
    bool mailAlert = false;
    bool autoAccept = false;
    bool ficheAuto = false;
    bool ficheAutoName = true;
    bool teethChartUS = false;
    bool unitInch = false;
    QString folder = defaultFolder(); // as the user sees it (not escaped)

    // The keys in the order they are written.
    static const QStringList& keys();
    // DocumentsBaseDir() + "AutoExport/".
    static QString defaultFolder();
    static QString escapeFolder(QString folder);
    static QString unescapeFolder(QString folder);

    // Back to the reset values; the measure unit and the tooth chart stay.
    void reset();
    // Applies every "key:value" pair of text in order (a later one wins);
    // pieces without exactly one ":" and unknown keys are skipped; an unknown
    // value falls to the useless / FDI / millimetre side.
    void applyText(const QString& text);
    // All eleven pairs, the folder escaped.
    QString toText() const;

    // The value of key in text (the last pair wins), empty when absent; the
    // export folder comes back unescaped.
    static QString valueOf(const QString& text, const QString& key);

    // The text a load shows: the local copy, else a non-empty cloud copy
    // ("error", the cloud read's failure marker, never counts).
    static QString chooseStoredText(const QString& local, const QString& cloud);

    // The folder a save stores: typed, created with its parents when missing,
    // when it then is an existing writable folder; else defaultFolder().
    static QString folderToStore(const QString& typed);

    static QString levelText(Level level);
};
