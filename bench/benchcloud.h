#pragma once

// The test cloud of the cloud benchmarks: the local and cloud database
// servers with a practice (cloud company 1) and a laboratory (cloud company
// 2), and an object store that the application settings point at.

#include "tests/support/storagerig.h"
#include "tests/support/testdbserver.h"

#include <QRandomGenerator>

namespace BenchCloud
{
inline const QString Login = QStringLiteral("0bench-cabinet");
inline const QString LabLogin = QStringLiteral("1bench-labo");
inline const QString Credential = QStringLiteral("bench-credential");

// Bytes that do not shrink, like pictures already compressed.
inline QByteArray noise(int bytes, quint32 seed)
{
    QByteArray out(bytes, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32*>(out.data()), bytes / 4);
    return out;
}

// Starts the servers and the store with empty tables and both companies on
// the cloud; the laboratory's login account only when withLabAccount.
inline bool start(StorageRig& storage, bool withLabAccount)
{
    if (!TestDbServer::start() || !TestDbServer::resetLocal() || !TestDbServer::resetCloud()
        || !TestDbServer::addCloudAccount(Login, Credential)
        || (withLabAccount && !TestDbServer::addCloudAccount(LabLogin, Credential)) || !storage.start())
        return false;
    TestDbServer::applySettings();
    storage.applyToSettings();
    return TestDbServer::execCloud(QStringLiteral("INSERT INTO societe (idSocieteCloud, nom, login, type) VALUES "
                                                  "(1, 'Cabinet', '%1', '0'), (2, 'Labo', '%2', '1')")
                                       .arg(Login, LabLogin));
}
} // namespace BenchCloud
