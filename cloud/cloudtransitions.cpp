#include "cloud/cloudexchange.h"

#include "cloud/cloudexchange_p.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/roadpulse.h"
#include "store/localtransaction.h"
#include "store/roadwrites.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QWaitCondition>

using namespace CloudExchangeDetail;

namespace
{
// The local writes of the pool tasks and the transitions under way, per
// SQL_tools; the ones whose close gave their writes up.
struct LocalWrites {
    QMutex mutex;
    QWaitCondition idle;
    QSet<const SQL_tools*> givenUp;
    QHash<const SQL_tools*, int> writing;
    QHash<const SQL_tools*, QList<uint>> transitions;
};

LocalWrites& localWrites()
{
    static LocalWrites writes;
    return writes;
}

// A ship or a finish of one case, listed while it runs.
class TransitionRun
{
public:
    TransitionRun(const SQL_tools* tools, uint idFiche)
        : m_tools(tools)
        , m_idFiche(idFiche)
    {
        QMutexLocker lock(&localWrites().mutex);
        localWrites().transitions[m_tools].append(m_idFiche);
    }
    ~TransitionRun()
    {
        QMutexLocker lock(&localWrites().mutex);
        auto found = localWrites().transitions.find(m_tools);
        if (found == localWrites().transitions.end())
            return;
        found->removeOne(m_idFiche);
        if (found->isEmpty())
            localWrites().transitions.erase(found);
    }
    TransitionRun(const TransitionRun&) = delete;
    TransitionRun& operator=(const TransitionRun&) = delete;

private:
    const SQL_tools* m_tools;
    uint m_idFiche;
};

// The cloud cases matching condition; -1 when the statement failed. A call
// cut by a time-out may have made its change already (its statement lands on
// the server later): the calls that follow it look for that change by the
// case's key before they take their own as refused.
int countCloudFiches(const StatementRunner& cloud, const QString& condition, const SqlBindings& bindings)
{
    bool ran = false;
    const SqlRows rows = cloud.select(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE ") + condition, bindings, &ran);
    return ran && !rows.isEmpty() ? rows.first().value(0).toInt() : -1;
}

// The local copy of a case whose ship or finish landed goes with the step's
// record: deleted in one local transaction that commits only once
// keepRecord() has the record (the case's archive) whole on disk. Both under
// one place of the local writes, so that the close never leaves one without
// the other: a copy kept here is completed by the next refresh, its archive
// written then.
bool deleteLocalFiche(SQL_tools* tools, uint idFiche, const CloudExchange::StepRecord& keepRecord)
{
    const CloudExchange::LocalWrite place(tools);
    if (!place.allowed()) {
        qDebug() << "Cloud : local case" << idFiche << "kept, the program closes";
        return false;
    }
    StatementRunner local(tools->localParams(), TaskConnection::localName(idFiche));
    bool recorded = false;
    const bool ok = kvRunInTransaction(local, [&] {
        if (!local.exec(QStringLiteral("DELETE FROM fiche WHERE idFiche = :idFiche"),
                { { QStringLiteral(":idFiche"), idFiche } }))
            return false;
        recorded = !keepRecord || keepRecord();
        // Before the commit: a commit that fails now, or a kill before it,
        // leaves a copy that the completion deletes without a second archive.
        if (recorded && !BegunSteps::markArchived(idFiche))
            qWarning() << "Cloud : the archive of case" << idFiche << "is not noted in its step's record";
        return recorded;
    });
    if (!ok && recorded)
        qWarning() << "Cloud : local case" << idFiche << "not deleted after its archive was written";
    else if (!ok)
        qWarning() << "Cloud : local case" << idFiche << "kept, its archive not written";
    return ok;
}
// The step's record, kept before its cloud statement (BegunSteps); false
// when it could not be kept, and the step is then not begun. Its user is the
// side of the local copy that makes it: a ship's receiver, a finish's sender.
bool beginRecord(SQL_tools* tools, BegunStep step)
{
    {
        StatementRunner local(tools->localParams(), TaskConnection::localName(step.idFiche));
        bool ran = false;
        const SqlRows rows
            = local.select(QStringLiteral("SELECT idCloudUser1, idCloudUser2 FROM fiche WHERE idFiche = :idFiche"),
                { { QStringLiteral(":idFiche"), step.idFiche } }, &ran);
        if (!ran) {
            qWarning() << "Cloud : case" << step.idFiche << "not read, its step not begun";
            return false;
        }
        if (!rows.isEmpty())
            step.idCloudUser = rows.first().value(step.kind == BegunStep::Kind::Ship ? 1 : 0).toUInt();
    }
    if (BegunSteps::begin(step))
        return true;
    qWarning() << "Cloud : the step of case" << step.idFiche << "could not be recorded, not begun";
    return false;
}

// The record ends once the step's end is known here: not landed, or landed
// and completed whole (the order row written, the local copy gone). A step
// whose statement's outcome is not known, or whose completion is not whole,
// keeps it for the next refresh.
void endRecord(uint idFiche, bool known, bool landed, bool whole)
{
    if (!known) {
        qWarning() << "Cloud : the step of case" << idFiche << "may have landed, kept for the next refresh";
        return;
    }
    if (landed && !whole) {
        qWarning() << "Cloud : the step of case" << idFiche << "is not complete here, kept for the next refresh";
        return;
    }
    BegunSteps::end(idFiche);
}

// The refusals this process began whose landing is not known yet (a
// statement cut by its time-out may land on the cloud later): by cloud case,
// the reasons given. Only such a refusal found landed is this computer's own.
struct RefusalsBegun {
    QMutex mutex;
    QHash<uint, QStringList> reasons;
};

RefusalsBegun& refusalsBegun()
{
    static RefusalsBegun begun;
    return begun;
}

void noteRefusalBegun(uint idFicheCloud, const QString& reason)
{
    QMutexLocker lock(&refusalsBegun().mutex);
    QStringList& reasons = refusalsBegun().reasons[idFicheCloud];
    if (!reasons.contains(reason))
        reasons.append(reason);
}

bool refusalBegunHere(uint idFicheCloud, const QString& reason)
{
    QMutexLocker lock(&refusalsBegun().mutex);
    return refusalsBegun().reasons.value(idFicheCloud).contains(reason);
}

void forgetRefusalsBegun(uint idFicheCloud)
{
    QMutexLocker lock(&refusalsBegun().mutex);
    refusalsBegun().reasons.remove(idFicheCloud);
}

QString trSteps(const char* text)
{
    return QCoreApplication::translate("CloudExchange", text);
}

QString dayText(const QDateTime& date)
{
    return QLocale().toString(date.date(), QLocale::ShortFormat);
}

const QString ShipOrder = QStringLiteral(
    "UPDATE commandes SET etat = 2, dateRealisation = :now WHERE idCloudFiche = :idCloudFiche");
const QString FinishOrder = QStringLiteral("UPDATE commandes SET etat = 3 WHERE idCloudFiche = :idCloudFiche");
} // namespace

CloudExchange::LocalWrite::LocalWrite(SQL_tools* tools)
    : m_tools(tools)
{
    QMutexLocker lock(&localWrites().mutex);
    m_allowed = !localWrites().givenUp.contains(m_tools);
    if (m_allowed)
        ++localWrites().writing[m_tools];
}

CloudExchange::LocalWrite::~LocalWrite()
{
    if (!m_allowed)
        return;
    QMutexLocker lock(&localWrites().mutex);
    if (--localWrites().writing[m_tools] <= 0)
        localWrites().writing.remove(m_tools);
    localWrites().idle.wakeAll();
}

void CloudExchange::giveUpLocalWrites(SQL_tools* tools, int waitMs)
{
    if (!tools)
        return;
    LocalWrites& writes = localWrites();
    QMutexLocker lock(&writes.mutex);
    if (!writes.givenUp.contains(tools)) {
        writes.givenUp.insert(tools);
        // Another SQL_tools made later at the same address starts afresh.
        QObject::connect(tools, &QObject::destroyed, [tools] {
            QMutexLocker gone(&localWrites().mutex);
            localWrites().givenUp.remove(tools);
        });
    }
    const QDeadlineTimer deadline(waitMs);
    while (writes.writing.value(tools) > 0 && !deadline.hasExpired())
        writes.idle.wait(&writes.mutex, deadline);
    if (writes.writing.value(tools) > 0)
        qWarning() << "Cloud : a local write still runs at the close";
}

QList<uint> CloudExchange::transitionsRunning(const SQL_tools* tools)
{
    QMutexLocker lock(&localWrites().mutex);
    return localWrites().transitions.value(tools);
}

bool CloudExchange::deleteCloudFiche(uint idCloudFiche, uint idCloudUser)
{
    int deleted = -1;
    {
        StatementRunner cloud(m_tools, StatementRunner::Cloud, QStringLiteral("delete"));
        if (!cloud.isOpen() || !KvRoadWrites::keptStep())
            return false;
        // A case the laboratory sent back has its order row at -1 before its
        // row goes, whatever became of the refusal's own write: once the row
        // is gone, the order row is all that tells the company's other
        // computers how it ended.
        if (!cloud.exec(QStringLiteral("UPDATE commandes SET etat = -1 WHERE idCloudFiche = :idCloudFiche AND etat = 1 "
                                       "AND EXISTS (SELECT 1 FROM fiche WHERE idFicheCloud = :idFicheCloud AND "
                                       "avancement = 0 AND idCloudSociete2 <> 0 AND idCloudUser1 = :idCloudUser AND "
                                       "idCloudSociete = ")
                    + ownCompany() + QLatin1Char(')'),
                { { QStringLiteral(":idCloudFiche"), idCloudFiche }, { QStringLiteral(":idFicheCloud"), idCloudFiche },
                    { QStringLiteral(":idCloudUser"), idCloudUser }, { QStringLiteral(":ownLogin"), m_tools->getLogin() } }))
            qWarning() << "Cloud : order row of sent back cloud case" << idCloudFiche << "not marked rejected";
        // The sender's alone: the receiving side still needs nothing deleted
        // and the sender still needs its case.
        deleted = execAffected(cloud,
            QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = :idFicheCloud AND idCloudUser1 = :idCloudUser "
                           "AND idCloudSociete = ")
                + ownCompany(),
            { { QStringLiteral(":idFicheCloud"), idCloudFiche }, { QStringLiteral(":idCloudUser"), idCloudUser },
                { QStringLiteral(":ownLogin"), m_tools->getLogin() } });
    }
    if (deleted > 0)
        deleteCaseObjects(m_tools->getCloudStorage(), idCloudFiche, CloudObjectName::sentSuffixes());
    return deleted >= 0;
}

