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

// A phone on a plain socket of the system, to read how the desktop ends its
// connection: Qt's sockets tell a reset (RST) as the end of a set stored.
// It connects to 127.0.0.1:port from a loopback address, sends its bytes
// whole (blocking: the desktop's side must be served on another thread),
// then closes its sending side, as the app does.
//
//     PlainPhone phone(7778);
//     QVERIFY(phone.send(FakeMobileApp::transfer("Phone", {{"VISAGE", jpeg}})));
//     QTRY_VERIFY(phone.end() != PlainPhone::End::StillOpen);
class PlainPhone
{
public:
    enum class End { StillOpen, Closed, Reset };
    explicit PlainPhone(quint16 port, const QHostAddress& from = QHostAddress(QHostAddress::LocalHost));
    ~PlainPhone();
    PlainPhone(const PlainPhone&) = delete;
    PlainPhone& operator=(const PlainPhone&) = delete;

    bool isConnected() const { return mConnected; }
    // Writes bytes whole, then closes the sending side; false when the
    // desktop ended the connection first (a reset, as the phone reads it).
    bool send(const QByteArray& bytes);
    // How the desktop has ended the connection so far; once ended, the same.
    End end();

private:
    int mSocket = -1;
    bool mConnected = false;
    End mEnd = End::StillOpen;
};

const char* endName(PlainPhone::End end);
