/*
 * Drives cloud_storage against a local object store server and checks both sides: what the client
 * returns and logs, and what the store then holds or was asked. One rig, started before the first
 * test and stopped after the last, supplies the store, the key pair, the key file and a temporary
 * folder. Because the store is shared, the tests use object names of their own and undo the faults
 * they switch on, such as a failing object, a throttle or another body framing. Time is steered
 * through the client's clock, so expired signatures need no waiting. The tests go from settings
 * and URL signing through put, get and delete to key files, installer downloads and the list of
 * deletions still owed.
 */
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/config.h"
#include "core/constants.h"
#include "core/roadpulse.h"
#include "core/threadpool.h"
#include "tests/support/logcapture.h"
#include "tests/support/objectstore.h"
#include "tests/support/storagerig.h"
#include "tests/support/testhome.h"
#include "tests/support/testkeys.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

namespace
{

const QString& Account = StorageRig::Account;
const QString& Password = StorageRig::Password;

// Status of one plain GET of url.
int statusOf(const QUrl& url)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    // The reply's signals are delivered through this thread's event loop, so finished cannot slip
    // by between connect and exec.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Without any HTTP answer the attribute is invalid and toInt gives 0, which matches none of
    // the statuses the tests expect.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

// A real PNG, 64 by 48, whose bytes include zeros, so a body handled as a C string would come back
// cut. The colours stay within a byte: x * 4 reaches 252, y * 5 reaches 235, and the product is
// masked.
QByteArray picture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 0xff));
    QByteArray bytes;
    // The buffer writes straight into bytes, so there is nothing left to flush when bytes is
    // returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Qt Test finds the private slots by reflection and runs them in the order of declaration, with
// initTestCase first and cleanupTestCase last. A slot ending in _data fills the rows for the slot
// of the same name, which then runs once per row. A failed QVERIFY or QCOMPARE returns from the
// function it stands in, which is why shared state is mostly restored before the checks.
class tst_CloudStorage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void settingsDefaults();
    void settingsFromStore();
    void noArgumentClientUsesSettings();

    void signedUrlVerified_data();
    void signedUrlVerified();
    void rootAnswersUnsigned();
    void twoUrlsInOneSecondShareExpiry();

    void pictureRoundTrip();
    void nonAsciiName();
    void getObjectOnlyOn200_data();
    void getObjectOnlyOn200();
    void concurrentPuts();
    void getObjectFraming_data();
    void getObjectFraming();

    void badKeyFile_data();
    void badKeyFile();
    void legacyKeyFileLoads();
    void relativeKeyFile_data();
    void relativeKeyFile();
    void expiredRequestFails();
    void logsHoldNoSecrets();
    void serverDown();

    void downloadInstaller();
    void downloadReplacesLongerFile();
    void downloadRefused();
    void downloadRejectsUnsafeNames_data();
    void downloadRejectsUnsafeNames();
    void downloadCancelled();
    void downloadCancelledBeforeStart();
    void downloadReportsProgress();
    void downloadFraming_data();
    void downloadFraming();
    void storedDigest_data();
    void storedDigest();
    void unansweredDeletionsAreKept_data();
    void unansweredDeletionsAreKept();
    void keptDeletionsFollowNoLink();

private:
    // Settings that point at the rig's store. Tests change single fields of the returned value to
    // bring about one fault at a time.
    CloudStorageSettings settings(const QString& keyFile = QString()) const { return m_rig.settings(keyFile); }

    // Has to stay ahead of the references below: members are initialised in order of declaration,
    // and those bind to parts of this one.
    StorageRig m_rig;
    const QTemporaryDir& m_dir = m_rig.dir;
    const TestKeyPair& m_keys = m_rig.keys;
    const QString& m_keyFile = m_rig.keyFile;
    ObjectStore& m_store = m_rig.store;
};

// If a check fails here, Qt Test runs none of the test functions, so the others may take a running
// store and a written key file for granted.
void tst_CloudStorage::initTestCase()
{
    QVERIFY(!TestHome::setUp().isEmpty());
    QVERIFY(m_rig.start());
}

void tst_CloudStorage::cleanupTestCase()
{
    m_store.stop();
}

void tst_CloudStorage::settingsDefaults()
{
    // Removing the group name removes the keys beneath it as well, so fromSettings finds nothing
    // stored and has to fall back.
    QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).remove(QStringLiteral("cloudStorage"));
    const CloudStorageSettings s = CloudStorageSettings::fromSettings();
    QCOMPARE(s.baseUrl, QStringLiteral("https://storage.googleapis.com"));
    QCOMPARE(s.keyFile, QStringLiteral("certificate/certif.p12"));
    // A relative key path ends up beside the program when the working folder holds no such file;
    // relativeKeyFile covers both cases.
    QCOMPARE(s.keyFilePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/certificate/certif.p12"));
    // Compared with defaults() instead of a literal, so the password and the account are not
    // repeated here.
    QCOMPARE(s.keyPassword, CloudStorageSettings::defaults().keyPassword);
    QCOMPARE(s.serviceAccount, CloudStorageSettings::defaults().serviceAccount);
}

// Stores a value for each of the four settings and reads them back. The key path is absolute, so
// keyFilePath must hand it back unchanged instead of joining it to a folder.
void tst_CloudStorage::settingsFromStore()
{
    {
        // The block ends the life of store, whose destructor writes pending changes out before
        // fromSettings reads them.
        QSettings store(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        store.setValue(KvConfig::name(KvConfig::Key::CloudStorageBaseUrl), QStringLiteral("http://127.0.0.1:1"));
        store.setValue(KvConfig::name(KvConfig::Key::CloudStorageKeyFile), QStringLiteral("/keys/k.p12"));
        store.setValue(KvConfig::name(KvConfig::Key::CloudStorageKeyPassword), QStringLiteral("pw"));
        store.setValue(KvConfig::name(KvConfig::Key::CloudStorageServiceAccount), QStringLiteral("acct"));
    }
    const CloudStorageSettings s = CloudStorageSettings::fromSettings();
    QCOMPARE(s.baseUrl, QStringLiteral("http://127.0.0.1:1"));
    QCOMPARE(s.keyFilePath(), QStringLiteral("/keys/k.p12"));
    QCOMPARE(s.keyPassword, QStringLiteral("pw"));
    QCOMPARE(s.serviceAccount, QStringLiteral("acct"));
    // The settings outlive this test, so the group is cleared again for those that follow.
    QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).remove(QStringLiteral("cloudStorage"));
}

