#include "devices/mobileappclient.h"

#include "core/linkmeter.h"
#include "core/logtext.h"
#include "core/nomemory.h"
#include "core/peerlograte.h"
#include "devices/mobilephotos.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTcpSocket>

#include <cstdlib>
#include <limits>
#include <new>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace MobileLink
{

bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    // The store's work folders begin so: a set of that name would be none.
    if (MobilePhotos::isStoreWork(name))
        return false;
    // A line break or another control character in a folder name splits the
    // set over several lines of the picker and of any listing; a format
    // character (a direction override, a zero-width character) shows the
    // name as another one. Refused like in the log's excerpts.
    if (LogText::firstToEscape(name) >= 0)
        return false;
    // A lone surrogate is no character: the folder would be named otherwise.
    return QString::fromUtf8(name.toUtf8()) == name;
}

bool isUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

namespace
{
std::function<bool(qint64)>& reservationCheck()
{
    static std::function<bool(qint64)> check;
    return check;
}
} // namespace

void setReservationCheck(std::function<bool(qint64 bytes)> check)
{
    reservationCheck() = std::move(check);
}

bool hasRoomFor(qint64 bytes)
{
    if (reservationCheck())
        return reservationCheck()(bytes);
    if (bytes <= 0)
        return true;
    // The program's one probe: its address space asked of the system, the
    // refusal told by the link (within the phone's share of the log).
    return kvAddressSpaceAvailable(bytes);
}

bool isAppView(const QString& name)
{
    for (const char* view : AppViews)
        if (name == QLatin1String(view))
            return true;
    return false;
}

} // namespace MobileLink

namespace
{

enum class StatedSize { Valid, NotANumber, Refused };

// A view's size text: a count of bytes that fits in what is left of the
// transfer, a text that is no number at all, or a number that cannot be true
// (negative, too large, beyond 64 bits). Checked before any arithmetic.
StatedSize readStatedSize(const QString& text, qint64 left, qint64* size)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) {
        static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
        return digits.match(text).hasMatch() ? StatedSize::Refused : StatedSize::NotANumber;
    }
    if (value < 0 || value > left || value > MobileLink::MaxTransferBytes)
        return StatedSize::Refused;
    *size = value;
    return StatedSize::Valid;
}

} // namespace

MobileAppClient::MobileAppClient(QObject* parent)
    : QObject(parent)
{
    mIdle.setSingleShot(true);
    connect(&mIdle, &QTimer::timeout, this, [this] { kvRunOrEnd("a phone's transfer", [this] { dropIdle(); }); });
    connect(&mPace, &QTimer::timeout, this, [this] { kvRunOrEnd("a phone's transfer", [this] { checkPace(); }); });
    setLimits(mLimits);
}

MobileAppClient::~MobileAppClient()
{
    closeSocket();
}

void MobileAppClient::setSocket(QTcpSocket* socket)
{
    closeSocket();
    mSocket = socket;
    mHandled = false;
    if (!socket)
        return;
    // Kept open until the set it brings is stored.
    mHeldOpen = HeldConnection::take(socket);
    mHandedOver = false;
    // Every slot of the link's runs through kvRunOrEnd: what the transfer
    // asks for on the phone's behalf is asked first (hasRoomFor) and refused
    // in one line, so an exception here crossed Qt's code and ends the
    // program, never gone on from.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readChannelFinished, this,
        [this] { kvRunOrEnd("a phone's transfer", [this] { finishRead(); }); });
    connect(socket, &QTcpSocket::readyRead, this, [this] { kvRunOrEnd("a phone's transfer", [this] { readMore(); }); });
    // Gone with the server that accepted it: this transfer is over.
    connect(socket, &QObject::destroyed, this, [this] {
        kvRunOrEnd("a phone's transfer", [this] {
            if (!mHandled) {
                mHandled = true;
                finish();
            }
        });
    });
    mData.clear();
    mHeaderEnd = -1;
    mSearched = 0;
    mDeclared = 0;
    mSince.start();
    mIdle.start();
    mPace.start();
    // What came while it waited for its place.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this] { kvRunOrEnd("a phone's transfer", [this] { readMore(); }); });
    // A connection that waited for its place may have ended meanwhile.
    if (socket->state() != QAbstractSocket::ConnectedState)
        QTimer::singleShot(0, this, [this] { kvRunOrEnd("a phone's transfer", [this] { finishRead(); }); });
}

