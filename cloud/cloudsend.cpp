#include "cloud/cloudexchange.h"

#include "cloud/cloudexchange_p.h"
#include "cloud/newfichemail.h"
#include "cloud/notificationoutbox.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/constants.h"
#include "core/roadpulse.h"
#include "core/threadpool.h"
#include "dispatch/smtp.h"
#include "store/roadwrites.h"
#include "store/sendmarks.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

using namespace CloudExchangeDetail;

namespace
{
const QString InsertCloudFiche = QStringLiteral(
    "INSERT INTO fiche (avancement, exigence, exigenceTrans, idCloudUser1, idCloudSociete, id_dent, idFiche, "
    "sexe_age, nom, prenom, nom_societe1, nom_societe2, note_commande, TypeMoignon, couleurMoignon, listeDents, "
    "typeContour, typeCommande, matrice_calibration, date_creation, dateDeliver, date_modif, version, VARCHAR1, "
    "isIntensityLambdas) VALUES (1, :exigence, :exigenceTrans, :idCloudUser1, :idCloudSociete, :id_dent, :idFiche, "
    ":sexe_age, :nom, :prenom, :nom_societe1, :nom_societe2, :note_commande, :TypeMoignon, :couleurMoignon, "
    ":listeDents, :typeContour, :typeCommande, :matrice_calibration, :date_creation, :dateDeliver, :date_modif, "
    ":version, :VARCHAR1, :isIntensityLambdas)");
// The same columns written over the row an earlier send left, hidden from
// the laboratory again until its pictures are stored anew.
const QString RewriteCloudFiche = QStringLiteral(
    "UPDATE fiche SET avancement = 1, exigence = :exigence, exigenceTrans = :exigenceTrans, idCloudUser1 = "
    ":idCloudUser1, idCloudSociete = :idCloudSociete, id_dent = :id_dent, idFiche = :idFiche, sexe_age = :sexe_age, "
    "nom = :nom, prenom = :prenom, nom_societe1 = :nom_societe1, nom_societe2 = :nom_societe2, note_commande = "
    ":note_commande, TypeMoignon = :TypeMoignon, couleurMoignon = :couleurMoignon, listeDents = :listeDents, "
    "typeContour = :typeContour, typeCommande = :typeCommande, matrice_calibration = :matrice_calibration, "
    "date_creation = :date_creation, dateDeliver = :dateDeliver, date_modif = :date_modif, version = :version, "
    "VARCHAR1 = :VARCHAR1, isIntensityLambdas = :isIntensityLambdas, idCloudSociete2 = 0 WHERE idFicheCloud = "
    ":idFicheCloud");

// The local cases whose send runs now in this process.
QMutex& sendsMutex()
{
    static QMutex mutex;
    return mutex;
}
QSet<uint>& sendsUnderWay()
{
    static QSet<uint> ids;
    return ids;
}

// A case's place among the sends under way, for the life of this object.
class SendPlace
{
public:
    explicit SendPlace(uint idFiche)
        : m_id(idFiche)
    {
        QMutexLocker lock(&sendsMutex());
        m_taken = !sendsUnderWay().contains(m_id);
        if (m_taken)
            sendsUnderWay().insert(m_id);
    }
    ~SendPlace()
    {
        if (!m_taken)
            return;
        QMutexLocker lock(&sendsMutex());
        sendsUnderWay().remove(m_id);
    }
    SendPlace(const SendPlace&) = delete;
    SendPlace& operator=(const SendPlace&) = delete;
    bool taken() const { return m_taken; }

private:
    uint m_id;
    bool m_taken = false;
};

// The case's columns as the cloud row takes them.
SqlBindings caseColumns(const CloudSendParams& p, float version, const QString& varchar1)
{
    return { { QStringLiteral(":exigence"), p.ints[CloudSendParams::Exigence] },
        { QStringLiteral(":exigenceTrans"), p.ints[CloudSendParams::ExigenceTrans] },
        { QStringLiteral(":idCloudUser1"), p.ints[CloudSendParams::IdCloudUser1] },
        { QStringLiteral(":idCloudSociete"), p.ints[CloudSendParams::IdCloudSociete] },
        { QStringLiteral(":id_dent"), p.ints[CloudSendParams::IdDent] },
        { QStringLiteral(":idFiche"), p.ints[CloudSendParams::IdFiche] },
        { QStringLiteral(":sexe_age"), p.ints[CloudSendParams::SexeAge] },
        { QStringLiteral(":nom"), p.strings[CloudSendParams::Nom] },
        { QStringLiteral(":prenom"), p.strings[CloudSendParams::Prenom] },
        { QStringLiteral(":nom_societe1"), p.strings[CloudSendParams::NomSociete1] },
        { QStringLiteral(":nom_societe2"), p.strings[CloudSendParams::NomSociete2] },
        { QStringLiteral(":note_commande"), p.strings[CloudSendParams::NoteCommande] },
        { QStringLiteral(":TypeMoignon"), p.strings[CloudSendParams::TypeMoignon] },
        { QStringLiteral(":couleurMoignon"), p.strings[CloudSendParams::CouleurMoignon] },
        { QStringLiteral(":listeDents"), p.bytes[CloudSendParams::ListeDents] },
        { QStringLiteral(":typeContour"), p.bytes[CloudSendParams::TypeContour] },
        { QStringLiteral(":typeCommande"), p.bytes[CloudSendParams::TypeCommande] },
        { QStringLiteral(":matrice_calibration"), p.bytes[CloudSendParams::MatriceCalibration] },
        { QStringLiteral(":date_creation"), p.dates[CloudSendParams::DateCreation] },
        { QStringLiteral(":dateDeliver"), p.dates[CloudSendParams::DateDeliver] },
        { QStringLiteral(":date_modif"), QDateTime::currentDateTimeUtc() },
        { QStringLiteral(":version"), SQL_tools::versionValue(version) },
        { QStringLiteral(":VARCHAR1"), varchar1 },
        { QStringLiteral(":isIntensityLambdas"),
            p.strings[CloudSendParams::IsIntensityLambdas] == QLatin1String("isIntensityLambdas") ? 1 : 0 } };
}

// The cloud case that an earlier send of the same local case left, with
// whether the laboratory already fetched or took it.
struct EarlierSend {
    uint id = 0;
    bool fetched = false;
    uint laboratory = 0;
    QString varchar1;
    QString nomSociete2;
};

// A sent case's own key on the cloud: the sending company and user, the local
// id and the creation date.
struct SendKey {
    uint company = 0;
    uint user = 0;
    uint idFiche = 0;
    QDateTime created;
};

SendKey keyOf(const CloudSendParams& p)
{
    return { uint(p.ints[CloudSendParams::IdCloudSociete]), uint(p.ints[CloudSendParams::IdCloudUser1]),
        uint(p.ints[CloudSendParams::IdFiche]), p.dates[CloudSendParams::DateCreation] };
}

// Looked up by the case's key (the stored column keeps whole seconds); only
// a case the laboratory has not shipped yet unless anyState.
EarlierSend findEarlierSend(const StatementRunner& cloud, const SendKey& key, bool anyState, bool* ran)
{
    QDateTime created = key.created;
    if (created.isValid())
        created = created.addMSecs(-created.time().msec());
    const SqlRows rows = cloud.select(
        QStringLiteral("SELECT idFicheCloud, send, idCloudUser2, idCloudSociete2, VARCHAR1, nom_societe2 FROM fiche "
                       "WHERE idCloudSociete = :idCloudSociete AND idCloudUser1 = :idCloudUser1 AND idFiche = "
                       ":idFiche AND date_creation <=> :date_creation%1 ORDER BY idFicheCloud LIMIT 1")
            .arg(anyState ? QString() : QStringLiteral(" AND avancement = 1")),
        { { QStringLiteral(":idCloudSociete"), key.company }, { QStringLiteral(":idCloudUser1"), key.user },
            { QStringLiteral(":idFiche"), key.idFiche }, { QStringLiteral(":date_creation"), created } },
        ran);
    EarlierSend earlier;
    if (rows.isEmpty())
        return earlier;
    earlier.id = rows.first().value(0).toUInt();
    earlier.fetched = rows.first().value(1).toUInt() != 0 || rows.first().value(2).toUInt() != 0;
    earlier.laboratory = rows.first().value(3).toUInt();
    earlier.varchar1 = rows.first().value(4).toString();
    earlier.nomSociete2 = rows.first().value(5).toString();
    return earlier;
}

// Whether the cloud case has an order row; false when that cannot be read.
bool hasOrderRow(const StatementRunner& cloud, uint idCloudFiche, bool* ran)
{
    const SqlRows rows = cloud.select(QStringLiteral("SELECT COUNT(*) FROM commandes WHERE idCloudFiche = :id"),
        { { QStringLiteral(":id"), idCloudFiche } }, ran);
    return !rows.isEmpty() && rows.first().value(0).toInt() > 0;
}

// The order row of a published cloud case, unless it has one (a case taken
// over may have it already). False when it could not be written or looked up.
bool ensureOrderRow(SQL_tools* tools, const StatementRunner& cloud, uint idCloudFiche, int idSociete2, bool mayHaveOne)
{
    bool looked = true;
    if (mayHaveOne && hasOrderRow(cloud, idCloudFiche, &looked))
        return true;
    if (!looked)
        return false;
    bool ran = false;
    const SqlRows rows = cloud.select(QStringLiteral("SELECT login FROM societe WHERE idSocieteCloud = :idSociete"),
        { { QStringLiteral(":idSociete"), idSociete2 } }, &ran);
    if (rows.isEmpty())
        qWarning() << "Cloud send : no login for laboratory" << idSociete2;
    const QString labLogin = rows.isEmpty() ? QString() : rows.first().value(0).toString();
    if (cloud.exec(QStringLiteral("INSERT INTO commandes VALUES (NULL, :loginEmetteur, :loginDestinataire, "
                                  ":dateCommande, NULL, 1, :idCloudFiche)"),
            { { QStringLiteral(":loginEmetteur"), tools->getLogin() },
                { QStringLiteral(":loginDestinataire"), labLogin },
                { QStringLiteral(":dateCommande"), QDateTime::currentDateTimeUtc() },
                { QStringLiteral(":idCloudFiche"), idCloudFiche } }))
        return true;
    qWarning() << "Cloud send : no order row for cloud case" << idCloudFiche;
    return false;
}

// The local case takes its send: state 1, linked to its cloud case. Only a
// case still in preparation moves, never over a change made meanwhile. True
// when it moved.
bool moveLocalToSent(SQL_tools* tools, uint idFiche, const QString& nomSociete2, int idSociete2, uint idCloudFiche,
    const QString& varchar1)
{
    StatementRunner local(tools->localParams(), TaskConnection::localName(idFiche));
    return execAffected(local,
               QStringLiteral("UPDATE fiche SET avancement = 1, nom_societe2 = :nom_societe2, idCloudSociete2 = "
                              ":idCloudSociete2, idCloudFiche = :idCloudFiche, VARCHAR1 = :VARCHAR1 WHERE idFiche = "
                              ":idFiche AND avancement = 0"),
               { { QStringLiteral(":nom_societe2"), nomSociete2 }, { QStringLiteral(":idCloudSociete2"), idSociete2 },
                   { QStringLiteral(":idCloudFiche"), idCloudFiche }, { QStringLiteral(":VARCHAR1"), varchar1 },
                   { QStringLiteral(":idFiche"), idFiche } })
        == 1;
}

// Before the unit that the cloud keeps (publishing the case, its order row,
// the local update): false when the road the send works for was given up,
// and the unit does not start. Otherwise the case is marked as a send under
// way first, so that a unit cut anywhere (the program's end included) is
// settled by the next check.
bool beginPublishing(uint company, uint idFiche)
{
    if (!KvRoad::beginKeptStep()) {
        qWarning() << "Cloud send : case" << idFiche << "given up before it was published";
        return false;
    }
    SendMarks::add(company, idFiche);
    return true;
}
} // namespace

