#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QElapsedTimer>
#include <functional>
#include <QTcpSocket>

#include "core/phonephoto.h"

// One photo received from the mobile app: the view's name as the app sends
// it ("VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2") and the photo file.
struct View {
    QString name;
    QByteArray bytes;
};
Q_DECLARE_METATYPE(View)
Q_DECLARE_METATYPE(QList<View>)

// Texts and limits of the app's link.
namespace MobileLink
{
inline const char* const SearchPrefix = "SearchOrvelTaneServer";
inline const char* const ReplyPrefix = "OrvelTaneServer";
inline const char* const HeaderPrefix = "OrvelTaneSendData";
inline const char* const EndOfHeader = ";;;";
inline const char* const DefaultServerName = "Default server name";
// A transfer is held in memory until the app has sent it all: beyond this
// the connection is closed and nothing is stored.
constexpr qint64 MaxTransferBytes = qint64(64) * 1024 * 1024;
// A photo whose header states more pixels than this (more than a phone camera
// takes) is not decoded.
constexpr qint64 MaxPhotoPixels = PhonePhoto::MaxPixels;
// The views the app sends, in the order of the case's photos: face, close-up
// smile, retractor view 1, retractor view 2. The picker and the case read
// these alone, so a transfer naming any other view is refused with its header.
inline const char* const AppViews[] = { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" };
// Views in one transfer: each of the app's views at most once; a header
// naming more is refused before any work per view.
constexpr int MaxViews = int(sizeof(AppViews) / sizeof(AppViews[0]));
// Transfers being received or stored at once.
constexpr int MaxTransfersAtOnce = 4;
// Connections taken from the system that wait for one of those places, a
// little of their bytes read meanwhile and the rest left with the system:
// enough of them watched at once that a crowd of the network is judged in a
// few of its windows, a phone's connection with it. The connections beyond
// them wait with the system, in the order they came, until a waiting one
// judged slow gives its slot or one is served.
constexpr int MaxWaiting = 64;
// A connection is judged by what it sends over a phone's own time: one
// that has not sent its first byte is not judged before FirstByteMs (a phone
// on a poor Wi-Fi takes a second or two to begin), and from its first byte
// on its pace is what it sent over the last PaceWindowMs, never its first
// instants: a burst followed by a trickle is as slow as the trickle.
constexpr int FirstByteMs = 2000;
constexpr int PaceWindowMs = 1000;
// A connection that sends nothing for this long is closed; nothing is stored.
constexpr int IdleTimeoutMs = 20000;
// The app's header (the prefix, a client name that fits a folder name, four
// views and their sizes) takes a few hundred bytes: a transfer without the
// end of its header within this many is refused.
constexpr int MaxHeaderBytes = 64 * 1024;

// How long a transfer may hold one of the few places. The defaults are the
// program's; tests pass shorter times.
struct TransferLimits {
    // No byte for this long: the connection is closed.
    int idleMs = IdleTimeoutMs;
    // Past graceMs, a transfer whose average rate since its start is below
    // minBytesPerSecond is closed: no phone on Wi-Fi is that slow.
    int graceMs = 10000;
    qint64 minBytesPerSecond = 8 * 1024;
    // A transfer still going after this is closed: the largest one
    // (MaxTransferBytes) takes 8.5 minutes at 128 KiB/s.
    int deadlineMs = 10 * 60 * 1000;
};

// Whether a photo of this stated size may be decoded: the phone photo rule.
inline bool isAcceptablePhotoSize(const QSize& stated)
{
    return PhonePhoto::sizeAllowed(stated);
}

// The link's checked request: whether the system has room for a block of
// bytes now (a transfer's buffer, a set's photos, a photo's decoded pixels),
// asked before any Qt code takes the size; the block is taken and given back
// at once, nothing is thrown. The caller refuses what it was for in one line
// of its own, under its sender's log rate.
bool hasRoomFor(qint64 bytes);
// Tests stand in for the system's answer: check is told the bytes asked for
// and refuses them with false; null restores the system's own.
void setReservationCheck(std::function<bool(qint64 bytes)> check);

// Whether a client or view name may be used as one path component: not
// empty, not "." or "..", not beginning like the store's work folders
// (MobilePhotos::StoreWorkPrefix), no slash or backslash, no control character (NUL,
// line breaks, tabs, C1), no line or paragraph separator, no format
// character and no lone surrogate.
bool isSafeName(const QString& name);
// Whether bytes are UTF-8 throughout (no sequence cut short, overlong, or of
// a surrogate or beyond U+10FFFF).
bool isUtf8(const QByteArray& bytes);
// Whether name is one of AppViews (case-sensitive).
bool isAppView(const QString& name);
} // namespace MobileLink

class PeerLogRate;

// A second hold on an accepted connection, child of its socket: the socket
// closes itself as soon as the app has closed its sending side, the
// connection stays open until this hold goes too (when the socket is
// deleted, unless it was taken).
class HeldConnection : public QObject
{
    Q_OBJECT
public:
    // Holds the connection of socket, and goes with it.
    static void hold(QTcpSocket* socket);
    // The connection held for socket, now the caller's to close; -1 when none.
    static int take(QTcpSocket* socket);
    ~HeldConnection() override;

private:
    HeldConnection(int descriptor, QObject* parent);
    int mDescriptor = -1;
};

// Receives one transfer of the app on an accepted connection, its bytes taken
// as they come into one buffer; once the app has closed its sending side,
// reads the header and hands the transfer to the server, whose store worker
// cuts the photos from it.
class MobileAppClient : public QObject
{
    Q_OBJECT
public:
    explicit MobileAppClient(QObject* parent = nullptr);
    ~MobileAppClient() override;

