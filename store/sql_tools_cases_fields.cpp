// Case field operations: the setters of the case editor, the note reader, the deletes of a
// case and the receiver taken from the cloud directory.

#include "core/threadpool.h"
#include "store/roadwrites.h"
#include "store/sql_tools.h"
#include "store/sql_tools_cases_p.h"

#include <QDebug>
#include <QFutureInterface>
#include <QMetaObject>
#include <QSqlError>

namespace
{

// Changes, reads and deletes single rows of the local fiche table. The setters go through one
// helper that runs an UPDATE by case id and turns the outcome into a bool, telling a value that
// was already stored from a case that is gone. Deletes by cloud case also match the user, who may
// stand in either of the two user columns. The archiving delete runs in strict order: check that
// the row exists, have the archive written on the object's thread, then delete. The receiver
// lookup reads the cloud first and then writes the local case.
const QString IdFiche = QStringLiteral(":idFiche");

// One UPDATE of one case; false when it failed or when the case does not exist.
bool updateFiche(SQL_tools* tools, uint idFiche, const QString& statement, SqlBindings bindings)
{
    // The runner stays alive for the whole function, because the query works on its connection,
    // and so does the existence check at the end.
    const StatementRunner conn(tools, StatementRunner::Local, idFiche);
    QSqlQuery query(conn.database());
    // The case id is added here, so setters pass bindings for their own columns only. Their
    // statements must all name the placeholder :idFiche, or the binding has no place to go.
    bindings.append({ IdFiche, idFiche });
    if (!SQL_tools::execPrepared(query, statement, bindings))
        return false;
    // A changed row is proof enough and saves the second statement. Writing tooth 14 to a case
    // that already holds 14 reports 0 changed rows; the lookup below then finds the case, and the
    // setter still returns true.
    if (query.numRowsAffected() > 0)
        return true;
    return kvcases::ficheExists(query, idFiche);
}

// The user id is bound once and compared with both user columns. For cloud case 7 and user 3, rows
// with 3 in either column match, while a row with users 5 and 8 stays.
const QString DeleteByIdCloud = QStringLiteral(
    "DELETE FROM fiche WHERE idcloudFiche = :ficheIDCloud AND (idCloudUser1 = :idCloudUser OR idCloudUser2 = "
    ":idCloudUser)");

// May remove several local rows, since it matches on the cloud id and not on idFiche. The number
// of rows removed is not looked at here, so true does not prove that one was there.
bool deleteByIdCloud(SQL_tools* tools, uint idCloudFiche, uint idCloudUser)
{
    const StatementRunner conn(tools, StatementRunner::Local, idCloudFiche);
    QSqlQuery query(conn.database());
    return SQL_tools::execPrepared(query, DeleteByIdCloud,
        { { QStringLiteral(":ficheIDCloud"), idCloudFiche }, { QStringLiteral(":idCloudUser"), idCloudUser } });
}

// The one copy that was archived, and no other row of its cloud case.
bool deleteArchived(SQL_tools* tools, uint idCloudFiche, uint idCloudUser, uint idFiche)
{
    // The cloud id and user are tested again although the caller has just selected the row: the
    // archive is written in between, and a row that no longer belongs to that cloud case or user
    // by then must not go.
    const StatementRunner conn(tools, StatementRunner::Local, idCloudFiche);
    QSqlQuery query(conn.database());
    return SQL_tools::execPrepared(query,
        QStringLiteral("DELETE FROM fiche WHERE idFiche = :idFiche AND idcloudFiche = :ficheIDCloud AND "
                       "(idCloudUser1 = :idCloudUser OR idCloudUser2 = :idCloudUser)"),
        { { IdFiche, idFiche }, { QStringLiteral(":ficheIDCloud"), idCloudFiche },
            { QStringLiteral(":idCloudUser"), idCloudUser } });
}

// Gives the early exits of archiveAndDeleteFiche the same return type as the real work. The future
// is finished before it is handed out, so a caller that waits on it goes straight on.
QFuture<bool> finishedFuture(bool value)
{
    QFutureInterface<bool> result;
    result.reportStarted();
    result.reportResult(value);
    result.reportFinished();
    return result.future();
}

} // namespace

