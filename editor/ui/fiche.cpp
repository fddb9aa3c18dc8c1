/*
 * Builds the case editor's window and keeps its layout and events in order. The constructor sets
 * up the form, creates the document, the export menu and the scene, then connects the signals; the
 * event filter later turns resizes into resizeImages() and passes mouse events of the picture on.
 * Work that may process events holds a scope on mFrames, which calls lastFrameEnded() when all are
 * closed. The busy flags and mCloseAsked put off a close request that comes at a bad time.
 */
#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "core/ownevents.h"
#include "editor/ficheanalysis.h"
#include "editor/fichedocument.h"
#include "editor/fichelayout.h"
#include "editor/fichepreferences.h"
#include "store/societe.h"
#include "store/sql_tools.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMenu>
#include <QPen>
#include <QProgressBar>
#include <QRegExpValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{

void setObjectEnabled(QObject* object, bool enabled)
{
    // QWidget and QAction each have their own setEnabled(), so the type is tested first. A null
    // pointer or any other object is ignored.
    if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setEnabled(enabled);
    else if (auto* action = qobject_cast<QAction*>(object))
        action->setEnabled(enabled);
}

} // namespace

fiche::fiche(SQL_tools* sqlTools, utilisateur* user, societe* company, Orvel_Tane* mainWindow, printer* printerDevice)
    : QWidget(nullptr)
    , ui(new Ui::fiche)
{
    mPrinter = printerDevice;

    // The form sits on the editor, or on low screens in a scroll area so that
    // the window may be smaller than the form.
    const QSize screen = FicheLayout::primaryScreenSize();
    if (!FicheLayout::formInScrollArea(screen)) {
        ui->setupUi(this);
    } else {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        mFormScrollArea = new QScrollArea(this);
        mFormScrollArea->setObjectName(QStringLiteral("formScrollArea"));
        mFormScrollArea->setFrameShape(QFrame::NoFrame);
        // Beside and below the form the window stays dark.
        QPalette dark = mFormScrollArea->viewport()->palette();
        dark.setColor(QPalette::Window, QColor(72, 72, 72));
        mFormScrollArea->viewport()->setPalette(dark);
        mFormScrollArea->viewport()->setBackgroundRole(QPalette::Window);
        mFormScrollArea->viewport()->setAutoFillBackground(true);
        auto* page = new QWidget;
        // The form is built on the page, so its title, icon and size land there and are carried
        // over to the editor below.
        ui->setupUi(page);
        mFormScrollArea->setWidget(page);
        box->addWidget(mFormScrollArea);
        setWindowTitle(page->windowTitle());
        setWindowIcon(page->windowIcon());
        // The window takes the page's size plus 2 pixels, but no more than the screen: a page 1200
        // wide on a screen 1024 wide gives 1024. The inner qMax keeps the limit at 1 or more if
        // the screen size is unknown.
        resize(qMin(page->width() + 2, qMax(screen.width(), 1)), qMin(page->height() + 2, qMax(screen.height(), 1)));
    }

    mFrames.setAllClosed([this] { lastFrameEnded(); });
    imageViewer.setOpenFrames(&mFrames);
    mMainWindow = mainWindow;
    mSqlTools = sqlTools;
    mSociete = company;
    mUtilisateur = user;

    // Created after the form, the bar lies above it among the editor's children and can cover it.
    mLoadingBar = new QProgressBar(this);
    // The document must exist before the signals are connected, because applyArrangement() reads
    // it on each resize.
    mDocument = std::make_unique<FicheDocument>();

    mLoadingBar->setStyleSheet(QStringLiteral("QProgressBar::chunk{background-color:rgb(4,174,209)}"));
    mLoadingBar->setGeometry(FicheLayout::overlayGeometry(size()));
    mLoadingBar->hide();
    isLoading = false;

    exportMenu = new QMenu(ui->butSaveFiche);
    actionPdfSimple = new QAction(tr("PDF simple"), exportMenu);
    actionPdfSimple->setObjectName(QStringLiteral("actionPdfSimple"));
    actionPdfDetaille = new QAction(tr("PDF détaillé"), exportMenu);
    actionPdfDetaille->setObjectName(QStringLiteral("actionPdfDetaille"));
    actionExporterFiche = new QAction(tr("Exporter la fiche"), exportMenu);
    actionExporterFiche->setObjectName(QStringLiteral("actionExporterFiche"));
    exportMenu->addAction(actionPdfSimple);
    exportMenu->addAction(actionPdfDetaille);
    exportMenu->addAction(actionExporterFiche);
    ui->butSaveFiche->setMenu(exportMenu);
    holdFrameWhileShown(exportMenu);

    // The scene has no parent and a view does not own its scene, so the destructor has to free it.
    // The two items added next belong to the scene.
    scene = new QGraphicsScene;
    measureLine = scene->addLine(-1, -1, -1, -1, QPen(QBrush(QColor(112, 179, 211)), 2.0, Qt::SolidLine));
    ecartSquare = scene->addRect(-1, -1, -1, -1, QPen(QBrush(Qt::green), 2.0, Qt::SolidLine), Qt::NoBrush);
    ui->imageCommande->setScene(scene);
    // Mouse events of a graphics view arrive at its viewport, so the filter sits there. The one on
    // the editor itself catches close and resize.
    ui->imageCommande->viewport()->installEventFilter(this);
    installEventFilter(this);
    ui->imageCommande->setMouseTracking(true);

    // The pattern wants two digits, but a single digit is an unfinished match and can be typed, so
    // changeAge() also sees one-digit and empty texts.
    ui->comboAge->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{2}")), ui->comboAge));
    ui->swColorTools->setCurrentWidget(ui->pageToolClassic);
    ui->tbDummy->hide();

    connectForm();
    connectPhotos();
    buildOrderTab();
    connectPhotoMenus();
    connectSend();
    connectExports();

    mDocument->dateDeliver.setTimeSpec(Qt::UTC);
    // No tool is chosen yet: neither the measuring line nor the square shows.
    toolChanged();

    // Without a database or a company the preferences are not read, and the distance label and
    // unit keep their defaults.
    if (mSqlTools && mSociete) {
        const QString preferences = mSqlTools->getLocalPreferences(mSociete->idCloud);
        if (FichePreferences::measureInInches(preferences)) {
            ui->qlDistanceLabel->setText(tr("Distance (in)"));
            mDocument->measureInInches = true;
        }
    }

    // The layout keeps the label's place while it is hidden, so its neighbours do not move when it
    // comes and goes.
    QSizePolicy keepPlace = ui->labDeltaESlider->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    ui->labDeltaESlider->setSizePolicy(keepPlace);
}

