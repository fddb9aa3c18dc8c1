/*
 * Puts one known company into the local database and reads single values back for checks.
 * addCompany() goes through SQL_tools first and then fills the remaining columns as administrator,
 * while the readers pass straight to adminValue().
 */
#pragma once

#include "store/sql_tools.h"
#include "tests/store/storefixture.h"
#include "tests/support/testdbserver.h"

#include <QScopedPointer>
#include <QSqlRecord>
#include <QString>

// A known company for the company and user tests: the local row made through
// SQL_tools::addSociete (credential protected), then a fixed address.
namespace CompanyFixture
{

inline const QString Login = QStringLiteral("0cabinet-dupont");
// Holds a quote and a backslash, so SQL built without proper escaping would break or change it.
inline const QString Credential = QStringLiteral("cr3d'\\ential-42");
inline const QString Nom = QStringLiteral("Cabinet Dupont");

inline bool addCompany(SQL_tools& sql, qint32 latMicro = 48856614, qint32 lonMicro = 2352221)
{
    const QString values[8] = { Nom, QStringLiteral("Dr Dupont & associés"), QStringLiteral("Cabinet dentaire"),
        QStringLiteral("0102030405"), Credential, Login, QStringLiteral("0"),
        QStringLiteral("https://dupont.example") };
    if (!sql.addSociete(values))
        return false;
    // Without a WHERE clause this changes every row of societe, so it expects the new company to
    // be the only one. Coordinates are whole millionths of a degree: 48856614 is 48.856614.
    return TestDbServer::execLocal(
        QStringLiteral("UPDATE societe SET adresse = '3 rue de la Paix', code_postal = '75002', ville = 'Paris', "
                       "pays = 'France', idPlace = 'place-1', rawAdresseData = '<xml/>', nb_util = 2, "
                       "data_varChar1 = 'contact@dupont.example', version = 1.201, lat = %1, lon = %2")
            .arg(latMicro)
            .arg(lonMicro));
}

// One value of the local company row, read as the administrator.
inline QVariant localValue(
    const QString& column, const QString& table = QStringLiteral("societe"), const QString& where = QString())
{
    return adminValue(false, column, table, where);
}

inline QVariant cloudValue(const QString& column, const QString& table, const QString& where = QString())
{
    return adminValue(true, column, table, where);
}

inline int cloudCount(const QString& table, const QString& where = QString())
{
    return cloudValue(QStringLiteral("COUNT(*)"), table, where).toInt();
}

} // namespace CompanyFixture