    void setSocket(QTcpSocket* socket);
    // Ends the connection: with a reset (RST) unless it was handed over with
    // its set (takeConnection), as no set of it is stored.
    void closeSocket();
    // The socket while it is alive (null once it is gone or being destroyed).
    QTcpSocket* socket() const { return qobject_cast<QTcpSocket*>(mSocket.data()); }
    // The address the connection came from, as the server accepted it (a
    // socket that has ended no longer tells it).
    QString peer() const { return mPeer; }
    void setPeer(const QString& address) { mPeer = address; }

    // The header fields (split on ";", empty fields kept), or an empty list
    // when ";;;" is missing or first, or the text does not begin with the
    // header prefix. A header of more fields than MaxViews pairs is refused
    // before it is split: the result is empty and *refused is set.
    static QStringList parseHeader(const QByteArray& data, bool* refused = nullptr);
    // The photos of the header's (name, size) pairs from offset on; the list
    // stops at the first size that is not a decimal number (its line names
    // the view and the size). More than MaxViews pairs, a view that is not
    // one of AppViews, a view named twice, a size of 0, a size that is
    // negative, larger than the bytes left or than the transfer cap, or a
    // first size that is not a number refuses the whole transfer: the result
    // is empty, *refused is set and one line is logged. *line receives the
    // line logged (empty when none).
    static QList<View> parseViews(const QStringList& header, const QByteArray& data, int offset,
        bool* refused = nullptr, QString* line = nullptr);
    // The idle time, rate floor and deadline of this transfer (from now on).
    void setLimits(const MobileLink::TransferLimits& limits);
    // Closes the connection before the transfer is read; nothing is stored.
    // why completes the log line "Mobile transfer ...".
    void drop(const QString& why);
    // The rate the lines of this transfer go through, and its sender's
    // address; without one, every line is written.
    void setLogRate(PeerLogRate* rate, const QString& sender);
    // Whether this transfer's lines are written: asked of the rate at the
    // first line, charged the lines the transfer may write from there on,
    // then the same for all its lines.
    bool mayLog(int lines = 1);
    // The bytes received so far.
    qint64 bytesReceived() const { return mData.size(); }
    // The bytes the header states the transfer holds, once it is read (0
    // before, or when it states none a transfer can hold). The set is whole
    // there: it is taken at once, without waiting for the app's end, and a
    // byte beyond it refuses the transfer.
    qint64 declaredBytes() const { return mDeclared; }
    // The connection as the system holds it, kept open past the socket's
    // own end (the socket closes once the app has closed its sending side):
    // the set it brought is stored first, then who took it closes it. -1
    // when there is none.
    int takeConnection();
    // Whether the transfer is still being received: not handed over or
    // dropped, and its sender still sending.
    bool isReceiving() const;

signals:
    void receiveViews(QString clientName, QList<View> views);
    // A transfer received whole whose header holds a usable client name and
    // views: the bytes as received, handed over without a copy; the views
    // are cut from them (parseViews) where the set is stored. logged tells
    // whether its lines are written: the transfer's and its set's.
    void receiveTransfer(QString clientName, QStringList header, QByteArray data, int offset, bool logged);
    // The transfer was handled (stored, refused or dropped): the client can go.
    void done();

public slots:
    void finishRead();

private:
    // Takes the bytes that came into the transfer's buffer, which is
    // reserved once the header tells the transfer's size.
    void readMore();
    void dropIdle();
    void checkPace();
    // The transfer as received is whole: its header read, then handed over
    // or refused.
    void takeWhole();
    // Once the header is read: a set whole at its stated end is taken, a
    // byte beyond it refuses the transfer.
    void checkStatedEnd();
    void finish();

    // The socket may be deleted by itself (deleteLater on disconnect) or with
    // the server that accepted it: held weakly so it is never deleted twice.
    QPointer<QObject> mSocket;
    // The connection held open until the transfer is handled (-1: none).
    int mHeldOpen = -1;
    // The connection was handed over with its set: who took it ends it.
    // Until then every end of the connection is a reset: no set of it is
    // stored.
    bool mHandedOver = false;
    void closeHeldOpen();
    QString mPeer;
    bool mHandled = false;
    QPointer<PeerLogRate> mLogRate;
    QString mLogSender;
    bool mLogDecided = false;
    bool mLogged = true;
    MobileLink::TransferLimits mLimits;
    QTimer mIdle;
    // The rate floor and the deadline, checked a few times a second.
    QTimer mPace;
    QElapsedTimer mSince;
    // The transfer as received; the end of its header once found (-1 before),
    // and how far the search for it went.
    QByteArray mData;
    int mHeaderEnd = -1;
    int mSearched = 0;
    qint64 mDeclared = 0;
    // The header states a size that is not a number: the set ends before
    // it, and what follows is dropped.
    bool mEndsAtBadSize = false;
};