QString CloudExchange::StepOutcome::text() const
{
    const bool practice = step == Step::Finish;
    switch (kind) {
    case Kind::Landed:
    case Kind::NotReached:
        return QString();
    case Kind::NotBegun:
        return problem.isEmpty() ? trSteps("L'étape n'a pas pu être notée sur ce poste : rien n'a été modifié.")
                                 : problem;
    case Kind::NotAccepted:
        return practice ? trSteps("Cette commande n'a pas encore été expédiée par le laboratoire.")
                        : trSteps("Cette commande n'est acceptée par aucun utilisateur sur le cloud.");
    case Kind::AcceptedBy:
        if (practice)
            return trSteps("Cette commande n'a pas encore été expédiée par le laboratoire.");
        return userName.isEmpty()
            ? trSteps("Cette commande a déjà été acceptée par un autre utilisateur de votre société.")
            : trSteps("Cette commande a déjà été acceptée par %1.").arg(userName);
    case Kind::Refused:
        return practice ? trSteps("Cette commande a été rejetée par le laboratoire.")
                        : trSteps("Cette commande a déjà été rejetée depuis un autre poste de votre société.");
    case Kind::Shipped: {
        QString told;
        if (shippedHere)
            told = trSteps("Cette commande a déjà été expédiée depuis ce poste le %1 ; son archive sera écrite à la "
                           "prochaine actualisation.")
                       .arg(dayText(when.toLocalTime()));
        else if (when.isValid())
            told = trSteps("Cette commande a déjà été expédiée depuis un autre poste de votre société le %1.")
                       .arg(dayText(when.toLocalTime()));
        else
            told = trSteps("Cette commande a déjà été expédiée depuis un autre poste de votre société.");
        if (deliver.isValid())
            told += QLatin1Char(' ') + trSteps("Date de livraison : %1.").arg(dayText(deliver));
        return told;
    }
    case Kind::Finished:
        return practice ? trSteps("Cette fiche a déjà été finalisée depuis un autre poste de votre société.")
                        : trSteps("Cette commande a déjà été finalisée par le cabinet.");
    case Kind::Gone:
        return trSteps("Cette fiche n'est plus sur le cloud.");
    }
    return QString();
}

