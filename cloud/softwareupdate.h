#pragma once

#include "cloud/cloudrecords.h"

#include <QString>
#include <QUrl>

// What the published versions newer than the running one offer: the newest
// version's number, help page and installer, and whether the update must be
// installed (1 in an earlier row, or anything but 0 in the newest).
struct SoftwareUpdate {
    bool available = false;
    bool critical = false;
    QString newestVersion;
    QUrl helpUrl;
    QString fileName;

    static SoftwareUpdate fromVersions(const CloudColumnMap& versions);
    // Whether the newest version is above the installed one (the setting
    // "Version" as text).
    bool isNewerThan(const QString& installedVersion) const;
};