fiche::~fiche()
{
    mFrames.checkAllClosed("fiche");
    // Deletion waits for the event loop, so the view that still shows the scene is normally gone
    // first.
    scene->deleteLater();
    releaseOrderWidgets();
    mDocument.reset();
    delete ui;
    // Deleting a child also removes it from its parent, so QWidget's destructor does not free the
    // bar again.
    delete mLoadingBar;
}

void fiche::connectForm()
{
    connect(ui->butPatient, &QPushButton::released, this, &fiche::chanchePatientName);
    connect(ui->toolBox, &QTabWidget::currentChanged, this, &fiche::resizeImages);
    connect(ui->comboSexe, qOverload<int>(&QComboBox::currentIndexChanged), this, &fiche::changeSexe);
    connect(ui->comboAge, &QLineEdit::textChanged, this, &fiche::changeAge);
    connectAnalysisView();
    connect(ui->butCollaborateur, &QPushButton::released, this, &fiche::chooseACollaborateur);
}

void fiche::holdFrameWhileShown(QMenu* menu)
{
    // The scope lasts from just before the menu shows until it hides. mMenuFrame holds one scope
    // for all menus passed here, so they must be shown one at a time.
    connect(menu, &QMenu::aboutToShow, this, [this] { mMenuFrame.emplace(mFrames); });
    connect(menu, &QMenu::aboutToHide, this, [this] { mMenuFrame.reset(); });
}

