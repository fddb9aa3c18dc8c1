/*
 * Reads and writes the application settings through one table that gives each key its stored name
 * and its default. getString and getInt build on get, which falls back to the table; set and
 * remove make the file private before they touch it. Each call opens its own QSettings on the same
 * organisation and application names, so no store object is shared between calls.
 */
#include "core/config.h"

#include "core/privatefiles.h"

#include <QFileInfo>
#include <QSettings>

#include <array>

namespace KvConfig
{

namespace
{
struct Entry {
    Key key;
    // Renaming an entry makes values already saved under the old name read as the default.
    const char* name;
    QVariant def;
};

// The rows must stand in the order of Key, because entry uses the key's number as the index. A new
// key needs its row at the same position as in the enum, or the keys after it would get a
// neighbour's name and default.
const std::array<Entry, static_cast<size_t>(Key::KeyCount)>& table()
{
    static const std::array<Entry, static_cast<size_t>(Key::KeyCount)> entries { {
        { Key::Version, "Version", QVariant() },
        { Key::DateInstall, "DateInstall", QVariant() },
        { Key::InstallPath, "InstallPath", QVariant() },
        { Key::ArchivePath, "archivePath", QVariant() },
        { Key::MakerWebAddress, "Documents/makerWebAddress", QStringLiteral("www.norva.example") },
        { Key::WebSiteUrl, "Help/webSiteUrl", QStringLiteral("https://www.norva.example") },

        { Key::LocalPort, "Database/localPort", 30569 },
        { Key::LocalPassword, "Database/localPassword", QVariant() },
        { Key::CloudHostProduction, "Database/cloudHostProduction", QStringLiteral("cloud-db.norva.example") },
        { Key::CloudHostOther, "Database/cloudHostOther", QStringLiteral("cloud-db-test.norva.example") },
        { Key::CloudPort, "Database/cloudPort", 3306 },
        { Key::CloudSchema, "Database/cloudSchema", QStringLiteral("orvel_tane") },
        { Key::CloudUser, "Database/cloudUser", QVariant() },
        { Key::CloudPassword, "Database/cloudPassword", QVariant() },
        { Key::ConnectivityTestUrl, "Network/connectivityTestUrl", QStringLiteral("http://www.google.com/") },
        { Key::FileKeyText, "Files/keyText", QStringLiteral("NrvK5") },
        { Key::ShadeGuideBaseDir, "Analysis/shadeGuideBaseDir", QVariant() },

        { Key::CloudStorageBaseUrl, "cloudStorage/baseUrl", QStringLiteral("https://storage.googleapis.com") },
        { Key::CloudStorageKeyFile, "cloudStorage/keyFile", QStringLiteral("certificate/certif.p12") },
        { Key::CloudStorageKeyPassword, "cloudStorage/keyPassword", QStringLiteral("notasecret") },
        { Key::CloudStorageServiceAccount, "cloudStorage/serviceAccount",
            QStringLiteral("kelvorante-storage@norva-cloud.iam.gserviceaccount.com") },

        { Key::SmtpCaFile, "Mail/caFile", QVariant() },
        { Key::SmtpPort, "Mail/port", QVariant() },
        { Key::NotificationMailAddress, "Mail/notificationAddress", QVariant() },
        { Key::NotificationMailPassword, "Mail/notificationPassword", QVariant() },
        { Key::NotificationMailServer, "Mail/notificationServer", QVariant() },

        { Key::MapsBaseUrl, "Maps/baseUrl", QStringLiteral("https://maps.googleapis.com") },
        { Key::MapsApiKey, "Maps/apiKey", QVariant() },
        { Key::MapsScriptUrl, "Maps/scriptUrl", QStringLiteral("https://maps.googleapis.com/maps/api/js") },
        { Key::MapsPageKey, "Maps/pageKey", QVariant() },
        { Key::MapsStartPoint, "Maps/startPoint", QStringLiteral("46.603354,1.888334") },
        { Key::MapsDefaultPosition, "Maps/defaultPosition", QStringLiteral("46.603354,1.888334") },

        { Key::WifiBroadcastAddress, "Wifi/broadcastAddress", QVariant() },
        { Key::WifiCommandPort, "Wifi/commandPort", 65000 },
        { Key::WifiReplyPort, "Wifi/replyPort", 65001 },
        { Key::WifiDataPort, "Wifi/dataPort", 65002 },
        { Key::MobileAppPort, "MobileApp/port", 7777 },

        { Key::SendsUnderWay, "Cloud/sendsUnderWay", QVariant() },
    } };
    return entries;
}

const Entry& entry(Key key)
{
    const auto& t = table();
    const auto i = static_cast<size_t>(key);
    // Q_ASSERT is normally compiled out of release builds, so a misplaced row is caught in debug
    // builds only.
    Q_ASSERT(i < t.size() && t[i].key == key);
    return t[i];
}

// These two names must match those in openSettings, or the two ways would reach different stores.
#define KV_SETTINGS(var) QSettings var(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"))
} // namespace

QString name(Key key)
{
    return QString::fromLatin1(entry(key).name);
}

QVariant defaultValue(Key key)
{
    return entry(key).def;
}

QVariant get(Key key)
{
    KV_SETTINGS(s);
    const QVariant v = s.value(name(key));
    // An empty stored text counts as absent, so for readers storing one has the same effect as
    // removing the key.
    if (!v.isValid() || v.toString().isEmpty())
        return defaultValue(key);
    return v;
}

QString getString(Key key)
{
    return get(key).toString();
}

int getInt(Key key, int minimum, int maximum)
{
    bool ok = false;
    const int v = get(key).toInt(&ok);
    if (ok && v >= minimum && v <= maximum)
        return v;
    // The default is not held against the range. CloudPort stored as 70000 gives 3306, while
    // SmtpPort, which has no default, gives 0 when unset although the minimum is 1.
    return defaultValue(key).toInt();
}

void set(Key key, const QVariant& value)
{
    // Has to come before the write: QSettings saves the change on its own, at the latest when s
    // goes out of scope.
    makeSettingsPrivate();
    KV_SETTINGS(s);
    s.setValue(name(key), value);
}

void remove(Key key)
{
    makeSettingsPrivate();
    KV_SETTINGS(s);
    s.remove(name(key));
}

QString settingsFilePath()
{
    // Opens the store directly. openSettings calls makeSettingsPrivate, which calls this function,
    // so using it here would recurse without end.
    KV_SETTINGS(s);
    return s.fileName();
}

std::unique_ptr<QSettings> openSettings()
{
    makeSettingsPrivate();
    // The caller owns the store, and changes still pending are saved when it is destroyed.
    return std::make_unique<QSettings>(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
}

bool makeSettingsPrivate()
{
    const QString file = settingsFilePath();
    // The folder first: what a write places beside the file (its lock, the
    // new file before it replaces the old) is in it.
    const QString folder = QFileInfo(file).absolutePath();
    // A folder that does not exist yet is skipped; the result reports on the file alone.
    if (QFileInfo(folder).isDir())
        kvMakeOwnerOnly(folder);
    return kvKeepSecretFile(file);
}

} // namespace KvConfig
