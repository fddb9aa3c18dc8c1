#pragma once

#include "app/silencenotices.h"

#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class ArchiveCopy;
class DevicePromptsUi;
struct FicheListRow;
namespace ReceivedOrder
{
struct Details;
}
class FlowLayout;
class MobileAppServer;
class MobileLinkThread;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class fiche;
class usb_device;
class wifi_device;
class watchDog;
class KvProgress;
class FicheButton;
class LoadingBar;
class QCloseEvent;
class QLayout;
class QMenu;
class QProcess;
class QProgressBar;
class QEventLoop;
class StartSplash;
struct NotificationEntry;
struct SoftwareUpdate;
class QSettings;
class QTimer;
class QStandardItemModel;
class QVBoxLayout;
class SQL_tools;
class messenger;
class ParametresDialog;
class printer;
class societe;
class utilisateur;

namespace Ui
{
class Orvel_Tane;
}

// The program's main window. Its constructor prepares the data folder and the
// settings, unpacks the database folder on a first start, starts the local
// database server and builds the components; once the event loop runs,
// ShowSocieteWidget opens the local database and shows the first page.
// Closing it stops everything in order and ends the event loop with 0.
class Orvel_Tane : public QMainWindow
{
    Q_OBJECT
public:
    explicit Orvel_Tane(QWidget* parent = nullptr);
    ~Orvel_Tane() override;

signals:
    // Starts the background status poller's loop on its thread.
    void watchDogGo();

public:
    static QString versionText(); // "1.201"

    // The close handling has run (everything stopped); true also for a close
    // taken before the event loop runs, which then must not start.
    bool isStopped() const { return stopped; }
    // The process's exit code once stopped: 0 for a normal close,
    // ExitBusyCameraPort when the start-up could not take the Wi-Fi camera's
    // data port, ExitFailure when the start or the run ended on another failure
    // (the local database not opened, damaged, lost, or its account not
    // protected).
    int exitCode() const { return mExitCode; }
    static constexpr int ExitFailure = 1;
    static constexpr int ExitBusyCameraPort = 2;

    // The archive unpacked on a first start: "BDD.zip" beside the program.
    static QString databaseArchivePath();
    // Language suffix of the help web pages for a system locale name ("fr_FR").
    static QString helpLanguageSuffix(const QString& localeName);

    QString dbPath;
    bool showRefreshResult = true;

    // The progress reporter of the components; the window's loading bar
    // listens to it.
    KvProgress* progress() const;

    // Stands in for the first-run dialogs when set (tests set it before the
    // window is built); returns what runFirstRunDialogs would.
    inline static std::function<bool(const QString& version)> firstRunStandIn;

    // The start waits at most this long, in all, for its cloud work (the
    // company's registration and synchronisation, the update check, the
    // shade-guide update) before the user page shows, and the login for its
    // own (the user's synchronisation, the connectivity test, the
    // notifications) before the main page shows; what ends later is taken in
    // behind the page. Tests that read the results at once lengthen it.
    static constexpr int DefaultStartupCloudDeadlineMs = 4000;
    inline static int startupCloudDeadlineMs = DefaultStartupCloudDeadlineMs;

    // The windows that the case list opens, one function each so that tests
    // can stand in for them: the comparison of the given cases (non-modal) and
    // the camera picker for a new acquisition (0) or a case's prosthesis picture.
    std::function<void(QList<uint>)> openComparison;
    std::function<void(uint)> runCameraPicker;

