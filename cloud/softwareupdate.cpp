/*
 * Condenses the published version rows, which arrive as one list per column, into a single
 * SoftwareUpdate. The length of idVersion sets the number of rows, and without rows the result
 * stays at its defaults, with available false.
 */
#include "cloud/softwareupdate.h"

#include <QDebug>

SoftwareUpdate SoftwareUpdate::fromVersions(const CloudColumnMap& versions)
{
    SoftwareUpdate update;
    const int rows = versions.value(QStringLiteral("idVersion")).size();
    if (rows == 0)
        return update;
    update.available = true;
    const QVariantList critical = versions.value(QStringLiteral("critical"));
    for (int i = 0; i < critical.size(); ++i) {
        const int value = critical.at(i).toInt();
        if ((i < rows - 1 && value == 1) || (i == rows - 1 && value != 0))
            update.critical = true;
    }
    // A column whose length differs from idVersion yields an empty value, so a text is not taken
    // from another version's row.
    const auto last = [&](const char* column) {
        const QVariantList values = versions.value(QLatin1String(column));
        return values.size() == rows ? values.last() : QVariant();
    };
    update.newestVersion = last("numero_version").toString();
    update.helpUrl = QUrl(last("url_site_aide").toString());
    update.fileName = last("nom_fichier").toString();
    return update;
}

bool SoftwareUpdate::isNewerThan(const QString& installedVersion) const
{
    return available && newestVersion.toFloat() > installedVersion.toFloat();
}
