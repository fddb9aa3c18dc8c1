#include "app/caselist.h"

#include "store/statementrunner.h"

#include <QCoreApplication>
#include <QSqlRecord>
#include <QStringList>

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

int pageCount(uint rows, int perPage)
{
    if (perPage <= 0)
        return 0;
    const uint per = uint(perPage);
    return int(rows / per + (rows % per != 0 ? 1 : 0));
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
    look.compareEnabled = row.avancement == 1 ? !look.locked : row.isIntensityLambdas;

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
