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
// What one sender may cost is bounded: a few places (a transfer being
// received, or a received set until it is stored) and a few connections
// waiting for one. Each address has a share of both: one that holds more than
// its share gives up its newest waiting connection, and its newest place not
// being stored, to an address below its share. A connection waiting without
// a byte for the idle time is closed; a transfer has an idle time-out, a rate
// floor, a deadline and a byte cap; only the app's views are taken; the
// phone photo rule applies per photo and the library's bounds per set, its
// count and free space before any photo is decoded. Photos are decoded and
// written on a worker thread, one set at a time, the addresses in turn.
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
    // Waits until the sets handed over so far are stored (or dropped); false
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
    struct Waiting {
        QPointer<QTcpSocket> socket;
        QString address;
        // Since the last byte came (or the buffer was last full).
        QElapsedTimer quiet;
    };
    // A received set waiting for the store worker.
    struct QueuedSet {
        QString address;
        QString baseDir;
        QString folderName;
        QList<View> views;
        MobileLink::LibraryLimits limits;
        // Whether the sender is within its log rate.
        bool logged = true;
    };
    // address: the connection's peer as it was accepted.
    void startClient(QTcpSocket* socket, const QString& address);
    void addWaiting(QTcpSocket* socket, const QString& address);
    // Hands the free places to the connections waiting: first to those of
    // the addresses holding the fewest places, then the oldest.
    void serveWaiting();
    // Frees a place for an app of peer: an address that holds more than its
    // share of the places while peer holds less gives up its newest one not
    // being stored (a transfer being received, or a received set).
    bool makeRoomFor(const QString& peer);
    // Frees a waiting slot for a connection of peer: the address most above
    // its share of places and waiting slots together, while peer is below it,
    // gives up its newest waiting connection.
    bool takeWaitingSlotFor(const QString& peer);
    void closeIdleWaiting();
    // The places each address holds.
    QHash<QString, int> placesByAddress() const;
    int waitingOf(const QString& address) const;
    void queueSet(QueuedSet set);
    // Worker side: stores the queued sets until none is left.
    void storeQueued();

    quint16 mPort = 7777;
    MobileLink::TransferLimits mLimits;
    MobileLink::LibraryLimits mLibraryLimits;
    // Transfers being received, oldest first.
    QList<QPointer<MobileAppClient>> mClients;
    // Connections waiting for a place, oldest first; the system holds their
    // bytes meanwhile.
    QList<Waiting> mWaiting;
    QTimer mWaitingCheck;
    // The store worker's side, shared with it under mStoreLock.
    mutable QMutex mStoreLock;
    QList<QueuedSet> mStoreQueue;
    bool mStoreRunning = false; // a worker task is on the pool
    bool mStoring = false; // a set is being stored
    QString mStoringAddress;
    // When each address with sets queued was last served: the worker takes
    // the set of the address served longest ago.
    QHash<QString, quint64> mLastServed;
    quint64 mServed = 0;
    // Set when the server goes: a set still being decoded is dropped.
    QAtomicInt mStopping;
    QThreadPool mStorePool;
    QString mServerName;
    QUdpSocket* mUdpSocket = nullptr;
    QTcpServer* mTcpServer = nullptr;
    // The lines that other devices cause, a few a second per sender: one per
    // datagram on the discovery port, one per connection's transfer.
    PeerLogRate* mDatagramLog = nullptr;
    PeerLogRate* mConnectionLog = nullptr;
    // Whether the lines about the last datagram read are written.
    bool mLogReply = true;
};
