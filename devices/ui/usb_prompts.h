#pragma once

#include "devices/usb_prompter.h"

#include <QPointer>

class QMessageBox;
class QProgressBar;
class memoryViewer;

// The camera links' prompter with the program's dialogs: boxes through
// qmessageboxx and the dialog seams, the memory chooser memoryViewer, and the
// modeless erase progress box.
class DevicePromptsUi : public DevicePrompter
{
public:
    DevicePromptsUi();
    ~DevicePromptsUi() override;

    Answer ask(const Box& box) override;
    CameraMemory::ChooserAnswer chooseMemory(const CameraMemory::ChooserRequest& request) override;
    void progressOpen(const QString& title) override;
    void progressSet(const QString& format, int value) override;
    void progressClose() override;

    // Fills a chooser for a request: user names, one button per entry (in
    // request order), button group, visible buttons and title by mode. The
    // buttons are children of the chooser's entry area.
    static QList<class QToolButton*> fill(memoryViewer& chooser, const CameraMemory::ChooserRequest& request);

    // The progress box while it is open (tests look at it).
    QMessageBox* progressBox() const { return box; }
    QProgressBar* progressBar() const { return bar; }

private:
    QMessageBox* box = nullptr;
    QProgressBar* bar = nullptr;
};
