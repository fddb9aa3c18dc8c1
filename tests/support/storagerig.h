#pragma once

#include "cloudstorage/cloud_storage_settings.h"
#include "core/config.h"
#include "tests/support/objectstore.h"
#include "tests/support/testkeys.h"

#include <QTemporaryDir>

// A throwaway service key in a temporary folder and the object store that
// checks its signatures: what a test of the object-store client starts once.
struct StorageRig {
    static inline const QString Account = QStringLiteral("kv-storage@test.example");
    static inline const QString Password = QStringLiteral("p12-pass");

    QTemporaryDir dir;
    TestKeyPair keys;
    QString keyFile; // dir + "/certificate/certif.p12"
    ObjectStore store;

    // Makes the key and its PKCS#12 file and starts the store; false when a step failed.
    bool start()
    {
        if (!dir.isValid())
            return false;
        keys = testkeys::generate();
        keyFile = dir.filePath(QStringLiteral("certificate/certif.p12"));
        return keys.isValid() && testkeys::writePkcs12(keys, keyFile, Password) && store.start(keys.publicPem, Account)
            && store.port() != 0;
    }

    // A client's settings for this store; otherKeyFile, when given, replaces the rig's key file.
    CloudStorageSettings settings(const QString& otherKeyFile = QString()) const
    {
        CloudStorageSettings s;
        s.baseUrl = store.baseUrl();
        s.keyFile = otherKeyFile.isEmpty() ? keyFile : otherKeyFile;
        s.keyPassword = Password;
        s.serviceAccount = Account;
        return s;
    }

    // Points the application settings at this store, for clients that read
    // them when they are built (the main window's, for one).
    void applyToSettings() const
    {
        const CloudStorageSettings s = settings();
        KvConfig::set(KvConfig::Key::CloudStorageBaseUrl, s.baseUrl);
        KvConfig::set(KvConfig::Key::CloudStorageKeyFile, s.keyFile);
        KvConfig::set(KvConfig::Key::CloudStorageKeyPassword, s.keyPassword);
        KvConfig::set(KvConfig::Key::CloudStorageServiceAccount, s.serviceAccount);
    }
};
