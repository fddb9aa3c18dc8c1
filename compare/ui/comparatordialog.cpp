/*
 * Compares acquisitions side by side: each gets a scene and a column, and from the second on a
 * swap button and a slider against its left neighbour. A change of tool, zone shape, zone size or
 * file list leads to onRefreshGraphicsViews, which clears the scenes, draws the zones anew and
 * ends in refreshValueTables. A dragged zone arrives by two ways: the scene's changed signal runs
 * followZoneMove for the other scenes, and the mouse release recomputes the tables. Zones live
 * only as scene items, paired between scenes by their stacking order.
 */
#include "compare/ui/comparatordialog.h"
#include "ui_comparatordialog.h"

#include "analysis/colorimetry.h"
#include "analysis/image.h"
#include "compare/ui/imageslider.h"
#include "core/constants.h"
#include "store/sql_tools.h"
#include "widgets/dialogseams.h"
#include "widgets/mnemonic.h"
#include "widgets/qmessageboxx.h"

#include <QAction>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

const QString IconFolder = QStringLiteral(":/Icon/icon/");

// A tool button's picture, with its checked variant when it has one.
void setToolIcon(QToolButton* button, const QString& name, bool withChecked)
{
    QIcon icon(IconFolder + name + QStringLiteral(".png"));
    // Registered for the On state, so Qt shows it by itself while the button is checked.
    if (withChecked)
        icon.addFile(IconFolder + name + QStringLiteral("_check.png"), QSize(), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
}

// Empties a layout for refilling. takeAt hands the item over, so it is deleted here, while its
// widget waits for the event loop: the call may come from the click of a swap button that is
// itself being removed.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// Tooth 0 means that none is known and shows as a dash.
QString toothText(int tooth)
{
    return tooth == 0 ? QStringLiteral("-") : QString::number(tooth);
}

QString oneDecimal(float value)
{
    return QString::number(double(value), 'f', 1);
}

} // namespace

// Gives a record its tables and scene before a loader fills it. Whether the load then succeeds or
// not, releaseFileInfo has to follow at the end of the record's use.
void setupFileInfo(ComparatorDialog* dialog, FileInfoStruct& file)
{
    file.allocateTables();
    file.scene = new QGraphicsScene(dialog);
    QGraphicsScene* scene = file.scene;
    // The handler finds the record by its scene: a copy's index goes stale with a swap.
    QObject::connect(scene, &QGraphicsScene::changed, dialog, [dialog, scene] { dialog->followZoneMove(scene); });
}

// Undoes setupFileInfo. The tables go for every copy of the record, but the scene pointer is
// cleared in this copy alone, so other copies must not use theirs afterwards.
void releaseFileInfo(FileInfoStruct& file)
{
    file.releaseTables();
    // Deferred, as views or pending events may still refer to the scene.
    if (file.scene)
        file.scene->deleteLater();
    file.scene = nullptr;
}

