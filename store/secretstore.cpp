/*
 * Seals byte strings and texts with AES-256-GCM under a key file that belongs to the account.
 * protect() loads the key, creating it if there is none, and lays out header, nonce, ciphertext
 * and tag in one buffer; unprotect() checks the form, then loads the key without creating one and
 * opens the buffer. The text functions wrap these two in base64 behind a prefix. Errors travel as
 * a false result with an optional message, and key bytes live in buffers that are wiped on leaving
 * scope.
 */
#include "store/secretstore.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QByteArray Marker = QByteArrayLiteral("KVSS");
const QString TextPrefix = QStringLiteral("kvss:");
constexpr int HeaderSize = 5; // marker + version

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Wipes the key bytes when it goes out of scope.
struct KeyBuffer {
    unsigned char bytes[SecretStore::KeySize];
    KeyBuffer() { std::memset(bytes, 0, sizeof bytes); }
    // A plain memset just before the end of the object's life could be optimised away;
    // OPENSSL_cleanse is not.
    ~KeyBuffer() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Freeing a null context is allowed, so a failed allocation needs no special case here; runGcm
    // tests for it before use.
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// Runs read() or write() until size bytes went through; EINTR is retried.
template <typename Io, typename Ptr> bool transferFully(Io io, int fd, Ptr data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // One call may move fewer bytes than asked, so the next resumes at data + done. A result
        // of 0, such as the end of a file that is too short, counts as failure.
        const ssize_t n = io(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads an existing key file. Returns 1 on success, 0 when there is no file,
// -1 when the file exists but cannot serve as our key.
int readKey(const QByteArray& path, KeyBuffer* key, QString* error)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. The checks
    // that follow use the descriptor and not the path, so they apply to the very file that is
    // read.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file gives 0, the one result on which loadKey may create a key. A file
        // that is there but cannot be opened gives -1.
        if (errno == ENOENT)
            return 0;
        setError(error, QStringLiteral("secret key unreadable: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return -1;
    }
    struct stat st;
    int result = -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, QStringLiteral("secret key is not a regular file"));
    } else if (st.st_uid != ::geteuid()) {
        setError(error, QStringLiteral("secret key belongs to another account"));
    } else if (st.st_size != SecretStore::KeySize) {
        setError(error, QStringLiteral("secret key has a wrong size"));
    } else {
        // The mask keeps the group and other bits: 0644 leaves 044 and is reset, 0600 leaves 0.
        if ((st.st_mode & 077) != 0) {
            qWarning() << "SecretStore : key file was readable by others, permissions reset to 0600";
            ::fchmod(fd, S_IRUSR | S_IWUSR);
        }
        if (transferFully(::read, fd, key->bytes, SecretStore::KeySize))
            result = 1;
        else
            setError(error, QStringLiteral("secret key could not be read"));
    }
    ::close(fd);
    return result;
}

// Writes a fresh random key next to the target and links it into place, so a
// half-written key is never visible and a key made at the same time by
// another process wins without being overwritten.
bool createKey(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        setError(error, QStringLiteral("cannot create the folder of the secret key"));
        return false;
    }
    KeyBuffer fresh;
    if (RAND_bytes(fresh.bytes, SecretStore::KeySize) != 1) {
        setError(error, QStringLiteral("no random bytes for the secret key"));
        return false;
    }
    // The temporary file lies in the key's own folder because a hard link cannot cross file
    // systems. mkstemp replaces the X characters in place, so it needs this writable buffer, which
    // then holds the real name.
    QByteArray tmpl = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data()); // mode 0600
    if (fd < 0) {
        setError(
            error, QStringLiteral("cannot write the secret key: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    // fsync comes before the link, so that the key's bytes are flushed before the final name
    // appears.
    const bool written
        = transferFully(::write, fd, static_cast<const unsigned char*>(fresh.bytes), SecretStore::KeySize)
        && ::fsync(fd) == 0;
    ::close(fd);
    bool ok = false;
    if (written) {
        // link never replaces an existing file. EEXIST means another process installed its key
        // first, which counts as success: loadKey reads that key next and the fresh one is dropped
        // with the temporary name.
        if (::link(tmpl.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST)
            ok = true;
        else
            setError(error,
                QStringLiteral("cannot install the secret key: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    } else {
        setError(error, QStringLiteral("cannot write the secret key"));
    }
    ::unlink(tmpl.constData());
    return ok;
}

bool loadKey(KeyBuffer* key, bool createIfMissing, QString* error)
{
    const QString path = SecretStore::keyFilePath();
    const QByteArray native = QFile::encodeName(path);
    int state = readKey(native, key, error);
    if (state == 0 && createIfMissing) {
        if (!createKey(path, error))
            return false;
        // The key is read back from the file and not taken from createKey, so that two processes
        // starting together both end up with the one that was installed.
        state = readKey(native, key, error);
    }
    // Only state 0 still needs a message; for -1 readKey has already set a more precise one.
    if (state == 0)
        setError(error, QStringLiteral("no secret key for this account"));
    return state == 1;
}

// One AES-256-GCM pass over in[0..size) into out, with the header as
// associated data. Encrypting writes the tag; decrypting checks it.
bool runGcm(int encrypt, const unsigned char* key, const unsigned char* header, const unsigned char* nonce,
    const unsigned char* in, int size, unsigned char* out, unsigned char* tag)
{
    CipherCtx c;
    int aadLen = 0;
    int outLen = 0;
    int finalLen = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce handed over. The header goes in with a null output, which makes it associated
    // data. An empty input skips the data update, and the tag then still covers the header.
    bool ok = c.ctx && EVP_CipherInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, SecretStore::NonceSize, nullptr) == 1
        && EVP_CipherInit_ex(c.ctx, nullptr, nullptr, key, nonce, encrypt) == 1
        && EVP_CipherUpdate(c.ctx, nullptr, &aadLen, header, HeaderSize) == 1
        && (size == 0 || EVP_CipherUpdate(c.ctx, out, &outLen, in, size) == 1);
    if (ok && !encrypt)
        ok = EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, SecretStore::TagSize, tag) == 1;
    // When decrypting, the final call compares the tag, so the expected one is set before it and
    // out must not be used until this has succeeded. When encrypting, the tag exists only after
    // it.
    ok = ok && EVP_CipherFinal_ex(c.ctx, out + outLen, &finalLen) == 1;
    if (ok && encrypt)
        ok = EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, SecretStore::TagSize, tag) == 1;
    return ok;
}

} // namespace

QString SecretStore::keyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Norva/KELVORANTE.key");
}

