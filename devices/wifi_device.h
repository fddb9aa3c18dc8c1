#pragma once

#include "devices/wifi_link.h"
#include "devices/wifi_memory.h"

#include "store/contactrecord.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTcpSocket;
class QUdpSocket;
class SQL_tools;
class DevicePrompter;
class PeerLogRate;
class WifiPushServer;

// The PC end of the camera's Wi-Fi link. Cameras are found by a broadcast
// datagram and their replies; commands go out as datagrams too; the camera
// answers each command by opening a TCP connection to our server and pushing
// one block, which ends when it closes the connection.
//
// The broadcast address and the four ports are settings (core/config.h):
// commands and discovery go to WifiBroadcastAddress (computed from the
// network interfaces when empty) on WifiCommandPort, replies come in on
// WifiReplyPort, pushes on WifiDataPort.
class wifi_device : public QObject
{
    Q_OBJECT
public:
    explicit wifi_device(SQL_tools* tools, QObject* parent = nullptr);
    ~wifi_device() override;

    // Cameras found since the last scan: address text, then reply text, per camera.
    QStringList foundDevices;
    // Outcome of the last exchange of the current transfer: 0 success,
    // 1 a command under way, 255 failure.
    uchar exchangeStatus = 0;

    // Whether the push server listens; when it does not, the program cannot
    // take camera answers and the caller ends it (busyPort names the port).
    bool isServerListening() const;
    quint16 dataPort() const { return mDataPort; }

    // The broadcast address of this machine's network (see WifiLink).
    static QHostAddress broadcastAddress();
    // Where datagrams go: the address setting, or broadcastAddress() when it is empty.
    QHostAddress targetAddress() const;

    // Sends a command; from then on, until the next getKVData ends, the
    // camera's answer to it is awaited on the data port.
    void sendKVCommand(const QString& command);
    // Reads one push into out; true exactly when out then holds expected
    // bytes. Only one connection from the chosen camera (setCameraAddress) is
    // read, and no further than expected: a longer push is refused (one
    // line) and out left empty. Any other connection, and every one while no
    // answer is awaited, is closed as it comes, unread. Waits at most
    // connectMs for the connection and idleMs between two bytes, in a local
    // event loop.
    bool getKVData(QByteArray* out, int expected);
    // The camera whose pushes are taken; a null address takes any sender.
    void setCameraAddress(const QHostAddress& address) { mCameraAddress = address; }
    // Closes the push connections waiting in the system's queue (at most
    // WifiLink::MaxStalePushes), so that a late answer to an earlier command
    // is never read as the next one; one log line for all of them.
    void dropStalePushes();
    // The two waits of getKVData (5000 ms each by default).
    void setWaitLimits(int connectMs, int idleMs);

    // ---- Memory transfer (wifi_transfer.cpp) ---------------------------------
    // Where the transfer shows its boxes, the memory chooser and the erase
    // progress (not owned); until one is given, nothing is shown.
    void setPrompter(DevicePrompter* prompter);
    void processListFiche(uint idFiche, bool deleteMode);
    bool getFiche(int slot, bool intensity);
    void deleteFiche(int slot);
    bool importFiche(
        uint idFiche, uint idUser, uint idCloudSociete, QString nomSociete, uint idCloudUser, const QByteArray& block);
    // The answer of the last getKVData of the transfer.
    const QByteArray& answer() const { return mAnswer; }
    // How long the first case of a transfer waits for the laboratory of the
    // user's last case, from the transfer's start.
    static constexpr int CollaborateurDeadlineMs = 15000;

signals:
    void deviceDiscoverResponse(QString deviceText);
    void loadingStart();
    void loadingInc(int);
    void loadingSet(int);
    void loadingStop();
    void reloadFicheApresAjoutProthese(uint idFiche);
    void loadingText(QString text);
    void build_fiche_list(QString filter);
    void setUiActive();
    void setUiInactive();
    void ficheFinishSend();
    void tcpConnection();
    void MessTransferError(QString mess);

public slots:
    void startScanDevices();
    void updateScanDevices();
    void readPendingDatagrams();
    void stopScanDevices();
    void getListFiche(QString stringDevice, uint idFiche, uint idUser, uint idCloudSociete, QString nomSociete,
        uint idCloudUser, bool deleteMode);

private:
    void sendDatagram(const QByteArray& bytes);
    bool nextPushFromCamera(QTcpSocket** socket);
    // Whether a connection from peer is the awaited answer; the first one
    // from the camera while an answer is awaited is.
    bool wantsPush(const QHostAddress& peer);
    void closedUnread(const QHostAddress& peer);
    void showBox(const QString& title, const QString& text);
    void downloadLoop(const WifiMemory::List& list, const QVector<int>& chosen);
    void eraseLoop(const QVector<int>& chosen);

    SQL_tools* mSqlTools = nullptr;
    QByteArray mAnswer;
    QUdpSocket* mSender = nullptr;
    QUdpSocket* mListener = nullptr;
    WifiPushServer* mServer = nullptr;
    // An answer is awaited (a command went out, or getKVData waits) and
    // whether its connection came already.
    bool mAwaited = false;
    bool mPushCame = false;
    // While dropStalePushes runs: the senders of the connections it closed.
    QStringList* mSwept = nullptr;
    int mSweptCount = 0;

    uint mIdFiche = 0;
    uint mIdUser = 0;
    uint mIdCloudSociete = 0;
    QString mNomSociete;
    uint mIdCloudUser = 0;
    bool mDeleteMode = false;
    QString mStringDevice;
    QString mDeviceField;
    // The laboratory of the user's last case, looked up once per transfer on
    // the network pool while the camera's answers come; the first case
    // written waits for it with the window answering, at most
    // CollaborateurDeadlineMs from its start. Unread: the cloud did not give
    // it, the cases go without it and the person is told.
    struct CollaborateurRead {
        LastCollaborateur last;
        bool ran = false;
    };
    void startCollaborateurRead(uint idCloudSociete, uint idCloudUser);
    void takeCollaborateur(uint idCloudSociete, uint idCloudUser);
    bool mCollaborateurKnown = false;
    bool mCollaborateurUnread = false;
    QFuture<CollaborateurRead> mCollaborateurRead;
    QElapsedTimer mCollaborateurClock;
    uint mIdCloudSociete2 = 0;
    QString mNomSociete2;

    const QString mIdentification;
    quint16 mCommandPort = 0;
    quint16 mDataPort = 0;
    QHostAddress mCameraAddress;
    int mConnectMs = 5000;
    int mIdleMs = 5000;
    DevicePrompter* mPrompter = nullptr;
    // The lines that other devices cause: replies on the reply port and
    // connections refused on the data port, a few a second per sender.
    PeerLogRate* mReplyLog = nullptr;
    PeerLogRate* mPushLog = nullptr;
};
