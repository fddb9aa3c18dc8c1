/*
 * Puts the camera links' questions to the user and turns the clicks into the prompter's answers.
 * ask() and chooseMemory() block until their dialog closes. The progress box instead stays open
 * while the caller works, driven by progressOpen(), progressSet() and progressClose(), which share
 * box and bar; between calls these are both set or both null.
 */
#include "devices/ui/usb_prompts.h"

#include "core/ownevents.h"
#include "devices/ui/memoryviewer.h"
#include "widgets/dialogseams.h"
#include "widgets/mnemonic.h"
#include "widgets/qmessageboxx.h"

#include "ui_memoryviewer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QIcon>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace
{

// A code other than these four gives None, so callers have to expect that answer too.
DevicePrompter::Answer answerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return DevicePrompter::Answer::Ok;
    case QMessageBox::Cancel:
        return DevicePrompter::Answer::Cancel;
    case QMessageBox::Yes:
        return DevicePrompter::Answer::Yes;
    case QMessageBox::No:
        return DevicePrompter::Answer::No;
    default:
        return DevicePrompter::Answer::None;
    }
}

const char* const PlainStyle = "QWidget{background: rgb(93,93,93);color: white;}QLineEdit, QTextEdit, QComboBox "
                               "{background: white;color: black;}";

} // namespace

DevicePromptsUi::DevicePromptsUi() = default;

DevicePromptsUi::~DevicePromptsUi()
{
    progressClose();
}

DevicePrompter::Answer DevicePromptsUi::ask(const Box& request)
{
    // This style has Yes and No whatever request.buttons says.
    if (request.style == Box::Question) {
        QMessageBox question;
        question.setIcon(QMessageBox::Question);
        question.setWindowTitle(request.title);
        // Angle brackets in the text are shown as they are and not read as rich text.
        question.setTextFormat(Qt::PlainText);
        question.setText(request.text);
        question.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Possible only after setStandardButtons(), as button() gives null until the button
        // exists.
        question.button(QMessageBox::Yes)->setText(QCoreApplication::translate("usb_device", "Oui"));
        question.button(QMessageBox::No)->setText(QCoreApplication::translate("usb_device", "Non"));
        question.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        question.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/Kelvorante_logo.ico")));
        question.setStyleSheet(QString::fromLatin1(PlainStyle));
        return answerOf(DialogSeams::execMessageBox(question));
    }
    qmessageboxx styled;
    styled.setWindowTitle(request.title);
    styled.setText(request.text);
    if (request.buttons == Buttons::OkCancel) {
        styled.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        styled.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("usb_device", "Annuler"));
        // Enter then cancels, so going ahead takes a deliberate choice.
        styled.setDefaultButton(QMessageBox::Cancel);
    } else if (request.buttons == Buttons::YesNo) {
        styled.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        styled.button(QMessageBox::Yes)->setText(QCoreApplication::translate("usb_device", "Oui"));
        styled.button(QMessageBox::No)->setText(QCoreApplication::translate("usb_device", "Non"));
    }
    return answerOf(styled.exec());
}

QList<QToolButton*> DevicePromptsUi::fill(memoryViewer& chooser, const CameraMemory::ChooserRequest& request)
{
    using CameraMemory::Mode;
    chooser.setUserNames(request.userNames[0], request.userNames[1], request.userNames[2], request.userNames[3]);
    auto* group = new QButtonGroup(&chooser);
    group->setExclusive(false);
    QList<QToolButton*> buttons;
    for (const CameraMemory::ChooserEntry& entry : request.entries) {
        auto* button = new QToolButton;
        // The chooser's userChanged() reads the user from the first character of this text.
        button->setToolTip(entry.toolTip);
        QObject::connect(button, &QToolButton::clicked, &chooser, &memoryViewer::butCheck);
        // Qt would take a single ampersand in the text for a shortcut mark and not show it.
        button->setText(escapeMnemonic(entry.text));
        button->setStyleSheet(QStringLiteral("QToolButton {background-color: rgb(230,230,230);} QToolButton::checked "
                                             "{background: rgb(112,179,211); color: white; border-style: inset;}"));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        // Carries the camera slot through to chooseMemory(), which reads it back from the ticked
        // buttons.
        button->setProperty("slot", entry.slot);
        group->addButton(button);
        chooser.addItem(button);
        buttons.append(button);
    }
    // No click has happened yet, so the starting state of the action buttons is set by hand.
    chooser.butCheck();
    // An existing case takes one capture at most; the other modes allow several ticks.
    group->setExclusive(request.mode == Mode::ExistingCase);
    chooser.activateBut(request.mode != Mode::Erase);
    chooser.activateButTout(request.mode == Mode::NewCases);
    chooser.activateButDelete(request.mode == Mode::Erase);
    if (request.mode == Mode::Erase)
        chooser.setWindowTitle(QCoreApplication::translate("memoryViewer", "Sélectionner la/les fiche(s) à supprimer"));
    return buttons;
}

CameraMemory::ChooserAnswer DevicePromptsUi::chooseMemory(const CameraMemory::ChooserRequest& request)
{
    memoryViewer chooser;
    const QList<QToolButton*> buttons = fill(chooser, request);
    CameraMemory::ChooserAnswer answer;
    answer.result = chooser.exec();
    // The buttons belong to the chooser, so they are read before it goes out of scope. Slots come
    // in request order: entries for 3, 7 and 12 with the last two ticked give 7 and 12. Ticks are
    // returned even when the result is 0, so the caller must check the result first.
    for (QToolButton* b : buttons)
        if (b->isChecked())
            answer.tickedSlots.append(b->property("slot").toInt());
    return answer;
}

void DevicePromptsUi::progressOpen(const QString& title)
{
    // Without this a second call would lose the pointer to the first box and leave it open.
    progressClose();
    box = new QMessageBox;
    box->setStyleSheet(QString::fromLatin1(
        "QWidget {background: rgb(93,93,93);color: white;}QLineEdit, QTextEdit, QComboBox {background: "
        "white;color: black;}"));
    box->setWindowTitle(title);
    box->setStandardButtons(QMessageBox::NoButton);
    bar = new QProgressBar(box);
    bar->setStyleSheet(
        QStringLiteral("QProgressBar::chunk{background-color:rgb(4,174,209)}QProgressBar{color: black;}"));
    bar->setAlignment(Qt::AlignCenter);
    box->layout()->addWidget(bar);
    box->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    box->setModal(false);
    box->show();
}

void DevicePromptsUi::progressSet(const QString& format, int value)
{
    if (bar) {
        bar->setFormat(format);
        // The bar keeps its default range of 0 to 100, and Qt ignores a value outside it.
        bar->setValue(value);
    }
    KvEvents::runPending();
}

void DevicePromptsUi::progressClose()
{
    if (box) {
        box->close();
        delete box;
    }
    // The bar was a child of the box and went with it. Clearing both pointers lets a repeated
    // call, such as the destructor's, do nothing.
    box = nullptr;
    bar = nullptr;
}
