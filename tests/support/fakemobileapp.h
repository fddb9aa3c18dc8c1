#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QTcpSocket;
class QTimer;

// The mobile app on loopback: its discovery datagram to 127.0.0.1, then one
// photo transfer (header, ";;;", photo bytes) after which it closes its
// sending side.
//
//     QByteArray reply = FakeMobileApp::discover(7777);          // "OrvelTaneServer;<name>"
//     FakeMobileApp app;
//     app.send(7778, FakeMobileApp::transfer("Phone", {{"VISAGE", jpeg}}));
//     QTRY_VERIFY(app.isFinished());
class FakeMobileApp : public QObject
{
    Q_OBJECT
public:
    explicit FakeMobileApp(QObject* parent = nullptr);
    ~FakeMobileApp() override;

    // Points the setting MobileAppPort at a free loopback pair (discovery on
    // the port, transfers on the next) and returns the port; 0 when none was
    // found.
    static quint16 useLoopbackPort();

    // Sends datagram (the discovery request by default) to 127.0.0.1:port and
    // waits up to timeoutMs for the answer; empty when none came.
    static QByteArray discover(
        quint16 port, const QByteArray& datagram = "SearchOrvelTaneServer", int timeoutMs = 2000);

    // The bytes of one transfer: "OrvelTaneSendData;<client>;<name>;<size>;...;;;" then the photos.
    static QByteArray transfer(const QString& clientName, const QList<QPair<QString, QByteArray>>& views);

    // Connects to 127.0.0.1:port and writes bytes; then closes the sending
    // side (closeWhenSent) or stays open. Returns at once.
    void send(quint16 port, const QByteArray& bytes, bool closeWhenSent = true);
    // As send, but writes chunkBytes every intervalMs (a slow or trickling
    // phone), keeping that pace when the timer comes late; closes the sending
    // side after the last chunk.
    void sendPaced(quint16 port, const QByteArray& bytes, int chunkBytes, int intervalMs);
    // For the next sendPaced: the first chunk is written firstAfterMs after
    // the connection is made (a phone on a poor Wi-Fi) and holds firstBytes
    // (0: chunkBytes; a burst, then the pace).
    void setFirstChunk(int firstAfterMs, int firstBytes = 0)
    {
        mFirstAfterMs = firstAfterMs;
        mFirstBytes = firstBytes;
    }
    // The loopback address the next connection comes from (127.0.0.1 unless
    // set), as another phone of the network would.
    void setLocalAddress(const QHostAddress& address) { mLocal = address; }
    // Drops the connection now, as an app that goes away mid-transfer.
    void abort();
    // Ends the connection with a reset (RST), as a phone whose app is killed
    // or whose network goes away.
    void reset();
    // All bytes were written and the sending side closed (or the connection ended).
    bool isFinished() const { return mFinished; }
    // The desktop ended the connection (it was refused or dropped).
    bool wasClosedByPeer() const { return mClosedByPeer; }
    qint64 bytesWritten() const { return mWritten; }

private:
    void writeNextChunk();

    QTcpSocket* mSocket = nullptr;
    QTimer* mPacer = nullptr;
    // What a paced send has left to write: mPending from mPendingAt on (the
    // bytes stay shared with the caller's, never copied per chunk).
    QByteArray mPending;
    qint64 mPendingAt = 0;
    int mChunkBytes = 0;
    int mFirstAfterMs = 0;
    int mFirstBytes = 0;
    QElapsedTimer mPaceClock;
    qint64 mPacedSent = 0;
    bool mCloseWhenSent = true;
    QHostAddress mLocal { QHostAddress::LocalHost };
    qint64 mToWrite = 0;
    qint64 mWritten = 0;
    bool mFinished = false;
    bool mClosedByPeer = false;
};
