/*
 * Keeps what the process knows about its local database server and checks the server behind a
 * connection. The restart function, the failure handler, the failed state and the expected folder
 * are shared by all threads under one mutex, while the register of connections is per thread and
 * needs no lock. recover() runs the restart function; a failure is remembered until setRestarter()
 * or reset() clears it. isOwnServer() and unreadableTables() put their questions to a connection
 * the caller has already opened.
 */
#include "store/localserver.h"

#include "core/logtext.h"

#include <QDebug>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace KvLocalServer
{

namespace
{
struct State {
    QMutex mutex; // held while a restart runs
    Restarter restart;
    std::function<void()> onFailure;
    bool failed = false;
    bool failureTold = false;
    QString expectedDataDir;
};

State& state()
{
    static State s;
    return s;
}

// Per thread: a connection belongs to the thread that opened it.
QHash<const QSqlDriver*, QString>& registry()
{
    // An entry is visible only to the thread that made it, so it must also be removed on that
    // thread.
    thread_local QHash<const QSqlDriver*, QString> connections;
    return connections;
}

QString canonical(const QString& path)
{
    // Resolves symbolic links and drops a trailing "/", so that two spellings of one folder
    // compare equal. canonicalPath() is empty for a folder that does not exist; the path is then
    // only tidied.
    const QString c = QDir(path).canonicalPath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}
} // namespace

void setRestarter(Restarter restart)
{
    QMutexLocker lock(&state().mutex);
    state().restart = std::move(restart);
    // A new restart function gets a fresh chance, even after an earlier one failed.
    state().failed = false;
    state().failureTold = false;
}

void setFailureHandler(std::function<void()> onFailure)
{
    QMutexLocker lock(&state().mutex);
    // failureTold is left alone: a handler set after the failure was reported is not called for
    // it.
    state().onFailure = std::move(onFailure);
}

bool recover()
{
    std::function<void()> tell;
    {
        // The mutex is not recursive, so the restart function must not call anything here that
        // locks it, such as hasFailed() or expectedDataDir(). A caller that waited through a
        // successful restart runs the function again, which has nothing to start when the server
        // answers.
        QMutexLocker lock(&state().mutex);
        State& s = state();
        // After a failure no further restart is tried, so later callers do not each wait for
        // another attempt.
        if (!s.failed) {
            if (!s.restart) {
                qWarning() << "-> db : Local server lost, nothing to start it again";
                s.failed = true;
            } else if (s.restart()) {
                qDebug() << "-> db : Local server answers again";
                return true;
            } else {
                qWarning() << "-> db : Local server lost and could not be started again";
                s.failed = true;
            }
        }
        // Without a handler the flag stays unset, so one installed later still hears of the
        // failure at the next recovery.
        if (!s.failureTold && s.onFailure) {
            s.failureTold = true;
            tell = s.onFailure;
        }
    }
    // Called on a copy after the lock is released, so the handler may itself call reset() or
    // hasFailed().
    if (tell)
        tell();
    return false;
}

bool hasFailed()
{
    QMutexLocker lock(&state().mutex);
    return state().failed;
}

void reset()
{
    QMutexLocker lock(&state().mutex);
    State& s = state();
    s.restart = nullptr;
    s.onFailure = nullptr;
    s.failed = false;
    s.failureTold = false;
    s.expectedDataDir.clear();
}

void registerConnection(const QSqlDriver* driver, const QString& connectionName)
{
    if (driver)
        registry().insert(driver, connectionName);
}

void unregisterConnection(const QSqlDriver* driver)
{
    // The pointer serves only as a key. An entry left behind after its driver is deleted could
    // match a new driver at the same address.
    registry().remove(driver);
}

QString connectionNameOf(const QSqlDriver* driver)
{
    return registry().value(driver);
}

bool isConnectionLost(const QSqlError& error)
{
    // Client errors of the MySQL protocol: cannot connect through the socket
    // (2002) or TCP (2003), server gone away (2006), connection lost during
    // the statement (2013), lost while reading the reply (2055).
    static const QStringList lost = { QStringLiteral("2002"), QStringLiteral("2003"), QStringLiteral("2006"),
        QStringLiteral("2013"), QStringLiteral("2055") };
    // The error type covers connections that could not be opened; the codes are needed because a
    // connection lost during a statement can be reported as a statement error.
    return error.type() == QSqlError::ConnectionError || lost.contains(error.nativeErrorCode());
}

void setExpectedDataDir(const QString& dataDir)
{
    QMutexLocker lock(&state().mutex);
    // Empty is kept apart because QDir takes an empty path as the current folder, which would then
    // become the expected one.
    state().expectedDataDir = dataDir.isEmpty() ? QString() : canonical(dataDir);
}

QString expectedDataDir()
{
    QMutexLocker lock(&state().mutex);
    return state().expectedDataDir;
}

bool isOwnServer(QSqlDatabase& db)
{
    // Works on a copy, so the mutex is not held while the server is queried.
    const QString expected = expectedDataDir();
    if (expected.isEmpty())
        return true;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT @@datadir")) || !query.next()) {
        qWarning().noquote() << "-> db : the local server's data folder cannot be read:"
                             << logExcerpt(query.lastError().text(), MaxLoggedTextChars);
        return false;
    }
    const QString served = canonical(query.value(0).toString());
    if (served == expected)
        return true;
    qWarning().noquote() << "-> db : the server on the local socket serves" << logExcerpt(served, MaxLoggedTextChars)
                         << "and not" << expected;
    return false;
}

QStringList unreadableTables(QSqlDatabase& db)
{
    QStringList unreadable;
    QStringList tables;
    {
        QSqlQuery list(db);
        if (!list.exec(QStringLiteral("SHOW TABLES"))) {
            qWarning().noquote() << "-> db : the local tables cannot be listed:"
                                 << logExcerpt(list.lastError().text(), MaxLoggedTextChars);
            // "*" stands for the whole schema, so the result is not empty and cannot pass for
            // readable tables.
            return { QStringLiteral("*") };
        }
        while (list.next())
            tables.append(list.value(0).toString());
    }
    // A table that is absent from the list would never be probed below, so these three are looked
    // for by name.
    for (const char* needed : { "fiche", "societe", "utilisateur" }) {
        if (!tables.contains(QLatin1String(needed)))
            unreadable.append(QLatin1String(needed));
    }
    for (const QString& table : tables) {
        QString quoted = table;
        // A backtick inside a name is doubled so that it does not end the quoted identifier.
        quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
        // Reading at most one row makes the server open the table without going through its
        // contents; an empty table passes.
        QSqlQuery probe(db);
        // Names come from the server's own list, quoted as identifiers.
        if (!probe.exec(QStringLiteral("SELECT 1 FROM `%1` LIMIT 1").arg(quoted))) {
            qWarning().noquote() << "-> db : table" << logExcerpt(table)
                                 << "cannot be read:" << logExcerpt(probe.lastError().text(), MaxLoggedTextChars);
            unreadable.append(table);
        }
    }
    return unreadable;
}

} // namespace KvLocalServer
