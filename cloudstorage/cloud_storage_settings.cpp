/*
 * Fills the settings either from the built-in values or from the stored ones, copying four strings
 * without checking them. The key file's path is worked out anew at each call, so a change of
 * working folder can change the answer.
 */
#include "cloudstorage/cloud_storage_settings.h"

#include "core/config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

CloudStorageSettings CloudStorageSettings::defaults()
{
    using KvConfig::Key;
    CloudStorageSettings s;
    s.baseUrl = KvConfig::defaultValue(Key::CloudStorageBaseUrl).toString();
    s.keyFile = KvConfig::defaultValue(Key::CloudStorageKeyFile).toString();
    s.keyPassword = KvConfig::defaultValue(Key::CloudStorageKeyPassword).toString();
    s.serviceAccount = KvConfig::defaultValue(Key::CloudStorageServiceAccount).toString();
    return s;
}

CloudStorageSettings CloudStorageSettings::fromSettings()
{
    using KvConfig::Key;
    CloudStorageSettings s;
    s.baseUrl = KvConfig::getString(Key::CloudStorageBaseUrl);
    s.keyFile = KvConfig::getString(Key::CloudStorageKeyFile);
    s.keyPassword = KvConfig::getString(Key::CloudStorageKeyPassword);
    s.serviceAccount = KvConfig::getString(Key::CloudStorageServiceAccount);
    return s;
}

QString CloudStorageSettings::keyFilePath() const
{
    if (QDir::isAbsolutePath(keyFile))
        return keyFile;
    // The working folder first, then the program's own folder.
    const QString inWorkingFolder = QDir::current().absoluteFilePath(keyFile);
    // applicationDirPath() needs an application object; without one the working folder's path is
    // returned even if no file is there.
    if (QFileInfo::exists(inWorkingFolder) || !QCoreApplication::instance())
        return QDir::cleanPath(inWorkingFolder);
    // Returned whether or not the file exists, so a missing key only shows when the caller opens
    // it.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(keyFile));
}