void fiche::setControlEnabled(QObject* control, bool enabled)
{
    setObjectEnabled(control, enabled);
}

bool fiche::eventFilter(QObject* watched, QEvent* event)
{
    // A close request never closes the editor: the main window forgets and
    // deletes it on ficheClose. While busy, the work still uses the editor:
    // the request waits for the end of the busy period; before the main
    // window has registered the editor, it waits for that.
    if (watched == this && event->type() == QEvent::Close) {
        if (isLoading || mBusyChanging || !ficheLoaded)
            mCloseAsked = true;
        else
            closeFiche();
        // Both steps are needed: a close event counts as accepted unless it is ignored, and
        // returning true keeps it from the widget's own handler.
        event->ignore();
        return true;
    }
    // This test comes after the close request, which must be noted even while loading. Returning
    // false leaves the event to its normal receiver.
    if (isLoading || !isVisible())
        return false;
    if (watched == this && event->type() == QEvent::Resize)
        resizeImages();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        // The filter also sees the editor's own mouse events; only those of the picture's viewport
        // are handled.
        if (watched == ui->imageCommande->viewport())
            handleViewEvent(event);
        break;
    default:
        break;
    }
    return false;
}

void fiche::resizeImages()
{
    const OpenFrames::Scope frame(mFrames);
    // Processing events below may deliver another resize: it is applied once
    // after this one instead of re-entering.
    if (mInResize) {
        mResizePending = true;
        return;
    }
    mInResize = true;
    do {
        // Cleared before the work starts, so a resize that arrives during this pass asks for
        // another one. Three resizes during one pass still cost a single extra pass, which uses
        // the latest size.
        mResizePending = false;
        applyArrangement();
        KvEvents::runPending();
    } while (mResizePending);
    mInResize = false;
}

void fiche::applyArrangement()
{
    const QSize editor = size();
    mLoadingBar->setGeometry(FicheLayout::overlayGeometry(editor));
    ui->gridLayout_12->setSpacing(FicheLayout::imageToolsSpacing(editor));
    resizePickers(editor);

    const FicheLayout::Arrangement arrangement = FicheLayout::arrangementFor(editor);
    // One value serves all four sides of the layout.
    const int margin = arrangement.analyseRightMargin;
    ui->gridLayout_2->setContentsMargins(margin, margin, margin, margin);
    ui->widgContextPictures->setFixedWidth(arrangement.contextPicturesWidth);
    for (QToolButton* button :
        { ui->ContextBut_visage, ui->contexteBut_ecart1, ui->contexteBut_ecart2, ui->contexteBut_sourire })
        button->setFixedSize(arrangement.photoButton);

    const std::pair<const QByteArray*, QToolButton*> photos[] = {
        { &mDocument->contexte1, ui->ContextBut_visage },
        { &mDocument->contexte2, ui->contexteBut_sourire },
        { &mDocument->contexte3, ui->contexteBut_ecart1 },
        { &mDocument->contexte4, ui->contexteBut_ecart2 },
    };
    // The icon size is copied from the button, so this must follow the loop that sets the buttons'
    // sizes. A button without a photo keeps its icon size.
    for (const auto& [bytes, button] : photos)
        if (!bytes->isEmpty())
            button->setIconSize(button->size());

    // Each call scales the document's full legend again, so repeated resizes do not blur it. A
    // null legend leaves the label as it was.
    const auto showLegend = [this](const QImage& legend) {
        if (!legend.isNull())
            ui->labelEchelle->setPixmap(QPixmap::fromImage(legend).scaled(
                ui->labelEchelle->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    };
    if (ui->butMultizone->isChecked())
        showLegend(mDocument->echelleTeinte);
    // Both legends share one label, so if both buttons were checked the translucency legend would
    // replace the other.
    if (ui->butTranslu->isChecked())
        showLegend(mDocument->echelleTranslu);
}
