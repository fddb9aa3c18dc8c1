#include "cloudstorage/cloud_storage.h"

#include "cloudstorage/socket_upload.h"

#include "core/constants.h"
#include "core/logtext.h"
#include "core/ownevents.h"
#include "core/privatefiles.h"
#include "core/replybody.h"
#include "core/roadpulse.h"
#include "core/threadpool.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
#include <openssl/provider.h>
#endif

#include <memory>
#include <mutex>

const QString cloud_storage::SoftwareBucket = QStringLiteral("download_software");

namespace
{

constexpr int MaxSignatureBytes = 1024;

// The reply's error text without the signed query: Qt puts the whole URL
// into the text of HTTP errors.
QString safeErrorText(const QNetworkReply* reply, const QUrl& url)
{
    QString text = reply->errorString();
    const QString loggable = signed_url::loggableUrl(url);
    text.replace(url.toString(), loggable);
    text.replace(QString::fromLatin1(url.toEncoded()), loggable);
    if (!url.query().isEmpty() && text.contains(url.query(QUrl::FullyEncoded)))
        text.clear();
    if (text.contains(QLatin1String("Signature=")) || text.contains(QLatin1String("GoogleAccessId=")))
        text.clear();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        text += QStringLiteral(" (HTTP %1 %2)")
                    .arg(status.toInt())
                    .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    return text.trimmed();
}

// Service key files commonly come in the older PKCS#12 encryption (RC2-40
// certificate bag): OpenSSL 3 reads it only through its legacy provider, and
// loading that one means loading the default provider explicitly too. Done
// once per process; the providers stay loaded.
void loadKeyProviders()
{
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    static std::once_flag once;
    std::call_once(once, [] {
        if (!OSSL_PROVIDER_load(nullptr, "legacy"))
            qWarning().noquote() << "cloud_storage : the legacy crypto provider is not available";
        if (!OSSL_PROVIDER_load(nullptr, "default"))
            qWarning().noquote() << "cloud_storage : the default crypto provider is not available";
    });
#endif
}

// The kept deletions' file, read and written by one thread at a time.
QMutex& keptMutex()
{
    static QMutex mutex;
    return mutex;
}

// The runs of the kept deletions asked and not yet begun, plus the one under
// way on the pool; 0 when none goes on.
std::atomic_int& keptRunsAsked()
{
    static std::atomic_int asked { 0 };
    return asked;
}

// The names kept now; under keptMutex. Only a regular file is read, and
// only names that can be objects of ours.
QStringList readKept()
{
    const QString path = cloud_storage::keptDeletionsPath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    QFile file(path);
    if (info.isSymLink() || !info.isFile() || !file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "cloud_storage : the objects to delete could not be read from" << path;
        return {};
    }
    QStringList names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line.trimmed());
        if (cloud_storage::isPlainFileName(name) && !names.contains(name))
            names << name;
    }
    return names;
}

// Replaces the kept names; under keptMutex. Never written through a link:
// a link in its place goes, and the file is made anew, owner-only.
bool writeKept(const QStringList& names)
{
    const QString path = cloud_storage::keptDeletionsPath();
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    if (names.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (!kvMakePrivatePath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray text = names.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (file.write(text) != text.size() || !file.commit())
        return false;
    return kvMakeOwnerOnly(path);
}

} // namespace

bool cloud_storage::isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('?')
            || c == QLatin1Char('#') || c == QLatin1Char('%'))
            return false;
    }
    return true;
}

cloud_storage::cloud_storage()
    : cloud_storage(CloudStorageSettings::fromSettings())
{
}

cloud_storage::cloud_storage(const CloudStorageSettings& settings)
    : m_settings(settings)
    , m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    loadKey();
}

cloud_storage::~cloud_storage()
{
    EVP_PKEY_free(m_key);
}

void cloud_storage::setClock(std::function<qint64()> nowMs)
{
    m_nowMs = std::move(nowMs);
}

