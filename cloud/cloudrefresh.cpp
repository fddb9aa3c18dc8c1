#include "cloud/cloudexchange.h"

#include "cloud/begunsteps.h"
#include "cloud/cloudexchange_p.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/roadpulse.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QSqlRecord>

#include <optional>

using namespace CloudExchangeDetail;

namespace
{
const QString Purpose = QStringLiteral("refresh");

// The columns a received case takes over from its cloud row, by name.
const QStringList CopiedColumns = { QStringLiteral("idUser"), QStringLiteral("idCloudUser2"),
    QStringLiteral("idCloudUser1"), QStringLiteral("nom_societe1"), QStringLiteral("nom_societe2"),
    QStringLiteral("idCloudSociete"), QStringLiteral("idCloudSociete2"), QStringLiteral("date_modif"),
    QStringLiteral("dateDeliver"), QStringLiteral("nom"), QStringLiteral("prenom"), QStringLiteral("avancement"),
    QStringLiteral("id_dent"), QStringLiteral("exigence"), QStringLiteral("exigenceTrans"),
    QStringLiteral("note_commande"), QStringLiteral("sexe_age"), QStringLiteral("listeDents"),
    QStringLiteral("typeContour"), QStringLiteral("TypeMoignon"), QStringLiteral("couleurMoignon"),
    QStringLiteral("matrice_calibration"), QStringLiteral("typeCommande"), QStringLiteral("version"),
    QStringLiteral("VARCHAR1"), QStringLiteral("isIntensityLambdas") };

// The six pictures a sent case carries, downloaded in order. A picture the
// store does not hold is kept as empty bytes (the case has none), never as the
// reply's body; one whose download failed or was cut leaves the case whole on
// the cloud for the next refresh, as do missing or empty main pictures.
struct CasePictures {
    QVector<QByteArray> bytes; // _pd, _cd, _ct1.._ct4
    bool complete = false;
};

// One picture of the case into data: true when it came whole (and, for a
// main picture, not empty) or, where absentAllowed, when the store holds no
// such picture (data then empty); false when it cannot be had now.
bool fetchPicture(cloud_storage* storage, const QString& name, bool absentAllowed, QByteArray* data)
{
    cloud_storage::Fetch fetch = cloud_storage::Fetch::Failed;
    *data = storage ? storage->getObject(name, &fetch) : QByteArray();
    if (fetch == cloud_storage::Fetch::Whole && (absentAllowed || !data->isEmpty()))
        return true;
    if (fetch == cloud_storage::Fetch::Missing && absentAllowed)
        return true;
    qWarning().noquote() << "Cloud : picture" << name << "not received";
    return false;
}

CasePictures downloadPictures(cloud_storage* storage, uint idCloudFiche)
{
    CasePictures pictures;
    for (const QString& suffix : CloudObjectName::sentSuffixes()) {
        QByteArray data;
        const bool main = pictures.bytes.size() < 2;
        if (!fetchPicture(storage, CloudObjectName::make(idCloudFiche, suffix), !main, &data))
            return pictures;
        pictures.bytes.append(data);
    }
    pictures.complete = true;
    return pictures;
}

// Whether a local row already holds a received copy of that cloud case (true
// also when it cannot be told, so that no second copy is made). The sender's
// own case, where sender and receiver share this database, is no such copy:
// it has the sender's local id and belongs to a local user whose cloud id is
// the sender's. The local id alone proves nothing, since the ids of two
// databases coincide; a cloud user id belongs to one company only.
bool hasLocalCopy(const StatementRunner& local, const QSqlRecord& cloudRow)
{
    const uint sender = cloudRow.value(QStringLiteral("idCloudUser1")).toUInt();
    bool ran = false;
    const SqlRows rows = local.select(
        QStringLiteral("SELECT f.idFiche FROM fiche f WHERE f.idCloudFiche = :idCloudFiche AND NOT (f.idFiche = "
                       ":senderFiche AND f.idCloudUser1 = :sender AND EXISTS (SELECT 1 FROM utilisateur u WHERE "
                       "u.idUtilisateur = f.idUser AND u.idCloud = :senderUser AND u.idCloud <> 0))"),
        { { QStringLiteral(":idCloudFiche"), cloudRow.value(QStringLiteral("idFicheCloud")) },
            { QStringLiteral(":senderFiche"), cloudRow.value(QStringLiteral("idFiche")).toUInt() },
            { QStringLiteral(":sender"), sender }, { QStringLiteral(":senderUser"), sender } },
        &ran);
    return !ran || !rows.isEmpty();
}
// What the order row of a cloud case says of it.
struct OrderRow {
    bool read = false; // false: it could not be read
    bool present = false; // false: the case has no order row
    int etat = 0;
};

OrderRow readOrderRow(const StatementRunner& cloud, uint idCloudFiche)
{
    OrderRow order;
    if (!cloud.isOpen())
        return order;
    const SqlRows rows = cloud.select(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = :idCloudFiche "
                                                     "AND etat IS NOT NULL ORDER BY idCommande DESC LIMIT 1"),
        { { QStringLiteral(":idCloudFiche"), idCloudFiche } }, &order.read);
    order.present = order.read && !rows.isEmpty();
    if (order.present)
        order.etat = rows.first().value(0).toInt();
    return order;
}
// Whether the local user idUser is the cloud user sender.
bool sentByLocalUser(SQL_tools* tools, uint idUser, uint sender)
{
    if (sender == 0)
        return false;
    StatementRunner local(tools, StatementRunner::Local, QStringLiteral("refresh"));
    const SqlRows rows = local.select(
        QStringLiteral("SELECT COUNT(*) FROM utilisateur WHERE idUtilisateur = :idUser AND idCloud = :sender"),
        { { QStringLiteral(":idUser"), idUser }, { QStringLiteral(":sender"), sender } }, nullptr);
    return !rows.isEmpty() && rows.first().value(0).toInt() > 0;
}