bool kvcases::ficheExists(QSqlQuery& query, uint idFiche)
{
    // MySQL reports changed rows only, so an update that writes the value already stored
    // changes none: tell that apart from a missing case.
    query.finish();
    // A lookup that fails counts as a missing case, so the setter reports false in both
    // situations; the log line further down appears only when the lookup ran and found nothing.
    if (!SQL_tools::execPrepared(
            query, QStringLiteral("SELECT 1 FROM fiche WHERE idFiche = :idFiche"), { { IdFiche, idFiche } }))
        return false;
    if (query.next())
        return true;
    qDebug().noquote() << QStringLiteral("-> db : no case %1 to update").arg(idFiche);
    return false;
}

bool SQL_tools::setFicheExigenceTrans(uint idFiche, int exigenceTrans)
{
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET exigenceTrans = :exigenceTrans WHERE idFiche = :idFiche"),
        { { QStringLiteral(":exigenceTrans"), exigenceTrans } });
}

// Both names go in one statement, so a failure cannot leave the new surname beside the old first
// name. The caller must pass both, even when only one was edited.
bool SQL_tools::setFichePatient(uint idFiche, const QString& nom, const QString& prenom)
{
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET nom = :nom, prenom = :prenom WHERE idFiche = :idFiche"),
        { { QStringLiteral(":nom"), nom }, { QStringLiteral(":prenom"), prenom } });
}

bool SQL_tools::setFicheIdDent(uint idFiche, int idDent)
{
    return updateFiche(this, idFiche, QStringLiteral("UPDATE fiche SET id_dent = :id_dent WHERE idFiche=:idFiche"),
        { { QStringLiteral(":id_dent"), idDent } });
}

bool SQL_tools::setFicheTypeCommande(uint idFiche, const QByteArray& order)
{
    // The bytes are bound as a QByteArray, not as text, so they are stored without a character
    // conversion. The lists of teeth and contours further down are bound in the same way.
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET typeCommande = :typeCommande WHERE idFiche = :idFiche;"),
        { { QStringLiteral(":typeCommande"), order } });
}

bool SQL_tools::setFicheNoteCommande(uint idFiche, const QString& note)
{
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET note_commande = :note_commande WHERE idFiche = :idFiche;"),
        { { QStringLiteral(":note_commande"), note } });
}

bool SQL_tools::setFicheNoteRealisation(uint idFiche, const QString& note)
{
    // The column written is note_realisation; :note_commande is just the name of the placeholder
    // here, and it has to be the same in the statement and in the binding.
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET note_realisation = :note_commande WHERE idFiche = :idFiche;"),
        { { QStringLiteral(":note_commande"), note } });
}

bool SQL_tools::setFicheExigence(uint idFiche, uint exigence)
{
    return updateFiche(this, idFiche, QStringLiteral("UPDATE fiche SET exigence = :exigence WHERE idFiche = :idFiche;"),
        { { QStringLiteral(":exigence"), exigence } });
}

bool SQL_tools::setFicheListeDents(uint idFiche, const QByteArray& teeth)
{
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET listeDents = :listeDents WHERE idFiche = :idFiche"),
        { { QStringLiteral(":listeDents"), teeth } });
}

bool SQL_tools::setFicheTypeContour(uint idFiche, const QByteArray& contour)
{
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET typeContour = :typeContour WHERE idFiche = :idFiche"),
        { { QStringLiteral(":typeContour"), contour } });
}

