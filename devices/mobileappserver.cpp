#include "devices/mobileappserver.h"

#include "core/config.h"
#include "core/constants.h"
#include "core/linkmeter.h"
#include "core/logtext.h"
#include "core/nomemory.h"
#include "core/threadpool.h"
#include "core/peerlograte.h"
#include "core/phonephoto.h"
#include "core/privatefiles.h"
#include "devices/mobilephotos.h"
#include "devices/peeraddress.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <tuple>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

namespace
{
std::function<void(MobileLink::StoreStep)>& storeProbe()
{
    static std::function<void(MobileLink::StoreStep)> probe;
    return probe;
}

void reachStep(MobileLink::StoreStep step)
{
    if (storeProbe())
        storeProbe()(step);
}

std::function<bool()>& workerStartCheck()
{
    static std::function<bool()> check;
    return check;
}

std::function<void()>& acceptProbe()
{
    static std::function<void()> probe;
    return probe;
}
} // namespace

void MobileLink::setStoreProbe(std::function<void(StoreStep)> probe)
{
    storeProbe() = std::move(probe);
}

void MobileLink::setWorkerStartCheck(std::function<bool()> check)
{
    workerStartCheck() = std::move(check);
}

void MobileLink::setAcceptProbe(std::function<void()> probe)
{
    acceptProbe() = std::move(probe);
}

QString MobileDataDir()
{
    return DocumentsBaseDir() + QStringLiteral("MobileData/");
}

namespace
{

// What a connection waiting for a place may hold in memory.
constexpr qint64 WaitingBufferBytes = 64 * 1024;
// What is read of a discovery datagram: far more than a search takes.
constexpr int DatagramReadBytes = 1024;
// The connections the system holds for the transfer port, in the order they
// came, beyond the waiting slots: as many as a crowd of the network opens at
// once, so that none of them, a phone's neither, is turned away meanwhile.
constexpr int SystemQueue = 1024;

// What the system holds of a connection's bytes that this side has not
// taken yet (its waiting buffer full).
qint64 systemHeldBytes(QTcpSocket* socket)
{
#ifdef Q_OS_UNIX
    int held = 0;
    if (socket->socketDescriptor() >= 0 && ::ioctl(int(socket->socketDescriptor()), FIONREAD, &held) == 0)
        return held;
#else
    Q_UNUSED(socket)
#endif
    return 0;
}

// Whether the peer has closed its sending side, told by the system while
// bytes before the end still wait to be read: its set is whole.
bool peerSentAll(QTcpSocket* socket)
{
#ifdef Q_OS_UNIX
    if (socket->socketDescriptor() < 0)
        return false;
    pollfd one { int(socket->socketDescriptor()), POLLRDHUP, 0 };
    return ::poll(&one, 1, 0) == 1 && (one.revents & POLLRDHUP) && !(one.revents & (POLLERR | POLLNVAL));
#else
    Q_UNUSED(socket)
    return false;
#endif
}

// The transfer port's listener: it takes one connection at a time from the
// system, read into a waiting slot's buffer from the start; while the server
// leaves it there, the next ones wait with the system in the order they came.
class Door : public QTcpServer
{
public:
    explicit Door(QObject* parent)
        : QTcpServer(parent)
    {
        setMaxPendingConnections(1);
    }
    // The address and the device of a connection it took, as they were
    // when it came (a connection that has ended tells none).
    static QString addressOf(const QTcpSocket* socket) { return socket->property(AddressProperty).toString(); }
    static QString deviceOf(const QTcpSocket* socket) { return socket->property(DeviceProperty).toString(); }
    // The address of the connection taken next.
    QString nextAddress() const
    {
        const auto* next = qobject_cast<const QTcpSocket*>(mNext.data());
        return next ? addressOf(next) : QString();
    }

protected:
    // Called by Qt's listener: what fails here, inside Qt's socket code
    // (its engine made, its lock held), leaves a socket Qt cannot vouch
    // for, and ends the program.
    void incomingConnection(qintptr descriptor) override
    {
        kvRunOrEnd("the phone link's accept", [this, descriptor] {
            auto* socket = new QTcpSocket(this);
            socket->setReadBufferSize(WaitingBufferBytes);
            if (acceptProbe())
                acceptProbe()();
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            // Open until the set it brings is stored, whenever the app closes.
            HeldConnection::hold(socket);
            socket->setProperty(AddressProperty, peerAddressText(socket->peerAddress()));
            socket->setProperty(DeviceProperty, peerDeviceText(socket->peerAddress()));
            mNext = socket;
            addPendingConnection(socket);
        });
    }

private:
    static constexpr const char* AddressProperty = "kvPeerAddress";
    static constexpr const char* DeviceProperty = "kvPeerDevice";
    // Held as an object alone, as the server holds the waiting ones.
    QPointer<QObject> mNext;
};

// The photo re-encoded as JPEG, or empty with the reason in *why: a stated
// size outside the phone photo rule (read from its header, before decoding),
// no memory for its pixels, no picture, or a JPEG larger than the library
// keeps.
QByteArray decodeToJpeg(const QByteArray& bytes, QString* why)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stated = reader.size();
    if (!stated.isValid()) {
        *why = QStringLiteral("refused, no picture");
        return QByteArray();
    }
    if (!PhonePhoto::sizeAllowed(stated)) {
        *why = QStringLiteral("refused, stated size QSize(%1, %2)").arg(stated.width()).arg(stated.height());
        return QByteArray();
    }
    // A picture the system has no room for reads as none: told as what it is.
    const qint64 pixelBytes = qint64(stated.width()) * stated.height() * 4;
    const QString noMemory
        = QStringLiteral("refused, no memory to decode its QSize(%1, %2)").arg(stated.width()).arg(stated.height());
    if (!MobileLink::hasRoomFor(pixelBytes)) {
        *why = noMemory;
        return QByteArray();
    }
    // Asked above, before Qt's reader takes the size: what fails inside
    // it now ends the program (the store's run).
    QImage image = reader.read();
    QByteArray jpeg;
    bool saved = false;
    {
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        saved = !image.isNull() && image.save(&out, "JPG");
    }
    if (!saved) {
        *why = image.isNull() && !MobileLink::hasRoomFor(pixelBytes) ? noMemory : QStringLiteral("refused, no picture");
        return QByteArray();
    }
    if (!PhonePhoto::storable(jpeg.size())) {
        *why = QStringLiteral("refused, %1 bytes as JPEG").arg(jpeg.size());
        return QByteArray();
    }
    return jpeg;
}

// The disk of a path, or of its nearest folder that exists.
QStorageInfo diskOf(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    while (!QFileInfo::exists(existing) && existing.lastIndexOf(QLatin1Char('/')) > 0)
        existing.truncate(existing.lastIndexOf(QLatin1Char('/')));
    return QStorageInfo(QFileInfo::exists(existing) ? existing : QDir::rootPath());
}

// A photo file an earlier version of the store wrote beside its name before
// renaming it over it: a kill could leave one in a set's folder.
bool isPhotoBeingWritten(const QString& fileName)
{
    static const QRegularExpression photo(QStringLiteral("^\\.(VISAGE|GROSPLAN|ECARTEUR|ECARTEUR2)\\.[A-Za-z0-9]{6}$"));
    return photo.match(fileName).hasMatch();
}

// The sets in the library and the bytes of their files: the worker is the
// library's only writer, and the picker takes sets away at any time. What
// is not a whole set (the store's work) is neither a set nor counted.
struct Library {
    QStringList sets;
    qint64 bytes = 0;
};

Library readLibrary(const QString& baseDir)
{
    Library library;
    library.sets = MobilePhotos::listSets(baseDir);
    for (const QString& set : qAsConst(library.sets)) {
        const QFileInfo entry(baseDir + set);
        if (!entry.isDir()) {
            library.bytes += entry.size();
            continue;
        }
        QDirIterator files(entry.filePath(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
            QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            if (!isPhotoBeingWritten(files.fileName()))
                library.bytes += files.fileInfo().size();
        }
    }
    return library;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes bytes to a new file of its own (owner-only from its creation) and
// hands them to the disk; false with the reason in *why.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* why)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *why = QStringLiteral("not opened: %1").arg(systemError(errno));
        return false;
    }
    qint64 at = 0;
    while (at < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            *why = QStringLiteral("not written: %1").arg(systemError(wrote < 0 ? errno : ENOSPC));
            ::close(fd);
            ::unlink(name.constData());
            return false;
        }
        at += wrote;
    }
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    if (::close(fd) != 0 || !synced) {
        *why = QStringLiteral("not written: %1").arg(systemError(synced ? errno : syncError));
        ::unlink(name.constData());
        return false;
    }
    return true;
}

