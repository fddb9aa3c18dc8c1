/*
 * Tries the given folder first; Qt's own translations directory is searched only when that load
 * fails.
 */
#include "app/qttranslation.h"

#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

bool loadQtTranslation(QTranslator& translator, const QString& name, const QString& folder)
{
    return translator.load(name, folder)
        || translator.load(name, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}