    // The open case editors by case id (at most four) and the case opened last.
    QMap<uint, fiche*> openedFiches;
    uint lastOpenedFiche = 0;
    // Ids of the cases whose cloud transfer runs (one entry per started transfer).
    const QList<uint>& transfersRunning() const { return downloadingFiches; }
    // Builds an editor wired to the window, not loaded, not registered.
    fiche* createFicheEditor();
    // Accepts a received case for the logged-in user and exports it into
    // folder: a zip of its order document and case file, its archive
    // document, then shipped on the cloud (app/orvel_tane_autoexport.cpp).
    // The case is loaded into editor (made and deleted by the caller). False
    // when it was not shipped; the acceptance is then withdrawn.
    bool autoExportFiche(fiche* editor, uint idFiche, uint idCloudFiche, QString folder, bool withPatientName);
    SQL_tools* sqlTools() const { return mSqlTools; }
    // A login waits for its cloud calls (the loading bar shows).
    bool isLoggingIn() const { return loginWaiting; }
    usb_device* usbDevice() const { return mUsbDevice; }
    wifi_device* wifiDevice() const { return mWifiDevice; }
    // The phone link, served on a thread of its own: its state is read
    // through mobileLink()->call().
    MobileAppServer* mobileAppServer() const;
    MobileLinkThread* mobileLink() const { return mMobileLink; }

public slots:
    void setUiActive();
    void setUiInactive();
    void MessTransferError(QString mess);

public:
    // The window off (setUiInactive) for the scope of a function that asks
    // and waits with its own loops (a box, a road), and given back
    // (setUiActive) on every way out of it, a road given up by the close
    // included: a close that finds the window off is asked again until it
    // is served, which needs the window back.
    class WindowOff
    {
    public:
        explicit WindowOff(Orvel_Tane* window);
        ~WindowOff();
        WindowOff(const WindowOff&) = delete;
        WindowOff& operator=(const WindowOff&) = delete;

    private:
        QPointer<Orvel_Tane> m_window;
    };

public slots:

    // Ends the session (an account deleted, or the start) and shows the user
    // page with the company's name.
    void ShowUserSelectionWidget();
    // Logout: back to the user page with an empty case list.
    void on_but_principal_quit_released();

    // User page and login (app/orvel_tane_users.cpp).
    void addUser();
    void get_id_from_userbutton(uint id);
    void on_parametreBut_released();

    // Case list (app/orvel_tane_cases.cpp).
    void build_fiche_list(QString filter);
    void build_fiche_cours_list(QString filter, int numPage);
    void on_searchCours_returnPressed();
    void on_searchtermine_returnPressed();

    // Per-case slots of the list and the transfers (app/orvel_tane_transfers.cpp).
    void FicheUIunselectAll();
    void FicheUIfocus(uint IdFiche);
    void FicheUIsetIcon(uint IdFiche, QIcon mIcon);

    // Cloud refresh and the poller's count on the refresh button
    // (app/orvel_tane_cloud.cpp).
    void on_refreshFiches_clicked();
    void setIconFicheOnCloud(int nbFiches);
    void FicheUIdelete(uint IdFiche);
    void FicheUIsetAvancementShunt(uint IdFiche, int avancement);
    void FicheUIsetAvancement(uint IdFiche, int avancement);
    void FicheUIdownloadingON(uint IdFiche);
    void FicheUIdownloadingOFF(uint IdFiche);
    void FicheChangeText(uint IdFiche, QString nom, QString prenom, QString collaborateur, QDateTime date);
    void ficheLoadingStart(uint id);
    void ficheLoadingFinished(uint id, uint idCloudcollaborateur, int avancement);

    // Acquisition and print-for-mail (app/orvel_tane_compare.cpp).
    void ajoutFiche(uint idFiche);
    void on_butAjoutFiche_released();
    void askPrintForMail(QByteArray* pdf, fiche* mfiche, bool sendName, bool sendPhotos);

    // Opening a case, or closing it when it is open (app/orvel_tane_editors.cpp).
    void get_id_from_fichebutton(uint idFiche);

    // Archive tree and archiving (app/orvel_tane_archive.cpp). ArchiveFiche
    // answers whether the case's archive document was written.
    void buildArchiveListe(QString filter);
    void openArchive(QModelIndex mIntex);
    bool ArchiveFiche(uint idFiche);
    // SQL_tools::archiveFiche: the archive before the case is deleted;
    // *written false (told, the case kept) when it could not be written.
    void archiveBeforeDelete(uint idFiche, bool* written);
    // The archive copy of a case whose deadline changes it, its pages painted
    // on the pool while the window answers, held under its painting name
    // until the change is made (ArchiveCopy's step). Null, the change not to
    // be made, when the program's close gave it up (*abandoned) or when it
    // could not be painted (told; the case stays).
    std::shared_ptr<ArchiveCopy> ArchiveFicheTooOld(uint idFiche, int, bool* abandoned);

