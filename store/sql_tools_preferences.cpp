// SQL_tools: the company preferences text, locally and on the cloud.

#include "core/threadpool.h"
#include "store/pendingcloudedits.h"
#include "store/prosthesistpreferences.h"
#include "store/roadwrites.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>
#include <QMutex>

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
    if (!KvRoadWrites::keptStep())
        return CloudWrite::Failed;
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

// The preferences waiting for the cloud, by company; sendMutex is held for
// a whole send (pool threads).
const PendingCloudEdits& preferencesMarks()
{
    static const PendingCloudEdits marks(SQL_tools::PendingPreferencesSetting);
    return marks;
}
QMutex sendMutex;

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
    if (idSocieteCloud == 0 || !KvRoadWrites::keptStep())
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
    preferencesMarks().mark(idSocieteCloud);
}

uint SQL_tools::pendingPreferencesCompany()
{
    return preferencesMarks().marked().value(0);
}

QList<uint> SQL_tools::pendingPreferencesCompanies()
{
    return preferencesMarks().marked();
}

SQL_tools::PendingSend SQL_tools::sendPendingPreferences()
{
    QMutexLocker sending(&sendMutex);
    // Another company's mark (another data folder's program under the same
    // account) is its own program's to send.
    bool ran = false;
    const uint idSocieteCloud = preferencesMarks().markedOwn(this, &ran);
    if (!ran)
        return PendingSend::NotSent;
    if (idSocieteCloud == 0)
        return PendingSend::Nothing;
    const quint64 serial = preferencesMarks().serial(idSocieteCloud);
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
    preferencesMarks().clearIfUnchanged(idSocieteCloud, serial);
    return written == CloudWrite::Written ? PendingSend::Sent : PendingSend::Nothing;
}

void SQL_tools::holdPendingPreferences(bool held)
{
    preferencesMarks().hold(held);
}

void SQL_tools::sendPendingEditsAfterCheck()
{
    const bool preferences = !preferencesMarks().isHeld() && !preferencesMarks().marked().isEmpty();
    const PendingCloudEdits adresse(PendingAdresseSetting);
    const bool address = !adresse.isHeld() && !adresse.marked().isEmpty();
    if (!preferences && !address)
        return;
    QMutexLocker lock(&pendingSendMutex);
    if (pendingSend.isRunning())
        return;
    pendingSend = kvPoolRun("the pending edits' send", kvNetworkPool(), [this, preferences, address] {
        const quint64 before = cloudTimeoutsOnThisThread();
        if (preferences && sendPendingPreferences() == PendingSend::Sent) {
            qDebug() << "Preferences : the preferences kept here are on the cloud";
            emit notice(pendingPreferencesSentNotice());
        }
        // After a time-out the address waits for the next check.
        if (address && cloudTimeoutsOnThisThread() == before && !PendingCloudEdits(PendingAdresseSetting).isHeld()
            && sendPendingAdresse() == PendingSend::Sent) {
            qDebug() << "Societe : the address kept here is on the cloud";
            emit notice(pendingAdresseSentNotice());
        }
    });
}

bool SQL_tools::isSendingPendingEdits() const
{
    QMutexLocker lock(&pendingSendMutex);
    return pendingSend.isRunning();
}

Notice SQL_tools::pendingPreferencesSentNotice()
{
    return Notice::information(tr("Préférences envoyées"),
        tr("Les préférences enregistrées sur cet ordinateur pendant que le cloud ne répondait pas lui ont été "
           "envoyées."));
}
