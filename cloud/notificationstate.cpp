/*
 * Keeps one user's notification state in an ini file, and supplies the texts, icons, web addresses
 * and badge drawings that go with notifications and help. The state methods open the file anew on
 * each call and hold only its path, so a read follows what earlier calls wrote. countNew() and
 * pending() touch no file: the caller passes them what lastSeen() and dismissed() returned. The
 * remaining functions keep no state either; the badge functions paint on their own copy of the
 * picture.
 */
#include "cloud/notificationstate.h"

#include "core/config.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QPainter>
#include <QSettings>

namespace
{
// These names are the format of the files already on disk: renaming one makes the saved state look
// empty.
const QString DismissedKey = QStringLiteral("notifications");
const QString LastSeenKey = QStringLiteral("lastSeenNotification");
} // namespace

NotificationStateFile::NotificationStateFile(const QString& dbPath, uint idCloudUser)
{
    const QString folder = QDir(dbPath).filePath(QStringLiteral("Notifications"));
    // QSettings is given a path inside this folder, so the folder is made first, with its missing
    // parents. The user's id in the file name keeps users who share a computer apart.
    QDir().mkpath(folder);
    m_path = QDir(folder).filePath(QString::number(idCloudUser) + QStringLiteral(".ini"));
}

QList<int> NotificationStateFile::dismissed() const
{
    QSettings ini(m_path, QSettings::IniFormat);
    QList<int> ids;
    for (const QVariant& v : ini.value(DismissedKey).toList())
        ids.append(v.toInt());
    return ids;
}

bool NotificationStateFile::dismiss(int idNotification)
{
    QSettings ini(m_path, QSettings::IniFormat);
    QVariantList ids = ini.value(DismissedKey).toList();
    // No check for an id already present: dismissing it twice lists it twice, which pending() does
    // not notice since it only asks whether the list contains it.
    ids.append(idNotification);
    ini.setValue(DismissedKey, ids);
    // setValue() changes only memory. The sync writes the file, so the status has to be read after
    // it to tell of a failed write.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QDateTime NotificationStateFile::lastSeen() const
{
    QSettings ini(m_path, QSettings::IniFormat);
    QDateTime seen = ini.value(LastSeenKey).toDateTime();
    // Relabels the stored clock time as UTC without shifting it, so 10:00 stays 10:00; this holds
    // because setLastSeen() converts to UTC before storing. An invalid value is passed on as the
    // sign of a list never opened.
    if (seen.isValid())
        seen.setTimeSpec(Qt::UTC);
    return seen;
}

void NotificationStateFile::setLastSeen(const QDateTime& utc)
{
    QSettings ini(m_path, QSettings::IniFormat);
    // Written out when ini goes out of scope; unlike dismiss(), a failure is not reported.
    ini.setValue(LastSeenKey, utc.toUTC());
}

int NotificationStateFile::countNew(const QList<NotificationEntry>& entries, const QDateTime& lastSeen)
{
    int count = 0;
    // An entry created at the very moment of lastSeen is not new. With lastSeen at 10:00, entries
    // of 9:00, 10:00 and 11:00 count 1; with an invalid lastSeen they count 3.
    for (const NotificationEntry& e : entries)
        if (!lastSeen.isValid() || lastSeen < e.creationDate)
            ++count;
    return count;
}

QList<NotificationEntry> NotificationStateFile::pending(
    const QList<NotificationEntry>& entries, const QList<int>& dismissed)
{
    QList<NotificationEntry> out;
    for (const NotificationEntry& e : entries)
        if (!dismissed.contains(e.idNotification))
            out.append(e);
    return out;
}

QString NotificationKind::title(const QString& type)
{
    // The comparison is case-sensitive, and a type not known here falls through to the general
    // text. A new type needs its branch in actionText() and listIcon() as well.
    if (type == QLatin1String("webinar"))
        return QCoreApplication::translate("Orvel_Tane", "Webinaire");
    if (type == QLatin1String("update"))
        return QCoreApplication::translate("Orvel_Tane", "Mise à jour");
    return QCoreApplication::translate("Orvel_Tane", "Information");
}

QString NotificationKind::actionText(const QString& type)
{
    if (type == QLatin1String("webinar"))
        return QCoreApplication::translate("Orvel_Tane", "M'inscrire");
    if (type == QLatin1String("update"))
        return QCoreApplication::translate("Orvel_Tane", "Installer maintenant");
    return QCoreApplication::translate("Orvel_Tane", "En savoir plus");
}

QString NotificationKind::listIcon(const QString& type)
{
    if (type == QLatin1String("webinar"))
        return QStringLiteral(":/Icon/icon/notif_webinar.png");
    if (type == QLatin1String("update"))
        return QStringLiteral(":/Icon/icon/notif_update.png");
    return QStringLiteral(":/Icon/icon/notif_info.png");
}

bool HelpPages::isOpenable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The host check also turns away addresses that have the right scheme but name no site, and
    // the scheme check stops local ones such as file:.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

namespace
{
QUrl page(const QString& path)
{
    QString site = KvConfig::get(KvConfig::Key::WebSiteUrl).toString();
    // The paths passed in begin with a slash, so those ending the setting go first, however many
    // there are; otherwise the address would hold a double slash.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return QUrl(site + path);
}
} // namespace

QUrl HelpPages::faq(const QString& languageSuffix)
{
    return page(QStringLiteral("/faq/") + languageSuffix);
}

QUrl HelpPages::tutorials(const QString& languageSuffix)
{
    return page(QStringLiteral("/tutoriels/") + languageSuffix);
}

QUrl HelpPages::productPage()
{
    return page(QStringLiteral("/le-logiciel-kelvorante-2/"));
}

QImage HelpBadges::withCount(QImage help, int count)
{
    return withCountDisc(std::move(help), count, 30, 20);
}

QImage HelpBadges::withCountDisc(QImage picture, int count, int diameter, int pointSize)
{
    // Returns before a painter is opened, so a count of 0 or less leaves the picture untouched.
    if (count <= 0)
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::red);
    // The outline takes the pen's colour, hence red here; the pen turns white only after the disc,
    // for the digits.
    painter.setPen(Qt::red);
    const QRect square(0, 0, diameter, diameter);
    painter.drawEllipse(square);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(pointSize);
    painter.setFont(font);
    // The text stays at two characters at most to fit the disc: 8 shows "8", 9 and 120 both show
    // "9+".
    painter.drawText(square, Qt::AlignCenter, count > 8 ? QStringLiteral("9+") : QString::number(count));
    return picture;
}

QImage HelpBadges::withUpdateDot(QImage help)
{
    QPainter painter(&help);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::red);
    painter.setPen(Qt::red);
    // The place is fixed in pixels and does not scale: the dot reaches to about x = 70 and y = 20,
    // so a smaller picture would cut it off.
    painter.drawEllipse(QRect(55, 5, 15, 15));
    return help;
}