// Whether the cloud case is still addressed to company C and accepted by a
// user other than U: 1 yes, 0 no, -1 when it cannot be read.
int takenByColleague(const StatementRunner& cloud, uint idCloudFiche, uint C, uint U)
{
    if (!cloud.isOpen())
        return -1;
    bool ran = false;
    const SqlRows rows = cloud.select(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = :idCloudFiche AND "
                                                     "idCloudSociete2 = :c AND idCloudUser2 <> 0 AND idCloudUser2 <> :u "
                                                     "AND avancement = 1"),
        { { QStringLiteral(":idCloudFiche"), idCloudFiche }, { QStringLiteral(":c"), C }, { QStringLiteral(":u"), U } },
        &ran);
    if (!ran || rows.isEmpty())
        return -1;
    return rows.first().value(0).toInt() > 0 ? 1 : 0;
}
} // namespace

bool CloudExchange::passesVersionGate(double caseVersion, double runningVersion)
{
    return qint64(caseVersion) <= qint64(runningVersion);
}

uint CloudExchange::compareCloudFiches(uint C, uint U, QList<QPair<uint, uint>>* toUpdate, QList<uint>* localNotOnCloud,
    QList<uint>* cloudNotOnLocal, QList<uint>* deletedFromCloud, bool* complete, QList<QPair<uint, uint>>* elsewhere,
    QList<uint>* refusedElsewhere)
{
    if (complete)
        *complete = false;
    QList<QPair<uint, uint>> leaving;
    const auto abandon = [&](const char* line) {
        toUpdate->clear();
        localNotOnCloud->clear();
        cloudNotOnLocal->clear();
        deletedFromCloud->clear();
        if (elsewhere)
            elsewhere->clear();
        if (refusedElsewhere)
            refusedElsewhere->clear();
        qWarning() << line;
        return 0u;
    };
    // A statement that timed out has marked the cloud silent: the next ones
    // would each wait out their own time-out.
    const quint64 timeoutsBefore = SQL_tools::cloudTimeoutsOnThisThread();
    const auto cut = [timeoutsBefore] { return SQL_tools::cloudTimeoutsOnThisThread() != timeoutsBefore; };
    const double running = double(m_tools->getVersion());
    uint heldBack = 0;

    // The copies whose ship or finish this computer began are the refresh's
    // completion's (its record decides), never this comparison's.
    // Records that cannot be read tell nothing: no copy is then taken for
    // one whose step was not begun here, and nothing is done on the cloud.
    bool recordsRead = false;
    const QList<BegunStep> begun = BegunSteps::of(0, &recordsRead);
    if (!recordsRead)
        return abandon("Steps begun here not read, refresh aborded");

    // Clean-up and the new received cases.
    {
        if (!hasCloudAccount(m_tools))
            return abandon("Sql problem! refresh aborded");
        StatementRunner cloud(m_tools, StatementRunner::Cloud, Purpose);
        if (!cloud.isOpen())
            return abandon("Sql problem! refresh aborded");
        // What earlier deletions left on the store goes beside the refresh,
        // which a store still silent then does not hold.
        if (cloud_storage* storage = m_tools->getCloudStorage())
            storage->deleteKeptLater();

        // Cases the company sent to nobody, left over for an hour: another
        // computer's send in progress is younger than that.
        bool ran = false;
        const SqlBindings orphan { { QStringLiteral(":idCloudSociete"), C } };
        const QString orphanWhere = QStringLiteral("idCloudSociete = :idCloudSociete AND idCloudSociete2 = 0 AND "
                                                   "date_modif < UTC_TIMESTAMP() - INTERVAL 1 HOUR");
        const SqlRows orphans
            = cloud.select(QStringLiteral("SELECT idFicheCloud FROM fiche WHERE ") + orphanWhere, orphan, &ran);
        if (cut())
            return abandon("Sql problem! refresh aborded");
        for (const QSqlRecord& row : orphans) {
            // Each delete is a change the cloud keeps: none once the road was given up.
            if (!KvRoad::beginKeptStep())
                return abandon("Refresh given up, comparison stopped");
            const uint id = row.value(0).toUInt();
            SqlBindings one = orphan;
            one.append({ QStringLiteral(":idFicheCloud"), id });
            if (execAffected(cloud,
                    QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = :idFicheCloud AND ") + orphanWhere, one)
                > 0)
                deleteCaseObjects(m_tools->getCloudStorage(), id, CloudObjectName::sentSuffixes());
        }

        const SqlRows received = cloud.select(
            QStringLiteral("SELECT idFicheCloud, version FROM fiche WHERE idCloudSociete2 = :idCloudSociete2 AND "
                           "idCloudUser2 = 0 AND send = 0"),
            { { QStringLiteral(":idCloudSociete2"), C } }, &ran);
        if (cut())
            return abandon("Sql problem! refresh aborded");
        for (const QSqlRecord& row : received) {
            const double version = row.value(1).toDouble();
            qDebug().noquote() << "Verification des version a l'import prothésiste " << version << running;
            if (passesVersionGate(version, running))
                toUpdate->append({ row.value(0).toUInt(), 0u });
            else
                ++heldBack;
        }
    }

    // The local set. A case a local user sent is no received copy, even
    // where the receiving company's user keeps his cases in the same
    // database (its local user's cloud id is its sender's).
    bool localRan = false;
    SqlRows localRows;
    {
        StatementRunner local(m_tools, StatementRunner::Local, Purpose);
        localRows = local.select(
            QStringLiteral(
                "SELECT idCloudFiche, avancement, idFiche, version, idCloudUser2, idCloudSociete2, idCloudUser1 FROM "
                "fiche f WHERE send <> 2 AND "
                "idCloudFiche > 0 AND (idCloudUser1 = :u1 OR idCloudUser2 = :u2 OR "
                "(idCloudUser2 = 0 AND idCloudSociete2 = :c AND send = 1 AND NOT EXISTS (SELECT 1 FROM utilisateur u "
                "WHERE u.idUtilisateur = f.idUser AND u.idCloud = f.idCloudUser1 AND u.idCloud <> 0)))"),
            { { QStringLiteral(":u1"), U }, { QStringLiteral(":u2"), U }, { QStringLiteral(":c"), C } }, &localRan);
    }

    // The cloud set.
    bool cloudRan = false;
    SqlRows cloudRows;
    {
        StatementRunner cloud(m_tools, StatementRunner::Cloud, Purpose);
        if (!cloud.isOpen())
            return abandon("Sql problem ! refresh aborded");
        cloudRows = cloud.select(
            // Also the user's sent cases excluded from the refresh (send 2): they
            // are still there, so their local copies are no vanished cases.
            QStringLiteral("SELECT idFicheCloud, avancement, idCloudSociete2, note_realisation, version, send, "
                           "idCloudUser2 FROM fiche "
                           "WHERE (idCloudUser1 = :u1 AND avancement <> 3 AND avancement <> 4) OR "
                           "idCloudUser2 = :u2 OR (idCloudUser2 = 0 AND idCloudSociete2 = :c AND send = 1)"),
            { { QStringLiteral(":u1"), U }, { QStringLiteral(":u2"), U }, { QStringLiteral(":c"), C } }, &cloudRan);
    }
    // A set that could not be read must never look like vanished cases.
    if (!localRan || !cloudRan || cut())
        return abandon("Sql problem ! refresh aborded");
    // A copy this user received, not one this user sent: what the company
    // holds only as the laboratory.
    const auto received
        = [U, C](const QSqlRecord& l) { return U != 0 && l.value(6).toUInt() != U && l.value(5).toUInt() == C; };

    QSet<uint> recorded;
    for (const BegunStep& step : begun)
        recorded.insert(step.idFiche);
    QHash<uint, int> localById;
    QSet<uint> recordedCloudIds;
    for (int i = 0; i < localRows.size(); ++i) {
        const uint id = localRows.at(i).value(0).toUInt();
        if (recorded.contains(localRows.at(i).value(2).toUInt()))
            recordedCloudIds.insert(id);
        else
            localById.insert(id, i);
    }
    QHash<uint, int> cloudById;
    for (int i = 0; i < cloudRows.size(); ++i)
        cloudById.insert(cloudRows.at(i).value(0).toUInt(), i);

    for (const QSqlRecord& r : cloudRows) {
        const uint id = r.value(0).toUInt();
        if (r.value(5).toUInt() == 2 && r.value(6).toUInt() != U)
            continue; // excluded: seen by the local pass only
        if (recordedCloudIds.contains(id))
            continue;
        const uint cloudState = r.value(1).toUInt();
        const auto found = localById.constFind(id);
        if (found != localById.constEnd()) {
            const QSqlRecord& l = localRows.at(*found);
            const uint localState = l.value(1).toUInt();
            if (cloudState == 1 && localState == 2)
                deletedFromCloud->append(id);
            // A received copy whose case went back to its sender, or was
            // shipped or finished: another computer of this company made that
            // step, and the laboratory keeps no copy of such a case. The
            // sender's own copy takes the rejection path or the shipped state;
            // a shipped received copy (kept by an earlier program) whose case
            // is finished on the cloud closes it there as before.
            const bool closesFinished = cloudState == 3 && localState == 2;
            if (received(l) && (localState == 1 || localState == 2) && !closesFinished
                && (cloudState == 0 || cloudState == 2 || cloudState == 3)) {
                qDebug() << "Cloud : cloud case" << id << "was sent back, shipped or finished from another computer"
                         << "(cloud state" << cloudState << "), its copy here goes";
                leaving.append({ id, l.value(2).toUInt() });
                continue;
            }
            if (cloudState == 0 && localState == 1) {
                if (!KvRoad::beginKeptStep())
                    return abandon("Refresh given up, comparison stopped");
                qDebug() << " il se passe un reject";
                localNotOnCloud->append(id);
                m_tools->setFicheNoteRealisation(l.value(2).toUInt(), r.value(3).toString());
            }
            // Accepted by this user on the cloud, not here: an acceptance
            // that landed after its road was given up is marked here.
            if (cloudState == 1 && localState == 1 && U != 0 && r.value(6).toUInt() == U && l.value(4).toUInt() == 0) {
                if (!KvRoad::beginKeptStep())
                    return abandon("Refresh given up, comparison stopped");
                markAcceptedHere(id, U, C);
            }
            if (cloudState > localState)
                toUpdate->append({ id, cloudState });
            continue;
        }
        const bool ownCompany = r.value(2).toUInt() == C;
        const bool copy = cloudState == 1 || ((cloudState == 0 || cloudState == 2) && !ownCompany);
        if (!copy)
            continue;
        if (passesVersionGate(r.value(4).toDouble(), running))
            cloudNotOnLocal->append(id);
        else
            ++heldBack;
    }

    // Cases gone from the cloud, told apart by their order row. A received
    // copy leaves when its case was refused, shipped or finished (-1, 2, 3;
    // 0: closed by a laboratory's refresh): another computer of the company
    // made that step. The sender's own copy, the practice's only record of
    // the patient's case, leaves only once finished (3); any other way off
    // the cloud takes the rejection path, told and kept as a draft.
    std::optional<StatementRunner> orders;
    for (const QSqlRecord& l : localRows) {
        const uint state = l.value(1).toUInt();
        const uint id = l.value(0).toUInt();
        if ((state != 1 && state != 2) || cloudById.contains(id) || recorded.contains(l.value(2).toUInt()))
            continue;
        if (!orders)
            orders.emplace(m_tools, StatementRunner::Cloud, Purpose);
        const OrderRow order = readOrderRow(*orders, id);
        if (!order.read || cut())
            return abandon("Sql problem ! refresh aborded");
        const int etat = order.present ? order.etat : 1;
        const bool leaves = received(l) ? order.present && (etat == -1 || etat == 0 || etat == 2 || etat == 3)
                                        : order.present && etat == 3;
        if (leaves) {
            qDebug() << "Cloud : cloud case" << id << "was refused, shipped or finished from another computer (order"
                     << etat << "), its copy here goes";
            leaving.append({ id, l.value(2).toUInt() });
            continue;
        }
        // A received copy whose case another user of the company accepted
        // (on another computer): the case lives on, that user's; this
        // unaccepted copy goes with no archive.
        if (received(l)) {
            const int taken = takenByColleague(*orders, id, C, U);
            if (taken < 0 || cut())
                return abandon("Sql problem ! refresh aborded");
            if (taken > 0) {
                qDebug() << "Cloud : cloud case" << id << "was accepted by another user of the company, its copy here goes";
                leaving.append({ id, l.value(2).toUInt() });
                continue;
            }
        }
        localNotOnCloud->append(id);
        if (refusedElsewhere && !received(l) && order.present && etat == -1)
            refusedElsewhere->append(id);
    }
    if (elsewhere)
        *elsewhere = leaving;
    if (complete)
        *complete = true;
    return heldBack;
}

QList<QPair<uint, uint>> CloudExchange::getUnassignedReceivedFiches(uint idCloudSociete)
{
    QList<QPair<uint, uint>> out;
    StatementRunner local(m_tools, StatementRunner::Local, Purpose);
    const SqlRows rows = local.select(
        QStringLiteral("SELECT idFiche, idCloudFiche FROM fiche WHERE idCloudSociete2 = :idCloudSociete2 AND "
                       "idCloudFiche > 0 AND avancement = 1 AND send = 1 AND idCloudUser2 = 0"),
        { { QStringLiteral(":idCloudSociete2"), idCloudSociete } }, nullptr);
    for (const QSqlRecord& row : rows)
        out.append({ row.value(0).toUInt(), row.value(1).toUInt() });
    return out;
}

void CloudExchange::applyCloudFiche(uint idCloudFiche, uint target, bool* picturesMissing)
{
    const SqlBindings byId { { QStringLiteral(":idCloudFiche"), idCloudFiche } };
    if (target == 0) {
        if (!hasCloudAccount(m_tools))
            return;
        StatementRunner cloud(m_tools, StatementRunner::Cloud, idCloudFiche);
        if (!cloud.isOpen())
            return;
        bool ran = false;
        const SqlRows rows
            = cloud.select(QStringLiteral("SELECT * FROM fiche WHERE idFicheCloud = :idCloudFiche"), byId, &ran);
        if (!ran || rows.isEmpty())
            return;
        const CasePictures pictures = downloadPictures(m_tools->getCloudStorage(), idCloudFiche);
        if (!pictures.complete) {
            qWarning() << "Cloud : pictures of cloud case" << idCloudFiche << "not received, case left on the cloud";
            if (picturesMissing)
                *picturesMissing = true;
            return;
        }
        // Every picture is here: the case is applied whole, its local row
        // and then the cloud's mark, or not at all once the road was given up.
        if (!KvRoad::beginKeptStep()) {
            qDebug() << "Cloud : refresh given up, cloud case" << idCloudFiche << "left for the next refresh";
            return;
        }
        const QSqlRecord& row = rows.first();
        {
            StatementRunner local(m_tools, StatementRunner::Local, idCloudFiche);
            // A case fetched before whose mark did not reach the cloud.
            if (hasLocalCopy(local, row)) {
                qWarning() << "Cloud : cloud case" << idCloudFiche << "already held locally";
            } else {
                QStringList columns
                    = { QStringLiteral("idCloudFiche"), QStringLiteral("send"), QStringLiteral("date_creation"),
                          QStringLiteral("photo_dent"), QStringLiteral("carte_dent"), QStringLiteral("contexte1"),
                          QStringLiteral("contexte2"), QStringLiteral("contexte3"), QStringLiteral("contexte4") };
                SqlBindings values { { QStringLiteral(":idCloudFiche"), idCloudFiche }, { QStringLiteral(":send"), 1 },
                    { QStringLiteral(":date_creation"), QDateTime::currentDateTimeUtc() } };
                for (int i = 0; i < pictures.bytes.size(); ++i)
                    values.append({ QLatin1Char(':') + columns.at(3 + i), pictures.bytes.at(i) });
                for (const QString& column : CopiedColumns) {
                    columns.append(column);
                    values.append({ QLatin1Char(':') + column, row.value(column) });
                }
                QStringList placeholders;
                for (const QString& column : columns)
                    placeholders.append(QLatin1Char(':') + column);
                if (local.insert(QStringLiteral("INSERT INTO fiche (") + columns.join(QStringLiteral(", "))
                            + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')'),
                        values)
                    == 0)
                    return;
            }
        }
        if (!cloud.exec(QStringLiteral("UPDATE fiche SET send = 1 WHERE idFicheCloud = :idCloudFiche"), byId))
            qWarning() << "Cloud : cloud case" << idCloudFiche << "not marked as fetched";
        return;
    }
    if (target != 2 && target != 3)
        return;

    uint localState = 0;
    {
        StatementRunner local(m_tools, StatementRunner::Local, idCloudFiche);
        const SqlRows rows = local.select(
            QStringLiteral("SELECT idCloudFiche, avancement, version FROM fiche WHERE idCloudFiche = :idCloudFiche"),
            byId, nullptr);
        if (!rows.isEmpty())
            localState = rows.first().value(1).toUInt();
    }
    if ((target == 2 && localState != 1) || (target == 3 && localState != 2) || !hasCloudAccount(m_tools))
        return;

    StatementRunner cloud(m_tools, StatementRunner::Cloud, idCloudFiche);
    if (!cloud.isOpen())
        return;
    if (target == 2) {
        bool ran = false;
        const SqlRows rows = cloud.select(QStringLiteral("SELECT idCloudUser2, note_realisation, dateDeliver FROM "
                                                         "fiche WHERE idFicheCloud = :idCloudFiche"),
            byId, &ran);
        if (!ran || rows.isEmpty() || !KvRoad::beginKeptStep())
            return;
        StatementRunner local(m_tools, StatementRunner::Local, idCloudFiche);
        local.exec(QStringLiteral("UPDATE fiche SET avancement = 2, idCloudUser2 = :idCloudUser2, send = 1, "
                                  "date_modif = :date_modif, dateDeliver = :dateDeliver WHERE idCloudFiche = "
                                  ":idCloudFiche"),
            { { QStringLiteral(":idCloudUser2"), rows.first().value(0).toUInt() },
                { QStringLiteral(":date_modif"), QDateTime::currentDateTimeUtc() },
                { QStringLiteral(":dateDeliver"), rows.first().value(2) },
                { QStringLiteral(":idCloudFiche"), idCloudFiche } });
        return;
    }

    // Finished: the pictures go only with their row, so a kept row never
    // points at deleted pictures. The delete, the order's close and the local
    // state are one change: begun whole or not at all.
    if (!KvRoad::beginKeptStep())
        return;
    if (execAffected(cloud, QStringLiteral("DELETE FROM fiche WHERE idFicheCloud = :idCloudFiche"), byId) < 0)
        return;
    deleteCaseObjects(m_tools->getCloudStorage(), idCloudFiche, CloudObjectName::allSuffixes());
    if (!cloud.exec(QStringLiteral("UPDATE commandes SET etat = 0 WHERE idCloudFiche = :idCloudFiche"), byId))
        qWarning() << "Cloud : order row of cloud case" << idCloudFiche << "not closed";
    StatementRunner local(m_tools, StatementRunner::Local, idCloudFiche);
    local.exec(
        QStringLiteral("UPDATE fiche SET avancement = 3, date_modif = :date_modif WHERE idCloudFiche = :idCloudFiche"),
        { { QStringLiteral(":date_modif"), QDateTime::currentDateTimeUtc() },
            { QStringLiteral(":idCloudFiche"), idCloudFiche } });
}

