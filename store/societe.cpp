#include "store/societe.h"

#include "core/progress.h"
#include "core/threadpool.h"
#include "store/adressedata.h"
#include "store/cloudroad.h"
#include "store/secretstore.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>

#include <utility>

const QString societe::AdresseRoad = QStringLiteral("company-address");
const QString societe::NbUtilRoad = QStringLiteral("company-user-count");

namespace
{
int s_registrationDeadlineMs = societe::DefaultRegistrationDeadlineMs;
// How often the loading bar moves while a registration runs.
constexpr int RegistrationTickMs = 50;
} // namespace

societe::societe(SQL_tools* sqlTools)
    : QObject(nullptr)
    , sqlTools(sqlTools)
{
}

societe::~societe()
{
    // A registration given up on still uses the database object: it ends
    // within the cloud connection's time-outs.
    if (m_registering)
        m_registration.waitForFinished();
}

int societe::registrationDeadlineMs()
{
    return s_registrationDeadlineMs;
}

void societe::setRegistrationDeadlineMs(int ms)
{
    s_registrationDeadlineMs = ms;
}

bool societe::connectSociete()
{
    qDebug() << "Societe : connecting to societe ";
    if (sqlTools->countSocietes() != 1) {
        qDebug() << " Societe : connection impossible numbe rof societe in local DB is wrong ";
        return false;
    }
    emit sqlTools->progress()->loadingStart();
    SQL_tools* tools = sqlTools;
    const SqlRows rows = kvRunPolled(tools->progress(), [tools] { return tools->getSociete(); });
    if (rows.isEmpty()) {
        emit sqlTools->progress()->loadingStop();
        return false;
    }
    const QSqlRecord& row = rows.first();
    nom = row.value(0).toString();
    complement_nom = row.value(1).toString();
    adresse = row.value(2).toString();
    code_postal = row.value(3).toString();
    ville = row.value(4).toString();
    date = kvUtcDateTime(row.value(5));
    nb_util = row.value(6).toUInt();
    telephone = row.value(7).toString();
    idCloud = row.value(8).toUInt();
    const QString storedCredential = row.value(9).toString();
    derniere_modification = kvUtcDateTime(row.value(10));
    idSociete = row.value(11).toUInt();
    login = row.value(12).toString();
    type = row.value(13).toString();
    marketURL = row.value(14).toString();
    mail = row.value(QStringLiteral("data_varChar1")).toString();
    description = row.value(18).toString();
    rawAdresseData = row.value(19).toString();
    pays = row.value(20).toString();
    lat = kvMicroToDegrees(row.value(21).toLongLong());
    lon = kvMicroToDegrees(row.value(22).toLongLong());
    idPlace = row.value(23).toString();
    version = row.value(24).toFloat();

    if (SecretStore::isProtectedText(storedCredential)) {
        QString error;
        if (!SecretStore::unprotectText(storedCredential, &CloudCredential, &error))
            qWarning() << "Societe : the cloud credential cannot be read on this user account:" << error;
    } else {
        // A row written before credentials were protected: protect it now.
        CloudCredential = storedCredential;
        if (!CloudCredential.isEmpty() && !sqlTools->protectSocieteCredential(idSociete, CloudCredential))
            qWarning() << "Societe : the cloud credential could not be stored protected";
    }
    sqlTools->setLogin(login);
    sqlTools->setCredential(CloudCredential);
    emit sqlTools->progress()->loadingStop();
    return true;
}

bool societe::addLocal(QString nom, QString complement_nom, QString description, QString telephone,
    QString CloudCredential, QString login, QString type, QString marketURL)
{
    qDebug() << "Societe : add societe to local DB";
    SQL_tools* tools = sqlTools;
    const QString values[8] = { nom, complement_nom, description, telephone, CloudCredential, login, type, marketURL };
    const bool ok = kvRunPolled(tools->progress(), [tools, values] { return tools->addSociete(values); });
    emit sqlTools->progress()->loadingStop();
    return ok;
}

QFuture<uint> societe::startRegistration()
{
    if (idSociete == 0 || (idCloud != 0 && !m_registering)) {
        QFutureInterface<uint> ready(QFutureInterfaceBase::Started);
        ready.reportFinished(&idCloud);
        return ready.future();
    }
    if (!m_registering) {
        qDebug() << "Societe : Registering on cloud";
        SQL_tools* tools = sqlTools;
        const uint id = idSociete;
        m_registration = kvPoolRun("the company's registration", kvNetworkPool(), [tools, id] { return registerWithInstallLog(tools, id); });
        m_registering = true;
    }
    return m_registration;
}

