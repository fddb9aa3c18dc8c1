#pragma once

#include "store/taskconnection.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A throwaway MariaDB server for the whole test program (one per process):
// mariadb-install-db + mariadbd in a temporary folder, listening on its
// socket (the local database, as the program's own server) and on a free
// port of 127.0.0.1 only (the cloud database), strict SQL mode, 64 MB packets.
//
// It holds two databases with their real accounts:
//   - the local database "orvel_tane" (sql/local_schema.sql), reached by the
//     account "OrvelTane" with a password made for this server
//     (sql/local_accounts.sql; localPassword());
//   - the cloud database "kv_cloud" (sql/cloud_schema.sql), reached by the
//     company accounts that addCloudAccount() creates (sql/cloud_account.sql).
// Like the program's own server, it reads and writes files only in its
// exchange folder (secure_file_priv, exchangeDir()).
// start() points the settings (store/dbsettings.h) at it: the local socket
// (DbSettings::useLocalSocket) and password, the local port setting, both
// cloud hosts = 127.0.0.1, cloud port, cloud schema "kv_cloud"; the cloud
// account and password follow the company login and credential as in
// production; the connectivity-test address is a refused loopback port.
//
// Typical test:
//
//     void initTestCase() { QVERIFY(TestDbServer::start()); }
//     void init()         { QVERIFY(TestDbServer::resetLocal()); }
//     void someTest()
//     {
//         SQL_tools sql;                              // opens "local"
//         QVERIFY(TestDbServer::execLocal("INSERT INTO societe (nom) VALUES ('A')"));
//         ...
//     }
//
// For the cloud:
//
//     QVERIFY(TestDbServer::resetCloud());
//     QVERIFY(TestDbServer::addCloudAccount("0cabinet", "secret"));
//     sql.setLogin("0cabinet"); sql.setCredential("secret");
//     QVERIFY(sql.openCloud());
//
// The server is killed when the program ends, also when it crashes (the
// child dies with its parent), and its folder removed; folders left by killed
// test programs are removed by the next start(). When the server cannot
// start, start() returns false and prints its error log.
class TestDbServer
{
public:
    // Starts the server once per process (later calls return the first
    // outcome), sets up TestHome, creates the accounts, loads both schemas
    // and applies the settings.
    static bool start();
    // Kills the server and removes its folder (also done at exit).
    static void stop();
    static bool isRunning();

    static int port();
    static QString socketPath();
    static QString dataDir();
    // The only folder whose files the server reads and writes (0700).
    static QString exchangeDir();
    // The local account's password (also in the setting after applySettings()).
    static QString localPassword();
    // The server's error log, for diagnostics.
    static QString errorLog();

    static QString localDatabaseName(); // "orvel_tane"
    static QString cloudDatabaseName(); // "kv_cloud"
    // The parameters of "local" on this server (account OrvelTane, through the socket).
    static DbConnectionParams localParams();
    // The parameters of a cloud connection of this company account.
    static DbConnectionParams cloudParams(const QString& login, const QString& password);

    // Points the settings at this server again (after TestHome::clearSettings
    // or a test that changed them).
    static void applySettings();

    // Brings the local database back to sql/local_schema.sql with no rows and
    // every id counter back to 1 (quick: only the tables used since the last
    // reset are emptied; a changed layout is recreated from the file). Open
    // connections stay usable.
    static bool resetLocal();
    // The same for the cloud database, and drops the company accounts made by
    // addCloudAccount().
    static bool resetCloud();
    // Creates the database account of a company (login as the account name)
    // with the rights on the cloud database that the program needs.
    static bool addCloudAccount(const QString& login, const QString& password);

    // Runs statements as the server's administrator (root over the socket), in
    // the local or the cloud database, or with no default database. Several
    // statements may be given, separated by ";" at line ends. Failures are
    // printed with the statement.
    static bool execLocal(const QString& sql);
    static bool execCloud(const QString& sql);
    static bool execAdmin(const QString& sql);
    // The administrator connection (owned by the main thread).
    static QSqlDatabase adminDatabase();

    // Splits an SQL text into statements: "--" comment lines dropped, split on
    // ";" at line ends.
    static QStringList splitStatements(const QString& sql);
    // The text of a file of sql/ (KV_SQL_DIR), empty with a warning when missing.
    static QString sqlFile(const QString& name);
};
