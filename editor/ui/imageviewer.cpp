/*
 * Shows one picture in a scroll area, zooms it and prints it. loadPictureBytes must come first: it
 * fills the picture that the other steps read, and zooming and printing do nothing while it is
 * null. The zoom actions, the wheel and fitPictureToView all pass through applyZoomFactor, which
 * keeps the scale, the label size and the scroll bars in step. While the fit action is checked,
 * the scroll area sizes the label instead.
 */
#include "editor/ui/imageviewer.h"

#include "editor/contextphotos.h"
#include "widgets/dialogseams.h"
#include "widgets/openframes.h"
#include "widgets/qmessageboxx.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

ImageViewer::ImageViewer()
    : QMainWindow(nullptr)
{
    setWindowTitle(tr("Visionneuse"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/dent.png")));

    pictureLabel = new QLabel;
    pictureLabel->setObjectName(QStringLiteral("pictureLabel"));
    pictureLabel->setBackgroundRole(QPalette::Base);
    // The ignored size policy lets the label take sizes unrelated to its pixmap, and scaled
    // contents stretch the pixmap to fill it. Together they make resizing the label the whole of
    // zooming.
    pictureLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pictureLabel->setScaledContents(true);

    pictureScroll = new QScrollArea;
    pictureScroll->setObjectName(QStringLiteral("pictureScroll"));
    pictureScroll->setBackgroundRole(QPalette::Dark);
    pictureScroll->setWidget(pictureLabel);
    setCentralWidget(pictureScroll);

    const auto makeAction = [this](const char* name, const QString& text, const QString& shortcut) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(QKeySequence(shortcut));
        return action;
    };
    printAction = makeAction("printAction", tr("&Imprimer..."), tr("Ctrl+P"));
    printAction->setEnabled(false);
    connect(printAction, &QAction::triggered, this, &ImageViewer::print);
    closeAction = makeAction("closeAction", tr("Fermer"), tr("Ctrl+Q"));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    zoomInAction = makeAction("zoomInAction", tr("Zoom &+ (25%)"), tr("Ctrl++"));
    zoomInAction->setEnabled(false);
    connect(zoomInAction, &QAction::triggered, this, &ImageViewer::zoomIn);
    zoomOutAction = makeAction("zoomOutAction", tr("Zoom &- (25%)"), tr("Ctrl+-"));
    zoomOutAction->setEnabled(false);
    connect(zoomOutAction, &QAction::triggered, this, &ImageViewer::zoomOut);
    initialSizeAction = makeAction("initialSizeAction", tr("&Taille initiale"), tr("Ctrl+S"));
    initialSizeAction->setEnabled(false);
    connect(initialSizeAction, &QAction::triggered, this, &ImageViewer::normalSize);
    fitAction = makeAction("fitAction", tr("&Ajuster"), tr("Ctrl+F"));
    fitAction->setEnabled(false);
    // A checkable action toggles before it emits triggered, so fitToWindow already reads the new
    // state.
    fitAction->setCheckable(true);
    connect(fitAction, &QAction::triggered, this, &ImageViewer::fitToWindow);

    menuFichier = new QMenu(tr("&Fichier"), this);
    menuFichier->addAction(printAction);
    menuFichier->addSeparator();
    menuFichier->addAction(closeAction);
    menuVue = new QMenu(tr("&Vue"), this);
    menuVue->addAction(zoomInAction);
    menuVue->addAction(zoomOutAction);
    menuVue->addAction(initialSizeAction);
    menuVue->addSeparator();
    menuVue->addAction(fitAction);
    menuBar()->addMenu(menuFichier);
    menuBar()->addMenu(menuVue);

    // Three fifths of the available screen: 1920 by 1080 gives 1152 by 648. Without a screen the
    // default size stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableSize() * 3 / 5);
}

ImageViewer::~ImageViewer() = default;

bool ImageViewer::loadPictureBytes(const QByteArray& bytes)
{
    // Taken first so that it lasts through the nested event loop of the error box.
    const OpenFrames::Scope frame(ownerFrames);
    const QImage decoded = ContextPhotos::decode(bytes);
    if (decoded.isNull()) {
        qmessageboxx box;
        box.setWindowTitle(QGuiApplication::applicationDisplayName());
        box.setText(tr("Erreur Chargement %1.").arg(tr("de l'image")));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        // With a null picture, later zoom and print requests return early instead of using the
        // previous photo.
        picture = QPixmap();
        pictureLabel->setPixmap(picture);
        pictureLabel->adjustSize();
        return false;
    }
    picture = QPixmap::fromImage(decoded);
    pictureLabel->setPixmap(picture);
    pictureScale = 1.0;
    printAction->setEnabled(true);
    fitAction->setEnabled(true);
    refreshZoomActions();
    // While the fit action is checked the scroll area decides the label's size, so the natural
    // size must not be forced on it.
    if (!fitAction->isChecked())
        pictureLabel->adjustSize();
    return true;
}

void ImageViewer::fitPictureToView()
{
    if (picture.isNull())
        return;
    // The smaller ratio makes both sides fit: 4000 by 3000 in an 800 by 600 area gives 0.2.
    // applyZoomFactor multiplies the current scale, so this expects a scale of 1.0, as straight
    // after a load.
    const float h = float(pictureScroll->height()) / float(picture.height());
    const float w = float(pictureScroll->width()) / float(picture.width());
    applyZoomFactor(std::min(h, w));
}

void ImageViewer::zoomIn()
{
    applyZoomFactor(1.25);
}

void ImageViewer::zoomOut()
{
    // 0.8 is the inverse of 1.25, so one step in and one step out cancel unless a limit cuts in.
    applyZoomFactor(0.8);
}

void ImageViewer::normalSize()
{
    pictureLabel->adjustSize();
    pictureScale = 1.0;
}

void ImageViewer::fitToWindow()
{
    const bool fit = fitAction->isChecked();
    // Must come before normalSize: while the widget is resizable, the scroll area would impose its
    // own size again.
    pictureScroll->setWidgetResizable(fit);
    if (!fit)
        normalSize();
    refreshZoomActions();
}

void ImageViewer::wheelEvent(QWheelEvent* event)
{
    // Each event is one step, whatever the size of its delta; a purely horizontal turn has 0 here
    // and changes nothing.
    const int delta = event->angleDelta().y();
    if (delta > 0)
        applyZoomFactor(1.25);
    else if (delta < 0)
        applyZoomFactor(0.8);
    event->accept();
}

void ImageViewer::applyZoomFactor(double factor)
{
    if (picture.isNull())
        return;
    // The wheel is not bounded by the actions: the label's own limits keep
    // its size a sane number of pixels.
    const double longer = std::max(picture.width(), picture.height());
    const double shorter = std::min(picture.width(), picture.height());
    const double maxScale = MaxLabelSide / longer;
    // The inner minimum keeps the lower bound from passing the upper one, which std::clamp does
    // not allow. A 20000 by 1 picture has a maxScale of 0.8192 while 1.0 / shorter is 1.0, so both
    // bounds become 0.8192.
    const double minScale = std::min(1.0 / shorter, maxScale);
    const double previous = pictureScale;
    pictureScale = std::clamp(pictureScale * factor, minScale, maxScale);
    // The ratio really reached, not the one asked for. For a 4000 pixel side the limit is 4.096,
    // so 1.25 at scale 4.0 yields 1.024, and the scroll bars must move by that.
    const double applied = pictureScale / previous;

    pictureLabel->resize(qRound(pictureScale * picture.width()), qRound(pictureScale * picture.height()));
    shiftScrollBar(pictureScroll->horizontalScrollBar(), applied);
    shiftScrollBar(pictureScroll->verticalScrollBar(), applied);

    // While the picture follows the window the zoom actions stay off.
    if (!fitAction->isChecked()) {
        // From 1.0, five steps in reach about 3.05 and five steps out about 0.328, and the
        // matching action goes off there.
        zoomInAction->setEnabled(pictureScale < 3.0);
        zoomOutAction->setEnabled(pictureScale > 0.333);
    }
}

void ImageViewer::shiftScrollBar(QScrollBar* bar, double factor)
{
    // Keeps the centre of the view in place. At value 100 with a page of 400 and factor 1.25 the
    // result is 125 + 50 = 175, so the centre moves from 300 to 375, which is 300 times 1.25.
    bar->setValue(int(factor * bar->value() + ((factor - 1) * bar->pageStep() / 2)));
}

// Needs no look at the scale: its callers run it either with the fit action checked or just after
// the scale went back to 1.0.
void ImageViewer::refreshZoomActions()
{
    const bool fit = fitAction->isChecked();
    zoomInAction->setEnabled(!fit);
    zoomOutAction->setEnabled(!fit);
    initialSizeAction->setEnabled(!fit);
}

void ImageViewer::print()
{
    const OpenFrames::Scope frame(ownerFrames);
    if (picture.isNull())
        return;
    // Keeping the printer lets choices made in the dialog serve the next print.
    if (!viewerPrinter)
        viewerPrinter = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    if (!DialogSeams::execPrintDialog(viewerPrinter.get(), this))
        return;
    QPainter painter(viewerPrinter.get());
    const QRect rect = painter.viewport();
    QSize size = picture.size();
    size.scale(rect.size(), Qt::KeepAspectRatio);
    // The viewport is the largest area of the picture's proportions on the page, and the window
    // maps picture pixels onto it. On an 800 by 1100 page, 4000 by 3000 prints as 800 by 600, and
    // drawing at 0, 0 fills it.
    painter.setViewport(rect.x(), rect.y(), size.width(), size.height());
    painter.setWindow(picture.rect());
    painter.drawPixmap(0, 0, picture);
}