bool SQL_tools::setFicheContexte(uint idFiche, const QByteArray& photo, int index)
{
    // The column name comes from this fixed list only.
    static const QStringList columns { QStringLiteral("contexte1"), QStringLiteral("contexte2"),
        QStringLiteral("contexte3"), QStringLiteral("contexte4") };
    // Slots count from 1 while the list counts from 0: index 1 writes contexte1 and index 4 writes
    // contexte4. Values such as 0 or 5 are refused before the list is accessed. A column name
    // cannot be bound as a value, hence the arg() call below.
    if (index < 1 || index > columns.size()) {
        qDebug().noquote() << QStringLiteral("setFicheContexte : no photo slot %1").arg(index);
        return false;
    }
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET %1 = :context WHERE idFiche = :idFiche ").arg(columns[index - 1]),
        { { QStringLiteral(":context"), photo } });
}

bool SQL_tools::setFicheSexeAge(uint idFiche, ushort sexeAge)
{
    // Widened to int for the binding; an int holds every ushort, so the packed value arrives
    // unchanged.
    return updateFiche(this, idFiche, QStringLiteral("UPDATE fiche SET sexe_age = :sexe_age WHERE idFiche = :idFiche "),
        { { QStringLiteral(":sexe_age"), int(sexeAge) } });
}

bool SQL_tools::setFicheDateDeliver(uint idFiche, const QDate& date)
{
    // A valid date is bound as midnight UTC of that day. An invalid date becomes a null QVariant
    // of type DateTime, which stores NULL, so passing QDate() clears the delivery date.
    const QVariant value
        = date.isValid() ? QVariant(QDateTime(date, QTime(0, 0), Qt::UTC)) : QVariant(QVariant::DateTime);
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET dateDeliver = :dateDeliver WHERE idFiche = :idFiche "),
        { { QStringLiteral(":dateDeliver"), value } });
}

bool SQL_tools::setFicheIdCloudUser1(uint idFiche, uint idCloudUser1)
{
    qDebug() << "Change fiche's idCloudUser1";
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET idCloudUser1 = :idCloudUser1 WHERE idFiche = :idFiche"),
        { { QStringLiteral(":idCloudUser1"), idCloudUser1 } });
}

bool SQL_tools::setFicheIdCloudSociete(uint idFiche, uint idCloudSociete)
{
    qDebug() << "Change fiche's idCloudSociete1";
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET idCloudSociete = :idCloudSociete WHERE idFiche = :idFiche"),
        { { QStringLiteral(":idCloudSociete"), idCloudSociete } });
}

bool SQL_tools::setFicheSender(uint idFiche, uint idCloudUser, uint idCloudSociete)
{
    // The sender's ids, written before a send begins: a send given up after
    // it writes them again, so this one keeps nothing the window tells of.
    const KvRoadWrites::Untold preparation;
    return updateFiche(this, idFiche,
        QStringLiteral(
            "UPDATE fiche SET idCloudUser1 = :idCloudUser, idCloudSociete = :idCloudSociete WHERE idFiche = :idFiche"),
        { { QStringLiteral(":idCloudUser"), idCloudUser }, { QStringLiteral(":idCloudSociete"), idCloudSociete } });
}

// The receiver is either a company or a contact. This method sets the company and zeroes
// idCloudUser2, setFicheCollaborateurContact does the reverse, and both keep the displayed name in
// nom_societe2. One statement changes all three columns, so no reader finds both ids set by a
// half-done switch.
bool SQL_tools::setFicheCollaborateurSociete(uint idFiche, uint idCloudSociete2, const QString& nomSociete2)
{
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET idCloudSociete2 = :idCloudSociete2, idCloudUser2 = 0, nom_societe2 = "
                       ":nomSociete2 WHERE idFiche = :idFiche"),
        { { QStringLiteral(":idCloudSociete2"), idCloudSociete2 }, { QStringLiteral(":nomSociete2"), nomSociete2 } });
}

