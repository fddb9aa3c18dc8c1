#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QColor>
#include <QDate>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "dispatch/orderprint.h"
#include "editor/contextphotos.h"
#include "editor/ui/imageviewer.h"
#include "widgets/openframes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class FicheDocument;
struct CloudRefreshReport;
namespace FicheShow
{
struct ControlStates;
}
namespace FicheAnalysis
{
class EcartShadeMap;
}
namespace SendRules
{
struct LabPreferences;
}
class Orvel_Tane;
class ToothSelectionWidget;
class adjointe;
class conjointe;
class QAction;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QMenu;
class QProgressBar;
class QScrollArea;
class QToolButton;
class SQL_tools;
class printer;
class ArchiveCopy;
class SendFicheDialog;
class Smtp;
class societe;
class utilisateur;

namespace Ui
{
class fiche;
}

// The case editor: one top-level window per open case. The window holds the
// form and the widgets; the case itself (row values, analysis object,
// pictures and work tables) lives in its FicheDocument.
//
// The class grows by file: fiche.cpp (construction, layout, event filter),
// fiche_busy.cpp (busy overlay, read-only lock, close); loading, the
// pipeline, showing, field edits, the analysis view, photos, the order tab,
// sending and the cloud refresh each add their slots in a file of their own.
class fiche : public QWidget
{
    Q_OBJECT

public:
    // Built hidden, with no case loaded. printerDevice may be null; only the
    // PDF export actions keep it.
    fiche(SQL_tools* sqlTools, utilisateur* user, societe* company, Orvel_Tane* mainWindow, printer* printerDevice);
    ~fiche() override;

    FicheDocument& document() { return *mDocument; }
    const FicheDocument& document() const { return *mDocument; }

