// SQL_tools: the company preferences text, locally and on the cloud.

#include "store/prosthesistpreferences.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>
#include <QMutex>
#include <QSettings>

#include <atomic>

namespace
{

const QString Purpose = QStringLiteral("preferences");
const QString ReadStatement = QStringLiteral("SELECT preferences FROM societeData WHERE idSociete = :idSociete");

// The company's row (none or one); ran tells whether the read ran.
SqlRows readRows(SQL_tools* tools, StatementRunner::Kind kind, uint idSocieteCloud, bool* ran)
{
    StatementRunner db(tools, kind, Purpose);
    return db.select(ReadStatement, { { QStringLiteral(":idSociete"), idSocieteCloud } }, ran);
}

// The text of the first row; ran tells whether the read ran.
QString readPreferences(SQL_tools* tools, StatementRunner::Kind kind, uint idSocieteCloud, bool* ran)
{
    const SqlRows rows = readRows(tools, kind, idSocieteCloud, ran);
    return rows.isEmpty() ? QString() : rows.first().value(0).toString();
}

enum class CloudWrite { Written, Refused, Failed };

// REPLACE keyed by the company's cloud id (the table's key): written again,
// the row is replaced, never doubled. Refused: id 0, or a company that is not
// the current login's (no company writes another one's preferences).
CloudWrite writeCloudPreferences(SQL_tools* tools, uint idSocieteCloud, const QString& preferences)
{
    if (idSocieteCloud == 0)
        return CloudWrite::Refused;
    StatementRunner db(tools, StatementRunner::Cloud, Purpose);
    if (!db.isOpen())
        return CloudWrite::Failed;
    QSqlQuery query(db.database());
    if (!SQL_tools::execPrepared(query,
            QStringLiteral("REPLACE INTO societeData (idSociete, preferences) SELECT idSocieteCloud, :preferences "
                           "FROM societe WHERE idSocieteCloud = :idSociete AND login = :login"),
            {
                { QStringLiteral(":preferences"), preferences },
                { QStringLiteral(":idSociete"), idSocieteCloud },
                { QStringLiteral(":login"), tools->getLogin() },
            }))
        return CloudWrite::Failed;
    if (query.numRowsAffected() < 1) {
        qWarning() << "Preferences : cloud company" << idSocieteCloud << "is not the current login's; not written";
        return CloudWrite::Refused;
    }
    return CloudWrite::Written;
}

// The mark of preferences waiting for the cloud. markSerial counts the marks
// of this run, so that a send clears only the mark it saw; markMutex is held
// only around the setting, sendMutex for a whole send (pool threads).
QMutex markMutex;
QMutex sendMutex;
quint64 markSerial = 0;
// A check's send runs: another check meanwhile leaves it.
std::atomic<bool> sendRunning { false };
std::atomic<int> sendHolds { 0 };

// The application's settings store, the one KvConfig reads.
const QString SettingsOrganization = QStringLiteral("Norva");
const QString SettingsApplication = QStringLiteral("KELVORANTE");

uint markedCompany()
{
    QSettings settings(SettingsOrganization, SettingsApplication);
    return settings.value(SQL_tools::PendingPreferencesSetting).toUInt();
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
    return writeCloudPreferences(this, idSocieteCloud, preferences) == CloudWrite::Written;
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

const QString SQL_tools::PendingPreferencesSetting = QStringLiteral("Cloud/preferencesToSend");

void SQL_tools::markPreferencesPending(uint idSocieteCloud)
{
    if (idSocieteCloud == 0)
        return;
    QMutexLocker lock(&markMutex);
    ++markSerial;
    QSettings settings(SettingsOrganization, SettingsApplication);
    settings.setValue(PendingPreferencesSetting, idSocieteCloud);
}

uint SQL_tools::pendingPreferencesCompany()
{
    QMutexLocker lock(&markMutex);
    return markedCompany();
}

SQL_tools::PendingSend SQL_tools::sendPendingPreferences()
{
    QMutexLocker sending(&sendMutex);
    quint64 serial = 0;
    uint idSocieteCloud = 0;
    {
        QMutexLocker lock(&markMutex);
        serial = markSerial;
        idSocieteCloud = markedCompany();
    }
    if (idSocieteCloud == 0)
        return PendingSend::Nothing;
    bool ran = false;
    const SqlRows rows = readRows(this, StatementRunner::Local, idSocieteCloud, &ran);
    if (!ran)
        return PendingSend::NotSent;
    // A mark without its text (the local row gone) has nothing left to send;
    // a company the login does not own never will take it.
    CloudWrite written = CloudWrite::Refused;
    if (!rows.isEmpty())
        written = writeCloudPreferences(this, idSocieteCloud, rows.first().value(0).toString());
    if (written == CloudWrite::Failed)
        return PendingSend::NotSent;
    if (written == CloudWrite::Refused)
        qWarning() << "Preferences : the waiting preferences of company" << idSocieteCloud << "are dropped";
    QMutexLocker lock(&markMutex);
    if (markSerial == serial) {
        QSettings settings(SettingsOrganization, SettingsApplication);
        settings.remove(PendingPreferencesSetting);
    }
    return written == CloudWrite::Written ? PendingSend::Sent : PendingSend::Nothing;
}

void SQL_tools::holdPendingPreferences(bool held)
{
    sendHolds += held ? 1 : -1;
}

void SQL_tools::sendPendingPreferencesAfterCheck()
{
    if (sendHolds > 0 || pendingPreferencesCompany() == 0 || sendRunning.exchange(true))
        return;
    const PendingSend sent = sendPendingPreferences();
    sendRunning = false;
    if (sent == PendingSend::Sent) {
        qDebug() << "Preferences : the preferences kept here are on the cloud";
        emit notice(pendingPreferencesSentNotice());
    }
}

Notice SQL_tools::pendingPreferencesSentNotice()
{
    return Notice::information(tr("Préférences envoyées"),
        tr("Les préférences enregistrées sur cet ordinateur pendant que le cloud ne répondait pas lui ont été "
           "envoyées."));
}
