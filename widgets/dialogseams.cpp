#include "widgets/dialogseams.h"

#include "widgets/desktopopener.h"
#include "widgets/openframes.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWindow>

namespace
{

DialogAnswers* activeAnswers = nullptr;

// The frames of the window that asks: counted while its dialog runs, so that
// the program's close waits for the dialog's end (it closes the dialog first)
// and the window is not deleted under it. A dialog asked without a window
// still counts as a loop that runs.
OpenFrames* framesOf(QWidget* asking)
{
    return asking ? &OpenFrames::of(asking->window()) : nullptr;
}

// What the test runs while the dialog stands open, before its answer.
void runWhileOpen(DialogAnswers* answers)
{
    if (!answers->whileNextOpen)
        return;
    const std::function<void()> action = std::move(answers->whileNextOpen);
    answers->whileNextOpen = nullptr;
    action();
}

QString nextFileAnswer(DialogAnswers::FileKind kind, const QString& caption, const QString& dir, const QString& filter)
{
    DialogAnswers* answers = DialogAnswers::active();
    runWhileOpen(answers);
    answers->fileRequests.append({ kind, caption, dir, filter });
    return answers->fileAnswers.isEmpty() ? QString() : answers->fileAnswers.dequeue().join(QLatin1Char('\n'));
}

// Qt's own dialogs (file, print, text) are never children of the window that
// asks for them. A child takes that window's style sheet, written for its own
// widgets (white labels on the dark panels, white fields), and Qt's dialog then
// draws its labels white on its own light grey. Without a parent it draws in
// the application's look, whatever the asking window's; this keeps it above
// that window as its transient window, modal to the whole program. (A dialog
// on the stack that is nobody's child also cannot go with a window deleted
// while it runs.)
void placeAbove(QDialog& dialog, QWidget* asking)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!asking)
        return;
    dialog.winId();
    QWidget* window = asking->window();
    if (window->windowHandle() && dialog.windowHandle())
        dialog.windowHandle()->setTransientParent(window->windowHandle());
}

// Runs Qt's file dialog as the static getters of QFileDialog do, but placed
// above the asking window rather than as its child. Returns the chosen paths;
// none when cancelled.
QStringList runFileDialog(QWidget* parent, DialogAnswers::FileKind kind, const QString& caption, const QString& dir,
    const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    QFileDialog dialog(nullptr, caption, dir, filter);
    // Qt's own dialog, never the desktop's: that one is no window of the
    // program's, and a close of the program could neither find nor end it.
    dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
    switch (kind) {
    case DialogAnswers::FileKind::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case DialogAnswers::FileKind::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case DialogAnswers::FileKind::Save:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A proposed name after the folder.
        if (!dir.isEmpty() && !QFileInfo(dir).isDir())
            dialog.selectFile(QFileInfo(dir).fileName());
        break;
    case DialogAnswers::FileKind::Directory:
        // ShowDirsOnly, when given, is among the options.
        dialog.setFileMode(QFileDialog::Directory);
        break;
    }
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    placeAbove(dialog, parent);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}

} // namespace

DialogAnswers::DialogAnswers()
{
    Q_ASSERT(!activeAnswers);
    activeAnswers = this;
}

DialogAnswers::~DialogAnswers()
{
    if (activeAnswers == this)
        activeAnswers = nullptr;
}

DialogAnswers* DialogAnswers::active()
{
    return activeAnswers;
}

void DialogAnswers::queueBox(QMessageBox::StandardButton button)
{
    boxAnswers.enqueue({ button, QString() });
}

void DialogAnswers::queueBox(const QString& buttonText)
{
    boxAnswers.enqueue({ QMessageBox::NoButton, buttonText });
}

void DialogAnswers::queueFile(const QString& path)
{
    fileAnswers.enqueue(path.isEmpty() ? QStringList() : QStringList { path });
}

void DialogAnswers::queueFiles(const QStringList& paths)
{
    fileAnswers.enqueue(paths);
}

void DialogAnswers::queueText(const QString& text)
{
    textAnswers.enqueue({ true, text });
}

void DialogAnswers::queueTextCancel()
{
    textAnswers.enqueue({ false, QString() });
}

void DialogAnswers::queuePrintToPdf(const QString& pdfPath)
{
    printAnswers.enqueue(pdfPath);
}

void DialogAnswers::queuePrintCancel()
{
    printAnswers.enqueue(QString());
}

void DialogAnswers::setOpenResult(bool ok)
{
    openResult = ok;
}

