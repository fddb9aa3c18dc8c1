#pragma once

#include "devices/wifi_link.h"

#include <QHostAddress>
#include <QTcpServer>

#include <functional>

// The server of the camera's data port. Any device of the network can connect
// to it and send without end, so no byte is taken in that was not asked for:
// each connection is weighed as it is accepted, before anything of it is
// read. One the reader wants waits for it with at most ReadChunkBytes read
// ahead; any other is closed at once, unread. A device that keeps connecting
// gets at most MaxClosedPerTurn connections closed per turn of the event loop,
// the rest wait in the system's queue.
class WifiPushServer : public QTcpServer
{
public:
    // Whether a connection from peer is wanted now (kept pending, for
    // nextPendingConnection); one not wanted is told to closed, then closed.
    using Wanted = std::function<bool(const QHostAddress& peer)>;
    using Closed = std::function<void(const QHostAddress& peer)>;

    static constexpr int ReadChunkBytes = 64 * 1024;
    // As many as a command's sweep of late answers closes at most.
    static constexpr int MaxClosedPerTurn = WifiLink::MaxStalePushes;

    explicit WifiPushServer(QObject* parent = nullptr);
    void setRules(Wanted wanted, Closed closed);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void endTurn();

    Wanted mWanted;
    Closed mClosed;
    int mClosedThisTurn = 0;
    bool mTurnEndArmed = false;
    int mMaxPending = 0;
};