// Puts the set written whole in work at target, in one step: renamed into
// place, or exchanged with the folder already there (the same phone within
// the same minute), whose former content then goes. False with the reason.
bool placeSet(const QString& work, const QString& target, QString* why)
{
    const QByteArray from = QFile::encodeName(work);
    const QByteArray to = QFile::encodeName(target);
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    if (errno != EEXIST && errno != ENOTEMPTY) {
        *why = QStringLiteral("not renamed into place: %1").arg(systemError(errno));
        return false;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        QDir(work).removeRecursively();
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        *why = QStringLiteral("not exchanged with the set in place: %1").arg(systemError(errno));
        return false;
    }
    // A file system that cannot exchange two folders: each photo, written
    // whole, is renamed over its name.
    for (const QString& file : QDir(work).entryList(QDir::Files | QDir::Hidden)) {
        if (::rename(QFile::encodeName(work + QLatin1Char('/') + file).constData(),
                QFile::encodeName(target + QLatin1Char('/') + file).constData())
            != 0) {
            *why = QStringLiteral("%1 not renamed into place: %2").arg(logExcerpt(file), systemError(errno));
            return false;
        }
    }
    QDir(work).removeRecursively();
    return true;
}

// What a store that was killed left in the library: the folders of sets not
// yet whole (of the very names the store makes), and photos an earlier
// version was writing beside their names. Removed with one line. Run on the
// store worker, its only writer.
void removeStoreLeftovers(const QString& baseDir)
{
    const QDir base(baseDir);
    if (!base.exists())
        return;
    int folders = 0;
    int files = 0;
    const QFileInfoList entries = base.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (MobilePhotos::isStoreLeftover(entry)) {
            QDir(entry.filePath()).removeRecursively();
            ++folders;
            continue;
        }
        // Other names of the store's prefix are not the program's making:
        // left as they are, and never read as sets.
        if (MobilePhotos::isStoreWork(entry.fileName()))
            continue;
        if (!entry.isDir() || entry.isSymLink())
            continue;
        for (const QFileInfo& file : QDir(entry.filePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (isPhotoBeingWritten(file.fileName()) && QFile::remove(file.filePath()))
                ++files;
        }
    }
    if (folders + files > 0)
        qDebug().noquote() << QStringLiteral("Mobile library: removed what an interrupted store left: %1 sets not "
                                             "yet whole and %2 photos being written, in %3")
                                  .arg(folders)
                                  .arg(files)
                                  .arg(logExcerpt(baseDir, MaxLoggedTextChars));
}

// Why the library cannot take newBytes more in folderName; empty when it can.
// A folder already there (the same phone within the same minute) is no new set.
QString libraryRefusal(const Library& library, const QString& baseDir, const QString& folderName, qint64 newBytes,
    const MobileLink::LibraryLimits& limits)
{
    const bool newSet = !library.sets.contains(folderName);
    if (newSet && library.sets.size() >= limits.maxSets)
        return QStringLiteral("%1 sets waiting, at most %2").arg(library.sets.size()).arg(limits.maxSets);
    if (library.bytes + newBytes > limits.maxBytes)
        return QStringLiteral("%1 bytes waiting and %2 more, at most %3")
            .arg(library.bytes)
            .arg(newBytes)
            .arg(limits.maxBytes);
    const QStorageInfo disk = diskOf(baseDir);
    if (disk.isValid() && disk.bytesAvailable() - newBytes < limits.minFreeBytes)
        return QStringLiteral("%1 bytes free on the disk and %2 more, at least %3 kept free")
            .arg(disk.bytesAvailable())
            .arg(newBytes)
            .arg(limits.minFreeBytes);
    return QString();
}

// How a set's storing ended, for the window.
struct StoreOutcome {
    bool stored = false;
    // Cut by the stop: not stored, its phone's connection reset.
    bool cut = false;
    bool libraryFull = false;
    // With libraryFull: the sets in the library.
    int setsWaiting = 0;
};

// Worker side of storing a set: every photo is decoded first, one at a time,
// so that a set folder is made only for photos that can be stored and a
// dropped or damaged transfer leaves no empty set to pick. A full library is
// told before any photo is decoded, as far as its bounds are known without
// the photos, and after, from the library as it is then (the picker may have
// taken sets meanwhile). The set is written in a hidden folder of its own and
// renamed into place once every photo is on the disk: the library holds it
// whole or not at all, whenever the program stops. One log line per set; the
// line refusing it is written when owed says so even if the sender's other
// lines are not.
StoreOutcome storeSet(const QString& baseDir, const QString& folderName, const QList<View>& views,
    const MobileLink::LibraryLimits& limits, const QAtomicInt& stopping, bool logged,
    const std::function<bool()>& owed)
{
    // The lines of a set whose sender is over its log rate are not written.
    const PeerLogMute mute(!logged);
    const auto tellRefusal = [&owed] { return PeerLogMute::allows() || (owed && owed()); };
    StoreOutcome outcome;
    const auto refusedFull = [&](qint64 newBytes) {
        const Library library = readLibrary(baseDir);
        const QString why = libraryRefusal(library, baseDir, folderName, newBytes, limits);
        if (why.isEmpty())
            return false;
        if (tellRefusal())
            qDebug().noquote()
                << QStringLiteral("Mobile set refused, the library is full: %1: %2").arg(logExcerpt(folderName), why);
        outcome.libraryFull = true;
        outcome.setsWaiting = int(library.sets.size());
        return true;
    };
    if (refusedFull(0))
        return outcome;
    QList<QPair<QString, QByteArray>> photos;
    QStringList notes;
    qint64 newBytes = 0;
    for (const View& view : views) {
        if (stopping.loadAcquire()) {
            if (PeerLogMute::allows())
                qDebug() << "Mobile set not stored, the program stops, its phone's connection reset:"
                         << logExcerpt(folderName);
            outcome.cut = true;
            return outcome;
        }
        // Only the app's views are ever read back: any other is not decoded.
        if (!MobileLink::isAppView(view.name)) {
            notes << QStringLiteral("%1 refused, not a view of the app").arg(logExcerpt(view.name));
            continue;
        }
        QString why;
        const QByteArray jpeg = decodeToJpeg(view.bytes, &why);
        if (jpeg.isEmpty()) {
            notes << logExcerpt(view.name) + QLatin1Char(' ') + why;
        } else {
            photos.append({ view.name, jpeg });
            newBytes += jpeg.size();
        }
    }
    const auto summary = [&](int stored) {
        if (!PeerLogMute::allows())
            return;
        qDebug().noquote() << QStringLiteral("Mobile set %1: %2 of %3 photos stored in %4")
                                  .arg(logExcerpt(folderName))
                                  .arg(stored)
                                  .arg(views.size())
                                  .arg(logExcerpt(baseDir, MaxLoggedTextChars))
                + (notes.isEmpty() ? QString() : QStringLiteral("; ") + notes.join(QStringLiteral("; ")));
    };
    // A set none of whose photos goes into the library is refused: its line
    // says why, never a count of photos stored.
    const auto refused = [&] {
        if (tellRefusal())
            qDebug().noquote() << QStringLiteral("Mobile set %1 refused: %2")
                                      .arg(logExcerpt(folderName),
                                          notes.isEmpty() ? QStringLiteral("it holds no photo")
                                                          : notes.join(QStringLiteral("; ")));
    };
    if (photos.isEmpty()) {
        refused();
        return outcome;
    }
    if (refusedFull(newBytes))
        return outcome;
    QDir base(baseDir);
    // The photos are the program's own: folders and files the account's alone.
    if (!base.exists() && !kvMakePrivatePath(baseDir)) {
        if (PeerLogMute::allows())
            qDebug() << "Unable to create" << logExcerpt(baseDir, MaxLoggedTextChars);
        return outcome;
    }
    // The set is written in the library only: an entry of that name that is a
    // link or a file is left alone, and the set is not stored.
    const QString target = base.filePath(folderName);
    const QFileInfo setEntry(target);
    if (setEntry.isSymLink() || (setEntry.exists() && !setEntry.isDir())) {
        if (tellRefusal())
            qDebug() << "Mobile set not stored, its name is taken by a link or a file in the library:"
                     << logExcerpt(folderName);
        return outcome;
    }
    QByteArray workName = QFile::encodeName(base.filePath(MobilePhotos::storeWorkTemplate()));
    if (!::mkdtemp(workName.data())) {
        if (PeerLogMute::allows())
            qDebug().noquote() << QStringLiteral("Mobile set %1 not stored: its folder was not made in %2: %3")
                                      .arg(logExcerpt(folderName), logExcerpt(baseDir, MaxLoggedTextChars),
                                          systemError(errno));
        return outcome;
    }
    const QString work = QFile::decodeName(workName);
    // Gone whatever ends the storing, a failed allocation too; once in
    // place, nothing is left under its name.
    const auto removeWork = qScopeGuard([&work] { QDir(work).removeRecursively(); });
    reachStep(MobileLink::StoreStep::FolderMade);
    // The same phone within the same minute: the photos of the set in place
    // that this one does not replace are kept with it, written whole and
    // handed to the disk as its own are before the former folder goes.
    if (setEntry.isDir()) {
        for (const QString& file : MobilePhotos::fileNames()) {
            const QFileInfo kept(target + QLatin1Char('/') + file);
            bool replaced = false;
            for (const auto& photo : qAsConst(photos))
                replaced = replaced || photo.first + QStringLiteral(".jpg") == file;
            if (replaced || !kept.isFile() || kept.isSymLink())
                continue;
            QFile from(kept.filePath());
            QString why;
            if (!from.open(QIODevice::ReadOnly))
                why = QStringLiteral("not read: %1").arg(logExcerpt(from.errorString()));
            else if (writeWhole(work + QLatin1Char('/') + file, from.readAll(), &why))
                reachStep(MobileLink::StoreStep::PhotoWritten);
            if (!why.isEmpty())
                notes << QStringLiteral("%1 of the set in place not kept, %2").arg(logExcerpt(file), why);
        }
    }
    int stored = 0;
    for (const auto& photo : qAsConst(photos)) {
        QString why;
        if (writeWhole(work + QLatin1Char('/') + photo.first + QStringLiteral(".jpg"), photo.second, &why)) {
            ++stored;
            reachStep(MobileLink::StoreStep::PhotoWritten);
        } else {
            notes << QStringLiteral("%1 %2").arg(logExcerpt(photo.first), why);
        }
    }
    QString why;
    // The stop's cut resets what it finds not stored: a set not yet in
    // place then is not placed, so that its phone, reset, never has it
    // stored as well.
    if (stopping.loadAcquire() && stored > 0) {
        stored = 0;
        outcome.cut = true;
        notes << QStringLiteral("cut by the stop before it was put in place");
    }
    if (stored == 0 || !placeSet(work, target, &why)) {
        QDir(work).removeRecursively();
        if (stored > 0)
            notes << why;
        refused();
        return outcome;
    }
    reachStep(MobileLink::StoreStep::SetInPlace);
    summary(stored);
    outcome.stored = true;
    return outcome;
}

