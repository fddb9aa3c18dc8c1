/*
 * Brackets a caller's work with begin and commit on one SQL connection and keeps that connection's
 * driver in a process-wide set meanwhile. kvRunInTransaction enters the driver once the
 * transaction has begun, and a scope object takes it out again on return. kvInTransaction looks
 * the driver up in the same set, under the same mutex, so it can be asked from another thread.
 */
#include "store/localtransaction.h"

#include "core/logtext.h"
#include "store/statementrunner.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>

namespace
{
// The connections (by driver) with a transaction open.
struct OpenTransactions {
    QMutex mutex;
    // The pointers serve as identities only and are not followed here.
    QSet<const QSqlDriver*> drivers;
};

OpenTransactions& openTransactions()
{
    static OpenTransactions open;
    return open;
}

// Marks the connection's transaction open for its scope.
class TransactionMark
{
public:
    explicit TransactionMark(const QSqlDriver* driver)
        : m_driver(driver)
    {
        QMutexLocker lock(&openTransactions().mutex);
        openTransactions().drivers.insert(m_driver);
    }
    ~TransactionMark()
    {
        QMutexLocker lock(&openTransactions().mutex);
        openTransactions().drivers.remove(m_driver);
    }
    TransactionMark(const TransactionMark&) = delete;
    TransactionMark& operator=(const TransactionMark&) = delete;

private:
    const QSqlDriver* m_driver;
};
} // namespace

bool kvInTransaction(const QSqlDriver* driver)
{
    QMutexLocker lock(&openTransactions().mutex);
    return openTransactions().drivers.contains(driver);
}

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
    // Made only after the begin succeeded and destroyed on return, so the connection still counts
    // as in a transaction while the commit or rollback below runs.
    const TransactionMark mark(connection.driver());
    if (work()) {
        if (connection.commit())
            return true;
        qWarning().noquote() << "-> db : commit failed:"
                             << logExcerpt(connection.lastError().text(), MaxLoggedTextChars);
    }
    // Reached both when work returned false and when the commit failed. The result is false
    // whether or not the rollback succeeds.
    if (!connection.rollback())
        qWarning().noquote() << "-> db : rollback failed:"
                             << logExcerpt(connection.lastError().text(), MaxLoggedTextChars);
    return false;
}