// The database access object builds its client with no arguments.
void tst_CloudStorage::noArgumentClientUsesSettings()
{
    {
        QSettings store(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
        store.setValue(KvConfig::name(KvConfig::Key::CloudStorageBaseUrl), m_store.baseUrl());
        store.setValue(KvConfig::name(KvConfig::Key::CloudStorageKeyFile), m_keyFile);
        store.setValue(KvConfig::name(KvConfig::Key::CloudStorageKeyPassword), Password);
        store.setValue(KvConfig::name(KvConfig::Key::CloudStorageServiceAccount), Account);
    }
    cloud_storage client;
    // A loaded key shows that the stored path and password were used. The put that follows can
    // only succeed if the base URL and the account came from the settings too.
    QVERIFY(client.hasKey());
    QVERIFY(client.putObject(QStringLiteral("1_pd"), QByteArray("x")));
    QCOMPARE(m_store.server()->object(BuildLabel, QStringLiteral("1_pd")), QByteArray("x"));
    QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).remove(QStringLiteral("cloudStorage"));
}

// The tamper column names the one thing wrong with the request; the status is what the store must
// answer. Two rows spoil the signing itself, with another key or an old clock, while the other bad
// rows edit a good URL afterwards.
void tst_CloudStorage::signedUrlVerified_data()
{
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<int>("status");

    QTest::newRow("good") << "" << 200;
    QTest::newRow("signature byte changed") << "signature" << 403;
    QTest::newRow("other object") << "name" << 403;
    QTest::newRow("expiry moved later") << "expires" << 403;
    QTest::newRow("other account") << "account" << 403;
    QTest::newRow("signed by another key") << "key" << 403;
    QTest::newRow("expired") << "expired" << 403;
    QTest::newRow("no signature") << "nosignature" << 403;
    QTest::newRow("no query at all") << "noquery" << 403;
}

void tst_CloudStorage::signedUrlVerified()
{
    QFETCH(QString, tamper);
    QFETCH(int, status);

    // Both objects exist, so the row that swaps the names cannot fail merely because its target is
    // missing: the refusal has to come from the signature.
    m_store.server()->putObject(BuildLabel, QStringLiteral("5_pd"), QByteArray("five"));
    m_store.server()->putObject(BuildLabel, QStringLiteral("6_pd"), QByteArray("six"));

    cloud_storage client(settings());
    // A URL is valid for 1000 seconds from the client's clock. With the clock 1001 seconds back, a
    // request made at second T carries the expiry T - 1001 + 1000 = T - 1, just past.
    if (tamper == QLatin1String("expired"))
        client.setClock([] { return QDateTime::currentMSecsSinceEpoch() - 1001 * 1000; });
    QScopedPointer<cloud_storage> other;
    if (tamper == QLatin1String("key")) {
        // Another key pair in a file with the same password, signing for the same account. The
        // file loads and the URL looks right, so only checking against the public key can tell it
        // apart.
        const QString otherKey = m_dir.filePath(QStringLiteral("other.p12"));
        QVERIFY(testkeys::writePkcs12(testkeys::generate(), otherKey, Password));
        other.reset(new cloud_storage(settings(otherKey)));
        QVERIFY(other->hasKey());
    }
    // Both branches are lvalues of the same type, so the choice yields a reference and copies no
    // client.
    const SignedUrl s = (other ? *other : client).signedUrl(QStringLiteral("GET"), BuildLabel, QStringLiteral("5_pd"));
    QVERIFY(!s.signature.isEmpty());
    // Rebuilds the signed text from the parts and the expiry in the result, which shows that the
    // signature covers the method, the bucket, the name and that same expiry.
    QCOMPARE(
        s.stringToSign, signed_url::stringToSign(QStringLiteral("GET"), BuildLabel, QStringLiteral("5_pd"), s.expires));

    // The changes are made on the encoded text, so what goes out differs from the signed URL in
    // the edited place alone.
    QString text = QString::fromLatin1(s.url.toEncoded());
    if (tamper == QLatin1String("signature")) {
        QByteArray sig = s.signature;
        // Flips one bit, which leaves the length and the encoding valid. Both forms go through
        // encodeSignature, because the URL holds the encoded one.
        sig[10] = char(sig.at(10) ^ 0x01);
        text.replace(signed_url::encodeSignature(s.signature), signed_url::encodeSignature(sig));
    } else if (tamper == QLatin1String("name")) {
        // The slash and the question mark pin the match to the object name at the end of the path.
        text.replace(QStringLiteral("/5_pd?"), QStringLiteral("/6_pd?"));
    } else if (tamper == QLatin1String("expires")) {
        // One second later is still well in the future, so the store can object only because the
        // expiry no longer agrees with the signed text.
        text.replace(QStringLiteral("Expires=%1").arg(s.expires), QStringLiteral("Expires=%1").arg(s.expires + 1));
    } else if (tamper == QLatin1String("account")) {
        text.replace(Account, QStringLiteral("someone@test.example"));
    } else if (tamper == QLatin1String("nosignature")) {
        text = text.left(text.indexOf(QStringLiteral("&Signature=")));
    } else if (tamper == QLatin1String("noquery")) {
        text = text.left(text.indexOf(QLatin1Char('?')));
    }
    // Guards the test itself: a replace that finds nothing leaves the URL good, and the row would
    // not test its case. The untampered, other-key and expired rows keep the text unchanged on
    // purpose.
    QVERIFY(text != QString::fromLatin1(s.url.toEncoded()) || tamper.isEmpty() || tamper == QLatin1String("key")
        || tamper == QLatin1String("expired"));
    // fromEncoded takes the text as already percent-encoded, so the signature is not escaped a
    // second time.
    QCOMPARE(statusOf(QUrl::fromEncoded(text.toLatin1())), status);
}

