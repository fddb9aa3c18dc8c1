// SQL_tools: removing a user for good and restoring a company from the cloud.

#include "store/localtransaction.h"
#include "store/roadwrites.h"
#include "store/secretstore.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>
#include <QSqlQuery>

namespace
{

const QString RemovalPurpose = QStringLiteral("removal");
const QString RestorePurpose = QStringLiteral("restore");

// Rows that statement changed; -1 when it failed.
int affectedRows(const StatementRunner& db, const QString& statement, const SqlBindings& bindings)
{
    if (!db.isOpen())
        return -1;
    QSqlQuery query(db.database());
    if (!SQL_tools::execPrepared(query, statement, bindings))
        return -1;
    return query.numRowsAffected();
}

// The cloud side of a removal: refused while a cloud case names the user, and
// only a user of the current login's own company is touched. A user whose
// cloud row is already gone (an earlier attempt) passes, so a removal that
// failed on the local side can be run again; rowRemoved tells whether this
// call removed his cloud row.
bool removeFromCloud(SQL_tools* tools, uint idCloudUser, bool* rowRemoved)
{
    StatementRunner cloud(tools, StatementRunner::Cloud, RemovalPurpose);
    if (!cloud.isOpen())
        return false;
    bool ran = false;
    const uint idSocieteCloud = kvCloudSocieteIdByLogin(cloud, tools->getLogin(), &ran);
    if (!ran)
        return false;
    if (idSocieteCloud == 0) {
        qWarning() << "Utilisateur : no cloud company for the current login; user" << idCloudUser << "not removed";
        return false;
    }
    const SqlBindings user = { { QStringLiteral(":id_cloud_user"), idCloudUser } };
    const SqlRows owners = cloud.select(
        QStringLiteral("SELECT idSocieteCloud FROM utilisateur WHERE idUtilisateurCloud = :id_cloud_user"), user, &ran);
    if (!ran)
        return false;
    if (!owners.isEmpty() && owners.first().value(0).toUInt() != idSocieteCloud) {
        qWarning() << "Utilisateur : cloud user" << idCloudUser << "belongs to another company; not removed";
        return false;
    }
    const SqlRows count = cloud.select(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE (idCloudUser1 = :id_cloud_user "
                                                      "OR idCloudUser2 = :id_cloud_user)"),
        user, &ran);
    if (!ran || count.isEmpty())
        return false;
    if (count.first().value(0).toULongLong() > 0) {
        qDebug() << "Utilisateur : cloud user" << idCloudUser << "still takes part in"
                 << count.first().value(0).toULongLong() << "cloud cases; not removed";
        return false;
    }
    const SqlBindings ownUser
        = { { QStringLiteral(":id_cloud_user"), idCloudUser }, { QStringLiteral(":idSocieteCloud"), idSocieteCloud } };
    // The cloud's deletes and the local ones that follow are one step.
    if (!KvRoadWrites::keptStep())
        return false;
    if (!cloud.exec(QStringLiteral("DELETE FROM fiche WHERE ( (idCloudUser1 = :id_cloud_user AND idCloudSociete = "
                                   ":idSocieteCloud) OR (idCloudUser2 = :id_cloud_user AND idCloudSociete2 = "
                                   ":idSocieteCloud))"),
            ownUser))
        return false;
    const int removed = affectedRows(cloud,
        QStringLiteral("DELETE FROM utilisateur WHERE idUtilisateurCloud = :id_cloud_user AND "
                       "idSocieteCloud = :idSocieteCloud"),
        ownUser);
    *rowRemoved = removed > 0;
    return removed >= 0;
}

// Columns of the local company row written by a restore, with their
// placeholders: every company column but the local id and the two unused ones.
QStringList restoredSocieteColumns()
{
    QStringList columns = SQL_tools::SocieteColumns;
    for (const char* left : { "idSociete", "data_varChar2", "data_int" })
        columns.removeOne(QLatin1String(left));
    return columns;
}

// The local company values from a whole cloud company row (by position; the
// mail by name).
SqlBindings restoredSociete(const QSqlRecord& c, int nbUtil, const QString& login, const QString& credential)
{
    return {
        { QStringLiteral(":nom"), c.value(1).toString() },
        { QStringLiteral(":complement_nom"), c.value(2).toString() },
        { QStringLiteral(":adresse"), c.value(3).toString() },
        { QStringLiteral(":code_postal"), c.value(4).toString() },
        { QStringLiteral(":ville"), c.value(5).toString() },
        { QStringLiteral(":date"), c.value(6) },
        { QStringLiteral(":nb_util"), nbUtil },
        { QStringLiteral(":telephone"), c.value(8).toString() },
        { QStringLiteral(":idCloud"), c.value(0).toUInt() },
        { QStringLiteral(":derniere_modification"), c.value(10) },
        { QStringLiteral(":login"), login },
        { QStringLiteral(":cloudCredential"), credential },
        { QStringLiteral(":type"), c.value(12).toString() },
        { QStringLiteral(":rawAdresseData"), c.value(16).toString() },
        { QStringLiteral(":pays"), c.value(17).toString() },
        { QStringLiteral(":idPlace"), c.value(20).toString() },
        { QStringLiteral(":description"), c.value(15).toString() },
        { QStringLiteral(":marketURL"), c.value(13).toString() },
        { QStringLiteral(":lat"), c.value(18).toInt() },
        { QStringLiteral(":lon"), c.value(19).toInt() },
        { QStringLiteral(":data_varChar1"), c.value(QStringLiteral("mail")).toString() },
    };
}

// The local company id for a restore of idSocieteCloud: the row already
// restored, a new row, or 0 (nothing written) when the local database holds
// another company or a statement failed.
uint restoreSocieteRow(const StatementRunner& db, uint idSocieteCloud, const SqlBindings& values)
{
    bool ran = false;
    const SqlRows existing = db.select(QStringLiteral("SELECT idSociete, idCloud FROM societe"), {}, &ran);
    if (!ran)
        return 0;
    uint idSociete = 0;
    for (const QSqlRecord& row : existing) {
        if (row.value(1).toUInt() != idSocieteCloud) {
            // The program holds one company: a second row would break it.
            qWarning() << "Societe : the local database already holds another company; not restored";
            return 0;
        }
        idSociete = row.value(0).toUInt();
    }
    QStringList placeholders;
    QStringList assignments;
    const QStringList columns = restoredSocieteColumns();
    for (const QString& column : columns) {
        placeholders << QLatin1Char(':') + column;
        assignments << column + QStringLiteral(" = :") + column;
    }
    if (idSociete == 0) {
        return db.insert(QStringLiteral("INSERT INTO societe (%1) VALUES (%2)")
                             .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
            values);
    }
    SqlBindings update = values;
    update.append({ QStringLiteral(":idSociete"), idSociete });
    if (!db.exec(QStringLiteral("UPDATE societe SET %1 WHERE idSociete = :idSociete")
                     .arg(assignments.join(QStringLiteral(", "))),
            update))
        return 0;
    return idSociete;
}

// Copies one cloud user row (by position; the mail columns by name) unless it
// was copied before.
bool restoreUtilisateur(const StatementRunner& db, const QSqlRecord& u, uint idSociete)
{
    const uint idCloud = u.value(0).toUInt();
    bool ran = false;
    const SqlRows known = db.select(QStringLiteral("SELECT idUtilisateur FROM utilisateur WHERE idCloud = :idCloud"),
        { { QStringLiteral(":idCloud"), idCloud } }, &ran);
    if (!ran)
        return false;
    if (!known.isEmpty())
        return true;
    return db.exec(QStringLiteral("INSERT INTO utilisateur (idSociete, nom, prenom, date, telephone, idCloud, "
                                  "derniere_modification, mail, mailServer, mailType) VALUES (:idSociete, :nom, "
                                  ":prenom, :date, :telephone, :idCloud, :derniere_modification, :mail, :mailServer, "
                                  ":mailType)"),
        {
            { QStringLiteral(":idSociete"), idSociete },
            { QStringLiteral(":nom"), u.value(1).toString() },
            { QStringLiteral(":prenom"), u.value(2).toString() },
            { QStringLiteral(":date"), u.value(3) },
            { QStringLiteral(":telephone"), u.value(4).toString() },
            { QStringLiteral(":idCloud"), idCloud },
            { QStringLiteral(":derniere_modification"), u.value(7) },
            { QStringLiteral(":mail"), u.value(QStringLiteral("mail")).toString() },
            { QStringLiteral(":mailServer"), u.value(QStringLiteral("mailServer")).toString() },
            { QStringLiteral(":mailType"), u.value(QStringLiteral("mailType")).toInt() },
        });
}

} // namespace

