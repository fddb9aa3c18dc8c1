/*
 * Creates, copies, moves, reads and replaces files through POSIX calls, so that the mode, the
 * refusal of a taken name and the treatment of links are settled in the call itself. Paths pass
 * through QFile::encodeName first, and failures come back as false, in some functions with a short
 * text or a reason. The larger operations rest on the smaller ones: a move falls back on the copy,
 * and a replacement makes its folder, fills a temporary file and renames it. The installation id
 * is built from the same parts, once per run, and then kept in memory.
 */
#include "core/privatefiles.h"

#include "core/constants.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// write() may take fewer bytes than it was given, so the rest is offered again: of 1000 bytes with
// 600 taken, data moves on by 600 and 400 remain. A size of 0 succeeds without a write.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too: nothing would move on, and the loop would never end.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

// Climbs to the nearest folder that exists, then creates downwards as the calls return: for /a/b/c
// with only /a present, /a/b is made first, then /a/b/c.
bool kvMakePrivatePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A trailing slash must go: the parent of "/a/b/" would otherwise come out as "/a/b" itself.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).absolutePath();
    // Only the root is its own parent; the comparison ends the recursion there.
    if (parent != clean && !kvMakePrivatePath(parent))
        return false;
    const QByteArray name = QFile::encodeName(clean);
    // EEXIST is no failure yet: another thread or process may have made the folder since the look
    // above. Whether it is a folder at all is checked next.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!QFileInfo(clean).isDir())
        return false;
    // The umask could only have taken bits away; the folder is ours either way.
    ::chmod(name.constData(), 0700);
    return true;
}

// A symbolic link is refused because chmod() would change the file it points at, not the link.
bool kvMakeOwnerOnly(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    return ::chmod(name.constData(), S_ISDIR(st.st_mode) ? 0700 : 0600) == 0;
}

int kvCurrentUmask()
{
    // umask() can only be read by setting it, which would race with other
    // threads creating files: the kernel shows it here.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // A file of /proc states no size: read whole, not line by line.
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "Umask:", a tab and "0022" leave "0022" after the cut and
                // the trim, which base 8 reads as 022.
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok)
                    return mask & 0777;
            }
        }
    }
    // The customary mask, used when /proc cannot be read or holds no usable line.
    return 022;
}

int kvNewFileMode(KvFileAccess access)
{
    // With a umask of 022 a file the person places gets 0666 less 022, which is 0644.
    return access == KvFileAccess::Private ? 0600 : (0666 & ~kvCurrentUmask());
}

bool kvCopyToNewFile(const QString& from, const QString& to, KvFileAccess access, QString* error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const mode_t mode = mode_t(kvNewFileMode(access));
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // O_EXCL makes the look and the creation one step: any name already there, even a link to
    // nothing, fails with EEXIST.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        // The text is made before in is closed, since close() may change errno.
        setError(error, errno == EEXIST ? QStringLiteral("file exists") : QString::fromLocal8Bit(std::strerror(errno)));
        ::close(in);
        return false;
    }
    bool ok = true;
    // 1 MiB per round, left unfilled because only the n bytes that read() delivered are written
    // on.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(out, buffer.constData(), n)) {
            ok = false;
            break;
        }
    }
    const int copyErrno = errno;
    // Some file systems report a failed write only at close, so a failure here spoils the copy as
    // well.
    if (::close(out) != 0)
        ok = false;
    ::close(in);
    // Only a target created by this call can be removed here; one that existed before has already
    // led to the return above.
    if (!ok) {
        setError(error, QString::fromLocal8Bit(std::strerror(copyErrno)));
        ::unlink(target.constData());
    }
    return ok;
}

