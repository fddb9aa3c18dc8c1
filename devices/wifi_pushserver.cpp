#include "devices/wifi_pushserver.h"

#include "core/nomemory.h"

#include <QTcpSocket>
#include <QTimer>

WifiPushServer::WifiPushServer(QObject* parent)
    : QTcpServer(parent)
    , mMaxPending(maxPendingConnections())
{
}

void WifiPushServer::setRules(Wanted wanted, Closed closed)
{
    mWanted = std::move(wanted);
    mClosed = std::move(closed);
}

void WifiPushServer::incomingConnection(qintptr descriptor)
{
    // Called by Qt's listener: what fails here, inside Qt's socket code,
    // ends the program.
    kvRunOrEnd("the camera's data port accept", [this, descriptor] {
        auto* socket = new QTcpSocket(this);
        // Set before the socket reads anything: Qt's own buffer is unbounded.
        socket->setReadBufferSize(ReadChunkBytes);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        const QHostAddress peer = socket->peerAddress();
        if (mWanted && mWanted(peer)) {
            addPendingConnection(socket);
            return;
        }
        if (mClosed)
            mClosed(peer);
        socket->abort();
        delete socket;
        // Qt accepts for as long as the system's queue holds connections; a
        // device that connects as fast as they are closed would hold the
        // thread here. No pending connection is allowed until the next turn,
        // which ends this round of accepts.
        if (!mTurnEndArmed) {
            mTurnEndArmed = true;
            QTimer::singleShot(0, this, [this] { endTurn(); });
        }
        if (++mClosedThisTurn >= MaxClosedPerTurn)
            setMaxPendingConnections(0);
    });
}

void WifiPushServer::endTurn()
{
    mTurnEndArmed = false;
    const bool stopped = mClosedThisTurn >= MaxClosedPerTurn;
    mClosedThisTurn = 0;
    if (!stopped)
        return;
    setMaxPendingConnections(mMaxPending);
    // The server stopped watching for connections when it reached the limit.
    if (isListening())
        resumeAccepting();
}
