#pragma once

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QPrinter;

// Seams for the things a test cannot click through: modal message boxes,
// file dialogs, the print dialog and the desktop opener. Program code always calls these
// functions instead of QMessageBox::exec, the static QFileDialog getters or
// QDesktopServices::openUrl. Normally they show the real dialog (or open the
// real thing); while a DialogAnswers object exists they show nothing, record
// the request and hand back the next answer queued on it. Qt's own dialogs
// (file, print, text) are shown above the window passed as parent, never as
// its child: the style sheets written for that window's widgets would reach
// them and leave their labels unreadable. They are always Qt's, never the
// desktop's native ones, so that the program's close can find and end them;
// while one runs it counts as an open frame of the asking window
// (widgets/openframes.h), in both modes.
//
//   qmessageboxx box;                       // its exec() already goes through
//   box.setWindowTitle(tr("Attention"));    // execMessageBox
//   box.setText(tr("Supprimer la fiche ?"));
//   box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
//   if (box.exec() == QMessageBox::Yes) ...
//
//   const QString path = DialogSeams::getOpenFileName(this, tr("Importer"), dir, filter);
//   DialogSeams::openUrl(QUrl::fromLocalFile(pdfPath), [](bool opened) { ... });
//
// In a test (GUI thread, one DialogAnswers at a time):
//
//   DialogAnswers answers;
//   answers.queueBox(QMessageBox::Yes);             // or queueBox(tr("Envoyer"))
//   answers.queueFile(tmp.filePath("case.file-user-NORVA"));
//   ... drive the code ...
//   QCOMPARE(answers.boxes.size(), 1);
//   QCOMPARE(answers.boxes.first().title, QStringLiteral("Attention"));
//
// With nothing queued a box is answered as if it had been closed without a
// choice (QMessageBox::NoButton, no button clicked) and a file dialog as if it
// had been cancelled (empty result), so a forgotten answer never hangs a test.
namespace DialogSeams
{

// Runs a message box modally and returns what QMessageBox::exec returns:
// the standard button clicked, or for a button added with addButton its index.
// box.clickedButton() tells which button was used, in both modes.
int execMessageBox(QMessageBox& box);

QString getOpenFileName(QWidget* parent, const QString& caption = QString(), const QString& dir = QString(),
    const QString& filter = QString(), QString* selectedFilter = nullptr,
    QFileDialog::Options options = QFileDialog::Options());
QStringList getOpenFileNames(QWidget* parent, const QString& caption = QString(), const QString& dir = QString(),
    const QString& filter = QString(), QString* selectedFilter = nullptr,
    QFileDialog::Options options = QFileDialog::Options());
QString getSaveFileName(QWidget* parent, const QString& caption = QString(), const QString& dir = QString(),
    const QString& filter = QString(), QString* selectedFilter = nullptr,
    QFileDialog::Options options = QFileDialog::Options());
QString getExistingDirectory(QWidget* parent, const QString& caption = QString(), const QString& dir = QString(),
    QFileDialog::Options options = QFileDialog::ShowDirsOnly);

// Runs the print dialog for printer; true when it was accepted (the printer
// then holds the choices made in it).
bool execPrintDialog(QPrinter* printer, QWidget* parent);

// Opens a web page, a file (PDF) or a folder with the desktop's opener,
// without waiting for it (runDesktopOpener). told, when given, learns once
// whether the opener opened it: later on the GUI thread with the real opener,
// at once while a DialogAnswers stands in for it.
void openUrl(const QUrl& url, std::function<void(bool opened)> told = nullptr);
// A one-line text box (QInputDialog::getText, normal echo); *ok tells whether
// it was accepted. Returns the text typed, empty when cancelled.
QString getText(
    QWidget* parent, const QString& title, const QString& label, const QString& text = QString(), bool* ok = nullptr);

} // namespace DialogSeams

// Test side of the seams. While one exists, the seams above answer from its
// queues and record every request in its lists.
class DialogAnswers
{
public:
    struct Box {
        QString title;
        QString text;
        Qt::TextFormat textFormat = Qt::AutoText; // how the box reads text
        QString informativeText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons; // button texts, in the box's order
        QString answeredWith; // text of the button clicked, empty when none
    };
    enum class FileKind { Open, OpenMany, Save, Directory };
    struct FileRequest {
        FileKind kind = FileKind::Open;
        QString caption;
        QString dir;
        QString filter;
    };

    DialogAnswers();
    ~DialogAnswers();
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    // Next message box: click this standard button, or the button with this
    // text (as shown, accelerator marks included). An answer that the box does
    // not offer leaves the box unanswered and is recorded as such.
    void queueBox(QMessageBox::StandardButton button);
    void queueBox(const QString& buttonText);
    // Next file dialog: the path chosen (empty: cancelled). For a dialog that
    // picks several files, the paths are separated with "\n".
    void queueFile(const QString& path);
    void queueFiles(const QStringList& paths);
    // Next text box: accept it with this text, or cancel it.
    void queueText(const QString& text);
    void queueTextCancel();
    // Next print dialog: accept it with the printer writing this PDF file, or
    // cancel it (also the answer when nothing is queued).
    void queuePrintToPdf(const QString& pdfPath);
    void queuePrintCancel();
    // What the fake opener tells (true by default).
    void setOpenResult(bool ok);
    // The desktop's real opener runs instead of the fake one (the boxes and
    // dialogs are still answered here).
    bool desktopOpener = false;
    // Runs once, while the next box, file, text or print dialog stands open
    // (before it is answered), as events that a real dialog's loop delivers.
    std::function<void()> whileNextOpen;

    QList<Box> boxes;
    QList<FileRequest> fileRequests;
    struct TextRequest {
        QString title;
        QString label;
        QString text; // the initial text
    };
    QList<TextRequest> textRequests;
    QList<QUrl> openedUrls;
    int printRequests = 0;

    // Used by the seams.
    static DialogAnswers* active();
    struct BoxAnswer {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QString text;
    };
    QQueue<BoxAnswer> boxAnswers;
    QQueue<QStringList> fileAnswers;
    bool openResult = true;
    struct TextAnswer {
        bool accepted = false;
        QString text;
    };
    QQueue<TextAnswer> textAnswers;
    QQueue<QString> printAnswers; // a PDF path; empty: cancelled
};
