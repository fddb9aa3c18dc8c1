/*
 * Holds one user's row in memory and moves it between the local database, the cloud and the
 * callers. load fills the members; the cloud, deletion, counting and mail calls then read their
 * ids from those members, so a row has to be loaded before they mean anything. Work meant for
 * another thread captures copies of the values and the SQL_tools pointer, not this object: the
 * members may change while it runs, but the SQL_tools object must outlive it.
 */
#include "store/utilisateur.h"

#include "core/threadpool.h"
#include "store/cloudroad.h"
#include "store/secretstore.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"

#include <QDebug>
#include <QtEndian>

utilisateur::utilisateur(SQL_tools* sqlTools)
    : QObject(nullptr)
    , sqlTools(sqlTools)
{
}

utilisateur::~utilisateur() = default;

bool utilisateur::load(uint idUtilisateur)
{
    SQL_tools* tools = sqlTools;
    const SqlRows rows = kvRunBlocking([tools, idUtilisateur] { return tools->getUtilisateur(idUtilisateur); });
    if (rows.isEmpty())
        return false;
    const QSqlRecord& row = rows.first();
    // The columns are read by position, so the query behind getUtilisateur must keep its column
    // order. Positions 6 and 7 are not used here.
    this->idUtilisateur = row.value(0).toUInt();
    nom = row.value(1).toString();
    prenom = row.value(2).toString();
    date = kvUtcDateTime(row.value(3));
    telephone = row.value(4).toString();
    idCloud = row.value(5).toUInt();
    mail = row.value(8).toString();
    // A stored password that cannot be decoded comes back empty and load still returns true, so an
    // empty mailMdp does not prove that none is stored.
    mailMdp = decodeMailPassword(row.value(9).toByteArray());
    mailServer = row.value(10).toString();
    mailType = row.value(11).toInt();
    teintier = row.value(12).toString();
    return true;
}

uint utilisateur::registerOnCloud(uint idSocieteCloud)
{
    // The cloud row names the company: without one there is nothing to register under.
    if (idSocieteCloud == 0)
        return 0;
    SQL_tools* tools = sqlTools;
    const uint id = idUtilisateur;
    CloudRoad::Options options;
    options.barText = tr("Enregistrement de l'utilisateur sur le cloud…");
    const auto road = CloudRoad::run(
        tools, QStringLiteral("register-user-%1").arg(id), [tools, id] { return tools->registerUtilisateurOnCloud(id); },
        options);
    // A road that did not finish is treated like an answer of 0: the caller gets 0 and idCloud
    // keeps its earlier value.
    const uint result = road.done() ? road.value : 0;
    if (result != 0)
        idCloud = result;
    return result;
}

bool utilisateur::syncCloud(uint idSocieteCloud)
{
    return startCloudSync(idSocieteCloud).result();
}

QFuture<bool> utilisateur::startCloudSync(uint idSocieteCloud)
{
    // cloudSyncWork runs here, on the calling thread, before the pool gets the work; the pool
    // thread therefore sees only the copies and does not read the members.
    return kvPoolRun("the user's cloud sync", kvNetworkPool(), cloudSyncWork(idSocieteCloud));
}

std::function<bool()> utilisateur::cloudSyncWork(uint idSocieteCloud) const
{
    // The password is not among these: it never goes to the cloud.
    const QStringList values = { nom, prenom, telephone, QString::number(idSocieteCloud),
        QString::number(idUtilisateur), mail, mailServer, QString::number(mailType) };
    SQL_tools* tools = sqlTools;
    const QDateTime created = date;
    const uint cloudId = idCloud;
    return [tools, values, created, cloudId] {
        const bool ok = tools->updateCloudUtilisateur(values, created, cloudId);
        if (!ok)
            qDebug() << " Problem of synchronisation of local user into the cloud ...";
        return ok;
    };
}

bool utilisateur::addLocal(QString nom, QString prenom, QString title, uint idSociete)
{
    const QString values[3] = { nom, prenom, title };
    return sqlTools->addUtilisateur(values, idSociete);
}

bool utilisateur::addLocal(QString nom, QString prenom, QString title, QString, QString, QString, uint idSociete)
{
    return addLocal(nom, prenom, title, idSociete);
}

// The parameter idUtilisateur hides the member of the same name, so the row changed is the one the
// caller names, which may differ from the loaded user.
bool utilisateur::updateLocal(QString nom, QString prenom, QString title, uint idUtilisateur)
{
    SQL_tools* tools = sqlTools;
    const QString values[3] = { nom, prenom, title };
    const bool ok
        = kvRunBlocking([tools, values, idUtilisateur] { return tools->updateUtilisateur(values, idUtilisateur); });
    if (!ok)
        qDebug() << " Problem of updating of local user into the cloud ...";
    return ok;
}