    // The context menu of a case button (app/orvel_tane_casefiles.cpp).
    void ShowContextMenu(QPoint);

public:
    // Rebuilds the user buttons; returns the number of local users.
    int buildUserList();
    // Takes every case button off the list; they are deleted once control is
    // back in the event loop, so a button that is still emitting survives.
    void clearFicheList();

protected:
    // Once the close handling has stopped the components, queued slot calls
    // are dropped: they would run against released members.
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void ShowSocieteWidget();
    void on_PageficheCours_currentIndexChanged(int index);
    void contactChanged();

    // Comparison selection and acquisition (app/orvel_tane_compare.cpp).
    void onCompareButtonToggled(FicheButton* buttonChecked);
    void onCompareFilesClicked(bool checked);

    // Opening cases and the editor registry (app/orvel_tane_editors.cpp).
    void ficheClose(uint idFiche);
    void ficheCloseUpdate(uint idFiche);
    void disableFiche(uint idFiche);
    void reloadFicheApresAjoutProthese(uint idFiche);
    void reloadcurrentFiche(uint idFiche);
    void ficheStringChanged(uint idFiche);
    void ficheStringChanged(QString idFiche);

    // Case files (app/orvel_tane_casefiles.cpp).
    void offshore_import();
    void offshore_export();

private:
    void writeStartSettings();
    void prepareDatabaseFolder();
    // The box that names the Wi-Fi camera's busy data port and its setting.
    void tellBusyDataPort(quint16 port);
    // The mobile-app link under the company's name, once a company exists.
    void startMobileAppServer();
    // The phone library is full: the banner says so once, until a set is
    // stored again (app/orvel_tane_phones.cpp).
    void phoneLibraryFull(int setsWaiting);
    void phoneSetStored();
    // The close: the phone link takes no new set, and the sets it received
    // whole are stored before the end, within its bound, the bar saying so.
    // True when it waited (events ran meanwhile).
    bool storePhoneSetsBeforeTheEnd();
    // The phones' transfer port is held by another program: the banner says
    // so and names the setting (app/orvel_tane_phones.cpp).
    void phonePortBusy(quint16 port);
    // Whether the database folder's socket path reaches the driver whole;
    // else socketPathRefusal says why and the start ends.
    bool acceptSocketPath();
    // Stops a server of the folder left by a crashed run, launches the
    // folder's own and sets up its check and its restart after a loss.
    void startOwnDatabaseServer();
    // Waits for the folder's own server and gives its account this
    // installation's password. Empty, or the text of the box when the start
    // cannot go on: the socket path refused or the account not protected.
    QString waitForDatabaseServer();
    // The box of a failure that ends the program; the exit code becomes ExitFailure.
    void tellFatalError(const QString& text);
    // The server was lost and could not be started again: one box, then the close.
    Q_INVOKABLE void closeAfterLostServer();
    void applyFontsAndPalette();
    void buildHelpMenu();
    // The help menu's entries: the web pages, then the change log and the notifications.
    void connectHelpMenu(QMenu* menu);
    void onShowChangelogs();
    void onShowNotifications();
    // The help button's picture with the count of new notifications (none for 0).
    void setIconNotificationOnCloud(int nbNotification);
    // The notifications read from the cloud that the user has not set aside,
    // one box each, then the count of new ones on the help button.
    void showPendingNotifications(const QList<NotificationEntry>& entries);
    // Stops and deletes the components in their order (once).
    void shutdown();
    // A user without cloud id cannot log in: the box says why.
    void refuseLogin(bool companyOnCloud);
    // cloudReached: the login's connectivity test answered in time.
    void showMainPageAfterLogin(bool cloudReached);
    QString userLabelText() const;
    // The tooth number shown for an FDI number: universal numbering when the
    // company prefers the US chart.
    int displayedToothNumber(int fdi);
    // Empties a list layout: its widgets go out of the window's reach and are deleted later.
    void retireListWidgets(QLayout* layout);
    // The settings dialog (app/orvel_tane_settings.cpp): built in the start-up
    // order, connected once the loading bar exists, released with the records.
    void buildSettingsDialog();
    void connectSettingsDialog();
    void releaseSettingsDialog();
    // FirstOpen, then FirstOpenNext unless the company was restored; false
    // when the first run was abandoned.
    bool runFirstRunDialogs(const QString& version);
    // The case buttons of the page whose accessible name is the id.
    QList<FicheButton*> buttonsOf(uint idFiche) const;
    // Unchecks every "Comparer" box of the page, first to last.
    void uncheckCompareBoxes();
    // Gives the camera links their prompts and wires them to the window.
    void connectDevices();
    void openComparisonWindow(QList<uint> ids);
    void runCameraPickerDialog(uint idFiche);
    // Closes every registered editor (closeEditor) and forgets the openings
    // that waited for one of them to go.
    void closeAllEditors();
    // The one way an open editor goes: forgets the editor of the case and
    // lets it go; it is deleted once its busy period has ended and the slots
    // under way have returned. Nothing for a case without an editor.
    void closeEditor(uint idFiche);
    // The editor let go for the case is gone: an opening of the case asked
    // meanwhile runs now.
    void editorGone(uint idFiche);
    // At the close: deletes every editor, registered or let go, at once; the
    // close runs only once no window's own function waits or lets events
    // run (loopsRunning).
    void releaseEditors();
    // Whether a window's function waits for the user or lets events run (an
    // editor's frame, a dialog of the seams, the settings dialog, any dialog,
    // box or menu shown), or a case is being opened: deleting the windows and
    // the records now would free one under its own code.
    bool loopsRunning() const;
    // For a close or a logout asked meanwhile: ends the innermost popup or
    // dialog above that code and asks again (again) once that loop has
    // returned; one request waits at a time.
    void putOffWhileLoopsRun(bool& askedAgain, std::function<void()> again);
    bool closeAskedAgain = false;
    bool logoutAskedAgain = false;
    // Every editor this window made, registered or not, while it lives.
    QList<QPointer<fiche>> madeEditors;
    // An opening asked by the program rather than by a click (a replay, an
    // import's reload): it waits, as a reopening does, for the loading bar,
    // the case's transfer, its editor's going or a free place among the four.
    void requestOpening(uint idFiche);
    bool openingMustWait(uint idFiche) const;
    // Forgets every opening still to come for the cases drop() names:
    // those waiting for their editor to go, for their opening to end, or for
    // the bar, a transfer or a place.
    void dropPendingOpenings(const std::function<bool(uint)>& drop);
    // Counts the logouts: an opening queued in one session never runs in the next.
    uint openingSession = 0;
    // Every way back to the user page ends the session here: its editors
    // close, nothing it asked to open runs later, nobody is logged in and the
    // case list is emptied.
    void endSession();
    // Imports case files with the bar and reports the failures; rebuilds the list.
    void importCaseFiles(const QStringList& paths);
    bool exportAvailable() const;
    // The user's own folder under the archive folder.
    QString archiveRoot() const;
    // The case's archive copy painted on the pool while the window answers,
    // held under its painting name when hold, else kept at once; null when
    // nothing was painted (*abandoned: the program's close gave it up).
    std::shared_ptr<ArchiveCopy> paintArchive(uint idFiche, bool hold, bool* abandoned);
    // An archive that could not be written: the case stays, and the banner
    // says so among its notices of that type (messenger's types), until its
    // archive is written or the case has gone from this computer (each list
    // build looks), or the user logs out.
    void tellArchiveNotWritten(uint idFiche, int notices);
    void withdrawArchiveNotices(const QList<uint>& ids);
    QMap<uint, QString> archiveNotices;
    // Whether the case's row is known to be gone from this computer (a read
    // that failed knows nothing).
    bool caseRowGone(uint idFiche);
    // Order deadlines of a listed row (app/orvel_tane_deadlines.cpp), run by
    // the page build right after the row's button was added: clock icon and
    // warning, the decision on a received order, or an automatic change
    // (recorded in changes, case id -> kind) that removes the button.
    void applyDeadlineRules(const FicheListRow& row, FicheButton* button, QMap<int, int>& changes);
    void rejectOrderAutomatically(const FicheListRow& row, bool recorded);
    void decideReceivedOrder(const FicheListRow& row, FicheButton* button);
    void showAutomaticChanges(const QMap<int, int>& changes);
    // The cloud changes the rules of the page being built found due: made
    // together, off the window's thread, once its rows are laid out.
    struct DueCloudChange {
        int kind = 0; // OrderDeadlines' Rejected, Validated or Archived
        uint idFiche = 0;
        uint idCloudFiche = 0;
        QDateTime deliver; // of a validation
        bool recorded = true; // listed in the build's summary once done
        std::shared_ptr<ArchiveCopy> archive; // kept once the change is made
    };
    QList<DueCloudChange> dueCloudChanges;
    void makeDueCloudChanges(QMap<int, int>& changes);
    // The box "Nouvelle commande" of a received case at its first opening
    // (app/orvel_tane_orderbox.cpp): editor is loaded, not registered; the
    // box keeps it (registered on a plain acceptance) or deletes it, and
    // removes the case's marker on every answer.
    void runOrderBox(fiche* editor, uint idFiche, const std::function<void()>& removeMarker);
    void rejectFromOrderBox(fiche* editor, uint idFiche);
    // What the box shows of the order loaded in editor; *abandoned when the
    // program's close gave up the practitioner's read, *notRead what to tell
    // when the cloud did not give it.
    ReceivedOrder::Details receivedOrderDetails(fiche* editor, bool* abandoned = nullptr, QString* notRead = nullptr);

