// Case rows: new captures, whole cases, lists, counts and the purge of finished cases.

#include "store/sql_tools.h"
#include "store/sql_tools_cases_p.h"

#include <QDebug>
#include <QSqlError>
#include <QThread>

namespace
{

// Which cases a user sees. States 0 and 4 belong to their owner; states 1 to 3 to the
// sending and the receiving user, and to every user of the receiving laboratory once it has
// fetched a case addressed to it as a whole. A zero cloud id never matches: a user without a
// cloud account sees only his own cases, and a manual contact's id in idCloudUser2 (which
// comes with idCloudSociete2 = 0) is not a cloud user.
const QString ListOwnership = QStringLiteral(
    "((avancement IN (0, 4) AND idUser = :idUser)"
    " OR (avancement IN (1, 2, 3) AND ((idCloudUser1 = :idCloudUser AND idCloudUser1 > 0)"
    " OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0 AND idCloudSociete2 > 0)"
    " OR (idCloudSociete2 = :idCloudSociete AND idCloudSociete2 > 0 AND idCloudUser2 = 0 AND send = 1))))");

// '|' escapes rather than the server's default backslash, whose meaning depends on the SQL mode:
// a backslash typed in the filter is then searched as itself.
const QString ListFilter = QStringLiteral(
    "(nom LIKE :filter ESCAPE '|' OR prenom LIKE :filter ESCAPE '|' OR date_creation LIKE :filter ESCAPE '|'"
    " OR idFiche LIKE :filter ESCAPE '|' OR nom_societe1 LIKE :filter ESCAPE '|'"
    " OR nom_societe2 LIKE :filter ESCAPE '|')");

const QString ListColumns
    = QStringLiteral("idFiche, avancement, nom, idCloudFiche, date_creation, prenom, nom_societe1, nom_societe2, send,"
                     " idCloudUser2, idCloudSociete, dateDeliver, date_modif, version");

// Cases counted for a user: his own (with no cloud receiver, or addressed to a manual
// contact), and those he sent or received through the cloud.
const QString CountOwnership
    = QStringLiteral("((idUser = :idUser AND (idCloudUser2 = 0 OR idCloudSociete2 = 0))"
                     " OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0 AND idCloudSociete2 > 0)"
                     " OR (idCloudUser1 = :idCloudUser AND idCloudUser1 > 0))");

SqlBindings listBindings(uint idUser, const QString& filter, uint idCloudUser, uint idCloudSociete)
{
    SqlBindings bindings { { QStringLiteral(":idUser"), idUser }, { QStringLiteral(":idCloudUser"), idCloudUser },
        { QStringLiteral(":idCloudSociete"), idCloudSociete } };
    // The text goes in as a value: its own % and _ stay wildcards, a quote is just a quote.
    if (!filter.isEmpty()) {
        QString pattern = filter;
        pattern.replace(QLatin1Char('|'), QStringLiteral("||"));
        bindings.append({ QStringLiteral(":filter"), QString(QLatin1Char('%') + pattern + QLatin1Char('%')) });
    }
    return bindings;
}

QString listCondition(const QString& filter)
{
    return QStringLiteral(" WHERE ") + ListOwnership
        + (filter.isEmpty() ? QString() : QStringLiteral(" AND ") + ListFilter);
}

// The ids of one page of the list, in the list's order. Without a filter, and on the first
// page of a filtered list, the cases are walked in the order of idx_fiche_list, which holds every
// column of the ownership: the cases before the page are passed over in that index without their
// rows being read, and a filter reads only the rows of the user's own cases until the page is
// full. A later page of a filtered list needs the filter tested on nearly all of them anyway: the
// table is then read once and the matches sorted (ordering by idFiche + 0, the same order, keeps
// the server from walking the index and reading the rows one by one in its order).
QString pageIds(const QString& filter, int page)
{
    const QString ids = QStringLiteral("SELECT idFiche AS pageId FROM fiche WHERE ") + ListOwnership;
    if (filter.isEmpty())
        return ids + QStringLiteral(" ORDER BY date_modif DESC, idFiche ASC LIMIT :debut, :fin");
    if (page <= 0)
        return ids + QStringLiteral(" AND idFiche IN (SELECT idFiche FROM fiche AS searched WHERE ") + ListFilter
            + QStringLiteral(") ORDER BY date_modif DESC, idFiche ASC LIMIT :debut, :fin");
    return ids + QStringLiteral(" AND ") + ListFilter
        + QStringLiteral(" ORDER BY date_modif DESC, idFiche + 0 ASC LIMIT :debut, :fin");
}

uint firstUInt(QSqlQuery& query)
{
    return query.next() ? query.value(0).toUInt() : 0u;
}

} // namespace

