/*
 * Reads a fiche row into a FicheRecord and converts the columns that pack several values into one.
 * fromRecord copies the teeth list and VARCHAR1 as stored; they are decoded only when an accessor
 * asks, so a damaged teeth list does not keep the rest of the case from loading. The pack and
 * encode functions are the counterparts of the header's accessors and of decodeListeDents, and
 * each pair must change together because stored rows depend on the format.
 */
#include "store/ficherecord.h"

#include <QDataStream>
#include <QDebug>
#include <QSqlRecord>
#include <QVariant>
#include <QtEndian>

namespace
{

QDateTime utcValue(const QVariant& value)
{
    // Stamped date-times are written in UTC; the driver hands them back without a zone.
    QDateTime dt = value.toDateTime();
    // Only the zone label changes, not the clock time: 10:00 becomes 10:00 UTC, where a conversion
    // would shift it. A NULL column stays an invalid date.
    if (dt.isValid())
        dt.setTimeSpec(Qt::UTC);
    return dt;
}

} // namespace

FicheRecord FicheRecord::fromRecord(const QSqlRecord& r)
{
    FicheRecord f;
    // Checked before any column is read, so a case is filled from a full row or left null. Further
    // columns after the expected ones are accepted.
    if (r.count() < ColumnCount) {
        if (!r.isEmpty())
            qDebug() << "FicheRecord : row with" << r.count() << "columns instead of" << ColumnCount;
        return f;
    }
    f.idFiche = r.value(0).toUInt();
    f.idCloudFiche = r.value(1).toUInt();
    f.send = r.value(2).toUInt();
    f.idUser = r.value(3).toUInt();
    f.idCloudUser2 = r.value(4).toUInt();
    f.idCloudUser1 = r.value(5).toUInt();
    f.nom_societe1 = r.value(6).toString();
    f.nom_societe2 = r.value(7).toString();
    f.idCloudSociete = r.value(8).toUInt();
    f.idCloudSociete2 = r.value(9).toUInt();
    f.date_creation = utcValue(r.value(10));
    f.date_modif = utcValue(r.value(11));
    f.dateDeliver = utcValue(r.value(12));
    f.nom = r.value(13).toString();
    f.prenom = r.value(14).toString();
    f.avancement = r.value(15).toUInt();
    f.id_dent = r.value(16).toUInt();
    f.exigence = r.value(17).toUInt();
    f.exigenceTrans = r.value(18).toInt();
    f.note_commande = r.value(19).toString();
    f.note_realisation = r.value(20).toString();
    f.sexe_age = r.value(21).toUInt();
    f.listeDents = r.value(22).toByteArray();
    f.typeContour = r.value(23).toByteArray();
    f.typeMoignon = r.value(24).toString();
    f.couleurMoignon = r.value(25).toString();
    f.photo_dent = r.value(26).toByteArray();
    f.photo_prothese = r.value(27).toByteArray();
    f.carte_dent = r.value(28).toByteArray();
    f.matrice_calibration = r.value(29).toByteArray();
    f.contexte1 = r.value(30).toByteArray();
    f.contexte2 = r.value(31).toByteArray();
    f.contexte3 = r.value(32).toByteArray();
    f.contexte4 = r.value(33).toByteArray();
    f.typeCommande = r.value(34).toByteArray();
    f.version = r.value(35).isNull() ? 0.0f : r.value(35).toFloat();
    // Looked up by name, these two do not depend on their position; a row without such a name
    // gives an empty text and 0.
    f.VARCHAR1 = r.value(QStringLiteral("VARCHAR1")).toString();
    f.isIntensityLambdas = r.value(QStringLiteral("isIntensityLambdas")).toInt();
    return f;
}

uint FicheRecord::packIdDent(uint referenceTooth, uint productionTooth)
{
    // Reference 11 and production 21 give 2111, which % 100 and / 100 take apart again. A
    // reference tooth of 100 or more would spill into the production tooth.
    return referenceTooth + 100 * productionTooth;
}

uint FicheRecord::packSexeAge(uint sexe, uint age)
{
    // Sex 2 and age 45 give 2045; the age must stay below 1000 or it changes the sex.
    return sexe * 1000 + age;
}

QByteArray FicheRecord::encodeListeDents(const QList<int>& teeth)
{
    // No teeth are stored as no bytes rather than as a count of 0; the decoder takes both as an
    // empty list.
    if (teeth.isEmpty())
        return {};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, which decodeListeDents relies on. Teeth 11 and 12
    // make 12 bytes: the count 2, then 11, then 12.
    out << qint32(teeth.size());
    for (int tooth : teeth)
        out << qint32(tooth);
    return bytes;
}

