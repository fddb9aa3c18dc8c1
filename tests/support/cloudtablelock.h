#pragma once

#include "tests/support/testdbserver.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// A write lock on one table of the test cloud, held on a connection of its own
// until unlock() or the end of the scope: the statements of other sessions on
// that table wait, as on a cloud that stalls once connected. A read lock lets
// their reads go on and holds their writes.
class CloudTableLock
{
public:
    enum Mode { Write, Read };
    explicit CloudTableLock(const QString& table, Mode mode = Write)
    {
        m_db = QSqlDatabase::cloneDatabase(TestDbServer::adminDatabase(), ConnectionName);
        m_locked = m_db.open()
            && QSqlQuery(m_db).exec(QStringLiteral("LOCK TABLES %1.%2 %3")
                                        .arg(TestDbServer::cloudDatabaseName(), table,
                                            mode == Write ? QStringLiteral("WRITE") : QStringLiteral("READ")));
    }
    ~CloudTableLock()
    {
        unlock();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(ConnectionName);
    }
    CloudTableLock(const CloudTableLock&) = delete;
    CloudTableLock& operator=(const CloudTableLock&) = delete;

    bool isLocked() const { return m_locked; }
    bool unlock()
    {
        if (m_locked)
            m_locked = !QSqlQuery(m_db).exec(QStringLiteral("UNLOCK TABLES"));
        return !m_locked;
    }

private:
    static inline const QString ConnectionName = QStringLiteral("kv_cloud_table_lock");
    QSqlDatabase m_db;
    bool m_locked = false;
};