bool SQL_tools::setFicheCollaborateurContact(uint idFiche, uint idContact, const QString& name)
{
    return updateFiche(this, idFiche,
        QStringLiteral("UPDATE fiche SET idCloudUser2 = :idCloudUser2, idCloudSociete2 = 0, nom_societe2 = "
                       ":nomSociete2 WHERE idFiche = :idFiche"),
        { { QStringLiteral(":idCloudUser2"), idContact }, { QStringLiteral(":nomSociete2"), name } });
}

bool SQL_tools::setFicheNumBonCommande(uint idFiche, const QString& number)
{
    // Id 0 is refused before any statement is run.
    if (idFiche == 0)
        return false;
    // The column holds a tagged text: number A12 is stored as numBonCommande:A12. An empty number
    // still writes the tag alone, so a reader has to strip the tag before testing for emptiness.
    return updateFiche(this, idFiche, QStringLiteral("UPDATE fiche SET VARCHAR1 = :VARCHAR1 WHERE idFiche = :idFiche"),
        { { QStringLiteral(":VARCHAR1"), QString(QStringLiteral("numBonCommande:") + number) } });
}

// Returns an empty string for a failed statement, a missing case and a case without a note alike;
// a caller that must tell these apart cannot do so from the result.
QString SQL_tools::getFicheNoteCommande(uint idFiche)
{
    const StatementRunner conn(this, StatementRunner::Local, idFiche);
    QSqlQuery query(conn.database());
    if (!query.prepare(QStringLiteral("SELECT note_commande FROM fiche WHERE idFiche = :idFiche;")))
        return {};
    query.bindValue(IdFiche, idFiche);
    if (!query.exec() || !query.next())
        return {};
    return query.value(0).toString();
}

bool SQL_tools::deleteFiche(uint idFiche)
{
    const StatementRunner conn(this, StatementRunner::Local, idFiche);
    QSqlQuery query(conn.database());
    // Deletes by local id with no test of user or cloud case and without asking for an archive;
    // archiveAndDeleteFiche is the path that keeps a copy first.
    return execPrepared(query, QStringLiteral("DELETE FROM fiche WHERE idFiche = :ficheID"),
        { { QStringLiteral(":ficheID"), idFiche } });
}

bool SQL_tools::deleteFicheByIdCloud(uint idCloudFiche, uint idCloudUser)
{
    // Refuses cloud id 0, which would otherwise match every row of this user whose idcloudFiche is
    // 0.
    if (idCloudFiche == 0)
        return false;
    return deleteByIdCloud(this, idCloudFiche, idCloudUser);
}

