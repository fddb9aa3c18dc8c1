#pragma once

#include "devices/usb_memory.h"

#include <QString>

// What a camera link shows the user: message boxes, the memory chooser and
// the erase progress box. The link's logic calls these at the moments it
// needs them; devices/ui implements them with the program's dialogs
// (DevicePromptsUi), so that the logic itself stays free of widgets.
class DevicePrompter
{
public:
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Answer { None, Ok, Cancel, Yes, No };
    struct Box {
        // Styled: the program's box (qmessageboxx); with OkCancel, Cancel
        // reads "Annuler" and is the default. Question: a plain question box
        // with "Oui" and "Non".
        enum Style { Styled, Question } style = Styled;
        QString title;
        QString text;
        Buttons buttons = Buttons::Ok;
    };

    virtual ~DevicePrompter();

    // Runs the box modally and answers the button pressed (None when closed).
    virtual Answer ask(const Box& box) = 0;
    // Runs the memory chooser modally.
    virtual CameraMemory::ChooserAnswer chooseMemory(const CameraMemory::ChooserRequest& request) = 0;
    // A progress box shown without a modal loop while slots are erased.
    virtual void progressOpen(const QString& title) = 0;
    virtual void progressSet(const QString& format, int value) = 0;
    virtual void progressClose() = 0;

    // Shows nothing: logs each box and answers as if it had been closed.
    // What a link uses until it is given the program's prompter.
    static DevicePrompter* silent();
};