bool utilisateur::setMail(QString mail, QString password, QString server, int mailType)
{
    if (server.isEmpty() && !mail.isEmpty()) {
        const QStringList parts = mail.split(QLatin1Char('@'));
        if (parts.size() < 2 || parts.at(1).isEmpty()) {
            qDebug() << "erreur de détermination de server Email";
            return false;
        }
        server = QStringLiteral("smtp.") + parts.at(1);
    }
    if (!sqlTools->setUtilisateurMail(mail, password, server, mailType, idUtilisateur))
        return false;
    this->mail = mail;
    mailMdp = password;
    mailServer = server;
    this->mailType = mailType;
    return true;
}

// Clears the copy in memory only; the stored account is not touched and a later load brings it
// back.
void utilisateur::clearMail()
{
    mail.clear();
    mailMdp.clear();
    mailServer.clear();
    mailType = 0;
}

const QString utilisateur::DeletionRoad = QStringLiteral("delete-user");

std::function<SQL_tools::UserRemoval()> utilisateur::deletionWork() const
{
    SQL_tools* tools = sqlTools;
    const uint id = idUtilisateur;
    const uint cloudId = idCloud;
    return [tools, id, cloudId] {
        SQL_tools::UserRemoval removal;
        tools->deleteUtilisateur(id, cloudId, &removal);
        return removal;
    };
}

bool utilisateur::deleteUtilisateur(SQL_tools::UserRemoval* removal)
{
    SQL_tools* tools = sqlTools;
    // Stays default-constructed when the road never ran, and that value is then what the caller
    // receives.
    SQL_tools::UserRemoval removed;
    if (idCloud != 0) {
        CloudRoad::Options options;
        options.barText = tr("Suppression du compte…");
        const auto road = CloudRoad::run(tools, DeletionRoad, deletionWork(), options);
        // Ran to its end: what it removed, whatever a later statement did.
        if (road.ran)
            removed = road.value;
    } else {
        // Local rows only: no cloud is asked.
        emit sqlTools->progress()->loadingStart();
        removed = kvRunPolled(tools->progress(), deletionWork());
        emit sqlTools->progress()->loadingStop();
    }
    if (removal)
        *removal = removed;
    return removed.done;
}

void utilisateur::countFiches()
{
    const FicheCounts counts = sqlTools->countFiches(idUtilisateur, idCloud);
    nbFichesEnCours = counts.enCours;
    nbFichesTerminees = counts.terminees;
}

uint utilisateur::purgeFinishedFiches()
{
    emit sqlTools->progress()->loadingStart();
    SQL_tools* tools = sqlTools;
    const uint id = idUtilisateur;
    const uint cloudId = idCloud;
    const uint deleted
        = kvRunPolled(tools->progress(), [tools, id, cloudId] { return tools->deleteFichesTerminees(id, cloudId); });
    emit sqlTools->progress()->loadingStop();
    // The ids were copied before the work started, so changing the member here cannot affect it.
    // Calls that use idUtilisateur need a new load after this.
    if (deleted != 0)
        idUtilisateur = NoUser;
    return deleted;
}

bool utilisateur::setDefShade(uint defShade)
{
    return sqlTools->setUtilisateurDefShade(idUtilisateur, defShade);
}

bool utilisateur::encodeMailPassword(const QString& password, QByteArray* stored, QString* error)
{
    // An empty password bypasses SecretStore and becomes a null array, which decodeMailPassword
    // turns back into an empty string.
    if (password.isEmpty()) {
        *stored = QByteArray();
        return true;
    }
    return SecretStore::protect(password.toUtf8(), stored, error);
}

QString utilisateur::decodeMailPassword(const QByteArray& stored)
{
    if (stored.isEmpty())
        return QString();
    if (SecretStore::isProtected(stored)) {
        QByteArray clear;
        QString error;
        if (!SecretStore::unprotect(stored, &clear, &error)) {
            qWarning() << "Utilisateur : the mail password cannot be read on this user account:" << error;
            return QString();
        }
        return QString::fromUtf8(clear);
    }
    // Older databases hold qCompress output: a big-endian length, then zlib.
    // A password is short; a larger announced length is damage, not a password.
    constexpr quint32 MaxLegacySize = 64 * 1024;
    // The size test must come first, because reading the length needs four bytes. A length of 00
    // 01 00 00 is 65536 and still accepted; 00 01 00 01 is refused before qUncompress allocates
    // anything for it.
    if (stored.size() < 5 || qFromBigEndian<quint32>(stored.constData()) > MaxLegacySize)
        return QString();
    const QByteArray clear = qUncompress(stored);
    // The text ends at the first zero byte, if there is one: abc, zero, xy gives abc. Damaged data
    // makes qUncompress return an empty array, which ends as an empty password.
    const int end = clear.indexOf('\0');
    return QString::fromUtf8(end < 0 ? clear : clear.left(end));
}