// A set's folder name: the client, a blank and the time it came.
QString setFolderName(const QString& clientName)
{
    return clientName + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("hh.mm-dd.MM.yyyy"));
}

// The line refusing a client name too long for a set's folder name; empty
// when it fits.
QString folderNameRefusal(const QString& clientName, const QString& folderName)
{
    if (QFile::encodeName(folderName).size() <= MobileLink::MaxFolderNameBytes)
        return QString();
    return QStringLiteral("Mobile transfer refused: client name of %1 characters, longer than a folder name allows: %2")
        .arg(clientName.size())
        .arg(logExcerpt(clientName));
}

} // namespace

MobileAppServer::MobileAppServer(QObject* parent)
    : QObject(parent)
    , mServerName(QString::fromLatin1(MobileLink::DefaultServerName))
{
    qRegisterMetaType<QList<View>>("QList<View>");
    mPort = quint16(KvConfig::getInt(KvConfig::Key::MobileAppPort, 1, 65534));
    // Every function of the link that Qt calls (a socket's or a timer's
    // slot, a queued call, the store's run) runs through kvRunOrEnd: what
    // the link asks for on a peer's behalf is asked first and refused in one
    // line, so an exception there crossed Qt's code and ends the program.
    connect(&mCheck, &QTimer::timeout, this,
        [this] { kvRunOrEnd("the phone link's checks", [this] { checkPlaces(); }); });
    mDoor.setSingleShot(true);
    connect(&mDoor, &QTimer::timeout, this, [this] { kvRunOrEnd("a phone's connection", [this] { newTcpClient(); }); });
    mClock.start();
    // Any device of the network can send datagrams and open connections at
    // will: what they cost the log is bounded per sender.
    // A datagram's line and the answer's.
    mDatagramLog = new PeerLogRate(QStringLiteral("Mobile discovery port"), QStringLiteral("datagrams"), 2, this);
    mConnectionLog = new PeerLogRate(QStringLiteral("Mobile transfer port"), QStringLiteral("connections"), this);
}

MobileAppServer::~MobileAppServer()
{
    if (!endStore()) {
        // Deleted by one that could not leave it: its store's runs are
        // waited for, whatever they take.
        waitForStored();
        for (QThread* worker : qAsConst(mWorkers)) {
            worker->wait();
            delete worker;
        }
        mWorkers.clear();
    }
    closeHandedOver();
}

bool MobileAppServer::endStore()
{
    mCheck.stop();
    mDoor.stop();
    // The connections go while this side is whole: none of their signals
    // reaches a part of it already gone.
    releaseConnections();
    delete mTcpServer;
    mTcpServer = nullptr;
    // The sets received whole are stored first, within the stop's bound.
    if (!mStopClock.isValid())
        mStopClock.start();
    waitForStored(int(qMax<qint64>(0, MobileLink::StopGraceMs - mStopClock.elapsed())));
    // What is left is cut between two photos, within its own bound.
    mStopping.storeRelease(1);
    bool ended = waitForStored(MobileLink::StopCutMs);
    for (int i = mWorkers.size() - 1; ended && i >= 0; --i) {
        // A run that ended is its thread's last work.
        if (!mWorkers.at(i)->wait(MobileLink::StopCutMs)) {
            ended = false;
            break;
        }
        delete mWorkers.takeAt(i);
    }
    if (!ended)
        qWarning() << "Mobile link : the phone store did not end within the stop's bound";
    // Every set not stored by now: its phone's connection reset.
    closeHandedOver();
    return ended;
}

int MobileAppServer::transfersInProgress() const
{
    QMutexLocker lock(&mStoreLock);
    return int(mTransfers.size() + mStoreQueue.size()) + (mStoring ? 1 : 0);
}

int MobileAppServer::connectionsWaiting() const
{
    int waiting = 0;
    for (const Waiting& entry : mWaiting)
        waiting += entry.socket() ? 1 : 0;
    return waiting;
}

int MobileAppServer::connectionsHeldBack() const
{
    int held = 0;
    for (const Waiting& entry : mWaiting)
        held += entry.socket() && entry.heldBack ? 1 : 0;
    return held;
}

bool MobileAppServer::waitForStored(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    // The lock within the same bound: whoever holds it, the caller (the
    // window's close) is not held past its time.
    if (!mStoreLock.tryLock(deadline.isForever() ? -1 : int(qMax<qint64>(0, deadline.remainingTime()))))
        return false;
    bool idle = true;
    while (mStoreRunning) {
        if (!mStoreIdle.wait(&mStoreLock, deadline)) {
            idle = !mStoreRunning;
            break;
        }
    }
    mStoreLock.unlock();
    return idle;
}

bool MobileAppServer::isTcpListening() const
{
    return mTcpServer && mTcpServer->isListening();
}

void MobileAppServer::start()
{
    closeUdpSocket();
    closeTcpServer();
    mStopClock.invalidate();
    // On the store worker, its only writer, before any set of this start.
    bool startWorker = false;
    {
        QMutexLocker lock(&mStoreLock);
        mCleanBase = MobileDataDir();
        startWorker = !mStoreRunning;
        mStoreRunning = true;
    }
    if (startWorker && !startStoreWorker())
        refuseQueued(QStringLiteral("no thread to store it"));
    openUdpSocket();
    openTcpServer();
}

void MobileAppServer::stop()
{
    closeUdpSocket();
    closeTcpServer();
    if (!mStopClock.isValid())
        mStopClock.start();
}