CloudExchange::StepOutcome CloudExchange::readStepOutcome(
    const StatementRunner& cloud, uint idFicheCloud, StepOutcome::Step step, uint* ownCompany, bool* leaves) const
{
    StepOutcome outcome;
    outcome.step = step;
    *ownCompany = 0;
    *leaves = false;
    bool ran = false;
    const SqlRows own = cloud.select(QStringLiteral("SELECT idSocieteCloud FROM societe WHERE login = :ownLogin"),
        { { QStringLiteral(":ownLogin"), m_tools->getLogin() } }, &ran);
    if (!ran)
        return outcome;
    *ownCompany = own.isEmpty() ? 0 : own.first().value(0).toUInt();
    const SqlBindings byId { { QStringLiteral(":idFicheCloud"), idFicheCloud } };
    const SqlRows rows = cloud.select(QStringLiteral("SELECT avancement, idCloudUser2, idCloudSociete, "
                                                     "idCloudSociete2, date_modif, dateDeliver FROM fiche WHERE "
                                                     "idFicheCloud = :idFicheCloud"),
        byId, &ran);
    if (!ran)
        return outcome;
    const bool sender = step == StepOutcome::Step::Finish;
    if (!rows.isEmpty()) {
        const QSqlRecord& row = rows.first();
        const uint avancement = row.value(0).toUInt();
        const uint company = row.value(sender ? 2 : 3).toUInt();
        if (*ownCompany == 0 || company != *ownCompany) {
            outcome.kind = StepOutcome::Kind::Gone;
            return outcome;
        }
        outcome.user = row.value(1).toUInt();
        if (avancement == 0) {
            outcome.kind = StepOutcome::Kind::Refused;
        } else if (avancement == 1) {
            outcome.kind = outcome.user != 0 ? StepOutcome::Kind::AcceptedBy : StepOutcome::Kind::NotAccepted;
        } else if (avancement == 2) {
            outcome.kind = StepOutcome::Kind::Shipped;
            outcome.when = row.value(4).toDateTime();
            outcome.when.setTimeSpec(Qt::UTC);
            outcome.deliver = row.value(5).toDateTime();
        } else {
            outcome.kind = StepOutcome::Kind::Finished;
        }
        // The laboratory keeps no copy of a case that left it; the practice's
        // copy follows its refresh.
        *leaves = !sender && avancement != 1;
    } else {
        // The row gone: its order row says how.
        const SqlRows orders = cloud.select(QStringLiteral("SELECT etat, dateRealisation FROM commandes WHERE "
                                                           "idCloudFiche = :idFicheCloud ORDER BY idCommande DESC"),
            byId, &ran);
        if (!ran)
            return outcome;
        const int etat = orders.isEmpty() ? 0 : orders.first().value(0).toInt();
        outcome.kind = etat == 3 ? StepOutcome::Kind::Finished
            : etat == -1         ? StepOutcome::Kind::Refused
            // Shipped, then removed from the cloud without its finish: for
            // the practice the case is no longer there.
            : etat == 2 && !sender ? StepOutcome::Kind::Shipped
                                   : StepOutcome::Kind::Gone;
        if (outcome.kind == StepOutcome::Kind::Shipped) {
            outcome.when = orders.first().value(1).toDateTime();
            outcome.when.setTimeSpec(Qt::UTC);
        }
        // A practice's copy leaves only once its order row says it finished
        // the case; any other way the refresh takes its rejection path.
        // A laboratory's copy leaves as its refresh takes it (refused,
        // closed, shipped or finished); a case withdrawn by its sender takes
        // the refresh's own road there too.
        *leaves = sender ? etat == 3 : (etat == -1 || etat == 0 || etat == 2 || etat == 3);
    }
    if (outcome.kind == StepOutcome::Kind::AcceptedBy) {
        const SqlRows names
            = cloud.select(QStringLiteral("SELECT prenom, nom FROM utilisateur WHERE idUtilisateurCloud = :user"),
                { { QStringLiteral(":user"), outcome.user } }, &ran);
        if (ran && !names.isEmpty())
            outcome.userName
                = (names.first().value(0).toString() + QLatin1Char(' ') + names.first().value(1).toString()).trimmed();
    }
    return outcome;
}

