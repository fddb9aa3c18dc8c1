#pragma once

#include <functional>

class StatementRunner;

// Runs work inside one transaction of db: committed when work returns true,
// rolled back when it returns false or the commit fails. For local steps that
// must leave all or nothing behind. False when no transaction can be begun.
bool kvRunInTransaction(const StatementRunner& db, const std::function<bool()>& work);
