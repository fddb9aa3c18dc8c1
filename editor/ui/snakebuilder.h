#pragma once

#include "analysis/contour_retouch.h"
#include "analysis/resultsnake.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPoint>

namespace Ui
{
class snakeBuilder;
}

// "Retouche contour": the user redoes a case's tooth contour, by a click
// inside the tooth (automatic search from that point) or by clicking the
// corners of a polygon closed by coming back near the first corner. The
// picture is the capture mirrored left to right; the outline mask is in
// capture coordinates. After exec() returns Accepted, contour() holds the
// new contour in capture coordinates.
class snakeBuilder : public QDialog
{
    Q_OBJECT

public:
    snakeBuilder(const QImage& picture, quint8** outlineMask, QWidget* parent = nullptr);
    ~snakeBuilder() override;

    resultSnake contour() const { return m_contour; }
    QList<QPoint> manualPoints() const { return m_manualPoints; }
    bool polygonClosed() const { return m_polygonClosed; }
    // What the picture label shows.
    QImage shownPicture() const { return m_shown; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    bool validate();
    bool drawCourbe();
    void clearList();

private:
    void handlePress(const QPoint& picturePos, Qt::MouseButton button);
    void showPicture(const QImage& picture);

    Ui::snakeBuilder* ui;
    resultSnake m_contour;
    QImage m_picture;
    QImage m_shown;
    quint8** m_outlineMask;
    contour::RetouchSearch m_search;
    QList<QPoint> m_manualPoints;
    bool m_polygonClosed = false;
};
