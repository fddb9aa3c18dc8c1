/*
 * Builds a two-certificate chain in memory with OpenSSL: a self-signed authority and a server
 * certificate that it signs. makeServerChain takes two fresh key pairs, gets a bare certificate
 * for each from newCertificate, adds issuer and extensions, and signs last, since the signature
 * covers only what is there at that moment. The OpenSSL objects sit in owning pointers, so an
 * early return frees what was made and hands back an empty result.
 */
#include "tests/support/testcerts.h"

#include "tests/support/testkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace
{

// The deleter is a type that carries the free function as a constant, so no function has to be
// passed when a pointer is built.
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

// The BIO reads pem in place, so pem has to outlive it; text that does not parse gives a null
// pointer.
Owned<EVP_PKEY, EVP_PKEY_free> readPrivateKey(const QByteArray& pem)
{
    Owned<BIO, BIO_free_all> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    return Owned<EVP_PKEY, EVP_PKEY_free>(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The context names subject and issuer because some values are computed from them: "hash" from the
// key of cert, "keyid" from the key identifier of issuer. X509_add_ext stores a copy, so ext is
// still freed here.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION, X509_EXTENSION_free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

Owned<X509, X509_free> newCertificate(EVP_PKEY* key, const char* commonName, long serial)
{
    Owned<X509, X509_free> cert(X509_new());
    if (!cert)
        return cert;
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return cert;
}

QByteArray certPem(X509* cert)
{
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return QByteArray();
    char* data = nullptr;
    // data points into the BIO's own buffer, so the bytes are copied before bio is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

} // namespace

namespace testcerts
{

TestCertificates makeServerChain(const QString& caName)
{
    TestCertificates out;
    const TestKeyPair caKeys = testkeys::generate();
    const TestKeyPair serverKeys = testkeys::generate();
    auto caKey = readPrivateKey(caKeys.privatePem);
    auto serverKey = readPrivateKey(serverKeys.privatePem);
    if (!caKey || !serverKey)
        return out;

    const QByteArray caCn = caName.toUtf8();
    auto ca = newCertificate(caKey.get(), caCn.constData(), 1);
    if (!ca)
        return out;
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    if (!addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE")
        || !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
        || !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash")
        || X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0)
        return out;

    // The "keyid" extension below is taken from ca, which therefore needs its subject key
    // identifier by now.
    auto server = newCertificate(serverKey.get(), "localhost", 2);
    if (!server)
        return out;
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    if (!addExtension(server.get(), ca.get(), NID_basic_constraints, "CA:FALSE")
        || !addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment")
        || !addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth")
        || !addExtension(server.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1")
        || !addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid")
        || X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0)
        return out;

    out.caCertPem = certPem(ca.get());
    out.serverCertPem = certPem(server.get());
    out.serverKeyPem = serverKeys.privatePem;
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace testcerts