bool CloudExchange::leaveCopyHere(uint idFicheCloud, uint idFiche, uint ownCompany)
{
    const LocalWrite place(m_tools);
    if (!place.allowed())
        return false;
    StatementRunner local(m_tools->localParams(), TaskConnection::localName(idFiche != 0 ? idFiche : idFicheCloud));
    const int deleted = idFiche != 0
        ? execAffected(local,
            QStringLiteral("DELETE FROM fiche WHERE idFiche = :idFiche AND idCloudFiche = :idCloudFiche"),
            { { QStringLiteral(":idFiche"), idFiche }, { QStringLiteral(":idCloudFiche"), idFicheCloud } })
        // This company's received copies of the case alone.
        : execAffected(local,
            QStringLiteral("DELETE FROM fiche WHERE idCloudFiche = :idCloudFiche AND idCloudSociete2 = :company AND "
                           "send = 1 AND idCloudSociete <> :sameCompany"),
            { { QStringLiteral(":idCloudFiche"), idFicheCloud }, { QStringLiteral(":company"), ownCompany },
                { QStringLiteral(":sameCompany"), ownCompany } });
    if (deleted > 0)
        qDebug() << "Cloud : the copy of cloud case" << idFicheCloud << "left this computer, its step made elsewhere";
    return deleted > 0;
}

bool CloudExchange::setFicheReceivingUser(QVector<uint> ids, const std::function<bool()>& goOn, StepOutcome* outcome)
{
    StepOutcome result;
    result.step = StepOutcome::Step::Accept;
    const auto told = [&](bool value) {
        if (outcome)
            *outcome = result;
        return value;
    };
    if (ids.size() < 3)
        return told(false);
    const uint idFicheCloud = ids.at(1);
    const uint idCloudUser2 = ids.at(2);
    // The cloud row is this user's: it was changed now, or it was already
    // (the same acceptance, from an earlier call a time-out cut or from
    // another computer of this user: the local copy then takes what the
    // next refresh would give it).
    bool mine = false;
    uint own = 0;
    bool leaves = false;
    {
        StatementRunner cloud(m_tools, StatementRunner::Cloud, QStringLiteral("accept"));
        if (cloud.isOpen()) {
            // Once begun, the update may land after the road was given up (a
            // held table frees it later): the window says it may have, and
            // the next refresh that reaches the cloud marks the case here.
            if (!KvRoad::beginKeptStep())
                return told(false);
            const int changed = execAffected(cloud,
                QStringLiteral("UPDATE fiche SET idCloudUser2 = :user WHERE idFicheCloud = :idFicheCloud AND "
                               "avancement = 1 AND idCloudSociete2 = ")
                    + ownCompany() + QStringLiteral(" AND (idCloudUser2 = 0 OR idCloudUser2 = :sameUser)"),
                { { QStringLiteral(":idFicheCloud"), idFicheCloud },
                    { QStringLiteral(":ownLogin"), m_tools->getLogin() }, { QStringLiteral(":user"), idCloudUser2 },
                    { QStringLiteral(":sameUser"), idCloudUser2 } });
            mine = changed > 0;
            if (changed == 0) {
                result = readStepOutcome(cloud, idFicheCloud, StepOutcome::Step::Accept, &own, &leaves);
                mine = result.kind == StepOutcome::Kind::AcceptedBy && result.user == idCloudUser2;
                if (!mine && result.kind != StepOutcome::Kind::NotReached)
                    qDebug() << "Cloud : cloud case" << idFicheCloud << "is not free for user" << idCloudUser2;
            }
            if (changed < 0)
                qWarning() << "Cloud : accepting cloud case" << idFicheCloud << "failed on the cloud";
        }
    }
    // Not taken on the cloud: the local copy stays as it was, so that the
    // order is offered again here; a copy of a case that left the company
    // leaves, as the next refresh would take it.
    if (!mine) {
        if (result.refused() && leaves)
            result.copyLeft = leaveCopyHere(idFicheCloud, 0, own);
        return told(false);
    }
    // Landed for the caller once the local copy took the user too.
    result = StepOutcome();
    result.step = StepOutcome::Step::Accept;
    const LocalWrite place(m_tools);
    if (!place.allowed() || (goOn && !goOn())) {
        qDebug() << "Cloud : acceptance of cloud case" << idFicheCloud << "given up before the local copy";
        return told(false);
    }
    // The received copy alone (send 1): where the sender's own case shares
    // this database, its row keeps its sender's side.
    StatementRunner local(m_tools, StatementRunner::Local, QStringLiteral("accept"));
    const bool marked = local.exec(
        QStringLiteral("UPDATE fiche SET idCloudUser2 = :user WHERE idCloudFiche = :idCloudFiche AND send = 1"),
        { { QStringLiteral(":user"), idCloudUser2 }, { QStringLiteral(":idCloudFiche"), idFicheCloud } });
    if (marked)
        result.kind = StepOutcome::Kind::Landed;
    return told(marked);
}

