#pragma once

#include "cloudstorage/cloud_storage_settings.h"
#include "cloudstorage/signed_url.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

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
    // deleteObjects({ objectName }).
    bool deleteObject(const QString& objectName) const;

    // The one way objects leave the store. The names are kept first in an
    // owner-only file of the data folder, and each goes from it once the
    // store answered its delete (deleted, or gone already). A delete is
    // bounded like the road the calling thread works for: none starts once
    // the road was given up and one under way stops with it; the first
    // object the store leaves unanswered (silent, down) ends the run. What
    // is left stays kept for deleteKept(). True when the store deleted every
    // one (an object gone already is false, and not kept).
    bool deleteObjects(const QStringList& objectNames) const;
    // Deletes, the same way, what earlier deletions (of this run or an
    // earlier one) kept; true when nothing is kept any more.
    bool deleteKept() const;
    // deleteKept() on the network pool, with a client of its own made from
    // these settings, whose requests end after KeptRunSilenceMs of silence;
    // nothing when nothing is kept. Asked while such a run goes on, that
    // run goes once more. A deletion that its road's end cut short asks it.
    static void deleteKeptLater(const CloudStorageSettings& settings);
    static constexpr int KeptRunSilenceMs = 15000;
    void deleteKeptLater() const { deleteKeptLater(m_settings); }
    // The names kept now, and the file that keeps them.
    static QStringList keptDeletions();
    static QString keptDeletionsPath();
    // The object's bytes when the store answered 200 and the whole body came
    // (the announced length, or the stored object's MD5); otherwise an empty
    // array and *ok false (a refusal, a missing object, a network error, a
    // body cut off mid-transfer).
    QByteArray getObject(const QString& objectName, bool* ok = nullptr) const;
    // What a download gave: the whole object, no such object (the store
    // answered 404), or nothing usable (a refusal, a store or network error,
    // a body cut off mid-transfer).
    enum class Fetch { Whole, Missing, Failed };
    QByteArray getObject(const QString& objectName, Fetch* fetch) const;

    // Bytes received and bytes expected (0 or less while unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // Downloads fileName of the installer bucket into folder/fileName; true
    // when the store answered 200, the whole body arrived (with or without an
    // announced length) and the file was renamed into place. progress,
    // when given, follows the transfer; setting *cancel aborts it (checked
    // while the transfer runs). Runs a local event loop.
    bool downloadSoftware(const QString& fileName, const QString& folder, const Progress& progress = {},
        const std::atomic_bool* cancel = nullptr) const;

    // Accepts a bare file name only: the installer's name comes from the cloud
    // database and must neither leave the chosen folder nor change the URL.
    static bool isPlainFileName(const QString& name);

    bool hasKey() const { return m_key != nullptr; }
    const QString& serviceAccount() const { return m_settings.serviceAccount; }

    // The URL a request would use now. The signature is empty when signing failed.
    SignedUrl signedUrl(const QString& verb, const QString& bucket, const QString& objectName) const;

    // Current time in ms since the epoch; tests move it.
    void setClock(std::function<qint64()> nowMs);

    // The most a reply body may carry; beyond it the reply is refused (one
    // line) before more of it is taken. A picture of a case inflates to at
    // most 16 MiB and compressing never grows data by more than a fraction
    // of a per cent; an installer is far below its bound; any other answer
    // (a delete's, an error document) is a few lines.
    static constexpr qint64 MaxObjectBytes = 20LL * 1024 * 1024;
    static constexpr qint64 MaxInstallerBytes = 512LL * 1024 * 1024;
    static constexpr qint64 MaxAnswerBytes = 1024 * 1024;

    // Stalled transfers (no byte leaving this computer nor arriving for this
    // long) are aborted.
    static constexpr int TransferTimeoutMs = 60000;
    // How often a running transfer looks at its cancel flag.
    static constexpr int CancelPollMs = 20;

    // Whether body is the object whose digests the service sent in its
    // "x-goog-hash" header (true when the header holds no MD5).
    static bool matchesStoredDigest(const QByteArray& hashHeader, const QByteArray& body);

private:
    struct Outcome {
        bool ok = false; // finished with a 2xx status
        int status = 0; // HTTP status, 0 without a reply
        bool whole = false; // ok, and the body arrived complete (every announced byte when a length was sent)
        QByteArray body;
    };

    void loadKey();
    // The PUT of a signed URL, over a connection of its own.
    Outcome upload(const SignedUrl& s, const QByteArray& body, const std::atomic_bool* cancel) const;
    // False only when no signing context could be made; a failed step
    // leaves the signature empty.
    bool sign(const QByteArray& data, QByteArray* signature) const;
    bool makeSignedUrl(const QString& verb, const QString& bucket, const QString& objectName, SignedUrl* out) const;
    // Deletes the names in order until the first one left unanswered or the
    // road's end; the ones answered leave the kept file.
    bool runDeletions(const QStringList& objectNames) const;
    // maxBody: the most the reply's body may carry (refused beyond it).
    Outcome perform(const QString& verb, const QString& bucket, const QString& objectName, const QByteArray& body,
        qint64 maxBody, const Progress& progress = {}, const std::atomic_bool* cancel = nullptr) const;

    CloudStorageSettings m_settings;
    EVP_PKEY* m_key = nullptr;
    std::function<qint64()> m_nowMs;
    mutable QMutex m_signMutex;
    // The silence after which a request other than an upload is aborted.
    int m_transferTimeoutMs = TransferTimeoutMs;
};