ComparatorDialog::ComparatorDialog(societe* societe, SQL_tools* sqlTools, QList<uint> idFiches, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ComparatorDialog)
    , sqlTools(sqlTools)
    , mSociete(societe)
    , shadeImage(new image)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setWindowIcon(QIcon(IconFolder + QStringLiteral("comparator.png")));

    setToolIcon(ui->qtbImageTool, QStringLiteral("camera"), true);
    setToolIcon(ui->qtbSliderTool, QStringLiteral("sliderComp"), true);
    setToolIcon(ui->qtbOneZoneTool, QStringLiteral("0zone"), true);
    setToolIcon(ui->qtbThreeZonesTool, QStringLiteral("2zone"), true);
    setToolIcon(ui->qtbImportTargetFile, QStringLiteral("importFile"), false);
    setToolIcon(ui->qtbShadeGuideSelector, QStringLiteral("teintier"), false);
    setToolIcon(ui->qtbPrintReport, QStringLiteral("fiche_sav"), false);
    setToolIcon(ui->qtbOvalZoneType, QStringLiteral("compOvalZone"), true);
    setToolIcon(ui->qtbRectZoneType, QStringLiteral("compRectZone"), true);
    setToolIcon(ui->qtbLockZoneSize, QStringLiteral("lock"), true);
    setToolIcon(ui->qtbZoneSizePlus, QStringLiteral("plus_check"), false);
    setToolIcon(ui->qtbZoneSizeMinus, QStringLiteral("minus_check"), false);
    // The zone buttons keep their place while hidden, so the rest of the dialog does not shift
    // when a zone tool is switched on or off.
    QSizePolicy keepSpace = ui->qwZoneTypeWidget->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    ui->qwZoneTypeWidget->setSizePolicy(keepSpace);
    // buildFileColumns fetches these two layouts through their widgets, so they must exist before
    // its first call.
    new QHBoxLayout(ui->qwFileImages);
    new QHBoxLayout(ui->qwSliderToolPage);

    // The guides are loaded before the cases, because each load copies them into the analysis
    // object of its record.
    shadeImage->chargementTeintes(true);
    for (const uint id : idFiches) {
        // The limit counts loaded cases: one that fails to load is released and takes no place.
        if (files.size() >= MaxFiles)
            break;
        FileInfoStruct file;
        setupFileInfo(this, file);
        if (sqlTools->loadComparatorFiche(id, file, shadeImage->shadeGuides))
            files.append(file);
        else
            releaseFileInfo(file);
    }

    connect(ui->qtbImportTargetFile, &QToolButton::clicked, this, &ComparatorDialog::onLoadFromFile);
    for (QToolButton* button : { ui->qtbImageTool, ui->qtbSliderTool, ui->qtbOneZoneTool, ui->qtbThreeZonesTool,
             ui->qtbOvalZoneType, ui->qtbRectZoneType })
        connect(button, &QToolButton::clicked, this, &ComparatorDialog::onRefreshGraphicsViews);
    connect(ui->qtbZoneSizePlus, &QToolButton::clicked, this, &ComparatorDialog::onIncreaseZoneSize);
    connect(ui->qtbZoneSizeMinus, &QToolButton::clicked, this, &ComparatorDialog::onDecreaseZoneSize);
    connect(ui->qtbPrintReport, &QToolButton::clicked, this, &ComparatorDialog::generatePdf);
    connect(ui->qtwValueTables, &QTabWidget::currentChanged, this, [this](int index) {
        // The index is -1 when no tab is left; the last real choice is then kept.
        if (index >= 0)
            currentTable = index;
    });

    // The menu comes first, since selecting its first guide sets currentShadeGuide, which the
    // refresh at the end of buildFileColumns needs to enable the report button.
    buildShadeGuideMenu();
    buildFileColumns();
}

ComparatorDialog::~ComparatorDialog()
{
    // The scenes outlive ui for a moment, and their changed handler reads ui: they are cut off
    // before it is deleted.
    for (FileInfoStruct& file : files) {
        if (file.scene)
            file.scene->disconnect(this);
    }
    delete ui;
    delete shadeImage;
    for (FileInfoStruct& file : files)
        releaseFileInfo(file);
    files.clear();
}

// Lists the zones topmost first, telling them from other items by the name stored under
// ZoneNameKey. With three zones the order is Zone 1, Zone 2, Zone 3, and callers match zones of
// two scenes by this position.
QList<QGraphicsItem*> ComparatorDialog::zoneItems(QGraphicsScene* scene)
{
    QList<QGraphicsItem*> zones;
    if (!scene)
        return zones;
    for (QGraphicsItem* item : scene->items(Qt::DescendingOrder))
        if (item->data(ZoneNameKey).isValid())
            zones.append(item);
    return zones;
}

// ---- Shade guides -------------------------------------------------------------

