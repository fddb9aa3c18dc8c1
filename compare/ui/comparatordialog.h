#pragma once

#include "compare/fileinfo.h"
#include "compare/zonevalues.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

class image;
class societe;
class SQL_tools;
class QAction;
class QGraphicsItem;
class QGraphicsScene;
class QPainter;
class QTableWidget;

namespace Ui
{
class ComparatorDialog;
}

// Up to three acquisitions of cases compared side by side, as a before/after
// split view, or zone by zone with the best shade of a chosen guide, their Lab
// values and colour differences; printed as a PDF report. Non-modal, deleted
// on close.
class ComparatorDialog : public QDialog
{
    Q_OBJECT
public:
    ComparatorDialog(societe* societe, SQL_tools* sqlTools, QList<uint> idFiches, QWidget* parent = nullptr);
    ~ComparatorDialog() override;

    static constexpr int MaxFiles = 3;
    static constexpr int ZoneNameKey = 256; // item data key of a zone's name

    // Read-only views for the window's owner and tests.
    const QList<FileInfoStruct>& acquisitions() const { return files; }
    int shadeGuideIndex() const { return currentShadeGuide; }
    int zoneDelta() const { return zoneSizeDelta; }
    image* guidesObject() const { return shadeImage; }
    // The zone items of a scene in stacking order, topmost first.
    static QList<QGraphicsItem*> zoneItems(QGraphicsScene* scene);

    // The zone-follow handler: a zone of the acquisition shown in scene moved.
    void followZoneMove(QGraphicsScene* scene);
    // The values of every zone item of an acquisition, in the items' order.
    QList<ZoneValues> computeZoneValues(const FileInfoStruct& file, const QList<QGraphicsItem*>& items);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onChangeShadeGuide();
    void onLoadFromFile();
    void onRefreshGraphicsViews();
    void onIncreaseZoneSize();
    void onDecreaseZoneSize();
    void generatePdf();
    void generateReportPage(FileInfoStruct file1, FileInfoStruct file2, QPainter& painter);

private:
    void buildShadeGuideMenu();
    void selectShadeGuide(int index);
    void buildFileColumns();
    void swapFiles(int i);
    void clampZoneToPicture(QGraphicsItem* item);
    void addValueTableTab(const FileInfoStruct& first, const FileInfoStruct& second);
    void fillValueTable(const FileInfoStruct& first, const FileInfoStruct& second, const QList<ZoneValues>& valuesA,
        const QList<ZoneValues>& valuesB, QTableWidget* table);
    void refreshValueTables();
    bool zoneToolChecked() const;
    const shade_guide* guideOf(const FileInfoStruct& file) const;
    QString zoneCaption(int zoneCount) const;
    QWidget* buildReportPage(const FileInfoStruct& file1, const FileInfoStruct& file2);

    Ui::ComparatorDialog* ui;
    SQL_tools* sqlTools;
    societe* mSociete;
    image* shadeImage;
    int currentShadeGuide = -1;
    QAction* shadeGuideTitleAction = nullptr;
    QList<FileInfoStruct> files;
    int zoneSizeDelta = 0;
    const float threeZoneHeightRatio = comparezones::ThreeZoneHeightRatio;
    QString patientName;
    int pageCount = 0;
    int pageNumber = 0;
    int currentTable = 0;
    // Zone positions this dialog gave a scene when it moved its zones in step:
    // the change that scene then reports is our own and is not followed again.
    QHash<QGraphicsScene*, QList<QPointF>> followedPositions;
};

// Prepares an empty record for the dialog: its tables, and its scene (a child
// of the dialog) whose changes run the dialog's zone-follow handler.
void setupFileInfo(ComparatorDialog* dialog, FileInfoStruct& file);
// Frees the record's tables and schedules its scene for deletion.
void releaseFileInfo(FileInfoStruct& file);