bool CloudExchange::withdrawReceivingUser(uint idFicheCloud, uint idCloudUser2)
{
    bool cloudOk = false;
    if (!KvRoadWrites::keptStep())
        return false;
    {
        StatementRunner cloud(m_tools, StatementRunner::Cloud, QStringLiteral("withdraw"));
        cloudOk = execAffected(cloud,
                      QStringLiteral("UPDATE fiche SET idCloudUser2 = 0 WHERE idFicheCloud = :idFicheCloud AND "
                                     "idCloudUser2 = :user AND avancement = 1 AND idCloudSociete2 = ")
                          + ownCompany(),
                      { { QStringLiteral(":idFicheCloud"), idFicheCloud }, { QStringLiteral(":user"), idCloudUser2 },
                          { QStringLiteral(":ownLogin"), m_tools->getLogin() } })
            >= 0;
    }
    StatementRunner local(m_tools, StatementRunner::Local, QStringLiteral("withdraw"));
    const bool localOk = local.exec(
        QStringLiteral("UPDATE fiche SET idCloudUser2 = 0 WHERE idCloudFiche = :idCloudFiche AND idCloudUser2 = :user"),
        { { QStringLiteral(":idCloudFiche"), idFicheCloud }, { QStringLiteral(":user"), idCloudUser2 } });
    if (!cloudOk || !localOk)
        qWarning() << "Cloud : acceptance of cloud case" << idFicheCloud << "not fully withdrawn";
    return cloudOk && localOk;
}

bool CloudExchange::rejectCloudFiche(
    uint idFicheCloud, uint idCloudUser2, QString noteRealisation, StepOutcome* outcome)
{
    StepOutcome result;
    result.step = StepOutcome::Step::Refuse;
    const auto told = [&](bool value) {
        if (outcome)
            *outcome = result;
        return value;
    };
    StatementRunner cloud(m_tools, StatementRunner::Cloud, QStringLiteral("reject"));
    if (!cloud.isOpen() || !KvRoadWrites::keptStep())
        return told(false);
    // Kept until its landing is known: a statement cut now may land later.
    const bool begunBefore = refusalBegunHere(idFicheCloud, noteRealisation);
    noteRefusalBegun(idFicheCloud, noteRealisation);
    const int changed = execAffected(cloud,
        QStringLiteral("UPDATE fiche SET avancement = 0, idCloudUser2 = 0, note_realisation = :note WHERE "
                       "idFicheCloud = :idFicheCloud AND avancement = 1 AND idCloudUser2 = :user AND "
                       "idCloudSociete2 = ")
            + ownCompany(),
        { { QStringLiteral(":note"), noteRealisation }, { QStringLiteral(":idFicheCloud"), idFicheCloud },
            { QStringLiteral(":user"), idCloudUser2 }, { QStringLiteral(":ownLogin"), m_tools->getLogin() } });
    if (changed < 0)
        return told(false);
    if (changed == 0) {
        uint own = 0;
        bool leaves = false;
        result = readStepOutcome(cloud, idFicheCloud, StepOutcome::Step::Refuse, &own, &leaves);
        if (result.kind == StepOutcome::Kind::NotReached)
            return told(false);
        // Sent back by an earlier call of this process that a time-out cut:
        // the same refusal, done. Any other refusal was made elsewhere.
        const bool sameHere = result.kind == StepOutcome::Kind::Refused && begunBefore
            && countCloudFiches(cloud,
                   QStringLiteral("idFicheCloud = :idFicheCloud AND NOT (note_realisation <=> :note)"),
                   { { QStringLiteral(":idFicheCloud"), idFicheCloud }, { QStringLiteral(":note"), noteRealisation } })
                == 0;
        forgetRefusalsBegun(idFicheCloud);
        if (!sameHere) {
            qDebug() << "Cloud : cloud case" << idFicheCloud << "is no longer to be refused here";
            if (result.refused() && leaves)
                result.copyLeft = leaveCopyHere(idFicheCloud, 0, own);
            return told(false);
        }
        qDebug() << "Cloud : cloud case" << idFicheCloud << "already sent back by an earlier call";
    }
    forgetRefusalsBegun(idFicheCloud);
    result = StepOutcome();
    result.step = StepOutcome::Step::Refuse;
    result.kind = StepOutcome::Kind::Landed;
    if (!cloud.exec(QStringLiteral("UPDATE commandes SET etat = -1 WHERE idCloudFiche = :idCloudFiche"),
            { { QStringLiteral(":idCloudFiche"), idFicheCloud } }))
        qWarning() << "Cloud : order row of cloud case" << idFicheCloud << "not marked rejected";
    return told(true);
}