uint societe::registerWithInstallLog(SQL_tools* tools, uint idSociete)
{
    const uint result = tools->registerSocieteOnCloud(idSociete);
    // The install is logged once the company is on the cloud, also when its
    // first run could not reach the cloud.
    if (result != 0)
        tools->addInstallLog(tools->getLogin(), QStringLiteral("install"));
    return result;
}

uint societe::registerNow()
{
    if (idSociete == 0)
        return 0;
    startRegistration();
    if (!waitForRegistration()) {
        if (m_waitAbandoned)
            qWarning() << "Societe : cloud registration wait left, the registration goes on alone";
        else {
            qWarning() << "Societe : cloud registration given up after" << s_registrationDeadlineMs << "ms";
            // Every road then takes its offline way at once until a check answers.
            SQL_tools::noteCloudTimeout();
        }
        return 0;
    }
    m_registering = false;
    const uint result = m_registration.result();
    if (result != 0)
        idCloud = result;
    return result;
}

bool societe::waitForRegistration()
{
    if (m_registration.isFinished())
        return true;
    KvProgress* bar = sqlTools->progress();
    emit bar->loadingStart();
    m_waitAbandoned = false;
    const bool ended
        = kvWaitAnswering(bar, m_registration, s_registrationDeadlineMs, RegistrationTickMs, &m_waitLoop);
    emit bar->loadingStop();
    return ended;
}

void societe::abandonRegistrationWait()
{
    if (!m_waitLoop)
        return;
    m_waitAbandoned = true;
    m_waitLoop->quit();
}

uint societe::registerOnCloud()
{
    const uint result = registerNow();
    if (result == 0 && !std::exchange(m_waitAbandoned, false)) {
        emit notice(Notice::warning(tr("Attention"),
            tr("L'enregistrement de la société sur le cloud a échoué.\nElle y sera enregistrée automatiquement dès "
               "que le cloud répondra.")));
    }
    return result;
}

bool societe::ensureOnCloud()
{
    if (idCloud != 0)
        return true;
    if (registerNow() == 0) {
        qDebug() << "Societe : not registered on the cloud yet";
        return false;
    }
    return true;
}

void societe::setVersion(float version)
{
    this->version = version;
    sqlTools->setVersion(version);
}

QStringList societe::cloudTexts() const
{
    // Coordinates go as the exact text of their stored integer, so the cloud
    // row holds the same millionths as the local one.
    return { nom, complement_nom, adresse, code_postal, ville, telephone, login, type, description, rawAdresseData,
        pays, kvDegreesText(lat), kvDegreesText(lon), idPlace, marketURL, QString::number(double(version), 'g', 6),
        mail };
}

bool societe::syncCloudFromLocal()
{
    return startCloudSync().result();
}

QFuture<bool> societe::startCloudSync()
{
    return kvPoolRun("the company's cloud sync", kvNetworkPool(), cloudSyncWork());
}

std::function<bool()> societe::cloudSyncWork() const
{
    qDebug() << "Societe : Synchronise cloud societe from local societe";
    const QStringList list = cloudTexts();
    QString texts[17];
    std::copy(list.begin(), list.end(), texts);
    const uint held = nb_util;
    const uint cloudId = idCloud;
    const QDateTime dates[2] = { date, derniere_modification };
    SQL_tools* tools = sqlTools;
    return [tools, texts, held, cloudId, dates] {
        // The count this computer's row holds when the company goes, not the
        // one held in memory: a user's removal whose road was given up may
        // have lowered the row since (and the cloud's with it).
        const SqlRows rows = tools->getSociete();
        const int column = SQL_tools::SocieteColumns.indexOf(QStringLiteral("nb_util"));
        const uint uints[2] = { rows.isEmpty() ? held : rows.first().value(column).toUInt(), cloudId };
        const bool ok = tools->updateCloudSociete(texts, uints, dates);
        if (!ok)
            qDebug() << " Problem of synchronisation of local societe on the cloud...";
        return ok;
    };
}

bool societe::updateLocal(const QString (&values)[7])
{
    SQL_tools* tools = sqlTools;
    return kvRunBlocking([tools, values] { return tools->updateSociete(values); });
}

QString societe::getMail() const
{
    return mail;
}

void societe::setMail(const QString& mail)
{
    this->mail = mail;
}

bool societe::incrementNbUtil()
{
    return startNbUtilIncrement().result();
}

QFuture<bool> societe::startNbUtilIncrement()
{
    if (sqlTools->incrementNbUtil(idSociete))
        ++nb_util;
    if (idCloud == 0) {
        QFutureInterface<bool> none(QFutureInterfaceBase::Started);
        const bool sent = false;
        none.reportFinished(&sent);
        return none.future();
    }
    SQL_tools* tools = sqlTools;
    return kvPoolRun("the users' count on the cloud", kvNetworkPool(), [tools] { return tools->incrementCloudNbUtil(); });
}

