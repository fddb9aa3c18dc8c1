#pragma once

#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// The test cloud with one company account, and admin-side reads of it.
namespace CloudFixture
{

inline const QString PracticeLogin = QStringLiteral("0cabinet-test");
inline const QString LabLogin = QStringLiteral("1labo-test");
inline const QString Credential = QStringLiteral("s3cr'et-42");

// A fresh cloud with the accounts of a practice and a laboratory; sql logs in
// as login.
inline bool resetCloudFor(SQL_tools& sql, const QString& login = PracticeLogin)
{
    TestDbServer::applySettings();
    if (!TestDbServer::resetCloud() || !TestDbServer::addCloudAccount(PracticeLogin, Credential)
        || !TestDbServer::addCloudAccount(LabLogin, Credential))
        return false;
    sql.setLogin(login);
    sql.setCredential(Credential);
    return true;
}

// One value read as the administrator (cloud or local database).
inline QVariant adminRead(bool cloud, const QString& statement)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    const QString db = cloud ? TestDbServer::cloudDatabaseName() : TestDbServer::localDatabaseName();
    if (!query.exec(QStringLiteral("USE `%1`").arg(db)) || !query.exec(statement) || !query.next())
        return QVariant();
    return query.value(0);
}

inline QVariant cloudRead(const QString& statement)
{
    return adminRead(true, statement);
}

inline QVariant localRead(const QString& statement)
{
    return adminRead(false, statement);
}

// Publishes guides in the cloud table shadeGuides (name, date, file content).
inline bool addCloudShadeGuides(const QList<const synth::Guide*>& guides)
{
    QSqlQuery insert(TestDbServer::adminDatabase());
    if (!insert.exec(QStringLiteral("USE `%1`").arg(TestDbServer::cloudDatabaseName()))
        || !insert.prepare(QStringLiteral("INSERT INTO shadeGuides (version, nom, date, data) VALUES (1, ?, ?, ?)")))
        return false;
    for (const synth::Guide* g : guides) {
        insert.addBindValue(g->nom);
        insert.addBindValue(g->date);
        insert.addBindValue(g->fileContent());
        if (!insert.exec())
            return false;
    }
    return true;
}

} // namespace CloudFixture
