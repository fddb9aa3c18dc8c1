#pragma once

#include <QByteArray>
#include <QString>

// A throwaway certificate authority and a server certificate it signed, for
// TLS servers of the tests (PEM). The server certificate names "localhost"
// and 127.0.0.1 and is valid for one day.
struct TestCertificates {
    QByteArray caCertPem;
    QByteArray serverCertPem;
    QByteArray serverKeyPem;

    bool isValid() const { return !caCertPem.isEmpty() && !serverCertPem.isEmpty() && !serverKeyPem.isEmpty(); }
};

namespace testcerts
{

// A new CA (keys from testkeys::generate) and a server certificate; empty on failure.
TestCertificates makeServerChain(const QString& caName = QStringLiteral("kv-test-ca"));

// Writes bytes to path, creating its folder; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace testcerts