void MobileAppServer::openUdpSocket()
{
    mUdpSocket = new QUdpSocket(this);
    if (mUdpSocket->bind(QHostAddress::Any, mPort)) {
        connect(mUdpSocket, &QUdpSocket::readyRead, this,
            [this] { kvRunOrEnd("a discovery datagram", [this] { readPendingDatagrams(); }); });
        qDebug() << "Socket opened";
    } else {
        qDebug() << "Unable to bind socket on port " << mPort;
    }
}

void MobileAppServer::openTcpServer()
{
    mTcpServer = new Door(this);
    if (mTcpServer->listen(QHostAddress::Any, quint16(mPort + 1))) {
#ifdef Q_OS_UNIX
        // Qt listens with a short queue; the system takes a longer one for
        // the listening socket as it is.
        if (::listen(int(mTcpServer->socketDescriptor()), SystemQueue) != 0)
            qDebug().noquote() << QStringLiteral("TCP server keeps the system's short queue of connections: %1")
                                      .arg(systemError(errno));
#endif
        connect(mTcpServer, &QTcpServer::newConnection, this,
            [this] { kvRunOrEnd("a phone's connection", [this] { newTcpClient(); }); });
        qDebug() << "TCP server listen";
    } else {
        qDebug() << "Unable to bind tcp server on port " << mPort + 1;
        // The discovery would invite the phones to a port nobody listens on.
        closeUdpSocket();
    }
}

void MobileAppServer::closeUdpSocket()
{
    if (!mUdpSocket)
        return;
    mUdpSocket->close();
    delete mUdpSocket;
    mUdpSocket = nullptr;
    qDebug() << "Udp socket closed";
}

void MobileAppServer::releaseConnections()
{
    // A socket being destroyed signals its end when it is no socket any
    // more: the waiting ones are let go of first, and the signals of every
    // connection the listener holds no longer reach this side. The clients
    // of the transfers hold theirs as objects and end with them.
    // None of them brought a set to the store: their phones see a reset, never
    // the end that follows a set stored.
    for (const Waiting& entry : qAsConst(mWaiting)) {
        if (QTcpSocket* socket = entry.socket())
            KvLinkMeter::dropUnsentOnClose(socket->socketDescriptor());
        if (entry.held)
            entry.held->disconnect(this);
    }
    mWaiting.clear();
    for (const Transfer& transfer : qAsConst(mTransfers))
        if (transfer.client && transfer.client->isReceiving())
            KvLinkMeter::dropUnsentOnClose(transfer.client->socket()->socketDescriptor());
    if (mTcpServer)
        for (QObject* connection : mTcpServer->children())
            connection->disconnect(this);
}

void MobileAppServer::closeTcpServer()
{
    if (!mTcpServer)
        return;
    mTcpServer->close();
    releaseConnections();
    // Takes the accepted connections still open with it; their clients hold
    // them weakly. Those of the sets handed to the store stay open until
    // their sets are stored: their ends tell the phones so.
    delete mTcpServer;
    mTcpServer = nullptr;
    qDebug() << "TCP server closed";
}

bool MobileAppServer::readSearchDatagram(QHostAddress* sender, quint16* senderPort)
{
    bool found = false;
    while (!found && mUdpSocket->hasPendingDatagrams()) {
        // Read into a buffer of this side's size, whatever the sender's:
        // a search is a few bytes, the rest of a longer datagram is dropped
        // by the system. Nothing is asked for on the sender's behalf.
        char head[DatagramReadBytes];
        const qint64 got = mUdpSocket->readDatagram(head, sizeof head, sender, senderPort);
        const QByteArray datagram(head, int(qBound<qint64>(0, got, qint64(sizeof head))));
        // The reply's line goes with the datagram's: both or neither.
        mLogReply = mDatagramLog->admit(peerAddressText(*sender));
        if (mLogReply)
            qDebug() << "Read datagram " << logExcerpt(datagram);
        const QByteArray text = datagram.left(datagram.indexOf('\0') >= 0 ? datagram.indexOf('\0') : datagram.size());
        found = text.startsWith(MobileLink::SearchPrefix);
    }
    mUdpSocket->flush();
    return found;
}

QByteArray MobileAppServer::serverReply() const
{
    return (QString::fromLatin1(MobileLink::ReplyPrefix) + QLatin1Char(';') + mServerName).toUtf8();
}

void MobileAppServer::sendServerReply(QByteArray reply, QHostAddress address, quint16 port)
{
    if (mLogReply)
        qDebug() << "Send server list to " << address.toString() << ":" << port;
    mUdpSocket->writeDatagram(reply, address, port);
}

void MobileAppServer::readPendingDatagrams()
{
    QHostAddress sender;
    quint16 senderPort = 0;
    if (mUdpSocket && readSearchDatagram(&sender, &senderPort))
        sendServerReply(serverReply(), sender, senderPort);
}

void MobileAppServer::PaceMeter::start(qint64 came, qint64 now, qint64 bytes, bool overWholeTime)
{
    cameMs = came;
    fromMs = now;
    wholeTime = overWholeTime;
    // A waiting connection is measured from when it came: what it had sent
    // before this side read it was sent from then on, and is its pace. A
    // transfer is measured from its place: what came while it waited is not.
    fromBytes = overWholeTime ? 0 : bytes;
    firstMs = overWholeTime && bytes > 0 ? came : -1;
    samples = { { overWholeTime ? came : now, fromBytes } };
    heldMs = -1;
    heldBytes = 0;
    keptFromMs = -1;
    keptFromBytes = 0;
    kept = false;
    slowSinceMs = -1;
    stallFromMs = -1;
    stallFromBytes = 0;
    if (overWholeTime && bytes > 0)
        note(now, bytes);
}

void MobileAppServer::PaceMeter::note(qint64 now, qint64 bytes)
{
    if (heldMs >= 0)
        return;
    if (samples.isEmpty())
        samples.append({ now, bytes });
    if (bytes > samples.last().second && firstMs < 0)
        firstMs = now;
    // Within one millisecond the last sample takes the most bytes; the first
    // is where the meter counts from and stays as it is.
    if (samples.size() > 1 && samples.last().first >= now)
        samples.last().second = qMax(samples.last().second, bytes);
    else
        samples.append({ qMax(now, samples.last().first), bytes });
    while (samples.size() > 2 && samples.at(1).first < now - MobileLink::PaceWindowMs)
        samples.removeFirst();
    if (!judgeable(now))
        return;
    qint64 sent = 0;
    qint64 ms = 1;
    pace(now, bytes, &sent, &ms);
    if (sent * 1000 < MobileLink::PhoneBytesPerSecond * ms) {
        if (slowSinceMs < 0) {
            slowSinceMs = now;
            // A transfer's stall began with the window that first fell below.
            stallFromMs = wholeTime ? now : now - ms;
            stallFromBytes = wholeTime ? bytes : bytes - sent;
        }
    } else {
        slowSinceMs = -1;
        stallFromMs = -1;
    }
    // Kept a phone's pace: measured from the end of its first window, where
    // what the system held for it meanwhile came at once.
    if (kept || firstMs < 0)
        return;
    if (keptFromMs < 0) {
        keptFromMs = now;
        keptFromBytes = bytes;
    } else if (now - keptFromMs >= MobileLink::KeptPaceMs
        && (bytes - keptFromBytes) * 1000 >= MobileLink::PhoneBytesPerSecond * (now - keptFromMs)) {
        kept = true;
    }
}

void MobileAppServer::PaceMeter::skip(qint64 ms)
{
    if (ms <= 0)
        return;
    const auto later = [ms](qint64& at) {
        if (at >= 0)
            at += ms;
    };
    later(cameMs);
    later(fromMs);
    later(firstMs);
    later(heldMs);
    later(keptFromMs);
    later(slowSinceMs);
    later(stallFromMs);
    for (auto& sample : samples)
        sample.first += ms;
}

bool MobileAppServer::PaceMeter::behindOverItsTime(qint64 now, qint64 bytes, qint64 declared, qint64 deadlineMs) const
{
    if (!judgeable(now))
        return false;
    const qint64 inPlace = qMax<qint64>(1, now - fromMs);
    const qint64 sent = bytes - fromBytes;
    // Bursts now and then that keep a short window busy do not make a
    // phone's pace over the whole time.
    if (sent * 1000 < MobileLink::PhoneBytesPerSecond * (inPlace - MobileLink::StallMs))
        return true;
    // Too slow to have its set in before the deadline: it would hold the
    // place until then for nothing.
    const qint64 left = declared - bytes;
    if (declared <= 0 || left <= 0 || deadlineMs <= 0 || sent <= 0)
        return false;
    const qint64 remainingMs = deadlineMs - inPlace;
    return remainingMs <= 0 || double(left) * double(inPlace) > double(remainingMs) * double(qMax<qint64>(0, sent));
}

