/*
 * Pure rules over strings that decide what the settings forms may store, show or refuse; they
 * touch no widget and keep nothing between calls except compiled patterns. A refusal travels in
 * one of two ways: marketUrl reports it through its ok flag, while the functions that return a
 * refusal text leave it empty when nothing stands in the way. The firmware functions form a chain:
 * the raw reply is cut to a version, the version decides on a name, and both become the displayed
 * text.
 */
#include "settings/settingsrules.h"

#include "core/requiredtext.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace SettingsRules
{

QString companyKind(const QString& login)
{
    return isLaboratory(login) ? QStringLiteral("1") : QStringLiteral("0");
}

bool isLaboratory(const QString& login)
{
    return login.startsWith(QLatin1Char('1'));
}

QString limitDescription(const QString& text)
{
    return text.left(DescriptionLimit);
}

QString marketUrl(const QString& typed, const QString& scheme, bool* ok)
{
    *ok = false;
    if (scheme != QLatin1String("http://") && scheme != QLatin1String("https://"))
        return QString();
    if (typed.isEmpty()) {
        *ok = true;
        return scheme;
    }
    const bool hasScheme = typed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || typed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (typed.compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0
        || typed.compare(QLatin1String("https://"), Qt::CaseInsensitive) == 0) {
        *ok = true;
        return typed;
    }
    if (!hasScheme) {
        // "javascript:", "file:", "mailto:" ...: a scheme of its own. A colon
        // followed by a digit is a port ("www.x.fr:8080").
        static const QRegularExpression ownScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:(?![0-9])"));
        if (ownScheme.match(typed).hasMatch() || typed.contains(QLatin1String("://")))
            return QString();
    }
    const QString candidate = hasScheme ? typed : scheme + typed;
    if (candidate.contains(QRegularExpression(QStringLiteral("\\s"))))
        return QString();
    const QUrl url(candidate, QUrl::StrictMode);
    const QString urlScheme = url.scheme().toLower();
    if (!url.isValid() || (urlScheme != QLatin1String("http") && urlScheme != QLatin1String("https"))
        || url.host().isEmpty() || !url.userInfo().isEmpty())
        return QString();
    *ok = true;
    return candidate;
}

QString marketUrlWithoutScheme(const QString& stored)
{
    QString shown = stored;
    shown.remove(QStringLiteral("https://"));
    shown.remove(QStringLiteral("http://"));
    return shown;
}

QString marketUrlScheme(const QString& stored)
{
    if (stored.startsWith(QLatin1String("https://")))
        return QStringLiteral("https://");
    if (stored.startsWith(QLatin1String("http://")))
        return QStringLiteral("http://");
    return QString();
}

QString firmwareVersion(const QString& reply)
{
    // Without a NUL, indexOf gives -1 and left(-1) returns the whole reply.
    QString version = reply.left(reply.indexOf(QChar(0)));
    while (!version.isEmpty() && version.back().isSpace())
        version.chop(1);
    return version;
}

bool firmwareHasName(const QString& version)
{
    // "V1_2018_02" leaves "_2018_02", read as 2018 and 2, hence false; any month of 2019 passes. A
    // piece that is not a number reads as 0.
    const QStringList pieces = version.right(8).split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (pieces.size() < 2)
        return false;
    const int year = pieces.at(pieces.size() - 2).toInt();
    const int month = pieces.at(pieces.size() - 1).toInt();
    return year > 2018 || (year == 2018 && month >= 3);
}

QString firmwareText(const QString& version, const QString& deviceName, bool readOk, uchar screenByte)
{
    if (!readOk || version.isEmpty() || screenByte != 0)
        return QString();
    const QString suffix = firmwareHasName(version) ? QStringLiteral(" - ") + deviceName : QString();
    return QCoreApplication::translate("ParametresDialog", "Version logiciel machine : ") + version + suffix;
}

bool isMailAddress(const QString& text)
{
    static const QRegularExpression format(
        QRegularExpression::anchoredPattern(QStringLiteral("\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,10}\\b")),
        QRegularExpression::CaseInsensitiveOption);
    return format.match(text).hasMatch();
}

QString mailServerFor(const QString& address, const QString& typedServer)
{
    if (!typedServer.isEmpty())
        return typedServer;
    const QString domain = address.section(QLatin1Char('@'), 1);
    if (!address.contains(QLatin1Char('@')) || domain.isEmpty())
        return QString();
    return QStringLiteral("smtp.") + domain;
}

QString blankNamesRefusal(const QString& nom, const QString& prenom, const QString& companyName)
{
    // The blanks are collected before anything is returned, so one message can list all of them,
    // as in "Nom, Nom société".
    QStringList blank;
    if (!isFilledIn(nom))
        blank << QCoreApplication::translate("ParametresDialog", "Nom");
    if (!isFilledIn(prenom))
        blank << QCoreApplication::translate("ParametresDialog", "Prénom");
    if (!isFilledIn(companyName))
        blank << QCoreApplication::translate("ParametresDialog", "Nom société");
    if (blank.isEmpty())
        return QString();
    return QCoreApplication::translate("ParametresDialog", "Veuillez renseigner les champs obligatoires : %1.")
        .arg(blank.join(QStringLiteral(", ")));
}

QString restoreVersionRefusal(const QString& cloudVersion, const QString& softwareVersion)
{
    // A text that is not a number reads as 0, so a missing cloud version does not block the
    // restore; equal versions pass too.
    const float cloud = cloudVersion.toFloat();
    if (!(cloud > softwareVersion.toFloat()))
        return QString();
    // Six significant digits hide the float's rounding: 3.2 would otherwise show as 3.2000000477.
    return QCoreApplication::translate("FirstOpen",
        "Restauration impossible. La version de la société sur le cloud (%1) est supérieure à celle de ce "
        "logiciel (%2). Veuillez installer la dernière version du logiciel.")
        .arg(QString::number(double(cloud), 'g', 6), softwareVersion);
}

} // namespace SettingsRules
