#pragma once

#include "cloud/cloudrecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QSqlQuery;
class SQL_tools;
class StatementRunner;

// The cloud side of the database layer: the queries of what the cloud
// publishes to every installation (shade guides, versions, change log,
// notifications, the laboratory directory). Each query runs on the calling
// thread's cloud connection of the SQL_tools it was given (the member "cloud"
// on the GUI thread, opened for the call and closed on every path), copies its
// rows out and returns plain data; failures are logged and give the empty
// result.
class CloudExchange
{
public:
    explicit CloudExchange(SQL_tools* tools);

    SQL_tools* tools() const { return m_tools; }

    // The column map of the query's remaining rows.
    static CloudColumnMap queryToMap(QSqlQuery* query);

    // ---- Published information ----------------------------------------------
    // Every cloud shade guide; empty when the cloud cannot be read.
    QList<CloudShadeGuideRow> getCloudShadeGuides();
    // The file content of one guide; empty when unreadable or unknown.
    QByteArray getCloudShadeGuideData(uint idShadeGuide);
    // The published versions above the running one, by publication order.
    // Nothing (and no cloud access) while the running version is unset (-1).
    CloudColumnMap getNewerVersions();
    // Change-log entries of the interface language up to this release,
    // newest version first.
    QList<ChangelogEntry> getChangelogs();
    // Notifications of the interface language, oldest first.
    QList<NotificationEntry> getNotifications();

    // ---- Laboratory directory ------------------------------------------------
    // Laboratories with an address strictly inside the area (degrees, south-west
    // then north-east corner), restricted to collaborationLogins when not empty;
    // best rank first, at most MaxLaboratories, LaboratoryColumns in order.
    CloudColumnMap findLaboratoriesInBounds(
        float latMin, float lonMin, float latMax, float lonMax, const QStringList& collaborationLogins);
    // The same with the name or the cloud id containing filter ("%" and "_"
    // in filter are wildcards) instead of the area.
    CloudColumnMap findLaboratoriesByFilter(const QString& filter, const QStringList& collaborationLogins);
    static constexpr int MaxLaboratories = 100;
    static const QStringList LaboratoryColumns;
    // A bound in degrees as stored (whole millionths, truncated toward zero).
    static qint64 microDegrees(float degrees);

    // ---- Interface language ----------------------------------------------------
    // "fr" for a French locale, else the locale's language when langDir holds a
    // file of that base name, else "en".
    static QString interfaceLanguage(const QString& localeName, const QString& langDir);
    // The code the change log and the notifications are read in; by default
    // from the system locale and the folder "lang" beside the program.
    QString interfaceLanguage() const;
    void setLanguageSource(const QString& localeName, const QString& langDir);

private:
    CloudColumnMap findLaboratories(const QString& condition, const QList<QPair<QString, QVariant>>& bindings,
        const QStringList& collaborationLogins);

    SQL_tools* m_tools = nullptr;
    QString m_localeName;
    QString m_langDir;
};
