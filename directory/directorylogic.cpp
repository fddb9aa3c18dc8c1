/*
 * Formats contacts and laboratories as text, checks typed names and web addresses, and moves a
 * company's address between its record and the address dialog's data. The functions keep no state
 * between calls. A laboratory search result passes through rows(), whose maps the other finder
 * functions read by column name. For a company, a snapshot taken before apply() lets restore()
 * undo the change, and apply() has position() check the data before it writes anything.
 */
#include "directory/directorylogic.h"

#include "core/requiredtext.h"
#include "store/societe.h"

#include <QCoreApplication>

#include <cmath>

namespace ContactEntry
{

// Empty parts still take up their line, so each remaining part stays at its usual place in the
// entry.
QString displayText(const ContactRecord& c)
{
    QString text = QStringLiteral("\n") + c.contactName + QStringLiteral("\n") + QStringLiteral("   ")
        + c.contactCplName + QStringLiteral("\n   ") + c.adresse + QStringLiteral("\n   ") + c.contactZip.toLower()
        + QLatin1Char(' ') + c.contactCity.toLower() + QStringLiteral("\n   ") + c.contactPhone.toLower()
        + QStringLiteral("\n   ") + c.email;
    if (!c.email.isEmpty())
        text += QLatin1Char('\n');
    return text;
}

// "12;7;Labo" gives idCloud 12, idContact 7 and the name "Labo". Missing fields read as empty and
// an id that is not a number becomes 0, so malformed text yields a Choice with zero ids and not an
// error.
Choice parse(const QString& colString)
{
    const QStringList fields = colString.split(QLatin1Char(';'));
    Choice choice;
    choice.idCloud = fields.value(0).toUInt();
    choice.idContact = fields.value(1).toUInt();
    choice.name = fields.value(2);
    return choice;
}

// The message is looked up by the context "Contacts" and its exact source text; changing either
// detaches it from its translations.
QString formRefusal(const ContactRecord& typed)
{
    if (!isFilledIn(typed.contactName))
        return QCoreApplication::translate("Contacts", "Le champ \"nom\" est obligatoire.");
    return QString();
}

} // namespace ContactEntry

