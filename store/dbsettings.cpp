/*
 * Resolves how the local and cloud databases are reached. Values are read from KvConfig at each
 * call and not kept here, except the socket path, which one process-wide override under a mutex
 * can replace. A socket path passes through socketPathProblem before it becomes connect options.
 * The local password is made by newLocalPassword, protected and written by storeLocalPassword, and
 * opened again by localPassword.
 */
#include "store/dbsettings.h"

#include "core/constants.h"
#include "core/logtext.h"
#include "store/secretstore.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/rand.h>

#include <sys/un.h>

namespace DbSettings
{

namespace
{
using KvConfig::Key;

// The setting, or fallback when it is absent or empty.
QString stringOr(Key key, const QString& fallback)
{
    const QString v = KvConfig::getString(key);
    return v.isEmpty() ? fallback : v;
}
} // namespace

namespace
{
QMutex socketMutex;
QString socketInUse;
} // namespace

int localPort()
{
    bool ok = false;
    const int env = qEnvironmentVariableIntValue(EnvLocalPort, &ok);
    // Only 1 to 65535 counts as a port: "0", "70000" or text that is no number falls through to
    // the setting.
    if (ok && env > 0 && env < 65536)
        return env;
    return KvConfig::getInt(Key::LocalPort);
}

QString localSocket()
{
    {
        // The lock covers only the look at the override and is released before the default path is
        // built.
        QMutexLocker lock(&socketMutex);
        if (!socketInUse.isEmpty())
            return socketInUse;
    }
    return DocumentsBaseDir() + QStringLiteral("BDD/run/mysql.sock");
}

void useLocalSocket(const QString& path)
{
    QMutexLocker lock(&socketMutex);
    socketInUse = path;
}

bool socketPathFits(const QString& path)
{
    // The length is counted in encoded bytes, not characters, and must stay below the array size
    // to leave room for the ending zero: of 108 bytes, 107 are usable.
    return !path.isEmpty() && size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

SocketPathProblem socketPathProblem(const QString& path)
{
    // This test comes first, so an empty path is reported as TooLong too.
    if (!socketPathFits(path))
        return SocketPathProblem::TooLong;
    // simplified() trims the ends and turns each run of white space into one blank, so a path with
    // two blanks in a row differs from its simplified form and is refused.
    if (path.contains(QLatin1Char(';')) || path.simplified() != path)
        return SocketPathProblem::DriverText;
    return SocketPathProblem::None;
}

QString socketConnectOptions(const QString& path, const QString& furtherOptions)
{
    switch (socketPathProblem(path)) {
    case SocketPathProblem::TooLong:
        qWarning().noquote() << "-> db : the local server's socket path is too long:"
                             << logExcerpt(path, MaxLoggedTextChars);
        // Callers must take the empty text as a refusal: without UNIX_SOCKET the client library
        // would turn to its own default socket.
        return QString();
    case SocketPathProblem::DriverText:
        qWarning().noquote() << "-> db : the local server's socket path holds \";\" or white space the driver "
                                "would change:"
                             << logExcerpt(path, MaxLoggedTextChars);
        return QString();
    case SocketPathProblem::None:
        break;
    }
    QString options = QStringLiteral("UNIX_SOCKET=") + path;
    if (!furtherOptions.isEmpty())
        options += QLatin1Char(';') + furtherOptions;
    return options;
}

QString localPassword()
{
    const QString stored = KvConfig::getString(Key::LocalPassword);
    // Text that is not in the protected form is taken as the password itself.
    if (!SecretStore::isProtectedText(stored))
        return stored;
    QString clear;
    QString error;
    if (!SecretStore::unprotectText(stored, &clear, &error))
        qWarning().noquote() << "Local database password not readable:" << error;
    return clear;
}

bool hasOwnLocalPassword()
{
    const QString stored = KvConfig::getString(Key::LocalPassword);
    QString clear;
    // Stricter than localPassword(): a plain text setting does not count, nor does a protected one
    // that opens to nothing.
    return SecretStore::isProtectedText(stored) && SecretStore::unprotectText(stored, &clear) && !clear.isEmpty();
}

QString newLocalPassword()
{
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int Length = 32;
    unsigned char bytes[Length];
    // Without random bytes the result is empty, which storeLocalPassword refuses.
    if (RAND_bytes(bytes, Length) != 1)
        return QString();
    QString password;
    // The remainder keeps the index within the 62 characters, short of the literal's ending zero:
    // byte 65 gives 3, a "D".
    for (unsigned char b : bytes)
        password += QLatin1Char(Alphabet[b % 62]);
    return password;
}

bool storeLocalPassword(const QString& password)
{
    QString text;
    QString error;
    if (password.isEmpty() || !SecretStore::protectText(password, &text, &error)) {
        qWarning().noquote() << "Local database password not protected:" << error;
        return false;
    }
    KvConfig::set(Key::LocalPassword, text);
    // Reading the setting back shows a write that did not take effect.
    return KvConfig::getString(Key::LocalPassword) == text;
}

QString cloudHost(const QString& buildLabel)
{
    if (buildLabel == QLatin1String("norva-production-01"))
        return KvConfig::getString(Key::CloudHostProduction);
    return KvConfig::getString(Key::CloudHostOther);
}

int cloudPort()
{
    return KvConfig::getInt(Key::CloudPort);
}

QString cloudSchema()
{
    return KvConfig::getString(Key::CloudSchema);
}

QString cloudUser(const QString& login)
{
    return stringOr(Key::CloudUser, login);
}

QString cloudPassword(const QString& credential)
{
    return stringOr(Key::CloudPassword, credential);
}

QUrl connectivityTestUrl()
{
    return QUrl(KvConfig::getString(Key::ConnectivityTestUrl));
}

QString fileKeyText()
{
    return KvConfig::getString(Key::FileKeyText);
}

} // namespace DbSettings