void ComparatorDialog::buildShadeGuideMenu()
{
    auto* menu = new QMenu(this);
    shadeGuideTitleAction = menu->addAction(QString());
    // The first entry is a disabled title that selectShadeGuide rewrites with the name of the
    // chosen guide.
    shadeGuideTitleAction->setEnabled(false);
    menu->addSeparator();
    for (int i = 0; i < shadeImage->shadeGuides.size(); ++i) {
        QAction* action = menu->addAction(escapeMnemonic(shadeImage->shadeGuides.at(i).nom));
        // The object name carries the index back to onChangeShadeGuide, so the part after the
        // underscore must stay a plain number.
        action->setObjectName(QStringLiteral("selectTeintier_") + QString::number(i));
        connect(action, &QAction::triggered, this, &ComparatorDialog::onChangeShadeGuide);
    }
    ui->qtbShadeGuideSelector->setMenu(menu);
    if (!shadeImage->shadeGuides.isEmpty())
        selectShadeGuide(0);
}

void ComparatorDialog::onChangeShadeGuide()
{
    // sender() is null when the slot is called directly instead of by a menu entry.
    const QObject* entry = sender();
    if (!entry)
        return;
    bool ok = false;
    // For example, selectTeintier_2 splits into two parts and gives 2; a name without a number
    // leaves ok false.
    const int index = entry->objectName().split(QLatin1Char('_')).value(1).toInt(&ok);
    if (ok && index >= 0 && index < shadeImage->shadeGuides.size())
        selectShadeGuide(index);
}

// The index must be valid, as it is used unchecked; both callers make sure of it. The tables are
// refilled because the shade names depend on the guide.
void ComparatorDialog::selectShadeGuide(int index)
{
    currentShadeGuide = index;
    shadeGuideTitleAction->setText(escapeMnemonic(tr("Teintier : ") + shadeImage->shadeGuides.at(index).nom));
    refreshValueTables();
}

// Looks the guide up in the record's own analysis object. The pointer leads into that object's
// list, so it holds only until the tables are released or the list changes; null means no guide
// selected or no tables.
const shade_guide* ComparatorDialog::guideOf(const FileInfoStruct& file) const
{
    const image* analysis = file.analysis();
    if (!analysis || currentShadeGuide < 0 || currentShadeGuide >= analysis->shadeGuides.size())
        return nullptr;
    return &analysis->shadeGuides.at(currentShadeGuide);
}

// ---- Columns ----------------------------------------------------------------------

void ComparatorDialog::buildFileColumns()
{
    // Sliders and zones compare pairs, so their tools need at least two files.
    ui->qtbImportTargetFile->setEnabled(files.size() < MaxFiles);
    ui->qtbSliderTool->setEnabled(files.size() > 1);
    ui->qtbOneZoneTool->setEnabled(files.size() > 1);
    ui->qtbThreeZonesTool->setEnabled(files.size() > 1);

    QLayout* columns = ui->qwFileImages->layout();
    QLayout* sliders = ui->qwSliderToolPage->layout();
    clearLayout(columns);
    clearLayout(sliders);

    for (int i = 0; i < files.size(); ++i) {
        // The index follows the place in the list and gives the number shown in tab titles and
        // table heads, so it is renewed after each swap or import.
        files[i].index = i;
        const FileInfoStruct& file = files.at(i);
        const QString dateText = file.date.toString(DateFormat);

        auto* view = new QGraphicsView(file.scene);
        view->setObjectName(QStringLiteral("qgvAcquisition_%1").arg(i + 1));
        view->setFixedSize(300, 300);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setRenderHint(QPainter::Antialiasing);
        view->setSceneRect(0, 0, 400, 400);
        // Fits the 400 by 400 scene into the 300 pixel view: 300 / 400 - 0.01 is 0.74, so the
        // scene takes 296 pixels and leaves a narrow margin.
        view->scale(view->width() / 400.0 - 0.01, view->height() / 400.0 - 0.01);
        // Names from case files are shown as plain text.
        view->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>")
                             .arg(tr("Patient: %1 - Dent: %2 - Date: %3")
                                      .arg(file.nom, toothText(file.tooth), dateText)
                                      .toHtmlEscaped()));
        // Mouse events of a graphics view arrive at its viewport, so the filter is set there and
        // not on the view.
        view->viewport()->installEventFilter(this);

        // Buttons and sliders stand between neighbours: three files give two of each, numbered 1
        // and 2, and number i joins the files at i - 1 and i.
        if (i > 0) {
            auto* swap = new QToolButton;
            swap->setObjectName(QStringLiteral("qtbSwap_%1").arg(i));
            swap->setIcon(QIcon(IconFolder + QStringLiteral("swap.png")));
            swap->setIconSize(QSize(45, 45));
            swap->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 0); border: 0px;"));
            // The position is captured by value; it stays right because a swap rebuilds all
            // columns with new buttons.
            connect(swap, &QToolButton::clicked, this, [this, i] { swapFiles(i); });
            columns->addWidget(swap);

            auto* slider = new ImageSlider;
            slider->setObjectName(QStringLiteral("qlSlider_%1").arg(i));
            slider->setFixedSize(300, 300);
            slider->setImages(files.at(i - 1).picture, file.picture);
            // The constructor made this layout a QHBoxLayout; the cast gives access to the
            // addWidget that takes an alignment.
            static_cast<QHBoxLayout*>(sliders)->addWidget(slider, 0, Qt::AlignCenter);
        }

        auto* column = new QWidget;
        column->setObjectName(QStringLiteral("qwAcquisition_%1").arg(i + 1));
        column->setStyleSheet(
            QStringLiteral("QWidget{background: rgb(72,72,72); color: white;} QToolTip{color: black;}"));
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setAlignment(Qt::AlignCenter);
        layout->addWidget(view);
        auto* title = new QToolButton;
        title->setObjectName(QStringLiteral("qtbAcquisition_%1").arg(i + 1));
        title->setText(tr("Acquisition %1").arg(i + 1));
        title->setFixedWidth(view->width());
        title->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(title);
        menu->setFixedWidth(view->width());
        for (const QString& line : { tr("Patient: %1").arg(file.nom), tr("Dent: %1").arg(toothText(file.tooth)),
                 tr("Date: %1").arg(dateText) })
            menu->addAction(escapeMnemonic(line))->setEnabled(false);
        title->setMenu(menu);
        layout->addWidget(title);
        columns->addWidget(column);
    }
    // Draws the zones into the scenes and refills the tables, which show the new numbers after a
    // swap.
    onRefreshGraphicsViews();
}

