/*
 * Converts the preferences between fields and one text of "key:value" pairs joined by ";".
 * applyText() reads that text and toText() writes it, and both rely on the order of keys().
 * Because ":" and ";" cut the text, the folder has its own ones swapped for control characters
 * when written and put back when read. The static helpers at the end work without a record: they
 * look up one value, choose between two stored texts and settle on a usable folder.
 */
#include "settings/preferencesrecord.h"

#include "core/constants.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace
{
// Part of the stored format: with other marks, folders already stored would no longer be turned
// back.
const QChar ColonMark(0x0001);
const QChar SemicolonMark(0x0002);

// Unknown or empty text falls back to Useless.
PreferencesRecord::Level threeChoice(const QString& value)
{
    if (value == QLatin1String("recommended"))
        return PreferencesRecord::Level::Recommended;
    if (value == QLatin1String("needed"))
        return PreferencesRecord::Level::Needed;
    return PreferencesRecord::Level::Useless;
}

QString twoChoice(bool needed)
{
    return needed ? QStringLiteral("needed") : QStringLiteral("useless");
}
} // namespace

// Positions matter: applyText() switches on them and toText() pairs values by them. A new key
// needs its own case and a value at the same position; a key without a value would make
// values.at(i) run past the end.
const QStringList& PreferencesRecord::keys()
{
    static const QStringList k = { QStringLiteral("prefAge"), QStringLiteral("prefGenre"),
        QStringLiteral("prefPictures"), QStringLiteral("prefCommandKV"), QStringLiteral("prefMailAlert"),
        QStringLiteral("prefAutoAccept"), QStringLiteral("prefFicheAuto"), QStringLiteral("prefFicheAutoName"),
        QStringLiteral("prefTeethNumberChart"), QStringLiteral("prefMeasureUnit"),
        QStringLiteral("prefAutoAcceptFolder") };
    return k;
}

QString PreferencesRecord::defaultFolder()
{
    return DocumentsBaseDir() + QStringLiteral("AutoExport/");
}

// Without this, "C:/A;B" would be cut at the ";", and the remaining "prefAutoAcceptFolder:C:/A"
// would split into three parts and be skipped by applyText().
QString PreferencesRecord::escapeFolder(QString folder)
{
    return folder.replace(QLatin1Char(':'), ColonMark).replace(QLatin1Char(';'), SemicolonMark);
}

QString PreferencesRecord::unescapeFolder(QString folder)
{
    return folder.replace(ColonMark, QLatin1Char(':')).replace(SemicolonMark, QLatin1Char(';'));
}

void PreferencesRecord::reset()
{
    // The tooth chart and the unit survive a reset, so they are kept aside before the assignment
    // overwrites every field.
    const bool us = teethChartUS;
    const bool inch = unitInch;
    *this = PreferencesRecord();
    teethChartUS = us;
    unitInch = inch;
}

// Changes only the fields whose keys occur in the text; the others keep their values. When a key
// occurs twice, the later one wins.
void PreferencesRecord::applyText(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString& piece : pieces) {
        const QStringList pair = piece.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        // "prefAge" alone gives one part and "a:b:c" three; both are skipped, as is the empty
        // piece after a closing ";".
        if (pair.size() != 2)
            continue;
        const QString& key = pair.at(0);
        const QString& value = pair.at(1);
        // Anything but the exact word counts as false, so "recommended" switches a two-way
        // preference off.
        const bool needed = value == QLatin1String("needed");
        // The case numbers are positions in keys(): "prefMailAlert" is 4. An unknown key gives -1
        // and ends in default.
        switch (keys().indexOf(key)) {
        case 0:
            age = threeChoice(value);
            break;
        case 1:
            genre = threeChoice(value);
            break;
        case 2:
            pictures = threeChoice(value);
            break;
        case 3:
            commandKV = needed;
            break;
        case 4:
            mailAlert = needed;
            break;
        case 5:
            autoAccept = needed;
            break;
        case 6:
            ficheAuto = needed;
            break;
        case 7:
            ficheAutoName = needed;
            break;
        case 8:
            teethChartUS = value == QLatin1String("US");
            break;
        case 9:
            unitInch = value == QLatin1String("inch");
            break;
        case 10:
            folder = unescapeFolder(value);
            break;
        default:
            break;
        }
    }
}

// The inverse of threeChoice(); the words have to match in both.
QString PreferencesRecord::levelText(Level level)
{
    switch (level) {
    case Level::Recommended:
        return QStringLiteral("recommended");
    case Level::Needed:
        return QStringLiteral("needed");
    case Level::Useless:
        break;
    }
    return QStringLiteral("useless");
}

QString PreferencesRecord::toText() const
{
    // Same order and same length as keys().
    const QStringList values = { levelText(age), levelText(genre), levelText(pictures), twoChoice(commandKV),
        twoChoice(mailAlert), twoChoice(autoAccept), twoChoice(ficheAuto), twoChoice(ficheAutoName),
        teethChartUS ? QStringLiteral("US") : QStringLiteral("classic"),
        unitInch ? QStringLiteral("inch") : QStringLiteral("millimeter"), escapeFolder(folder) };
    QStringList pairs;
    for (int i = 0; i < keys().size(); ++i)
        pairs << keys().at(i) + QLatin1Char(':') + values.at(i);
    return pairs.join(QLatin1Char(';'));
}

// Follows the splitting rules of applyText(), including that the last duplicate wins. A key that
// is absent gives an empty string.
QString PreferencesRecord::valueOf(const QString& text, const QString& key)
{
    QString found;
    const QStringList pieces = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString& piece : pieces) {
        const QStringList pair = piece.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (pair.size() == 2 && pair.at(0) == key)
            found = pair.at(1);
    }
    return key == QLatin1String("prefAutoAcceptFolder") ? unescapeFolder(found) : found;
}

// A local text wins whenever there is one. The cloud text "error" counts as no text, so it is
// never taken for preferences.
QString PreferencesRecord::chooseStoredText(const QString& local, const QString& cloud)
{
    if (!local.isEmpty())
        return local;
    if (cloud == QLatin1String("error"))
        return QString();
    return cloud;
}

QString PreferencesRecord::folderToStore(const QString& typed)
{
    if (!typed.isEmpty()) {
        // Creates the folder if needed. The result can be ignored, because the test below also
        // catches a folder that could not be created.
        QDir().mkpath(typed);
        const QFileInfo info(typed);
        if (info.isDir() && info.isWritable())
            return typed;
    }
    return defaultFolder();
}