void MobileAppServer::PaceMeter::hold(qint64 now, qint64 bytes)
{
    if (heldMs >= 0)
        return;
    note(now, bytes);
    if (firstMs < 0)
        firstMs = now;
    heldMs = now;
    heldBytes = bytes;
}

qint64 MobileAppServer::PaceMeter::judgeableAt() const
{
    // Held: all it could show is shown.
    if (heldMs >= 0)
        return heldMs;
    const qint64 at = firstMs < 0 ? cameMs + MobileLink::FirstByteMs : firstMs + MobileLink::PaceWindowMs;
    // A transfer is judged over what it sent in its place, read as it came:
    // never before it has had a window there, however long it waited.
    return wholeTime ? at : qMax(at, fromMs + MobileLink::PaceWindowMs);
}

bool MobileAppServer::PaceMeter::judgeable(qint64 now) const
{
    return now >= judgeableAt();
}

void MobileAppServer::PaceMeter::pace(qint64 now, qint64 bytes, qint64* sent, qint64* ms) const
{
    if (firstMs < 0 || samples.isEmpty()) {
        *sent = 0;
        *ms = qMax<qint64>(1, now - cameMs);
        return;
    }
    if (heldMs >= 0) {
        now = heldMs;
        bytes = heldBytes;
    }
    if (wholeTime) {
        // All it sent since it came, over the time from its first byte.
        *sent = bytes - fromBytes;
        *ms = qMax<qint64>(1, now - firstMs);
        return;
    }
    // From the last sample before the window: its first bytes count in its
    // first window, what it sent before the window no longer does.
    QPair<qint64, qint64> from = samples.first();
    for (const auto& sample : samples)
        if (sample.first < now - MobileLink::PaceWindowMs)
            from = sample;
    *sent = bytes - from.second;
    *ms = qMax<qint64>(1, now - from.first);
}

bool MobileAppServer::PaceMeter::slow(qint64 now, qint64 bytes, qint64* behindBytes) const
{
    if (!judgeable(now))
        return false;
    qint64 sent = 0;
    qint64 ms = 1;
    pace(now, bytes, &sent, &ms);
    if (behindBytes)
        *behindBytes = MobileLink::PhoneBytesPerSecond * ms / 1000 - sent;
    if (sent * 1000 >= MobileLink::PhoneBytesPerSecond * ms)
        return false;
    // One that has kept a phone's pace is slow once it has stalled for
    // longer than a Wi-Fi stall.
    return !kept || (stallFromMs >= 0 && now - stallFromMs >= MobileLink::StallMs);
}

void MobileAppServer::PaceMeter::slowPace(qint64 now, qint64 bytes, qint64* sent, qint64* ms) const
{
    if (kept && stallFromMs >= 0 && heldMs < 0) {
        *sent = bytes - stallFromBytes;
        *ms = qMax<qint64>(1, now - stallFromMs);
        return;
    }
    pace(now, bytes, sent, ms);
}

void MobileAppServer::newTcpClient()
{
    // Taken again at the end of serving the waiting ones.
    if (mAdmitting)
        return;
    mAdmitting = true;
    while (mTcpServer && mTcpServer->hasPendingConnections()) {
        bool nobodyWaits = true;
        for (const Waiting& entry : qAsConst(mWaiting))
            nobodyWaits = nobodyWaits && !entry.socket();
        const bool placeFree = nobodyWaits && transfersInProgress() < MobileLink::MaxTransfersAtOnce;
        // No slot: the next one waits with the system until one frees.
        if (!placeFree && connectionsWaiting() >= MobileLink::MaxWaiting && !takeWaitingSlot()) {
            armDoor();
            break;
        }
        QTcpSocket* socket = mTcpServer->nextPendingConnection();
        const QString peer = Door::addressOf(socket);
        const QString device = Door::deviceOf(socket);
        if (placeFree) {
            startClient(socket, peer, device, mClock.elapsed());
            continue;
        }
        addWaiting(socket, peer, device);
        serveWaiting();
    }
    mAdmitting = false;
}

void MobileAppServer::armDoor()
{
    // When the first waiting connection not yet judged can be; those judged
    // already are looked at again at each check.
    qint64 due = -1;
    const qint64 now = mClock.elapsed();
    for (const Waiting& entry : qAsConst(mWaiting)) {
        if (!entry.socket() || entry.meter.judgeable(now))
            continue;
        const qint64 at = entry.meter.judgeableAt();
        if (due < 0 || at < due)
            due = at;
    }
    if (due < 0)
        return;
    mDoor.start(int(qBound<qint64>(5, due - now + 1, MobileLink::FirstByteMs)));
}

void MobileAppServer::addWaiting(QTcpSocket* socket, const QString& address, const QString& device)
{
    // Little is held in memory until a place is free: the rest stays with the
    // system, and the app's sending waits meanwhile.
    socket->setReadBufferSize(WaitingBufferBytes);
    Waiting entry;
    entry.held = socket;
    entry.address = address;
    entry.device = device;
    const qint64 now = mClock.elapsed();
    entry.quietFromMs = now;
    // Judged by all it sends while it waits, from its first byte on.
    entry.meter.start(now, now, 0, true);
    mWaiting << entry;
    noteWaiting(mWaiting.last());
    // Held as an object alone: a socket's signals may come while it is being
    // destroyed, when it is no socket any more.
    QObject* held = socket;
    const auto note = [this, held] {
        for (Waiting& waiting : mWaiting)
            if (waiting.held == held)
                noteWaiting(waiting);
    };
    connect(socket, &QTcpSocket::readyRead, this, [this, held, note] {
        kvRunOrEnd("a waiting phone's connection", [&] {
            for (Waiting& waiting : mWaiting)
                if (waiting.held == held)
                    waiting.quietFromMs = mClock.elapsed();
            note();
        });
    });
    connect(socket, &QTcpSocket::readChannelFinished, this,
        [note] { kvRunOrEnd("a waiting phone's connection", note); });
    connect(socket, &QTcpSocket::disconnected, this, [this, held, note] {
        kvRunOrEnd("a waiting phone's connection", [&] {
            // An app that sent all and went is still served; one that sent nothing is gone.
            auto* socket = qobject_cast<QTcpSocket*>(held);
            if (socket && socket->bytesAvailable() > 0) {
                note();
                return;
            }
            for (int i = 0; i < mWaiting.size(); ++i) {
                if (mWaiting.at(i).held == held) {
                    mWaiting.removeAt(i);
                    held->deleteLater();
                    // Its slot goes to the next connection.
                    QMetaObject::invokeMethod(
                        this, [this] { kvRunOrEnd("a phone's connection", [this] { newTcpClient(); }); },
                        Qt::QueuedConnection);
                    return;
                }
            }
        });
    });
    startChecks();
}

void MobileAppServer::startChecks()
{
    if (mCheck.isActive())
        return;
    // A few samples per pace window.
    mCheck.setInterval(qBound(50, qMin(mLimits.idleMs, mLimits.graceMs) / 8, MobileLink::PaceWindowMs / 5));
    mCheck.start();
    mLastCheck = mClock.elapsed();
}

void MobileAppServer::noteWaiting(Waiting& entry)
{
    QTcpSocket* socket = entry.socket();
    if (!socket)
        return;
    const qint64 bytes = socket->bytesAvailable();
    // Its buffer full, this side takes no more: its pace is the one it
    // showed filling it.
    if (bytes >= WaitingBufferBytes)
        entry.meter.hold(mClock.elapsed(), bytes);
    else
        entry.meter.note(mClock.elapsed(), bytes);
}

void MobileAppServer::noteAllWaiting()
{
    QList<Waiting> behind;
    for (int i = 0; i < mWaiting.size(); ++i) {
        Waiting& entry = mWaiting[i];
        noteWaiting(entry);
        // Back in line once it runs at a phone's pace again, or has sent all
        // it can send meanwhile; judged slow, it goes behind the others.
        if (entry.heldBack)
            entry.heldBack = !hasShownPace(entry);
        else if (isBehind(entry))
            behind << mWaiting.takeAt(i--);
    }
    for (Waiting& entry : behind)
        entry.heldBack = true;
    mWaiting << behind;
}

