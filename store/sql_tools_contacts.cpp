// SQL_tools: a user's laboratories (table contact) and the collaborator reads.

#include "store/localtransaction.h"
#include "store/roadwrites.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>

namespace
{

// Passed to every StatementRunner opened in these functions, for local and cloud work alike.
const QString Purpose = QStringLiteral("contact");

// The runner lives for this one statement, so two calls share no connection state or transaction;
// work that must hold together uses one StatementRunner instead, as addCloudContact does. The
// optional ran flag lets a caller tell a statement that failed from one that found no row.
SqlRows selectLocal(SQL_tools* tools, const QString& statement, const SqlBindings& bindings, bool* ran = nullptr)
{
    StatementRunner db(tools, StatementRunner::Local, Purpose);
    return db.select(statement, bindings, ran);
}

// One cloud read: opens the cloud, copies the rows out, closes it.
SqlRows selectCloud(SQL_tools* tools, const QString& statement, const SqlBindings& bindings, bool* ran = nullptr)
{
    StatementRunner db(tools, StatementRunner::Cloud, Purpose);
    return db.select(statement, bindings, ran);
}

// Takes the first column of the first row. No row and a NULL value both give an empty string, and
// since the callers pass no ran flag, a failed read looks the same to them.
QString firstText(const SqlRows& rows)
{
    return rows.isEmpty() ? QString() : rows.first().value(0).toString();
}

// The seven texts of a manual contact and the write time.
bool bindFields(const QStringList& fields, SqlBindings* bindings)
{
    // Checked before the at() calls below, which need the index to exist. On false the bindings
    // are left as they were; entries past the seventh are ignored.
    if (fields.size() < 7) {
        qWarning() << "Contact : manual contact with" << fields.size() << "fields instead of 7";
        return false;
    }
    // The order of the list is fixed: name, complement, postcode, town, phone, mail, address. The
    // values are appended to the ids the caller has already put in, and the placeholder names must
    // match those in the statements of addManualContact and updateManualContact. The date is in
    // UTC and feeds contactDateLastUse, by which getContacts sorts.
    bindings->append({
        { QStringLiteral(":nom"), fields.at(0) },
        { QStringLiteral(":complement_nom"), fields.at(1) },
        { QStringLiteral(":code_postal"), fields.at(2) },
        { QStringLiteral(":ville"), fields.at(3) },
        { QStringLiteral(":telephone"), fields.at(4) },
        { QStringLiteral(":mail"), fields.at(5) },
        { QStringLiteral(":adresse"), fields.at(6) },
        { QStringLiteral(":date"), QDateTime::currentDateTimeUtc() },
    });
    return true;
}

// A stored login used as a LIKE pattern matches itself only.
QString escapeLike(const QString& text)
{
    // Puts '!' before each of the two LIKE wildcards and before '!' itself, so "lab_1%" becomes
    // "lab!_1!%" and "a!b" becomes "a!!b". This works only with a statement that says ESCAPE '!',
    // as the one in getCollaborations does.
    QString escaped;
    // Room for the worst case, where every character needs an escape.
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    return escaped;
}

// Deletes a contact of the user unless the check finds a case of his naming it.
int deleteUnlessUsed(SQL_tools* tools, const QString& check, const SqlBindings& checkBindings, const char* logText,
    uint idContact, uint idUser)
{
    // The check and the delete go through the same runner. The caller's check must return one row
    // for each case that still names the contact; the rows' content is not looked at, only whether
    // there are some.
    StatementRunner db(tools, StatementRunner::Local, Purpose);
    bool ran = false;
    const SqlRows cases = db.select(check, checkBindings, &ran);
    // A check that did not run must not pass for a contact without cases: it ends here as a
    // failure, before the delete.
    if (!ran)
        return SQL_tools::ContactDeleteFailed;
    qDebug() << logText << cases.size();
    if (!cases.isEmpty())
        return SQL_tools::ContactDeleteRefused;
    // The user id is part of the condition, so the id of another user's contact deletes nothing.
    const bool deleted
        = db.exec(QStringLiteral("DELETE FROM contact WHERE IdContact = :IdContact AND IdUser = :IdUser"),
            { { QStringLiteral(":IdContact"), idContact }, { QStringLiteral(":IdUser"), idUser } });
    return deleted ? SQL_tools::ContactDeleted : SQL_tools::ContactDeleteFailed;
}

} // namespace

