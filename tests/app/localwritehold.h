#pragma once

#include "tests/support/testdbserver.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A read lock on the local case table, taken and freed on a thread of its
// own, whatever the window's thread does meanwhile: the program's writes to
// the table wait on it, its reads go on. Once a write is seen waiting the
// lock is held HeldMs more; with no write coming it is freed after
// AwaitedMs.
class LocalWriteHold
{
public:
    // Longer than the stall a window may show, with room.
    static constexpr qint64 HeldMs = 5000;
    static constexpr qint64 AwaitedMs = 60000;

    LocalWriteHold()
    {
        const QSqlDatabase admin = TestDbServer::adminDatabase();
        m_driver = admin.driverName();
        m_host = admin.hostName();
        m_port = admin.port();
        m_user = admin.userName();
        m_password = admin.password();
        m_options = admin.connectOptions();
        m_thread = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_state != State::Starting; });
    }
    ~LocalWriteHold()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    LocalWriteHold(const LocalWriteHold&) = delete;
    LocalWriteHold& operator=(const LocalWriteHold&) = delete;

    bool isLocked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_state == State::Locked;
    }
    // Whether a write of the program waited on the lock.
    bool writeWaited()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writeWaited;
    }

private:
    enum class State { Starting, Locked, Failed, Freed };

    void setState(State state)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state = state;
        }
        m_changed.notify_all();
    }

    // A statement of another session writing into the case table, waiting
    // on a table lock.
    static bool writeWaiting(const QSqlDatabase& db)
    {
        QSqlQuery query(db);
        return query.exec(QStringLiteral(
                   "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND STATE LIKE "
                   "'Waiting for table%' AND (INFO LIKE 'UPDATE fiche%' OR INFO LIKE 'DELETE FROM fiche%')"))
            && query.next() && query.value(0).toInt() > 0;
    }

    void run()
    {
        const QString name = QStringLiteral("kv_local_write_hold");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(m_driver, name);
            db.setHostName(m_host);
            db.setPort(m_port);
            db.setUserName(m_user);
            db.setPassword(m_password);
            db.setConnectOptions(m_options);
            const bool locked = db.open()
                && QSqlQuery(db).exec(
                    QStringLiteral("LOCK TABLES %1.fiche READ").arg(TestDbServer::localDatabaseName()));
            setState(locked ? State::Locked : State::Failed);
            if (locked) {
                QElapsedTimer since;
                since.start();
                qint64 seenAt = -1;
                std::unique_lock<std::mutex> lock(m_mutex);
                while (!m_stop) {
                    if (seenAt < 0) {
                        lock.unlock();
                        const bool waiting = writeWaiting(db);
                        lock.lock();
                        if (waiting) {
                            seenAt = since.elapsed();
                            m_writeWaited = true;
                        }
                    }
                    if (seenAt >= 0 ? since.elapsed() - seenAt >= HeldMs : since.elapsed() >= AwaitedMs)
                        break;
                    m_changed.wait_for(lock, std::chrono::milliseconds(20));
                }
                lock.unlock();
                QSqlQuery(db).exec(QStringLiteral("UNLOCK TABLES"));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        setState(State::Freed);
    }

    QString m_driver;
    QString m_host;
    int m_port = 0;
    QString m_user;
    QString m_password;
    QString m_options;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Starting;
    bool m_stop = false;
    bool m_writeWaited = false;
};
