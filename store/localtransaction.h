#pragma once

#include <functional>

class QSqlDriver;
class StatementRunner;

// Runs work inside one transaction of db: committed when work returns true,
// rolled back when it returns false or the commit fails. For local steps that
// must leave all or nothing behind. False when no transaction can be begun.
bool kvRunInTransaction(const StatementRunner& db, const std::function<bool()>& work);

// Whether the connection of driver is inside kvRunInTransaction's work. A
// statement there is never run again alone: whatever ended it (a deadlock's
// rollback, a lost connection) ended the transaction's earlier writes too.
bool kvInTransaction(const QSqlDriver* driver);
