#pragma once

#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"

#include <QScopedPointer>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Empty local tables, the settings pointed at the test server, and a new
// SQL_tools with "local" open (the old one goes first: connection names).
inline bool freshLocal(QScopedPointer<SQL_tools>& sql)
{
    sql.reset();
    TestDbServer::applySettings();
    if (!TestDbServer::resetLocal())
        return false;
    sql.reset(new SQL_tools);
    return sql->isLocalOpen();
}

// One value read as the server's administrator: SELECT expression FROM table
// of the cloud or the local database, then where. A null QVariant when there
// is no row.
inline QVariant adminValue(
    bool cloud, const QString& expression, const QString& table, const QString& where = QString())
{
    QSqlQuery query(TestDbServer::adminDatabase());
    const QString db = cloud ? TestDbServer::cloudDatabaseName() : TestDbServer::localDatabaseName();
    if (!query.exec(QStringLiteral("SELECT %1 FROM %2.%3 %4").arg(expression, db, table, where)) || !query.next())
        return QVariant();
    return query.value(0);
}