    // The scroll area that holds the form on screens lower than 750 pixels;
    // null when the form sits on the editor itself.
    QScrollArea* formScrollArea() const { return mFormScrollArea; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- fiche_load.cpp -----------------------------------------------------
    // Reads the case row (on the pool, the window's bar moving) into the
    // document. False, after an error box where there is something to say,
    // when the case cannot be opened; -1 gives false at once.
    bool loadFiche(uint idFiche);

    // ---- fiche_pipeline.cpp -------------------------------------------------
    // The capture-to-maps steps, run on the pool while the window is busy
    // (the caller waits for them). A contour count of 0 afterwards means the
    // run failed. A new guide choice of the user is stored on the GUI thread.
    void processCapture();

    // ---- fiche_busy.cpp -----------------------------------------------------
    // Emits ficheClose(idFiche); hides a read-only editor. The main window
    // forgets and deletes the editor.
    void closeFiche();
    // The main window has let the editor go and holds it no more: it hides
    // and deletes itself once no busy period runs, after the slots under way
    // have returned.
    void discard();
    // Sets ficheLoaded: the main window has loaded, shown and registered the
    // editor. A close the user asked before is carried out now, after the
    // slots under way.
    void markLoaded();
    void setReadOnly(bool ro);
    bool isCaptureValid() const;
    // How many of the editor's own functions wait for the user or let events
    // run right now; the editor is never deleted while any does.
    int openFrames() const { return mFrames.count(); }

    // ---- fiche_cloud.cpp ----------------------------------------------------
    // The guide files brought up to date with the cloud's list of shade
    // guides, against the guides this editor's analysis object has loaded:
    // {files updated, files created}.
    QPair<int, int> updateShadeGuideFiles(QList<QStringList> cloudGuides);
    // The cloud refresh of the user and his company, run through this
    // editor's signals: the four lists of differences (held-back count) and
    // the whole refresh giving way to the cases in transfer (leftOut: the
    // cloud cases left on the cloud, their pictures not received).
    uint listCloudChanges(QList<QPair<uint, uint>>* toUpdate, QList<uint>* localNotOnCloud,
        QList<uint>* cloudNotOnLocal, QList<uint>* deletedFromCloud);
    uint refreshFromCloud(QList<uint> fichesInTransfer, uint* leftOut = nullptr);
    // The same, telling how its cloud steps ended; webTest: the web test
    // beside the first check.
    CloudRefreshReport refreshWithCloud(const QList<uint>& fichesInTransfer, bool webTest);

    // ---- fiche_show.cpp -----------------------------------------------------
    // Fills the form from the loaded case and decides which controls the user
    // may touch for its state, the company and the user. Stores only a past
    // delivery date of a case in preparation (pushed to tomorrow).
    void showFiche();

    // ---- fiche_analysis.cpp -------------------------------------------------
    // Rebuilds tbSelectTeintier's menu from the loaded guides.
    void buildTeintierMenu();
    // The display colour of the shade under viewport point (x, y); invalid
    // when there is no shade of the guide there.
    QColor multizoneShadeColor(int x, int y);
    // labMultiZoneShadeClicked shows the shade under viewport point (x, y).
    void showMultizoneShade(int x, int y);
    // The shade-difference square from its two corners.
    QRect clampEcartSquare();
    void measureEcartTeinte();
    void resetEcartTeinte();
    void applyBrightnessContrast();

    // ---- fiche_order.cpp ----------------------------------------------------
    // The pickers and the order forms, owned by the editor (no parent).
    // ---- fiche_print.cpp ----------------------------------------------------
    // What the order documents print of the case (read-only).
    OrderAddressLines orderAddressLines() const;
    bool orderNotRequired() const;
    QString commandeKindLabel() const;
    int commandeKind() const;
    QByteArray typeCommandeBytes() const;
    QString shadeCommentText() const;
    bool usesUsToothChart() const;
    QString getNumBonCommande() const;
    QImage commandePreviewImage() const;
    // The printable zone shade map of zoning mode nbZones (0, 2, 5, 6), mirrored.
    QImage printZoneMap(int nbZones) const;
    // The print data's zone maps (printZoneMap of each printed mode), drawn
    // by the callable returned, which holds copies of the case's tables and
    // may run once on another thread, ending early once its flag is set; the
    // case's analysis object is read meanwhile, so the editor outlives the run.
    std::function<void(OrderPrintData&, const std::atomic<bool>&)> zoneMapsPainter() const;
    // The whole document's content, gathered once (without the zone maps
    // unless withZoneMaps).
    OrderPrintData orderPrintData(bool withZoneMaps = true) const;
    // fiche_archive.cpp: the case's archive copy painted on the pool while
    // the window answers, held under its painting name until the step it
    // states is known (ArchiveCopy::beginStep/endStep/giveUp); null when
    // nothing was painted.
    std::shared_ptr<ArchiveCopy> paintHeldArchiveAnswering(bool* abandoned);
    // The order document into path, painted on the pool (its zone maps too)
    // while the window answers, with the patient's name when sendName and the
    // photo pages when withPhotos; whether it stands whole at path.
    // *abandoned when the program's close gave the wait up.
    bool writeDocumentAnswering(const QString& path, bool sendName, bool withPhotos, bool* abandoned);
    // The same as the bytes of a mail's attachment; empty when not written.
    QByteArray mailDocumentAnswering(bool sendName, bool withPhotos, bool* abandoned);

    // ---- fiche_photos.cpp ---------------------------------------------------
    // The gauge of the photos' budget; the KiB of it still free.
    void contextBudgetUsed();
    double contextBudgetLeft() const;
    // The four photo buttons' icons from the photos, then the gauge.
    void refreshContextIcons();
    // Asks for a picture file: its JPEG bytes, or empty (after a box) when
    // none was chosen or it does not qualify.
    QByteArray addContextImageFromFile(QWidget* parent);
    // The case's photos with their rules and column writes.
    ContextPhotos contextPhotos() const;
    // The photo viewer, reused for every photo of the case.
    ImageViewer imageViewer;
    // Limits on picture files for the photo slots.
    ContextPhotos::FileLimits mPhotoFileLimits = ContextPhotos::DefaultFileLimits;

    ToothSelectionWidget* referenceToothPicker = nullptr;
    ToothSelectionWidget* productionToothPicker = nullptr;
    adjointe* mAdjointe = nullptr;
    conjointe* mConjointe = nullptr;

    Ui::fiche* ui = nullptr;
    SQL_tools* mSqlTools = nullptr;
    utilisateur* mUtilisateur = nullptr;
    societe* mSociete = nullptr;
    Orvel_Tane* mMainWindow = nullptr;
    // The main window's printer (may be null).
    printer* mPrinter = nullptr;
    QProgressBar* mLoadingBar = nullptr;
    bool isLoading = false;
    QMenu* exportMenu = nullptr;
    QAction* actionPdfSimple = nullptr;
    QAction* actionPdfDetaille = nullptr;
    QAction* actionExporterFiche = nullptr;
    // Set by the main window (markLoaded) once the case is loaded, processed,
    // shown and registered.
    bool ficheLoaded = false;
    bool readOnly = false;
    bool measuring = false;
    QGraphicsScene* scene = nullptr;
    QGraphicsLineItem* measureLine = nullptr;
    QGraphicsRectItem* ecartSquare = nullptr;
    bool ecartSquareFixed = false;
    QPoint ecartSquareStart { 0, 0 };
    QPoint ecartSquareEnd { 0, 0 };

signals:
    void loadingStartPrincipal();
    void loadingTextPrincipal(QString);
    void ficheloadingStart(uint);
    void ficheloadingStop(uint, uint, int);
    void loadingIncPrincipal(int);
    void loadingStopPrincipal();
    void reloadFiche(uint);
    void build_fiche_list(QString);
    void FicheUIdelete(uint);
    void FicheUIsetAvancement(uint IdFiche, int m_avancement);
    void FicheUIsetAvancementShunt(uint IdFiche, int m_avancement);
    // The order mail's client, before its send starts (direct connection).
    // It outlives the editor, which closes as soon as the mail is on its way;
    // its FicheUIsetAvancement / FicheUIsetAvancementShunt tell the state.
    void orderMailStarting(Smtp* client);
    void sigGet_id_from_userbutton(uint m_idFiche);
    void demandeAjoutProthese(uint);
    void ficheStringChanged(uint);
    void ficheStringChanged(QString);
    void setUiActive();
    void reloadCurrentFiche(uint);
    void setUiInactive();
    void buildArchiveListe(QString);
    void PrintCommande();
    void butImp_3();
    void askPrintForMail(QByteArray*, fiche*, bool, bool);
    void FicheUIunselectAll();
    void getKelvoranteVersion(float);
    void contactChanged();
    void ficheClose(uint);
    void ficheCloseUpdate(uint);
    void disableFiche(uint);

public slots:
    // ---- fiche_busy.cpp -----------------------------------------------------
    void setFicheUiActive();
    void setFicheUiInactive();
    // A busy period: the form hidden (or, with hideUI false, greyed), the bar
    // over it and the wait cursor. Periods do not nest: a second start is
    // ignored, the first stop ends the period.
    void loadingStartFiche(bool hideUI = true);
    void loadingTextFiche(QString text);
    void loadingIncFiche(int step);
    void loadingSet(int value);
    void loadingStopFiche(bool hideUI = true);

    // ---- fiche.cpp ----------------------------------------------------------
    // Lays the editor out for its current size.
    void resizeImages();

    // ---- fiche_analysis.cpp -------------------------------------------------
    // The tooth picture in the analysis view (the failure picture when the
    // capture has no contour); the legend is cleared.
    void setCommandeImage(bool drawBorder = false);
    void setCommandeZonage();
    void setCommandeTranslucidite();
    void change1zone();
    void change3zones();
    void change9zones();
    void changeMultizone();
    void buildContour();
    void toolChanged();
    void classicToolSelected();
    void ecartTeinteSelected();
    void analyseBlWhSelected();
    void measuringSelected();

    // ---- fiche_photos.cpp ---------------------------------------------------
    // A photo button: opens its photo, or adds one to an empty slot.
    void zoomContextImageVisage();
    void zoomContextImageSourire();
    void zoomContextImageEcarteur1();
    void zoomContextImageEcarteur2();
    // The mobile app's photo sets.
    void openAppliDataFile();
    void deleteContext();
    // A set from the photo picker: face, smile, retractor 1, retractor 2.
    void recieveImages(QByteArrayList mListArray);

    // ---- fiche_edits.cpp ----------------------------------------------------
    // Each stores its field of the case at once.
    void chanchePatientName();
    void changeAge();
    void changeDateDeliver(QDate deliverDate);
    void changeSexe();

    // ---- fiche_collaborateur.cpp --------------------------------------------
    void chooseACollaborateur();
    // "cloud id;contact id;name"; false when it is no such text or the store failed.
    bool setCollaborateur(QString colString);
    void updateButCollaboOnContactUpdat();
    void get_id_from_userbutton(uint idSocieteCloud);

    // ---- fiche_send.cpp -----------------------------------------------------
    // The validation button: state 0 checks the case and sends it (cloud,
    // mail or validation PDF), 1 ships it, 2 finishes it, 4 archives it; any
    // other state closes the editor.
    void butValid();

    // ---- fiche_export.cpp ---------------------------------------------------
    // The export menu: the case file into a chosen folder, the order
    // document as a chosen PDF file (simple, or with the photo pages).
    void saveFiche();
    void exportPdfSimple();
    void exportPdfDetaille();

    // ---- fiche_order.cpp ----------------------------------------------------
    void setCommande();
    void setCommandeAdjointe();
    void setCommandeConjointe();
    void CommandeChange(QByteArray commande);
    void updateToothNumbers(int tooth, uchar toothType);
    void writeNoteCommande();
    void ajoutProthese();
    void setCommandePreviewQualiteA();
    void setCommandePreviewQualiteB();
    void setCommandePreviewQualiteC();
    void setCommandePreviewTransDefaut();
    void setCommandePreviewTransPlus();
    void setCommandePreviewTransMoins();
    void setCommandePreviewTrans(int value);
    void setTrasnlu(bool state, bool isInit = false);
    // The sender is an action of the shade-guide menu named "selectTeintier_<index>".
    void changePoudre();

private slots:
    // ---- fiche_analysis.cpp -------------------------------------------------
    void on_tbEcartTeinteInfo_clicked();
    void showShadeCommand();

private slots:
    // ---- fiche_photos.cpp ---------------------------------------------------
    void showImageContextMenu(QPoint);

private:
    void connectForm();
    // fiche_photos.cpp: the photo buttons' connections; one slot's click.
    void connectPhotos();
    void connectPhotoMenus();
    void zoomContextImage(int index);
    // A set from the photo picker; false when the case did not take it.
    bool takePhoneSet(const QByteArrayList& set);
    QToolButton* contextPhotoButton(int index) const;
    // fiche_analysis.cpp: the analysis view's connections; its mouse tools.
    void connectAnalysisView();
    void handleViewEvent(QEvent* event);
    void applyArrangement();
    // Enables or disables a widget or an action of the form.
    void setControlEnabled(QObject* control, bool enabled);
    // fiche_show.cpp: the controls of the state rules.
    void applyControlStates(const FicheShow::ControlStates& rules);
    // fiche_order.cpp: pickers, forms and connections of the order tab; the
    // order steps of showing a case; the preview and its prompts.
    void buildOrderTab();
    void releaseOrderWidgets();
    void resizePickers(const QSize& editor);
    void showOrderForms();
    void showOrderPickers();
    void selectTeintier(QAction* action);
    void setRequirement(int level);
    void setTranslucencyStep(int value);
    bool promptMissingTeeth();
    void showPreview(const QImage& preview);
    void storeTranslucency(int value);
    // fiche_edits.cpp: a change of the case (what names it) that could not be
    // stored is told on the editor's banner until the same change is stored.
    void reportStore(bool stored, const QString& what);
    // Stores the editor's sex and age; refused, puts the stored ones back.
    void storeSexeAge(quint16 storedSexe, quint16 storedAge);
    bool mInitTranslucency = false;
    // fiche_send.cpp: the steps of the validation button.
    void connectSend();
    void validatePreparedFiche();
    void restoreAfterRefusal(bool unselect);
    // Settles an earlier cloud send of the case that may have landed (its
    // mark left); false when the validation ends here (found sent, or the
    // program closes). underWay: the landing is still not known.
    bool settleEarlierSend(uint sender, bool* underWay);
    void sendByCloud(const SendFicheDialog& dialog, const SendRules::LabPreferences& prefs);
    void validateAsPdf(const SendFicheDialog& dialog, bool orderRequired);
    void sendByMail(const SendFicheDialog& dialog, const QString& labMail);
    void shipFiche();
    void finishFiche();
    // fiche_archive.cpp: the case's archive copy before its archiving,
    // painted on the pool while the window answers; its path, empty when
    // nothing was written. *abandoned when the program's close gave the wait
    // up: the step then stops there.
    QString writeArchiveAnswering(bool* abandoned);
    // The last mail document given up by the program's close: nothing told.
    bool mMailDocumentAbandoned = false;
    bool confirmArchiving();
    void archiveValidatedFiche();
    // fiche_export.cpp
    void connectExports();
    void exportPdf(bool detailed);

    std::unique_ptr<FicheDocument> mDocument;
    QScrollArea* mFormScrollArea = nullptr;
    bool mInResize = false;
    bool mResizePending = false;
    bool mBusyChanging = false;
    // A close asked during a busy period or before the editor was loaded,
    // carried out after them.
    bool mCloseAsked = false;
    // Let go by the main window: deleted after the busy period.
    bool mDiscarded = false;
    void closeAfterRunningSlots();
    // Every function of the editor that waits for the user (a dialog, a box,
    // a file dialog, a menu) or lets events run holds one of these frames for
    // its whole run; a close asked meanwhile waits for the last to end.
    OpenFrames mFrames;
    void lastFrameEnded();
    // A menu of the form's buttons runs its own event loop while it is shown.
    void holdFrameWhileShown(QMenu* menu);
    std::optional<OpenFrames::Scope> mMenuFrame;
    // The user's shade-guide name as the pipeline sees it (read on the GUI thread).
    QString mUserGuideName;
    // fiche_analysis.cpp: the shade map of the shade-difference tool; a zone
    // map asked for while one is drawn runs once after it.
    std::unique_ptr<FicheAnalysis::EcartShadeMap> mEcartShadeMap;
    bool mInZonage = false;
    bool mZonagePending = false;
};
