#pragma once

#include "store/dbsettings.h"
#include "tests/support/loopbackports.h"
#include "tests/support/retryingexec.h"

#include <QByteArray>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QVariant>

#include <sys/stat.h>

// Small helpers shared by the start-up tests and benchmark of the program.
namespace AppTestUtil
{

// The whole file, empty when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The permission bits of a file or folder (0600, 0700, ...), -1 when it is missing.
inline int fileMode(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// A loopback port that nothing listens on right now, drawn where no other
// test's connection or listener can take it before the program binds it (0
// when none was found).
inline int freeLoopbackPort()
{
    return freeLoopbackTcpUdpPort();
}

// Reads the program's standard output (its log echo) until it holds marker;
// the output read so far is appended to output. False when the program ended
// or timeoutMs passed first.
inline bool waitForOutput(QProcess& program, const QByteArray& marker, QByteArray& output, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!output.contains(marker)) {
        if (program.state() == QProcess::NotRunning || clock.elapsed() > timeoutMs)
            return false;
        program.waitForReadyRead(5);
        output += program.readAllStandardOutput();
    }
    return true;
}

// A connection named name to the schema "orvel_tane" of the server of the
// database folder dbPath, through the folder's socket, opened (check isOpen()).
inline QSqlDatabase openFolderDatabase(
    const QString& name, const QString& dbPath, const QString& user, const QString& password)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(QStringLiteral("localhost"));
    db.setUserName(user);
    db.setPassword(password);
    db.setDatabaseName(QStringLiteral("orvel_tane"));
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + dbPath + QStringLiteral("/run/mysql.sock"));
    db.open();
    return db;
}

// Whether the program's account opens the folder's database with password.
inline bool accountOpens(const QString& dbPath, const QString& password)
{
    const QString name = QStringLiteral("apptestutil_try");
    bool open = false;
    {
        QSqlDatabase db = openFolderDatabase(name, dbPath, QStringLiteral("OrvelTane"), password);
        open = db.isOpen();
    }
    QSqlDatabase::removeDatabase(name);
    return open;
}

// The password that every installation's account had before each made its own.
inline const QString FixedLocalPassword = QStringLiteral("OrvTn-local-30569");

// Runs statements, in order, as the administrator of the server of the
// database folder dbPath, through the folder's socket, in the schema
// "orvel_tane"; the value of the last one's first column when it gives one.
// ok (when given) tells whether every statement ran; password is the
// administrator's when it was given one.
inline QVariant execAsFolderAdmin(
    const QString& dbPath, const QStringList& statements, bool* ok = nullptr, const QString& password = QString())
{
    const QString name = QStringLiteral("apptestutil_admin");
    QVariant value;
    bool ran = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(QStringLiteral("root"));
        db.setPassword(password);
        db.setDatabaseName(QStringLiteral("orvel_tane"));
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + dbPath + QStringLiteral("/run/mysql.sock"));
        ran = db.open();
        if (!ran)
            qWarning() << db.lastError().text();
        QSqlQuery q(db);
        for (const QString& statement : statements) {
            if (ran && !RetryingExec::exec(q, statement)) {
                qWarning() << q.lastError().text() << statement;
                ran = false;
            }
        }
        if (ran && q.isSelect() && q.next())
            value = q.value(0);
    }
    QSqlDatabase::removeDatabase(name);
    if (ok)
        *ok = ran;
    return value;
}

// Runs statements, in order, on the database of the folder dbPath as the
// program's account; false (with the error printed) at the first failure.
inline bool execOnFolderDatabase(const QString& dbPath, const QStringList& statements)
{
    const QString name = QStringLiteral("apptestutil_exec");
    bool ok = true;
    {
        QSqlDatabase db = openFolderDatabase(name, dbPath, QStringLiteral("OrvelTane"), DbSettings::localPassword());
        ok = db.isOpen();
        if (!ok)
            qWarning() << db.lastError().text();
        QSqlQuery q(db);
        for (const QString& statement : statements) {
            if (ok && !RetryingExec::exec(q, statement)) {
                qWarning() << q.lastError().text() << statement;
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace AppTestUtil
