/*
 * Reads shade guides, program versions, changelogs, notifications and laboratories from the cloud
 * database, then deletes the stored objects of a case through the storage client. The queries take
 * one of two paths: cloudRows returns rows that outlive the connection, while selectToMap turns a
 * live query into lists of values by column name before the connection closes. Both answer a
 * failure with an empty result, so a caller cannot tell it from a query without matches.
 * Changelogs and notifications are filtered by the interface language, worked out from the locale
 * and the translation folder.
 */
#include "cloud/cloudexchange.h"

#include "cloud/cloudexchange_p.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/buildinfo.h"
#include "store/statementrunner.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

namespace
{
const QString Purpose = QStringLiteral("info");

// The rows of one statement on the calling thread's cloud connection, opened
// and closed around it; none when the cloud cannot be opened or it fails.
SqlRows cloudRows(SQL_tools* tools, const QString& statement, const SqlBindings& bindings = {})
{
    StatementRunner cloud(tools, StatementRunner::Cloud, Purpose);
    return cloud.select(statement, bindings, nullptr);
}

// Runs one statement on the runner's connection and builds the column map
// straight from its rows, before the connection closes.
CloudColumnMap selectToMap(const StatementRunner& runner, const QString& statement, const SqlBindings& bindings)
{
    if (!runner.isOpen())
        return CloudColumnMap();
    // The query is local to this function and the runner belongs to the caller, so the query is
    // gone before the connection closes.
    QSqlQuery query(runner.database());
    // queryToMap walks the rows once from first to last, so the driver need not keep the earlier
    // ones.
    query.setForwardOnly(true);
    if (!SQL_tools::execPrepared(query, statement, bindings))
        return CloudColumnMap();
    return CloudExchange::queryToMap(&query);
}
} // namespace

// These names are joined into the SELECT and become the keys of the returned map, so a name
// changed here changes what callers must look up.
const QStringList CloudExchange::LaboratoryColumns = { QStringLiteral("idSocieteCloud"), QStringLiteral("nom"),
    QStringLiteral("complement_nom"), QStringLiteral("adresse"), QStringLiteral("code_postal"), QStringLiteral("ville"),
    QStringLiteral("telephone"), QStringLiteral("marketUrl"), QStringLiteral("mail"), QStringLiteral("description"),
    QStringLiteral("rawAdresseData"), QStringLiteral("lat"), QStringLiteral("lon"), QStringLiteral("idPlace") };

CloudExchange::CloudExchange(SQL_tools* tools)
    : m_tools(tools)
    , m_localeName(QLocale::system().name())
    , m_langDir(QCoreApplication::applicationDirPath() + QStringLiteral("/lang"))
{
}

// Turns rows into columns: the rows (1, A) and (2, B) of idPlace and nom give idPlace = [1, 2] and
// nom = [A, B]. All lists have the same length, so an index names the same row in each. The query
// must have been executed and not yet stepped.
CloudColumnMap CloudExchange::queryToMap(QSqlQuery* query)
{
    CloudColumnMap columns;
    if (!query)
        return columns;
    const QSqlRecord record = query->record();
    // The pointers save a lookup by name for each value. Two result columns of the same name would
    // share one list, so a statement must give its columns distinct names.
    QVector<QVariantList*> lists;
    for (int c = 0; c < record.count(); ++c)
        lists.append(nullptr);
    while (query->next()) {
        for (int c = 0; c < lists.size(); ++c) {
            // The list is made at the first row: a result without rows has no key.
            if (!lists[c])
                lists[c] = &columns[record.fieldName(c)];
            lists[c]->append(query->value(c));
        }
    }
    return columns;
}

QList<CloudShadeGuideRow> CloudExchange::getCloudShadeGuides()
{
    QList<CloudShadeGuideRow> guides;
    // The values are read by position below, so the column order here must stay in step with it.
    const SqlRows rows = cloudRows(m_tools, QStringLiteral("SELECT idShadeGuide, version, nom, date FROM shadeGuides"));
    for (const QSqlRecord& row : rows)
        guides.append({ QString::number(row.value(0).toInt()), QString::number(row.value(1).toInt()),
            row.value(2).toString(), row.value(3).toDate().toString(QStringLiteral("yyyy-MM-dd")) });
    return guides;
}