void ComparatorDialog::swapFiles(int i)
{
    if (i <= 0 || i >= files.size())
        return;
    // Each record moves with its scene and tables, so nothing is loaded or computed again for the
    // swap itself.
    files.swapItemsAt(i - 1, i);
    buildFileColumns();
}

// ---- Zones ----------------------------------------------------------------------

bool ComparatorDialog::zoneToolChecked() const
{
    return ui->qtbOneZoneTool->isChecked() || ui->qtbThreeZonesTool->isChecked();
}

// Redraws every scene from the tool buttons and the size delta. Zones are created at their
// standard places, so positions dragged by the user are lost here.
void ComparatorDialog::onRefreshGraphicsViews()
{
    const bool oval = ui->qtbOvalZoneType->isChecked();
    const auto addZone = [oval](QGraphicsScene* scene, const QRect& place, const QColor& colour, const QString& name) {
        QAbstractGraphicsShapeItem* item = nullptr;
        // The shape starts at its own origin and is placed with setPos, so pos() is its corner in
        // the scene and can be copied directly to the matching zone of another scene.
        const QRectF shape(0, 0, place.width(), place.height());
        if (oval)
            item = scene->addEllipse(shape);
        else
            item = scene->addRect(shape);
        item->setPos(place.topLeft());
        item->setPen(QPen(colour, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        item->setBrush(Qt::NoBrush);
        item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemSendsGeometryChanges);
        // This name marks the item as a zone for zoneItems and later becomes the title in the
        // value table.
        item->setData(ZoneNameKey, name);
    };

    // The remembered places belong to items that are about to be deleted.
    followedPositions.clear();
    for (FileInfoStruct& file : files) {
        // Deletes the zone items, so no item pointer may be kept across a refresh. The picture is
        // the scene's background, not an item, and is set again below.
        file.scene->clear();
        file.scene->setBackgroundBrush(QBrush(file.picture));
        if (ui->qtbOneZoneTool->isChecked()) {
            addZone(file.scene, comparezones::globalZone(zoneSizeDelta), Qt::red, tr("Global"));
        } else if (ui->qtbThreeZonesTool->isChecked()) {
            const QVector<QRect> zones = comparezones::threeZones(zoneSizeDelta, threeZoneHeightRatio);
            // Made bottom up, so that the stacking order reads Zone 1, Zone 2, Zone 3.
            addZone(file.scene, zones.at(2), Qt::blue, tr("Zone 3"));
            addZone(file.scene, zones.at(1), Qt::green, tr("Zone 2"));
            addZone(file.scene, zones.at(0), Qt::red, tr("Zone 1"));
        }
    }

    if (ui->qtbImageTool->isChecked())
        ui->qswTools->setCurrentIndex(0);
    else if (ui->qtbSliderTool->isChecked())
        ui->qswTools->setCurrentIndex(1);
    else if (zoneToolChecked())
        ui->qswTools->setCurrentIndex(2);

    ui->qwZoneTypeWidget->setVisible(zoneToolChecked());
    // A report needs a guide to name the shades.
    ui->qtbPrintReport->setEnabled(zoneToolChecked() && files.size() > 1 && currentShadeGuide >= 0);
    refreshValueTables();
}

void ComparatorDialog::onIncreaseZoneSize()
{
    // The new delta applies to all zones of all files, through the redraw that follows.
    zoneSizeDelta = comparezones::steppedDelta(zoneSizeDelta, 1);
    onRefreshGraphicsViews();
}

void ComparatorDialog::onDecreaseZoneSize()
{
    zoneSizeDelta = comparezones::steppedDelta(zoneSizeDelta, -1);
    onRefreshGraphicsViews();
}

// Moves a zone back when it reaches over the picture's edge; the bounding rectangle used for this
// includes the outline.
void ComparatorDialog::clampZoneToPicture(QGraphicsItem* item)
{
    const QPointF pos = comparezones::clampedPosition(item->sceneBoundingRect(), item->pos());
    if (pos != item->pos())
        item->setPos(pos);
}

// Carries a move in one scene over to the others while the lock button is checked. Without the
// lock the moved zones are still held within the picture, but the other scenes keep theirs.
void ComparatorDialog::followZoneMove(QGraphicsScene* scene)
{
    if (!zoneToolChecked())
        return;
    const QList<QGraphicsItem*> moved = zoneItems(scene);
    // A scene reports its changes later: one that only shows the places we
    // gave it is not followed again, or it would pull the others back.
    const auto positions = [](const QList<QGraphicsItem*>& items) {
        QList<QPointF> places;
        for (const QGraphicsItem* item : items)
            places << item->pos();
        return places;
    };
    // The entry is taken out whatever the comparison gives, so it silences one report at most. If
    // another scene was put at (10, 20) and reports (10, 20), nothing more happens; if it has
    // since been dragged to (12, 20), that is a real move and is followed.
    if (followedPositions.contains(scene) && followedPositions.take(scene) == positions(moved))
        return;
    for (FileInfoStruct& other : files) {
        if (other.scene == scene)
            continue;
        const QList<QGraphicsItem*> items = zoneItems(other.scene);
        // Zones are matched by position in the list, which needs equal counts.
        if (items.size() != moved.size())
            continue;
        // Covers what the scene emits inside this loop; the report that comes later is recognised
        // by followedPositions.
        const QSignalBlocker blocker(other.scene);
        for (int i = 0; i < moved.size(); ++i) {
            // Clamped before its place is copied, so the other scene receives a position within
            // the picture.
            clampZoneToPicture(moved.at(i));
            if (ui->qtbLockZoneSize->isChecked())
                items.at(i)->setPos(moved.at(i)->pos());
        }
        // Read back from the items after the move, so the later comparison is against the places
        // they really hold.
        if (ui->qtbLockZoneSize->isChecked())
            followedPositions.insert(other.scene, positions(items));
    }
}

// Recomputes the values when the mouse is released over an acquisition, not at each step of a
// drag. The event is still passed on, so the view handles the release as usual.
bool ComparatorDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // The parent test picks out the viewports among watched objects, since a view may have
        // other child widgets.
        if (auto* view = qobject_cast<QGraphicsView*>(watched->parent()); view && view->viewport() == watched)
            refreshValueTables();
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Value tables ----------------------------------------------------------------

QList<ZoneValues> ComparatorDialog::computeZoneValues(const FileInfoStruct& file, const QList<QGraphicsItem*>& items)
{
    // Set up with this file's calibration, so each acquisition is measured with its own.
    colorimetry colours;
    colours.loadCalibration(file.calibration);
    const shade_guide* guide = guideOf(file);
    QList<ZoneValues> values;
    for (QGraphicsItem* item : items) {
        // Done before the bounds are read, as it may move the item.
        clampZoneToPicture(item);
        const QRect bounds = comparezones::roundedBounds(item->sceneBoundingRect());
        values.append(comparezones::zoneValues(
            file, colours, guide, bounds,
            [item](int x, int y) { return item->contains(item->mapFromScene(QPointF(x, y))); },
            item->data(ZoneNameKey).toString()));
    }
    return values;
}

// Rebuilds one tab per compared pair. With fewer than two files there is nothing to compare and
// the tabs are left alone.
void ComparatorDialog::refreshValueTables()
{
    if (files.size() < 2)
        return;
    // Removing and adding tabs changes the current index; without the blocker each change would
    // overwrite currentTable and the user's tab would be lost.
    const QSignalBlocker blocker(ui->qtwValueTables);
    while (ui->qtwValueTables->count() > 0) {
        QWidget* page = ui->qtwValueTables->widget(0);
        ui->qtwValueTables->removeTab(0);
        // removeTab only takes the page out of the tab widget, so it is deleted separately.
        page->deleteLater();
    }
    if (zoneToolChecked()) {
        for (const auto& pair : comparezones::comparedPairs(files.size()))
            addValueTableTab(files.at(pair.first), files.at(pair.second));
    }
    // Returns to the tab chosen before the rebuild, or falls back to the first if there are now
    // fewer.
    if (currentTable >= 0 && currentTable < ui->qtwValueTables->count())
        ui->qtwValueTables->setCurrentIndex(currentTable);
    else
        currentTable = 0;
}

void ComparatorDialog::addValueTableTab(const FileInfoStruct& first, const FileInfoStruct& second)
{
    const QList<QGraphicsItem*> itemsA = zoneItems(first.scene);
    const QList<QGraphicsItem*> itemsB = zoneItems(second.scene);
    // A pair whose zones cannot be matched one to one gets no tab.
    if (itemsA.isEmpty() || itemsA.size() != itemsB.size())
        return;
    const QList<ZoneValues> valuesA = computeZoneValues(first, itemsA);
    const QList<ZoneValues> valuesB = computeZoneValues(second, itemsB);
    auto* table = new QTableWidget;
    table->horizontalHeader()->setVisible(false);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fillValueTable(first, second, valuesA, valuesB, table);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->qtwValueTables->addTab(table, QStringLiteral("%1 - %2").arg(first.index + 1).arg(second.index + 1));
}

// Fills seven rows: zone title, acquisition numbers, shade, L, a, b and the colour difference.
// Column 0 holds the row names, and each zone takes three columns for the first file, the second
// and their difference.
void ComparatorDialog::fillValueTable(const FileInfoStruct& first, const FileInfoStruct& second,
    const QList<ZoneValues>& valuesA, const QList<ZoneValues>& valuesB, QTableWidget* table)
{
    const int n = valuesA.size();
    if (n == 0 || n != valuesB.size())
        return;
    table->setRowCount(7);
    // One zone gives 4 columns, three zones give 10.
    table->setColumnCount(3 * n + 1);
    table->setSpan(0, 0, 2, 1);
    const QStringList rowNames = { tr("Teinte"), tr("L"), tr("a"), tr("b") };
    for (int r = 0; r < rowNames.size(); ++r)
        table->setItem(2 + r, 0, new QTableWidgetItem(rowNames.at(r)));

    const QColor deltaBackground(53, 82, 100);
    const auto cell = [table](int row, int column, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, item);
        return item;
    };
    for (int z = 0; z < n; ++z) {
        const ZoneValues& a = valuesA.at(z);
        const ZoneValues& b = valuesB.at(z);
        if (a.zoneName.isEmpty() || b.zoneName.isEmpty())
            continue;
        // Zone 0 starts at column 1, zone 1 at column 4, zone 2 at column 7.
        const int c = 1 + 3 * z;
        // Differences need both measurements; if either is missing, a dash is shown instead.
        const bool lab = a.hasLab && b.hasLab;

        static const char* const threeIcons[3] = { "cervical.png", "middle.png", "incisal.png" };
        const QString iconName = n == 1 ? QStringLiteral("global.png") : QString::fromLatin1(threeIcons[qMin(z, 2)]);
        // The colours repeat the zone outlines drawn in the scenes, which works because z follows
        // the order of zoneItems.
        const QColor colour = n == 1 || z == 0 ? QColor(Qt::red) : z == 1 ? QColor(Qt::green) : QColor(Qt::blue);
        table->setSpan(0, c, 1, 3);
        QTableWidgetItem* title = cell(0, c, a.zoneName);
        title->setIcon(QIcon(IconFolder + iconName));
        title->setForeground(colour);

        cell(1, c, tr("Acquisition %1").arg(first.index + 1));
        cell(1, c + 1, tr("Acquisition %1").arg(second.index + 1));
        cell(1, c + 2, tr("Δ"));
        cell(2, c, a.shadeName);
        cell(2, c + 1, b.shadeName);
        cell(2, c + 2, QStringLiteral("-"));
        const float la[3] = { a.L, a.a, a.b };
        const float lb[3] = { b.L, b.a, b.b };
        for (int k = 0; k < 3; ++k) {
            cell(3 + k, c, a.hasLab ? oneDecimal(la[k]) : QStringLiteral("-"));
            cell(3 + k, c + 1, b.hasLab ? oneDecimal(lb[k]) : QStringLiteral("-"));
            // The difference is second minus first: an L of 68.0 against 70.5 shows 2.5. It is
            // rounded after the subtraction, so it can differ by 0.1 from the rounded values
            // beside it.
            cell(3 + k, c + 2, lab ? oneDecimal(lb[k] - la[k]) : QStringLiteral("-"));
        }
        table->setSpan(6, c, 1, 3);
        const QString deltaE
            = lab ? oneDecimal(colorimetry().deltaE76(b.L, b.a, b.b, a.L, a.a, a.b)) : QStringLiteral("-");
        cell(6, c, QStringLiteral("ΔE= ") + deltaE)->setBackground(deltaBackground);
        // These rows all received a cell in the third column above, so the items exist.
        for (int r = 1; r <= 5; ++r)
            table->item(r, c + 2)->setBackground(deltaBackground);
    }
    // The row names were made without the cell helper and get their centring here; a zone skipped
    // for an empty name leaves cells without an item, hence the test.
    for (int r = 2; r <= 5; ++r)
        for (int col = 0; col < table->columnCount(); ++col)
            if (QTableWidgetItem* item = table->item(r, col))
                item->setTextAlignment(Qt::AlignCenter);
}

// ---- Case files ----------------------------------------------------------------

void ComparatorDialog::onLoadFromFile()
{
    if (files.size() >= MaxFiles)
        return;
    const QString path
        = DialogSeams::getOpenFileName(this, QString(), QString(), tr("Kelvorante files (*.file-user-NORVA)"));
    if (path.isEmpty())
        return;
    FileInfoStruct file;
    // Tables and scene must exist before the loader runs, so a failed load has to release them
    // again below.
    setupFileInfo(this, file);
    if (sqlTools->loadComparatorFicheFromFile(path, file, shadeImage->shadeGuides)) {
        // The list keeps a copy that shares the tables and the scene, so the local record is not
        // released on this path.
        files.append(file);
        buildFileColumns();
        return;
    }
    qmessageboxx box;
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(tr("Erreur"));
    box.setText(tr("Erreur de chargement du fichier"));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    releaseFileInfo(file);
}
