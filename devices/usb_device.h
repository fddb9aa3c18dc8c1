#pragma once

#include "devices/d2xx.h"
#include "devices/usb_prompter.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

class SQL_tools;
class shade_guide;

// The camera's one-byte commands over USB. Commands about one memory slot are
// written as [command, slot] in one write; slots are 1 to 40.
enum usb_command : uchar {
    GetLabel = 0x2E,
    GetScreenState = 0x31,
    GetMemoryList = 0x32,
    SetClock = 0x43,
    EndSession = 0x41,
    GetFicheDate = 0x42,
    GetPatientName = 0x39,
    GetUserField = 0x3A,
    GetFicheFlag = 0x3B,
    GetToothNumber = 0x3C,
    GetFormat = 0x3D,
    GetMatrix = 0x45,
    GetCalibration = 0x4D,
    GetPicture = 0x46, // "F" to "L": pictures 1 to 7
    GetMatrixOld = 0x30,
    GetPictureOld = 0x33, // "3" to "8": pictures 1 to 6
    GetPictureOld7 = 0x3E, // ">": picture 7
    EraseFiche = 0x3F,
    SetShadeGuide = 0xE7,
    SetShadeGuideOld = 0xFB,
    GetVersion = 0xFC,
    GetDeviceName = 0xF2,
    SetDeviceName = 0xF3,
    GetWordPair = 0xF0,
    SetWordPair = 0xF1,
    SetParameter = 0x14,
};

// The program's link to the camera over USB, through the D2XX-style layer.
// One object for the program's lifetime; every operation runs on the GUI
// thread and blocks it while it waits. The device is opened by its
// description, used by one caller and closed again.
class usb_device : public QObject
{
    Q_OBJECT
public:
    usb_device(SQL_tools* tools, QObject* parent = nullptr);
    // Waits for the device logs it started, then closes the device.
    ~usb_device() override;

    // Descriptions accepted as the camera, compared whole.
    static const char* const AcceptedDescriptions[3];
    static constexpr int FieldTimeoutMs = 2000;
    static constexpr int PictureTimeoutMs = 10000;
    static constexpr int ReplyWaitMs = 500;
    static constexpr int EraseDeadlineMs = 10000;
    static constexpr int ErasePollPauseMs = 10;
    static constexpr int VersionLength = 31;

    // Import results.
    enum : uchar { ImportDone = 0, ImportCommFailure = 3, ImportCorrupt = 255 };
    // What an erase request came to.
    enum class EraseResult { Confirmed, NotConfirmed, Failed };

    // Where boxes, the memory chooser and the erase progress go (not owned);
    // nothing is shown until one is given.
    void setPrompter(DevicePrompter* prompter);
    DevicePrompter* getPrompter() const { return prompter; }

    // The first attached device with an accepted description, opened, its
    // receive buffer purged, time-outs set to FieldTimeoutMs.
    bool openDevice();
    int closeDevice();
    bool isOpen() const { return handle != 0; }
    // True only when every byte was written; false without writing when the
    // device is gone or not open.
    bool writeData(const void* data, int length);
    // What waits to be read, at most capacity bytes; never waits.
    int readData(uchar* buffer, int capacity);
    // One byte / one 25-byte text under the field time-outs; false when the
    // read fails or comes short.
    bool readByte(uchar* out);
    bool readText(char out[25]);
    // Writes the command, waits ReplyWaitMs, then gathers up to n bytes of
    // what has arrived; missing bytes stay zero.
    QByteArray askAfterWait(uchar command, int n);

    // Firmware version (31 Latin-1 characters) and the camera's 13-character
    // name, each opening and closing the device; empty when none opens.
    QString getVersion();
    QString getDeviceName();
    // The camera's label (25 bytes), on the device the caller opened.
    QByteArray getLabel();
    // On the device the caller opened: whether the camera shows its home
    // screen (a box when it does not), and whether it is of the newer format.
    bool isHomeScreen();
    bool isNewKV();

    // Downloads one slot and stores it as a new case: ImportDone (stored, or
    // its store failed and it stayed on the camera), ImportCommFailure,
    // ImportCorrupt.
    uchar importFiche(uint idFiche, uint idUser, uint idCloudSociete, QString nomSociete, uint idCloudUser, uchar slot);
    // Erases one slot and waits (at most EraseDeadlineMs) for the camera's
    // acknowledgement.
    EraseResult eraseFiche(uchar slot);
    // Writes the guide to the camera in one 521-byte block.
    bool sendShadeGuide(const shade_guide& guide, bool newFormat);

    // The memory transfer on a device the camera picker has opened: list,
    // clock, chooser, device log, then the downloads or the erasing.
    void getListFiche(
        uint idFiche, uint idUser, uint idCloudSociete, QString nomSociete, uint idCloudUser, bool deleteMode);

    quint32 getStatus() const { return status; }
    quint8 getDeviceIndex() const { return deviceIndex; }

signals:
    void loadingStart();
    void loadingInc(int step);
    void loadingSet(int value);
    void loadingStop();
    void reloadFicheApresAjoutProthese(uint idFiche);
    void loadingText(QString text);
    void build_fiche_list(QString filter);
    void setUiActive();
    void setUiInactive();

private:
    // Reads one field of a slot: [command, slot], then exactly length bytes.
    bool readField(uchar command, uchar slot, char* out, int length, int timeoutMs);
    bool readExactly(char* out, int length, int timeoutMs);
    bool writeByte(uchar byte);
    void communicationFailure();
    void downloadLoop(
        const QVector<int>& chosen, uint idUser, uint idCloudSociete, const QString& nomSociete, uint idCloudUser);
    void eraseLoop(const QVector<int>& chosen);
    void reportUnconfirmedErases();
    void info(const QString& title, const QString& text);

    D2xxHandle handle = 0;
    quint32 status = 0;
    quint8 deviceIndex = 0;
    int versionLength = VersionLength;
    SQL_tools* tools;
    DevicePrompter* prompter;
    int unconfirmedErases = 0;
    // Cloud device logs started on the pool; they use tools, so the link
    // waits for them before it goes (its owner deletes the store after it).
    QList<QFuture<void>> deviceLogs;
};
