#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class QSqlRecord;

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

// The creation date as the button writes it: local time, dateFormat + " - hh:mm".
QString creationText(const QDateTime& utc, const QString& dateFormat);

// The button of a row for the company whose cloud id is ownSocieteCloud;
// downloading: the case is being transferred with the cloud.
FicheButtonLook buttonLook(const FicheListRow& row, uint ownSocieteCloud, bool downloading, const QString& dateFormat);

} // namespace CaseList
