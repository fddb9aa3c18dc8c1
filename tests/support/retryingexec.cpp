/*
 * Repeats a statement while the server reports a lock conflict; the error's native code decides
 * between another attempt and giving up.
 */
#include "tests/support/retryingexec.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

bool RetryingExec::isLockConflict(int nativeErrorCode)
{
    switch (nativeErrorCode) {
    case 1213: // ER_LOCK_DEADLOCK
    case 1205: // ER_LOCK_WAIT_TIMEOUT
        return true;
    default:
        return false;
    }
}

bool RetryingExec::exec(QSqlQuery& query, const QString& statement)
{
    QElapsedTimer clock;
    clock.start();
    for (int attempt = 1;; ++attempt) {
        if (statement.isEmpty() ? query.exec() : query.exec(statement))
            return true;
        const QSqlError error = query.lastError();
        // The bound is read only after a failed attempt, so one begun just before 120000 ms still
        // runs to its end. A code that is not a number converts to 0, which is no conflict.
        if (!isLockConflict(error.nativeErrorCode().toInt()) || clock.elapsed() >= RetryBoundMs)
            return false;
        qDebug().noquote() << QStringLiteral("Fixture statement run again (attempt %1) after: %2")
                                  .arg(attempt + 1)
                                  .arg(error.databaseText().simplified());
        QThread::msleep(PauseMs);
    }
}
