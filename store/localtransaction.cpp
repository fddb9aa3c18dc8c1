#include "store/localtransaction.h"

#include "store/statementrunner.h"

#include <QDebug>
#include <QSqlError>

bool kvRunInTransaction(const StatementRunner& db, const std::function<bool()>& work)
{
    if (!db.isOpen())
        return false;
    QSqlDatabase connection = db.database();
    if (!connection.transaction()) {
        qWarning().noquote() << "-> db : cannot begin a transaction:" << connection.lastError().text();
        return false;
    }
    if (work()) {
        if (connection.commit())
            return true;
        qWarning().noquote() << "-> db : commit failed:" << connection.lastError().text();
    }
    if (!connection.rollback())
        qWarning().noquote() << "-> db : rollback failed:" << connection.lastError().text();
    return false;
}
