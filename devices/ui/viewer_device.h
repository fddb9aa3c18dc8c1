#pragma once

#include "analysis/shade_guide.h"

#include <QDialog>
#include <QGridLayout>
#include <QList>
#include <QString>
#include <QVector>

class QTimer;
class QToolButton;
class usb_device;
class wifi_device;

// The camera picker: one button per camera reachable over USB or Wi-Fi; a
// click closes the picker and runs the memory transfer of that camera (or,
// with shade guides given, the upload of a reference guide to the USB camera)
// while the caller's exec() is still pending.
class viewer_device : public QDialog
{
    Q_OBJECT
public:
    viewer_device(usb_device* usb, wifi_device* wifi, uint idFiche, uint idUser, uint idCloudSociete,
        QString nomSociete, uint idCloudUser, bool deleteMode, bool usbOnly);
    ~viewer_device() override;

    // The guides to offer; set before exec() to put the picker in its
    // shade-guide mode.
    QVector<shade_guide> shadeGuides;

    // The buttons in the grid in the order they were added; the first one may
    // be the search placeholder (object name "default").
    const QList<QToolButton*>& buttons() const { return deviceButtons; }

public slots:
    void deviceDiscoverResponse(QString msg);
    void getListeFicheUSB();
    void getListeFicheWifi();
    void scanWIFIDevices();
    void scanUSBDevices();

private:
    void removePlaceholder();
    // Adds a camera button at its grid place and returns that place's index.
    QToolButton* addCameraButton(const QString& text, const QString& iconPath);
    void chooseShadeGuide();

    uint idFiche;
    uint idUser;
    uint idCloudSociete;
    QString nomSociete;
    uint idCloudUser;
    bool deleteMode;
    QTimer* scanTimer = nullptr;
    usb_device* usb;
    wifi_device* wifi;
    QGridLayout* grid = nullptr;
    QList<QToolButton*> deviceButtons;
};
