#include "widgets/updatedialog.h"

#include "ui_updatedialog.h"

#include "cloudstorage/cloud_storage.h"
#include "widgets/darkstyle.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <atomic>

namespace
{

// One frame of the spinner: twelve spokes, the brightest at step.
QPixmap spinnerFrame(int step, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size / 2.0, size / 2.0);
    for (int i = 0; i < 12; ++i) {
        const int age = (step - i + 12) % 12;
        painter.setPen(QPen(QColor(255, 255, 255, 255 - age * 18), size / 12.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -size * 0.22), QPointF(0, -size * 0.42));
        painter.rotate(30);
    }
    return pixmap;
}

} // namespace

updateDialog::updateDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::updateDialog)
{
    ui->setupUi(this);
    setStyleSheet(darkPanelStyle());
    ui->labelProgress->setText(tr("Avancement : ") + QStringLiteral("0%"));

    auto* timer = new QTimer(this);
    int step = 0;
    const int size = ui->labelAnimation->minimumHeight();
    ui->labelAnimation->setPixmap(spinnerFrame(step, size));
    connect(timer, &QTimer::timeout, this, [this, step, size]() mutable {
        step = (step + 1) % 12;
        ui->labelAnimation->setPixmap(spinnerFrame(step, size));
    });
    timer->start(80);
}

updateDialog::~updateDialog()
{
    delete ui;
}

void updateDialog::setFileName(const QString& fileName, int value)
{
    m_fileName = fileName;
    m_value = value;
    ui->labelFileName->setText(tr("Téléchargement du fichier : ") + fileName);
}

bool updateDialog::downloadSoftware(
    const cloud_storage& storage, const QString& fileName, const QString& folder, QWidget* parent)
{
    if (!cloud_storage::isPlainFileName(fileName))
        return storage.downloadSoftware(fileName, folder); // refused and logged there, without a dialog
    updateDialog dialog(parent);
    dialog.setFileName(fileName, 0);
    std::atomic_bool cancelled { false };
    connect(dialog.cancelButton(), &QPushButton::clicked, &dialog, [&cancelled] { cancelled = true; });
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
    if (val2 <= 0 || val < 0)
        return;
    m_percentage = int(val * 100 / val2);
    ui->labelProgress->setText(tr("Avancement : ") + QString::number(m_percentage) + QStringLiteral("%"));
    if (m_percentage == 100)
        m_finished = true;
}