void MobileAppClient::setLimits(const MobileLink::TransferLimits& limits)
{
    mLimits = limits;
    mIdle.setInterval(limits.idleMs);
    if (mIdle.isActive())
        mIdle.start();
    mPace.setInterval(qBound(50, qMin(limits.graceMs, limits.deadlineMs) / 4, 1000));
}

void MobileAppClient::setLogRate(PeerLogRate* rate, const QString& sender)
{
    mLogRate = rate;
    mLogSender = sender;
    mLogDecided = false;
}

bool MobileAppClient::mayLog(int lines)
{
    if (!mLogDecided) {
        mLogged = !mLogRate || mLogRate->admit(mLogSender, lines);
        mLogDecided = true;
    }
    return mLogged;
}

bool MobileAppClient::isReceiving() const
{
    const QTcpSocket* socket = this->socket();
    return !mHandled && socket && socket->state() == QAbstractSocket::ConnectedState;
}

HeldConnection::HeldConnection(int descriptor, QObject* parent)
    : QObject(parent)
    , mDescriptor(descriptor)
{
}

HeldConnection::~HeldConnection()
{
#ifdef Q_OS_UNIX
    if (mDescriptor >= 0)
        ::close(mDescriptor);
#endif
}

void HeldConnection::hold(QTcpSocket* socket)
{
#ifdef Q_OS_UNIX
    const int descriptor = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor >= 0)
        new HeldConnection(descriptor, socket);
#else
    Q_UNUSED(socket)
#endif
}

int HeldConnection::take(QTcpSocket* socket)
{
    auto* held = socket->findChild<HeldConnection*>(QString(), Qt::FindDirectChildrenOnly);
    if (!held)
        return -1;
    const int descriptor = held->mDescriptor;
    held->mDescriptor = -1;
    delete held;
    return descriptor;
}

int MobileAppClient::takeConnection()
{
    const int connection = mHeldOpen;
    mHeldOpen = -1;
    // Handed over with its set, even when the system gave no second hold:
    // its end is then the socket's own, never a reset.
    mHandedOver = true;
    return connection;
}

void MobileAppClient::closeHeldOpen()
{
#ifdef Q_OS_UNIX
    // Still held here: the set was not handed over, the phone sees a reset.
    if (mHeldOpen >= 0) {
        KvLinkMeter::dropUnsentOnClose(mHeldOpen);
        ::close(mHeldOpen);
    }
#endif
    mHeldOpen = -1;
}

void MobileAppClient::closeSocket()
{
    QTcpSocket* socket = this->socket();
    mSocket.clear();
    // Not handed over with its set: nothing of it is stored, and the phone
    // sees its connection reset, never the end that follows a set stored.
    if (socket && !mHandedOver)
        KvLinkMeter::dropUnsentOnClose(socket->socketDescriptor());
    if (!socket) {
        closeHeldOpen();
        return;
    }
    socket->disconnect(this);
    socket->abort();
    closeHeldOpen();
    // Possibly inside one of its own signals: deleted once control returns.
    socket->deleteLater();
}

void MobileAppClient::finish()
{
    // Not handed over: nothing keeps the connection open any more.
    closeHeldOpen();
    mIdle.stop();
    mPace.stop();
    emit done();
}

void MobileAppClient::drop(const QString& why)
{
    if (mHandled)
        return;
    if (mayLog())
        qDebug().noquote() << QStringLiteral("Mobile transfer %1: connection closed, nothing stored").arg(why);
    mHandled = true;
    closeSocket();
    finish();
}

