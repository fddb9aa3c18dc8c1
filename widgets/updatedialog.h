#pragma once

#include <QDialog>

namespace Ui
{
class updateDialog;
}
class QMovie;
class QPushButton;
class cloud_storage;

// Download progress: a spinner, the file name, the percentage and a cancel
// button that the caller connects.
class updateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit updateDialog(QWidget* parent = nullptr);
    ~updateDialog() override;

    void setFileName(const QString& fileName, int value);
    QString fileName() const { return m_fileName; }
    int value() const { return m_value; }

    // Set once the percentage reached exactly 100.
    bool isFinished() const { return m_finished; }
    int percentage() const { return m_percentage; }

    QPushButton* cancelButton() const;
    // The loading animation, running from construction on.
    QMovie* movie() const { return m_movie; }

    // Downloads the installer fileName into folder through storage while the
    // dialog shows the progress; its cancel button stops the transfer. True
    // when the whole installer was written.
    static bool downloadSoftware(
        const cloud_storage& storage, const QString& fileName, const QString& folder, QWidget* parent = nullptr);

public slots:
    // Bytes received and bytes expected; an unknown total (0 or less) shows nothing new.
    void setBarValue(qlonglong val, qlonglong val2);

private:
    Ui::updateDialog* ui;
    QMovie* m_movie = nullptr;
    QString m_fileName;
    int m_value = 0;
    int m_percentage = 0;
    bool m_finished = false;
};
