#pragma once

#include "devices/mobileappclient.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class PeerLogRate;

namespace MobileLink
{
// What the sets waiting in MobileDataDir() may take: beyond it a new set is
// refused. The defaults are far above a practice's normal use.
struct LibraryLimits {
    int maxSets = 50;
    qint64 maxBytes = qint64(1) << 30;
    // Free space the disk keeps after a set is stored, for the database.
    qint64 minFreeBytes = qint64(1) << 30;
};
// A set's folder name (client name, a blank and the time) is at most this
// long in bytes, as file systems allow; a longer client name is refused.
constexpr int MaxFolderNameBytes = 255;
// What a phone on the local network sends at the least, in bytes a second:
// phones on Wi-Fi send megabytes a second. A transfer running slower past its
// grace period gives its place to a connection waiting for one.
constexpr qint64 PhoneBytesPerSecond = 64 * 1024;
// How long a device whose transfer gave its place for running that slow
// yields its waiting slots to the devices that did not.
constexpr int SlowDeviceMs = 60000;
} // namespace MobileLink

// The folder of the photo sets received from the mobile app:
// DocumentsBaseDir() + "MobileData/" (ends with a slash).
QString MobileDataDir();

// The desktop side of the mobile app's link: it answers the app's discovery
// datagram with its server name and stores each photo set the app pushes
// over TCP as a folder of JPEG files under MobileDataDir(). The discovery port
// is the setting MobileAppPort (7777); transfers come on the next port.
// The app's protocol has no authentication: anyone on the network may ask
// for the server name and push photos, which are only stored as pictures.
// What the devices of the network may cost is bounded: a few places (a
// transfer being received, or a set received whole until it is stored) and a
// few connections waiting for one, their bytes left with the system; the
// connections beyond them are taken from the system one at a time, in the
// order they came, as a waiting slot frees. A set received whole, in a place
// or in a waiting slot, is kept until it is stored or refused by the
// library's bounds: room is made only from connections still receiving.
// Connections are judged by what they send, not by where they come from: a
// waiting connection that has not sent at a phone's pace since its first
// bytes (a phone sends its whole set, or fills the waiting buffer, in a few
// milliseconds) gives its slot to the next connection; those that kept a
// phone's pace are served first. When the places are full, the connection
// served next takes the place of a transfer of a device holding more than its
// share, or else of the slowest transfer past its grace period that runs
// below what a phone sends, whatever its device. A steady phone is never
// displaced, and nothing is judged by its pace before it had JudgeAfterMs to
// show it. A connection waiting without a byte for the idle time is closed; a
// transfer has an idle time-out, a rate floor, a deadline and a byte cap; only
// the app's views are taken; the phone photo rule applies per photo and the
// library's bounds per set, read before any photo is decoded and again after.
// The bytes of a transfer are taken as they come into one buffer; the views
// are cut from it, decoded and written on a worker thread, one set at a time,
// the devices in turn, each photo to a new file renamed over its name.
class MobileAppServer : public QObject
{
    Q_OBJECT
public:
    explicit MobileAppServer(QObject* parent = nullptr);
    ~MobileAppServer() override;

    void setServerName(const QString& name) { mServerName = name; }
    QString serverName() const { return mServerName; }
    quint16 port() const { return mPort; }
    bool isUdpOpen() const { return mUdpSocket != nullptr; }
    bool isTcpListening() const;
    // Transfers being received, and sets received but not yet stored.
    int transfersInProgress() const;
    // Connections waiting for a place.
    int connectionsWaiting() const;
    // The time without a byte after which a connection is closed.
    void setIdleTimeout(int ms) { mLimits.idleMs = ms; }
    // For the connections accepted from now on.
    void setTransferLimits(const MobileLink::TransferLimits& limits) { mLimits = limits; }
    void setLibraryLimits(const MobileLink::LibraryLimits& limits) { mLibraryLimits = limits; }
    // Waits until the sets handed over so far are stored or refused; false
    // when timeoutMs passed first (-1: no limit).
    bool waitForStored(int timeoutMs = -1);

    void start();
    void stop();
    void openUdpSocket();
    void openTcpServer();
    void closeUdpSocket();
    void closeTcpServer();
    bool readSearchDatagram(QHostAddress* sender, quint16* senderPort);
    QByteArray serverReply() const;
    void sendServerReply(QByteArray reply, QHostAddress address, quint16 port);

signals:
    void receiveViews(QString clientName, QList<View> views);
    // A set was refused because the library is full; setsWaiting sets are in it.
    void libraryFull(int setsWaiting);
    // A set was stored in the library, in that folder of MobileDataDir().
    void setStored(QString folderName);

public slots:
    void readPendingDatagrams();
    void newTcpClient();
    void receiveViewsFromMobileClient(QString clientName, QList<View> views);

private:
    // A transfer received whole from a client: queued as it came, its views
    // cut where it is stored.
    void receiveTransferFromMobileClient(
        QString clientName, QStringList header, QByteArray data, int offset, bool logged);

