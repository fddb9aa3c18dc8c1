#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QSqlRecord;
class SQL_tools;
class utilisateur;

// One row of a case-list page, the columns of SQL_tools::getFicheList in order.
struct FicheListRow {
    uint idFiche = 0;
    int avancement = 0;
    QString nom;
    uint idCloudFiche = 0;
    QDateTime dateCreation; // UTC
    QString prenom;
    QString nomSociete1;
    QString nomSociete2;
    int send = 0;
    uint idCloudUser2 = 0;
    uint idCloudSociete = 0;
    QDate dateDeliver;
    QDateTime dateModif; // UTC
    float version = 0.0f;
    bool isIntensityLambdas = false;

    static FicheListRow fromRecord(const QSqlRecord& record);
};

// What the case list shows for one row: whether it gets a button, and the
// button's texts, state, status icon and transfer look.
struct FicheButtonLook {
    bool listed = false;
    QString header;
    QString body;
    QString accessibleName;
    int avancement = 0;
    bool locked = false;
    bool compareEnabled = false;
    QString statusIcon;
    bool blurred = false;
};

namespace CaseList
{

inline const QString IconNull = QStringLiteral(":/Icon/icon/null.png");
inline const QString IconCloud = QStringLiteral(":/Icon/icon/cloud.png");
inline const QString IconUpload = QStringLiteral(":/Icon/icon/upload.png");
inline const QString IconCadenas = QStringLiteral(":/Icon/icon/cadenas.png");
inline const QString IconCloud1 = QStringLiteral(":/Icon/icon/cloud1.png");
inline const QString IconCloud2 = QStringLiteral(":/Icon/icon/cloud2.png");
inline const QString IconCloud3 = QStringLiteral(":/Icon/icon/cloud3.png");

// Pages needed for rows at perPage a page: a remainder adds one page.
int pageCount(uint rows, int perPage);

// The counts a list build starts with: the user's own counts of cases in
// progress and finished (utilisateur::countFiches fills nbFichesEnCours and
// nbFichesTerminees), and the pages that the list offers for filter, counted
// with the list's own condition so that every row it holds falls on a page.
int countListPages(SQL_tools* tools, utilisateur* user, uint ownSocieteCloud, const QString& filter, int perPage);

// The creation date as the button writes it: local time, dateFormat + " - hh:mm".
QString creationText(const QDateTime& utc, const QString& dateFormat);

// The button of a row for the company whose cloud id is ownSocieteCloud;
// downloading: the case is being transferred with the cloud.
FicheButtonLook buttonLook(const FicheListRow& row, uint ownSocieteCloud, bool downloading, const QString& dateFormat);

// The body text that FicheChangeText gives a button: without a collaborator the
// first name goes on a second line after nine blanks.
QString changedBodyText(const QString& nom, const QString& prenom, const QString& collaborateur, const QDateTime& date,
    const QString& dateFormat);

// The status icon that the end of a transfer gives a case in this state; empty
// for a state that keeps its icon.
QString transferEndIcon(int avancement);

// A case that reached this company through the cloud and that no user of the
// company has taken yet: its first opening goes to the order box.
bool isReceivedOrder(int send, uint ownSocieteCloud, uint idCloudSociete2, uint idCloudUser2, uint idCloudFiche);

// Whether a case written by the software version caseVersion is of a newer
// major version than softVersion (integer parts compared).
bool isNewerMajorVersion(float caseVersion, float softVersion);

// The entries of a case's context menu that may be chosen.
struct CaseMenuState {
    bool open = true;
    bool remove = false;
    bool exportFile = false;
    bool archive = false;
};
CaseMenuState caseMenuState(int avancement, int send, uint idCloudFiche);

// What the menu's "Archiver" does besides the case's archive and the local
// copy's delete. A laboratory's received copy (addressed to this company)
// leaves this computer alone: the cloud case stays the practice's. A
// practice's shipped case is finished (its order row to 3, its objects
// deleted). Another case sent by this company is withdrawn from the cloud.
enum class ArchiveRoad { LocalOnly, Finish, WithdrawSent };
ArchiveRoad archiveRoad(int avancement, uint idCloudFiche, uint idCloudSociete2, uint ownSocieteCloud);

// Case files can be exported only with usable company and user cloud ids.
bool exportAvailable(uint idCloudSociete, uint idCloudUser);
// The name an exported case file is made from: first name, name, date.
QString exportName(const QString& prenom, const QString& nom, const QDate& today);

// Suffix of a case file (case-sensitive).
inline const QString CaseFileSuffix = QStringLiteral(".file-user-NORVA");
// The local case files among dropped paths, in their order.
QStringList caseFilesAmong(const QStringList& localPaths);
// The bar value of step k of n: k x 100 / n, rounded.
int progressValue(int k, int n);

} // namespace CaseList
