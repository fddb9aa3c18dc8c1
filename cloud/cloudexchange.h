#pragma once

#include "cloud/cloudrecords.h"
#include "store/cloudsendparams.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class QSqlQuery;
class SQL_tools;
class StatementRunner;

// The cloud side of the database layer: the queries of what the cloud
// publishes to every installation (shade guides, versions, change log,
// notifications, the laboratory directory), and the exchange of cases
// (send, delete, accept, reject, ship, finish). Each query runs on the calling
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

    // ---- Cases --------------------------------------------------------------
    // Sends a validated case to its laboratory; a pool task (any thread) on
    // connections of its own ("cloudtmp"/"localtmp" + the case id). The row is
    // written unpublished, the six pictures stored in order, the row published
    // to the laboratory, the order row written, the local case moved to state
    // 1 and, when asked, the laboratory mailed. A failure up to the local
    // update leaves neither a cloud case nor a changed local case. Emits
    // SQL_tools' ficheloadingStart, sendUnselectFiche, then exactly one
    // ficheloadingStop with the state the local case has. Always 0.
    uint sendFicheToCloud(
        QVector<int> ints, QVector<QDateTime> dates, QVector<QByteArray> bytes, QVector<QString> strings);
    uint sendFicheToCloud(const CloudSendParams& params);

    // Removes a case the user sent or received from the cloud, then its six
    // sent pictures (only when a row went). On the calling thread's cloud
    // connection. True when the statement ran, whether or not a row matched.
    bool deleteCloudFiche(uint idCloudFiche, uint idCloudUser);

    // The current login's laboratory accepts a case addressed to it: ids =
    // {idFiche (not read), idFicheCloud, idCloudUser2}. The local copy follows
    // when the cloud row took the user or the cloud could not be reached; a
    // case another user holds changes nothing. True when both rows changed.
    // GUI thread.
    bool setFicheReceivingUser(QVector<uint> ids);
    // Returns an unaccepted case (still carrying idCloudUser2) addressed to the
    // current login's company, with the reason; its order row goes to -1.
    // False, nothing else changed, when no row matched. GUI thread.
    bool rejectCloudFiche(uint idFicheCloud, uint idCloudUser2, QString noteRealisation);
    // ids = {idFicheCloud, idFiche}. Ships a case addressed to the current
    // login's company and deletes the local copy; false and nothing changed
    // when no row matched. Start / unselect / stop (2 when shipped).
    bool shipCloudFiche(QVector<uint> ids, QDateTime dateDeliver);
    // ids = {idFicheCloud, idFiche}. Removes a case the current login's
    // company sent: cloud row, order row to 3, its nine pictures, the local
    // row. Local id 0 or 4294967295: false, no signal. Stop with 3 when done.
    bool finishCloudFiche(QVector<uint> ids);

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

    // The local case's state (fallback when it cannot be read).
    int localAvancement(uint idFiche, int fallback) const;
    void sendNotificationMail(const CloudSendParams& params);

    SQL_tools* m_tools = nullptr;
    QString m_localeName;
    QString m_langDir;
};