uint CloudExchange::sendFicheToCloud(
    QVector<int> ints, QVector<QDateTime> dates, QVector<QByteArray> bytes, QVector<QString> strings)
{
    return sendFicheToCloud(CloudSendParams(std::move(ints), std::move(dates), std::move(bytes), std::move(strings)));
}

uint CloudExchange::sendFicheToCloud(const CloudSendParams& p)
{
    const uint idFiche = uint(p.ints.value(CloudSendParams::IdFiche));
    const SendPlace place(idFiche);
    if (!place.taken()) {
        // Its transfer is the one under way: no second start nor end of it.
        qWarning() << "Cloud send : case" << idFiche << "is being sent already, second send refused";
        return 0;
    }
    emit m_tools->ficheloadingStart(idFiche);
    emit m_tools->sendUnselectFiche();
    const SendResult result = sendTaken(p, NotificationMail::Within);
    emit m_tools->ficheloadingStop(
        idFiche, uint(qMax(p.ints.value(CloudSendParams::IdCloudSociete2), 0)), result.state);
    return 0;
}

CloudExchange::SendResult CloudExchange::sendCase(const CloudSendParams& p, NotificationMail mail)
{
    const uint idFiche = uint(p.ints.value(CloudSendParams::IdFiche));
    const SendPlace place(idFiche);
    if (!place.taken()) {
        qWarning() << "Cloud send : case" << idFiche << "is being sent already, second send refused";
        SendResult refused;
        refused.status = SendResult::Status::InFlight;
        refused.state = p.ints.value(CloudSendParams::Avancement);
        return refused;
    }
    return sendTaken(p, mail);
}

