// SQL_tools: the user rows, locally and on the cloud.

#include "store/roadwrites.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "store/utilisateur.h"

#include <QDebug>

namespace
{

// Each StatementRunner built in this file gets this text. Off the thread that owns SQL_tools it
// ends up in the connection name, "localtmp-utilisateur" or "cloudtmp-utilisateur".
const QString Purpose = QStringLiteral("utilisateur");

// The mail account columns of one user: mail, protected password, server, type.
bool writeMail(SQL_tools* tools, const QString& mail, const QVariant& password, const QString& server, int mailType,
    uint idUtilisateur)
{
    // One UPDATE sets all four columns, so a password never stays beside the server of another
    // account. The result tells that the statement ran; an id that matches no row still gives
    // true.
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

// Hands out a live query on the shared local connection instead of copied rows, so it belongs to
// the thread of that connection and must be read while the connection is open. A failed statement
// shows only as a query without rows. Callers that read by position depend on the column order:
// nom is 0, idUtilisateur is 3.
QSqlQuery SQL_tools::getUtilisateurs()
{
    QSqlQuery query(localDatabase());
    execPrepared(
        query, QStringLiteral("SELECT nom, prenom, date, idUtilisateur, telephone FROM utilisateur ORDER BY date"));
    return query;
}

// No ok pointer is passed to select, so an unknown id and a failed read both come back as an empty
// list.
SqlRows SQL_tools::getUtilisateur(uint idUtilisateur)
{
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.select(QStringLiteral("SELECT * FROM utilisateur WHERE idUtilisateur = :idUtilisateur"),
        { { QStringLiteral(":idUtilisateur"), idUtilisateur } }, nullptr);
}

// A result of 0 stands for an empty table as well as for a closed connection or a failed
// statement, so it does not prove that there are no users.
uint SQL_tools::countUtilisateurs()
{
    StatementRunner db(this, StatementRunner::Local, Purpose);
    if (!db.isOpen())
        return 0;
    // Logs nothing of its own.
    QSqlQuery query(db.database());
    // COUNT without GROUP BY yields one row even for an empty table; a false next() therefore
    // means a failed read, not zero users.
    if (!query.exec(QStringLiteral("SELECT COUNT(idUtilisateur) FROM utilisateur")) || !query.next())
        return 0;
    return query.value(0).toUInt();
}

// The values are nom, prenom and telephone, in that order. The creation time is taken in UTC and
// matters later: registerUtilisateurOnCloud uses it with the names to recognise the user's cloud
// row. The insert returns the new key, and 0 stands for failure, hence the comparison at the end.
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

// Takes the values in the same order as addUtilisateur. The creation date is left alone, since
// registerUtilisateurOnCloud searches the cloud by it.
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

// The password is encoded before any statement runs, and only the encoded bytes reach writeMail.
bool SQL_tools::setUtilisateurMail(
    const QString& mail, const QString& password, const QString& server, int mailType, uint idUtilisateur)
{
    QByteArray stored;
    QString error;
    if (!utilisateur::encodeMailPassword(password, &stored, &error)) {
        // Never fall back to storing the password readable.
        qWarning() << "Utilisateur : cannot protect the mail password:" << error;
        // Nothing has been written at this point, so the row keeps its earlier mail account whole.
        return false;
    }
    // If the encoding succeeds but leaves no bytes, a null of byte array type is bound and the
    // column becomes SQL NULL.
    const QVariant value = stored.isNull() ? QVariant(QVariant::ByteArray) : QVariant(stored);
    return writeMail(this, mail, value, server, mailType, idUtilisateur);
}

// Passes a null password straight to writeMail, so clearing an account does not depend on the
// encoding that setUtilisateurMail needs.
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

// kvRegisterOnCloud does the frame: it admits one registration per user at a time, reads the local
// row, opens the cloud and stores the returned id in idCloud. The callback only decides which
// cloud row is the user's: the one already known, one left over, or a new one. Returning 0 leaves
// idCloud as it was, so a later call can try again.
uint SQL_tools::registerUtilisateurOnCloud(uint idUser)
{
    return kvRegisterOnCloud(this, QStringLiteral("utilisateur"), QStringLiteral("idUtilisateur"), idUser,
        [this](const StatementRunner& cloud, const QSqlRecord& row, uint idSocieteCloud, bool) -> uint {
            // A company lookup that failed also arrives as 0, which is why the callback's last
            // argument stays unnamed and unread.
            if (idSocieteCloud == 0) {
                // A user row without its company would be an orphan.
                qWarning() << "Register : no cloud company for the current login; user not registered";
                return 0;
            }
            // Already registered under this company: keep that row.
            const uint known = row.value(QStringLiteral("idCloud")).toUInt();
            // The id counts only under the current company. With idCloud 42 made under company 3
            // and a login of company 5, the select finds nothing, the search goes on under company
            // 5, and the id found or inserted there replaces 42.
            if (known != 0) {
                bool ran = false;
                const SqlRows existing = cloud.select(QStringLiteral("SELECT idUtilisateurCloud FROM utilisateur WHERE "
                                                                     "idUtilisateurCloud = :id AND idSocieteCloud = "
                                                                     ":idSociete"),
                    { { QStringLiteral(":id"), known }, { QStringLiteral(":idSociete"), idSocieteCloud } }, &ran);
                // A failed read does not show that the row is gone; going on could insert a second
                // one.
                if (!ran)
                    return 0;
                if (!existing.isEmpty())
                    return known;
            }
            // A registration cut after its insert (the program closed while
            // it was in flight, or a read gave up while the insert waited on
            // the server) left the row without its id here: the row of the
            // same company, creation time and names that no local user holds
            // is this user's.
            // The key's condition and its values, with names of their own
            // (suffix) so that it can sit beside other values.
            const auto sameKey = [](const QString& suffix) {
                // The operator <=> treats two NULLs as equal. With a plain = a user without a
                // telephone would never match their own row.
                return QStringLiteral("idSocieteCloud = :idSociete%1 AND date_inscription <=> :date%1 AND nom <=> "
                                      ":nom%1 AND prenom <=> :prenom%1 AND telephone <=> :telephone%1")
                    .arg(suffix);
            };
            // The names must stay in step with those in sameKey. The values go in as read, so a
            // NULL in the local row is still a NULL for <=>.
            const auto keyValues = [&row, idSocieteCloud](const QString& suffix) -> SqlBindings {
                return { { QStringLiteral(":idSociete") + suffix, idSocieteCloud },
                    { QStringLiteral(":date") + suffix, row.value(QStringLiteral("date")) },
                    { QStringLiteral(":nom") + suffix, row.value(QStringLiteral("nom")) },
                    { QStringLiteral(":prenom") + suffix, row.value(QStringLiteral("prenom")) },
                    { QStringLiteral(":telephone") + suffix, row.value(QStringLiteral("telephone")) } };
            };
            // That row, 0 when there is none; ran: whether the lookups ran;
            // held: the rows of that key that local users hold.
            const auto findLeft = [this, &cloud, &sameKey, &keyValues](bool* ran, QList<uint>* held) -> uint {
                // The list is emptied because the same one is passed again for the look after the
                // insert.
                held->clear();
                const SqlRows left = cloud.select(QStringLiteral("SELECT idUtilisateurCloud FROM utilisateur WHERE ")
                        + sameKey(QString()) + QStringLiteral(" ORDER BY idUtilisateurCloud"),
                    keyValues(QString()), ran);
                if (!*ran)
                    return 0;
                // Two local users may share the whole key, so a match alone is not enough. If
                // cloud rows 7 and 9 match and a local user holds 7, then 7 goes into held and 9
                // is returned; without row 9 the result is 0 with held = {7}.
                for (const QSqlRecord& candidate : left) {
                    const uint id = candidate.value(0).toUInt();
                    StatementRunner local(this, StatementRunner::Local, Purpose);
                    const SqlRows holders
                        = local.select(QStringLiteral("SELECT idUtilisateur FROM utilisateur WHERE idCloud = :idCloud"),
                            { { QStringLiteral(":idCloud"), id } }, ran);
                    // Without this answer the row may belong to someone else. ran is false now,
                    // which stops the caller from inserting.
                    if (!*ran)
                        return 0;
                    if (holders.isEmpty()) {
                        qDebug() << "Register : user row" << id << "left by an earlier registration taken up";
                        return id;
                    }
                    held->append(id);
                }
                return 0;
            };
            bool ran = false;
            QList<uint> held;
            if (const uint left = findLeft(&ran, &held))
                return left;
            if (!ran)
                return 0; // unknown whether it is there: inserting could make a second row
            // The look and the insert in one statement: an insert of an
            // earlier call that lands meanwhile is not made twice.
            SqlBindings bindings {
                { QStringLiteral(":nom"), row.value(QStringLiteral("nom")).toString() },
                { QStringLiteral(":prenom"), row.value(QStringLiteral("prenom")).toString() },
                { QStringLiteral(":date_inscription"), row.value(QStringLiteral("date")) },
                { QStringLiteral(":telephone"), row.value(QStringLiteral("telephone")).toString() },
                { QStringLiteral(":idSocieteCloud"), idSocieteCloud },
            };
            // The bindings already contain :nom, :prenom and :telephone for the new row, so the
            // condition uses :nom_k and the like.
            QString condition = sameKey(QStringLiteral("_k"));
            bindings.append(keyValues(QStringLiteral("_k")));
            QStringList marks;
            // Held rows 7 and 9 give "NOT IN (:held0, :held1)". Without this exclusion another
            // user's identical row would satisfy the EXISTS and keep this user from ever being
            // inserted.
            for (int i = 0; i < held.size(); ++i) {
                marks << QStringLiteral(":held%1").arg(i);
                bindings.append({ marks.last(), held.at(i) });
            }
            // MySQL rejects an empty NOT IN (), so the clause is added only when there are held
            // rows.
            if (!marks.isEmpty())
                condition += QStringLiteral(" AND idUtilisateurCloud NOT IN (%1)").arg(marks.join(QStringLiteral(", ")));
            // The SELECT from DUAL yields one row or none. When a matching row exists nothing is
            // inserted and there is no new key, so the result is 0, just as for a failed
            // statement.
            const uint inserted = cloud.insert(
                QStringLiteral("INSERT INTO utilisateur (nom, prenom, date_inscription, telephone, idSocieteCloud, "
                               "derniere_connection, derniere_modification) SELECT :nom, :prenom, :date_inscription, "
                               ":telephone, :idSocieteCloud, NOW(), NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM "
                               "utilisateur WHERE ")
                    + condition + QStringLiteral(")"),
                bindings);
            if (inserted != 0)
                return inserted;
            // Tells the two meanings of 0 apart: a row that landed since the first look is found
            // and taken up, while after a real failure this gives 0 again.
            return findLeft(&ran, &held);
        });
}

// Reads positions 0, 1, 2, 5, 6 and 7 of values; 3 and 4 are not used. True means that the
// statement ran, not that a row changed: for a login without a company the subselect is NULL, the
// comparison matches nothing, and the result is still true.
bool SQL_tools::updateCloudUtilisateur(const QStringList& values, const QDateTime& date, uint idCloudUser)
{
    if (values.size() < 8) {
        qWarning() << "Utilisateur : cloud update with" << values.size() << "values instead of 8";
        return false;
    }
    // Asked before the cloud is opened, so a refusal ends the call with nothing sent.
    if (!KvRoadWrites::keptStep())
        return false;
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
    // The statement must use the placeholder :idUtilisateurCloud. The rows are copies and stay
    // valid after the connection goes with this scope.
    StatementRunner db(tools, StatementRunner::Cloud, Purpose);
    return db.select(statement, { { QStringLiteral(":idUtilisateurCloud"), idCloudUser } }, ran);
}

} // namespace

// Joins telephone, prenom and nom, in that order; the telephone column serves as the title here.
// Empty parts add neither text nor a space. No such user and a failed read both give an empty
// string.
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

// The size of the list carries the outcome: no entries when the read failed, two null strings when
// the user does not exist, otherwise nom and prenom. Check it before indexing.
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

// Returns three entries in every case, nom, prenom and telephone, so callers can index without a
// check; they cannot tell a missing user from a failed read.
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
