#pragma once

#include <QString>

// Where the object store is and how requests to it are signed. Read from the
// application settings (KvConfig's CloudStorage* keys); every key defaults to
// the built-in value.
struct CloudStorageSettings {
    QString baseUrl; // scheme and host (and port) of the object store
    QString keyFile; // PKCS#12 file of the service account; see keyFilePath() for relative paths
    QString keyPassword; // password of that file
    QString serviceAccount; // sent as GoogleAccessId

    static CloudStorageSettings defaults();
    // QSettings "Norva"/"KELVORANTE".
    static CloudStorageSettings fromSettings();

    // keyFile made absolute: a relative path is taken in the working folder
    // when the file is there, else beside the program.
    QString keyFilePath() const;
};