bool CloudExchange::takeLandedAcceptance(uint idFicheCloud, uint idCloudUser2, uint idCloudSociete)
{
    if (idCloudUser2 == 0)
        return false;
    {
        StatementRunner cloud(m_tools, StatementRunner::Cloud, QStringLiteral("accept"));
        if (countCloudFiches(cloud,
                QStringLiteral("idFicheCloud = :idFicheCloud AND idCloudUser2 = :user AND avancement = 1 AND "
                               "idCloudSociete2 = ")
                    + ownCompany(),
                { { QStringLiteral(":idFicheCloud"), idFicheCloud }, { QStringLiteral(":user"), idCloudUser2 },
                    { QStringLiteral(":ownLogin"), m_tools->getLogin() } })
            <= 0)
            return false;
    }
    return markAcceptedHere(idFicheCloud, idCloudUser2, idCloudSociete);
}

bool CloudExchange::markAcceptedHere(uint idFicheCloud, uint idCloudUser2, uint idCloudSociete)
{
    if (idCloudUser2 == 0 || idCloudSociete == 0 || !KvRoadWrites::keptStep())
        return false;
    StatementRunner local(m_tools, StatementRunner::Local, QStringLiteral("accept"));
    const bool marked
        = execAffected(local,
              QStringLiteral("UPDATE fiche SET idCloudUser2 = :user WHERE idCloudFiche = :idCloudFiche "
                             "AND idCloudUser2 = 0 AND idCloudSociete2 = :company AND avancement = 1 AND send = 1"),
              { { QStringLiteral(":user"), idCloudUser2 }, { QStringLiteral(":idCloudFiche"), idFicheCloud },
                  { QStringLiteral(":company"), idCloudSociete } })
        > 0;
    if (marked)
        qDebug() << "Cloud : cloud case" << idFicheCloud << "accepted on the cloud by user" << idCloudUser2
                 << "is marked accepted here";
    return marked;
}

bool CloudExchange::shipCloudFiche(
    QVector<uint> ids, QDateTime dateDeliver, const StepRecord& keepRecord, StepOutcome* outcome)
{
    const uint idFicheCloud = ids.value(0);
    const uint idFiche = ids.value(1);
    qDebug() << " Update to avancemetn 2 begin";
    const TransitionRun run(m_tools, idFiche);
    emit m_tools->ficheloadingStart(idFiche);
    emit m_tools->sendUnselectFiche();
    StepOutcome result;
    result.step = StepOutcome::Step::Ship;
    bool recorded = false;
    bool known = false;
    bool orderMarked = false;
    uint own = 0;
    bool leaves = false;
    // This computer's own earlier ship of the case, kept until its end is known.
    BegunStep earlier;
    bool hadRecord = false;
    // Not begun once the road was given up: the case stays as the window told.
    if (idFicheCloud != 0 && hasCloudAccount(m_tools) && KvRoadWrites::keptStep()) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        hadRecord = BegunSteps::find(idFiche, &earlier) && earlier.kind == BegunStep::Kind::Ship
            && earlier.idCloudFiche == idFicheCloud;
        BegunStep step;
        step.kind = BegunStep::Kind::Ship;
        step.idFiche = idFiche;
        step.idCloudFiche = idFicheCloud;
        step.when = now;
        step.deliver = dateDeliver;
        recorded = beginRecord(m_tools, step);
        if (!recorded) {
            result.kind = StepOutcome::Kind::NotBegun;
            result.problem = BegunSteps::problem();
        } else {
            StatementRunner cloud(m_tools->cloudParams(), TaskConnection::cloudName(idFiche));
            // From the state this computer saw: sent, and accepted within this company.
            const int changed = execAffected(cloud,
                QStringLiteral("UPDATE fiche SET avancement = 2, date_modif = :now, dateDeliver = :dateDeliver "
                               "WHERE idFicheCloud = :idFicheCloud AND avancement = 1 AND idCloudUser2 <> 0 AND "
                               "idCloudSociete2 = ")
                    + ownCompany(),
                { { QStringLiteral(":now"), now }, { QStringLiteral(":dateDeliver"), dateDeliver },
                    { QStringLiteral(":idFicheCloud"), idFicheCloud },
                    { QStringLiteral(":ownLogin"), m_tools->getLogin() } });
            if (changed > 0) {
                result.kind = StepOutcome::Kind::Landed;
            } else if (changed == 0) {
                result = readStepOutcome(cloud, idFicheCloud, StepOutcome::Step::Ship, &own, &leaves);
                if (result.kind == StepOutcome::Kind::Shipped && hadRecord) {
                    // This computer's earlier ship landed late: the same one
                    // when it holds this delivery date.
                    const int same = countCloudFiches(cloud,
                        QStringLiteral("idFicheCloud = :idFicheCloud AND avancement = 2 AND dateDeliver <=> "
                                       ":dateDeliver"),
                        { { QStringLiteral(":idFicheCloud"), idFicheCloud },
                            { QStringLiteral(":dateDeliver"), dateDeliver } });
                    if (same > 0)
                        result.kind = StepOutcome::Kind::Landed;
                    else if (same < 0)
                        result.kind = StepOutcome::Kind::NotReached;
                    else
                        result.shippedHere = true;
                }
            }
            known = result.kind != StepOutcome::Kind::NotReached;
            orderMarked = result.landed()
                && cloud.exec(
                    ShipOrder, { { QStringLiteral(":now"), now }, { QStringLiteral(":idCloudFiche"), idFicheCloud } });
            if (result.landed() && !orderMarked)
                qWarning() << "Cloud : order row of cloud case" << idFicheCloud << "not marked shipped";
        }
    }
    const bool shipped = result.landed();
    // The laboratory keeps no copy of a shipped case, once its archive is written.
    const bool gone = shipped && deleteLocalFiche(m_tools, idFiche, keepRecord);
    if (recorded) {
        if (result.shippedHere) {
            // The earlier ship's record stays for the refresh, which completes
            // it with its own date and archive.
            if (!BegunSteps::begin(earlier))
                qWarning() << "Cloud : the earlier ship of case" << idFiche << "could not be kept for the refresh";
        } else {
            endRecord(idFiche, known, shipped, gone && orderMarked);
        }
    }
    if (!shipped && result.refused() && leaves && !result.shippedHere)
        result.copyLeft = leaveCopyHere(idFicheCloud, idFiche, own);
    if (outcome)
        *outcome = result;
    emit m_tools->ficheloadingStop(idFiche, 0, gone ? 2 : localAvancement(idFiche, 1));
    return shipped;
}

