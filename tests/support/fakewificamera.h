#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QUdpSocket;

// A camera on the Wi-Fi link, played on loopback only: it listens for the
// PC's datagrams on 127.0.0.1:commandPort, answers the discovery request with
// its reply datagram to 127.0.0.1:replyPort, parses the four commands and
// pushes each answer over a TCP connection to 127.0.0.1:dataPort.
//
//     FakeWifiCamera cam(commandPort, replyPort, dataPort);
//     cam.setSlot(0, FakeWifiCamera::Slot::shade("Dupont", "1Marie", date, block));
//     ... the link sends "Kelvorante GetInfosFiches;Cam1$SN" ...
//     QCOMPARE(cam.commands().first(), "Kelvorante GetInfosFiches;Cam1$SN");
//
// Switches bend the answers: late, short, long, held open, from another
// loopback address (127.0.0.2), erase answers without the six 0x06 bytes.
class FakeWifiCamera : public QObject
{
    Q_OBJECT
public:
    struct Slot {
        uchar kind = 255; // 0 shade-taking, 1 prosthesis, 255 empty
        QString patient;
        QString userText; // "1Marie"
        uchar lambdaType = 0;
        QDateTime date; // UTC
        QByteArray block; // the device_case_block pushed for GetFiche

        static Slot shade(const QString& patient, const QString& userText, const QDateTime& date,
            const QByteArray& block = QByteArray(), uchar lambdaType = 0);
    };

    FakeWifiCamera(quint16 commandPort, quint16 replyPort, quint16 dataPort, QObject* parent = nullptr);
    ~FakeWifiCamera() override;

    bool isListening() const;

    // The reply text after "Hello Kelvorante;" ("Cam1$SN;x" by default); the
    // device field that commands must carry is its first field.
    void setReplyText(const QString& text) { mReplyText = text; }
    QString deviceField() const;

    void setSlot(int index, const Slot& slot);
    Slot slot(int index) const { return mSlots.value(index); }
    void setUserNames(const QStringList& names) { mUserNames = names; }
    void setScreenState(uchar state) { mScreenState = state; }

    // Answer switches (apply to every push until changed).
    void setPushDelayMs(int ms) { mDelayMs = ms; }
    void setCutBytes(int n) { mCutBytes = n; } // push n bytes fewer
    void setExtraBytes(int n) { mExtraBytes = n; } // push n bytes more
    void setHoldOpen(bool hold) { mHoldOpen = hold; }
    void setFromAddress(const QHostAddress& address) { mFrom = address; }
    // Erase answers: confirmed (six 0x06) or not; failEraseOf names one slot
    // whose erase is never confirmed (-1: none).
    void setEraseConfirmed(bool confirmed) { mEraseConfirmed = confirmed; }
    void setFailEraseOf(int slotNumber) { mFailEraseOf = slotNumber; }
    // Answers nothing at all to commands.
    void setSilent(bool silent) { mSilent = silent; }

    // Every datagram received, as Latin-1 text, in order.
    QStringList commands() const { return mCommands; }
    void clearCommands() { mCommands.clear(); }
    // Pushes bytes now, as a stale or stray answer would come.
    void push(const QByteArray& bytes);
    int openPushes() const;

    // The 5000-byte memory list of the current slots.
    QByteArray memoryList() const;

    // Points the Wi-Fi settings at 127.0.0.1 and three free ports (for the
    // link built afterwards and for a camera given the same ports).
    struct Ports {
        quint16 command = 0;
        quint16 reply = 0;
        quint16 data = 0;
    };
    static Ports useLoopbackSettings();

    // Building blocks of the camera's wire format.
    static QByteArray packPicture(const QByteArray& unpacked); // 320,000 -> 220,000 bytes
    // The seven packed pictures of a capture: the Bayer picture, then the six planes.
    static QVector<QByteArray> packedPictures(const QByteArray& photoDent, const QByteArray& carteDent);
    static QByteArray caseBlock(const QByteArray& photoDent, const QByteArray& carteDent, const QByteArray& calibration,
        bool intensity, const QString& patient, const QString& tooth, const QDateTime& dateUtc);

private:
    void onDatagram();
    void answer(const QString& command);

    QUdpSocket* mSocket = nullptr;
    quint16 mReplyPort = 0;
    quint16 mDataPort = 0;
    QString mReplyText = QStringLiteral("Cam1$SN;x");
    QList<Slot> mSlots;
    QStringList mUserNames;
    uchar mScreenState = 0;
    int mDelayMs = 0;
    int mCutBytes = 0;
    int mExtraBytes = 0;
    bool mHoldOpen = false;
    QHostAddress mFrom = QHostAddress(QHostAddress::LocalHost);
    bool mEraseConfirmed = true;
    int mFailEraseOf = -1;
    bool mSilent = false;
    QStringList mCommands;
};