void cloud_storage::loadKey()
{
    QFile file(m_settings.keyFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "unable to open .p12";
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // The container's password-based encryption needs the algorithm tables.
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    loadKeyProviders();

    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &p, bytes.size()), &PKCS12_free);
    if (!p12) {
        qWarning().noquote() << "Error reading PKCS#12 file ";
        return;
    }

    const QByteArray password = m_settings.keyPassword.toUtf8();
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const int parsed = PKCS12_parse(p12.get(), password.constData(), &key, &cert, &chain);
    X509_free(cert);
    sk_X509_pop_free(chain, X509_free);
    if (!parsed || !key) {
        EVP_PKEY_free(key);
        qWarning().noquote() << "Error parsing PKCS#12 file";
        return;
    }
    if (EVP_PKEY_get_size(key) > MaxSignatureBytes) {
        EVP_PKEY_free(key);
        qWarning().noquote() << "Error parsing PKCS#12 file";
        return;
    }
    m_key = key;
}

bool cloud_storage::sign(const QByteArray& data, QByteArray* signature) const
{
    signature->clear();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx) {
        qWarning().noquote() << "Couldn't create EVP context";
        return false;
    }
    if (!m_key) {
        qWarning().noquote() << "Couldn't calculate signature.";
        return true;
    }
    QMutexLocker lock(&m_signMutex);
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key) != 1) {
        qWarning().noquote() << "Couldn't exec EVP_SignInit.";
        return true;
    }
    if (EVP_DigestSignUpdate(ctx.get(), data.constData(), size_t(data.size())) != 1) {
        qWarning().noquote() << "Couldn't calculate hash of message.";
        return true;
    }
    QByteArray buffer(MaxSignatureBytes, '\0');
    size_t length = size_t(buffer.size());
    if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(buffer.data()), &length) != 1) {
        qWarning().noquote() << "Couldn't calculate signature.";
        return true;
    }
    buffer.truncate(int(length));
    *signature = buffer;
    return true;
}

bool cloud_storage::makeSignedUrl(
    const QString& verb, const QString& bucket, const QString& objectName, SignedUrl* out) const
{
    out->verb = verb;
    out->bucket = bucket;
    out->objectName = objectName;
    out->expires = signed_url::expiryFor(m_nowMs());
    out->stringToSign = signed_url::stringToSign(verb, bucket, objectName, out->expires);
    if (!sign(out->stringToSign, &out->signature))
        return false;
    out->url = signed_url::buildUrl(m_settings.baseUrl, bucket, objectName, m_settings.serviceAccount, out->expires,
        signed_url::encodeSignature(out->signature));
    return true;
}

SignedUrl cloud_storage::signedUrl(const QString& verb, const QString& bucket, const QString& objectName) const
{
    SignedUrl s;
    makeSignedUrl(verb, bucket, objectName, &s);
    return s;
}

bool cloud_storage::matchesStoredDigest(const QByteArray& hashHeader, const QByteArray& body)
{
    // "crc32c=<base64>, md5=<base64>": only the MD5 is checked; without it
    // there is nothing to compare.
    for (const QByteArray& part : hashHeader.split(',')) {
        const QByteArray item = part.trimmed();
        if (!item.startsWith("md5="))
            continue;
        const QByteArray expected = QByteArray::fromBase64(item.mid(4));
        return !expected.isEmpty() && expected == QCryptographicHash::hash(body, QCryptographicHash::Md5);
    }
    return true;
}