QByteArray CloudExchange::getCloudShadeGuideData(uint idShadeGuide)
{
    const SqlRows rows
        = cloudRows(m_tools, QStringLiteral("SELECT data FROM shadeGuides WHERE idShadeGuide = :idShadeGuide"),
            { { QStringLiteral(":idShadeGuide"), idShadeGuide } });
    // first() needs at least one row; an unknown id and a failed query both give an empty array.
    return rows.isEmpty() ? QByteArray() : rows.first().value(0).toByteArray();
}

CloudColumnMap CloudExchange::getNewerVersions()
{
    const float running = m_tools->getVersion();
    // Five decimals hide the float's rounding error: 2.3 is held as 2.29999995 and would make
    // version 2.3 look newer than itself, but it is sent as "2.30000".
    const QString version = QString::number(double(running), 'f', 5);
    qDebug().noquote() << "KelvoranteVersion " + version;
    // The exact comparison works because -1 has an exact float form. Without this stop, every
    // stored version above -1 would count as newer.
    if (running == -1.0f) {
        qDebug() << "Updater problem, version is at default -1";
        return CloudColumnMap();
    }
    StatementRunner cloud(m_tools, StatementRunner::Cloud, Purpose);
    if (!cloud.isOpen())
        return CloudColumnMap();
    return selectToMap(cloud,
        QStringLiteral("SELECT * FROM Logiciel_version WHERE numero_version > :myVersion ORDER BY idVersion ASC"),
        { { QStringLiteral(":myVersion"), version } });
}

QList<ChangelogEntry> CloudExchange::getChangelogs()
{
    QList<ChangelogEntry> entries;
    // Limited to the running commercial version, so notes on later versions are not listed; the
    // newest comes first.
    const SqlRows rows = cloudRows(m_tools,
        QStringLiteral("SELECT idChangelog, content, version, dateCreation, lang FROM changelog "
                       "WHERE lang = :lang AND version <= :version ORDER BY version DESC"),
        { { QStringLiteral(":lang"), interfaceLanguage() }, { QStringLiteral(":version"), CommercialVersion } });
    for (const QSqlRecord& row : rows) {
        ChangelogEntry entry;
        entry.idChangelog = row.value(0).toInt();
        entry.content = row.value(1).toString();
        entry.version = row.value(2).toFloat();
        entry.dateCreation = kvUtcDateTime(row.value(3));
        entries.append(entry);
    }
    return entries;
}

QList<NotificationEntry> CloudExchange::getNotifications()
{
    QList<NotificationEntry> entries;
    // Oldest first, the opposite order to the changelogs. The fields below are read by their
    // position in this list.
    const SqlRows rows = cloudRows(m_tools,
        QStringLiteral("SELECT idNotification, type, creationDate, message, url FROM notification "
                       "WHERE lang = :lang ORDER BY creationDate ASC"),
        { { QStringLiteral(":lang"), interfaceLanguage() } });
    for (const QSqlRecord& row : rows) {
        NotificationEntry entry;
        entry.idNotification = row.value(0).toInt();
        entry.type = row.value(1).toString();
        entry.creationDate = kvUtcDateTime(row.value(2));
        entry.message = row.value(3).toString();
        entry.url = QUrl(row.value(4).toString());
        entries.append(entry);
    }
    return entries;
}

// Goes through double, as a float has too few digits for the product. 48.5 gives 48500000; 2.3,
// held as 2.29999995, gives 2299999 because the fraction is cut and not rounded.
qint64 CloudExchange::microDegrees(float degrees)
{
    // Truncated toward zero, as the stored positions are.
    return qint64(double(degrees) * 1000000.0);
}

CloudColumnMap CloudExchange::findLaboratoriesInBounds(
    float latMin, float lonMin, float latMax, float lonMax, const QStringList& collaborationLogins)
{
    // The bounds are strict, so a laboratory exactly on an edge is left out, and each minimum must
    // be below its maximum or nothing matches.
    return findLaboratories(QStringLiteral("lat > :latMin AND lat < :latmax AND lon > :longMin AND lon < :lonMax"),
        { { QStringLiteral(":latMin"), microDegrees(latMin) }, { QStringLiteral(":latmax"), microDegrees(latMax) },
            { QStringLiteral(":longMin"), microDegrees(lonMin) }, { QStringLiteral(":lonMax"), microDegrees(lonMax) } },
        collaborationLogins);
}

