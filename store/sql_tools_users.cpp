// SQL_tools: the user rows, locally and on the cloud.

#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "store/utilisateur.h"

#include <QDebug>

namespace
{

const QString Purpose = QStringLiteral("utilisateur");

// The mail account columns of one user: mail, protected password, server, type.
bool writeMail(SQL_tools* tools, const QString& mail, const QVariant& password, const QString& server, int mailType,
    uint idUtilisateur)
{
    StatementRunner db(tools, StatementRunner::Local, Purpose);
    return db.exec(QStringLiteral("UPDATE utilisateur SET mail = :mail, mailMdp = :mailMdp, mailServer = :mailServer, "
                                  "mailType = :mailType WHERE idUtilisateur = :idUtilisateur"),
        {
            { QStringLiteral(":mail"), mail },
            { QStringLiteral(":mailMdp"), password },
            { QStringLiteral(":mailServer"), server },
            { QStringLiteral(":mailType"), mailType },
            { QStringLiteral(":idUtilisateur"), idUtilisateur },
        });
}

} // namespace

QSqlQuery SQL_tools::getUtilisateurs()
{
    QSqlQuery query(localDatabase());
    execPrepared(
        query, QStringLiteral("SELECT nom, prenom, date, idUtilisateur, telephone FROM utilisateur ORDER BY date"));
    return query;
}

SqlRows SQL_tools::getUtilisateur(uint idUtilisateur)
{
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.select(QStringLiteral("SELECT * FROM utilisateur WHERE idUtilisateur = :idUtilisateur"),
        { { QStringLiteral(":idUtilisateur"), idUtilisateur } }, nullptr);
}

uint SQL_tools::countUtilisateurs()
{
    StatementRunner db(this, StatementRunner::Local, Purpose);
    if (!db.isOpen())
        return 0;
    // Logs nothing of its own.
    QSqlQuery query(db.database());
    if (!query.exec(QStringLiteral("SELECT COUNT(idUtilisateur) FROM utilisateur")) || !query.next())
        return 0;
    return query.value(0).toUInt();
}

bool SQL_tools::addUtilisateur(const QString (&values)[3], uint idSociete)
{
    // The server numbers the new user, so the id of a deleted user never comes back.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.insert(QStringLiteral("INSERT INTO utilisateur (nom, prenom, date, telephone, idSociete, "
                                    "derniere_modification) VALUES (:nom, :prenom, :date, :telephone, :idSociete, "
                                    ":derniere_modification)"),
               {
                   { QStringLiteral(":nom"), values[0] },
                   { QStringLiteral(":prenom"), values[1] },
                   { QStringLiteral(":date"), now },
                   { QStringLiteral(":telephone"), values[2] },
                   { QStringLiteral(":idSociete"), idSociete },
                   { QStringLiteral(":derniere_modification"), now },
               })
        != 0;
}

bool SQL_tools::updateUtilisateur(const QString (&values)[3], uint idUtilisateur)
{
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.exec(QStringLiteral("UPDATE utilisateur SET nom = :nom, prenom = :prenom, telephone = :telephone, "
                                  "derniere_modification = NOW() WHERE idUtilisateur = :idUtilisateur"),
        {
            { QStringLiteral(":nom"), values[0] },
            { QStringLiteral(":prenom"), values[1] },
            { QStringLiteral(":telephone"), values[2] },
            { QStringLiteral(":idUtilisateur"), idUtilisateur },
        });
}

bool SQL_tools::setUtilisateurMail(
    const QString& mail, const QString& password, const QString& server, int mailType, uint idUtilisateur)
{
    QByteArray stored;
    QString error;
    if (!utilisateur::encodeMailPassword(password, &stored, &error)) {
        // Never fall back to storing the password readable.
        qWarning() << "Utilisateur : cannot protect the mail password:" << error;
        return false;
    }
    const QVariant value = stored.isNull() ? QVariant(QVariant::ByteArray) : QVariant(stored);
    return writeMail(this, mail, value, server, mailType, idUtilisateur);
}

bool SQL_tools::clearUtilisateurMail(uint idUtilisateur)
{
    return writeMail(this, QStringLiteral(""), QVariant(QVariant::ByteArray), QStringLiteral(""), 0, idUtilisateur);
}

