/*
 * Checks the sealing of secrets with a key kept in a file in the user's configuration folder: what
 * is sealed opens again unchanged, and anything altered, or sealed under another key, is refused
 * with the output emptied. init() points the environment at a new temporary folder, so the key
 * file does not exist until a test first calls protect(). Several tests depend on that order,
 * since opening a blob must not create a key. The text functions at the end cover the same ground
 * for secrets stored as strings.
 */
#include "store/secretstore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Each test runs with its own configuration folder, so the key file is fresh.
class tst_SecretStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void keyFileMadeOnFirstUse();
    void unprotectDoesNotMakeAKey();
    void nonceIsFreshEachTime();
    void tamperedBlobFails_data();
    void tamperedBlobFails();
    void otherAccountCannotOpen();
    void damagedKeyFileIsKeptAndRefused();
    void loosePermissionsAreTightened();
    void compressedValueIsNotProtected();
    void textRoundTripAndDamage();

private:
    void useConfigHome(const QString& dir);
    QScopedPointer<QTemporaryDir> m_home;
};

void tst_SecretStore::useConfigHome(const QString& dir)
{
    // Both variables are set so that the folder is found whether it is looked up through
    // XDG_CONFIG_HOME or derived from HOME. The change lasts for the whole process, so a test that
    // switches folders has to switch back itself.
    qputenv("HOME", dir.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir + "/.config").toLocal8Bit());
}

void tst_SecretStore::init()
{
    m_home.reset(new QTemporaryDir);
    QVERIFY(m_home->isValid());
    useConfigHome(m_home->path());
}

void tst_SecretStore::cleanup()
{
    // Deletes the folder together with the key file; the environment names the deleted folder
    // until the next init().
    m_home.reset();
}

void tst_SecretStore::roundTrip_data()
{
    QTest::addColumn<QByteArray>("clear");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("password") << QByteArray("s3cret-P@ss");
    QTest::newRow("utf8") << QString::fromUtf8("mot de passe éàü €").toUtf8();
    // The length is given because the constructor would otherwise stop at the first zero byte and
    // yield an empty array.
    QTest::newRow("binary with zeros") << QByteArray("\0\1\2\0\xff", 5);
    QTest::newRow("large") << QByteArray(70000, 'x');
}

void tst_SecretStore::roundTrip()
{
    QFETCH(QByteArray, clear);
    QByteArray blob;
    QString error;
    QVERIFY2(SecretStore::protect(clear, &blob, &error), qPrintable(error));
    QVERIFY(SecretStore::isProtected(blob));
    // A blob is a 5-byte head (the marker KVSS and a version byte), the nonce, the ciphertext and
    // the tag. The ciphertext is as long as the clear text: the 11 bytes of "s3cret-P@ss" add
    // exactly 11.
    QCOMPARE(blob.size(), 5 + SecretStore::NonceSize + clear.size() + SecretStore::TagSize);
    // A very short text could turn up in random bytes by chance, and an empty one is contained in
    // any array.
    if (clear.size() >= 4)
        QVERIFY(!blob.contains(clear));
    QByteArray back;
    QVERIFY2(SecretStore::unprotect(blob, &back, &error), qPrintable(error));
    QCOMPARE(back, clear);
}

void tst_SecretStore::keyFileMadeOnFirstUse()
{
    const QString path = SecretStore::keyFilePath();
    QVERIFY(path.startsWith(m_home->path()));
    // Asking for the path must not create the file.
    QVERIFY(!QFile::exists(path));
    QByteArray blob;
    QVERIFY(SecretStore::protect("a", &blob));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(qint64(st.st_size), qint64(SecretStore::KeySize));

    // The same key serves later calls.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray key = f.readAll();
    f.close();
    QVERIFY(SecretStore::protect("b", &blob));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), key);
    // No temporary files left beside it.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1);
}

void tst_SecretStore::unprotectDoesNotMakeAKey()
{
    // The marker and version are right, so the blob is not turned away for its head, and the
    // missing key comes into play.
    QByteArray fake = QByteArray("KVSS\x01", 5) + QByteArray(40, 'z');
    // Filled beforehand to show that a failed call empties the output, so that a caller cannot
    // mistake an old value for the secret.
    QByteArray clear("leftover");
    QString error;
    QVERIFY(!SecretStore::unprotect(fake, &clear, &error));
    QVERIFY(clear.isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(SecretStore::keyFilePath()));
}

void tst_SecretStore::nonceIsFreshEachTime()
{
    QByteArray a, b;
    QVERIFY(SecretStore::protect("same", &a));
    QVERIFY(SecretStore::protect("same", &b));
    // Equal secrets must not give equal blobs, or the stored values would show which of them are
    // the same.
    QVERIFY(a != b);
}