bool SecretStore::isProtected(const QByteArray& blob)
{
    // Five bytes are enough here; unprotect() asks for the full minimum length itself.
    return blob.size() >= HeaderSize && blob.startsWith(Marker);
}

bool SecretStore::protect(const QByteArray& clear, QByteArray* blob, QString* error)
{
    KeyBuffer key;
    // A missing key may be created here. unprotect() passes false, since a new key could not open
    // a blob that already exists.
    if (!loadKey(&key, true, error))
        return false;

    // GCM ciphertext is as long as its input, so 10 clear bytes make a blob of 5 + 12 + 10 + 16 =
    // 43.
    QByteArray out(HeaderSize + NonceSize + clear.size() + TagSize, Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    // The header is filled in before runGcm because it is authenticated along with the data.
    std::memcpy(p, Marker.constData(), 4);
    p[4] = static_cast<unsigned char>(FormatVersion);
    unsigned char* nonce = p + HeaderSize;
    unsigned char* cipher = nonce + NonceSize;
    unsigned char* tag = cipher + clear.size();
    // Each call draws a new nonce, since GCM loses its protection when one repeats under the same
    // key. The same clear bytes therefore give a different blob each time.
    if (RAND_bytes(nonce, NonceSize) != 1) {
        setError(error, QStringLiteral("no random bytes for the nonce"));
        return false;
    }

    const bool ok = runGcm(
        1, key.bytes, p, nonce, reinterpret_cast<const unsigned char*>(clear.constData()), clear.size(), cipher, tag);
    if (!ok) {
        setError(error, QStringLiteral("encryption failed"));
        return false;
    }
    *blob = out;
    return true;
}

bool SecretStore::unprotect(const QByteArray& blob, QByteArray* clear, QString* error)
{
    // Emptied first, so that every failure below leaves it empty. clear must not point to the
    // object passed as blob, which would be emptied as well.
    clear->clear();
    // The least length is 5 + 12 + 16 = 33 bytes, which keeps cipherSize from going negative. A
    // blob of exactly 33 opens to empty data.
    if (!isProtected(blob) || blob.size() < HeaderSize + NonceSize + TagSize) {
        setError(error, QStringLiteral("not a protected value"));
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(blob.constData());
    if (p[4] != static_cast<unsigned char>(FormatVersion)) {
        setError(error, QStringLiteral("unknown protected value version %1").arg(int(p[4])));
        return false;
    }
    KeyBuffer key;
    if (!loadKey(&key, false, error))
        return false;

    const unsigned char* nonce = p + HeaderSize;
    const unsigned char* cipher = nonce + NonceSize;
    const int cipherSize = blob.size() - HeaderSize - NonceSize - TagSize;
    // Copied because runGcm takes a tag it may write to, while blob is constant.
    QByteArray tag(reinterpret_cast<const char*>(cipher + cipherSize), TagSize);
    QByteArray out(cipherSize, Qt::Uninitialized);

    const bool ok = runGcm(0, key.bytes, p, nonce, cipher, cipherSize, reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<unsigned char*>(tag.data()));
    if (!ok) {
        // Decryption has filled out before the tag was checked, so these unverified bytes are
        // wiped and not handed on.
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        setError(error, QStringLiteral("protected value does not open with this account's key"));
        return false;
    }
    *clear = out;
    return true;
}

bool SecretStore::isProtectedText(const QString& text)
{
    return text.startsWith(TextPrefix);
}

bool SecretStore::protectText(const QString& clear, QString* text, QString* error)
{
    QByteArray blob;
    if (!protect(clear.toUtf8(), &blob, error))
        return false;
    *text = TextPrefix + QString::fromLatin1(blob.toBase64());
    return true;
}

bool SecretStore::unprotectText(const QString& text, QString* clear, QString* error)
{
    clear->clear();
    if (!isProtectedText(text)) {
        setError(error, QStringLiteral("not a protected text"));
        return false;
    }
    // Strict decoding turns a stray character into an error here, where the lenient default would
    // skip it.
    const auto decoded = QByteArray::fromBase64Encoding(
        text.mid(TextPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        setError(error, QStringLiteral("protected text is damaged"));
        return false;
    }
    QByteArray bytes;
    if (!unprotect(*decoded, &bytes, error))
        return false;
    *clear = QString::fromUtf8(bytes);
    // unprotect's own buffer variable is gone by now, so bytes is the sole owner and data() wipes
    // the real buffer, not a detached copy. The QString has its own storage.
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    return true;
}
