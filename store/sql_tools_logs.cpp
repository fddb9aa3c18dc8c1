// Reports written to the cloud database: error reports, installs and the
// camera each company last used. Failures are only logged; nothing is shown.
#include "core/buildinfo.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "store/sql_tools.h"

#include "core/threadpool.h"
#include "store/roadwrites.h"
#include "store/statementrunner.h"

#include <QDateTime>
#include <QDebug>

// Returns before the INSERT has run: the lambda holds its own copies of the four arguments, so the
// caller's may go away at once. The result of addCloudLog is dropped here, so a caller that needs
// to know whether the row was written calls that method directly.
void SQL_tools::postCloudLog(
    int errorNumber, const QString& type, const QString& description, const QByteArray& data)
{
    // The task captures this as a bare pointer, so the object has to outlive the queued write.
    kvPoolRun("a cloud log's write", kvNetworkPool(),
        [this, errorNumber, type, description, data] { addCloudLog(errorNumber, type, description, data); });
}

// Runs the INSERT on the calling thread and returns what exec reports.
bool SQL_tools::addCloudLog(const int& errorNumber, QString type, QString description, QByteArray data)
{
    // A report, whatever road it is written for.
    const KvRoadWrites::Untold report;
    const StatementRunner cloud(this, StatementRunner::Cloud, QStringLiteral("cloudlog"));
    return cloud.exec(QStringLiteral("INSERT INTO log (errorNumber, type, description, data) "
                                     "VALUES (:errorNumber, :type, :description, :data)"),
        { { QStringLiteral(":errorNumber"), errorNumber }, { QStringLiteral(":type"), type },
            { QStringLiteral(":description"), description }, { QStringLiteral(":data"), data } });
}

// Adds a new row at each call, with no look for an earlier one. The install time is this
// computer's local clock, not the database server's.
void SQL_tools::addInstallLog(QString login, QString installType)
{
    qDebug().noquote() << "Logging intall - type :" + installType;
    // A named local declared before the runner: it is destroyed after it and so spans the whole
    // write, where an unnamed temporary would end on this line.
    const KvRoadWrites::Untold report;
    const StatementRunner cloud(this, StatementRunner::Cloud, QStringLiteral("cloudinstalllog"));
    cloud.exec(QStringLiteral("INSERT INTO installLog (login, installType, installDatetime, compileTime, "
                              "commercialVersion, internalVersion, aditionalInformation) "
                              "VALUES (:login, :installType, :installDatetime, :compileTime, "
                              ":commercialVersion, :internalVersion, :aditionalInformation)"),
        { { QStringLiteral(":login"), login }, { QStringLiteral(":installType"), installType },
            { QStringLiteral(":installDatetime"), QDateTime::currentDateTime() },
            { QStringLiteral(":compileTime"), kvCompileTime() },
            { QStringLiteral(":commercialVersion"), CommercialVersion },
            { QStringLiteral(":internalVersion"), InternalVersion },
            { QStringLiteral(":aditionalInformation"), OsName } });
}

// Counts the login's rows, then picks the write. With 0 rows it inserts; with 3 it updates the one
// with the highest id and leaves the other two as they are.
void SQL_tools::addDeviceLog(QString serialNumber, QString firmwareVersion)
{
    // Both values are written together, so a missing one would blank its column in an existing
    // row.
    if (serialNumber.isEmpty() || firmwareVersion.isEmpty())
        return;
    // Read once, so that the count and the write concern the same login.
    const QString companyLogin = getLogin();
    qDebug().noquote() << "Logging kelvorante to login" << logExcerpt(companyLogin);
    const KvRoadWrites::Untold report;
    const StatementRunner cloud(this, StatementRunner::Cloud, QStringLiteral("clouddevicelog"));
    bool ran = false;
    const SqlRows count
        = cloud.select(QStringLiteral("SELECT COUNT(id) AS count FROM kelvoranteToLogin WHERE login = :login"),
            { { QStringLiteral(":login"), companyLogin } }, &ran);
    // COUNT gives one row even when nothing matches, so an empty result is not a zero. Taking a
    // failed count for 0 would insert a second row for a login that already has one.
    if (!ran || count.isEmpty())
        return;
    // The login's row tells its last camera: a login that already has rows
    // (several, left by older versions) has its newest one updated, never one more.
    const QString statement = count.first().value(QStringLiteral("count")).toInt() > 0
        ? QStringLiteral("UPDATE kelvoranteToLogin SET kvSerialNumber = :serial, kvEmbeddedVersion = :version "
                         "WHERE login = :login ORDER BY id DESC LIMIT 1")
        : QStringLiteral("INSERT INTO kelvoranteToLogin (login, kvSerialNumber, kvEmbeddedVersion) "
                         "VALUES (:login, :serial, :version)");
    // Only the text with its placeholders is logged here, not the bound values.
    qDebug().noquote() << statement;
    // Both statements use the same three placeholder names, so one list of bindings fits either,
    // although their order differs.
    cloud.exec(statement,
        { { QStringLiteral(":login"), companyLogin }, { QStringLiteral(":serial"), serialNumber },
            { QStringLiteral(":version"), firmwareVersion } });
}
