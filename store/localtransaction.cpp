#include "store/localtransaction.h"

#include "core/logtext.h"
#include "store/statementrunner.h"

#include <QDebug>
#include <QSqlError>

bool kvRunInTransaction(const StatementRunner& db, const std::function<bool()>& work)
{
    if (!db.isOpen())
        return false;
    QSqlDatabase connection = db.database();
    if (!connection.transaction()) {
        qWarning().noquote() << "-> db : cannot begin a transaction:"
                             << logExcerpt(connection.lastError().text(), MaxLoggedTextChars);
        return false;
    }
    if (work()) {
        if (connection.commit())
            return true;
        qWarning().noquote() << "-> db : commit failed:"
                             << logExcerpt(connection.lastError().text(), MaxLoggedTextChars);
    }
    if (!connection.rollback())
        qWarning().noquote() << "-> db : rollback failed:"
                             << logExcerpt(connection.lastError().text(), MaxLoggedTextChars);
    return false;
}
