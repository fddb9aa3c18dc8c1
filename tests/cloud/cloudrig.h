#pragma once

#include "core/config.h"
#include "core/constants.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/support/objectstore.h"
#include "tests/support/testkeys.h"

#include <QStringList>
#include <QTemporaryDir>

// The object store of the test cloud with a throwaway service key, and the
// settings that point the storage client at it. Build SQL_tools after
// applyStorageSettings(): its storage client reads them at construction.
class CloudRig
{
public:
    static inline const QString Account = QStringLiteral("kv-storage@test.example");
    static inline const QString KeyPassword = QStringLiteral("p12-pass");

    bool start()
    {
        m_keys = testkeys::generate();
        return m_dir.isValid() && m_keys.isValid()
            && testkeys::writePkcs12(m_keys, m_dir.filePath(QStringLiteral("certif.p12")), KeyPassword)
            && m_store.start(m_keys.publicPem, Account);
    }

    void applyStorageSettings() const
    {
        KvConfig::set(KvConfig::Key::CloudStorageBaseUrl, m_store.baseUrl());
        KvConfig::set(KvConfig::Key::CloudStorageKeyFile, m_dir.filePath(QStringLiteral("certif.p12")));
        KvConfig::set(KvConfig::Key::CloudStorageKeyPassword, KeyPassword);
        KvConfig::set(KvConfig::Key::CloudStorageServiceAccount, Account);
    }

    ObjectStoreServer* server() const { return m_store.server(); }
    ObjectStore& store() { return m_store; }

    // "METHOD name" of every request for a case object since the last clear,
    // in order.
    QStringList objectRequests(const QString& method = QString()) const
    {
        QStringList out;
        const QString prefix = QStringLiteral("/") + BuildLabel + QStringLiteral("/");
        const auto requests = m_store.server()->requests();
        for (int i = m_seen; i < requests.size(); ++i)
            if (requests.at(i).path.startsWith(prefix) && (method.isEmpty() || requests.at(i).method == method))
                out << requests.at(i).method + QLatin1Char(' ') + requests.at(i).path.mid(prefix.size());
        return out;
    }
    void clearRequests() { m_seen = m_store.server()->requests().size(); }

    // Case objects stored now, by name.
    QStringList objectsOf(uint idCloudFiche, const QStringList& suffixes) const
    {
        QStringList out;
        for (const QString& s : suffixes)
            if (m_store.server()->contains(BuildLabel, QString::number(idCloudFiche) + s))
                out << s;
        return out;
    }

private:
    QTemporaryDir m_dir;
    TestKeyPair m_keys;
    ObjectStore m_store;
    int m_seen = 0;
};