bool SQL_tools::setUtilisateurTeintier(uint idUtilisateur, const QString& teintier)
{
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.exec(QStringLiteral("UPDATE utilisateur SET teintier = :teintier WHERE idUtilisateur = :idUtilisateur"),
        { { QStringLiteral(":teintier"), teintier }, { QStringLiteral(":idUtilisateur"), idUtilisateur } });
}

bool SQL_tools::setUtilisateurDefShade(uint idUtilisateur, uint defShade)
{
    qDebug() << "Change user prefered fiche";
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.exec(QStringLiteral("UPDATE utilisateur SET defShade = :defShade WHERE idUtilisateur = :idUtilisateur"),
        { { QStringLiteral(":defShade"), defShade }, { QStringLiteral(":idUtilisateur"), idUtilisateur } });
}

uint SQL_tools::registerUtilisateurOnCloud(uint idUser)
{
    return kvRegisterOnCloud(this, QStringLiteral("utilisateur"), QStringLiteral("idUtilisateur"), idUser,
        [this](const StatementRunner& cloud, const QSqlRecord& row, uint idSocieteCloud, bool) -> uint {
            if (idSocieteCloud == 0) {
                // A user row without its company would be an orphan.
                qWarning() << "Register : no cloud company for the current login; user not registered";
                return 0;
            }
            // Already registered under this company: keep that row.
            const uint known = row.value(QStringLiteral("idCloud")).toUInt();
            if (known != 0) {
                bool ran = false;
                const SqlRows existing = cloud.select(QStringLiteral("SELECT idUtilisateurCloud FROM utilisateur WHERE "
                                                                     "idUtilisateurCloud = :id AND idSocieteCloud = "
                                                                     ":idSociete"),
                    { { QStringLiteral(":id"), known }, { QStringLiteral(":idSociete"), idSocieteCloud } }, &ran);
                if (!ran)
                    return 0;
                if (!existing.isEmpty())
                    return known;
            }
            // A registration cut after its insert (the program closed while
            // it was in flight) left the row without its id here: the row of
            // the same company, creation time and names that no local user
            // holds is this user's.
            bool ran = false;
            const SqlRows left = cloud.select(
                QStringLiteral("SELECT idUtilisateurCloud FROM utilisateur WHERE idSocieteCloud = :idSociete AND "
                               "date_inscription <=> :date_inscription AND nom <=> :nom AND prenom <=> :prenom AND "
                               "telephone <=> :telephone ORDER BY idUtilisateurCloud"),
                { { QStringLiteral(":idSociete"), idSocieteCloud },
                    { QStringLiteral(":date_inscription"), row.value(QStringLiteral("date")) },
                    { QStringLiteral(":nom"), row.value(QStringLiteral("nom")) },
                    { QStringLiteral(":prenom"), row.value(QStringLiteral("prenom")) },
                    { QStringLiteral(":telephone"), row.value(QStringLiteral("telephone")) } },
                &ran);
            if (!ran)
                return 0; // unknown whether it is there: inserting could make a second row
            for (const QSqlRecord& candidate : left) {
                const uint id = candidate.value(0).toUInt();
                bool localRan = false;
                StatementRunner local(this, StatementRunner::Local, Purpose);
                const SqlRows holders
                    = local.select(QStringLiteral("SELECT idUtilisateur FROM utilisateur WHERE idCloud = :idCloud"),
                        { { QStringLiteral(":idCloud"), id } }, &localRan);
                if (!localRan)
                    return 0;
                if (holders.isEmpty()) {
                    qDebug() << "Register : user row" << id << "left by an earlier registration taken up";
                    return id;
                }
            }
            return cloud.insert(QStringLiteral("INSERT INTO utilisateur (nom, prenom,date_inscription, telephone, "
                                               "idSocieteCloud, derniere_connection, derniere_modification) VALUES "
                                               "(:nom, :prenom, :date_inscription, :telephone, :idSocieteCloud, NOW(), "
                                               "NOW())"),
                {
                    { QStringLiteral(":nom"), row.value(QStringLiteral("nom")).toString() },
                    { QStringLiteral(":prenom"), row.value(QStringLiteral("prenom")).toString() },
                    { QStringLiteral(":date_inscription"), row.value(QStringLiteral("date")) },
                    { QStringLiteral(":telephone"), row.value(QStringLiteral("telephone")).toString() },
                    { QStringLiteral(":idSocieteCloud"), idSocieteCloud },
                });
        });
}