    Ui::Orvel_Tane* ui = nullptr;
    int delaiAcceptation = 10;
    int alerteAcceptation = 3;
    int delaiRealisation = 30;
    int alerteRealisation = 15;
    int delaiValidation = 10;
    int alerteValidation = 5;
    QThread watchDogThread;
    QDate cloudDate;
    QSettings* mSettings = nullptr;
    LoadingBar* mLoading = nullptr;
    QProgressBar* mLoadingBar = nullptr;
    int nbFichesParPage = 200;
    QList<uint> downloadingFiches;
    // The cases whose editor was let go and still ends its work (one entry
    // per editor): such a case opens only once its editor has gone.
    QList<uint> closingFiches;
    // The openings asked while the case's editor was still going.
    QSet<uint> reopenAfterClose;
    // The cases whose opening runs (registered from its first moment), and
    // what was asked of each meanwhile: carried out in order, queued, once
    // its opening has ended.
    QSet<uint> openingFiches;
    struct PutOffRequest {
        bool opening = false; // an opening of the case, dropped with the others
        std::function<void()> run;
    };
    QHash<uint, QList<PutOffRequest>> afterOpening;
    void endOpening(uint idFiche);
    // The reopenings of cases whose editor has gone that found the loading
    // bar shown or the case in transfer: taken once the bar hides or the
    // transfer ends.
    QSet<uint> reopenWhenFree;
    void reopenWaitingCases();
    // A count of the poller put off while a modal window of the program was
    // open (0: none): taken once that window has closed, or at the next count.
    int putOffCount = 0;
    void takePutOffCount();
    // The editors let go, for the close only (they are no longer the window's).
    QList<QPointer<fiche>> leavingEditors;
    QVBoxLayout* userLayout = nullptr;
    FlowLayout* ficheLayout = nullptr;
    QStandardItemModel* archiveModel = nullptr;
    QProcess* mProcess = nullptr;
    SQL_tools* mSqlTools = nullptr;
    // The background status poller, on watchDogThread (app/orvel_tane_cloud.cpp).
    watchDog* mWatchDog = nullptr;
    void startWatchDog();
    void stopWatchDog();
    // The published newer versions: notice, download entry, dot and, for a
    // critical one, the download offer (app/orvel_tane_cloud.cpp).
    void applySoftwareUpdate(const SoftwareUpdate& update);
    // The update check of the start: the published versions read on the pool,
    // taken in by applySoftwareUpdate.
    void checkSoftwareUpdate();
    // The cases listed again, with the cloud's first when withCloud (the
    // connectivity test answered; webTest: the refresh's own check asks it
    // again); the banner says when a cloud user's cases are only this
    // computer's.
    void refreshFiches(bool withCloud, bool webTest = false);
    QString cloudOfflineNotice;
    // A refresh runs (its cloud steps, its dialogs): no second one starts.
    bool refreshing = false;
    // The banner says how many cloud cases a refresh left out for want of
    // their pictures (none: the notice goes).
    void tellCasesLeftOut(uint count);
    QString casesLeftOutNotice;
    // The banner's notices of work that the cloud's silence left undone:
    // withdrawn once a check of the cloud answers (watched while one shows)
    // and at logout, so that the banner says what holds now.
    void tellCloudSilence(const QString& text, int numType);
    void withdrawCloudSilence(const QStringList& texts);
    void followCloudSilence();
    SilenceNotices silenceNotices;
    QTimer* silenceWatch = nullptr;
    // The start's cloud work (app/orvel_tane_startcloud.cpp): each call on
    // the pool with copies and connections of its own, its result taken in
    // on this thread while the window lives; the close does not wait for the
    // tasks, and the database object they use outlives them.
    void startStartupCloudWork(bool companyRecorded);
    // Runs events, the splash saying what is waited for, until the start's
    // cloud work has ended or startupCloudDeadlineMs has passed.
    void waitForStartupCloud();
    // Takes the result of one cloud task in once it ends (not after the shutdown).
    template <typename T, typename Done> void whenCloudTaskEnds(const QFuture<T>& future, Done done);
    void startCompanySync();
    void startupCloudPartDone();
    int startupCloudPending = 0;
    QEventLoop* startupCloudLoop = nullptr;
    // The close asked on the splash before the window was whole: taken once it is.
    bool closeAskedOnSplash = false;
    // The login's cloud calls (app/orvel_tane_users.cpp), waited for without
    // blocking: the main page shows once they have ended or the deadline has
    // passed; a later result is taken in while the same login lasts.
    void startLoginCloudWork();
    void loginCloudPartDone(int login);
    void finishLogin(int login);
    bool isCurrentLogin(int login) const;
    void takeInLateCheck(bool reached);
    bool loginWaiting = false;
    int loginSerial = 0;
    uint loginUser = 0;
    int loginPending = 0;
    // The connectivity test: 0 while it runs, 1 answered, -1 not.
    int loginCheck = 0;
    // Shows the notifications read during the wait, once the main page shows.
    std::function<void()> loginNotifications;
    // The splash, from the start of the constructor until the user page
    // shows; it gives way to any box or dialog shown meanwhile.
    StartSplash* mSplash = nullptr;
    societe* mSociete = nullptr;
    utilisateur* mUtilisateur = nullptr;
    // Paints the order documents and writes the archive copies.
    printer* mPrinter = nullptr;
    messenger* mMessenger = nullptr;
    ParametresDialog* mParametres = nullptr;
    usb_device* mUsbDevice = nullptr;
    wifi_device* mWifiDevice = nullptr;
    MobileLinkThread* mMobileLink = nullptr;
    // The banner's notice of a full phone library, while it is up.
    QString phoneLibraryNotice;
    DevicePromptsUi* mDevicePrompts = nullptr;
    int nbMaxUtilisateurs = 10;
    QList<FicheButton*> compareSelection;
    // The comparison windows opened from the list; closed by the shutdown.
    QList<QPointer<QWidget>> comparisonWindows;
    // A page build runs; a build asked for meanwhile runs after it.
    bool buildingFichePage = false;
    bool fichePageRequested = false;
    QString requestedFilter;
    int requestedPage = 0;
    QString helpSuffix;

    // A database folder left alone at start-up (its "version" file damaged).
    bool dbFolderDamaged = false;
    // Why the folder's socket path cannot reach the database driver whole (too
    // long, or text the driver changes): no server started, the start ends.
    QString socketPathRefusal;
    // The constructor has finished: the window may be closed.
    bool constructed = false;
    // The close handling has run: nothing is left to stop.
    bool stopped = false;
    bool lostServerTold = false;
    int mExitCode = 0;
};