namespace
{
// The bytes a transfer whose header ends at headerEnd states it holds: the
// header, ";;;" and the stated sizes that are numbers a transfer can hold,
// up to the first size that is no number at all (*endsAtBadSize set: the
// views from it on are dropped); 0 when the header is not one to take, -1
// when it states more than a transfer holds.
qint64 statedTransferBytes(const QByteArray& data, int headerEnd, bool* endsAtBadSize)
{
    *endsAtBadSize = false;
    QByteArray header = data.left(headerEnd);
    // Counted before it is split: a header of a million fields is not one.
    if (header.count(';') + 1 > 2 + 2 * MobileLink::MaxViews + 1 || !header.startsWith(MobileLink::HeaderPrefix))
        return 0;
    // As the header is read where the views are cut.
    if (header.indexOf('\0') >= 0)
        header.truncate(header.indexOf('\0'));
    const QList<QByteArray> fields = header.split(';');
    qint64 total = headerEnd + 3;
    for (int i = 3; i < fields.size(); i += 2) {
        qint64 size = 0;
        switch (readStatedSize(QString::fromUtf8(fields.at(i)), MobileLink::MaxTransferBytes, &size)) {
        case StatedSize::NotANumber:
            *endsAtBadSize = true;
            return total;
        case StatedSize::Valid:
            total += size;
            if (total > MobileLink::MaxTransferBytes)
                return -1;
            break;
        case StatedSize::Refused:
            // A number beyond what a transfer holds; another one (below 0) is
            // refused where the views are cut.
            if (!fields.at(i).trimmed().startsWith('-'))
                return -1;
            break;
        }
    }
    return total;
}
} // namespace

void MobileAppClient::readMore()
{
    QTcpSocket* socket = this->socket();
    if (!socket || mHandled)
        return;
    mIdle.start();
    const qint64 available = socket->bytesAvailable();
    if (available <= 0)
        return;
    if (mData.size() + available > MobileLink::MaxTransferBytes) {
        drop(QStringLiteral("larger than %1 bytes").arg(MobileLink::MaxTransferBytes));
        return;
    }
    const int at = mData.size();
    // The buffer grows on the phone's behalf: asked first, refused in one
    // line before Qt takes the size. Once the header told the transfer's
    // size, all of it is asked at once.
    const qint64 needed = at + available;
    if (needed > mData.capacity()) {
        const qint64 wanted
            = qMin<qint64>(MobileLink::MaxTransferBytes, qMax<qint64>(needed, 2 * qint64(mData.capacity())));
        if (!MobileLink::hasRoomFor(wanted)) {
            mData = QByteArray();
            drop(QStringLiteral("refused, %1 bytes could not be reserved").arg(wanted));
            return;
        }
        mData.reserve(int(wanted));
    }
    {
        // Within the reserve: the bytes are copied once, as they come, never
        // moved again.
        mData.resize(at + int(available));
        const qint64 got = socket->read(mData.data() + at, available);
        mData.resize(at + int(qMax<qint64>(0, got)));
        if (mHeaderEnd < 0) {
            mHeaderEnd = mData.indexOf(MobileLink::EndOfHeader, qMax(0, mSearched - 2));
            mSearched = mData.size();
            if (mHeaderEnd < 0 && mData.size() > MobileLink::MaxHeaderBytes) {
                drop(QStringLiteral("from %1 refused, no end of header in its first %2 bytes")
                         .arg(mPeer)
                         .arg(MobileLink::MaxHeaderBytes));
                return;
            }
            if (mHeaderEnd >= 0) {
                const qint64 stated = statedTransferBytes(mData, mHeaderEnd, &mEndsAtBadSize);
                if (stated < 0) {
                    drop(QStringLiteral("larger than %1 bytes, stated in its header").arg(MobileLink::MaxTransferBytes));
                    return;
                }
                mDeclared = stated;
            }
            if (mHeaderEnd > 0 && mDeclared > mData.capacity()) {
                // The system has no room for what this transfer states: it
                // alone is refused, the program goes on.
                if (!MobileLink::hasRoomFor(mDeclared)) {
                    const qint64 wanted = mDeclared;
                    mData = QByteArray();
                    drop(QStringLiteral("refused, %1 bytes could not be reserved").arg(wanted));
                    return;
                }
                mData.reserve(int(mDeclared));
            }
        }
    }
    if (mHeaderEnd >= 0)
        checkStatedEnd();
}