void tst_SecretStore::tamperedBlobFails_data()
{
    QTest::addColumn<int>("offset"); // byte to flip; -1 truncates, -2 wrong marker
    QTest::newRow("version byte") << 4;
    QTest::newRow("nonce") << 6;
    // "password" has 8 bytes, so offset 2 after the nonce falls in the ciphertext, while offset 9
    // in the next row is the second byte of the tag.
    QTest::newRow("ciphertext") << 5 + SecretStore::NonceSize + 2;
    QTest::newRow("tag") << 5 + SecretStore::NonceSize + 9;
    QTest::newRow("truncated") << -1;
    QTest::newRow("marker") << -2;
}

void tst_SecretStore::tamperedBlobFails()
{
    QFETCH(int, offset);
    QByteArray blob;
    QVERIFY(SecretStore::protect("password", &blob));
    // Flipping one bit is sure to change the byte, whatever its random value. The other two
    // branches cut the end of the tag and spoil the first letter of the marker.
    if (offset >= 0)
        blob[offset] = char(blob[offset] ^ 0x01);
    else if (offset == -1)
        blob.chop(3);
    else
        blob[0] = 'X';
    QByteArray clear("leftover");
    QString error;
    QVERIFY(!SecretStore::unprotect(blob, &clear, &error));
    QVERIFY(clear.isEmpty());
    QVERIFY(!error.isEmpty());
}

void tst_SecretStore::otherAccountCannotOpen()
{
    QByteArray blob;
    QVERIFY(SecretStore::protect("mail password", &blob));

    QTemporaryDir other;
    useConfigHome(other.path());
    QByteArray clear;
    QVERIFY(!SecretStore::unprotect(blob, &clear)); // no key at all there
    QByteArray otherBlob;
    QVERIFY(SecretStore::protect("x", &otherBlob)); // now it has a key of its own
    // Having a key is not enough: it must be the one that sealed the blob.
    QVERIFY(!SecretStore::unprotect(blob, &clear));
    QVERIFY(clear.isEmpty());

    useConfigHome(m_home->path());
    QVERIFY(SecretStore::unprotect(blob, &clear));
    QCOMPARE(clear, QByteArray("mail password"));
    QVERIFY(!SecretStore::unprotect(otherBlob, &clear));
}

void tst_SecretStore::damagedKeyFileIsKeptAndRefused()
{
    const QString path = SecretStore::keyFilePath();
    // No call has created the folder yet, and QFile does not create missing folders.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    // Gives the file the permissions expected of a key, so that its wrong length is the reason for
    // the refusal.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    QByteArray blob;
    QString error;
    QVERIFY(!SecretStore::protect("a", &blob, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file must not be replaced by a new key: values sealed under the old one could then no
    // longer be opened, even if the file were repaired.
    QCOMPARE(f.readAll(), QByteArray("short"));
}

void tst_SecretStore::loosePermissionsAreTightened()
{
    QByteArray blob;
    QVERIFY(SecretStore::protect("a", &blob));
    const QByteArray path = QFile::encodeName(SecretStore::keyFilePath());
    // Lets group and others read the key. The next use must restore 0600 and still open the blob.
    QCOMPARE(::chmod(path.constData(), 0644), 0);
    QByteArray clear;
    QVERIFY(SecretStore::unprotect(blob, &clear));
    struct stat st;
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
}

void tst_SecretStore::compressedValueIsNotProtected()
{
    // qCompress() puts the uncompressed length in the first four bytes, high byte first: 0, 0, 0,
    // 4 here. It would read as the marker only for a length of about 1.26 billion bytes.
    QVERIFY(!SecretStore::isProtected(qCompress(QByteArray("KVSS"))));
    QVERIFY(!SecretStore::isProtected(qCompress(QByteArray())));
    // The marker alone, without the version byte, is not enough.
    QVERIFY(!SecretStore::isProtected(QByteArray("KVSS")));
}

void tst_SecretStore::textRoundTripAndDamage()
{
    QString text;
    QVERIFY(SecretStore::protectText(QString::fromUtf8("clé-42"), &text));
    QVERIFY(SecretStore::isProtectedText(text));
    // The protected text is random base64: only the whole clear text must not show.
    QVERIFY(!text.contains(QString::fromUtf8("clé-42")));
    QString clear;
    QVERIFY(SecretStore::unprotectText(text, &clear));
    QCOMPARE(clear, QString::fromUtf8("clé-42"));

    // The prefix is right but what follows is not base64; clear still holds the text opened above
    // and must be emptied.
    QVERIFY(!SecretStore::unprotectText("kvss:@@not base64@@", &clear));
    QVERIFY(clear.isEmpty());
    // Text without the prefix is refused, not handed back as it is, so callers must test
    // isProtectedText() first if they may meet unsealed values.
    QVERIFY(!SecretStore::unprotectText("plain credential", &clear));
    QVERIFY(!SecretStore::isProtectedText("plain credential"));
}

QTEST_GUILESS_MAIN(tst_SecretStore)
#include "tst_secretstore.moc"