// The root is the local cloud's connectivity test; it holds no object.
void tst_CloudStorage::rootAnswersUnsigned()
{
    QCOMPARE(statusOf(QUrl(m_store.baseUrl() + QLatin1Char('/'))), 200);
    // A bucket without an object name is a malformed request, answered with 400 before any
    // question of a signature.
    QCOMPARE(statusOf(QUrl(m_store.baseUrl() + QStringLiteral("/") + BuildLabel)), 400);
}

// The expiry is cut to whole seconds. The two clocks, 1700000000250 and 1700000000900 ms, both
// fall in second 1700000000, and adding 1000 gives 1700001000 for both. Equal URLs also need the
// same text to give the same signature each time.
void tst_CloudStorage::twoUrlsInOneSecondShareExpiry()
{
    cloud_storage client(settings());
    client.setClock([] { return qint64(1700000000250); });
    const SignedUrl a = client.signedUrl(QStringLiteral("PUT"), BuildLabel, QStringLiteral("1_pd"));
    client.setClock([] { return qint64(1700000000900); });
    const SignedUrl b = client.signedUrl(QStringLiteral("PUT"), BuildLabel, QStringLiteral("1_pd"));
    QCOMPARE(a.expires, qint64(1700001000));
    QCOMPARE(b.expires, a.expires);
    QCOMPARE(a.url, b.url);
    // The ampersands on both sides show that the value is exactly this number and not the start of
    // a longer one in milliseconds.
    QVERIFY(a.url.toEncoded().contains("&Expires=1700001000&"));
}

// Follows one object through its life: put, get, replace, delete, and a second delete. The store
// is also asked directly, so a fault shared by putObject and getObject could not cancel itself
// out.
void tst_CloudStorage::pictureRoundTrip()
{
    cloud_storage client(settings());
    QVERIFY(client.hasKey());
    const QString name = CloudObjectName::make(4021, CloudObjectName::BayerPicture);
    const QByteArray data = picture();
    // If the PNG could not be written, the data would be empty and the comparisons below would
    // prove little.
    QVERIFY(data.size() > 100);

    QVERIFY(client.putObject(name, data));
    QCOMPARE(m_store.server()->object(BuildLabel, name), data);
    bool ok = false;
    QCOMPARE(client.getObject(name, &ok), data);
    QVERIFY(ok);

    // A second put replaces the whole content.
    QVERIFY(client.putObject(name, QByteArray("short")));
    // The new content is shorter than the picture, so any rest of the old bytes would show.
    QCOMPARE(client.getObject(name), QByteArray("short"));

    QVERIFY(client.deleteObject(name));
    QVERIFY(!m_store.server()->contains(BuildLabel, name));
    // Deleting what is no longer there reports false; deleteObject tells whether this call removed
    // the object.
    QVERIFY(!client.deleteObject(name));
}

void tst_CloudStorage::nonAsciiName()
{
    cloud_storage client(settings());
    // The bytes c3 a9 are one accented letter in UTF-8; the escape ends at the t, which is no hex
    // digit. The name must be encoded alike in the signed text and in the path, or the store would
    // refuse the put.
    const QString name = QString::fromUtf8("77_\xc3\xa9t\xc3\xa9");
    QVERIFY(client.putObject(name, QByteArray("summer")));
    QCOMPARE(m_store.server()->object(BuildLabel, name), QByteArray("summer"));
    QCOMPARE(client.getObject(name), QByteArray("summer"));
}

// The kind picks how the store is prepared. The ok column is for the bool form of getObject and
// fetch for the enum form, which also separates a missing object from a failure.
void tst_CloudStorage::getObjectOnlyOn200_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("fetch");
    const int whole = int(cloud_storage::Fetch::Whole);
    const int failed = int(cloud_storage::Fetch::Failed);

    QTest::newRow("stored object") << "stored" << 200 << true << whole;
    // An empty object is a success without bytes. Callers therefore have to look at the flag and
    // not at whether the result is empty.
    QTest::newRow("empty object") << "empty" << 200 << true << whole;
    // Only the 404 row counts as Missing; the 500 and 403 rows are Failed, since neither says that
    // the object is not there.
    QTest::newRow("missing object") << "missing" << 404 << false << int(cloud_storage::Fetch::Missing);
    QTest::newRow("store error") << "failing" << 500 << false << failed;
    QTest::newRow("refused signature") << "expired" << 403 << false << failed;
}

// Only a 200 hands back bytes: an error document is never taken for a picture.
void tst_CloudStorage::getObjectOnlyOn200()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(bool, ok);

    // Each row gets a name of its own, such as 4500_missing, so the missing row cannot find an
    // object put by an earlier one.
    const QString name = QStringLiteral("4500_") + kind;
    const QByteArray stored = kind == QLatin1String("empty") ? QByteArray() : QByteArray("picture bytes");
    if (kind != QLatin1String("missing"))
        m_store.server()->putObject(BuildLabel, name, stored);
    if (kind == QLatin1String("failing"))
        m_store.server()->setFailingObject(name);
    cloud_storage client(settings());
    if (kind == QLatin1String("expired"))
        client.setClock([] { return QDateTime::currentMSecsSinceEpoch() - 2000 * 1000; });

    // Starts as the opposite of the expected value, so a getObject that leaves the flag untouched
    // is caught.
    bool found = !ok;
    const QByteArray body = client.getObject(name, &found);
    cloud_storage::Fetch got = cloud_storage::Fetch(-1);
    const QByteArray again = client.getObject(name, &got);
    // Reset ahead of the checks, since a failing one returns at once and would leave the shared
    // store refusing this object.
    m_store.server()->setFailingObject(QString());
    // The last request is the one made by the enum form, so this confirms that the store really
    // gave the answer the row is about.
    QCOMPARE(m_store.server()->requests().last().status, status);
    QCOMPARE(found, ok);
    QCOMPARE(body, ok ? stored : QByteArray());
    QFETCH(int, fetch);
    QCOMPARE(int(got), fetch);
    QCOMPARE(again, body);
}