bool kvcases::onOwnThread(const SQL_tools* tools, const char* method)
{
    if (QThread::currentThread() == tools->thread())
        return true;
    qWarning().noquote()
        << QStringLiteral("-> db : %1 called outside the GUI thread, nothing read").arg(QLatin1String(method));
    return false;
}

uint SQL_tools::addFiche(const QVector<int>& ints, const QStringList& strings, const QVector<QByteArray>& pictures,
    QDateTime creation, const QByteArray& calibration)
{
    // Stamps are whole seconds: the column keeps no more, so what is read back is what was meant.
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (!creation.isValid())
        creation = now;
    if (ints.size() < 10 || strings.size() < 6 || pictures.size() < 2) {
        qDebug() << "addFiche : incomplete capture values, no case created";
        return 0;
    }
    if (ints[0] != 0)
        return 0;

    const StatementRunner conn(this, StatementRunner::Local, 0);
    QSqlQuery query(conn.database());
    const bool ok = execPrepared(query,
        QStringLiteral("INSERT INTO fiche (nom_societe1, nom, nom_societe2, date_creation, date_modif, avancement,"
                       " exigence, photo_dent, carte_dent, idUser, idCloudSociete, id_dent, exigenceTrans,"
                       " idCloudSociete2, idCloudUser1, listeDents, TypeMoignon, matrice_calibration, version,"
                       " isIntensityLambdas) VALUES (:nom_societe1, :nom, :nom_societe2, :date_creation,"
                       " :date_modif, :avancement, :exigence, :photo_dent, :carte_dent, :idUser, :idCloudSociete,"
                       " :id_dent, :exigenceTrans, :idCloudSociete2, :idCloudUser1, :listeDents, :TypeMoignon,"
                       " :matrice_calibration, :version, :isIntensityLambdas);"),
        { { QStringLiteral(":nom_societe1"), strings[0] }, { QStringLiteral(":nom"), strings[1] },
            { QStringLiteral(":nom_societe2"), strings[2] }, { QStringLiteral(":date_creation"), creation },
            { QStringLiteral(":date_modif"), now }, { QStringLiteral(":avancement"), uint(ints[1]) },
            { QStringLiteral(":exigence"), uint(ints[2]) }, { QStringLiteral(":photo_dent"), pictures[0] },
            { QStringLiteral(":carte_dent"), pictures[1] }, { QStringLiteral(":idUser"), uint(ints[3]) },
            { QStringLiteral(":idCloudSociete"), uint(ints[4]) }, { QStringLiteral(":id_dent"), uint(ints[5]) },
            { QStringLiteral(":exigenceTrans"), ints[6] }, { QStringLiteral(":idCloudSociete2"), uint(ints[7]) },
            { QStringLiteral(":idCloudUser1"), uint(ints[8]) }, { QStringLiteral(":listeDents"), strings[3] },
            { QStringLiteral(":TypeMoignon"), strings[5] }, { QStringLiteral(":matrice_calibration"), calibration },
            { QStringLiteral(":version"), versionValue(KelvoranteVersion) },
            { QStringLiteral(":isIntensityLambdas"), uint(ints[9]) } });
    if (!ok)
        return 0;
    const uint id = query.lastInsertId().toUInt();
    qDebug().noquote() << QStringLiteral("Value new test fiche : %1").arg(id);
    return id;
}

