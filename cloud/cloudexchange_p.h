#pragma once

#include "store/statementrunner.h"

#include <QDebug>
#include <QSqlQuery>
#include <QStringList>

class cloud_storage;

namespace CloudExchangeDetail
{

// Removes the case's objects of these suffixes from the store, through the
// storage's one deletion: what the store does not answer for now is kept and
// deleted later (cloud_storage::deleteObjects). Nothing without a storage.
void deleteCaseObjects(cloud_storage* storage, uint idCloudFiche, const QStringList& suffixes);

// Runs one statement on runner's connection; the number of rows it changed,
// -1 when it failed (logged).
inline int execAffected(const StatementRunner& runner, const QString& statement, const SqlBindings& bindings)
{
    if (!runner.isOpen())
        return -1;
    QSqlQuery query(runner.database());
    if (!SQL_tools::execPrepared(query, statement, bindings))
        return -1;
    return query.numRowsAffected();
}

// Whether a cloud task connection can be tried: without a company login the
// client library would log in as the system user.
inline bool hasCloudAccount(SQL_tools* tools)
{
    if (!tools->getLogin().isEmpty())
        return true;
    qWarning() << "-> db : Cloud failed to open"
               << "no company login";
    return false;
}

// The cloud id of the current login's company, inside a statement.
inline QString ownCompany()
{
    return QStringLiteral("(SELECT idSocieteCloud FROM societe WHERE login = :ownLogin)");
}

} // namespace CloudExchangeDetail