// Eight jobs sign and send through one client at the same time, which tests that a client may be
// shared between threads.
void tst_CloudStorage::concurrentPuts()
{
    cloud_storage client(settings());
    QList<int> ids;
    for (int i = 0; i < 8; ++i)
        ids << 500 + i;
    QList<QFuture<bool>> futures;
    for (int id : ids) {
        // The client is captured by reference so that the jobs truly share it, the id by value
        // because the loop variable moves on.
        futures << QtConcurrent::run([&client, id] {
            const QString name = CloudObjectName::make(quint64(id), CloudObjectName::SpectralBlock);
            // The content depends on the id, for example 500 repeated to 3000 bytes, so replies
            // mixed up between threads would not compare equal.
            const QByteArray data = QByteArray::number(id).repeated(1000);
            return client.putObject(name, data) && client.getObject(name) == data;
        });
    }
    for (QFuture<bool>& f : futures)
        QVERIFY(f.result());
    // Spells out the name that make gives a SpectralBlock, such as 500_cd, instead of calling make
    // again.
    for (int id : ids)
        QVERIFY(m_store.server()->contains(BuildLabel, QString::number(id) + QStringLiteral("_cd")));
}

// The framing travels as an int, which Qt Test can store in a column without registering the enum.
// The whole column says whether the downloads must all succeed or all fail.
void tst_CloudStorage::getObjectFraming_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<bool>("whole");

    QTest::newRow("with a length") << int(ObjectStoreServer::Framing::Length) << true;
    QTest::newRow("chunked, no length") << int(ObjectStoreServer::Framing::Chunked) << true;
    QTest::newRow("chunked, cut off") << int(ObjectStoreServer::Framing::ChunkedCutShort) << false;
    QTest::newRow("chunked, ended after half") << int(ObjectStoreServer::Framing::ChunkedEndedEarly) << false;
}

// A picture arrives whole or not at all: a reply cut off mid-transfer is a
// failure, also when the transport ends it without an error. Many downloads
// at once, as the refreshes of several cases make them.
void tst_CloudStorage::getObjectFraming()
{
    QFETCH(int, framing);
    QFETCH(bool, whole);

    QByteArray capture(20625, '\0'); // the size of a stored capture
    // i * 7 alone would repeat every 256 bytes. Mixing in i >> 5 shifts the pattern: byte 0 is 0,
    // while byte 256 is 8. A missing or displaced block therefore changes the content.
    for (int i = 0; i < capture.size(); ++i)
        capture[i] = char((i * 7) ^ (i >> 5));
    const QString name = CloudObjectName::make(4600, CloudObjectName::BayerPicture);
    m_store.server()->putObject(BuildLabel, name, capture);
    cloud_storage client(settings());
    m_store.setFraming(ObjectStoreServer::Framing(framing));
    QList<QFuture<QPair<bool, QByteArray>>> futures;
    for (int i = 0; i < 40; ++i) {
        futures << QtConcurrent::run([&client, name] {
            bool ok = false;
            // The flag and the bytes are returned together and judged on the test thread, where a
            // failed check can end the test.
            const QByteArray body = client.getObject(name, &ok);
            return qMakePair(ok, body);
        });
    }
    int wholeCount = 0;
    for (QFuture<QPair<bool, QByteArray>>& f : futures) {
        const QPair<bool, QByteArray> got = f.result();
        if (got.first) {
            // A reply reported as whole must equal the stored bytes, and one reported as failed
            // must bring none. Half a body with either flag fails the test.
            QCOMPARE(got.second, capture);
            ++wholeCount;
        } else {
            QVERIFY(got.second.isEmpty());
        }
    }
    // Every job has delivered its result by now, so none sees the framing change under it, and
    // later tests get the ordinary one back.
    m_store.setFraming(ObjectStoreServer::Framing::Length);
    // All 40 or none: a single download that differs from the rest fails the row.
    QCOMPARE(wholeCount, whole ? futures.size() : 0);
}

// The three rows stop the loading at successive stages: opening the file, reading it as PKCS#12,
// and unlocking it with the password.
void tst_CloudStorage::badKeyFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");

    QTest::newRow("missing file") << "missing"
                                  << "unable to open .p12";
    // Matched against whole messages in the captured list, so the blank at the end belongs to the
    // expected text.
    QTest::newRow("not pkcs12") << "garbage"
                                << "Error reading PKCS#12 file ";
    QTest::newRow("wrong password") << "password"
                                    << "Error parsing PKCS#12 file";
}