bool MobileAppServer::isWhole(const Waiting& entry)
{
    QTcpSocket* socket = entry.socket();
    return socket && socket->bytesAvailable() > 0
        && (socket->state() != QAbstractSocket::ConnectedState || peerSentAll(socket));
}

bool MobileAppServer::isBehind(const Waiting& entry, qint64* behindBytes) const
{
    QTcpSocket* socket = entry.socket();
    if (!socket || isWhole(entry))
        return false;
    return entry.meter.slow(mClock.elapsed(), socket->bytesAvailable(), behindBytes);
}

bool MobileAppServer::hasShownPace(const Waiting& entry) const
{
    if (!entry.socket())
        return false;
    if (isWhole(entry))
        return true;
    return entry.meter.judgeable(mClock.elapsed()) && !isBehind(entry);
}

bool MobileAppServer::isBehind(const Transfer& transfer, qint64* sent, qint64* ms) const
{
    if (!transfer.client || !transfer.client->isReceiving())
        return false;
    const qint64 now = mClock.elapsed();
    const qint64 bytes = transfer.client->bytesReceived();
    qint64 paceSent = 0;
    qint64 paceMs = 1;
    if (transfer.meter.slow(now, bytes)) {
        transfer.meter.slowPace(now, bytes, &paceSent, &paceMs);
    } else if (transfer.meter.behindOverItsTime(now, bytes, transfer.client->declaredBytes(), mLimits.deadlineMs)) {
        // Told over its whole time in the place.
        paceSent = bytes - transfer.meter.fromBytes;
        paceMs = qMax<qint64>(1, now - transfer.meter.fromMs);
    } else {
        return false;
    }
    if (sent)
        *sent = paceSent;
    if (ms)
        *ms = paceMs;
    return true;
}

bool MobileAppServer::takeWaitingSlot()
{
    // What came is read before any is judged: a loop held up is not a slow peer.
    if (!paceKnown())
        return false;
    QList<QPointer<QObject>> held;
    for (const Waiting& entry : qAsConst(mWaiting))
        held << entry.held;
    for (const QPointer<QObject>& object : qAsConst(held)) {
        auto* socket = qobject_cast<QTcpSocket*>(object.data());
        if (socket && socket->state() == QAbstractSocket::ConnectedState
            && socket->bytesAvailable() < WaitingBufferBytes)
            socket->waitForReadyRead(0);
    }
    noteAllWaiting();
    int victim = -1;
    qint64 furthest = 0;
    for (int i = 0; i < mWaiting.size(); ++i) {
        qint64 behind = 0;
        if (isBehind(mWaiting.at(i), &behind) && (victim < 0 || behind > furthest)) {
            victim = i;
            furthest = behind;
        }
    }
    // Else one that filled its buffer and has sent nothing since, for the
    // idle time: the one quiet longest.
    const qint64 now = mClock.elapsed();
    if (victim < 0) {
        for (int i = 0; i < mWaiting.size(); ++i) {
            const Waiting& entry = mWaiting.at(i);
            QTcpSocket* socket = entry.socket();
            if (!socket || isWhole(entry) || socket->bytesAvailable() < WaitingBufferBytes
                || now - entry.quietFromMs < mLimits.idleMs)
                continue;
            if (victim < 0 || entry.quietFromMs < mWaiting.at(victim).quietFromMs)
                victim = i;
        }
    }
    if (victim < 0)
        return false;
    const Waiting entry = mWaiting.takeAt(victim);
    qint64 sent = 0;
    qint64 ms = 1;
    entry.meter.pace(now, entry.socket()->bytesAvailable(), &sent, &ms);
    // Its line goes under the rate of the address that gives the slot.
    if (mConnectionLog->admit(entry.address, 1))
        qDebug().noquote() << QStringLiteral("Mobile connection from %1 closed: its waiting slot goes to %2, %3 bytes "
                                             "in the last %4 ms, slower than a phone")
                                  .arg(entry.address, static_cast<Door*>(mTcpServer)->nextAddress())
                                  .arg(sent)
                                  .arg(ms);
    entry.socket()->disconnect(this);
    // No set of it is stored: its phone sees a reset.
    KvLinkMeter::dropUnsentOnClose(entry.socket()->socketDescriptor());
    entry.socket()->abort();
    entry.socket()->deleteLater();
    return true;
}

bool MobileAppServer::paceKnown() const
{
    const qint64 now = mClock.elapsed();
    return now >= mJudgeFrom && now - mLastCheck <= 2 * mCheck.interval() + 250;
}

void MobileAppServer::checkPlaces()
{
    // A check that comes late finds this side's loop was held up: what the
    // peers sent meanwhile is still unread, so their pace is judged again
    // only once it has been read, at the next check.
    const qint64 at = mClock.elapsed();
    if (at - mLastCheck > 2 * mCheck.interval() + 250) {
        mJudgeFrom = at + mCheck.interval();
        // The time this side did not read is no sender's: every meter
        // leaves it out.
        const qint64 held = at - mLastCheck - mCheck.interval();
        for (Transfer& transfer : mTransfers)
            transfer.meter.skip(held);
        for (Waiting& entry : mWaiting) {
            entry.meter.skip(held);
            entry.quietFromMs += held;
        }
    }
    mLastCheck = at;
    for (Transfer& transfer : mTransfers)
        transfer.meter.note(at, transfer.client ? transfer.client->bytesReceived() : 0);
    for (auto it = mSlowDevices.begin(); it != mSlowDevices.end();) {
        if (mClock.elapsed() - it.value() >= MobileLink::SlowDeviceMs)
            it = mSlowDevices.erase(it);
        else
            ++it;
    }
    closeIdleWaiting();
    noteAllWaiting();
    if (!mWaiting.isEmpty() || (mTcpServer && mTcpServer->hasPendingConnections()))
        serveWaiting();
    if (mWaiting.isEmpty() && mTransfers.isEmpty())
        mCheck.stop();
}

void MobileAppServer::closeIdleWaiting()
{
    const qint64 now = mClock.elapsed();
    for (int i = mWaiting.size() - 1; i >= 0; --i) {
        Waiting& entry = mWaiting[i];
        QTcpSocket* socket = entry.socket();
        if (!socket) {
            mWaiting.removeAt(i);
            continue;
        }
        // Not idle: the app has sent all it had.
        if (isWhole(entry)) {
            entry.quietFromMs = now;
            continue;
        }
        // A buffer full is no byte: what the system holds for it beyond it
        // tells whether it still sends.
        const qint64 seen = socket->bytesAvailable() + systemHeldBytes(socket);
        if (seen > entry.seenBytes) {
            entry.seenBytes = seen;
            entry.quietFromMs = now;
            continue;
        }
        // One whose buffer is full may be held back by this side alone: it
        // keeps its slot until one that moves needs it (takeWaitingSlot).
        if (now - entry.quietFromMs < mLimits.idleMs || socket->bytesAvailable() >= WaitingBufferBytes)
            continue;
        if (mConnectionLog->admit(entry.address, 1))
            qDebug().noquote() << QStringLiteral("Mobile connection from %1 closed: waited %2 ms without a byte")
                                      .arg(entry.address)
                                      .arg(now - entry.quietFromMs);
        mWaiting.removeAt(i);
        socket->disconnect(this);
        // No set of it is stored: its phone sees a reset.
        KvLinkMeter::dropUnsentOnClose(socket->socketDescriptor());
        socket->abort();
        socket->deleteLater();
    }
    if (connectionsWaiting() < MobileLink::MaxWaiting && mTcpServer && mTcpServer->hasPendingConnections())
        QMetaObject::invokeMethod(
            this, [this] { kvRunOrEnd("a phone's connection", [this] { newTcpClient(); }); }, Qt::QueuedConnection);
}