// The last used contact comes first: adding, editing or refreshing a contact renews
// contactDateLastUse and so moves it up.
SqlRows SQL_tools::getContacts(uint idUser)
{
    return selectLocal(this,
        QStringLiteral("SELECT * FROM contact WHERE idUser = :idUser ORDER BY contactDateLastUse DESC"),
        { { QStringLiteral(":idUser"), idUser } });
}

SqlRows SQL_tools::getContactById(uint idContact)
{
    return selectLocal(this, QStringLiteral("SELECT * FROM contact WHERE (idContact = :idContact)"),
        { { QStringLiteral(":idContact"), idContact } });
}

// The search is not limited to one user, so several users' copies of the same company can come
// back together. Manual contacts are stored with contactIdCloud 0, so passing 0 returns those.
SqlRows SQL_tools::getContactByIdCloud(uint contactIdCloud)
{
    return selectLocal(this, QStringLiteral("SELECT * FROM contact WHERE contactIdCloud = :contactIdCloud"),
        { { QStringLiteral(":contactIdCloud"), contactIdCloud } });
}

SqlRows SQL_tools::findContactByIdCloud(uint contactIdCloud)
{
    // Rows come back copied out, so the two lookups are one.
    return getContactByIdCloud(contactIdCloud);
}

QString SQL_tools::getContactName(uint idContact)
{
    return firstText(selectLocal(this, QStringLiteral("SELECT contactName FROM contact WHERE (idContact = :idContact)"),
        { { QStringLiteral(":idContact"), idContact } }));
}

// The local copy is asked first, and the cloud is opened only when there is no copy or its name is
// empty. The result is still empty when the cloud gives no name either.
QString SQL_tools::getContactNameByIdCloud(uint contactIdCloud)
{
    const QString name = firstText(
        selectLocal(this, QStringLiteral("SELECT contactName FROM contact WHERE (contactIdCloud = :contactIdCloud)"),
            { { QStringLiteral(":contactIdCloud"), contactIdCloud } }));
    return name.isEmpty() ? getCloudSocieteName(contactIdCloud) : name;
}

QString SQL_tools::getCloudSocieteName(uint idSocieteCloud)
{
    return firstText(
        selectCloud(this, QStringLiteral("SELECT nom FROM societe WHERE (idSocieteCloud = :idSocieteCloud)"),
            { { QStringLiteral(":idSocieteCloud"), idSocieteCloud } }));
}

// Copies a cloud company into the user's contacts, replacing the copy he may already have. The
// cloud is read in full before the local transaction starts, so a failed cloud read leaves the
// earlier copy in place.
bool SQL_tools::addCloudContact(uint idUser, uint idSocieteCloud)
{
    const SqlRows companies = selectCloud(this,
        QStringLiteral("SELECT nom, complement_nom, code_postal, ville, telephone, mail, adresse FROM societe WHERE "
                       "idSocieteCloud = :idSocieteCloud"),
        { { QStringLiteral(":idSocieteCloud"), idSocieteCloud } });
    // No ran flag is asked for here: an unknown company and a failed cloud read both end in false,
    // before anything is written.
    if (companies.isEmpty())
        return false;
    const QSqlRecord& company = companies.first();

    // A false here stops the work after the cloud read but before the local delete and insert.
    if (!KvRoadWrites::keptStep())
        return false;
    StatementRunner db(this, StatementRunner::Local, Purpose);
    // The earlier copy goes only together with the new one being written.
    return kvRunInTransaction(db, [&] {
        // Limited to this user, as other users may hold their own copy of the same company.
        db.exec(QStringLiteral("DELETE FROM contact WHERE contactIdCloud = :contactIdCloud AND IdUser = :IdUser"),
            { { QStringLiteral(":contactIdCloud"), idSocieteCloud }, { QStringLiteral(":IdUser"), idUser } });
        // The values go in by position, without column names, so their order must follow the
        // columns of contact: the date comes before the address. A column added to or moved in
        // that table means changing this statement and the one in addManualContact. The old row's
        // idContact is not carried over to the new row.
        return db.exec(QStringLiteral("INSERT INTO contact VALUES (NULL, :idUser, :idCloudContact, :nom, "
                                      ":complement_nom, :code_postal, :ville, :telephone, :email, :date, :adresse)"),
            {
                { QStringLiteral(":idUser"), idUser },
                { QStringLiteral(":idCloudContact"), idSocieteCloud },
                { QStringLiteral(":nom"), company.value(QStringLiteral("nom")).toString() },
                { QStringLiteral(":complement_nom"), company.value(QStringLiteral("complement_nom")).toString() },
                { QStringLiteral(":code_postal"), company.value(QStringLiteral("code_postal")).toString() },
                { QStringLiteral(":ville"), company.value(QStringLiteral("ville")).toString() },
                { QStringLiteral(":telephone"), company.value(QStringLiteral("telephone")).toString() },
                { QStringLiteral(":email"), company.value(QStringLiteral("mail")).toString() },
                { QStringLiteral(":date"), QDateTime::currentDateTimeUtc() },
                { QStringLiteral(":adresse"), company.value(QStringLiteral("adresse")).toString() },
            });
    });
}