bool kvMoveToNewFile(const QString& from, const QString& to, KvFileAccess access, QString* error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // Same file system: one link, after the file took its new mode (it has no
    // other name whose mode would change with it).
    struct stat st;
    if (::lstat(source.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1
        && ::chmod(source.constData(), mode_t(kvNewFileMode(access))) == 0) {
        // link() refuses a taken name, where rename() would silently replace it. For a moment the
        // file has both names, so an interruption between the two calls loses nothing.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        // A taken name is final, as the copy would be refused too. The source stays in place, with
        // its new mode. Other link errors, such as two different file systems, go on to the copy.
        if (errno == EEXIST) {
            setError(error, QStringLiteral("file exists"));
            return false;
        }
    }
    // The source is removed only after a complete copy; a failed one leaves it where it was.
    if (!kvCopyToNewFile(from, to, access, error))
        return false;
    ::unlink(source.constData());
    return true;
}

bool kvRenameOver(const QString& from, const QString& to, QString* why)
{
    // Works within one file system only: across two, rename() fails and no copy is tried.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    setError(why, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool kvRenameToFreeName(const QString& from, const QString& to, QString* why)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int error = 0;
    // The kernel checks the target and renames in one step, so a name taken at the last moment is
    // still refused.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    // A network share may not know the flag: a link refuses a taken name too.
    if (error == EINVAL || error == ENOSYS) {
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        error = errno;
    }
    setError(why, error == EEXIST ? QStringLiteral("file exists") : QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

bool kvKeepSecretFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) {
        // Only a missing file is created. Any other lstat() failure, such as a folder that may not
        // be searched, ends here.
        if (errno != ENOENT || !kvMakePrivatePath(QFileInfo(path).absolutePath()))
            return false;
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // EEXIST means that someone else made the file since the look; it then goes through the
        // same checks as one that was there from the start.
        if (fd < 0 && errno != EEXIST)
            return false;
        if (fd >= 0)
            ::close(fd);
        if (::lstat(name.constData(), &st) != 0)
            return false;
    }
    // lstat() describes a link itself, so a link fails the regular file test.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Compared exactly: 0644 is narrowed to 0600, and 0400 is widened to it.
    if ((st.st_mode & 0777) == 0600)
        return true;
    return ::chmod(name.constData(), 0600) == 0;
}

bool kvRemoveOwnFile(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    // The folder opened without following a link, the file looked at and
    // removed in it: a name turned into a link meanwhile is not followed.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    struct stat st;
    const bool removed = ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && st.st_uid == ::geteuid() && ::unlinkat(dir, name.constData(), 0) == 0;
    ::close(dir);
    return removed;
}

bool kvReadOwnFile(const QString& path, qint64 maxBytes, QByteArray* bytes, bool* absent, KvOwnFileProblem* problem)
{
    bytes->clear();
    if (absent)
        *absent = false;
    KvOwnFileProblem why = KvOwnFileProblem::None;
    // Each refusal after this point goes through here, so bytes never holds a partly read file
    // when the result is false.
    const auto refuse = [&](KvOwnFileProblem found) {
        bytes->clear();
        if (problem)
            *problem = found;
        return false;
    };
    if (problem)
        *problem = why;
    // O_NONBLOCK keeps the open from waiting for a writer when path is a named pipe, which the
    // type check below then refuses. O_NOFOLLOW turns a link at path into ELOOP.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A caller that passes no absent pointer gets a missing file as Unreadable instead.
        if (errno == ENOENT && absent) {
            *absent = true;
            return true;
        }
        return refuse(errno == ELOOP ? KvOwnFileProblem::Link : KvOwnFileProblem::Unreadable);
    }
    // Asked of the open descriptor, not of the path, so the checks concern the very file that is
    // read below, even if the name changes hands meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0)
        why = KvOwnFileProblem::Unreadable;
    else if (!S_ISREG(st.st_mode))
        why = KvOwnFileProblem::NotAFile;
    else if (st.st_uid != ::geteuid())
        why = KvOwnFileProblem::OtherAccount;
    else if (st.st_size > maxBytes)
        why = KvOwnFileProblem::TooLarge;
    if (why == KvOwnFileProblem::None) {
        bytes->resize(int(st.st_size));
        qint64 done = 0;
        while (done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // The end came before the stated size; done then falls short, and the file is refused
            // below.
            if (n <= 0)
                break;
            done += n;
        }
        // A file that grew or shrank meanwhile is read again later.
        if (done != bytes->size())
            why = KvOwnFileProblem::Unreadable;
    }
    ::close(fd);
    if (why != KvOwnFileProblem::None)
        return refuse(why);
    return true;
}

bool kvReplaceOwnFile(const QString& path, const QByteArray& bytes)
{
    // A path where nothing exists counts as removed, so clearing twice succeeds.
    if (bytes.isEmpty())
        return kvRemoveOwnFile(path) || !QFileInfo::exists(path);
    if (!kvMakePrivatePath(QFileInfo(path).absolutePath()))
        return false;
    // In the same folder, so that the rename stays within one file system. mkstemp() writes the
    // chosen name over the six X's in this buffer.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // Synced before the rename: otherwise a crash could leave the new name on a file whose data
    // never reached the disk.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (written && ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
}

namespace
{

// Returns an empty string for whatever is not a usable id: no file, a link, another account's file
// or text of the wrong shape.
QString readInstallationId(const QByteArray& path)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{16}$"));
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QString();
    struct stat st;
    char text[64] = {};
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    // The stored text is 16 digits and a line break, 17 bytes; the trim brings it back to the 16
    // that the shape asks for.
    const QString id = n > 0 ? QString::fromLatin1(text, int(n)).trimmed() : QString();
    return shape.match(id).hasMatch() ? id : QString();
}

// The new id is padded to a fixed width, so a random 1f becomes fourteen zeros and 1f and still
// fits the shape read back. An id already stored takes precedence over it.
QString makeInstallationId()
{
    // Short: it lengthens the names of the paintings it marks.
    const QString fresh
        = QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    const QString base = DocumentsBaseDir();
    const QByteArray path = QFile::encodeName(base + QStringLiteral("installation.id"));
    QString id = readInstallationId(path);
    if (!id.isEmpty() || !kvMakePrivatePath(base))
        return id.isEmpty() ? fresh : id;
    // Written whole beside it, then linked into place: a start that reads it
    // meanwhile finds it whole or not at all.
    QByteArray temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd >= 0) {
        const QByteArray text = fresh.toLatin1() + '\n';
        const bool written = writeAll(fd, text.constData(), text.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (written)
            ::link(temporary.constData(), path.constData());
        ::unlink(temporary.constData());
    }
    // Read back rather than assumed: link() does not replace an id that another start put there
    // first, so both starts end up with the same one.
    id = readInstallationId(path);
    if (id.isEmpty())
        qWarning() << "Installation id not kept in the data folder: this run's own is used";
    return id.isEmpty() ? fresh : id;
}

} // namespace

// The first call does the file work and later ones return the same string, so a change to the file
// shows only in the next run. The language makes the initialisation of a local static safe when
// threads call at once.
QString kvInstallationId()
{
    // Never destroyed: a sweep on the pool may read it at the program's end.
    static const QString* const id = new QString(makeInstallationId());
    return *id;
}