    struct Waiting {
        QPointer<QTcpSocket> socket;
        QString address;
        // The device the address stands for, as the shares count it.
        QString device;
        // Since the last byte came (or the buffer was last full).
        QElapsedTimer quiet;
        // On mClock: when it came, when its first bytes were read and how
        // many there were (-1: none yet).
        qint64 cameMs = 0;
        qint64 firstMs = -1;
        qint64 firstBytes = 0;
        // Whether it has shown a phone's pace: its whole set came, or its
        // buffer filled at a phone's pace; then it is never given up.
        bool keptPace = false;
        // Whether its buffer filled more slowly than a phone fills it.
        bool filledSlowly = false;
    };
    // A transfer being received.
    struct Transfer {
        QPointer<MobileAppClient> client;
        QString device;
        QElapsedTimer since;
        // (ms since the start, bytes received) a few times a second, back
        // to one grace period ago: its pace of late.
        QList<QPair<qint64, qint64>> samples;
    };
    // A received set waiting for the store worker: its views, or the
    // transfer as received (offset >= 0) to cut them from.
    struct QueuedSet {
        QString device;
        QString baseDir;
        QString clientName;
        QString folderName;
        QList<View> views;
        QStringList header;
        QByteArray data;
        int offset = -1;
        MobileLink::LibraryLimits limits;
        // Whether the sender is within its log rate.
        bool logged = true;
    };
    void startClient(QTcpSocket* socket, const QString& address, const QString& device);
    void addWaiting(QTcpSocket* socket, const QString& address, const QString& device);
    // Updates what a waiting connection has shown of its pace.
    void noteWaiting(Waiting& entry);
    // Whether a waiting connection has shown it does not send at a phone's
    // pace: not a whole set, had JudgeAfterMs since its first bytes (or
    // since it came, without any) and sent less than a phone would have, or
    // filled its buffer more slowly; *behindBytes receives by how much.
    bool isBehind(const Waiting& entry, qint64* behindBytes = nullptr) const;
    // Hands the free places to the connections waiting: first to those that
    // kept a phone's pace, then to those of the devices holding the fewest
    // places, then to those of devices that did not run too slow of late,
    // then the oldest. Then takes the next connections from the system.
    void serveWaiting();
    // Frees a place for a connection of device, from a transfer still being
    // received (a set received whole is never given up): the newest one
    // running below a phone's pace of a device holding more than its share
    // of the places while device holds less; else the slowest one past its
    // grace period running below a phone's pace, whatever its device.
    bool makeRoomFor(const QString& device, const QString& address);
    // Frees a waiting slot for the next connection: the waiting connection
    // furthest behind a phone's pace gives it up; false when none is behind.
    bool takeWaitingSlot();
    // Takes the next connection from the system again in time for a waiting
    // connection to be judged.
    void armDoor();
    // A few times a second while connections are held: the pace of each
    // transfer, the idle waiters, and the places turned over.
    void checkPlaces();
    void closeIdleWaiting();
    // The bytes a transfer received over its last grace period (over its
    // life, while it is younger) and in how long.
    void recentPace(const Transfer& transfer, qint64* bytes, qint64* ms) const;
    bool belowPhonePace(const Transfer& transfer) const;
    // Whether the transfers' pace of late is known: false while this side's
    // loop was held up and what came meanwhile is not read yet.
    bool paceKnown() const;
    // Whether a transfer of device gave its place for running too slow of late.
    bool ranSlow(const QString& device) const;
    // The places each device holds.
    QHash<QString, int> placesByDevice() const;
    int waitingOf(const QString& device) const;
    void queueSet(QueuedSet set);
    // Worker side: cuts the views of a transfer queued as received, with its
    // line; false when it is refused (its line written).
    bool cutViews(QueuedSet& set);
    // Worker side: stores the queued sets until none is left.
    void storeQueued();

    quint16 mPort = 7777;
    MobileLink::TransferLimits mLimits;
    MobileLink::LibraryLimits mLibraryLimits;
    // Transfers being received, oldest first.
    QList<Transfer> mTransfers;
    // Connections waiting for a place, oldest first; the system holds their
    // bytes meanwhile.
    QList<Waiting> mWaiting;
    QTimer mCheck;
    // Takes the next connection from the system when a waiting one can be judged.
    QTimer mDoor;
    bool mAdmitting = false;
    // When a transfer of each device last gave its place for running too
    // slow, on mClock.
    QHash<QString, qint64> mSlowDevices;
    QElapsedTimer mClock;
    // On mClock: the last check of the places, and when the pace is judged
    // again after a check came late.
    qint64 mLastCheck = 0;
    qint64 mJudgeFrom = 0;
    // The store worker's side, shared with it under mStoreLock.
    mutable QMutex mStoreLock;
    QList<QueuedSet> mStoreQueue;
    bool mStoreRunning = false; // a worker task is on the pool
    bool mStoring = false; // a set is being stored
    QString mStoringDevice;
    // When each device with sets queued was last served: the worker takes
    // the set of the device served longest ago.
    QHash<QString, quint64> mLastServed;
    quint64 mServed = 0;
    // Set when the server goes: a set still being decoded is given up.
    QAtomicInt mStopping;
    QThreadPool mStorePool;
    QString mServerName;
    QUdpSocket* mUdpSocket = nullptr;
    QTcpServer* mTcpServer = nullptr;
    // The lines that other devices cause, a few a second per sender, each
    // line charged: a datagram and its answer on the discovery port; on the
    // transfer port a connection's line, or a transfer's and its set's.
    PeerLogRate* mDatagramLog = nullptr;
    PeerLogRate* mConnectionLog = nullptr;
    // Whether the lines about the last datagram read are written.
    bool mLogReply = true;
};