CloudExchange::SendResult CloudExchange::sendTaken(const CloudSendParams& p, NotificationMail mail)
{
    const uint idFiche = uint(p.ints.value(CloudSendParams::IdFiche));
    const int idSociete2 = p.ints.value(CloudSendParams::IdCloudSociete2);
    SendResult result;
    const QString varchar1 = p.varchar1();
    int state = -1; // known only once the local case moved
    uint idCloudFiche = 0;
    bool published = false;
    // The cloud case an earlier send left and this one took over (rewritten,
    // or kept as the laboratory fetched it).
    bool takenOver = false;
    bool fetchedAlready = false;
    // The unit that the cloud keeps began (the case marked as under way).
    bool unitBegun = false;
    // Whether the case was left marked: its landing is not known.
    bool uncertain = false;

    // A case that already left preparation goes nowhere again.
    const int before = p.isComplete() ? localAvancement(idFiche, -1) : -1;
    if (!p.isComplete()) {
        qWarning() << "Cloud send : incomplete case parameters for case" << idFiche;
    } else if (before < 0) {
        qWarning() << "Cloud send : local case" << idFiche << "could not be read, not sent";
    } else if (before != 0) {
        qWarning() << "Cloud send : local case" << idFiche << "is in state" << before << "already, not sent again";
        result.status = SendResult::Status::AlreadySent;
        result.state = before;
        return result;
    } else if (idSociete2 > 0 && hasCloudAccount(m_tools)) {
        const uint company = uint(p.ints[CloudSendParams::IdCloudSociete]);
        cloud_storage* storage = m_tools->getCloudStorage();
        // Whether the publishing statement's outcome is unknown (it did not
        // answer: it may still land).
        bool publishUnanswered = false;
        {
            StatementRunner cloud(m_tools->cloudParams(), TaskConnection::cloudName(idFiche));
            if (!cloud.isOpen())
                qWarning() << "-> db : Cloud failed to open";
            SqlBindings columns = caseColumns(p, m_tools->getVersion(), varchar1);
            bool looked = false;
            const EarlierSend earlier = findEarlierSend(cloud, keyOf(p), false, &looked);
            if (earlier.id != 0 && earlier.fetched && earlier.laboratory != uint(idSociete2))
                qWarning() << "Cloud send : cloud case" << earlier.id << "of case" << idFiche
                           << "went to another laboratory, a new one is written";
            const bool keep = earlier.id != 0 && earlier.fetched && earlier.laboratory == uint(idSociete2);
            const bool rewrite = earlier.id != 0 && !earlier.fetched;
            if (!looked) {
                // Not knowing whether the case is on the cloud already, nothing is written.
                qWarning() << "Cloud send : earlier sends of case" << idFiche << "could not be looked up, not sent";
            } else if (keep) {
                qWarning() << "Cloud send : cloud case" << earlier.id << "of case" << idFiche
                           << "was fetched by its laboratory already, it is linked again";
                idCloudFiche = earlier.id;
                takenOver = true;
                fetchedAlready = true;
                published = unitBegun = beginPublishing(company, idFiche);
            } else if (rewrite) {
                qWarning() << "Cloud send : cloud case" << earlier.id << "left by an earlier send of case" << idFiche
                           << "is written again";
                columns.append({ QStringLiteral(":idFicheCloud"), earlier.id });
                // Unpublished: the laboratory sees nothing of it yet.
                const KvRoadWrites::Untold draft;
                idCloudFiche = execAffected(cloud, RewriteCloudFiche, columns) >= 0 ? earlier.id : 0;
                takenOver = true;
            } else {
                const KvRoadWrites::Untold draft;
                idCloudFiche = cloud.insert(InsertCloudFiche, columns);
            }
            if (idCloudFiche != 0 && !fetchedAlready) {
                // The pictures first, in order, each only after the previous
                // one went; the bar shows the bytes and the pictures sent.
                const QStringList suffixes = CloudObjectName::sentSuffixes();
                qint64 total = 0;
                for (int i = 0; i < suffixes.size(); ++i)
                    total += p.bytes[CloudSendParams::PhotoDent + i].size();
                KvRoad::expectBytes(total);
                bool stored = storage != nullptr;
                for (int i = 0; stored && i < suffixes.size(); ++i) {
                    KvRoad::stepsDone(i, suffixes.size());
                    stored = storage->putObject(
                        CloudObjectName::make(idCloudFiche, suffixes.at(i)), p.bytes[CloudSendParams::PhotoDent + i]);
                }
                if (stored)
                    KvRoad::stepsDone(suffixes.size(), suffixes.size());
                // Then the laboratory sees the case: from here the unit goes
                // on to its end, a road given up meanwhile or not.
                if (stored && beginPublishing(company, idFiche)) {
                    unitBegun = true;
                    const int changed = execAffected(cloud,
                        QStringLiteral("UPDATE fiche SET idCloudSociete2 = :idCloudSociete2 WHERE idFicheCloud = "
                                       ":idFicheCloud"),
                        { { QStringLiteral(":idCloudSociete2"), idSociete2 },
                            { QStringLiteral(":idFicheCloud"), idCloudFiche } });
                    published = changed == 1;
                    publishUnanswered = changed < 0;
                }
            }
            // One order row per cloud case: a case taken over may have it already.
            if (published)
                ensureOrderRow(m_tools, cloud, idCloudFiche, idSociete2, takenOver);
        }
        if (idCloudFiche != 0 && published) {
            if (moveLocalToSent(
                    m_tools, idFiche, p.strings[CloudSendParams::NomSociete2], idSociete2, idCloudFiche, varchar1))
                state = 1;
            else
                qWarning() << "Cloud send : local case" << idFiche << "not updated, the cloud case is withdrawn";
        }
        bool withdrawn = false;
        if (idCloudFiche != 0 && state != 1) {
            // Never a case at the laboratory that the practice shows unsent:
            // withdraw the row, its pictures and its order row (also after
            // the road was given up: it takes back what it left).
            const KvRoadWrites::Untold withdrawal;
            withdrawn = deleteCloudFiche(idCloudFiche, uint(p.ints[CloudSendParams::IdCloudUser1]));
            if (published || publishUnanswered) {
                StatementRunner cloud(m_tools, StatementRunner::Cloud, QStringLiteral("withdraw"));
                cloud.exec(QStringLiteral("DELETE FROM commandes WHERE idCloudFiche = :idCloudFiche"),
                    { { QStringLiteral(":idCloudFiche"), idCloudFiche } });
            }
        }
        // The mark goes once the landing is known: the local case took the
        // send, or the cloud case was withdrawn.
        if (unitBegun) {
            if (state == 1 || withdrawn)
                SendMarks::remove(company, idFiche);
            else
                uncertain = true;
        }
        // The laboratory that fetched the case was told of it then. The mail
        // is kept before the send is told done: the program's end or a mail
        // server out of reach never loses it, the next run sends it.
        if (state == 1 && !fetchedAlready && p.strings[CloudSendParams::SendMail] == QLatin1String("sendMail"))
            oweNotificationMail(p, idCloudFiche, mail);
        // The store took this send's pictures: what earlier deletions left
        // on it goes now, beside.
        if (state == 1 && storage)
            storage->deleteKeptLater();
    }
    if (state != 1)
        state = localAvancement(idFiche, p.ints.value(CloudSendParams::Avancement));
    result.state = state;
    if (state == 1 && idCloudFiche != 0 && published) {
        result.status = SendResult::Status::Sent;
        result.idCloudFiche = idCloudFiche;
    } else if (uncertain) {
        result.status = SendResult::Status::Uncertain;
    }
    return result;
}