bool SQL_tools::addManualContact(uint idUser, const QStringList& fields)
{
    // A cloud id of 0 is what marks a contact as manual; updateManualContact and
    // refreshCloudContact both rely on it.
    SqlBindings bindings = { { QStringLiteral(":idUser"), idUser }, { QStringLiteral(":idCloudContact"), 0u } };
    if (!bindFields(fields, &bindings))
        return false;
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.exec(QStringLiteral("INSERT INTO contact VALUES (NULL, :idUser, :idCloudContact, :nom, :complement_nom, "
                                  ":code_postal, :ville, :telephone, :mail, :date, :adresse)"),
        bindings);
}

// Rewrites the contact, then carries its new name into the cases that name it, since fiche keeps
// its own copy of the name in nom_societe2.
bool SQL_tools::updateManualContact(uint idContact, const QStringList& fields)
{
    SqlBindings bindings = { { QStringLiteral(":idContact"), idContact } };
    if (!bindFields(fields, &bindings))
        return false;
    StatementRunner db(this, StatementRunner::Local, Purpose);
    // The test on contactIdCloud keeps this from overwriting a copied cloud company, whose data
    // comes from refreshCloudContact.
    if (!db.exec(QStringLiteral("UPDATE contact SET contactName = :nom, contactCplName = :complement_nom, contactZip = "
                                ":code_postal, contactCity = :ville, contactPhone = :telephone, email = :mail, "
                                "contactDateLastUse = :date, adresse = :adresse WHERE IdContact = :idContact AND "
                                "contactIdCloud = 0"),
            bindings))
        return false;
    // A case sent to a manual contact has idCloudSociete2 at 0 and the local idContact in
    // idCloudUser2. For contact 12 that means the pair 0 and 12; a case with company 40 and user
    // 12 is left alone, because there 12 is not a contact id. The name at index 0 exists, as
    // bindFields has required seven fields.
    return db.exec(QStringLiteral("UPDATE fiche SET nom_societe2=:nomSociete2 WHERE idCloudUser2=:idCloudUser2 AND "
                                  "idCloudSociete2=0"),
        { { QStringLiteral(":nomSociete2"), fields.at(0) }, { QStringLiteral(":idCloudUser2"), idContact } });
}

// Brings the user's copy of one company up to date in place, so the row keeps its idContact,
// unlike with addCloudContact.
bool SQL_tools::refreshCloudContact(uint idUser, uint idSocieteCloud)
{
    // Answers true because refreshCloudContacts passes the id of every contact, manual ones
    // included, and a false would end its loop.
    if (idSocieteCloud == 0) {
        qDebug() << "Try updating non-cloud contact. Ignoring.";
        return true;
    }
    bool ran = false;
    const SqlRows companies = selectCloud(this,
        QStringLiteral("SELECT idSocieteCloud, nom, complement_nom, code_postal, ville, telephone, mail, adresse FROM "
                       "societe WHERE idSocieteCloud = :idSocieteCloud"),
        { { QStringLiteral(":idSocieteCloud"), idSocieteCloud } }, &ran);
    // Kept apart from the empty result below, so that the warning about a vanished company is not
    // logged when the cloud read merely failed.
    if (!ran)
        return false;
    if (companies.isEmpty()) {
        qWarning() << "Contact : cloud company" << idSocieteCloud << "is no longer on the cloud";
        return false;
    }
    if (!KvRoadWrites::keptStep())
        return false;
    const QSqlRecord& company = companies.first();
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.exec(
        QStringLiteral("UPDATE contact SET    contactName = :name,    contactCplName = :complement_nom,    "
                       "contactZip = :code_postal,    contactCity = :ville,    contactPhone = :telephone,    "
                       "email = :mail,    adresse = :adresse,    contactDateLastUse = :contactDateLastUse "
                       "WHERE (IdUser = :IdUser AND contactIdCloud = :contactIdCloud)"),
        {
            { QStringLiteral(":name"), company.value(QStringLiteral("nom")).toString() },
            { QStringLiteral(":complement_nom"), company.value(QStringLiteral("complement_nom")).toString() },
            { QStringLiteral(":code_postal"), company.value(QStringLiteral("code_postal")).toString() },
            { QStringLiteral(":ville"), company.value(QStringLiteral("ville")).toString() },
            { QStringLiteral(":telephone"), company.value(QStringLiteral("telephone")).toString() },
            { QStringLiteral(":mail"), company.value(QStringLiteral("mail")).toString() },
            { QStringLiteral(":adresse"), company.value(QStringLiteral("adresse")).toString() },
            { QStringLiteral(":contactDateLastUse"), QDateTime::currentDateTimeUtc() },
            { QStringLiteral(":IdUser"), idUser },
            { QStringLiteral(":contactIdCloud"), idSocieteCloud },
        });
}

