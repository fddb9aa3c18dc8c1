#pragma once

#include "store/sql_tools.h"
#include "tests/store/storefixture.h"
#include "tests/support/testdbserver.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Cloud companies and users, local users, cases and contacts for the
// contact, preference and removal tests. Rows are written as the server's
// administrator; the program reaches the cloud as the practice below.
namespace PeopleFixture
{

inline const QString Login = QStringLiteral("0cabinet-martin");
inline const QString Credential = QStringLiteral("m4rt'in\\-cred");

// Cloud company ids.
constexpr uint OwnSociete = 1; // the practice of Login
constexpr uint LaboAlpha = 2; // a laboratory
constexpr uint LaboBeta = 3; // another laboratory
constexpr uint OtherSociete = 4; // another practice
constexpr uint GoneSociete = 9; // never on the cloud

// Cloud user ids.
constexpr uint CloudAnne = 11; // own company
constexpr uint CloudPaul = 12; // own company
constexpr uint CloudLabo = 21; // LaboAlpha
constexpr uint CloudOther = 41; // OtherSociete

// Points sql at the practice's cloud account on an empty cloud holding the
// four companies and their users.
inline bool setUpCloud(SQL_tools& sql)
{
    if (!TestDbServer::resetCloud() || !TestDbServer::addCloudAccount(Login, Credential))
        return false;
    sql.setLogin(Login);
    sql.setCredential(Credential);
    return TestDbServer::execCloud(QStringLiteral(
        "INSERT INTO societe (idSocieteCloud, nom, complement_nom, adresse, code_postal, ville, date_inscription, "
        "nb_util, telephone, derniere_modification, login, type, marketURL, mail, description, rawAdresseData, pays, "
        "lat, lon, idPlace, version) VALUES "
        "(1, 'Cabinet Martin', 'Drs Martin', '1 rue Haute', '69001', 'Lyon', '2020-01-02 03:04:05', 2, "
        "'0401020304', '2021-05-06 07:08:09', '0cabinet-martin', '0', 'https://martin.example', "
        "'cabinet@martin.example', 'Cabinet de ville', '<geo/>', 'France', 45764043, 4835659, 'place-lyon', 1.201),\n"
        "(2, 'Labo Alpha', 'Prothèses', '2 rue Basse', '75011', 'Paris', '2019-01-01 00:00:00', 1, '0102030405', "
        "'2019-01-01 00:00:00', '1labo-alpha', '1', '', 'alpha@labo.example', '', '', 'France', 0, 0, '', 1.2),\n"
        "(3, 'Labo Beta', '', '3 place Verte', '33000', 'Bordeaux', '2019-01-01 00:00:00', 1, '0506070809', "
        "'2019-01-01 00:00:00', '1labo-beta', '1', '', 'beta@labo.example', '', '', 'France', 0, 0, '', 1.2),\n"
        "(4, 'Cabinet Autre', '', '4 rue Loin', '13001', 'Marseille', '2019-01-01 00:00:00', 1, '', "
        "'2019-01-01 00:00:00', '0cabinet-autre', '0', '', '', '', '', 'France', 0, 0, '', 1.2);\n"
        "INSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, date_inscription, telephone, idSocieteCloud, "
        "derniere_modification, mail, mailServer, mailType) VALUES "
        "(11, 'Martin', 'Anne', '2020-02-03 04:05:06', 'Dr.', 1, '2020-02-03 04:05:06', 'anne@martin.example', "
        "'smtp.martin.example', 1),\n"
        "(12, 'Martin', 'Paul', '2020-03-04 05:06:07', 'Pr.', 1, '2020-03-04 05:06:07', '', '', 0),\n"
        "(21, 'Alpha', 'Lucie', '2019-01-01 00:00:00', 'Mrs.', 2, '2019-01-01 00:00:00', '', '', 0),\n"
        "(41, 'Autre', 'Jean', '2019-01-01 00:00:00', 'Dr.', 4, '2019-01-01 00:00:00', '', '', 0);"));
}

// A cloud account cannot log in with this login: the cloud does not open.
inline void makeCloudUnreachable(SQL_tools& sql)
{
    sql.setLogin(QStringLiteral("0nobody"));
    sql.setCredential(QStringLiteral("nothing"));
}

inline int localCount(const QString& table, const QString& where = QString())
{
    return adminValue(false, QStringLiteral("COUNT(*)"), table, where).toInt();
}

inline int cloudCount(const QString& table, const QString& where = QString())
{
    return adminValue(true, QStringLiteral("COUNT(*)"), table, where).toInt();
}

// A local case: its owner, cloud ids of both sides and its state.
struct Case {
    QString nom;
    uint idUser = 0;
    uint idCloudFiche = 0;
    uint idCloudUser1 = 0;
    uint idCloudUser2 = 0;
    uint idCloudSociete = 0;
    uint idCloudSociete2 = 0;
    uint avancement = 0;
    QString nomSociete2;
    QString dateModif = QStringLiteral("2024-01-01 10:00:00");
};

inline bool addLocalCase(const Case& c)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    query.prepare(
        QStringLiteral("INSERT INTO %1.fiche (nom, idUser, idCloudFiche, idCloudUser1, idCloudUser2, "
                       "idCloudSociete, idCloudSociete2, avancement, nom_societe2, date_modif) VALUES (?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?)")
            .arg(TestDbServer::localDatabaseName()));
    for (const QVariant& v : { QVariant(c.nom), QVariant(c.idUser), QVariant(c.idCloudFiche), QVariant(c.idCloudUser1),
             QVariant(c.idCloudUser2), QVariant(c.idCloudSociete), QVariant(c.idCloudSociete2), QVariant(c.avancement),
             QVariant(c.nomSociete2), QVariant(c.dateModif) })
        query.addBindValue(v);
    return query.exec();
}

// The patient names of the local cases, sorted.
inline QStringList localCaseNames()
{
    QSqlQuery query(TestDbServer::adminDatabase());
    query.exec(QStringLiteral("SELECT nom FROM %1.fiche ORDER BY nom").arg(TestDbServer::localDatabaseName()));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// A contact of a user with a fixed id (contactIdCloud 0: entered by hand).
inline bool addLocalContact(uint idContact, uint idUser, uint contactIdCloud, const QString& name)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    query.prepare(QStringLiteral("INSERT INTO %1.contact (IdContact, IdUser, contactIdCloud, contactName, "
                                 "contactDateLastUse) VALUES (?, ?, ?, ?, '2024-01-01 00:00:00')")
                      .arg(TestDbServer::localDatabaseName()));
    for (const QVariant& v : { QVariant(idContact), QVariant(idUser), QVariant(contactIdCloud), QVariant(name) })
        query.addBindValue(v);
    return query.exec();
}

// Makes every local contact INSERT or DELETE (when) fail, until the trigger
// ContactBlocker is dropped.
inline const QString ContactBlocker = QStringLiteral("kv_test_block_contact");
inline bool blockContacts(const QString& when)
{
    return TestDbServer::execLocal(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON contact FOR EACH ROW SIGNAL "
                                                  "SQLSTATE '45000' SET MESSAGE_TEXT = 'contact blocked'")
                                       .arg(ContactBlocker, when));
}

} // namespace PeopleFixture