namespace LaboratoryFinder
{

QString searchText(const QString& typed)
{
    return typed.left(MaxFilterLength);
}

// Turns columns into rows. The idSocieteCloud column sets the number of rows: with ids 4 and 9 but
// a single nom, the second row holds an invalid QVariant for nom. Without an id column the list is
// empty.
QList<marketRow> rows(const LaboratoryColumns& result)
{
    QList<marketRow> list;
    const int n = result.value(QStringLiteral("idSocieteCloud")).size();
    for (int i = 0; i < n; ++i) {
        marketRow row;
        for (auto it = result.constBegin(); it != result.constEnd(); ++it)
            row.insert(it.key(), it.value().value(i));
        list << row;
    }
    return list;
}

// A stored lat of 48500000 becomes 48.5. x is the latitude and y the longitude, the order
// MapScripts expects. A missing column counts as 0.
QPointF position(const marketRow& row)
{
    const float lat = float(row.value(QStringLiteral("lat")).toLongLong()) / 1000000.0f;
    const float lon = float(row.value(QStringLiteral("lon")).toLongLong()) / 1000000.0f;
    return QPointF(lat, lon);
}

QString addressText(const marketRow& row)
{
    return row.value(QStringLiteral("adresse")).toString() + QLatin1Char(' ')
        + row.value(QStringLiteral("code_postal")).toString() + QLatin1Char(' ')
        + row.value(QStringLiteral("ville")).toString();
}

QString entryText(const marketRow& row)
{
    return row.value(QStringLiteral("nom")).toString() + QLatin1Char('\n')
        + row.value(QStringLiteral("complement_nom")).toString() + QLatin1Char('\n')
        + row.value(QStringLiteral("adresse")).toString() + QLatin1Char('\n')
        + row.value(QStringLiteral("code_postal")).toString() + QLatin1Char(' ')
        + row.value(QStringLiteral("ville")).toString();
}

// Blanks around the address are tolerated, but strict parsing rejects malformed ones. Text without
// a scheme is refused as well, as are file and script addresses, because only the two web schemes
// pass.
bool isShowableWebPage(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString logoPage(const QUrl& storageBase)
{
    // A query or fragment would end up in front of the path appended below, and trailing slashes
    // would double the separator, so both are removed first.
    QString root = storageBase.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const QString source = root + QStringLiteral("/download_software/LOGO_KELVORANTE_BLANC-TRANS.png");
    return QStringLiteral("<img src=\"") + source.toHtmlEscaped()
        + QStringLiteral("\" style=\"display:block; margin-left:auto; margin-right:auto; height:90%; "
                         "vertical-align:middle\">");
}

} // namespace LaboratoryFinder

namespace CompanyAddress
{

Prefill prefill(const societe& company)
{
    Prefill p;
    if (company.rawAdresseData.isEmpty())
        return p;
    p.hasAddress = true;
    // The kind of address is recognised by searching the stored raw result for these type names.
    // That is why rawAdresseData must keep the reply's text and not just its values.
    p.streetAddress = company.rawAdresseData.contains(QLatin1String("route"))
        || company.rawAdresseData.contains(QLatin1String("street_address"));
    if (p.streetAddress) {
        p.paysPlaceholder = company.pays;
        p.ruePlaceholder = company.adresse + QStringLiteral(", ") + company.ville;
        p.markerText = company.adresse;
    } else {
        // Without a street only the marker is given, as town and country; both placeholders stay
        // empty.
        p.markerText = company.ville + QLatin1Char(' ') + company.pays;
    }
    return p;
}

bool position(const AdresseData& data, double* lat, double* lon, QString* why)
{
    // Checked first because at() requires an existing index.
    if (data.size() != AdresseField::Count) {
        *why = QStringLiteral("the address has %1 items instead of 8").arg(data.size());
        return false;
    }
    bool okLat = false;
    bool okLon = false;
    *lat = data.at(AdresseField::Lat).trimmed().toDouble(&okLat);
    *lon = data.at(AdresseField::Lon).trimmed().toDouble(&okLon);
    if (!okLat || !okLon || !std::isfinite(*lat) || !std::isfinite(*lon)) {
        *why = QStringLiteral("latitude \"%1\" or longitude \"%2\" is not a number")
                   .arg(data.at(AdresseField::Lat), data.at(AdresseField::Lon));
        return false;
    }
    return true;
}

// The position goes into locals and is checked before the first assignment, which keeps a refused
// address from leaving the record half changed.
bool apply(societe& company, const AdresseData& data, QString* why)
{
    double lat = 0;
    double lon = 0;
    if (!position(data, &lat, &lon, why))
        return false;
    company.rawAdresseData = data.at(AdresseField::RawData);
    company.pays = data.at(AdresseField::Pays);
    company.ville = data.at(AdresseField::Ville);
    company.code_postal = data.at(AdresseField::CodePostal);
    company.adresse = data.at(AdresseField::Adresse);
    company.lat = lat;
    company.lon = lon;
    company.idPlace = data.at(AdresseField::IdPlace);
    return true;
}

// Covers the same eight members that apply() writes. An address member added there must also be
// added to Snapshot, here and in restore(), or undoing would leave it changed.
Snapshot snapshot(const societe& c)
{
    Snapshot s;
    s.rawAdresseData = c.rawAdresseData;
    s.pays = c.pays;
    s.ville = c.ville;
    s.code_postal = c.code_postal;
    s.adresse = c.adresse;
    s.idPlace = c.idPlace;
    s.lat = c.lat;
    s.lon = c.lon;
    return s;
}

void restore(societe& c, const Snapshot& s)
{
    c.rawAdresseData = s.rawAdresseData;
    c.pays = s.pays;
    c.ville = s.ville;
    c.code_postal = s.code_postal;
    c.adresse = s.adresse;
    c.idPlace = s.idPlace;
    c.lat = s.lat;
    c.lon = s.lon;
}

} // namespace CompanyAddress