void MobileAppClient::checkStatedEnd()
{
    if (mHandled)
        return;
    // Whole at its stated end: at once for a header that is not one to take
    // (refused with its line), and whatever follows a size that is no number
    // (the views from it on are dropped).
    if (mDeclared <= 0 || mData.size() == mDeclared || (mEndsAtBadSize && mData.size() > mDeclared)) {
        takeWhole();
        return;
    }
    if (mData.size() <= mDeclared)
        return;
    // A header refused for what it is says so, whatever follows it.
    bool refused = false;
    QStringList header;
    {
        const PeerLogMute quiet(true);
        header = parseHeader(mData, &refused);
    }
    if (refused || header.size() < 4 || !MobileLink::isSafeName(header.at(1)))
        takeWhole();
    else
        drop(QStringLiteral("from %1 refused, %2 bytes past the %3 bytes its header states")
                 .arg(mPeer)
                 .arg(mData.size() - mDeclared)
                 .arg(mDeclared));
}

void MobileAppClient::dropIdle()
{
    if (mHandled || !socket())
        return;
    drop(QStringLiteral("idle for %1 ms").arg(mIdle.interval()));
}

// A sender that keeps the connection alive with a byte now and then holds a
// place as long as it likes unless its whole pace is bounded too.
void MobileAppClient::checkPace()
{
    QTcpSocket* socket = this->socket();
    if (mHandled || !socket)
        return;
    const qint64 ms = mSince.elapsed();
    const qint64 received = mData.size() + socket->bytesAvailable();
    if (ms >= mLimits.deadlineMs)
        drop(QStringLiteral("still going after %1 ms, %2 bytes").arg(ms).arg(received));
    else if (ms >= mLimits.graceMs && received * 1000 < mLimits.minBytesPerSecond * ms)
        drop(QStringLiteral("too slow, %1 bytes in %2 ms").arg(received).arg(ms));
}

