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
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWaitCondition>

#include <functional>

class QThread;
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
// A transfer has kept a phone's pace once it has sent at it for KeptPaceMs
// past its first window (where what the system held for it comes at once);
// from then on it gives its place only when it has stalled (run below that
// pace, counted from the start of the window that first fell below it) for
// StallMs on end: longer than a phone's Wi-Fi stalls of up to 5 s, with the
// second in which the pace comes back and a loaded machine's lateness.
constexpr int KeptPaceMs = 1000;
constexpr int StallMs = 7000;
// At the stop, the sets received whole are stored within this, as the mail
// under way is waited for at the close; a set the store has not done by then
// is not stored, and its phone's connection is reset, never ended as if its
// set were stored.
constexpr int StopGraceMs = 8000;
// Then the store is cut between two photos within this; a store that has not
// ended by then (a photo's work, a disk that does not answer) is left to the
// process's end, never waited for past the stop's bound.
constexpr int StopCutMs = 2000;
// How long a device whose transfer gave its place for running that slow,
// without ever keeping a phone's pace, yields its waiting slots to the
// devices that did not.
constexpr int SlowDeviceMs = 60000;
// Where the store worker stands with a set, for tests that stop the program
// there: the set taken from the queue, its folder made, one more photo
// written, the set in the library.
enum class StoreStep { Taken, FolderMade, PhotoWritten, SetInPlace };
// Called on the worker at each step; null: nothing is called.
void setStoreProbe(std::function<void(StoreStep)> probe);
// Tests stand in for the system's answer to starting the store worker's
// thread: false and the thread is taken as not started; null restores the
// system's own.
void setWorkerStartCheck(std::function<bool()> check);
// Called on the link's thread at each accept, between the connection's
// socket made and its descriptor given to it; null: nothing is called.
void setAcceptProbe(std::function<void()> probe);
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
// transfer being received, or a set received whole until it is stored) and
// MaxWaiting connections waiting for one, a little of their bytes read and
// the rest left with the system; the connections beyond them are taken from
// the system one at a time, in the order they came, as a waiting slot frees. A set received whole, in a place
// or in a waiting slot, is kept until it is stored or refused by the
// library's bounds: room is made only from connections still receiving.
// Connections are judged by what they send over their own time, not by
// where they come from nor by their first instants: one without its first
// byte is not judged before FirstByteMs. A waiting connection's pace is what
// it sent from its first byte on (until its waiting buffer was full: this
// side holds the rest back), a transfer's what it sent over the last
// PaceWindowMs. A waiting connection that runs below a phone's pace goes
// back behind the others, and gives its slot to the next connection only
// when every slot is taken; a transfer that runs below it gives its place to
// a waiting connection that has shown a phone's pace: first one of a device
// holding more than its share of the places while that connection's device
// holds less, else the slowest. A transfer that has kept a phone's pace
// gives it only once it has stalled for StallMs (a Wi-Fi stall), and its
// device is not ranked behind for it. A set received whole,
// in a place or in a waiting slot, never gives either up. A connection
// waiting without a byte for the idle time is
// closed; a transfer has an idle time-out, a rate floor, a deadline and a
// byte cap; only the app's views are taken; the phone photo rule applies per
// photo and the library's bounds per set, read before any photo is decoded
// and again after.
// The bytes of a transfer are taken as they come into one buffer; the views
// are cut from it, decoded and written on a worker thread, one set at a time,
// the devices in turn, each set whole into a hidden folder renamed into place;
// the phone's connection ends once its set is stored, and is reset when its
// set is not, whatever the cause (refused, the library full, no memory, no
// thread, the stop). A set is whole at the size its header states: taken
// there, refused past it. At the stop the sets received whole are stored
// first (StopGraceMs). What a store that was killed left is removed at
// start.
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
    // Those of them judged slow, which wait behind the others.
    int connectionsHeldBack() const;
    // The time without a byte after which a connection is closed.
    void setIdleTimeout(int ms) { mLimits.idleMs = ms; }
    // For the connections accepted from now on.
    void setTransferLimits(const MobileLink::TransferLimits& limits) { mLimits = limits; }
    void setLibraryLimits(const MobileLink::LibraryLimits& limits) { mLibraryLimits = limits; }
    // Waits until the sets handed over so far are stored or refused; false
    // when timeoutMs passed first (-1: no limit). Any thread.
    bool waitForStored(int timeoutMs = -1);

    void start();
    void stop();
    // The end of the link, on its thread, within the stop's bound: the
    // connections let go of, the sets received whole stored within what is
    // left of StopGraceMs, what is left cut within StopCutMs, every
    // connection whose set is not stored reset. True when the store's runs
    // are over and the server may be deleted within the bound; false when a
    // run still uses it: it is then left to the process's end (deleting it
    // waits for the run).
    bool endStore();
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
        MobileAppClient* client, QString clientName, QStringList header, QByteArray data, int offset, bool logged);

    // What a connection sent over time, on mClock: the one rule that judges
    // waiting connections and transfers alike.
    struct PaceMeter {
        // When it came, when it is measured from (when it came, or when it
        // took its place), and when its first byte since then came (-1: none).
        qint64 cameMs = 0;
        qint64 fromMs = 0;
        qint64 firstMs = -1;
        // The bytes it had sent when it is measured from.
        qint64 fromBytes = 0;
        // Measured over its whole time from its first byte (a waiting
        // connection), else over its last window (a transfer).
        bool wholeTime = false;
        // When this side stopped taking its bytes (its waiting buffer full),
        // and the bytes then: its pace is what it showed until then (-1: it
        // is taken as it comes).
        qint64 heldMs = -1;
        qint64 heldBytes = 0;
        // (time, bytes so far), back to the last one before a window ago;
        // the first is where it is measured from, never merged away.
        QList<QPair<qint64, qint64>> samples;
        // Whether it has kept a phone's pace: from the end of its first
        // window (keptFromMs, -1 before), at it for KeptPaceMs at least.
        qint64 keptFromMs = -1;
        qint64 keptFromBytes = 0;
        bool kept = false;
        // Since when its last window has been below a phone's pace (-1: it
        // is not), and where that window began, with its bytes then: the
        // stall as a whole.
        qint64 slowSinceMs = -1;
        qint64 stallFromMs = -1;
        qint64 stallFromBytes = 0;
        // came: when it connected; bytes: what it had sent then, counted
        // as sent at that instant (what came before this side read it).
        void start(qint64 came, qint64 now, qint64 bytes, bool overWholeTime);
        void note(qint64 now, qint64 bytes);
        // This side takes no more of its bytes.
        void hold(qint64 now, qint64 bytes);
        // This side did not read for ms (its loop was held up): that time
        // is not the sender's, every time noted so far moves on by it.
        void skip(qint64 ms);
        // Whether it has had a phone's time to show its pace.
        bool judgeable(qint64 now) const;
        // When it can be judged.
        qint64 judgeableAt() const;
        // What it sent over the time it is measured on, and in how long.
        void pace(qint64 now, qint64 bytes, qint64* sent, qint64* ms) const;
        // Judgeable and below a phone's pace (stalled for StallMs once it
        // has kept a phone's pace); *behindBytes receives by how much.
        bool slow(qint64 now, qint64 bytes, qint64* behindBytes = nullptr) const;
        // What it sent over the time it is judged slow on, and in how long:
        // its whole stall once it has kept a phone's pace, else its pace.
        void slowPace(qint64 now, qint64 bytes, qint64* sent, qint64* ms) const;
        // Judgeable, and its whole time since fromMs shows less than a
        // phone's pace (one stall of StallMs forgiven), or at its pace so
        // far the declared bytes (0: not known) are not all in before
        // deadlineMs from fromMs.
        bool behindOverItsTime(qint64 now, qint64 bytes, qint64 declared, qint64 deadlineMs) const;
    };
    struct Waiting {
        // The connection's socket, held as an object alone: socket() is null
        // once it is gone or being destroyed.
        QPointer<QObject> held;
        QTcpSocket* socket() const { return qobject_cast<QTcpSocket*>(held.data()); }
        QString address;
        // The device the address stands for, as the shares count it.
        QString device;
        // On mClock, since the last byte came, here or held by the system
        // for it (a full buffer is no byte).
        qint64 quietFromMs = 0;
        // Its bytes then, here and with the system.
        qint64 seenBytes = 0;
        // Whether its wait for a place, once it has shown a phone's pace,
        // is told.
        bool waitTold = false;
        PaceMeter meter;
        // Judged slow: it went back behind the others.
        bool heldBack = false;
    };
    // A transfer being received.
    struct Transfer {
        QPointer<MobileAppClient> client;
        QString device;
        PaceMeter meter;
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
        // Whether the sender is within its log rate, and its address.
        bool logged = true;
        QString sender;
        // The connection that brought it, closed once it is stored (0: none).
        quint64 connection = 0;
    };
    void startClient(QTcpSocket* socket, const QString& address, const QString& device, qint64 cameMs);
    void addWaiting(QTcpSocket* socket, const QString& address, const QString& device);
    // Notes what a waiting connection has sent.
    void noteWaiting(Waiting& entry);
    // Notes every waiting connection; those just judged slow go to the end.
    void noteAllWaiting();
    // A set received whole while it waited.
    static bool isWhole(const Waiting& entry);
    // Whether a waiting connection runs below a phone's pace: not a whole
    // set, and slow by its meter (a buffer filled slowly as well).
    bool isBehind(const Waiting& entry, qint64* behindBytes = nullptr) const;
    // Whether it has shown a phone's pace: a whole set, or judged and not
    // behind. Only such a one takes a place from another.
    bool hasShownPace(const Waiting& entry) const;
    bool isBehind(const Transfer& transfer, qint64* sent = nullptr, qint64* ms = nullptr) const;
    // Hands the places to the connections waiting, those held back last,
    // whole sets first, then those of the devices holding the fewest places,
    // then those of devices that did not run too slow of late, then in the
    // order they came: a free place to the first, a place taken from a
    // transfer behind a phone's pace to the first that has shown one. Then
    // takes the next connections from the system.
    void serveWaiting();
    // Frees a place for a connection of device, from a transfer still being
    // received (a set received whole is never given up) that runs below a
    // phone's pace: the newest of a device holding more than its share of
    // the places while device holds less; else the slowest, whatever its
    // device.
    bool makeRoomFor(const QString& device, const QString& address);
    // Frees a waiting slot for the next connection when every slot is
    // taken: the waiting connection furthest behind a phone's pace is
    // closed, nothing else can hold it; false when none is behind.
    bool takeWaitingSlot();
    // Lets go of the connections before they are destroyed with the listener.
    void releaseConnections();
    // Ends the connection of a set once it is stored or refused (a reset
    // unless stored), or all.
    void closeConnectionOf(quint64 connection);
    void closeHandedOver();
    // Takes the next connection from the system again in time for a waiting
    // connection to be judged.
    void armDoor();
    // A few times a second while connections are held: the pace of each
    // transfer, the idle waiters, and the places turned over.
    void checkPlaces();
    void closeIdleWaiting();
    // Starts the checks of the places, when they are not running.
    void startChecks();
    // Whether the transfers' pace of late is known: false while this side's
    // loop was held up and what came meanwhile is not read yet.
    bool paceKnown() const;
    // Whether a transfer of device gave its place for running too slow of late.
    bool ranSlow(const QString& device) const;
    // The places each device holds.
    QHash<QString, int> placesByDevice() const;
    int waitingOf(const QString& device) const;
    void queueSet(QueuedSet set);
    // Starts a worker run of the queue; false when no thread could be had.
    bool startStoreWorker();
    // Refuses every set queued, each with its line, when the worker cannot
    // store them (why completes "Mobile set refused, ..."); frees their
    // places. Any thread.
    void refuseQueued(const QString& why);
    // Worker side: what was left to clean at start, then the queue.
    void runStore();
    // Worker side: cuts the views of a transfer queued as received, with its
    // line; false when it is refused (its line written when the sender's
    // lines are, or when owed says the refusal is owed to it).
    bool cutViews(QueuedSet& set, const std::function<bool()>& owed);
    // Worker side: stores the queued sets until none is left.
    void storeQueued();

    quint16 mPort = 7777;
    MobileLink::TransferLimits mLimits;
    MobileLink::LibraryLimits mLibraryLimits;
    // Transfers being received, oldest first.
    QList<Transfer> mTransfers;
    // The connections of the sets handed to the store worker, by number.
    QHash<quint64, int> mHandedOver;
    // Those whose sets are stored, not yet closed (under mStoreLock): they
    // end as a phone reads a set stored; every other one with a reset.
    QSet<quint64> mStored;
    // Since the stop: the sets received whole are stored within StopGraceMs.
    QElapsedTimer mStopClock;
    quint64 mConnections = 0;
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
    bool mStoreRunning = false; // a worker run is going
    bool mStoring = false; // a set is being stored
    QString mStoringDevice;
    // When each device with sets queued was last served: the worker takes
    // the set of the device served longest ago.
    QHash<QString, quint64> mLastServed;
    quint64 mServed = 0;
    // Set when the server goes: a set still being decoded is given up.
    QAtomicInt mStopping;
    // The worker's runs, each a thread of its own, one at a time; the idle
    // condition wakes when a run ends.
    QList<QThread*> mWorkers;
    QWaitCondition mStoreIdle;
    // The library to clean of what a killed store left, at the next run.
    QString mCleanBase;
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