CloudColumnMap CloudExchange::findLaboratoriesByFilter(const QString& filter, const QStringList& collaborationLogins)
{
    qDebug() << "collaboList.size" << collaborationLogins.size();
    // One value for both comparisons (a named placeholder is bound once per use).
    const QString pattern = QStringLiteral("%") + filter + QStringLiteral("%");
    // The brackets are needed because findLaboratories joins this to other conditions with AND,
    // which binds tighter than OR. An empty filter becomes "%%" and matches any name; % and _
    // typed by the user act as wildcards.
    return findLaboratories(QStringLiteral("(nom LIKE :filter OR idSocieteCloud LIKE :filter2)"),
        { { QStringLiteral(":filter"), pattern }, { QStringLiteral(":filter2"), pattern } }, collaborationLogins);
}

CloudColumnMap CloudExchange::findLaboratories(
    const QString& condition, const QList<QPair<QString, QVariant>>& bindings, const QStringList& collaborationLogins)
{
    SqlBindings values;
    for (const auto& b : bindings)
        values.append(b);
    QString loginCondition;
    // No logins means no restriction, and an empty IN () would not be valid SQL. Two logins give "
    // AND login IN (:login0, :login1)", with the values bound separately.
    if (!collaborationLogins.isEmpty()) {
        QStringList placeholders;
        for (int i = 0; i < collaborationLogins.size(); ++i) {
            const QString name = QStringLiteral(":login%1").arg(i);
            placeholders.append(name);
            values.append({ name, collaborationLogins.at(i) });
        }
        loginCondition = QStringLiteral(" AND login IN (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    // condition goes into the statement as it is, so it must be fixed text with placeholders, and
    // anything typed by a user must come through the bindings. The column rank is quoted because
    // MySQL reserves the word. With more matches than the limit, those of highest rank are kept.
    const QString statement = QStringLiteral("SELECT ") + LaboratoryColumns.join(QStringLiteral(", "))
        + QStringLiteral(" FROM societe WHERE type = '1' AND rawAdresseData IS NOT NULL AND rawAdresseData <> '' AND ")
        + condition + loginCondition + QStringLiteral(" ORDER BY `rank` DESC LIMIT %1").arg(MaxLaboratories);
    StatementRunner cloud(m_tools, StatementRunner::Cloud, Purpose);
    if (!cloud.isOpen())
        return CloudColumnMap();
    return selectToMap(cloud, statement, values);
}

// Keeps the part before the underscore: "fr_CA" gives "fr" at once, without a look at the folder.
// "de_DE" gives "de" only if langDir holds an entry whose name up to the first dot is exactly
// "de", such as de.qm or a folder de. Anything else, an empty locale included, falls back to "en".
QString CloudExchange::interfaceLanguage(const QString& localeName, const QString& langDir)
{
    const QString code = localeName.section(QLatin1Char('_'), 0, 0);
    if (code == QLatin1String("fr"))
        return code;
    if (!code.isEmpty()) {
        const QFileInfoList entries = QDir(langDir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries)
            if (entry.fileName().section(QLatin1Char('.'), 0, 0) == code)
                return code;
    }
    return QStringLiteral("en");
}

QString CloudExchange::interfaceLanguage() const
{
    return interfaceLanguage(m_localeName, m_langDir);
}

// Replaces the system locale and the program's lang folder set by the constructor. The language is
// worked out anew at each query, so the change takes effect from the next one.
void CloudExchange::setLanguageSource(const QString& localeName, const QString& langDir)
{
    m_localeName = localeName;
    m_langDir = langDir;
}

void CloudExchangeDetail::deleteCaseObjects(cloud_storage* storage, uint idCloudFiche, const QStringList& suffixes)
{
    // Without a storage client nothing is deleted and nothing is reported.
    if (!storage)
        return;
    QStringList names;
    for (const QString& suffix : suffixes)
        names << CloudObjectName::make(idCloudFiche, suffix);
    // The names are collected first, so one call covers all the objects of the case.
    storage->deleteObjects(names);
}