bool CloudExchange::finishCloudFiche(QVector<uint> ids, const StepRecord& keepRecord, StepOutcome* outcome)
{
    const uint idFicheCloud = ids.value(0);
    const uint idFiche = ids.value(1);
    StepOutcome result;
    result.step = StepOutcome::Step::Finish;
    if (idFiche == 0 || idFiche == 4294967295u) {
        if (outcome)
            *outcome = result;
        return false;
    }
    const TransitionRun run(m_tools, idFiche);
    emit m_tools->ficheloadingStart(idFiche);
    emit m_tools->sendUnselectFiche();
    bool recorded = false;
    bool known = false;
    bool orderMarked = false;
    uint own = 0;
    bool leaves = false;
    if (idFicheCloud != 0 && hasCloudAccount(m_tools) && KvRoadWrites::keptStep()) {
        BegunStep earlier;
        const bool hadRecord = BegunSteps::find(idFiche, &earlier) && earlier.kind == BegunStep::Kind::Finish
            && earlier.idCloudFiche == idFicheCloud;
        BegunStep step;
        step.kind = BegunStep::Kind::Finish;
        step.idFiche = idFiche;
        step.idCloudFiche = idFicheCloud;
        step.when = QDateTime::currentDateTimeUtc();
        recorded = beginRecord(m_tools, step);
        if (!recorded) {
            result.kind = StepOutcome::Kind::NotBegun;
            result.problem = BegunSteps::problem();
        } else {
            StatementRunner cloud(m_tools->cloudParams(), TaskConnection::cloudName(idFiche));
            // From the state this computer saw: shipped, sent by this company.
            const int deleted = execAffected(cloud,
                QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = :idFicheCloud AND avancement = 2 AND "
                               "idCloudSociete = ")
                    + ownCompany(),
                { { QStringLiteral(":idFicheCloud"), idFicheCloud },
                    { QStringLiteral(":ownLogin"), m_tools->getLogin() } });
            if (deleted > 0) {
                result.kind = StepOutcome::Kind::Landed;
            } else if (deleted == 0) {
                // No row left after this computer's earlier finish: it landed
                // late. Without one, the finish was made elsewhere or the
                // case went another way.
                const int left = hadRecord ? countCloudFiches(cloud, QStringLiteral("idFicheCloud = :idFicheCloud"),
                                     { { QStringLiteral(":idFicheCloud"), idFicheCloud } })
                                           : 1;
                if (left == 0)
                    result.kind = StepOutcome::Kind::Landed;
                else if (left > 0)
                    result = readStepOutcome(cloud, idFicheCloud, StepOutcome::Step::Finish, &own, &leaves);
            }
            known = result.kind != StepOutcome::Kind::NotReached;
            orderMarked
                = result.landed() && cloud.exec(FinishOrder, { { QStringLiteral(":idCloudFiche"), idFicheCloud } });
            if (result.landed() && !orderMarked)
                qWarning() << "Cloud : order row of cloud case" << idFicheCloud << "not marked finished";
        }
    }
    const bool finished = result.landed();
    bool gone = false;
    if (finished) {
        // The row is gone: its pictures must not stay on the storage.
        deleteCaseObjects(m_tools->getCloudStorage(), idFicheCloud, CloudObjectName::allSuffixes());
        gone = deleteLocalFiche(m_tools, idFiche, keepRecord);
    }
    if (recorded)
        endRecord(idFiche, known, finished, gone && orderMarked);
    if (!finished && result.refused() && leaves)
        result.copyLeft = leaveCopyHere(idFicheCloud, idFiche, own);
    if (outcome)
        *outcome = result;
    emit m_tools->ficheloadingStop(idFiche, 0, gone ? 3 : localAvancement(idFiche, 2));
    return finished;
}