bool CloudExchange::saveCloudFicheOnLocal(uint idCloudFiche, uint idUser, bool* picturesMissing)
{
    if (!hasCloudAccount(m_tools))
        return false;
    QSqlRecord row;
    {
        StatementRunner cloud(m_tools, StatementRunner::Cloud, idCloudFiche);
        if (!cloud.isOpen())
            return false;
        bool ran = false;
        const SqlRows rows = cloud.select(QStringLiteral("SELECT * FROM fiche WHERE idFicheCloud = :idCloudFiche"),
            { { QStringLiteral(":idCloudFiche"), idCloudFiche } }, &ran);
        if (!ran || rows.isEmpty())
            return false;
        row = rows.first();
    }
    const CasePictures pictures = downloadPictures(m_tools->getCloudStorage(), idCloudFiche);
    QByteArray prosthesis;
    const bool prosthesisOk = !pictures.complete || row.value(QStringLiteral("idCloudUser2")).toUInt() <= 1
        || fetchPicture(m_tools->getCloudStorage(),
            CloudObjectName::make(idCloudFiche, CloudObjectName::ProsthesisPhoto), true, &prosthesis);
    if (!pictures.complete || !prosthesisOk) {
        qWarning() << "Cloud : pictures of cloud case" << idCloudFiche << "not received, no local copy";
        if (picturesMissing)
            *picturesMissing = true;
        return false;
    }
    // The local copy, and for a returned case the cloud row's delete, are
    // one change: not begun once the road was given up.
    if (!KvRoad::beginKeptStep()) {
        qDebug() << "Cloud : refresh given up, cloud case" << idCloudFiche << "left for the next refresh";
        return false;
    }
    qDebug() << "Verif version saveCloudFicheOnLocal" << row.value(QStringLiteral("version")).toDouble();

    const bool returned = row.value(QStringLiteral("avancement")).toUInt() == 0;
    SqlBindings values;
    QStringList columns;
    const auto put = [&](const QString& column, const QVariant& value) {
        columns.append(column);
        values.append({ QLatin1Char(':') + column, value });
    };
    const QStringList pictureColumns
        = { QStringLiteral("photo_dent"), QStringLiteral("carte_dent"), QStringLiteral("contexte1"),
              QStringLiteral("contexte2"), QStringLiteral("contexte3"), QStringLiteral("contexte4") };
    for (int i = 0; i < pictureColumns.size(); ++i)
        put(pictureColumns.at(i), pictures.bytes.at(i));
    put(QStringLiteral("photo_prothese"), prosthesis);
    put(QStringLiteral("idCloudFiche"), returned ? 0u : idCloudFiche);
    put(QStringLiteral("send"), returned ? 0u : row.value(QStringLiteral("send")).toUInt());
    // The case this user sent from another computer is this local user's
    // here too (its local user there means nothing in this database).
    put(QStringLiteral("idUser"),
        returned || sentByLocalUser(m_tools, idUser, row.value(QStringLiteral("idCloudUser1")).toUInt())
            ? idUser
            : row.value(QStringLiteral("idUser")).toUInt());
    put(QStringLiteral("nom_societe2"), returned ? QString() : row.value(QStringLiteral("nom_societe2")).toString());
    put(QStringLiteral("idCloudSociete2"), returned ? 0u : row.value(QStringLiteral("idCloudSociete2")).toUInt());
    put(QStringLiteral("dateDeliver"),
        returned ? QVariant(QVariant::DateTime) : row.value(QStringLiteral("dateDeliver")));
    put(QStringLiteral("note_realisation"),
        returned ? QString() : row.value(QStringLiteral("note_realisation")).toString());
    put(QStringLiteral("isIntensityLambdas"), row.value(QStringLiteral("isIntensityLambdas")).toInt());
    put(QStringLiteral("date_creation"), row.value(QStringLiteral("date_creation")));
    for (const QString& column : CopiedColumns)
        if (!columns.contains(column))
            put(column, row.value(column));
    QStringList placeholders;
    for (const QString& column : columns)
        placeholders.append(QLatin1Char(':') + column);
    {
        StatementRunner local(m_tools, StatementRunner::Local, idCloudFiche);
        if (!returned && hasLocalCopy(local, row)) {
            qWarning() << "Cloud : cloud case" << idCloudFiche << "already held locally";
            return false;
        }
        if (local.insert(QStringLiteral("INSERT INTO fiche (") + columns.join(QStringLiteral(", "))
                    + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')'),
                values)
            == 0)
            return false;
    }
    if (returned)
        deleteCloudFiche(idCloudFiche, row.value(QStringLiteral("idCloudUser1")).toUInt());
    return true;
}