void MobileAppServer::startClient(QTcpSocket* socket, const QString& address, const QString& device, qint64 cameMs)
{
    socket->disconnect(this);
    // The client takes the bytes as they come, handed over in pieces of a
    // waiting slot's size: the window's thread never copies much at once, nor
    // takes or frees large blocks of memory for them.
    socket->setReadBufferSize(WaitingBufferBytes);
    auto* client = new MobileAppClient(this);
    Transfer transfer { client, device, {} };
    // Measured from its place: what came while it waited is not its pace.
    transfer.meter.start(cameMs, mClock.elapsed(), socket->bytesAvailable(), false);
    mTransfers << transfer;
    client->setLimits(mLimits);
    connect(client, &MobileAppClient::receiveViews, this, [this](QString clientName, QList<View> views) {
        kvRunOrEnd("a phone's set", [&] { receiveViewsFromMobileClient(clientName, views); });
    });
    connect(client, &MobileAppClient::receiveTransfer, this,
        [this, client](QString clientName, QStringList header, QByteArray data, int offset, bool logged) {
            kvRunOrEnd("a phone's set", [&] {
                receiveTransferFromMobileClient(client, clientName, header, data, offset, logged);
            });
        });
    // A client serves one transfer; its place goes to the next waiting.
    connect(client, &MobileAppClient::done, this, [this, client] {
        kvRunOrEnd("a phone's transfer", [&] {
            for (int i = 0; i < mTransfers.size(); ++i)
                if (mTransfers.at(i).client == client)
                    mTransfers.removeAt(i--);
            client->deleteLater();
            QMetaObject::invokeMethod(
                this, [this] { kvRunOrEnd("the phone link's places", [this] { serveWaiting(); }); },
                Qt::QueuedConnection);
        });
    });
    client->setSocket(socket);
    client->setPeer(address);
    client->setLogRate(mConnectionLog, address);
    startChecks();
}

bool MobileAppServer::ranSlow(const QString& device) const
{
    const auto it = mSlowDevices.constFind(device);
    return it != mSlowDevices.cend() && mClock.elapsed() - it.value() < MobileLink::SlowDeviceMs;
}

QHash<QString, int> MobileAppServer::placesByDevice() const
{
    QHash<QString, int> places;
    for (const Transfer& transfer : mTransfers)
        ++places[transfer.device];
    QMutexLocker lock(&mStoreLock);
    for (const QueuedSet& set : mStoreQueue)
        ++places[set.device];
    if (mStoring)
        ++places[mStoringDevice];
    return places;
}

int MobileAppServer::waitingOf(const QString& device) const
{
    int waiting = 0;
    for (const Waiting& entry : mWaiting)
        waiting += entry.socket() && entry.device == device ? 1 : 0;
    return waiting;
}

void MobileAppServer::serveWaiting()
{
    for (int i = mWaiting.size() - 1; i >= 0; --i)
        if (!mWaiting.at(i).socket())
            mWaiting.removeAt(i);
    while (!mWaiting.isEmpty()) {
        const QHash<QString, int> places = placesByDevice();
        const auto rank = [&](int i) {
            const Waiting& entry = mWaiting.at(i);
            return std::make_tuple(entry.heldBack ? 1 : 0, isWhole(entry) ? 0 : 1, places.value(entry.device),
                ranSlow(entry.device) ? 1 : 0, i);
        };
        const bool placeFree = transfersInProgress() < MobileLink::MaxTransfersAtOnce;
        int next = -1;
        for (int i = 0; i < mWaiting.size(); ++i)
            if ((placeFree || hasShownPace(mWaiting.at(i))) && (next < 0 || rank(i) < rank(next)))
                next = i;
        if (next < 0)
            break;
        const Waiting entry = mWaiting.at(next);
        if (!placeFree && !makeRoomFor(entry.device, entry.address)) {
            // Told once: a phone waits for the transfers at a phone's pace.
            Waiting& waiting = mWaiting[next];
            if (paceKnown() && !waiting.waitTold) {
                waiting.waitTold = true;
                if (mConnectionLog->admit(waiting.address, 1))
                    qDebug().noquote() << QStringLiteral("Mobile connection from %1 waits for a place: %2 transfers "
                                                         "being received or stored, none to give its place")
                                              .arg(waiting.address)
                                              .arg(transfersInProgress());
            }
            break;
        }
        mWaiting.removeAt(next);
        if (entry.socket())
            startClient(entry.socket(), entry.address, entry.device, entry.meter.cameMs);
    }
    // The slots freed go to the connections the system holds.
    if (mTcpServer && mTcpServer->hasPendingConnections())
        newTcpClient();
}

bool MobileAppServer::makeRoomFor(const QString& device, const QString& address)
{
    if (!paceKnown())
        return false;
    const QHash<QString, int> places = placesByDevice();
    QSet<QString> devices { device };
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        devices.insert(it.key());
    for (const Waiting& entry : qAsConst(mWaiting))
        if (entry.socket())
            devices.insert(entry.device);
    const int share = qMax(1, MobileLink::MaxTransfersAtOnce / int(devices.size()));
    // Only a transfer still being received gives its place: a set received
    // whole waits for its turn. A device beyond its share gives its newest
    // to one that has shown a phone's pace, whatever its own pace; else the
    // slowest below a phone's pace gives its place.
    int victim = -1;
    QString why;
    if (places.value(device) < share) {
        for (int i = mTransfers.size() - 1; i >= 0; --i) {
            const Transfer& transfer = mTransfers.at(i);
            const int held = places.value(transfer.device);
            if (held > share && transfer.client && transfer.client->isReceiving()
                && (victim < 0 || held > places.value(mTransfers.at(victim).device)))
                victim = i;
        }
        if (victim >= 0)
            why = QStringLiteral("from %1 gives its place to %2: %3 places held, the share is %4")
                      .arg(mTransfers.at(victim).client->peer(), address)
                      .arg(places.value(mTransfers.at(victim).device))
                      .arg(share);
    }
    if (victim < 0) {
        // The slowest, whoever holds it.
        qint64 slowest = -1;
        qint64 victimBytes = 0;
        qint64 victimMs = 1;
        for (int i = 0; i < mTransfers.size(); ++i) {
            qint64 sent = 0;
            qint64 ms = 1;
            if (!isBehind(mTransfers.at(i), &sent, &ms))
                continue;
            const qint64 pace = sent * 1000 / ms;
            if (slowest < 0 || pace < slowest) {
                slowest = pace;
                victim = i;
                victimBytes = sent;
                victimMs = ms;
            }
        }
        if (victim < 0)
            return false;
        // A phone whose Wi-Fi failed it is not ranked behind the devices
        // that never kept its pace.
        if (!mTransfers.at(victim).meter.kept)
            mSlowDevices[mTransfers.at(victim).device] = mClock.elapsed();
        why = QStringLiteral("from %1 gives its place to %2: too slow for a phone, %3 bytes in the last %4 ms")
                  .arg(mTransfers.at(victim).client->peer(), address)
                  .arg(victimBytes)
                  .arg(victimMs);
    }
    // Its line goes under the rate of the address that gives the place.
    QPointer<MobileAppClient> client = mTransfers.at(victim).client;
    client->drop(why);
    return transfersInProgress() < MobileLink::MaxTransfersAtOnce;
}

void MobileAppServer::receiveViewsFromMobileClient(QString clientName, QList<View> views)
{
    emit receiveViews(clientName, views);
    auto* client = qobject_cast<MobileAppClient*>(sender());
    const bool logged = !client || client->mayLog();
    QueuedSet set;
    set.clientName = clientName;
    set.folderName = setFolderName(clientName);
    if (!MobileLink::isSafeName(clientName)) {
        if (logged)
            qDebug() << "Mobile transfer refused: client name not usable as a folder name:" << logExcerpt(clientName);
        return;
    }
    const QString tooLong = folderNameRefusal(clientName, set.folderName);
    if (!tooLong.isEmpty()) {
        if (logged)
            qDebug().noquote() << tooLong;
        return;
    }
    for (const Transfer& transfer : qAsConst(mTransfers))
        if (client && transfer.client == client)
            set.device = transfer.device;
    // The set keeps the place of the transfer that brought it until it is
    // stored or refused by the library's bounds.
    set.baseDir = MobileDataDir();
    set.views = views;
    set.limits = mLibraryLimits;
    set.logged = logged;
    if (client)
        set.sender = client->peer();
    queueSet(std::move(set));
}

void MobileAppServer::receiveTransferFromMobileClient(
    MobileAppClient* client, QString clientName, QStringList header, QByteArray data, int offset, bool logged)
{
    QueuedSet set;
    for (const Transfer& transfer : qAsConst(mTransfers))
        if (client && transfer.client == client)
            set.device = transfer.device;
    set.baseDir = MobileDataDir();
    set.clientName = clientName;
    // Named for the time it came.
    set.folderName = setFolderName(clientName);
    set.header = header;
    set.data = data;
    set.offset = offset;
    set.limits = mLibraryLimits;
    set.logged = logged;
    // The phone's connection stays open until its set is stored or refused:
    // its end is the sign the set is in the library, a reset that it is not.
    if (client) {
        set.sender = client->peer();
        set.connection = ++mConnections;
        const int connection = client->takeConnection();
        if (connection >= 0)
            mHandedOver.insert(set.connection, connection);
    }
    // The bytes go to the worker as they are: the views are cut there. The
    // set keeps the place of the transfer that brought it until it is stored
    // or refused.
    queueSet(std::move(set));
}