// The future gives false for a cloud id of 0, a failed lookup, an archive that was not written or
// a failed delete. It gives true when the delete ran, and also when no matching copy exists, since
// then nothing is left to remove. May be called from the object's thread or from a worker; the two
// paths differ in how the archive is reached.
QFuture<bool> SQL_tools::archiveAndDeleteFiche(uint idCloudFiche, uint idCloudUser, uint idFiche)
{
    if (idCloudFiche == 0)
        return finishedFuture(false);

    // Ask for the archive only of a case that exists and that the delete
    // below removes; a select that fails abandons the whole, deleting nothing.
    bool ran = false;
    // Kept apart from ran: a lookup that failed must end in false, while one that ran and found no
    // row ends in true. The block closes the runner before the signal goes out.
    bool present = false;
    {
        const StatementRunner conn(this, StatementRunner::Local, idFiche);
        QSqlQuery query(conn.database());
        ran = execPrepared(query,
            QStringLiteral("SELECT 1 FROM fiche WHERE idFiche = :idFiche AND idCloudFiche = :idCloudFiche"
                           " AND (idCloudUser1 = :idCloudUser OR idCloudUser2 = :idCloudUser)"),
            { { IdFiche, idFiche }, { QStringLiteral(":idCloudFiche"), idCloudFiche },
                { QStringLiteral(":idCloudUser"), idCloudUser } });
        present = ran && query.next();
    }
    if (!ran) {
        qWarning() << "archiveAndDeleteFiche : case" << idFiche << "not read, nothing archived nor deleted";
        return finishedFuture(false);
    }
    // No such copy: nothing is deleted without its archive.
    if (!present)
        return finishedFuture(true);

    if (QThread::currentThread() == thread()) {
        // The receivers live on this thread: they have written the archive when emit returns.
        bool written = false;
        // The receiver reports through a pointer to this local variable, so it must be called
        // directly, within the emit. With no receiver connected, written stays false and the case
        // is kept.
        emit archiveFiche(idFiche, &written);
        if (!written) {
            qWarning() << "archiveAndDeleteFiche : archive of case" << idFiche << "not written, case kept";
            return finishedFuture(false);
        }
        return kvPoolRun("a case's deletion",
            [this, idCloudFiche, idCloudUser, idFiche] { return deleteArchived(this, idCloudFiche, idCloudUser, idFiche); });
    }

    // From a worker: the archive is written on this object's thread, which may
    // itself be waiting for the worker, so the worker never waits for it. That
    // thread serves the archive once it runs its events again, and only then
    // starts the delete; the future finishes with the delete.
    QFutureInterface<bool> done;
    // Started before the future is returned, so that a caller waiting on it waits for the end. The
    // lambdas hold copies of done that share one state with that future, and each way out of them
    // must report a result and then finish, or the caller would wait without end.
    done.reportStarted();
    QMetaObject::invokeMethod(
        this,
        [this, idFiche, idCloudFiche, idCloudUser, done]() mutable {
            bool written = false;
            emit archiveFiche(idFiche, &written);
            if (!written) {
                qWarning() << "archiveAndDeleteFiche : archive of case" << idFiche << "not written, case kept";
                done.reportResult(false);
                done.reportFinished();
                return;
            }
            // The future returned by kvPoolRun is not used here: the caller already holds the one
            // of done, so the outcome of the delete has to be reported there.
            kvPoolRun("a case's deletion", [this, idCloudFiche, idCloudUser, idFiche, done]() mutable {
                const bool deleted = deleteArchived(this, idCloudFiche, idCloudUser, idFiche);
                done.reportResult(deleted);
                done.reportFinished();
            });
        },
        Qt::QueuedConnection);
    return done.future();
}

// Returns the cloud rows read. An empty result can mean that the read failed, that the company is
// unknown, or that keptStep() refused the write; just the unknown company changes the case.
// idCloudUser2 is left as it is, unlike in setFicheCollaborateurSociete.
SqlRows SQL_tools::setFicheCollaborateurFromCloud(uint idSocieteCloud, uint idFiche)
{
    const QString statement
        = QStringLiteral("SELECT nom, idSocieteCloud FROM societe WHERE idSocieteCloud = :idSocieteCloud");
    const SqlBindings bindings { { QStringLiteral(":idSocieteCloud"), idSocieteCloud } };
    SqlRows rows;
    // The success flag is needed because a failed read and an unknown company both give no rows.
    // Without it, a cloud that does not answer would wipe the receiver stored in the case.
    bool ok = false;
    {
        const StatementRunner cloud(this, StatementRunner::Cloud, idFiche);
        rows = cloud.select(statement, bindings, &ok);
    }
    if (!ok) {
        qDebug() << "setFicheCollaborateurFromCloud : cloud company not read, case unchanged";
        return {};
    }

    // An unknown company clears the receiver's company.
    const uint idCloudSociete2 = rows.isEmpty() ? 0u : rows.first().value(1).toUInt();
    const QString nomSociete2 = rows.isEmpty() ? QString() : rows.first().value(0).toString();
    if (!KvRoadWrites::keptStep())
        return {};
    updateFiche(this, idFiche,
        QStringLiteral(
            "UPDATE fiche SET idCloudSociete2 = :idCloudSociete2, nom_societe2 = :nom_societe2 WHERE idFiche=:idFiche"),
        { { QStringLiteral(":idCloudSociete2"), idCloudSociete2 }, { QStringLiteral(":nom_societe2"), nomSociete2 } });
    return rows;
}
