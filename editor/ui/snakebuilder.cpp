/*
 * Replaces a tooth contour on a picture, either by a search from one click or by a polygon built
 * corner by corner. Presses on the picture label reach handlePress through the event filter, and
 * the checked mode button decides how m_contour gets filled. In polygon mode drawCourbe rebuilds
 * the contour from m_manualPoints after each change, so it stays empty until the polygon closes.
 * validate ends the dialog only when the contour has enough pixels, after which the caller reads
 * it.
 */
#include "editor/ui/snakebuilder.h"
#include "ui_snakebuilder.h"

#include "widgets/darkstyle.h"
#include "widgets/dialogseams.h"

#include <QDebug>
#include <QMessageBox>
#include <QMouseEvent>

snakeBuilder::snakeBuilder(const QImage& picture, quint8** outlineMask, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::snakeBuilder)
    , m_picture(picture)
    , m_outlineMask(outlineMask)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/iconeContour.png")));
    setWindowTitle(tr("Retouche contour"));

    connect(ui->butPoint, &QToolButton::clicked, this, &snakeBuilder::clearList);
    connect(ui->butCourbe, &QToolButton::clicked, this, &snakeBuilder::clearList);
    connect(ui->butVal, &QToolButton::clicked, this, &snakeBuilder::validate);

    showPicture(m_picture);
    ui->labelImage->setObjectName(QStringLiteral("target"));
    ui->labelImage->installEventFilter(this);
    ui->butPoint->setChecked(true);
    // Replaces the whole set of flags, leaving a plain window with minimise, maximise and close
    // buttons.
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

snakeBuilder::~snakeBuilder()
{
    delete ui;
}

bool snakeBuilder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->labelImage && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // The position is in label coordinates and is used as a picture position without
        // conversion, so the picture must be drawn unscaled from the label's top left corner.
        handlePress(press->localPos().toPoint(), press->button());
    }
    // The filter only observes: false lets the label receive the event as well.
    return false;
}

void snakeBuilder::handlePress(const QPoint& picturePos, Qt::MouseButton button)
{
    if (!contour::retouchPressInside(picturePos))
        return;

    if (ui->butPoint->isChecked()) {
        // Only the column is converted, since the mask is in capture coordinates and the picture
        // is its left-right mirror. In this mode any mouse button starts a search.
        m_contour
            = contour::searchFromClick(m_outlineMask, contour::captureColumn(picturePos.x()), picturePos.y(), m_search);
        showPicture(contour::drawContourOnPicture(m_picture, m_contour));
        return;
    }
    if (!ui->butCourbe->isChecked())
        return;

    if (button == Qt::LeftButton) {
        // A closed polygon takes no more corners; a right click or a mode button opens it again.
        if (m_polygonClosed)
            return;
        m_contour.count = 0;
        qDebug() << "add pontr " << m_manualPoints.size();
        if (m_manualPoints.size() < contour::ManualPointLimit)
            m_manualPoints.append(picturePos);
        if (drawCourbe())
            m_polygonClosed = true;
    } else if (button == Qt::RightButton) {
        m_contour.count = 0;
        // Reopens the polygon before its last corner goes, so that left clicks add corners again.
        m_polygonClosed = false;
        qDebug() << "delete point";
        if (!m_manualPoints.isEmpty())
            m_manualPoints.removeLast();
        qDebug() << "drawCourbe";
        drawCourbe();
        qDebug() << "finnished";
    }
}

bool snakeBuilder::drawCourbe()
{
    // Emptied first, so an open polygon leaves no earlier contour that validate could accept.
    m_contour.count = 0;
    qDebug() << m_manualPoints.size();
    const bool closed = contour::closeManualPolygon(m_manualPoints);
    if (closed)
        contour::rasteriseManualPolygon(m_manualPoints, m_contour);
    showPicture(contour::drawManualPolygon(m_picture, m_manualPoints, closed));
    return closed;
}

bool snakeBuilder::validate()
{
    // The limit itself is refused: the count must be greater than it.
    if (m_contour.count > contour::UsableContourPixels) {
        accept();
        return true;
    }
    QMessageBox box;
    box.setStyleSheet(darkDialogStyle());
    box.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/iconeContour.png")));
    box.setWindowTitle(tr("Erreur"));
    box.setText(tr("Le contour n'est pas valide.") + QLatin1Char('\n')
        + tr("Veuillez définir un contour correct ou fermer la fenêtre sans valider."));
    DialogSeams::execMessageBox(box);
    // The dialog stays open with its contour and corners, so the user can go on from there.
    return false;
}

void snakeBuilder::clearList()
{
    m_manualPoints.clear();
    m_polygonClosed = false;
    showPicture(m_picture);
}

void snakeBuilder::showPicture(const QImage& picture)
{
    m_shown = picture;
    ui->labelImage->setPixmap(QPixmap::fromImage(picture));
}