QList<uint> CloudExchange::settleSendsUnderWay(uint idCloudSociete, uint onlyCase)
{
    QList<uint> landed;
    if (idCloudSociete == 0 || !hasCloudAccount(m_tools))
        return landed;
    for (const uint idFiche : SendMarks::of(idCloudSociete)) {
        if (onlyCase != 0 && idFiche != onlyCase)
            continue;
        // A send of the case that runs now settles it itself.
        const SendPlace place(idFiche);
        if (!place.taken())
            continue;
        bool ran = false;
        SqlRows rows;
        {
            StatementRunner local(m_tools->localParams(), TaskConnection::localName(idFiche));
            rows = local.select(QStringLiteral("SELECT avancement, idCloudUser1, date_creation FROM fiche WHERE "
                                               "idFiche = :idFiche"),
                { { QStringLiteral(":idFiche"), idFiche } }, &ran);
        }
        if (!ran)
            continue;
        if (rows.isEmpty() || rows.first().value(0).toInt() != 0) {
            // Gone here, or moved on: nothing is left to settle.
            SendMarks::remove(idCloudSociete, idFiche);
            continue;
        }
        const SendKey key { idCloudSociete, rows.first().value(1).toUInt(), idFiche, rows.first().value(2).toDateTime() };
        // Each send settled is a step the cloud keeps: none begun once the
        // road was given up.
        if (!KvRoad::beginKeptStep())
            break;
        EarlierSend found;
        bool ordered = false;
        {
            StatementRunner cloud(m_tools->cloudParams(), TaskConnection::cloudName(idFiche));
            bool looked = false;
            found = findEarlierSend(cloud, key, true, &looked);
            if (!looked)
                continue;
            if (found.id != 0 && found.laboratory != 0)
                ordered = ensureOrderRow(m_tools, cloud, found.id, int(found.laboratory), true);
        }
        if (found.id == 0) {
            qDebug() << "Cloud send : the send of case" << idFiche << "under way did not reach the cloud";
            SendMarks::remove(idCloudSociete, idFiche);
        } else if (found.laboratory == 0) {
            // Never published: the laboratory never saw it.
            qDebug() << "Cloud send : the send of case" << idFiche << "under way was not published, it is withdrawn";
            if (deleteCloudFiche(found.id, key.user))
                SendMarks::remove(idCloudSociete, idFiche);
        } else if (ordered
            && moveLocalToSent(m_tools, idFiche, found.nomSociete2, int(found.laboratory), found.id, found.varchar1)) {
            qDebug() << "Cloud send : the send of case" << idFiche << "under way reached its laboratory";
            SendMarks::remove(idCloudSociete, idFiche);
            landed << idFiche;
            emit m_tools->ficheloadingStop(idFiche, found.laboratory, 1);
        }
    }
    return landed;
}

