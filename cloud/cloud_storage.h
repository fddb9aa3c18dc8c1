#pragma once

#include "cloud/cloud_storage_settings.h"
#include "cloud/signed_url.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <functional>

class updateDialog;
typedef struct evp_pkey_st EVP_PKEY;

// Client of the cloud storage: signed URLs for putting, getting and deleting
// case pictures, and the installer download. One object per process, shared
// by the threads that send and receive cases: after construction only the
// key is shared, and it is read-only.
class cloud_storage
{
public:
    // Reads the settings and loads the key; never fails (a bad key is logged
    // and every request then goes out unsigned and is refused).
    cloud_storage();
    explicit cloud_storage(const CloudStorageSettings& settings);
    ~cloud_storage();

    cloud_storage(const cloud_storage&) = delete;
    cloud_storage& operator=(const cloud_storage&) = delete;

    static const QString SoftwareBucket;

    // Blocking operations on one object of the BuildLabel bucket.
    bool putObject(const QString& objectName, const QByteArray& data) const;
    bool deleteObject(const QString& objectName) const;
    // The reply's body whatever the outcome (the service's error document on failure).
    QByteArray getObject(const QString& objectName) const;

    // Downloads fileName of the installer bucket into folder/fileName with a
    // progress dialog; true when the whole installer was written. GUI thread only.
    bool downloadSoftware(const QString& fileName, const QString& folder) const;

    bool hasKey() const { return m_key != nullptr; }
    const QString& serviceAccount() const { return m_settings.serviceAccount; }

    // The URL a request would use now. The signature is empty when signing failed.
    SignedUrl signedUrl(const QString& verb, const QString& bucket, const QString& objectName) const;

    // Current time in ms since the epoch; tests move it.
    void setClock(std::function<qint64()> nowMs);

    // Stalled transfers (no data moving for this long) are aborted.
    static constexpr int TransferTimeoutMs = 60000;

private:
    struct Outcome {
        bool ok = false; // finished with a 2xx status
        QByteArray body;
    };

    void loadKey();
    // False only when no signing context could be made; a failed step
    // leaves the signature empty.
    bool sign(const QByteArray& data, QByteArray* signature) const;
    bool makeSignedUrl(const QString& verb, const QString& bucket, const QString& objectName, SignedUrl* out) const;
    Outcome perform(const QString& verb, const QString& bucket, const QString& objectName, const QByteArray& body,
        updateDialog* dialog) const;

    CloudStorageSettings m_settings;
    EVP_PKEY* m_key = nullptr;
    std::function<qint64()> m_nowMs;
    mutable QMutex m_signMutex;
};
