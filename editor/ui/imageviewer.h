#pragma once

#include <QMainWindow>
#include <QPixmap>

#include <memory>

class OpenFrames;
class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QScrollArea;
class QScrollBar;
class QWheelEvent;

// The window "Visionneuse" in which a patient photo is looked at, zoomed and
// printed. It shows one picture at a time, handed over as encoded bytes.
class ImageViewer : public QMainWindow
{
    Q_OBJECT

public:
    // The label never grows beyond this on its longer side, nor below one
    // pixel on its shorter side, whatever the wheel asks.
    static constexpr int MaxLabelSide = 16384;

    ImageViewer();
    ~ImageViewer() override;

    // Decodes and shows a picture; false, after a box, when the bytes are no
    // picture (the view is then emptied, the actions stay as they were).
    bool loadPictureBytes(const QByteArray& bytes);
    // Scales the picture to fit the scroll area, keeping its aspect ratio.
    void fitPictureToView();

    double currentScale() const { return pictureScale; }

    // The frames of the window that owns the viewer: its boxes and its print
    // dialog keep that window too until they return.
    void setOpenFrames(OpenFrames* frames) { ownerFrames = frames; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private slots:
    void print();
    void zoomIn();
    void zoomOut();
    void normalSize();
    void fitToWindow();

private:
    void applyZoomFactor(double factor);
    void shiftScrollBar(QScrollBar* bar, double factor);
    void refreshZoomActions();

    QLabel* pictureLabel = nullptr;
    QScrollArea* pictureScroll = nullptr;
    QPixmap picture;
    double pictureScale = 1.0;
    // Made at the first print and kept for the next ones.
    std::unique_ptr<QPrinter> viewerPrinter;
    QAction* printAction = nullptr;
    QAction* closeAction = nullptr;
    OpenFrames* ownerFrames = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* initialSizeAction = nullptr;
    QAction* fitAction = nullptr;
    QMenu* menuFichier = nullptr;
    QMenu* menuVue = nullptr;
};