void CloudExchange::oweNotificationMail(const CloudSendParams& p, uint idCloudFiche, NotificationMail mail)
{
    // Without the program's own mail account nothing can be owed.
    const SmtpSettings account = SmtpSettings::notificationAccount();
    if (account.user.isEmpty() || account.server.isEmpty()) {
        qDebug() << "New fiche mail : no notification account in the settings, no mail sent";
        return;
    }
    NotificationOutbox::Mail owed;
    owed.idCloudFiche = idCloudFiche;
    owed.laboratory = uint(qMax(p.ints[CloudSendParams::IdCloudSociete2], 0));
    owed.subject = NewFicheMail::subject(QDate::currentDate());
    owed.body = NewFicheMail::body(p, DateFormat);
    // The address is read on the cloud by the mail's run, on a connection of
    // its own.
    const NotificationOutbox::Resolver resolve = NotificationOutbox::cloudAddresses(m_tools->cloudParams());
    if (!NotificationOutbox::keep(owed)) {
        // Not kept (the data folder unwritable): sent as it is, once.
        const QString address = resolve(owed.laboratory);
        if (address.isEmpty() || address == QLatin1String("error"))
            return;
        owed.address = address;
        Smtp smtp(account);
        smtp.setMessage(owed.subject, owed.body);
        qDebug() << "New fiche mail address :" << smtp.sendHtmlMail(address);
        return;
    }
    if (mail == NotificationMail::Within)
        NotificationOutbox::sendKept(resolve);
    else
        NotificationOutbox::sendKeptLater(resolve);
}

int CloudExchange::localAvancement(uint idFiche, int fallback) const
{
    StatementRunner local(m_tools->localParams(), TaskConnection::localName(idFiche));
    bool ran = false;
    const SqlRows rows = local.select(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = :idFiche"),
        { { QStringLiteral(":idFiche"), idFiche } }, &ran);
    return rows.isEmpty() ? fallback : rows.first().value(0).toInt();
}
