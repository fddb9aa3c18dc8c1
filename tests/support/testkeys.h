#pragma once

#include <QByteArray>
#include <QString>

// Throwaway RSA keys for the storage tests: the private key packed as the
// service account's PKCS#12 file, the public key for the object store.
struct TestKeyPair {
    QByteArray privatePem;
    QByteArray publicPem;

    bool isValid() const { return !privatePem.isEmpty() && !publicPem.isEmpty(); }
};

namespace testkeys
{

// A new RSA key pair (2048 bits unless told).
TestKeyPair generate(int bits = 2048);

// The private key with a self-signed certificate in a PKCS#12 container
// protected by password; empty on failure.
QByteArray pkcs12(const TestKeyPair& keys, const QString& password);

// Writes pkcs12(keys, password) to path, creating its folder; false on failure.
bool writePkcs12(const TestKeyPair& keys, const QString& path, const QString& password);

} // namespace testkeys
