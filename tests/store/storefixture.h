#pragma once

#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"

#include <QScopedPointer>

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