bool SQL_tools::refreshCloudContacts(uint idUser)
{
    bool ran = false;
    const SqlRows rows = selectLocal(this, QStringLiteral("SELECT contactIdCloud FROM contact WHERE IdUser = :IdUser"),
        { { QStringLiteral(":IdUser"), idUser } }, &ran);
    if (!ran)
        return false;
    // Contacts are refreshed one by one, each cloud company with its own cloud read. The first one
    // that returns false ends the loop, also when its company has left the cloud; those refreshed
    // before it keep their new data, as no transaction spans the loop.
    for (const QSqlRecord& row : rows) {
        if (!refreshCloudContact(idUser, row.value(0).toUInt()))
            return false;
    }
    return true;
}

// Cases name a cloud company by its cloud id, while the contact row is deleted by its local id.
// The two ids are not compared here, so the caller must pass those of the same contact.
int SQL_tools::deleteCloudContact(uint idContact, uint idUser, uint idCloudSociete)
{
    return deleteUnlessUsed(this,
        QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudSociete2 = :idCloudSociete2 AND idUser = :iduser"),
        { { QStringLiteral(":iduser"), idUser }, { QStringLiteral(":idCloudSociete2"), idCloudSociete } },
        "Nb contacts cloud", idContact, idUser);
}

// A manual contact is looked up in the cases by its local id, with idCloudSociete2 at 0, the same
// pair updateManualContact uses. One such case of this user is enough for ContactDeleteRefused.
int SQL_tools::deleteManualContact(uint idContact, uint idUser)
{
    return deleteUnlessUsed(this,
        QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudSociete2 = 0 AND idUser = :iduser AND idCloudUser2 = "
                       ":idCloudUser2"),
        { { QStringLiteral(":iduser"), idUser }, { QStringLiteral(":idCloudUser2"), idContact } }, " nb contacts ",
        idContact, idUser);
}

SqlRows SQL_tools::getCollaborateurContact(uint idContact, bool* ran)
{
    qDebug() << " Contact ::  " << idContact;
    // The two empty texts keep the columns in step with getCollaborateurSociete: index 5 stands in
    // for date_inscription and index 7 for type, so the phone is at 6 in both. The mail at index 8
    // is extra. Callers reading by position depend on this order.
    return selectLocal(this,
        QStringLiteral("SELECT contactName, contactCplName, adresse, contactZip, contactCity, '', contactPhone, '', "
                       "email FROM contact WHERE idContact = :idContact"),
        { { QStringLiteral(":idContact"), idContact } }, ran);
}

SqlRows SQL_tools::getCollaborateurSociete(uint idSocieteCloud, bool* ran)
{
    return selectCloud(this,
        QStringLiteral(
            "SELECT nom, complement_nom, adresse, code_postal, ville, date_inscription, telephone, type FROM "
            "societe WHERE idSocieteCloud = :idSocieteCloud"),
        { { QStringLiteral(":idSocieteCloud"), idSocieteCloud } }, ran);
}

