/*
 * Supplies the storage address, the key file with its password, and the account, taking each from
 * the application settings or else from a built-in default. keyFilePath() then turns the
 * configured file name into a path that can be opened.
 */
#include "cloud/cloud_storage_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

const QString CloudStorageSettings::BaseUrlKey = QStringLiteral("cloudStorage/baseUrl");
const QString CloudStorageSettings::KeyFileKey = QStringLiteral("cloudStorage/keyFile");
const QString CloudStorageSettings::KeyPasswordKey = QStringLiteral("cloudStorage/keyPassword");
const QString CloudStorageSettings::ServiceAccountKey = QStringLiteral("cloudStorage/serviceAccount");

CloudStorageSettings CloudStorageSettings::defaults()
{
    CloudStorageSettings s;
    s.baseUrl = QStringLiteral("https://storage.googleapis.com");
    s.keyFile = QStringLiteral("certificate/certif.p12");
    s.keyPassword = QStringLiteral("notasecret");
    s.serviceAccount = QStringLiteral("kelvorante-storage@norva-cloud.iam.gserviceaccount.com");
    return s;
}

CloudStorageSettings CloudStorageSettings::fromSettings()
{
    const CloudStorageSettings d = defaults();
    // Organisation and application are named here, so the result does not depend on the names set
    // on QCoreApplication.
    QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
    CloudStorageSettings s;
    // The default applies only when the key is absent; a value stored as empty text is kept empty.
    s.baseUrl = settings.value(BaseUrlKey, d.baseUrl).toString();
    s.keyFile = settings.value(KeyFileKey, d.keyFile).toString();
    s.keyPassword = settings.value(KeyPasswordKey, d.keyPassword).toString();
    s.serviceAccount = settings.value(ServiceAccountKey, d.serviceAccount).toString();
    return s;
}

QString CloudStorageSettings::keyFilePath() const
{
    if (QDir::isAbsolutePath(keyFile))
        return keyFile;
    // A relative name is taken from the program's folder, so "certificate/certif.p12" is found
    // whatever the working directory. That folder is known only once an application object exists;
    // before that, the working directory serves.
    const QString base = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(base).filePath(keyFile);
}