bool SQL_tools::updateCloudUtilisateur(const QStringList& values, const QDateTime& date, uint idCloudUser)
{
    if (values.size() < 8) {
        qWarning() << "Utilisateur : cloud update with" << values.size() << "values instead of 8";
        return false;
    }
    const QString login = getLogin();
    StatementRunner db(this, StatementRunner::Cloud, Purpose);
    // Only a user of the current login's company can be changed.
    return db.exec(QStringLiteral("UPDATE utilisateur SET nom = :nom ,idSocieteCloud = (select idSocieteCloud from "
                                  "societe where login = :login), prenom = :prenom, date_inscription = "
                                  ":date_inscription, telephone = :telephone, derniere_connection = now(), mail = "
                                  ":mail, mailServer = :mailServer, mailType = :mailType WHERE idUtilisateurCloud = "
                                  ":idUtilisateurCloud AND idSocieteCloud = (select idSocieteCloud from societe where "
                                  "login = :ownLogin)"),
        {
            { QStringLiteral(":nom"), values.at(0) },
            { QStringLiteral(":prenom"), values.at(1) },
            { QStringLiteral(":telephone"), values.at(2) },
            { QStringLiteral(":mail"), values.at(5) },
            { QStringLiteral(":mailServer"), values.at(6) },
            { QStringLiteral(":mailType"), values.at(7).toInt() },
            { QStringLiteral(":date_inscription"), date },
            { QStringLiteral(":login"), login },
            { QStringLiteral(":ownLogin"), login },
            { QStringLiteral(":idUtilisateurCloud"), idCloudUser },
        });
}

namespace
{

// The first cloud user row with this id; ran tells whether the statement ran.
SqlRows cloudUserRow(SQL_tools* tools, const QString& statement, uint idCloudUser, bool* ran)
{
    StatementRunner db(tools, StatementRunner::Cloud, Purpose);
    return db.select(statement, { { QStringLiteral(":idUtilisateurCloud"), idCloudUser } }, ran);
}

} // namespace

QString SQL_tools::getCloudUtilisateurFullName(uint idCloudUser)
{
    const SqlRows rows = cloudUserRow(this,
        QStringLiteral(
            "SELECT telephone, prenom, nom FROM utilisateur WHERE (idUtilisateurCloud = :idUtilisateurCloud)"),
        idCloudUser, nullptr);
    if (rows.isEmpty())
        return QString();
    QString name;
    const QString title = rows.first().value(0).toString();
    const QString prenom = rows.first().value(1).toString();
    const QString nom = rows.first().value(2).toString();
    if (!title.isEmpty())
        name += title + QLatin1Char(' ');
    if (!prenom.isEmpty())
        name += prenom + QLatin1Char(' ');
    if (!nom.isEmpty())
        name += nom;
    return name;
}

QStringList SQL_tools::getCloudUtilisateurName(uint idCloudUser)
{
    bool ran = false;
    const SqlRows rows = cloudUserRow(this,
        QStringLiteral("SELECT nom, prenom FROM utilisateur WHERE idUtilisateurCloud = :idUtilisateurCloud"),
        idCloudUser, &ran);
    if (!ran)
        return {};
    if (rows.isEmpty())
        return { QString(), QString() };
    return { rows.first().value(0).toString(), rows.first().value(1).toString() };
}

QStringList SQL_tools::getCloudUtilisateur(uint idCloudUser)
{
    const SqlRows rows
        = cloudUserRow(this, QStringLiteral("SELECT * FROM utilisateur WHERE idUtilisateurCloud = :idUtilisateurCloud"),
            idCloudUser, nullptr);
    if (rows.isEmpty())
        return { QString(), QString(), QString() };
    const QSqlRecord& row = rows.first();
    return { row.value(QStringLiteral("nom")).toString(), row.value(QStringLiteral("prenom")).toString(),
        row.value(QStringLiteral("telephone")).toString() };
}