bool SQL_tools::deleteUtilisateur(uint idUser, uint idCloudUser, UserRemoval* removal)
{
    UserRemoval removed;
    if (idCloudUser != 0 && !removeFromCloud(this, idCloudUser, &removed.cloudRow)) {
        if (removal)
            *removal = removed;
        return false;
    }
    if (!KvRoadWrites::keptStep())
        return false;

    // Cases he sent or received under his cloud id, and his own that never
    // went to the cloud. A case addressed to a manual contact carries that
    // contact's id in idCloudUser2 (with idCloudSociete2 0): it is not his.
    SqlBindings caseBindings = { { QStringLiteral(":id_user"), idUser } };
    QString cases = QStringLiteral("DELETE FROM fiche WHERE (idUser = :id_user AND idCloudFiche = 0)");
    if (idCloudUser != 0) {
        cases = QStringLiteral("DELETE FROM fiche WHERE (     idCloudUser1 = :id_cloud_user     OR (idCloudUser2 = "
                               ":id_cloud_user AND idCloudSociete2 <> 0)     OR (idUser = :id_user AND idCloudFiche = "
                               "0))");
        caseBindings.append({ QStringLiteral(":id_cloud_user"), idCloudUser });
    }
    const SqlBindings user = { { QStringLiteral(":id_user"), idUser } };

    StatementRunner db(this, StatementRunner::Local, RemovalPurpose);
    bool localRow = false;
    // All of his local rows go together or none does.
    removed.done = kvRunInTransaction(db, [&] {
        if (!db.exec(cases, caseBindings))
            return false;
        const int users
            = affectedRows(db, QStringLiteral("DELETE FROM utilisateur WHERE idUtilisateur = :id_user"), user);
        localRow = users > 0;
        return users >= 0 && db.exec(QStringLiteral("DELETE FROM contact WHERE idUser = :id_user"), user);
    });
    removed.localRow = removed.done && localRow;
    if (removal)
        *removal = removed;
    return removed.done;
}

