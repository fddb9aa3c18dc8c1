#pragma once

#include <QDate>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QThread>

class FlowLayout;
class KvProgress;
class FicheButton;
class LoadingBar;
class QCloseEvent;
class QLayout;
class QProcess;
class QProgressBar;
class QSettings;
class QStandardItemModel;
class QVBoxLayout;
class SQL_tools;
class messenger;
class societe;
class utilisateur;

namespace Ui {
class Orvel_Tane;
}

// The program's main window. Its constructor prepares the data folder and the
// settings, unpacks the database folder on a first start, starts the local
// database server and builds the components; once the event loop runs,
// ShowSocieteWidget opens the local database and shows the first page.
// Closing it stops everything in order and ends the event loop with 0.
class Orvel_Tane : public QMainWindow {
    Q_OBJECT
public:
    explicit Orvel_Tane(QWidget* parent = nullptr);
    ~Orvel_Tane() override;

    static QString versionText(); // "1.201"

    // The archive unpacked on a first start: "BDD.zip" beside the program.
    static QString databaseArchivePath();
    // Language suffix of the help web pages for a system locale name ("fr_FR").
    static QString helpLanguageSuffix(const QString& localeName);

    QString dbPath;
    bool showRefreshResult = true;

    // The progress reporter of the components; the window's loading bar
    // listens to it.
    KvProgress* progress() const;

public slots:
    void setUiActive();
    void setUiInactive();
    void MessTransferError(QString mess);

    // Shows the user page with the company's name.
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

public:
    // Rebuilds the user buttons; returns the number of local users.
    int buildUserList();
    // Takes every case button off the list; they are deleted once control is
    // back in the event loop, so a button that is still emitting survives.
    void clearFicheList();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void ShowSocieteWidget();
    void on_PageficheCours_currentIndexChanged(int index);
    void contactChanged();

private:
    void writeStartSettings();
    void prepareDatabaseFolder();
    void waitForDatabaseServer();
    void applyFontsAndPalette();
    void buildHelpMenu();
    static void logMissingComponent(const char* what);
    // Stops and deletes the components in their order (once).
    void shutdown();
    void showMainPageAfterLogin();
    QString userLabelText() const;
    // The tooth number shown for an FDI number: universal numbering when the
    // company prefers the US chart.
    int displayedToothNumber(int fdi);
    // Empties a list layout: its widgets go out of the window's reach and are deleted later.
    void retireListWidgets(QLayout* layout);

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
    QVBoxLayout* userLayout = nullptr;
    FlowLayout* ficheLayout = nullptr;
    QStandardItemModel* archiveModel = nullptr;
    QProcess* mProcess = nullptr;
    SQL_tools* mSqlTools = nullptr;
    societe* mSociete = nullptr;
    utilisateur* mUtilisateur = nullptr;
    messenger* mMessenger = nullptr;
    int nbMaxUtilisateurs = 10;
    QList<FicheButton*> compareSelection;
    // A page build runs; a build asked for meanwhile runs after it.
    bool buildingFichePage = false;
    bool fichePageRequested = false;
    QString requestedFilter;
    int requestedPage = 0;
    QString helpSuffix;

    // A database folder left alone at start-up (its "version" file damaged).
    bool dbFolderDamaged = false;
    // The constructor has finished: the window may be closed.
    bool constructed = false;
    // The close handling has run: nothing is left to stop.
    bool stopped = false;
};