CloudExchange::Landing CloudExchange::begunStepLanding(const BegunStep& step)
{
    if (!hasCloudAccount(m_tools))
        return Landing::Unknown;
    StatementRunner cloud(m_tools, StatementRunner::Cloud, QStringLiteral("completion"));
    if (!cloud.isOpen())
        return Landing::Unknown;
    const SqlBindings byId { { QStringLiteral(":idFicheCloud"), step.idCloudFiche } };
    bool ran = false;
    // Read behind a statement still waiting for the row (a session the
    // program's end cut, whose change lands once the row is free), never
    // before it.
    const SqlRows rows = cloud.select(
        QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = :idFicheCloud LOCK IN SHARE MODE"), byId,
        &ran);
    if (!ran)
        return Landing::Unknown;
    if (step.kind == BegunStep::Kind::Finish)
        return rows.isEmpty() ? Landing::Landed : Landing::NotLanded;
    if (!rows.isEmpty())
        return rows.first().value(0).toUInt() >= 2 ? Landing::Landed : Landing::NotLanded;
    // The row gone: the practice finished the case it saw shipped, or took
    // its order back before any ship.
    const SqlRows orders = cloud.select(
        QStringLiteral("SELECT COUNT(*) FROM commandes WHERE idCloudFiche = :idFicheCloud AND etat IN (2, 3)"), byId,
        &ran);
    if (!ran || orders.isEmpty())
        return Landing::Unknown;
    return orders.first().value(0).toInt() > 0 ? Landing::Landed : Landing::NotLanded;
}

bool CloudExchange::completeBegunStepOnCloud(const BegunStep& step)
{
    if (!hasCloudAccount(m_tools) || !KvRoadWrites::keptStep())
        return false;
    bool marked = false;
    {
        StatementRunner cloud(m_tools, StatementRunner::Cloud, QStringLiteral("completion"));
        if (step.kind == BegunStep::Kind::Ship) {
            // A finish that came meanwhile has written its own state.
            marked = execAffected(cloud,
                         ShipOrder + QStringLiteral(" AND (etat IS NULL OR etat NOT IN (2, 3))"),
                         { { QStringLiteral(":now"), step.when.isValid() ? step.when : QDateTime::currentDateTimeUtc() },
                             { QStringLiteral(":idCloudFiche"), step.idCloudFiche } })
                >= 0;
        } else {
            marked = execAffected(cloud, FinishOrder, { { QStringLiteral(":idCloudFiche"), step.idCloudFiche } }) >= 0;
        }
    }
    if (!marked) {
        qWarning() << "Cloud : order row of cloud case" << step.idCloudFiche << "not written, its step kept";
        return false;
    }
    if (step.kind == BegunStep::Kind::Finish)
        deleteCaseObjects(m_tools->getCloudStorage(), step.idCloudFiche, CloudObjectName::allSuffixes());
    return true;
}

int CloudExchange::begunStepCopy(const BegunStep& step)
{
    StatementRunner local(m_tools, StatementRunner::Local, QStringLiteral("completion"));
    bool ran = false;
    const SqlRows rows = local.select(
        QStringLiteral("SELECT 1 FROM fiche WHERE idFiche = :idFiche AND idCloudFiche = :idCloudFiche"),
        { { QStringLiteral(":idFiche"), step.idFiche }, { QStringLiteral(":idCloudFiche"), step.idCloudFiche } }, &ran);
    if (!ran)
        return -1;
    return rows.isEmpty() ? 0 : 1;
}

bool CloudExchange::deleteBegunStepCopy(const BegunStep& step)
{
    const LocalWrite place(m_tools);
    if (!place.allowed() || !KvRoadWrites::keptStep())
        return false;
    StatementRunner local(m_tools, StatementRunner::Local, QStringLiteral("completion"));
    return execAffected(local,
               QStringLiteral("DELETE FROM fiche WHERE idFiche = :idFiche AND idCloudFiche = :idCloudFiche"),
               { { QStringLiteral(":idFiche"), step.idFiche }, { QStringLiteral(":idCloudFiche"), step.idCloudFiche } })
        >= 0;
}

bool CloudExchange::leaveCopyMadeElsewhere(uint idCloudFiche, uint idFiche, uint idCloudUser, uint idCloudSociete)
{
    const LocalWrite place(m_tools);
    if (!place.allowed() || !KvRoadWrites::keptStep())
        return false;
    // Only the row the comparison read as this user's: the same ownership.
    StatementRunner local(m_tools, StatementRunner::Local, QStringLiteral("refresh"));
    return execAffected(local,
               QStringLiteral("DELETE FROM fiche WHERE idFiche = :idFiche AND idCloudFiche = :idCloudFiche AND "
                              "(idCloudUser1 = :u1 OR idCloudUser2 = :u2 OR (idCloudUser2 = 0 AND idCloudSociete2 = "
                              ":c AND send = 1))"),
               { { QStringLiteral(":idFiche"), idFiche }, { QStringLiteral(":idCloudFiche"), idCloudFiche },
                   { QStringLiteral(":u1"), idCloudUser }, { QStringLiteral(":u2"), idCloudUser },
                   { QStringLiteral(":c"), idCloudSociete } })
        >= 0;
}
