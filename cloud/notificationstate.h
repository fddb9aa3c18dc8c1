#pragma once

#include "cloud/cloudrecords.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

// What a user did with the maker's notifications on this computer: the ids
// dismissed for good and when the list was last opened, kept in
// <dbPath>/Notifications/<user's cloud id>.ini.
class NotificationStateFile
{
public:
    NotificationStateFile(const QString& dbPath, uint idCloudUser);

    QString path() const { return m_path; }

    // Ids dismissed for good, in the order of dismissal.
    QList<int> dismissed() const;
    // Adds id to the dismissed list; false when the file could not be written.
    bool dismiss(int idNotification);
    // When the list was last opened; invalid until the first opening.
    QDateTime lastSeen() const;
    void setLastSeen(const QDateTime& utc);

    // How many notifications are new for a user who last opened the list at
    // lastSeen (all of them when invalid); dismissed ones count too.
    static int countNew(const QList<NotificationEntry>& entries, const QDateTime& lastSeen);
    // The notifications to pop up, in order: those not dismissed.
    static QList<NotificationEntry> pending(const QList<NotificationEntry>& entries, const QList<int>& dismissed);

private:
    QString m_path;
};

namespace NotificationKind
{
// The pop-up title, action button, list icon and list title of a type
// ("webinar", "update", anything else), as source texts.
QString title(const QString& type);
QString actionText(const QString& type);
QString listIcon(const QString& type);
} // namespace NotificationKind

namespace HelpPages
{
// Addresses read from the cloud are opened only when they are http or https
// with a host.
bool isOpenable(const QUrl& url);
// The maker's pages (the site is a setting); suffix from the interface language.
QUrl faq(const QString& languageSuffix);
QUrl tutorials(const QString& languageSuffix);
QUrl productPage();
} // namespace HelpPages

namespace HelpBadges
{
// The help picture with the count of new notifications in a red disc of
// 30 x 30 at the top-left corner ("9+" above 8); unchanged for 0 or less.
QImage withCount(QImage help, int count);
// A picture with a count in a red disc of diameter x diameter at its top-left
// corner, white text of pointSize points ("9+" above 8); unchanged for 0 or
// less. The help and the refresh buttons' badges.
QImage withCountDisc(QImage picture, int count, int diameter, int pointSize);
// The help picture with the red 15 x 15 dot at (55, 5) of an available update.
QImage withUpdateDot(QImage help);
} // namespace HelpBadges