FicheRecord SQL_tools::getFicheById(uint idFiche)
{
    const StatementRunner conn(this, StatementRunner::Local, idFiche);
    QSqlQuery query(conn.database());
    if (!execPrepared(query, QStringLiteral("SELECT * FROM fiche WHERE idFiche = :idFiche"),
            { { QStringLiteral(":idFiche"), idFiche } }))
        return {};
    return query.next() ? FicheRecord::fromRecord(query.record()) : FicheRecord();
}

bool SQL_tools::update_fiche_to_avancement_4(QVector<uint> ficheInt)
{
    if (ficheInt.size() < 2 || ficheInt[0] != 0)
        return false;
    const uint idFiche = ficheInt[1];
    // Its own connection, from any thread.
    const StatementRunner conn(localParams(), TaskConnection::localName(idFiche));
    if (!conn.isOpen())
        return false;
    QSqlQuery query(conn.database());
    if (!execPrepared(query, QStringLiteral("UPDATE fiche SET avancement = 4 WHERE idFiche = :idFiche"),
            { { QStringLiteral(":idFiche"), idFiche } }))
        return false;
    return query.numRowsAffected() > 0 || kvcases::ficheExists(query, idFiche);
}

QSqlQuery SQL_tools::getFicheList(
    uint idUser, const QString& filter, uint idCloudUser, uint idCloudSociete, int page, int pageSize)
{
    if (!kvcases::onOwnThread(this, "getFicheList"))
        return QSqlQuery();
    QSqlQuery query(localDatabase());
    SqlBindings bindings = listBindings(idUser, filter, idCloudUser, idCloudSociete);
    const qint64 offset = qint64(qMax(page, 0)) * qMax(pageSize, 0);
    bindings.append({ QStringLiteral(":debut"), offset });
    bindings.append({ QStringLiteral(":fin"), qMax(pageSize, 0) });
    query.setForwardOnly(true);
    // The page's ids first, then the rows of those cases alone. The same condition, order and
    // limit as a plain OFFSET page: the same rows in the same order.
    execPrepared(query,
        QStringLiteral("SELECT ") + ListColumns + QStringLiteral(", isIntensityLambdas FROM (") + pageIds(filter, page)
            + QStringLiteral(") AS page JOIN fiche ON fiche.idFiche = page.pageId"
                             " ORDER BY date_modif DESC, idFiche ASC"),
        bindings);
    return query;
}

bool SQL_tools::isFicheListed(uint idFiche, uint idUser, uint idCloudUser, uint idCloudSociete)
{
    const StatementRunner conn(this, StatementRunner::Local, idUser);
    QSqlQuery query(conn.database());
    SqlBindings bindings = listBindings(idUser, QString(), idCloudUser, idCloudSociete);
    bindings.append({ QStringLiteral(":idFiche"), idFiche });
    if (!execPrepared(
            query, QStringLiteral("SELECT 1 FROM fiche") + listCondition(QString()) + QStringLiteral(" AND idFiche = :idFiche"),
            bindings))
        return false;
    return query.next();
}

uint SQL_tools::countFicheList(uint idUser, const QString& filter, uint idCloudUser, uint idCloudSociete)
{
    const StatementRunner conn(this, StatementRunner::Local, idUser);
    QSqlQuery query(conn.database());
    if (!execPrepared(query, QStringLiteral("SELECT COUNT(*) FROM fiche") + listCondition(filter),
            listBindings(idUser, filter, idCloudUser, idCloudSociete)))
        return 0;
    return firstUInt(query);
}