bool SQL_tools::restoreSocieteFromCloud(uint idSocieteCloud)
{
    SqlRows companies;
    SqlRows users;
    {
        StatementRunner cloud(this, StatementRunner::Cloud, RestorePurpose);
        if (!cloud.isOpen())
            return false;
        const SqlBindings id = { { QStringLiteral(":idSocieteCloud"), idSocieteCloud } };
        bool ran = false;
        // Only the current login's own company is restored.
        companies = cloud.select(
            QStringLiteral("SELECT * FROM societe WHERE idSocieteCloud = :idSocieteCloud AND login "
                           "= :login"),
            { { QStringLiteral(":idSocieteCloud"), idSocieteCloud }, { QStringLiteral(":login"), getLogin() } }, &ran);
        if (!ran)
            return false;
        users = cloud.select(
            QStringLiteral("SELECT * FROM utilisateur WHERE idSocieteCloud = :idSocieteCloud"), id, &ran);
        if (!ran)
            return false;
    }
    if (companies.isEmpty()) {
        qWarning() << "Societe : no cloud company" << idSocieteCloud << "for the current login; nothing restored";
        return false;
    }

    // The credential is kept at rest only in protected form.
    QString credential;
    QString error;
    if (!SecretStore::protectText(getCredential(), &credential, &error)) {
        qWarning() << "Societe : cannot protect the cloud credential:" << error;
        return false;
    }
    const SqlBindings values = restoredSociete(companies.first(), users.size(), getLogin(), credential);

    StatementRunner db(this, StatementRunner::Local, RestorePurpose);
    // A restore that fails leaves nothing behind, so it can simply be run again.
    return kvRunInTransaction(db, [&] {
        const uint idSociete = restoreSocieteRow(db, idSocieteCloud, values);
        if (idSociete == 0)
            return false;
        for (const QSqlRecord& user : users) {
            if (!restoreUtilisateur(db, user, idSociete))
                return false;
        }
        return true;
    });
}
