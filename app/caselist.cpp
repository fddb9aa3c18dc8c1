/*
 * Turns case rows into what the case list shows and decides what may be done with each case. A
 * database record becomes a FicheListRow, from which buttonLook derives the button's texts, lock
 * and icon; the menu, archive and export rules work on plain values such as avancement, send and
 * the cloud ids. Nothing here keeps state between calls. A cloud id of 0 means none, and
 * isReceivedOrder and archiveRoad test for it so that two missing ids do not count as a match.
 */
#include "app/caselist.h"

#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "store/utilisateur.h"

#include <QCoreApplication>
#include <QSqlRecord>
#include <QStringList>

// Columns are read by position, so this order must change together with the query's. A NULL number
// becomes 0, which for the cloud ids means none.
FicheListRow FicheListRow::fromRecord(const QSqlRecord& record)
{
    FicheListRow row;
    row.idFiche = record.value(0).toUInt();
    row.avancement = record.value(1).toInt();
    row.nom = record.value(2).toString();
    row.idCloudFiche = record.value(3).toUInt();
    row.dateCreation = kvUtcDateTime(record.value(4));
    row.prenom = record.value(5).toString();
    row.nomSociete1 = record.value(6).toString();
    row.nomSociete2 = record.value(7).toString();
    row.send = record.value(8).toInt();
    row.idCloudUser2 = record.value(9).toUInt();
    row.idCloudSociete = record.value(10).toUInt();
    row.dateDeliver = record.value(11).toDate();
    row.dateModif = kvUtcDateTime(record.value(12));
    row.version = record.value(13).toFloat();
    row.isIntensityLambdas = record.value(14).toInt() == 1;
    return row;
}

namespace CaseList
{

// Rounds up without adding to rows first, so a count near the uint limit cannot wrap: 21 rows at
// 10 a page give 2 + 1 = 3 pages, 20 give 2. The early return keeps a perPage of 0 out of the
// division.
int pageCount(uint rows, int perPage)
{
    if (perPage <= 0)
        return 0;
    const uint per = uint(perPage);
    return int(rows / per + (rows % per != 0 ? 1 : 0));
}

int countListPages(SQL_tools* tools, utilisateur* user, uint ownSocieteCloud, const QString& filter, int perPage)
{
    // Called for the counts it leaves in user; the page count comes from countFicheList alone.
    user->countFiches();
    return pageCount(tools->countFicheList(user->idUtilisateur, filter, user->idCloud, ownSocieteCloud), perPage);
}

QString creationText(const QDateTime& utc, const QString& dateFormat)
{
    return utc.toLocalTime().toString(dateFormat + QStringLiteral(" - hh:mm"));
}

FicheButtonLook buttonLook(const FicheListRow& row, uint ownSocieteCloud, bool downloading, const QString& dateFormat)
{
    FicheButtonLook look;
    look.avancement = row.avancement;
    // Finished cases (and states the program does not know) stay off the list.
    look.listed = row.avancement == 0 || row.avancement == 1 || row.avancement == 2 || row.avancement == 4;

    look.blurred = downloading;
    if (downloading)
        look.statusIcon = IconUpload;
    else
        look.statusIcon = row.idCloudFiche > 0 ? IconCloud : IconNull;

    look.header = QCoreApplication::translate("Orvel_Tane", "Fiche : ") + QString::number(row.idFiche);
    look.accessibleName = QString::number(row.idFiche);

    // The partner is the other company: the second name when this company sent the case, else the
    // first.
    const bool ownSent = row.idCloudSociete == ownSocieteCloud;
    const QString partner = ownSent ? row.nomSociete2 : row.nomSociete1;
    QStringList lines;
    lines << QCoreApplication::translate("Orvel_Tane", "Patient : ") + row.nom + QLatin1Char(' ') + row.prenom;
    if (!partner.isEmpty())
        lines << QCoreApplication::translate("Orvel_Tane", "Avec : ") + partner;
    lines << QCoreApplication::translate("Orvel_Tane", "Créée le : ") + creationText(row.dateCreation, dateFormat);
    look.body = lines.join(QLatin1Char('\n'));

    // An order received by the company that no user has taken yet.
    look.locked = !ownSent && row.send == 1 && row.idCloudUser2 == 0;
    // In state 1 comparing only needs the case to be unlocked; in the other states it depends on
    // the row's flag.
    look.compareEnabled = row.avancement == 1 ? !look.locked : row.isIntensityLambdas;

    // States 0 and 1 replace the icon chosen above even during a transfer; state 2 replaces it
    // only for a sent case that a user has taken, and the remaining states keep it.
    switch (row.avancement) {
    case 0:
        look.statusIcon = row.send == 2 ? IconCadenas : IconNull;
        break;
    case 1:
        if (row.send == 0)
            look.statusIcon = IconCloud1;
        else
            look.statusIcon = row.idCloudUser2 == 0 ? IconCloud2 : IconCloud3;
        break;
    case 2:
        if (row.send != 0 && row.idCloudUser2 != 0)
            look.statusIcon = IconCloud3;
        break;
    default:
        break;
    }
    return look;
}

} // namespace CaseList