cloud_storage::Outcome cloud_storage::perform(const QString& verb, const QString& bucket, const QString& objectName,
    const QByteArray& body, qint64 maxBody, const Progress& progress, const std::atomic_bool* cancel) const
{
    Outcome outcome;
    SignedUrl s;
    if (!makeSignedUrl(verb, bucket, objectName, &s))
        return outcome;

    // An upload goes over a connection of its own, whose pulse is the bytes
    // that actually left this computer (cloudstorage/socket_upload.h).
    if (verb == QLatin1String("PUT"))
        return upload(s, body, cancel);

    QNetworkAccessManager manager;
    QNetworkRequest request(s.url);
    request.setTransferTimeout(m_transferTimeoutMs);
    QNetworkReply* reply = nullptr;
    if (verb == QLatin1String("DELETE"))
        reply = manager.deleteResource(request);
    else
        reply = manager.get(request);
    // The object's name only: the address carries the signature.
    const ReplyBody replyBody(
        reply, maxBody, QStringLiteral("cloud_storage : the reply for %1").arg(logExcerpt(objectName)));

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Every block that moves is a beat of the road this thread works for, if
    // any: a slow link that keeps moving is never taken for a silent one.
    qint64 receivedBefore = 0;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        KvRoad::moved(received - receivedBefore);
        receivedBefore = received;
        if (progress)
            progress(received, total);
        if (cancel && cancel->load() && reply->isRunning())
            reply->abort();
    });
    // A transfer stops when its caller cancels it or its road was given up;
    // so does a delete, whose object stays kept for a later one.
    QTimer cancelPoll;
    QObject::connect(&cancelPoll, &QTimer::timeout, reply, [reply, cancel] {
        if (((cancel && cancel->load()) || KvRoad::stopRequested()) && reply->isRunning())
            reply->abort();
    });
    cancelPoll.start(CancelPollMs);
    if (!reply->isFinished())
        KvEvents::exec(loop);
    cancelPoll.stop();
    // The store's answer is a beat: it also ends the time given to bytes in flight.
    if (reply->error() != QNetworkReply::OperationCanceledError)
        KvRoad::beat();

    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.ok = reply->error() == QNetworkReply::NoError && outcome.status >= 200 && outcome.status < 300;
    // The status is ours to write whole; only the server's text is cut. A
    // refused body was told already.
    if (replyBody.refused())
        outcome.ok = false;
    else if (!outcome.ok)
        qWarning().noquote() << "cloud_storage : HTTP" << outcome.status << logExcerpt(safeErrorText(reply, s.url))
                             << signed_url::loggableUrl(s.url);
    outcome.body = replyBody.bytes();
    // The transport ends a reply without error only once its whole body came
    // (the last chunk of a chunked reply, or every byte of the announced
    // length); an announced length is checked again where it applies to the
    // bytes as delivered (not content-encoded).
    bool lengthKnown = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
    const bool encoded = !reply->rawHeader("Content-Encoding").isEmpty();
    // Qt can end a chunked reply cut off by the server as if it were whole;
    // the stored object's digest, when the service sends it, settles it.
    outcome.whole = outcome.ok && (!lengthKnown || encoded || announced == outcome.body.size())
        && (encoded || matchesStoredDigest(reply->rawHeader("x-goog-hash"), outcome.body));
    delete reply;
    return outcome;
}

cloud_storage::Outcome cloud_storage::upload(
    const SignedUrl& s, const QByteArray& body, const std::atomic_bool* cancel) const
{
    Outcome outcome;
    const socket_upload::Answer answer = socket_upload::put(s.url, body, TransferTimeoutMs, CancelPollMs, cancel);
    outcome.status = answer.status;
    outcome.ok = answer.status >= 200 && answer.status < 300;
    outcome.body = answer.body;
    outcome.whole = outcome.ok;
    if (!outcome.ok) {
        QString text = answer.error.isEmpty() ? QString::fromUtf8(answer.body) : answer.error;
        if (text.contains(QLatin1String("Signature=")) || text.contains(QLatin1String("GoogleAccessId=")))
            text.clear();
        qWarning().noquote() << "cloud_storage : HTTP" << outcome.status << logExcerpt(text)
                             << signed_url::loggableUrl(s.url);
    }
    return outcome;
}

bool cloud_storage::putObject(const QString& objectName, const QByteArray& data) const
{
    return perform(QStringLiteral("PUT"), BuildLabel, objectName, data, MaxAnswerBytes).ok;
}

bool cloud_storage::deleteObject(const QString& objectName) const
{
    return deleteObjects({ objectName });
}

QString cloud_storage::keptDeletionsPath()
{
    return DocumentsBaseDir() + QStringLiteral("ObjectsToDelete.txt");
}

QStringList cloud_storage::keptDeletions()
{
    QMutexLocker lock(&keptMutex());
    return readKept();
}

bool cloud_storage::deleteObjects(const QStringList& objectNames) const
{
    if (objectNames.isEmpty())
        return true;
    {
        QMutexLocker lock(&keptMutex());
        QStringList kept = readKept();
        for (const QString& name : objectNames)
            if (!kept.contains(name))
                kept << name;
        if (!writeKept(kept))
            qWarning().noquote() << "cloud_storage : the objects to delete could not be kept in"
                                 << keptDeletionsPath();
    }
    return runDeletions(objectNames);
}

