/*
 * Drives the editor's analysis view: the picture or zone map behind the scene, the legend beside
 * it, and the mouse tools that measure a distance, compare shades or name a zone's shade. A
 * button's slot sets the zoning mode or tool page and replaces the scene's background;
 * handleViewEvent then reads the checked buttons to decide what a mouse event means. The pictures
 * are shown mirrored left to right, so a view x goes through pictureColumn before it indexes
 * maskDent or carteTeinte. connectAnalysisView has to run before a menu is built or a shade
 * measured, because it creates the shade map both use.
 */
#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "analysis/colorimetry.h"
#include "analysis/gauges.h"
#include "analysis/image.h"
#include "core/ownevents.h"
#include "editor/ficheanalysis.h"
#include "editor/fichedocument.h"
#include "editor/ficheview.h"
#include "editor/ui/ecartteinteinfo.h"
#include "editor/ui/snakebuilder.h"
#include "store/sql_tools.h"
#include "widgets/mnemonic.h"

#include <QCoreApplication>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace
{
// Ends of the L, a/c and b/h gauges. The same two numbers are printed beside the bars, so scale
// and captions change together.
constexpr int BarMin = -25;
constexpr int BarMax = 25;
constexpr QRgb CursorWhite = 0xFFFFFFFF;

// Fits the picture to the label's size at the moment of the call, keeping its proportions: a
// 50x100 picture in a 100x400 label becomes 100x200. A later resize of the label does not rescale
// it; the caller has to show the picture again.
void showScaled(QLabel* label, const QImage& picture)
{
    label->setPixmap(QPixmap::fromImage(picture).scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// QString::number ignores the user's locale, so 12.34 reads "12.3" with a point everywhere.
QString oneDecimal(float value)
{
    return QString::number(double(value), 'f', 1);
}
} // namespace

// ---- Construction -----------------------------------------------------------

void fiche::connectAnalysisView()
{
    // measureEcartTeinte and buildTeintierMenu dereference this pointer without a test, so it is
    // created before any connection can reach them.
    mEcartShadeMap = std::make_unique<FicheAnalysis::EcartShadeMap>();
    scene->setSceneRect(0, 0, CaptureSide, CaptureSide);

    // Qt runs the slots of one signal in the order they were connected. classicToolSelected comes
    // first and checks tbDummy; the view's slot comes second, so that setCommandeZonage has the
    // last word on which zone button is checked.
    connect(ui->butImage, &QToolButton::clicked, this, &fiche::classicToolSelected);
    // clicked carries the button's checked state, which arrives here as drawBorder.
    connect(ui->butImage, &QToolButton::clicked, this, &fiche::setCommandeImage);
    connect(ui->but1zone, &QToolButton::clicked, this, &fiche::classicToolSelected);
    connect(ui->but1zone, &QToolButton::clicked, this, &fiche::change1zone);
    connect(ui->but3zones, &QToolButton::clicked, this, &fiche::classicToolSelected);
    connect(ui->but3zones, &QToolButton::clicked, this, &fiche::change3zones);
    connect(ui->but9zones, &QToolButton::clicked, this, &fiche::classicToolSelected);
    connect(ui->but9zones, &QToolButton::clicked, this, &fiche::change9zones);
    connect(ui->butMultizone, &QToolButton::clicked, this, &fiche::classicToolSelected);
    connect(ui->butMultizone, &QToolButton::clicked, this, &fiche::changeMultizone);
    connect(ui->butTranslu, &QToolButton::clicked, this, &fiche::setCommandeTranslucidite);
    connect(ui->butTranslu, &QToolButton::clicked, this, &fiche::toolChanged);

    connect(ui->butContour, &QToolButton::clicked, this, &fiche::buildContour);
    connect(ui->butEcartsTeinte, &QToolButton::clicked, this, &fiche::ecartTeinteSelected);
    connect(ui->butAnalyseBlWh, &QToolButton::clicked, this, &fiche::analyseBlWhSelected);
    connect(ui->butMeasuring, &QToolButton::clicked, this, &fiche::measuringSelected);
    // Spin box and slider set each other. The loop ends because setValue with an unchanged value
    // emits nothing: typing 60 moves the slider to 60, the slider writes 60 back without effect,
    // and the picture is built once.
    connect(ui->sbLuminosite, qOverload<int>(&QSpinBox::valueChanged), ui->hsLuminosite, &QSlider::setValue);
    connect(ui->sbContraste, qOverload<int>(&QSpinBox::valueChanged), ui->hsContraste, &QSlider::setValue);
    connect(ui->butImage, &QToolButton::toggled, this, [this](bool on) {
        if (!on)
            ui->swColorTools->setCurrentWidget(ui->pageToolClassic);
    });
    connect(ui->hsLuminosite, &QSlider::valueChanged, this, [this](int value) {
        ui->sbLuminosite->setValue(value);
        applyBrightnessContrast();
    });
    connect(ui->hsContraste, &QSlider::valueChanged, this, [this](int value) {
        ui->sbContraste->setValue(value);
        applyBrightnessContrast();
    });
    // The new state is ignored, so a switch between the two radio buttons runs both handlers. The
    // button being unchecked emits first and the newly checked one last, which leaves the letters
    // of the chosen colour space. The reset drops readings taken in the other space.
    connect(ui->rbToolLab, &QRadioButton::toggled, this, [this](bool) {
        resetEcartTeinte();
        ui->labCIEAC->setText(QStringLiteral("a"));
        ui->labCIEBH->setText(QStringLiteral("b"));
    });
    connect(ui->rbToolLch, &QRadioButton::toggled, this, [this](bool) {
        resetEcartTeinte();
        ui->labCIEAC->setText(QStringLiteral("c"));
        ui->labCIEBH->setText(QStringLiteral("h"));
    });
    // The dial counts in steps of two: position 3 shows "6" and setCommandeZonage passes 6 to the
    // map. Position 0 shows "1" but passes 0.
    connect(ui->dialAvgMultizone, &QDial::valueChanged, this, [this](int value) {
        ui->labAvgMultizone->setText(value == 0 ? QStringLiteral("1") : QString::number(value * 2));
        setCommandeZonage();
    });
    // The label is the context object, so the connection ends with the label the handler writes
    // to.
    connect(ui->butMultizone, &QToolButton::toggled, ui->labMultiZoneShadeClicked, [this](bool on) {
        if (!on) {
            ui->labMultiZoneShadeClicked->setText(QString());
            ui->labMultiZoneShadeClicked->setStyleSheet(QString());
        }
    });
    // clicked is emitted only for a user's click; toggled also covers the button being checked
    // from code.
    connect(ui->butEcartsTeinte, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            ecartTeinteSelected();
    });
    // The averaging dial is not offered: the zone map keeps its initial value.
    ui->labAvgMultizone->hide();
    ui->dialAvgMultizone->hide();

    connect(ui->tbShowShadeComment, &QToolButton::clicked, this, &fiche::showShadeCommand);
    // On the editor itself the form connects the info button by its name.
    if (mFormScrollArea)
        connect(ui->tbEcartTeinteInfo, &QToolButton::clicked, this, &fiche::on_tbEcartTeinteInfo_clicked);

    // Shade names come from the guides' data; as plain text, a name containing markup characters
    // is shown literally instead of being interpreted.
    ui->labToolShade->setTextFormat(Qt::PlainText);
    ui->labMultiZoneShadeClicked->setTextFormat(Qt::PlainText);
}

// ---- Views ------------------------------------------------------------------

void fiche::setCommandeImage(bool drawBorder)
{
    ui->gbTeintier->hide();
    // The picture is the scene's background, not an item, so measureLine and ecartSquare stay
    // drawn above it when it is replaced.
    scene->setBackgroundBrush(QBrush(QPixmap::fromImage(FicheView::toothPicture(*mDocument, drawBorder))));
    const QImage& empty = mDocument->echelleVide;
    if (!empty.isNull())
        showScaled(ui->labelEchelle, empty);
    else
        ui->labelEchelle->clear();
}

// Draws the map for the document's nbZones and sets the guide's name, the zone button and the
// legend to match. Calls made while a map is being drawn collapse into one more pass: if the user
// picks nine zones during the three-zone map, nbZones becomes 5, the inner call only sets
// mZonagePending, and the loop draws again with 5.
void fiche::setCommandeZonage()
{
    // Events run below, and a close handled there must not delete the editor while this function
    // still uses its members.
    const OpenFrames::Scope frame(mFrames);
    // Processing events below may ask for another map: it is drawn once
    // after this one instead of inside it.
    if (mInZonage) {
        mZonagePending = true;
        return;
    }
    mInZonage = true;
    do {
        mZonagePending = false;
        // Document and guide are looked up again on each pass, since the events run at the end of
        // the previous one may have changed the index or the mode.
        FicheDocument& doc = *mDocument;
        const QVector<shade_guide>& guides = doc.mImage->shadeGuides;
        const bool hasGuide = doc.teintierIndex >= 0 && doc.teintierIndex < guides.size();
        ui->gbTeintier->show();
        // A group box takes "&" as a shortcut mark, so the guide's name is escaped to show it as
        // written.
        ui->gbTeintier->setTitle(hasGuide ? escapeMnemonic(guides.at(doc.teintierIndex).nom) : QString());
        if (doc.mResultSnake.count == 0 || !hasGuide) {
            scene->setBackgroundBrush(QBrush(QPixmap::fromImage(FicheAnalysis::zoneMapView(doc, doc.nbZones, 0))));
            // Leaves the do loop, not a switch, so mInZonage is still cleared below. Nothing can
            // be pending here: the flag was reset at the top of the pass and no events have been
            // run since.
            break;
        }
        // setChecked emits toggled but not clicked, so the change slots behind these buttons are
        // not called again from here.
        switch (doc.nbZones) {
        case 0:
            ui->but1zone->setChecked(true);
            break;
        case 2:
            ui->but3zones->setChecked(true);
            break;
        case 5:
            ui->but9zones->setChecked(true);
            break;
        case 6:
            ui->butMultizone->setChecked(true);
            break;
        default:
            break;
        }
        const QImage view = FicheAnalysis::zoneMapView(doc, doc.nbZones, ui->dialAvgMultizone->value() * 2);
        scene->setBackgroundBrush(QBrush(QPixmap::fromImage(view)));

        const bool shadeLegend = ui->butMultizone->isChecked() || ui->butEcartsTeinte->isChecked()
            || ui->but1zone->isChecked() || ui->but3zones->isChecked() || ui->but9zones->isChecked();
        showScaled(ui->labelEchelle, shadeLegend ? doc.echelleTeinte : doc.echelleVide);
        // Comes after the shade legend so that the translucency scale replaces it when both
        // conditions hold.
        if (ui->butTranslu->isChecked())
            showScaled(ui->labelEchelle, doc.echelleTranslu);
        // Lets the window answer between maps. This is where a nested call can arrive, so the
        // pending flag is tested only afterwards.
        KvEvents::runPending();
    } while (mZonagePending);
    mInZonage = false;
}

void fiche::setCommandeTranslucidite()
{
    ui->butImage->setChecked(true);
    ui->swColorTools->setCurrentWidget(ui->pageToolClassic);
    ui->gbTeintier->show();
    // The translucency picture does not depend on a shade guide, so a guide name left by an
    // earlier view is cleared.
    ui->gbTeintier->setTitle(QString());
    scene->setBackgroundBrush(QBrush(QPixmap::fromImage(mDocument->transluDent.mirrored(true, false))));
    showScaled(ui->labelEchelle, mDocument->echelleTranslu);
}

// nbZones is a mode number, not a count of zones: 0 is one zone, 2 three zones, 5 nine zones and 6
// the multizone map. The mode is set first because setCommandeZonage reads it from the document.
void fiche::change1zone()
{
    mDocument->nbZones = 0;
    setCommandeZonage();
}

void fiche::change3zones()
{
    mDocument->nbZones = 2;
    setCommandeZonage();
}

void fiche::change9zones()
{
    mDocument->nbZones = 5;
    setCommandeZonage();
}

void fiche::changeMultizone()
{
    mDocument->nbZones = 6;
    setCommandeZonage();
}

// ---- Tools ------------------------------------------------------------------

void fiche::classicToolSelected()
{
    ui->swColorTools->setCurrentWidget(ui->pageToolClassic);
    ui->tbDummy->setChecked(true);
    // Comes after the change of button, because toolChanged goes by what is checked at that
    // moment.
    toolChanged();
}

// Only hides the overlays of tools that are not checked. Showing them is left to handleViewEvent,
// once there is a position to draw at.
void fiche::toolChanged()
{
    if (!ui->butMeasuring->isChecked())
        measureLine->hide();
    if (!ui->butEcartsTeinte->isChecked())
        ecartSquare->hide();
}

void fiche::analyseBlWhSelected()
{
    setCommandeImage(false);
    // Needed when both sliders already stand at 50, as the two setValue calls then emit nothing.
    // With the sliders at 70 and 30 the picture is built three times, for 70/30, 50/30 and 50/50,
    // and the last one stays.
    applyBrightnessContrast();
    ui->hsLuminosite->setValue(50);
    ui->hsContraste->setValue(50);
    ui->butImage->setChecked(true);
    ui->swColorTools->setCurrentWidget(ui->pageToolAnalyseBlWh);
    toolChanged();
}

void fiche::measuringSelected()
{
    // viewPicture may still hold the result of applyBrightnessContrast; the tool starts again from
    // the photo without those adjustments.
    mDocument->viewPicture = mDocument->photoDentCCM.copy();
    setCommandeImage(false);
    ui->butImage->setChecked(true);
    ui->swColorTools->setCurrentWidget(ui->pageToolMeasuring);
    ui->lcdMeasuredDistance->display(QStringLiteral("0.0"));
    toolChanged();
}

void fiche::ecartTeinteSelected()
{
    FicheDocument& doc = *mDocument;
    doc.viewPicture = doc.photoDentCCM.copy();
    // Goes before the group box and legend are filled: setCommandeImage hides the first and
    // replaces the second.
    setCommandeImage(true);
    ui->butImage->setChecked(true);
    resetEcartTeinte();
    ui->swColorTools->setCurrentWidget(ui->pageToolEcartTeinte);
    const QVector<shade_guide>& guides = doc.mImage->shadeGuides;
    ui->gbTeintier->show();
    ui->gbTeintier->setTitle(escapeMnemonic(
        doc.teintierIndex >= 0 && doc.teintierIndex < guides.size() ? guides.at(doc.teintierIndex).nom : QString()));
    showScaled(ui->labelEchelle, doc.echelleTeinte);
    for (QLabel* value : { ui->qlCIELLValue, ui->qlCIEACValue, ui->qlCIEBHValue })
        value->setText(oneDecimal(0));
    toolChanged();
}

// Builds a fresh menu instead of editing the old one, because each action's object name carries
// its guide's index and changePoudre reads the index back from the sender's name. Call it again
// when the list of guides changes, or the indexes no longer match.
void fiche::buildTeintierMenu()
{
    auto* menu = new QMenu(ui->tbSelectTeintier);
    for (const FicheAnalysis::TeintierEntry& entry :
        FicheAnalysis::teintierMenuEntries(mDocument->mImage->shadeGuides)) {
        QAction* action = menu->addAction(escapeMnemonic(entry.text));
        action->setObjectName(entry.objectName);
        action->setCheckable(false);
        connect(action, &QAction::triggered, this, &fiche::changePoudre);
    }
    holdFrameWhileShown(menu);
    // setMenu does not take ownership, so the replaced menu would live on as a child of the
    // button. deleteLater rather than delete keeps it until control returns to the event loop, in
    // case a slot of one of its actions is still running.
    QMenu* previous = ui->tbSelectTeintier->menu();
    ui->tbSelectTeintier->setMenu(menu);
    if (previous)
        previous->deleteLater();
    // The shade map was made for the guides loaded before, so it must not serve the next
    // measurement.
    mEcartShadeMap->invalidate();
}

// Looks the point up in carteTeinte and asks the current guide for that entry's colour. Points
// outside the view are moved to its nearest edge first; with no guide selected the colour is
// invalid.
QColor fiche::multizoneShadeColor(int x, int y)
{
    const FicheDocument& doc = *mDocument;
    const QVector<shade_guide>& guides = doc.mImage->shadeGuides;
    if (doc.teintierIndex < 0 || doc.teintierIndex >= guides.size())
        return QColor();
    const QPoint p = FicheAnalysis::clampedViewPoint(QPointF(x, y));
    return FicheAnalysis::zoneShadeColour(
        guides.at(doc.teintierIndex), doc.carteTeinte[FicheAnalysis::pictureColumn(p.x())][p.y()]);
}

void fiche::showMultizoneShade(int x, int y)
{
    const FicheDocument& doc = *mDocument;
    const QPoint p = FicheAnalysis::clampedViewPoint(QPointF(x, y));
    const int column = FicheAnalysis::pictureColumn(p.x());
    const QColor colour = multizoneShadeColor(x, y);
    // Outside the tooth, or no shade of the guide there.
    if (doc.maskDent[column][p.y()] == 0 || !colour.isValid()) {
        ui->labMultiZoneShadeClicked->setText(QString());
        ui->labMultiZoneShadeClicked->setStyleSheet(QString());
        return;
    }
    // A valid colour means that teintierIndex and the map's entry were both accepted, which the
    // at() calls below rely on. The entry is a position in poudresCalibrees: 4 names the fifth
    // shade.
    const shade_guide& guide = doc.mImage->shadeGuides.at(doc.teintierIndex);
    ui->labMultiZoneShadeClicked->setText(guide.poudresCalibrees.at(doc.carteTeinte[column][p.y()]).nom);
    ui->labMultiZoneShadeClicked->setStyleSheet(FicheAnalysis::zoneShadeStyle(colour));
}

// Lets the user draw the contour by hand on the mirrored, colour-corrected photo. An accepted
// contour is serialized into the document and stored before reloadCurrentFiche is emitted, so a
// reload finds it; a cancelled dialog changes nothing. Without mSqlTools the contour is kept in
// the document only.
void fiche::buildContour()
{
    const OpenFrames::Scope frame(mFrames);
    FicheDocument& doc = *mDocument;
    QImage picture = doc.photoDent.mirrored(true, false);
    doc.mImage->ApplyCCM(&picture);
    snakeBuilder dialog(picture.copy(), doc.zoneDetourage.rows());
    if (dialog.exec() != QDialog::Accepted)
        return;
    doc.typeContour = doc.mImage->serializeResultSnake(dialog.contour());
    if (mSqlTools)
        mSqlTools->setFicheTypeContour(doc.idFiche, doc.typeContour);
    emit reloadCurrentFiche(doc.idFiche);
}

// ---- Mouse tools --------------------------------------------------------------

void fiche::handleViewEvent(QEvent* event)
{
    FicheDocument& doc = *mDocument;
    // Null for Enter and Leave, which then get position (0, 0); the values derived from it are
    // used only by the mouse cases.
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    const QPointF local = mouse ? mouse->localPos() : QPointF();
    const QPoint clamped = FicheAnalysis::clampedViewPoint(local);
    const int x = clamped.x();
    const int y = clamped.y();
    const bool inTooth = doc.maskDent[FicheAnalysis::pictureColumn(x)][y] != 0;
    // Not clamped, unlike x and y: the square's corners may lie outside the picture until
    // clampEcartSquare brings them in.
    const QPoint point = local.toPoint();

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press on the tooth frees a fixed square, so a new one can be started.
        if (inTooth)
            ecartSquareFixed = false;
        measuring = ui->butMeasuring->isChecked();
        if (ui->butMeasuring->isChecked()) {
            measureLine->show();
            measureLine->setLine(QLineF(point, point));
        } else if (ui->butEcartsTeinte->isChecked()) {
            ecartSquare->setVisible(inTooth);
            if (inTooth) {
                ecartSquareStart = point;
                ecartSquareEnd = point;
            } else {
                ecartSquareStart = QPoint(-1, -1);
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        // Tests the flag set by the press rather than the button, so a line that was started is
        // finished even if the tool has changed meanwhile.
        if (measuring) {
            measuring = false;
            const QLineF line = measureLine->line();
            ui->lcdMeasuredDistance->display(
                FicheAnalysis::distanceText(line.p1().toPoint(), line.p2().toPoint(), doc.measureInInches));
        } else if (ui->butEcartsTeinte->isChecked()) {
            if (!inTooth) {
                resetEcartTeinte();
            } else {
                ecartSquareEnd = point;
                measureEcartTeinte();
                // Only a drag fixes the square. Pressed at (100, 80) and released at (140, 110),
                // it stays there; released at (100, 80), it goes on following the pointer.
                if (ecartSquareEnd != ecartSquareStart)
                    ecartSquareFixed = true;
            }
        } else if (ui->butMultizone->isChecked()) {
            showMultizoneShade(x, y);
        }
        break;
    // Fixes a square without a drag. The release that ends the double click leaves the flag set,
    // because a release can set it but not clear it.
    case QEvent::MouseButtonDblClick:
        if (ui->butEcartsTeinte->isChecked() && inTooth)
            ecartSquareFixed = true;
        break;
    case QEvent::MouseMove: {
        const bool leftOnly = mouse->buttons() == Qt::LeftButton;
        if (ui->butMeasuring->isChecked() && measuring) {
            measureLine->setLine(QLineF(measureLine->line().p1(), QPointF(point)));
        } else if (ui->butEcartsTeinte->isChecked()) {
            if (inTooth) {
                // With the left button alone held, the end corner moves and the start stays.
                // Otherwise an unfixed square follows the pointer with both corners on one point,
                // and a fixed one is measured again where it is.
                if (leftOnly) {
                    ecartSquareEnd = point;
                } else if (!ecartSquareFixed) {
                    ecartSquareStart = point;
                    ecartSquareEnd = point;
                }
                measureEcartTeinte();
                ecartSquare->show();
                // The pointer is hidden while the square moves, so that it does not cover the
                // shade being read.
                setCursor(ecartSquareFixed ? Qt::ArrowCursor : Qt::BlankCursor);
            } else {
                if (leftOnly)
                    resetEcartTeinte();
                setCursor(Qt::ArrowCursor);
            }
        } else if (ui->butMultizone->isChecked() && leftOnly) {
            showMultizoneShade(x, y);
        }
        break;
    }
    case QEvent::Enter:
        if (ui->butMeasuring->isChecked())
            setCursor(Qt::CrossCursor);
        break;
    case QEvent::Leave:
        setCursor(Qt::ArrowCursor);
        break;
    default:
        break;
    }
    // An empty rectangle means the whole scene.
    scene->update(QRectF());
}

// ---- Shade-difference tool ----------------------------------------------------

QRect fiche::clampEcartSquare()
{
    return FicheAnalysis::clampEcartSquare(ecartSquareStart, ecartSquareEnd);
}

// Moves the square on screen to the clamped corners, measures under it and fills the tool page.
// The outcome Nothing keeps the previous readings, Refused clears them and hides the square. The
// three colour values are shown for any measured square, the comparison with a guide shade only
// for a small one.
void fiche::measureEcartTeinte()
{
    FicheDocument& doc = *mDocument;
    const QRect square = clampEcartSquare();
    // QRect::right and bottom are the last pixels inside, hence the + 1: left 10 and right 14 make
    // a width of 5.
    ecartSquare->setRect(
        square.left(), square.top(), square.right() - square.left() + 1, square.bottom() - square.top() + 1);

    const bool lch = ui->rbToolLch->isChecked();
    const FicheAnalysis::EcartMeasurement m = FicheAnalysis::measureEcart(doc, square, lch, *mEcartShadeMap);
    if (m.outcome == FicheAnalysis::EcartMeasurement::Nothing)
        return;
    if (m.outcome == FicheAnalysis::EcartMeasurement::Refused) {
        resetEcartTeinte();
        return;
    }

    // Written at each measurement because resetEcartTeinte empties these labels.
    ui->labAC->setText(lch ? QStringLiteral("c") : QStringLiteral("a"));
    ui->labBH->setText(lch ? QStringLiteral("h") : QStringLiteral("b"));
    ui->labL->setText(QStringLiteral("L"));
    ui->qlCIELLValue->setText(oneDecimal(m.values[0]));
    ui->qlCIEACValue->setText(oneDecimal(m.values[1]));
    ui->qlCIEBHValue->setText(oneDecimal(m.values[2]));

    const QList<QWidget*> comparison = { ui->labL, ui->labAC, ui->labBH, ui->labEcartTeinteLMin, ui->labEcartTeinteAMin,
        ui->labEcartTeinteBMin, ui->labEcartTeinteLMax, ui->labEcartTeinteAMax, ui->labEcartTeinteBMax, ui->labLSlider,
        ui->labASlider, ui->labBSlider, ui->labToolShade, ui->labToolDeltaE, ui->labDeltaESlider };
    for (QWidget* w : comparison)
        w->setVisible(m.small);
    if (!m.small)
        return;
    if (!m.hasShade) {
        // No shade of the guide under the square: nothing to compare with.
        for (QLabel* bar : { ui->labLSlider, ui->labASlider, ui->labBSlider, ui->labDeltaESlider })
            bar->setPixmap(QPixmap());
        for (QLabel* label : { ui->labToolShade, ui->labToolDeltaE }) {
            label->setText(QString());
            label->setStyleSheet(QString());
        }
        return;
    }

    ui->labToolShade->setText(m.shadeName);
    ui->labToolShade->setStyleSheet(FicheAnalysis::ecartShadeStyle(m.shadeColour));
    ui->labToolDeltaE->setText(FicheAnalysis::deltaEText(m.deltaE));
    ui->labToolDeltaE->setStyleSheet(FicheAnalysis::deltaEStyle(m.deltaE));
    for (QLabel* label : { ui->labEcartTeinteLMin, ui->labEcartTeinteAMin, ui->labEcartTeinteBMin })
        label->setText(QString::number(BarMin));
    for (QLabel* label : { ui->labEcartTeinteLMax, ui->labEcartTeinteAMax, ui->labEcartTeinteBMax })
        label->setText(QString::number(BarMax));

    const QRgb centre = m.shadeColour.rgba();
    // The gauge function is a parameter, so one helper draws all three bars at their label's own
    // size; the second and third use the c and h gauges in LCh mode, a and b otherwise.
    const auto bar = [centre](QLabel* label, auto gauge, int value) {
        label->setPixmap(QPixmap::fromImage(
            gauge(value, BarMin, BarMax, centre, CursorWhite, quint16(label->width()), quint16(label->height()))));
    };
    bar(ui->labLSlider, generationJaugeL, m.bars[0]);
    bar(ui->labASlider, lch ? generationJaugeC : generationJaugeA, m.bars[1]);
    bar(ui->labBSlider, lch ? generationJaugeH : generationJaugeB, m.bars[2]);
    // The difference is doubled and cut to an integer, so the cursor moves in half units: 3.7
    // gives 7.
    ui->labDeltaESlider->setPixmap(
        QPixmap::fromImage(generationJaugeDeltaE(0, int(m.deltaE * 2), 20, CursorWhite, 15, 100, 26, 49)));
}

// Empties the readings and hides the square, but leaves its corners and ecartSquareFixed alone.
// After a switch between Lab and LCh, a fixed square is therefore measured again in the new space
// at the next move over the tooth.
void fiche::resetEcartTeinte()
{
    for (QLabel* bar : { ui->labLSlider, ui->labASlider, ui->labBSlider, ui->labDeltaESlider })
        bar->setPixmap(QPixmap());
    for (QLabel* label : { ui->labToolShade, ui->labToolDeltaE }) {
        label->setStyleSheet(QString());
        label->setText(QString());
    }
    for (QLabel* label : { ui->labL, ui->labAC, ui->labBH, ui->labEcartTeinteLMin, ui->labEcartTeinteAMin,
             ui->labEcartTeinteBMin, ui->labEcartTeinteLMax, ui->labEcartTeinteAMax, ui->labEcartTeinteBMax })
        label->setText(QString());
    for (QLabel* value : { ui->qlCIELLValue, ui->qlCIEACValue, ui->qlCIEBHValue })
        value->setText(oneDecimal(0));
    ecartSquare->hide();
}

void fiche::applyBrightnessContrast()
{
    FicheDocument& doc = *mDocument;
    // Built from photoDentCCM each time, not from the previous viewPicture, so slider moves do not
    // add up: going from 50 to 70 and back gives the first picture again. viewPicture is kept
    // unmirrored; only the displayed copy is flipped.
    doc.viewPicture = buildBlWhPicture(doc.photoDentCCM, ui->hsLuminosite->value(), ui->hsContraste->value());
    scene->setBackgroundBrush(QBrush(QPixmap::fromImage(doc.viewPicture.mirrored(true, false))));
}

// The slot's name is part of the wiring: connection by name depends on it, so renaming it would
// disconnect the button where the form sits on the editor itself.
void fiche::on_tbEcartTeinteInfo_clicked()
{
    const OpenFrames::Scope frame(mFrames);
    EcartTeinteInfo dialog;
    dialog.exec();
}

void fiche::showShadeCommand()
{
    // exec runs its own event loop, so the frame puts off a close asked meanwhile until the dialog
    // has returned.
    const OpenFrames::Scope frame(mFrames);
    const QString& comment = mDocument->shadeComment;
    if (comment.isEmpty())
        return;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("shadeCommentDialog"));
    dialog.setStyleSheet(QStringLiteral(
        "QWidget{background-color: rgb(93,93,93); color: white;}"
        "QLineEdit, QTextEdit, QComboBox{background-color: white; color: black;}"
        "QPushButton{border: none; padding-top: 5px; padding-bottom: 5px; padding-left: 10px; padding-right: 10px;}"
        "QPushButton:hover{padding: 2px;}"
        "QLabel{min-width: 250px;}"));
    dialog.setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(tr("Information"));
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/LOGO KELVORANTE SOFT version b blanche.png")));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(&dialog);
    // The comment is shown exactly as stored, without reading any markup in it.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(comment);
    layout->addWidget(label);
    dialog.exec();
}