std::function<bool(const SQL_tools::UserRemoval&)> societe::nbUtilDecrementWork() const
{
    SQL_tools* tools = sqlTools;
    const uint id = idSociete;
    const bool onCloud = idCloud != 0;
    return [tools, id, onCloud](const SQL_tools::UserRemoval& removal) {
        // Only for the user row this removal took away here: one run again
        // after it finds none, and lowers nothing twice.
        if (!removal.localRow)
            return false;
        // Here first: the count follows what this computer holds; a cloud
        // count that does not change goes with the company's next sync.
        const bool lowered = tools->decrementNbUtil(id);
        if (lowered && onCloud && !tools->decrementCloudNbUtil())
            qDebug() << "Societe : the cloud's user count follows at the next synchronisation";
        return lowered;
    };
}

void societe::takeNbUtilDecrement(bool lowered)
{
    if (lowered && nb_util > 0)
        --nb_util;
}

bool societe::decrementNbUtil()
{
    SQL_tools* tools = sqlTools;
    const uint id = idSociete;
    emit tools->progress()->loadingStart();
    const bool ok = kvRunPolled(tools->progress(), [tools, id] { return tools->decrementNbUtil(id); });
    emit tools->progress()->loadingStop();
    takeNbUtilDecrement(ok);
    if (ok && idCloud != 0) {
        CloudRoad::Options options;
        options.barText = tr("Mise à jour du nombre d'utilisateurs sur le cloud…");
        const auto road = CloudRoad::run(
            tools, NbUtilRoad, [tools] { return tools->decrementCloudNbUtil(); }, options);
        if (!road.done() || !road.value)
            qDebug() << "Societe : the cloud's user count follows at the next synchronisation";
    }
    return ok;
}

uint societe::countUtilisateurs()
{
    SQL_tools* tools = sqlTools;
    return kvRunBlocking([tools] { return tools->countUtilisateurs(); });
}

bool societe::saveAdresse(const QStringList& values)
{
    SQL_tools* tools = sqlTools;
    // This computer's row at once; the cloud's through its road below.
    if (!kvRunBlocking([tools, values] { return tools->setSocieteAdresse(values, 0); }))
        return false;
    // Without a cloud id the registration takes the address up with the row.
    if (idCloud != 0)
        sendAdresseToCloud();
    return true;
}

CloudRoad::Outcome societe::sendAdresseToCloud()
{
    SQL_tools* tools = sqlTools;
    // Marked first: a send that is cut, or a program that ends meanwhile,
    // leaves it to the next check that answers. This road sends it itself.
    SQL_tools::markAdressePending(idCloud);
    SQL_tools::holdPendingAdresse(true);
    CloudRoad::Options options;
    options.barText = tr("Envoi de l'adresse au cloud…");
    const auto road = CloudRoad::run(
        tools, AdresseRoad, [tools] { return tools->sendPendingAdresse(); }, options);
    SQL_tools::holdPendingAdresse(false);
    if (road.outcome == CloudRoad::Outcome::Abandoned || road.outcome == CloudRoad::Outcome::Busy)
        return road.outcome;
    if (road.done() && road.value != SQL_tools::PendingSend::NotSent)
        return road.outcome;
    const QString notDone
        = tr("l'adresse de la société est enregistrée sur cet ordinateur mais n'a pas été envoyée au cloud");
    const QString retry = tr("Elle lui sera envoyée dès qu'il répondra.");
    QString told = CloudRoad::failureText(road.outcome, notDone, retry);
    // Reached, the cloud refused the statement: told all the same.
    if (told.isEmpty())
        told = tr("Le cloud n'a pas accepté la demande : %1. %2").arg(notDone, retry);
    emit notice(Notice::warning(tr("Cloud non joint"), told));
    return road.outcome;
}

bool societe::setAdresse(QString rawAdresseData, QString pays, QString ville, QString code_postal, QString adresse,
    QString lat, QString lon, QString idPlace)
{
    qDebug() << "Societe -> Ajout/modif de données de géolocalisation.";
    const AdresseData values = { rawAdresseData, pays, ville, code_postal, adresse, lat, lon, idPlace };
    // The cloud's road reads the stored row, not the members.
    if (!saveAdresse(values))
        return false;
    this->rawAdresseData = rawAdresseData;
    this->pays = pays;
    this->ville = ville;
    this->code_postal = code_postal;
    this->adresse = adresse;
    this->idPlace = idPlace;
    // Held as the stored integer reads back, so a later sync does not move it.
    this->lat = kvMicroToDegrees(kvDegreesTextToMicro(lat));
    this->lon = kvMicroToDegrees(kvDegreesTextToMicro(lon));
    return true;
}
