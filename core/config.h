#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// Every application setting the program reads, with its default, in one table.
// Values live in QSettings "Norva" / "KELVORANTE"; an absent key reads as its
// default. Peer addresses and built-in credentials are settings so that tests
// point them at loopback and an installation can change them.
namespace KvConfig
{

enum class Key {
    // Written by the start-up.
    Version,
    DateInstall,
    InstallPath,
    // Folder of the order and archive PDFs.
    ArchivePath,
    // The maker's web address printed in the footer of the order documents.
    MakerWebAddress,
    // The maker's web site: help pages and the product page.
    WebSiteUrl,

    // Local and cloud databases.
    LocalPort,
    LocalPassword,
    CloudHostProduction,
    CloudHostOther,
    CloudPort,
    CloudSchema,
    CloudUser,
    CloudPassword,
    ConnectivityTestUrl,
    FileKeyText,

    // Folder holding the shade-guide folders "shade_data" and "shade_data_old";
    // empty: the program's own folder.
    ShadeGuideBaseDir,

    // Object store.
    CloudStorageBaseUrl,
    CloudStorageKeyFile,
    CloudStorageKeyPassword,
    CloudStorageServiceAccount,

    // Mail: an extra CA file to trust besides the system's, and a port that
    // replaces the one the account's security choice selects (unset: 587 or 465).
    SmtpCaFile,
    SmtpPort,
    // The program's own account for the new-case notification mails.
    NotificationMailAddress,
    NotificationMailPassword,
    NotificationMailServer,

    // Maps web services (address of the web services and their key), and the
    // map page: the address of the maps script, the page's own key, the point
    // the page opens on and the position used for a company without one
    // ("latitude,longitude" in degrees).
    MapsBaseUrl,
    MapsApiKey,
    MapsScriptUrl,
    MapsPageKey,
    MapsStartPoint,
    MapsDefaultPosition,

    // Camera over Wi-Fi and the mobile app.
    WifiBroadcastAddress,
    WifiCommandPort,
    WifiReplyPort,
    WifiDataPort,
    MobileAppPort,

    // The cloud sends of cases that began publishing and whose landing is not
    // known yet, "company:case" pairs separated by commas (store/sendmarks.h).
    SendsUnderWay,

    KeyCount
};

// The key's text in the settings store ("Database/localPort", "Version", ...).
QString name(Key key);
QVariant defaultValue(Key key);

// The stored value, or the default when the key is absent or empty.
QVariant get(Key key);
QString getString(Key key);
// A number in [minimum, maximum]; anything else reads as the default.
int getInt(Key key, int minimum = 1, int maximum = 65535);

void set(Key key, const QVariant& value);
void remove(Key key);

// The settings' file. It holds secrets (the mail account's password, the
// local account's): it and its folder are the account's alone.
QString settingsFilePath();
// Makes the settings' file owner-only (created empty so when missing, so
// that its first write keeps that mode) and its folder 0700. Every write of
// KvConfig calls it first; the start calls it before anything writes the
// settings. True when the file is then owner-only.
bool makeSettingsPrivate();
// The settings store, made private first: the one way to the settings for
// what reads or writes several keys at once.
std::unique_ptr<QSettings> openSettings();

} // namespace KvConfig