// The client is built all the same: requests go out unsigned, are refused,
// and the program carries on.
void tst_CloudStorage::badKeyFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, logged);

    CloudStorageSettings s = settings();
    if (kind == QLatin1String("missing")) {
        s.keyFile = m_dir.filePath(QStringLiteral("nowhere/certif.p12"));
    } else if (kind == QLatin1String("garbage")) {
        s.keyFile = m_dir.filePath(QStringLiteral("garbage.p12"));
        // The file object goes out of scope with this branch, which closes it and writes its bytes
        // out before the client reads the file.
        QFile file(s.keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300, 'k'));
    } else {
        s.keyPassword = QStringLiteral("not the password");
    }

    // Placed in the store directly, so the get and the delete below are refused for their missing
    // signature and not for want of an object.
    m_store.server()->putObject(BuildLabel, QStringLiteral("8_pd"), QByteArray("eight"));
    // Must exist before the client, because the key file is loaded, and its error logged, while
    // the client is being built.
    LogCapture log;
    cloud_storage client(s);
    QVERIFY(!client.hasKey());
    QVERIFY2(log.messages().contains(logged), qPrintable(log.messages().join(QLatin1Char('\n'))));

    QVERIFY(!client.putObject(QStringLiteral("8_cd"), QByteArray("data")));
    QVERIFY(!m_store.server()->contains(BuildLabel, QStringLiteral("8_cd")));
    bool ok = true;
    QVERIFY(client.getObject(QStringLiteral("8_pd"), &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(!client.deleteObject(QStringLiteral("8_pd")));
    QVERIFY(m_store.server()->contains(BuildLabel, QStringLiteral("8_pd")));
    QVERIFY(log.contains(QStringLiteral("Couldn't calculate signature.")));
    // Neither the loading nor the refused requests may put the password into the log, not even a
    // wrong one.
    QVERIFY(!log.contains(s.keyPassword));
}

// A key file in the older PKCS#12 encryption (certificate bag in RC2-40), as
// the openssl tool writes it with -legacy, signs requests the store accepts.
void tst_CloudStorage::legacyKeyFileLoads()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QVERIFY2(!openssl.isEmpty(), "the openssl tool makes the legacy key file");
    const QString keyPem = m_dir.filePath(QStringLiteral("legacy-key.pem"));
    const QString certPem = m_dir.filePath(QStringLiteral("legacy-cert.pem"));
    const QString legacy = m_dir.filePath(QStringLiteral("legacy/certif.p12"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("legacy"))));
    {
        // Written in a block of its own, so the file is closed and complete when openssl opens it.
        QFile file(keyPem);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_keys.privatePem);
    }
    // Runs openssl and returns true only if it ended by itself within 30 seconds with exit code 0.
    // The channels are merged, so error messages land in the same text as the output and are
    // logged on failure.
    const auto run = [&openssl](const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(openssl, arguments);
        const bool ok
            = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        const QByteArray text = process.readAll();
        if (output)
            *output = text;
        if (!ok)
            qWarning().noquote() << text;
        return ok;
    };
    // The certificate is made from the rig's own private key. The store knows the matching public
    // key, so it can verify what is signed with the legacy file.
    QVERIFY(run({ "req", "-x509", "-new", "-key", keyPem, "-subj", "/CN=kv-legacy", "-days", "1", "-out", certPem }));
    QVERIFY(run({ "pkcs12", "-export", "-legacy", "-inkey", keyPem, "-in", certPem, "-name", "privatekey", "-out",
        legacy, "-passout", "pass:" + Password }));
    QByteArray info;
    // Reads the new file back and looks for RC2. Without this the test could pass on a file in
    // newer encryption and prove nothing about the old one.
    QVERIFY(run({ "pkcs12", "-info", "-noout", "-legacy", "-in", legacy, "-passin", "pass:" + Password }, &info));
    QVERIFY2(info.contains("RC2"), info.constData());

    LogCapture log;
    cloud_storage client(settings(legacy));
    QVERIFY2(client.hasKey(), qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY(!log.contains(QStringLiteral("Error parsing PKCS#12 file")));
    QVERIFY(client.putObject(QStringLiteral("12_pd"), QByteArray("legacy")));
    QCOMPARE(m_store.server()->object(BuildLabel, QStringLiteral("12_pd")), QByteArray("legacy"));
}

void tst_CloudStorage::relativeKeyFile_data()
{
    QTest::addColumn<bool>("inWorkingFolder");
    QTest::newRow("key in the working folder") << true;
    QTest::newRow("none there: beside the program") << false;
}

// "./certificate/certif.p12" is the working folder's when it is there.
void tst_CloudStorage::relativeKeyFile()
{
    QFETCH(bool, inWorkingFolder);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    if (inWorkingFolder) {
        QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("certificate"))));
        QVERIFY(QFile::copy(m_keyFile, work.filePath(QStringLiteral("certificate/certif.p12"))));
    }
    // The working folder belongs to the whole process. It is put back as soon as the path is
    // resolved and the client built, before any check that might return, and before the temporary
    // folder is removed.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    CloudStorageSettings s = settings(QStringLiteral("./certificate/certif.p12"));
    const QString path = s.keyFilePath();
    // Built while the other folder is still current, because the relative key path is resolved and
    // read at this point.
    cloud_storage client(s);
    QVERIFY(QDir::setCurrent(before));

    if (inWorkingFolder) {
        // The system reports the current folder with links resolved, and the temporary folder may
        // lie behind one, so the expected path is made canonical too.
        QCOMPARE(path, QDir(work.path()).canonicalPath() + QStringLiteral("/certificate/certif.p12"));
        QVERIFY(client.hasKey());
    } else {
        QCOMPARE(path, QCoreApplication::applicationDirPath() + QStringLiteral("/certificate/certif.p12"));
        // Whether a key file lies beside the program depends on where the test runs, so the
        // expectation follows what is found there.
        QCOMPARE(client.hasKey(), QFileInfo::exists(path));
    }
}

void tst_CloudStorage::expiredRequestFails()
{
    cloud_storage client(settings());
    // 2000 seconds back, less the 1000 of validity, leaves a signature that ran out 1000 seconds
    // ago.
    client.setClock([] { return QDateTime::currentMSecsSinceEpoch() - 2000 * 1000; });
    QVERIFY(!client.putObject(QStringLiteral("9_pd"), QByteArray("late")));
    QVERIFY(!m_store.server()->contains(BuildLabel, QStringLiteral("9_pd")));
    bool ok = true;
    QVERIFY(client.getObject(QStringLiteral("9_pd"), &ok).isEmpty());
    QVERIFY(!ok);
    // The object was never stored, yet the answer is 403 and not 404: the store checks the
    // signature before it looks for the object.
    QCOMPARE(m_store.server()->requests().last().status, 403);
}