namespace CaseList
{

QString changedBodyText(const QString& nom, const QString& prenom, const QString& collaborateur, const QDateTime& date,
    const QString& dateFormat)
{
    // Unlike creationText, this does not convert to local time: the date is written as the caller
    // passes it.
    const QString dateText = date.toString(dateFormat + QStringLiteral(" - hh:mm"));
    const QString patient = QCoreApplication::translate("Orvel_Tane", "Patient : ");
    const QString created = QCoreApplication::translate("Orvel_Tane", "Créée le : ");
    if (collaborateur.isEmpty())
        return patient + nom + QLatin1Char('\n') + QString(9, QLatin1Char(' ')) + prenom + QLatin1Char('\n') + created
            + dateText;
    return patient + nom + QLatin1Char(' ') + prenom + QLatin1Char('\n')
        + QCoreApplication::translate("Orvel_Tane", "Avec : ") + collaborateur + QLatin1Char('\n') + created + dateText;
}

QString transferEndIcon(int avancement)
{
    switch (avancement) {
    case 0:
    case 3: // a finished case has left the cloud: no upload icon is left on it
    case 4:
        return IconNull;
    case 1:
        return IconCloud1;
    case 2:
        return IconCloud3;
    default:
        return QString();
    }
}

bool isReceivedOrder(int send, uint ownSocieteCloud, uint idCloudSociete2, uint idCloudUser2, uint idCloudFiche)
{
    // Without the test of ownSocieteCloud against 0, a company without a cloud id would match a
    // case whose idCloudSociete2 is 0.
    return send != 2 && ownSocieteCloud != 0 && ownSocieteCloud == idCloudSociete2 && idCloudUser2 == 0
        && idCloudFiche != 0;
}

bool isNewerMajorVersion(float caseVersion, float softVersion)
{
    // The casts drop the decimals: 1.9 against 1.2 is not newer, 2.0 against 1.9 is.
    return int(caseVersion) > int(softVersion);
}

CaseMenuState caseMenuState(int avancement, int send, uint idCloudFiche)
{
    CaseMenuState state;
    state.remove = avancement == 0;
    state.exportFile = send != 1 && send != 2;
    // In state 4 a case can be archived only while it has no cloud id.
    state.archive = avancement == 0 || avancement == 2 || (avancement == 4 && idCloudFiche == 0);
    return state;
}

ArchiveRoad archiveRoad(int avancement, uint idCloudFiche, uint idCloudSociete2, uint ownSocieteCloud)
{
    // Tested before avancement, so a received case in state 2 stays LocalOnly instead of being
    // finished.
    if (idCloudFiche == 0 || (ownSocieteCloud != 0 && idCloudSociete2 == ownSocieteCloud))
        return ArchiveRoad::LocalOnly;
    return avancement == 2 ? ArchiveRoad::Finish : ArchiveRoad::WithdrawSent;
}

bool exportAvailable(uint idCloudSociete, uint idCloudUser)
{
    // The largest 32-bit value, which is also what -1 becomes when converted to uint.
    constexpr uint NoId = 4294967295u;
    return idCloudSociete != 0 && idCloudSociete != NoId && idCloudUser != 0 && idCloudUser != NoId;
}

QString exportName(const QString& prenom, const QString& nom, const QDate& today)
{
    return prenom + QLatin1Char(' ') + nom + QLatin1Char(' ') + today.toString(Qt::TextDate);
}

QStringList caseFilesAmong(const QStringList& localPaths)
{
    QStringList files;
    for (const QString& path : localPaths) {
        if (path.endsWith(CaseFileSuffix, Qt::CaseSensitive))
            files << path;
    }
    return files;
}

int progressValue(int k, int n)
{
    // Multiplying as double avoids int overflow, and adding 0.5 before the cast rounds: 2 of 3
    // gives 67. The result is not capped, so a k above n exceeds 100.
    return n <= 0 ? 0 : int(double(k) * 100.0 / double(n) + 0.5);
}

} // namespace CaseList
