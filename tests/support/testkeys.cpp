/*
 * Makes RSA keys as PEM text and packs a private key into a PKCS#12 container through OpenSSL.
 * generate() supplies the pair, pkcs12() parses its private half again and wraps it with a
 * certificate made on the spot, and writePkcs12() stores the result. Failures travel as empty byte
 * arrays, which callers test with isEmpty() or TestKeyPair::isValid().
 */
#include "tests/support/testkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace
{

// The free function is part of the type, so the pointer carries no deleter state and each early
// return releases what was allocated.
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer refers to memory owned by the BIO, so the bytes are copied before the BIO
    // is freed.
    return QByteArray(data, int(size));
}

Owned<EVP_PKEY, EVP_PKEY_free> readPrivateKey(const QByteArray& pem)
{
    Owned<BIO, BIO_free_all> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    return Owned<EVP_PKEY, EVP_PKEY_free>(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

} // namespace

namespace testkeys
{

TestKeyPair generate(int bits)
{
    TestKeyPair pair;
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_RSA_gen(unsigned(bits)));
    if (!key)
        return pair;
    Owned<BIO, BIO_free_all> priv(BIO_new(BIO_s_mem()));
    Owned<BIO, BIO_free_all> pub(BIO_new(BIO_s_mem()));
    // Both halves are written before either is copied out, so a failure leaves the pair empty
    // rather than half filled. The null cipher means the private PEM is not encrypted.
    if (!priv || !pub || PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1)
        return pair;
    pair.privatePem = bioBytes(priv.get());
    pair.publicPem = bioBytes(pub.get());
    return pair;
}

QByteArray pkcs12(const TestKeyPair& keys, const QString& password)
{
    auto key = readPrivateKey(keys.privatePem);
    if (!key)
        return QByteArray();

    Owned<X509, X509_free> cert(X509_new());
    if (!cert)
        return QByteArray();
    // Versions count from zero: 2 means X.509 v3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    // Valid from now for 86400 seconds, one day.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("kv-test-storage"), -1, -1, 0);
    // Issuer equal to subject, signed with its own key: self-signed.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return QByteArray();

    const QByteArray pass = password.toUtf8();
    Owned<PKCS12, PKCS12_free> p12(
        PKCS12_create(pass.constData(), "privatekey", key.get(), cert.get(), nullptr, 0, 0, 0, 0, 0));
    if (!p12)
        return QByteArray();
    // The first call only measures. The second writes and moves out past the end, which is why a
    // separate pointer is passed and der keeps its start.
    const int size = i2d_PKCS12(p12.get(), nullptr);
    if (size <= 0)
        return QByteArray();
    QByteArray der(size, '\0');
    unsigned char* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_PKCS12(p12.get(), &out);
    return der;
}

bool writePkcs12(const TestKeyPair& keys, const QString& path, const QString& password)
{
    // Built before the disk is touched, so a key that cannot be packed leaves an existing file as
    // it was.
    const QByteArray der = pkcs12(keys, password);
    if (der.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(der) == der.size();
}

} // namespace testkeys
