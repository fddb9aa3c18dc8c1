/*
 * Runs a download behind a progress dialog. The static downloadSoftware gives storage a callback
 * that feeds setBarValue and a flag that the cancel button raises; setBarValue turns the byte
 * counts into the percentage and the finished state.
 */
#include "widgets/updatedialog.h"

#include "ui_updatedialog.h"

#include "cloudstorage/cloud_storage.h"
#include "widgets/darkstyle.h"

#include <QCoreApplication>
#include <QMovie>
#include <QPushButton>

#include <atomic>

updateDialog::updateDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::updateDialog)
{
    ui->setupUi(this);
    setStyleSheet(darkPanelStyle());
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    ui->labelProgress->setText(QCoreApplication::translate("QObject", "Avancement : ") + QStringLiteral("0%"));

    // The animation runs for the dialog's whole life.
    m_movie = new QMovie(QStringLiteral(":/Icon/icon/loadinfGif.gif"), QByteArray(), this);
    // The label does not take ownership of the movie; the dialog deletes it as its parent.
    ui->labelAnimation->setMovie(m_movie);
    m_movie->start();
}

updateDialog::~updateDialog()
{
    delete ui;
}

void updateDialog::setFileName(const QString& fileName, int value)
{
    m_fileName = fileName;
    m_value = value;
    // Plain text makes any markup in a file name show as typed.
    ui->labelFileName->setTextFormat(Qt::PlainText);
    ui->labelFileName->setText(QCoreApplication::translate("QObject", "Téléchargement du fichier : ") + fileName);
}

bool updateDialog::downloadSoftware(
    const cloud_storage& storage, const QString& fileName, const QString& folder, QWidget* parent)
{
    if (!cloud_storage::isPlainFileName(fileName))
        return storage.downloadSoftware(fileName, folder); // refused and logged there, without a dialog
    updateDialog dialog(parent);
    dialog.setFileName(fileName, 0);
    // The flag and the dialog live in this call's frame and are handed over by reference, so they
    // may be used only until this function returns.
    std::atomic_bool cancelled { false };
    connect(dialog.cancelButton(), &QPushButton::clicked, &dialog, [&cancelled] { cancelled = true; });
    // show() returns at once, unlike exec(), so the download can start below.
    dialog.show();
    return storage.downloadSoftware(
        fileName, folder, [&dialog](qint64 received, qint64 total) { dialog.setBarValue(received, total); },
        &cancelled);
}

QPushButton* updateDialog::cancelButton() const
{
    return ui->pushButtonCancel;
}

void updateDialog::setBarValue(qlonglong val, qlonglong val2)
{
    // This also keeps a zero total out of the division.
    if (val2 <= 0 || val < 0)
        return;
    // Multiplying first keeps the integer division useful: 512 of 2048 gives 25, and 999 of 1000
    // gives 99, so 100 is not shown early.
    m_percentage = int(val * 100 / val2);
    ui->labelProgress->setText(
        QCoreApplication::translate("QObject", "Avancement : ") + QString::number(m_percentage) + QStringLiteral("%"));
    if (m_percentage == 100)
        m_finished = true;
}
