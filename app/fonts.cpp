/*
 * Loads the font files embedded as resources into Qt's font database and collects the family names
 * they provide.
 */
#include "app/fonts.h"

#include "core/logtext.h"

#include <QDebug>
#include <QFontDatabase>

const char* const EmbeddedFontPaths[5] = {
    ":/font/font/BACKRG.TTF",
    ":/font/font/Gotham-Bold.otf",
    ":/font/font/Gotham-Book.otf",
    ":/font/font/Gotham-Light.otf",
    ":/font/font/Gotham-Medium.otf",
};

QStringList registerEmbeddedFonts()
{
    QStringList families;
    for (const char* path : EmbeddedFontPaths) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        // A font that fails to load is logged and skipped, so the others still register.
        if (id < 0) {
            qDebug() << "OTN : font not loaded" << logExcerpt(path, MaxLoggedTextChars);
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            // Several files can belong to one family, which is listed once.
            if (!families.contains(family))
                families.append(family);
        }
    }
    return families;
}
