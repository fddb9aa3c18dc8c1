// SQL_tools: the company preferences text, locally and on the cloud.

#include "store/prosthesistpreferences.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>

namespace
{

const QString Purpose = QStringLiteral("preferences");
const QString ReadStatement = QStringLiteral("SELECT preferences FROM societeData WHERE idSociete = :idSociete");

// The text of the first row; ran tells whether the read ran.
QString readPreferences(SQL_tools* tools, StatementRunner::Kind kind, uint idSocieteCloud, bool* ran)
{
    StatementRunner db(tools, kind, Purpose);
    const SqlRows rows = db.select(ReadStatement, { { QStringLiteral(":idSociete"), idSocieteCloud } }, ran);
    return rows.isEmpty() ? QString() : rows.first().value(0).toString();
}

} // namespace

QString SQL_tools::getCloudPreferences(uint idSocieteCloud)
{
    bool ran = false;
    const QString text = readPreferences(this, StatementRunner::Cloud, idSocieteCloud, &ran);
    // Callers tell a company without preferences from a failed read by this.
    return ran ? text : QStringLiteral("error");
}

bool SQL_tools::setCloudPreferences(uint idSocieteCloud, const QString& preferences)
{
    if (idSocieteCloud == 0)
        return false;
    StatementRunner db(this, StatementRunner::Cloud, Purpose);
    if (!db.isOpen())
        return false;
    // The row is keyed by a company the current login owns: no company writes
    // another one's preferences.
    QSqlQuery query(db.database());
    if (!execPrepared(query,
            QStringLiteral("REPLACE INTO societeData (idSociete, preferences) SELECT idSocieteCloud, :preferences "
                           "FROM societe WHERE idSocieteCloud = :idSociete AND login = :login"),
            {
                { QStringLiteral(":preferences"), preferences },
                { QStringLiteral(":idSociete"), idSocieteCloud },
                { QStringLiteral(":login"), getLogin() },
            }))
        return false;
    if (query.numRowsAffected() < 1) {
        qWarning() << "Preferences : cloud company" << idSocieteCloud << "is not the current login's; not written";
        return false;
    }
    return true;
}

QString SQL_tools::getLocalPreferences(uint idSocieteCloud)
{
    return readPreferences(this, StatementRunner::Local, idSocieteCloud, nullptr);
}

bool SQL_tools::setLocalPreferences(uint idSocieteCloud, const QString& preferences)
{
    if (idSocieteCloud == 0)
        return false;
    StatementRunner db(this, StatementRunner::Local, Purpose);
    return db.exec(
        QStringLiteral("REPLACE INTO societeData (idSociete, preferences) VALUES (:idSociete, :preferences) "),
        { { QStringLiteral(":idSociete"), idSocieteCloud }, { QStringLiteral(":preferences"), preferences } });
}

bool SQL_tools::isTeethNumberChartUS(uint idSocieteCloud)
{
    return ProsthesistPreferences::isTeethNumberChartUS(getLocalPreferences(idSocieteCloud));
}