QList<int> FicheRecord::decodeListeDents(const QByteArray& bytes, bool* ok)
{
    if (ok)
        *ok = true;
    if (bytes.isEmpty())
        return {};
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    // Whole numbers that fit after the 4-byte count: 12 bytes leave room for 2. With fewer than 4
    // bytes the count below becomes -1 and is rejected.
    const qint64 available = (bytes.size() - 4) / 4;
    const qint32 count = bytes.size() >= 4 ? qFromBigEndian<qint32>(data) : -1;
    // The count comes from stored data, so it is checked before reserve() and the loop use it; a
    // larger one would read past the end. Surplus bytes are ignored: a count of 1 in 12 bytes
    // gives one tooth.
    if (count < 0 || count > available) {
        qDebug() << "FicheRecord : stored teeth list rejected (" << bytes.size() << "bytes )";
        if (ok)
            *ok = false;
        return {};
    }
    QList<int> teeth;
    teeth.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        teeth << qFromBigEndian<qint32>(data + 4 + 4 * i);
    return teeth;
}

FicheRecord::Varchar1 FicheRecord::readVarchar1(const QString& varchar1)
{
    static const QString commentKey = QStringLiteral("shadeComment:");
    Varchar1 items;
    // The key counts only at the start or right after a ";", and its first such place wins, so the
    // comment may repeat it. In "numBonCommande:7;shadeComment:a;b" the ";" is at 16 and the key
    // at 17, which gives the comment "a;b".
    int commentAt = varchar1.startsWith(commentKey) ? 0 : varchar1.indexOf(QLatin1Char(';') + commentKey);
    if (commentAt > 0)
        ++commentAt; // past the ";"
    if (commentAt >= 0) {
        items.hasShadeComment = true;
        items.shadeComment = varchar1.mid(commentAt + commentKey.size());
    }
    // The comment is cut off before splitting, so nothing written in it can pass for an item. The
    // empty piece after the last ";" has no colon and is skipped.
    const QString head = commentAt >= 0 ? varchar1.left(commentAt) : varchar1;
    for (const QString& item : head.split(QLatin1Char(';'))) {
        const int colon = item.indexOf(QLatin1Char(':'));
        if (colon >= 0 && item.leftRef(colon) == QLatin1String("numBonCommande")) {
            items.hasNumBonCommande = true;
            // Only the first colon separates, so "numBonCommande:A:7" gives "A:7"; a later item
            // overwrites an earlier one.
            items.numBonCommande = item.mid(colon + 1);
        }
    }
    return items;
}

bool FicheRecord::operator==(const FicheRecord& o) const
{
    // Compares all the columns, ids included, so the same case under another idFiche is unequal. A
    // field added to the struct must be added here and in fromRecord, or its changes go unnoticed.
    return idFiche == o.idFiche && idCloudFiche == o.idCloudFiche && send == o.send && idUser == o.idUser
        && idCloudUser2 == o.idCloudUser2 && idCloudUser1 == o.idCloudUser1 && nom_societe1 == o.nom_societe1
        && nom_societe2 == o.nom_societe2 && idCloudSociete == o.idCloudSociete && idCloudSociete2 == o.idCloudSociete2
        && date_creation == o.date_creation && date_modif == o.date_modif && dateDeliver == o.dateDeliver
        && nom == o.nom && prenom == o.prenom && avancement == o.avancement && id_dent == o.id_dent
        && exigence == o.exigence && exigenceTrans == o.exigenceTrans && note_commande == o.note_commande
        && note_realisation == o.note_realisation && sexe_age == o.sexe_age && listeDents == o.listeDents
        && typeContour == o.typeContour && typeMoignon == o.typeMoignon && couleurMoignon == o.couleurMoignon
        && photo_dent == o.photo_dent && photo_prothese == o.photo_prothese && carte_dent == o.carte_dent
        && matrice_calibration == o.matrice_calibration && contexte1 == o.contexte1 && contexte2 == o.contexte2
        && contexte3 == o.contexte3 && contexte4 == o.contexte4 && typeCommande == o.typeCommande
        && version == o.version && VARCHAR1 == o.VARCHAR1 && isIntensityLambdas == o.isIntensityLambdas;
}