void tst_CloudStorage::logsHoldNoSecrets()
{
    LogCapture log;
    {
        cloud_storage client(settings());
        // Expired signatures make both requests fail, which brings about the log lines to be
        // examined.
        client.setClock([] { return QDateTime::currentMSecsSinceEpoch() - 2000 * 1000; });
        QVERIFY(!client.putObject(QStringLiteral("10_pd"), QByteArray("x")));
        QVERIFY(!client.deleteObject(QStringLiteral("10_pd")));
    }
    const QString text = log.messages().join(QLatin1Char('\n'));
    // The log must name the address and the status, so a failure can be traced, but stop short of
    // the query. The checks below look for the query's parameter names as well as for the account
    // and password themselves.
    QVERIFY2(
        text.contains(m_store.baseUrl() + QLatin1Char('/') + BuildLabel + QStringLiteral("/10_pd")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("403")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Signature")));
    QVERIFY(!text.contains(QStringLiteral("GoogleAccessId")));
    QVERIFY(!text.contains(Account));
    QVERIFY(!text.contains(Password));
}

void tst_CloudStorage::serverDown()
{
    CloudStorageSettings s = settings();
    // A store started and stopped again yields a well-formed local address where nothing listens
    // any more. The address has to be read before the stop.
    ObjectStore closed;
    QVERIFY(closed.start(m_keys.publicPem, Account));
    s.baseUrl = closed.baseUrl();
    closed.stop();

    cloud_storage client(s);
    LogCapture log;
    QVERIFY(!client.putObject(QStringLiteral("11_pd"), QByteArray("x")));
    bool ok = true;
    QVERIFY(client.getObject(QStringLiteral("11_pd"), &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(!client.deleteObject(QStringLiteral("11_pd")));
    // With no HTTP status to report, the log must still say which object was concerned.
    QVERIFY(log.contains(QStringLiteral("/11_pd")));
}

void tst_CloudStorage::downloadInstaller()
{
    // 13 bytes repeated 5000 times make 65000, the number the log line below must show.
    const QByteArray installer = QByteArray("MZ installer ").repeated(5000);
    m_store.server()->putObject(cloud_storage::SoftwareBucket, QStringLiteral("Setup_1.3.exe"), installer);
    QTemporaryDir folder;
    cloud_storage client(settings());
    LogCapture log;
    QVERIFY(client.downloadSoftware(QStringLiteral("Setup_1.3.exe"), folder.path()));
    QFile file(folder.filePath(QStringLiteral("Setup_1.3.exe")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), installer);
    QVERIFY(log.contains(QStringLiteral("bytes written : %1").arg(installer.size())));
    const auto reqs = m_store.server()->requests();
    // Pins the bucket as it appears on the wire: the first part of the path, followed by the
    // installer's name.
    QCOMPARE(reqs.last().path, QStringLiteral("/download_software/Setup_1.3.exe"));
    QCOMPARE(reqs.last().status, 200);
}

void tst_CloudStorage::downloadReplacesLongerFile()
{
    m_store.server()->putObject(cloud_storage::SoftwareBucket, QStringLiteral("Setup_1.4.exe"), QByteArray("new"));
    QTemporaryDir folder;
    {
        QFile old(folder.filePath(QStringLiteral("Setup_1.4.exe")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file has 10000 bytes and the new one 3. Writing over it without cutting it would
        // leave 9997 old bytes behind.
        old.write(QByteArray(10000, 'o'));
    }
    cloud_storage client(settings());
    QVERIFY(client.downloadSoftware(QStringLiteral("Setup_1.4.exe"), folder.path()));
    QFile file(folder.filePath(QStringLiteral("Setup_1.4.exe")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("new"));
}

// The error document arrives whole, so the progress reaches 100 %; nothing is written all the same.
void tst_CloudStorage::downloadRefused()
{
    QTemporaryDir folder;
    cloud_storage client(settings());
    QVERIFY(!client.downloadSoftware(QStringLiteral("Missing_9.9.exe"), folder.path()));
    QVERIFY(QDir(folder.path()).isEmpty());

    // This installer does exist, so the second refusal comes from the missing signature, whereas
    // the first was for a missing object.
    m_store.server()->putObject(cloud_storage::SoftwareBucket, QStringLiteral("Setup_2.0.exe"), QByteArray("x"));
    cloud_storage unsigned_(settings(m_dir.filePath(QStringLiteral("nowhere.p12"))));
    QVERIFY(!unsigned_.downloadSoftware(QStringLiteral("Setup_2.0.exe"), folder.path()));
    QVERIFY(QDir(folder.path()).isEmpty());
}

// Names that could reach outside the folder or change the request: separators of either kind, a
// question mark that would begin a query, and %2F, which decodes to a slash.
void tst_CloudStorage::downloadRejectsUnsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../Setup.exe";
    QTest::newRow("sub folder") << "a/Setup.exe";
    QTest::newRow("backslash") << "..\\Setup.exe";
    QTest::newRow("query") << "Setup.exe?x=1";
    QTest::newRow("percent") << "Setup%2F.exe";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("empty") << "";
}

void tst_CloudStorage::downloadRejectsUnsafeNames()
{
    QFETCH(QString, name);
    QTemporaryDir parent;
    // The target is a folder inside the temporary one, so a file that escaped through ".." would
    // land in parent, where the listing below would show it.
    const QString folder = parent.filePath(QStringLiteral("dl"));
    QVERIFY(QDir().mkpath(folder));
    const int before = m_store.server()->requests().size();
    cloud_storage client(settings());
    QVERIFY(!client.downloadSoftware(name, folder));
    // The same number of requests as before means that the name was turned down before anything
    // was sent.
    QCOMPARE(m_store.server()->requests().size(), before);
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "dl" });
    QVERIFY(QDir(folder).isEmpty());
}

void tst_CloudStorage::downloadCancelled()
{
    m_store.server()->putObject(
        cloud_storage::SoftwareBucket, QStringLiteral("Big_3.0.exe"), QByteArray(2 * 1024 * 1024, 'b'));
    // Slowed down so that progress is reported while most of the body is still to come; otherwise
    // the cancel might arrive after the end.
    m_store.setThrottle(32 * 1024, 20);
    QTemporaryDir folder;
    cloud_storage client(settings());

    // Cancels once some progress was reported.
    std::atomic_bool cancel { false };
    bool pressed = false;
    qint64 lastTotal = 0;
    const bool ok = client.downloadSoftware(
        QStringLiteral("Big_3.0.exe"), folder.path(),
        [&](qint64 received, qint64 total) {
            lastTotal = total;
            if (received > 0 && !pressed) {
                // Inside the lambda a failed check returns from the lambda only. It would skip the
                // cancel, and the test would be marked as failed all the same.
                QVERIFY(received < total);
                cancel = true;
                pressed = true;
            }
        },
        &cancel);
    m_store.setThrottle(0, 0);

    // Shows that the transfer was under way when it was cancelled; a download that failed at the
    // start would also return false and leave an empty folder.
    QVERIFY(pressed);
    QCOMPARE(lastTotal, qint64(2 * 1024 * 1024));
    QVERIFY(!ok);
    QVERIFY(QDir(folder.path()).isEmpty());
}

// A cancel flag already set stops the transfer at its first check.
void tst_CloudStorage::downloadCancelledBeforeStart()
{
    m_store.server()->putObject(cloud_storage::SoftwareBucket, QStringLiteral("Setup_5.0.exe"), QByteArray("x"));
    QTemporaryDir folder;
    cloud_storage client(settings());
    const std::atomic_bool cancel { true };
    // The empty braces pass no progress function, which downloadSoftware has to accept. The
    // installer exists and the key is good, so the flag is the only reason for the false.
    QVERIFY(!client.downloadSoftware(QStringLiteral("Setup_5.0.exe"), folder.path(), {}, &cancel));
    QVERIFY(QDir(folder.path()).isEmpty());
}

// The progress reaches the announced size exactly once the whole installer arrived.
void tst_CloudStorage::downloadReportsProgress()
{
    const QByteArray installer = QByteArray("MZ ").repeated(20000);
    m_store.server()->putObject(cloud_storage::SoftwareBucket, QStringLiteral("Setup_6.0.exe"), installer);
    QTemporaryDir folder;
    cloud_storage client(settings());
    QVector<QPair<qint64, qint64>> seen;
    QVERIFY(
        client.downloadSoftware(QStringLiteral("Setup_6.0.exe"), folder.path(), [&seen](qint64 received, qint64 total) {
            seen.append({ received, total });
        }));
    QVERIFY(!seen.isEmpty());
    // The installer has 60000 bytes, so the last report must read 60000 of 60000.
    QCOMPARE(seen.last().first, qint64(installer.size()));
    QCOMPARE(seen.last().second, qint64(installer.size()));
    // Reports may repeat a value but never go back.
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY(seen[i].first >= seen[i - 1].first);
}

// The same four framings as for getObject, here with the file on disk as the measure: written in
// full, or not there at all.
void tst_CloudStorage::downloadFraming_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<bool>("written");

    QTest::newRow("with a length") << int(ObjectStoreServer::Framing::Length) << true;
    QTest::newRow("chunked, no length") << int(ObjectStoreServer::Framing::Chunked) << true;
    QTest::newRow("chunked, cut off") << int(ObjectStoreServer::Framing::ChunkedCutShort) << false;
    QTest::newRow("chunked, ended after half") << int(ObjectStoreServer::Framing::ChunkedEndedEarly) << false;
}

// Complete means the whole body came, whether or not a length was announced.
void tst_CloudStorage::downloadFraming()
{
    QFETCH(int, framing);
    QFETCH(bool, written);

    const QByteArray installer = QByteArray("MZ chunked ").repeated(3000);
    m_store.server()->putObject(cloud_storage::SoftwareBucket, QStringLiteral("Setup_7.0.exe"), installer);
    QTemporaryDir folder;
    cloud_storage client(settings());
    m_store.setFraming(ObjectStoreServer::Framing(framing));
    const bool ok = client.downloadSoftware(QStringLiteral("Setup_7.0.exe"), folder.path());
    // Put back before the checks, so a failing row does not pass its framing on to the next test.
    m_store.setFraming(ObjectStoreServer::Framing::Length);

    QCOMPARE(ok, written);
    QFile file(folder.filePath(QStringLiteral("Setup_7.0.exe")));
    if (written) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), installer);
    }
    // Only the installer itself, never a partial or temporary file.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), written ? QStringList { "Setup_7.0.exe" } : QStringList());
}