QSqlQuery SQL_tools::getCloudUserFiches(uint idCloudUser, uint idCloudSociete)
{
    if (!kvcases::onOwnThread(this, "getCloudUserFiches"))
        return QSqlQuery();
    QSqlQuery query(localDatabase());
    // Zero ids match nothing: without them a case is not exchanged.
    execPrepared(query,
        QStringLiteral("SELECT ") + ListColumns
            + QStringLiteral(
                ", idUser FROM fiche WHERE ((idCloudUser1 = :idCloudUser AND idCloudSociete = :idCloudSociete"
                " AND idCloudUser1 > 0)"
                " OR (idCloudSociete2 = :idCloudSociete AND idCloudUser2 = :idCloudUser AND idCloudSociete2 > 0)"
                " OR (idCloudSociete2 = :idCloudSociete AND idCloudUser2 = 0 AND idCloudSociete2 > 0))"
                " AND send != 2 ORDER BY date_modif DESC, idFiche ASC"),
        { { QStringLiteral(":idCloudUser"), idCloudUser }, { QStringLiteral(":idCloudSociete"), idCloudSociete } });
    return query;
}

FicheCounts SQL_tools::countFiches(uint idUser, uint idCloudUser)
{
    const StatementRunner conn(this, StatementRunner::Local, idUser);
    QSqlQuery query(conn.database());
    // One pass over the user's cases (idx_fiche_list covers every column used) for both counts.
    if (!execPrepared(query,
            QStringLiteral("SELECT COUNT(CASE WHEN avancement IN (0, 1, 2) THEN 1 END),"
                           " COUNT(CASE WHEN avancement IN (3, 4) THEN 1 END) FROM fiche WHERE ")
                + CountOwnership + QStringLiteral(" AND avancement IN (0, 1, 2, 3, 4)"),
            { { QStringLiteral(":idUser"), idUser }, { QStringLiteral(":idCloudUser"), idCloudUser } })
        || !query.next())
        return {};
    return { query.value(0).toUInt(), query.value(1).toUInt() };
}

uint SQL_tools::countFichesEnCours(uint idUser, uint idCloudUser)
{
    return countFiches(idUser, idCloudUser).enCours;
}

uint SQL_tools::countFichesTerminees(uint idUser, uint idCloudUser)
{
    return countFiches(idUser, idCloudUser).terminees;
}

uint SQL_tools::deleteFichesTerminees(uint idUser, uint idCloudUser)
{
    const StatementRunner conn(this, StatementRunner::Local, idUser);
    QSqlQuery query(conn.database());
    // The receiving side must be a cloud laboratory: a manual contact's id is no user's.
    if (!execPrepared(query,
            QStringLiteral(
                "DELETE FROM fiche WHERE avancement IN (3, 4) AND ((idUser = :idUser AND idCloudSociete2 = 0)"
                " OR (idCloudUser1 = :idCloudUser AND idCloudUser1 > 0)"
                " OR (idCloudUser2 = :idCloudUser AND idCloudUser2 > 0 AND idCloudSociete2 > 0))"),
            { { QStringLiteral(":idUser"), idUser }, { QStringLiteral(":idCloudUser"), idCloudUser } }))
        return 0;
    return uint(qMax(query.numRowsAffected(), 0));
}

QSqlQuery SQL_tools::getFicheAvancement(uint idFiche)
{
    if (!kvcases::onOwnThread(this, "getFicheAvancement"))
        return QSqlQuery();
    QSqlQuery query(localDatabase());
    execPrepared(query,
        QStringLiteral("SELECT avancement, idCloudUser2, nom, prenom, idUser, send, idCloudSociete2 FROM fiche"
                       " WHERE idFiche = :idFiche"),
        { { QStringLiteral(":idFiche"), idFiche } });
    return query;
}

uint SQL_tools::getFicheIdCloud(uint idFiche)
{
    const StatementRunner conn(this, StatementRunner::Local, idFiche);
    QSqlQuery query(conn.database());
    query.prepare(QStringLiteral("SELECT idCloudFiche FROM fiche WHERE idFiche = :idFiche"));
    query.bindValue(QStringLiteral(":idFiche"), idFiche);
    if (!query.exec())
        return 0;
    return firstUInt(query);
}
