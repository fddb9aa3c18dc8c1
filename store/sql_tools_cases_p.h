#pragma once

// Shared by the case statement sources only.

#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QSqlQuery>

namespace kvcases
{

// Whether the caller runs on the object's own thread; methods that hand back a live query
// need it, since a query cannot outlive a worker's own connection.
bool onOwnThread(const SQL_tools* tools, const char* method);

// After an UPDATE that changed no row: whether case idFiche exists (logged when not). Reuses
// the query, which must be on the connection of that UPDATE.
bool ficheExists(QSqlQuery& query, uint idFiche);

} // namespace kvcases
