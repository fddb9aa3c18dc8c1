#pragma once

#include "devices/mobileappclient.h"

#include <QAtomicInt>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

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
// What one sender may cost is bounded: a few transfers at once and a few
// connections waiting for them (an address holding more than its share of
// the places gives one up to another that waits), an idle time-out, a rate
// floor and a deadline per transfer, a byte cap per transfer, the phone photo
// rule per photo and the library's size; photos are decoded and written on a
// worker thread, one set at a time.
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
    // Transfers being received or stored now.
    int transfersInProgress() const;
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

public slots:
    void readPendingDatagrams();
    void newTcpClient();
    void receiveViewsFromMobileClient(QString clientName, QList<View> views);

private:
    void startClient(QTcpSocket* socket);
    // Hands the free places to the connections waiting, in their order.
    void serveWaiting();
    // Frees a place for an app of peer by closing the newest transfer of an
    // address that holds more than its share while peer holds less.
    bool makeRoomFor(const QHostAddress& peer);

    quint16 mPort = 7777;
    MobileLink::TransferLimits mLimits;
    MobileLink::LibraryLimits mLibraryLimits;
    // Transfers being received, oldest first.
    QList<QPointer<MobileAppClient>> mClients;
    // Connections waiting for a place; the system holds their bytes meanwhile.
    QList<QPointer<QTcpSocket>> mWaiting;
    QAtomicInt mStoring;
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