namespace DialogSeams
{

int execMessageBox(QMessageBox& box)
{
    const OpenFrames::Scope frame(framesOf(box.parentWidget()));
    DialogAnswers* answers = DialogAnswers::active();
    if (!answers)
        return box.QMessageBox::exec();

    // exec() would add the default Ok button to a box that has none.
    if (box.buttons().isEmpty())
        box.addButton(QMessageBox::Ok);
    runWhileOpen(answers);

    DialogAnswers::Box record;
    record.title = box.windowTitle();
    record.text = box.text();
    record.textFormat = box.textFormat();
    record.informativeText = box.informativeText();
    record.icon = box.icon();
    const QList<QAbstractButton*> buttons = box.buttons();
    for (QAbstractButton* b : buttons)
        record.buttons.append(b->text());

    QAbstractButton* chosen = nullptr;
    if (!answers->boxAnswers.isEmpty()) {
        const DialogAnswers::BoxAnswer answer = answers->boxAnswers.dequeue();
        if (answer.button != QMessageBox::NoButton) {
            chosen = box.button(answer.button);
        } else {
            for (QAbstractButton* b : buttons) {
                if (b->text() == answer.text) {
                    chosen = b;
                    break;
                }
            }
        }
    }
    box.setResult(QMessageBox::NoButton);
    if (chosen) {
        record.answeredWith = chosen->text();
        // A click without exec: QMessageBox records the clicked button and
        // ends with the same result code that exec would return.
        chosen->click();
    }
    answers->boxes.append(record);
    return chosen ? box.result() : int(QMessageBox::NoButton);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
    QString* selectedFilter, QFileDialog::Options options)
{
    const OpenFrames::Scope frame(framesOf(parent));
    if (DialogAnswers::active())
        return nextFileAnswer(DialogAnswers::FileKind::Open, caption, dir, filter);
    return runFileDialog(parent, DialogAnswers::FileKind::Open, caption, dir, filter, selectedFilter, options).value(0);
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
    QString* selectedFilter, QFileDialog::Options options)
{
    const OpenFrames::Scope frame(framesOf(parent));
    if (DialogAnswers* answers = DialogAnswers::active()) {
        runWhileOpen(answers);
        answers->fileRequests.append({ DialogAnswers::FileKind::OpenMany, caption, dir, filter });
        return answers->fileAnswers.isEmpty() ? QStringList() : answers->fileAnswers.dequeue();
    }
    return runFileDialog(parent, DialogAnswers::FileKind::OpenMany, caption, dir, filter, selectedFilter, options);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
    QString* selectedFilter, QFileDialog::Options options)
{
    const OpenFrames::Scope frame(framesOf(parent));
    if (DialogAnswers::active())
        return nextFileAnswer(DialogAnswers::FileKind::Save, caption, dir, filter);
    return runFileDialog(parent, DialogAnswers::FileKind::Save, caption, dir, filter, selectedFilter, options).value(0);
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir, QFileDialog::Options options)
{
    const OpenFrames::Scope frame(framesOf(parent));
    if (DialogAnswers::active())
        return nextFileAnswer(DialogAnswers::FileKind::Directory, caption, dir, QString());
    return runFileDialog(parent, DialogAnswers::FileKind::Directory, caption, dir, QString(), nullptr, options)
        .value(0);
}

bool execPrintDialog(QPrinter* printer, QWidget* parent)
{
    const OpenFrames::Scope frame(framesOf(parent));
    if (DialogAnswers* answers = DialogAnswers::active()) {
        runWhileOpen(answers);
        ++answers->printRequests;
        const QString pdf = answers->printAnswers.isEmpty() ? QString() : answers->printAnswers.dequeue();
        if (pdf.isEmpty())
            return false;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    }
    QPrintDialog dialog(printer, nullptr);
    placeAbove(dialog, parent);
    return dialog.exec() == QDialog::Accepted;
}

void openUrl(const QUrl& url, std::function<void(bool opened)> told)
{
    DialogAnswers* answers = DialogAnswers::active();
    if (answers && !answers->desktopOpener) {
        answers->openedUrls.append(url);
        if (told)
            told(answers->openResult);
        return;
    }
    runDesktopOpener(url, std::move(told));
}

QString getText(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok)
{
    const OpenFrames::Scope frame(framesOf(parent));
    if (DialogAnswers* answers = DialogAnswers::active()) {
        runWhileOpen(answers);
        answers->textRequests.append({ title, label, text });
        const DialogAnswers::TextAnswer answer
            = answers->textAnswers.isEmpty() ? DialogAnswers::TextAnswer() : answers->textAnswers.dequeue();
        if (ok)
            *ok = answer.accepted;
        return answer.accepted ? answer.text : QString();
    }
    QInputDialog dialog(nullptr);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setTextEchoMode(QLineEdit::Normal);
    placeAbove(dialog, parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.textValue() : QString();
}

} // namespace DialogSeams