bool MobileAppServer::cutViews(QueuedSet& set, const std::function<bool()>& owed)
{
    const PeerLogMute mute(!set.logged);
    // The line refusing a set is owed to its sender, as where it is stored.
    const auto tellRefusal = [&owed] { return PeerLogMute::allows() || (owed && owed()); };
    bool refused = false;
    QString line;
    {
        // Its line is the transfer's, written below.
        const PeerLogMute quiet(true);
        set.views = MobileAppClient::parseViews(set.header, set.data, set.offset, &refused, &line);
    }
    // The bytes received go here, on the worker.
    set.data = QByteArray();
    if (refused) {
        if (tellRefusal())
            qDebug().noquote() << line;
        return false;
    }
    // One line for the transfer, whatever the header holds.
    QStringList sizes;
    for (const View& view : qAsConst(set.views))
        sizes << QStringLiteral("%1 (%2 bytes)").arg(logExcerpt(view.name)).arg(view.bytes.size());
    if (PeerLogMute::allows())
        qDebug().noquote() << QStringLiteral("Client name is %1, views: %2")
                                  .arg(logExcerpt(set.clientName), sizes.join(QStringLiteral(", ")))
                + (line.isEmpty() ? QString() : QStringLiteral("; ") + line);
    // The photos go to the window's thread only for a receiver: freeing them
    // there would hold that thread up.
    if (isSignalConnected(QMetaMethod::fromSignal(&MobileAppServer::receiveViews)))
        QMetaObject::invokeMethod(
            this,
            [this, name = set.clientName, views = set.views] {
                kvRunOrEnd("a phone's set", [&] { emit receiveViews(name, views); });
            },
            Qt::QueuedConnection);
    const QString tooLong = folderNameRefusal(set.clientName, set.folderName);
    if (!tooLong.isEmpty()) {
        if (tellRefusal())
            qDebug().noquote() << tooLong;
        return false;
    }
    return true;
}

void MobileAppServer::closeConnectionOf(quint64 connection)
{
    const auto it = mHandedOver.find(connection);
    if (it == mHandedOver.end())
        return;
    bool stored = false;
    {
        QMutexLocker lock(&mStoreLock);
        stored = mStored.remove(connection);
    }
    // The phone sees its connection end once its set is in the library; a
    // set not stored, whatever the cause (the library full, no picture, no
    // memory, no thread, the stop), ends with a reset.
    if (!stored)
        KvLinkMeter::dropUnsentOnClose(it.value());
    ::close(it.value());
    mHandedOver.erase(it);
}

void MobileAppServer::closeHandedOver()
{
    const QList<quint64> connections = mHandedOver.keys();
    for (const quint64 connection : connections)
        closeConnectionOf(connection);
}

void MobileAppServer::queueSet(QueuedSet set)
{
    {
        QMutexLocker lock(&mStoreLock);
        mStoreQueue.append(std::move(set));
        if (mStoreRunning)
            return;
        mStoreRunning = true;
    }
    // Decoding a photo takes long: the window keeps answering meanwhile.
    if (!startStoreWorker())
        refuseQueued(QStringLiteral("no thread to store it"));
}

bool MobileAppServer::startStoreWorker()
{
    // The runs that ended are gone with their threads.
    for (int i = mWorkers.size() - 1; i >= 0; --i) {
        if (mWorkers.at(i)->isFinished()) {
            mWorkers.at(i)->wait();
            delete mWorkers.takeAt(i);
        }
    }
    if (workerStartCheck() && !workerStartCheck()())
        return false;
    QThread* worker = kvThreadCreate("the phone store's run", [this] { runStore(); });
    worker->start();
    // A thread the system did not make neither runs nor has run.
    if (!worker->isRunning() && !worker->isFinished()) {
        delete worker;
        return false;
    }
    mWorkers << worker;
    return true;
}

void MobileAppServer::refuseQueued(const QString& why)
{
    QList<QueuedSet> refused;
    bool cleanLeft = false;
    {
        QMutexLocker lock(&mStoreLock);
        refused.swap(mStoreQueue);
        cleanLeft = !mCleanBase.isEmpty();
        mCleanBase.clear();
        mLastServed.clear();
        mStoring = false;
        mStoringDevice.clear();
        mStoreRunning = false;
        mStoreIdle.wakeAll();
    }
    if (cleanLeft)
        qDebug().noquote()
            << QStringLiteral("Mobile library: what an interrupted store left is not looked for, %1").arg(why);
    QList<quint64> connections;
    for (const QueuedSet& set : qAsConst(refused)) {
        // The line refusing a set is owed to its sender whatever others spent.
        if (set.logged || (!set.sender.isEmpty() && mConnectionLog->admitOwn(set.sender, 1)))
            qDebug().noquote() << QStringLiteral("Mobile set refused, %1: %2").arg(why, logExcerpt(set.folderName));
        connections << set.connection;
    }
    // On the link's thread: the phones see their connections reset, their
    // places go to the next waiting.
    QMetaObject::invokeMethod(
        this,
        [this, connections] {
            kvRunOrEnd("the phone link's places", [&] {
                for (const quint64 connection : connections)
                    closeConnectionOf(connection);
                serveWaiting();
            });
        },
        Qt::QueuedConnection);
}

void MobileAppServer::runStore()
{
    QString base;
    {
        QMutexLocker lock(&mStoreLock);
        base.swap(mCleanBase);
    }
    if (!base.isEmpty())
        removeStoreLeftovers(base);
    storeQueued();
}

void MobileAppServer::storeQueued()
{
    for (;;) {
        QueuedSet set;
        {
            QMutexLocker lock(&mStoreLock);
            if (mStoreQueue.isEmpty() || mStopping.loadAcquire()) {
                // Not stored: their connections are reset when closed.
                const int left = int(mStoreQueue.size());
                mStoreQueue.clear();
                mLastServed.clear();
                mStoreRunning = false;
                mStoreIdle.wakeAll();
                lock.unlock();
                if (left > 0)
                    qDebug() << "Mobile sets not stored, the program stops, their phones' connections reset:" << left;
                return;
            }
            // The devices in turn: a phone's set waits for at most one set
            // of each other device, however many one device has sent.
            int next = 0;
            for (int i = 1; i < mStoreQueue.size(); ++i)
                if (mLastServed.value(mStoreQueue.at(i).device) < mLastServed.value(mStoreQueue.at(next).device))
                    next = i;
            set = mStoreQueue.takeAt(next);
            mLastServed[set.device] = ++mServed;
            mStoring = true;
            mStoringDevice = set.device;
        }

        StoreOutcome outcome;
        // The line refusing a set is owed to its sender whatever others spent.
        const auto owed = [this, sender = set.sender] {
            return !sender.isEmpty() && mConnectionLog->admitOwn(sender, 1);
        };
        reachStep(MobileLink::StoreStep::Taken);
        // Its photos are cut from the bytes received into blocks of their
        // own: asked first, the set alone refused in one line.
        if (set.offset >= 0 && !MobileLink::hasRoomFor(qMax(0, set.data.size() - set.offset))) {
            set.data = QByteArray();
            if (set.logged || owed())
                qDebug().noquote() << QStringLiteral("Mobile set refused, no memory for its photos: %1")
                                          .arg(logExcerpt(set.folderName));
        } else if (set.offset < 0 || cutViews(set, owed)) {
            outcome = storeSet(set.baseDir, set.folderName, set.views, set.limits, mStopping, set.logged, owed);
        }
        {
            QMutexLocker lock(&mStoreLock);
            mStoring = false;
            mStoringDevice.clear();
            // Its phone sees its connection end only then; any other set's
            // is reset.
            if (outcome.stored && set.connection != 0)
                mStored.insert(set.connection);
        }
        // The server outlives this task; its place goes to the next waiting.
        QMetaObject::invokeMethod(
            this,
            [this, folder = set.folderName, outcome, connection = set.connection] {
                kvRunOrEnd("the phone link's places", [&] {
                    closeConnectionOf(connection);
                    if (outcome.stored)
                        emit setStored(folder);
                    if (outcome.libraryFull)
                        emit libraryFull(outcome.setsWaiting);
                    serveWaiting();
                });
            },
            Qt::QueuedConnection);
    }
}
