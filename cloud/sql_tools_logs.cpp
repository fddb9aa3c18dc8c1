// Reports written to the cloud database: error reports, installs and the
// camera each company last used. Failures are only logged; nothing is shown.
#include "app/constants.h"
#include "cloud/buildinfo.h"
#include "store/sql_tools.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlQuery>
#include <QThread>

namespace
{

// Runs work on the calling thread's own cloud connection: the member
// connection "cloud" on the thread of the SQL_tools object (opened and
// closed around the work), a task connection on any other thread. False
// when no connection opens; work is then not run.
template <typename Work> bool onCloudConnection(SQL_tools* sql, const QString& taskName, Work work)
{
    if (QThread::currentThread() == sql->thread()) {
        if (!sql->openCloud())
            return false;
        work(sql->cloudDatabase());
        sql->closeCloud();
        return true;
    }
    TaskConnection connection(sql->cloudParams(), taskName);
    if (!connection.isOpen())
        return false;
    work(connection.database());
    return true;
}

} // namespace

bool SQL_tools::addCloudLog(const int& errorNumber, QString type, QString description, QByteArray data)
{
    bool inserted = false;
    const bool opened = onCloudConnection(this, QStringLiteral("cloudlog"), [&](const QSqlDatabase& db) {
        QSqlQuery query(db);
        inserted = execPrepared(query,
            QStringLiteral("INSERT INTO log (errorNumber, type, description, data) "
                           "VALUES (:errorNumber, :type, :description, :data)"),
            { { QStringLiteral(":errorNumber"), errorNumber }, { QStringLiteral(":type"), type },
                { QStringLiteral(":description"), description }, { QStringLiteral(":data"), data } });
    });
    return opened && inserted;
}

void SQL_tools::addInstallLog(QString login, QString installType)
{
    qDebug().noquote() << "Logging intall - type :" + installType;
    onCloudConnection(this, QStringLiteral("cloudinstalllog"), [&](const QSqlDatabase& db) {
        QSqlQuery query(db);
        execPrepared(query,
            QStringLiteral("INSERT INTO installLog (login, installType, installDatetime, compileTime, "
                           "commercialVersion, internalVersion, aditionalInformation) "
                           "VALUES (:login, :installType, :installDatetime, :compileTime, "
                           ":commercialVersion, :internalVersion, :aditionalInformation)"),
            { { QStringLiteral(":login"), login }, { QStringLiteral(":installType"), installType },
                { QStringLiteral(":installDatetime"), QDateTime::currentDateTime() },
                { QStringLiteral(":compileTime"), kvCompileTime() },
                { QStringLiteral(":commercialVersion"), CommercialVersion },
                { QStringLiteral(":internalVersion"), InternalVersion },
                { QStringLiteral(":aditionalInformation"), OsName } });
    });
}

void SQL_tools::addDeviceLog(QString serialNumber, QString firmwareVersion)
{
    if (serialNumber.isEmpty() || firmwareVersion.isEmpty())
        return;
    const QString companyLogin = getLogin();
    qDebug().noquote() << "Logging kelvorante to login" << companyLogin;
    onCloudConnection(this, QStringLiteral("clouddevicelog"), [&](const QSqlDatabase& db) {
        QSqlQuery count(db);
        if (!execPrepared(count,
                QStringLiteral("SELECT COUNT(id) AS count FROM kelvoranteToLogin WHERE login = :login"),
                { { QStringLiteral(":login"), companyLogin } }))
            return;
        if (!count.next()) {
            logQueryError(count);
            return;
        }
        // A login with several rows gets one more rather than an update of all of them.
        const QString statement = count.value(QStringLiteral("count")).toInt() == 1
            ? QStringLiteral("UPDATE kelvoranteToLogin SET kvSerialNumber = :serial, kvEmbeddedVersion = :version "
                             "WHERE login = :login")
            : QStringLiteral("INSERT INTO kelvoranteToLogin (login, kvSerialNumber, kvEmbeddedVersion) "
                             "VALUES (:login, :serial, :version)");
        qDebug().noquote() << statement;
        QSqlQuery write(db);
        execPrepared(write, statement,
            { { QStringLiteral(":login"), companyLogin }, { QStringLiteral(":serial"), serialNumber },
                { QStringLiteral(":version"), firmwareVersion } });
    });
}