bool CloudExchange::detachCloudFiche(uint idCloudFiche, uint idCloudUser)
{
    qDebug() << " !!! Action dangereuse";
    const SqlBindings byId { { QStringLiteral(":idCloudFiche"), idCloudFiche } };
    uint receiver = 0;
    {
        StatementRunner local(m_tools, StatementRunner::Local, idCloudFiche);
        bool ran = false;
        const SqlRows rows = local.select(
            QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idCloudFiche = :idCloudFiche"), byId, &ran);
        if (!ran)
            return false;
        receiver = rows.isEmpty() ? 0u : rows.first().value(0).toUInt();
    }
    if (receiver != 0 && receiver == idCloudUser) {
        m_tools->deleteFicheByIdCloud(idCloudFiche, idCloudUser);
        return true;
    }
    StatementRunner local(m_tools, StatementRunner::Local, idCloudFiche);
    // The draft is its sender's here: a copy fetched from the cloud (on a
    // computer other than the one that sent it) carried that computer's
    // local user, and a draft is listed by its local user.
    SqlBindings detach = byId;
    detach.append({ QStringLiteral(":user"), idCloudUser });
    return local.exec(QStringLiteral("UPDATE fiche SET idUser = COALESCE((SELECT u.idUtilisateur FROM utilisateur u "
                                     "WHERE u.idCloud = fiche.idCloudUser1 AND u.idCloud = :user AND u.idCloud <> 0 "
                                     "ORDER BY u.idUtilisateur LIMIT 1), idUser), avancement = 0, idCloudUser2 = 0, "
                                     "nom_societe2 = '', idCloudSociete2 = 0, idCloudFiche = 0, send = 0 WHERE "
                                     "idCloudFiche = :idCloudFiche"),
        detach);
}

SqlRows CloudExchange::getFicheByIdCloud(uint idCloudFiche, uint idCloudUser)
{
    if (idCloudUser == 0)
        return {};
    StatementRunner local(m_tools, StatementRunner::Local, idCloudFiche);
    return local.select(QStringLiteral("SELECT idFiche, nom_societe2, nom, prenom, idCloudFiche, idUser, avancement, "
                                       "note_realisation FROM fiche WHERE idCloudFiche = :idCloudFiche AND "
                                       "(idCloudUser1 = :u1 OR idCloudUser2 = :u2)"),
        { { QStringLiteral(":idCloudFiche"), idCloudFiche }, { QStringLiteral(":u1"), idCloudUser },
            { QStringLiteral(":u2"), idCloudUser } },
        nullptr);
}

uint CloudExchange::getUnacceptedCopy(uint idCloudFiche, uint idCloudSociete)
{
    StatementRunner local(m_tools, StatementRunner::Local, idCloudFiche);
    const SqlRows rows = local.select(
        QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudFiche = :idCloudFiche AND idCloudSociete2 = :c AND "
                       "idCloudUser2 = 0"),
        { { QStringLiteral(":idCloudFiche"), idCloudFiche }, { QStringLiteral(":c"), idCloudSociete } }, nullptr);
    return rows.isEmpty() ? 0u : rows.first().value(0).toUInt();
}
