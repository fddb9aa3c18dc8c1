#pragma once

#include <QString>
#include <QUrl>

#include "core/config.h"

// Where the databases and the connectivity test are reached. Each value is a
// KvConfig setting (core/config.h holds the keys and the built-in defaults);
// tests point them at servers on loopback.
//
//   LocalPort            the TCP port of older versions (KV_LOCAL_DB_PORT, when
//                        set, wins); still read, but no connection uses it: the
//                        local server is reached through its socket alone
//   LocalPassword        made for this installation by its first start and kept
//                        protected (store/secretstore.h); no built-in value
//   CloudHostProduction  used when BuildLabel is "norva-production-01",
//   CloudHostOther       for any other build
//   CloudUser            empty: the company login is the account
//   CloudPassword        empty: the company's cloud credential is the account password
//   FileKeyText          the key text of the case, contact and backup files;
//                        the same on every installation that exchanges them
//
// The local server is reached through the socket of the database folder
// (localSocket()), never over TCP; its schema ("orvel_tane") and account
// ("OrvelTane") are fixed.
namespace DbSettings
{

// The host of the account's TCP twin, which older folders' servers served.
inline const QString LocalHost = QStringLiteral("127.0.0.1");
// The host name under which the client library takes the socket.
inline const QString LocalSocketHost = QStringLiteral("localhost");
inline const QString LocalSchema = QStringLiteral("orvel_tane");
inline const QString LocalUser = QStringLiteral("OrvelTane");

// The keys' texts and defaults as the tests and the server launcher name them.
inline const QString KeyLocalPort = KvConfig::name(KvConfig::Key::LocalPort);
inline const QString KeyLocalPassword = KvConfig::name(KvConfig::Key::LocalPassword);
inline const QString KeyCloudHostProduction = KvConfig::name(KvConfig::Key::CloudHostProduction);
inline const QString KeyCloudHostOther = KvConfig::name(KvConfig::Key::CloudHostOther);
inline const QString KeyCloudPort = KvConfig::name(KvConfig::Key::CloudPort);
inline const QString KeyCloudSchema = KvConfig::name(KvConfig::Key::CloudSchema);
inline const QString KeyCloudUser = KvConfig::name(KvConfig::Key::CloudUser);
inline const QString KeyCloudPassword = KvConfig::name(KvConfig::Key::CloudPassword);
inline const QString KeyConnectivityTestUrl = KvConfig::name(KvConfig::Key::ConnectivityTestUrl);
inline const QString KeyFileKeyText = KvConfig::name(KvConfig::Key::FileKeyText);

inline const char* const EnvLocalPort = "KV_LOCAL_DB_PORT";

int localPort();
// The socket of the local server: DocumentsBaseDir() + "BDD/run/mysql.sock",
// or the one given to useLocalSocket().
QString localSocket();
// Points this process's local connections at another server's socket (the
// folder's own server of a window, a test server); empty goes back to the
// data folder's.
void useLocalSocket(const QString& path);
// Whether path fits a Unix socket address (108 bytes with its end): a
// longer one is cut by the client library (older versions; it then leads
// elsewhere) or refused by it.
bool socketPathFits(const QString& path);
// What keeps a socket path from reaching the client library whole through the
// driver's connect options: too long for a socket address (socketPathFits),
// or holding what the driver changes as it reads the options, which it splits
// at each ";" and whose values it simplifies (white space other than single
// blanks).
enum class SocketPathProblem { None, TooLong, DriverText };
SocketPathProblem socketPathProblem(const QString& path);
// The connect options that send the driver to the socket path:
// "UNIX_SOCKET=" + path, then the further options after a ";". Empty, with a
// warning naming the path, when socketPathProblem finds one: the only way a
// socket path goes into connect options.
QString socketConnectOptions(const QString& path, const QString& furtherOptions = QString());
// The local account password: the setting, opened when it is kept protected
// (empty, with a warning, when it cannot be opened).
QString localPassword();
// Whether the setting holds a protected password that opens under this
// account's key: one made for this installation.
bool hasOwnLocalPassword();
// A new random password for the local account (letters and digits only).
QString newLocalPassword();
// Keeps password protected in the setting; false when it cannot be protected
// or written.
bool storeLocalPassword(const QString& password);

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