SqlRows SQL_tools::getCollaborateurSocieteUser(uint idSocieteCloud, uint idCloudUser, bool* ran)
{
    // Two columns for the user's first and last name follow the company name, so from there on
    // positions differ from getCollaborateurSociete: the address is at 3 instead of 2, the phone
    // at 7 instead of 6. An unknown user leaves those two columns NULL, but the company's row
    // still comes back.
    return selectCloud(this,
        QStringLiteral("SELECT nom, (SELECT prenom FROM utilisateur WHERE idUtilisateurCloud = :idUtilisateurCloud), "
                       "            (SELECT nom FROM utilisateur WHERE idUtilisateurCloud = :idUtilisateurCloud),    "
                       "    adresse, code_postal, ville, date_inscription, telephone, type FROM societe WHERE "
                       "idSocieteCloud = :idSocieteCloud"),
        { { QStringLiteral(":idSocieteCloud"), idSocieteCloud },
            { QStringLiteral(":idUtilisateurCloud"), idCloudUser } },
        ran);
}

// Finds the company of the sender's most recently modified case that went to a cloud company, then
// checks it against the cloud. The id and name returned are the cloud's current ones. Each early
// return gives the default LastCollaborateur; ran tells whether that means nobody suitable or a
// read that failed.
LastCollaborateur SQL_tools::getLastCollaborateur(uint idCloudSociete, uint idCloudUser, bool* ran)
{
    LastCollaborateur result;
    bool localRan = false;
    // Asking for idCloudSociete2 above 0 passes over cases sent to manual contacts, which hold 0
    // there. With LIMIT 1 just the latest case counts: if its company turns out unsuitable, older
    // cases are not tried.
    const SqlRows cases = selectLocal(this,
        QStringLiteral("SELECT idCloudSociete2, nom_societe2 FROM fiche WHERE      (          idCloudSociete = "
                       ":idCloudSociete1          AND idCloudUser1 = :idCloudUser1          AND idCloudSociete2 > 0  "
                       "    ) ORDER BY date_modif DESC LIMIT 1"),
        { { QStringLiteral(":idCloudSociete1"), idCloudSociete }, { QStringLiteral(":idCloudUser1"), idCloudUser } },
        &localRan);
    // Set already at this point for the return just below, where the cloud is not asked; once the
    // cloud has been read, its own outcome replaces this one.
    if (ran)
        *ran = localRan;
    if (cases.isEmpty()) {
        qDebug() << "Pas de dernier collaborateur cloud trouvé";
        return result;
    }
    const uint idSocieteCloud = cases.first().value(0).toUInt();

    bool cloudRan = false;
    const SqlRows companies = selectCloud(this,
        QStringLiteral("SELECT idSocieteCloud, nom, type FROM societe WHERE idSocieteCloud = :idSocieteCloud"),
        { { QStringLiteral(":idSocieteCloud"), idSocieteCloud } }, &cloudRan);
    if (ran)
        *ran = cloudRan;
    if (!cloudRan)
        return result;
    if (companies.isEmpty()) {
        qDebug() << "L'ancien collaborateur n'est plus present sur le cloud ";
        return result;
    }
    const QSqlRecord& company = companies.first();
    // Compared as text, so the type must read exactly "1"; another value or NULL gives the default
    // result.
    if (company.value(2).toString() != QLatin1String("1")) {
        qDebug() << "L'ancien collaborateur n'est plus configuré en tant que prothesiste ";
        return result;
    }
    result.idSocieteCloud = company.value(0).toUInt();
    result.nom = company.value(1).toString();
    return result;
}

// Stored logins without '%' are returned as they are, without a look at societe. Those containing
// '%' are returned only as far as societe holds a matching login, and come after the others.
// Duplicates are not removed, and a failed read simply adds nothing.
QStringList SQL_tools::getCollaborations(const QString& loginPraticien)
{
    QStringList result;
    QStringList patterns;
    const SqlRows rows = selectCloud(this,
        QStringLiteral("SELECT loginProthesiste FROM collaboration WHERE loginPraticien = :loginPraticien"),
        { { QStringLiteral(":loginPraticien"), loginPraticien } });
    for (const QSqlRecord& row : rows) {
        const QString login = row.value(0).toString();
        if (login.contains(QLatin1Char('%')))
            patterns << login;
        else
            result << login;
    }
    // Each of these logins costs one more cloud read. It is escaped first, so "lab%" is sent as
    // "lab!%" and finds the login "lab%" but not "lab1".
    for (const QString& pattern : patterns) {
        const SqlRows matches = selectCloud(this,
            QStringLiteral("SELECT login FROM societe WHERE login LIKE :loginProthesiste ESCAPE '!'"),
            { { QStringLiteral(":loginProthesiste"), escapeLike(pattern) } });
        for (const QSqlRecord& match : matches)
            result << match.value(0).toString();
    }
    return result;
}
