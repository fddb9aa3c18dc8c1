#pragma once

#include <QString>

// The rules of the settings dialog and the first-run setup, without widgets.
namespace SettingsRules
{

// Longest company description kept (the first-run form's limit, also the
// settings dialog's).
constexpr int DescriptionLimit = 1999;
// Test mail connection time-out.
constexpr int MailTimeoutMs = 30000;

// Company kind from its login: "1" a laboratory (login beginning with "1"),
// "0" a practice (anything else).
QString companyKind(const QString& login);
bool isLaboratory(const QString& login);

// The description as stored: at most DescriptionLimit characters.
QString limitDescription(const QString& text);

// The company web page as stored. A text that begins with "http://" or
// "https://" is kept, any other gets scheme in front; an empty text gives the
// scheme alone. The result must be an http or https address with a host (or
// the scheme alone); anything else (another scheme such as "javascript:" or
// "file:", a scheme hidden later in the text, blanks, no host) is refused:
// *ok false and an empty result. Other practices' finders load this page.
QString marketUrl(const QString& typed, const QString& scheme, bool* ok);
// The web page shown in the form: every "https://", then every "http://" removed.
QString marketUrlWithoutScheme(const QString& stored);
// The scheme a stored page begins with ("https://" or "http://"), empty for none.
QString marketUrlScheme(const QString& stored);

// The firmware version as the camera's fixed-length reply holds it, cut at its
// first NUL and without trailing blanks.
QString firmwareVersion(const QString& reply);
// Whether the camera's firmware is recent enough to have a name: the year and
// month are the last two "_"-separated pieces of the last eight characters
// (a version ending "_2018_03" reads 2018 and 3); 2018/03 and later.
bool firmwareHasName(const QString& version);
// The device tab's text: "" unless the home-screen read worked, the version
// is known and the screen byte is 0.
QString firmwareText(const QString& version, const QString& deviceName, bool readOk, uchar screenByte);

// The mail address format, matched against the whole text, case-insensitive.
bool isMailAddress(const QString& text);
// The mail server to use: the typed one, else "smtp." + the address's domain;
// empty when neither can be had.
QString mailServerFor(const QString& address, const QString& typedServer);

// The settings dialog's required names: the user's name and first name, and
// the company's name (also the name the phones see). The refusal that names
// those left blank (isFilledIn), empty when all three are filled in.
QString blankNamesRefusal(const QString& nom, const QString& prenom, const QString& companyName);

// The version gate of a restore: an empty text when the cloud company's
// version is not above the running one, else the refusal text with both.
QString restoreVersionRefusal(const QString& cloudVersion, const QString& softwareVersion);

} // namespace SettingsRules