void tst_CloudStorage::storedDigest_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("matches");

    const QByteArray body("MZ installer bytes");
    // Computed from the body, in Base64 as the header carries it. Sixteen bytes encode to 24
    // characters ending in two equals signs, so the value itself holds the character that parts
    // name and value.
    const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toBase64();
    // With no md5 given there is nothing to contradict the body, and both this row and the next
    // count as a match.
    QTest::newRow("no header") << QByteArray() << body << true;
    QTest::newRow("crc32c only") << QByteArray("crc32c=n03x6A==") << body << true;
    QTest::newRow("md5 matches") << QByteArray("crc32c=n03x6A==, md5=" + md5) << body << true;
    // Neither the order of the entries nor the blank after the comma may matter.
    QTest::newRow("md5 first, no blank") << QByteArray("md5=" + md5 + ",crc32c=n03x6A==") << body << true;
    QTest::newRow("half the body") << QByteArray("crc32c=n03x6A==, md5=" + md5) << body.left(body.size() / 2) << false;
    // An md5 entry without a value is a mismatch, unlike an absent one.
    QTest::newRow("empty md5") << QByteArray("crc32c=n03x6A==, md5=") << body << false;
}

// A reply whose bytes are not the stored object's is never taken as whole.
void tst_CloudStorage::storedDigest()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, body);
    QFETCH(bool, matches);
    QCOMPARE(cloud_storage::matchesStoredDigest(header, body), matches);
}

