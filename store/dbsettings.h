#pragma once

#include <QString>
#include <QUrl>

// Where the databases and the connectivity test are reached. Each value is a
// setting (QSettings "Norva" / "KELVORANTE") whose default is the built-in
// value; tests point them at servers on loopback.
//
// Keys, with their defaults:
//   "Database/localPort"            30569 (the environment variable
//                                   KV_LOCAL_DB_PORT, when set, wins)
//   "Database/localPassword"        LocalPasswordDefault
//   "Database/cloudHostProduction"  CloudHostProductionDefault, used when
//                                   BuildLabel is "norva-production-01"
//   "Database/cloudHostOther"       CloudHostOtherDefault, any other build
//   "Database/cloudPort"            3306
//   "Database/cloudSchema"          "orvel_tane"
//   "Database/cloudUser"            empty: the company login is the account
//   "Database/cloudPassword"        empty: the company's cloud credential is
//                                   the account password
//   "Network/connectivityTestUrl"   ConnectivityTestUrlDefault
//   "Files/keyText"                 FileKeyTextDefault: the key text of the
//                                   case, contact and backup files; the same
//                                   on every installation that exchanges them
//
// The local host ("127.0.0.1"), schema ("orvel_tane") and account
// ("OrvelTane") are fixed.
namespace DbSettings {

inline const QString LocalHost = QStringLiteral("127.0.0.1");
inline const QString LocalSchema = QStringLiteral("orvel_tane");
inline const QString LocalUser = QStringLiteral("OrvelTane");
constexpr int LocalPortDefault = 30569;
inline const QString LocalPasswordDefault = QStringLiteral("OrvTn-local-30569");

inline const QString CloudHostProductionDefault = QStringLiteral("cloud-db.norva.example");
inline const QString CloudHostOtherDefault = QStringLiteral("cloud-db-test.norva.example");
constexpr int CloudPortDefault = 3306;
inline const QString CloudSchemaDefault = QStringLiteral("orvel_tane");
inline const QString ConnectivityTestUrlDefault = QStringLiteral("http://www.google.com/");
inline const QString FileKeyTextDefault = QStringLiteral("NrvK5");

inline const QString KeyLocalPort = QStringLiteral("Database/localPort");
inline const QString KeyLocalPassword = QStringLiteral("Database/localPassword");
inline const QString KeyCloudHostProduction = QStringLiteral("Database/cloudHostProduction");
inline const QString KeyCloudHostOther = QStringLiteral("Database/cloudHostOther");
inline const QString KeyCloudPort = QStringLiteral("Database/cloudPort");
inline const QString KeyCloudSchema = QStringLiteral("Database/cloudSchema");
inline const QString KeyCloudUser = QStringLiteral("Database/cloudUser");
inline const QString KeyCloudPassword = QStringLiteral("Database/cloudPassword");
inline const QString KeyConnectivityTestUrl = QStringLiteral("Network/connectivityTestUrl");
inline const QString KeyFileKeyText = QStringLiteral("Files/keyText");

inline const char* const EnvLocalPort = "KV_LOCAL_DB_PORT";

int localPort();
QString localPassword();

// The production address for the production build label, the other one otherwise.
QString cloudHost(const QString& buildLabel);
int cloudPort();
QString cloudSchema();
// The account name of the cloud connection for this company login.
QString cloudUser(const QString& login);
// The cloud account password for this company credential.
QString cloudPassword(const QString& credential);

QUrl connectivityTestUrl();

// The key text the database server encrypts and decrypts the files with.
QString fileKeyText();

} // namespace DbSettings