QStringList MobileAppClient::parseHeader(const QByteArray& data, bool* refused)
{
    if (refused)
        *refused = false;
    const int end = data.indexOf(MobileLink::EndOfHeader);
    if (end <= 0)
        return {};
    QByteArray header = data.left(end);
    const int nul = header.indexOf('\0');
    if (nul >= 0)
        header.truncate(nul);
    // The prefix, the client, the pairs and a lone name that is ignored.
    const int maxFields = 2 + 2 * MobileLink::MaxViews + 1;
    const int fields = header.count(';') + 1;
    if (fields > maxFields) {
        if (PeerLogMute::allows())
            qDebug() << "Mobile transfer refused: header of" << fields << "fields, at most" << MobileLink::MaxViews
                     << "views";
        if (refused)
            *refused = true;
        return {};
    }
    const QString text = QString::fromUtf8(header);
    if (!text.startsWith(QLatin1String(MobileLink::HeaderPrefix))) {
        if (PeerLogMute::allows())
            qDebug() << "Invalid query data";
        return {};
    }
    // A name that is not UTF-8 would be stored and told as another one.
    const QList<QByteArray> raw = header.split(';');
    for (int i = 1; i < raw.size(); ++i) {
        if (MobileLink::isUtf8(raw.at(i)))
            continue;
        if (PeerLogMute::allows())
            qDebug().noquote() << QStringLiteral("Mobile transfer refused: %1 not UTF-8: %2")
                                      .arg(i == 1 ? QStringLiteral("client name")
                                              : i % 2 == 0 ? QStringLiteral("view name")
                                                           : QStringLiteral("size"),
                                          QLatin1String(logExcerpt(raw.at(i))));
        if (refused)
            *refused = true;
        return {};
    }
    return text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

QList<View> MobileAppClient::parseViews(
    const QStringList& header, const QByteArray& data, int offset, bool* refused, QString* line)
{
    if (refused)
        *refused = false;
    if (line)
        line->clear();
    const auto refuse = [refused, line](const QString& why) {
        // The peer's names in why are excerpts already.
        const QString refusal = QStringLiteral("Mobile transfer refused: %1").arg(why);
        if (PeerLogMute::allows())
            qDebug().noquote() << refusal;
        if (line)
            *line = refusal;
        if (refused)
            *refused = true;
        return QList<View>();
    };
    const int pairs = qMax(0, (header.size() - 2) / 2);
    if (pairs > MobileLink::MaxViews)
        return refuse(QStringLiteral("%1 views, at most %2").arg(pairs).arg(MobileLink::MaxViews));
    QList<View> views;
    qint64 at = qBound<qint64>(0, offset, data.size());
    for (int i = 2; i + 1 < header.size(); i += 2) {
        const QString& name = header.at(i);
        if (!MobileLink::isAppView(name))
            return refuse(QStringLiteral("view %1 is not one the app sends").arg(logExcerpt(name)));
        for (const View& view : views)
            if (view.name == name)
                return refuse(QStringLiteral("view %1 named twice").arg(logExcerpt(name)));
        qint64 size = 0;
        switch (readStatedSize(header.at(i + 1), data.size() - at, &size)) {
        case StatedSize::NotANumber: {
            // The views from it on are dropped; with none before it the set
            // holds nothing, and is refused as such.
            const QString what = QStringLiteral("Invalid file size: the size of view %1 is not a number: %2")
                                     .arg(logExcerpt(name), logExcerpt(header.at(i + 1)));
            if (views.isEmpty())
                return refuse(what + QStringLiteral(", no view before it"));
            const QString dropped = what + QStringLiteral(", it and the views after it dropped");
            if (PeerLogMute::allows())
                qDebug().noquote() << dropped;
            if (line)
                *line = dropped;
            return views;
        }
        case StatedSize::Refused:
            // A photo cut short or a size no transfer can hold: the set is not whole.
            return refuse(QStringLiteral("Invalid file size %1 of view %2, %3 bytes left")
                              .arg(logExcerpt(header.at(i + 1)), logExcerpt(name))
                              .arg(data.size() - at));
        case StatedSize::Valid:
            break;
        }
        if (size == 0)
            return refuse(QStringLiteral("view %1 is empty").arg(logExcerpt(name)));
        views.append({ name, data.mid(int(at), int(size)) });
        at += size;
    }
    return views;
}

void MobileAppClient::finishRead()
{
    QTcpSocket* socket = this->socket();
    if (mHandled || !socket)
        return;
    readMore();
    if (!mHandled)
        takeWhole();
}

void MobileAppClient::takeWhole()
{
    mHandled = true;
    mPace.stop();
    QByteArray data = std::move(mData);
    mData = QByteArray();
    bool refused = false;
    QStringList header;
    {
        // Read first without a line: what the transfer writes from here on
        // is what it is charged.
        const PeerLogMute quiet(true);
        header = parseHeader(data, &refused);
    }
    const bool goesOn = !refused && header.size() >= 4 && MobileLink::isSafeName(header.at(1));
    // Its line here, or the two it causes where its set is stored: the
    // transfer's and the set's. The lines of a transfer whose sender is over
    // its log rate are not written.
    const PeerLogMute mute(!mayLog(goesOn ? 2 : 1));
    if (!goesOn) {
        if (refused || header.isEmpty())
            parseHeader(data, &refused);
        else if (header.size() < 4) {
            if (PeerLogMute::allows())
                qDebug() << "Invalid query data : missing fields";
        } else if (PeerLogMute::allows()) {
            // Refused with the header: nothing of the transfer is read further.
            qDebug().noquote() << QStringLiteral("Mobile transfer refused: client name not usable as a folder name: %1")
                                      .arg(logExcerpt(header.at(1)));
        }
        finish();
        return;
    }
    const int offset = data.indexOf(MobileLink::EndOfHeader) + 3;
    emit receiveTransfer(header.at(1), header, data, offset, mayLog());
    finish();
}