// Rows: how the store meets a deletion of three objects, and the names kept
// for a later one.
void tst_CloudStorage::unansweredDeletionsAreKept_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QStringList>("kept");
    const QStringList all { "31_pd", "31_cd", "31_ct1" };
    QTest::newRow("answers") << "answers" << QStringList();
    QTest::newRow("down") << "down" << all;
    // The first and third objects are deleted although the second is refused, so one failure does
    // not end the run.
    QTest::newRow("refuses the second object") << "refuses" << QStringList { "31_cd" };
    // Started by the deletion itself, on the pool, the road gone.
    QTest::newRow("road given up before") << "given up" << QStringList();
    // An object that is not there needs no later deletion, so nothing is kept, although
    // deleteObjects returns false.
    QTest::newRow("objects gone already") << "gone" << QStringList();
}

// Whatever the store answers, no object is lost track of: what it did not
// delete is kept in an owner-only file, and a later run, the store
// answering, deletes it.
void tst_CloudStorage::unansweredDeletionsAreKept()
{
    QFETCH(QString, store);
    QFETCH(QStringList, kept);
    const QStringList names { "31_pd", "31_cd", "31_ct1" };
    // Deletions that failed in earlier tests may have left names here, which would be counted
    // among the kept ones.
    QFile::remove(cloud_storage::keptDeletionsPath());
    if (store != QLatin1String("gone"))
        for (const QString& name : names)
            m_store.server()->putObject(BuildLabel, name, "x");
    CloudStorageSettings s = settings();
    ObjectStore closed;
    if (store == QLatin1String("down")) {
        QVERIFY(closed.start(m_keys.publicPem, Account));
        s.baseUrl = closed.baseUrl();
        closed.stop();
    }
    if (store == QLatin1String("refuses"))
        m_store.server()->setFailingObject(QStringLiteral("31_cd"));
    // Covers the early returns of failed checks; on the normal path the fault is lifted further
    // down, before the second run.
    const auto undo = qScopeGuard([this] { m_store.server()->setFailingObject(QString()); });
    auto pulse = std::make_shared<KvRoadPulse>();
    if (store == QLatin1String("given up"))
        pulse->requestStop();
    // result() waits for the job, so capturing the locals by reference holds. The client is a
    // temporary that is gone when the job returns, and in the given-up row the deletion has to
    // finish without it.
    const bool deleted = QtConcurrent::run([&] {
        const KvRoad::Scope road(pulse);
        return cloud_storage(s).deleteObjects(names);
    }).result();
    // True only if this call itself deleted all three objects. The given-up row returns false too,
    // as its work is still to be done on the pool.
    QCOMPARE(deleted, store == QLatin1String("answers"));
    if (store == QLatin1String("given up")) {
        // First waits for the last object to vanish, then for the pools to fall idle, so the kept
        // list is not read while the background deletion may still change it.
        QTRY_COMPARE_WITH_TIMEOUT(m_store.server()->contains(BuildLabel, names.last()), false, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(kvPoolsIdle(), 20000);
    }
    QCOMPARE(cloud_storage::keptDeletions(), kept);
    if (!kept.isEmpty()) {
        // In Qt's permission flags the low two hex digits stand for group and others. A file its
        // owner may read and write has 0x6600, and masking that with 0x0077 gives 0.
        QCOMPARE(QFileInfo(cloud_storage::keptDeletionsPath()).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(m_store.server()->contains(BuildLabel, kept.first()));
    }

    m_store.server()->setFailingObject(QString());
    // A new client with the store reachable again. In the rows that kept nothing there is no work,
    // and that must count as success as well.
    QVERIFY(cloud_storage(settings()).deleteKept());
    for (const QString& name : names)
        QVERIFY2(!m_store.server()->contains(BuildLabel, name), qPrintable(name));
    QCOMPARE(cloud_storage::keptDeletions(), QStringList());
    // An emptied list leaves no file behind.
    QVERIFY(!QFileInfo::exists(cloud_storage::keptDeletionsPath()));
}

// A link in the kept file's place is neither read nor written through.
void tst_CloudStorage::keptDeletionsFollowNoLink()
{
    const QString path = cloud_storage::keptDeletionsPath();
    QFile::remove(path);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString outside = m_dir.filePath(QStringLiteral("outside.txt"));
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Holds a well-formed name whose object is put into the store below. If the link were
        // followed, the name would turn up in the list and the object could be deleted.
        file.write("32_pd\n");
    }
    QVERIFY(QFile::link(outside, path));
    m_store.server()->putObject(BuildLabel, QStringLiteral("32_pd"), "x");
    QCOMPARE(cloud_storage::keptDeletions(), QStringList());

    CloudStorageSettings s = settings();
    ObjectStore closed;
    QVERIFY(closed.start(m_keys.publicPem, Account));
    s.baseUrl = closed.baseUrl();
    closed.stop();
    QVERIFY(!cloud_storage(s).deleteObject(QStringLiteral("33_pd")));
    // Keeping 33_pd has to put a regular file in the link's place. The content of outside.txt,
    // compared below, shows that nothing was written through the link.
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(cloud_storage::keptDeletions(), QStringList { "33_pd" });
    QFile file(outside);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("32_pd\n"));
    QVERIFY(m_store.server()->contains(BuildLabel, QStringLiteral("32_pd")));
    // Leaves no names behind for later runs. 33_pd was never stored, so this also shows that an
    // object already gone counts as dealt with.
    QVERIFY(cloud_storage(settings()).deleteKept());
}

// Supplies main with the application object that the network and event loop code needs. The moc
// output is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(tst_CloudStorage)
#include "tst_cloudstorage.moc"