bool cloud_storage::runDeletions(const QStringList& objectNames) const
{
    QStringList answered;
    bool allDeleted = true;
    // None starts once the road was given up; none is left for long either.
    for (const QString& name : objectNames) {
        if (KvRoad::stopRequested())
            break;
        const Outcome outcome = perform(QStringLiteral("DELETE"), BuildLabel, name, QByteArray(), MaxAnswerBytes);
        allDeleted = allDeleted && outcome.ok;
        // Deleted, or not there (any more): nothing is left to delete.
        if (outcome.ok || outcome.status == 404)
            answered << name;
        else if (outcome.status == 0)
            break; // unanswered: the store is down or silent for the next ones too
    }
    if (!answered.isEmpty()) {
        QMutexLocker lock(&keptMutex());
        QStringList kept = readKept();
        for (const QString& name : answered)
            kept.removeAll(name);
        writeKept(kept);
    }
    if (answered.size() != objectNames.size()) {
        qWarning().noquote() << "cloud_storage :" << objectNames.size() - answered.size() << "of"
                             << objectNames.size() << "object(s) not deleted now, kept for a later deletion";
        if (KvRoad::stopRequested())
            deleteKeptLater(m_settings);
    }
    return allDeleted && answered.size() == objectNames.size();
}

bool cloud_storage::deleteKept() const
{
    const QStringList kept = keptDeletions();
    if (kept.isEmpty())
        return true;
    qDebug().noquote() << "cloud_storage :" << kept.size() << "object(s) kept by an earlier deletion, their deletion tried now";
    runDeletions(kept);
    return keptDeletions().isEmpty();
}

void cloud_storage::deleteKeptLater(const CloudStorageSettings& settings)
{
    if (keptDeletions().isEmpty() || keptRunsAsked().fetch_add(1) != 0)
        return;
    kvPoolStart("the kept deletions' run", kvNetworkPool(), [settings] {
        cloud_storage client(settings);
        client.m_transferTimeoutMs = KeptRunSilenceMs;
        // Once more for the runs asked meanwhile, all of them at once: each
        // pass reads what is kept when it begins.
        int served = 0;
        do {
            served = keptRunsAsked().load();
            client.deleteKept();
        } while (keptRunsAsked().fetch_sub(served) != served);
    });
}

QByteArray cloud_storage::getObject(const QString& objectName, bool* ok) const
{
    Fetch fetch = Fetch::Failed;
    QByteArray body = getObject(objectName, &fetch);
    if (ok)
        *ok = fetch == Fetch::Whole;
    return body;
}

QByteArray cloud_storage::getObject(const QString& objectName, Fetch* fetch) const
{
    // Only a 200 carries the object: any other answer's body is the service's
    // error document, never picture bytes; and a body cut off on the way is
    // no picture either.
    const Outcome outcome = perform(QStringLiteral("GET"), BuildLabel, objectName, QByteArray(), MaxObjectBytes);
    const bool found = outcome.ok && outcome.status == 200 && outcome.whole;
    if (outcome.ok && outcome.status == 200 && !outcome.whole)
        qWarning().noquote() << "cloud_storage : incomplete download of" << objectName << "-" << outcome.body.size()
                             << "bytes";
    if (fetch)
        *fetch = found ? Fetch::Whole : outcome.status == 404 ? Fetch::Missing : Fetch::Failed;
    return found ? outcome.body : QByteArray();
}

bool cloud_storage::downloadSoftware(
    const QString& fileName, const QString& folder, const Progress& progress, const std::atomic_bool* cancel) const
{
    if (!isPlainFileName(fileName)) {
        qWarning().noquote() << "cloud_storage : refused installer name" << logExcerpt(fileName);
        return false;
    }
    const Outcome outcome
        = perform(QStringLiteral("GET"), SoftwareBucket, fileName, QByteArray(), MaxInstallerBytes, progress, cancel);
    if (!outcome.ok || outcome.status != 200 || !outcome.whole || (cancel && cancel->load()))
        return false;

    // Written beside and renamed over the old file: a failed write never
    // leaves a truncated installer under that name.
    QSaveFile file(QDir(folder).filePath(fileName));
    qint64 written = -1;
    if (file.open(QIODevice::WriteOnly)) {
        written = file.write(outcome.body);
        if (written != outcome.body.size() || !file.commit())
            written = -1;
    }
    qDebug().noquote() << "bytes written : " + QString::number(written);
    return written == outcome.body.size();
}
