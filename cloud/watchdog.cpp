/*
 * Polls the cloud for changes to the user's cases from a loop in go, and reports them by signals.
 * Once more than the interval has passed, the loop takes the copied session ids, checks that
 * nothing else uses the cloud and runs CloudStatusPoll. That poll reads the cases from both
 * databases, updates two local columns and counts the differences. The session copy is the state
 * shared between threads: a timer refreshes it on the GUI thread, the poller reads it, and a mutex
 * guards it.
 */
#include "cloud/watchdog.h"

#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "store/utilisateur.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>

const QString watchDog::CloudConnection = QStringLiteral("cloudtmpWatcherFiche");
const QString watchDog::LocalConnection = QStringLiteral("localtmpWatcherFiche");

namespace
{
const QString Cloud2Icon = QStringLiteral(":/Icon/icon/cloud2.png");
const QString Cloud3Icon = QStringLiteral(":/Icon/icon/cloud3.png");
} // namespace

watchDog::watchDog(SQL_tools* tools, utilisateur* currentUser, societe* currentCompany)
    : m_tools(tools)
    , m_copy(std::make_shared<SessionCopy>())
{
    m_copy->user = currentUser;
    m_copy->company = currentCompany;
    // A first copy is taken at once, so the poller has real ids before the timer first fires.
    m_copy->take();
    // The user and the company are written on the GUI thread only: their ids
    // are copied there, and the poller reads the copy.
    m_sampler = new QObject;
    auto* timer = new QTimer(m_sampler);
    std::shared_ptr<SessionCopy> copy = m_copy;
    // The lambda holds its own shared pointer, so the copy stays valid for a timeout that comes
    // after the watchDog is gone.
    QObject::connect(timer, &QTimer::timeout, m_sampler, [copy] { copy->take(); });
    timer->start(DefaultTurnMs / 2);
}

watchDog::~watchDog()
{
    // Deletion is left to the event loop of the sampler's own thread, because a running QTimer
    // must not be stopped from another thread.
    m_sampler->deleteLater();
}

void watchDog::SessionCopy::take()
{
    WatchDogSession s;
    if (user) {
        s.idUtilisateur = user->idUtilisateur;
        s.idCloudUser = user->idCloud;
    }
    if (company)
        s.idCloudSociete = company->idCloud;
    // The lock covers only the assignment; the ids were gathered before it, so the poller is never
    // held up by that reading.
    QMutexLocker lock(&mutex);
    session = s;
}

void watchDog::takeSession()
{
    m_copy->take();
}

WatchDogSession watchDog::session() const
{
    QMutexLocker lock(&m_copy->mutex);
    return m_copy->session;
}

qint64 watchDog::now() const
{
    return m_clock ? m_clock() : 0;
}

void watchDog::sleepTurn() const
{
    // In short slices: a stop asked meanwhile ends the loop within one, so
    // that the program's close does not wait a whole turn. The time left is
    // read once per slice: read twice, it could run out in between on a busy
    // machine, and a slice below zero would sleep for ever.
    const qint64 begun = now();
    for (;;) {
        // With a turn of 25 ms, for instance, the slices are about 10, 10 and 5 ms.
        const qint64 left = m_turnMs - (now() - begun);
        if (!m_run || left <= 0)
            return;
        QThread::msleep(ulong(qMin<qint64>(10, left)));
    }
}

void watchDog::go()
{
    QElapsedTimer elapsed;
    elapsed.start();
    // A clock set beforehand is kept. The default one captures the started timer by value, so it
    // goes on working after go has returned.
    if (!m_clock)
        m_clock = [elapsed] { return elapsed.elapsed(); };
    qint64 started = now();
    for (;;) {
        if (!m_run) {
            qDebug() << "WatchDog : Coupure du WatchDog...";
            return;
        }
        // The start time is taken on entering the loop, so the first poll also waits a full
        // interval.
        if (now() - started <= m_intervalMs) {
            sleepTurn();
            continue;
        }
        const WatchDogSession s = session();
        // The start time is left alone here, so the poll is tried again on the next turn and not
        // after another interval.
        if (m_tools->isCloudOpen() || s.idUtilisateur == utilisateur::NoUser) {
            sleepTurn();
            continue;
        }
        const QStringList names = m_connectionNames ? m_connectionNames() : QSqlDatabase::connectionNames();
        if (names.size() > 2) {
            qDebug() << "watchdog cancel for threading secrity" << names;
            // Here the start time is reset, so a busy process puts the poll off by a whole
            // interval.
            started = now();
            sleepTurn();
            continue;
        }
        qDebug() << "watchDog time ..." << now() - started;
        qDebug() << "WatchDog : Verification des mise a jour sur le cloud";
        // A poll that could not connect leaves the start time as it is and is repeated on the next
        // turn.
        if (CloudStatusPoll(s))
            started = now();
        sleepTurn();
    }
}

bool watchDog::CloudStatusPoll(const WatchDogSession& s, CloudPollCounts* out)
{
    const uint C = s.idCloudSociete;
    const uint U = s.idCloudUser;
    CloudPollCounts counts;
    // Icon changes are collected here and emitted after the block below, when both StatementRunner
    // objects have been destroyed.
    QList<QPair<uint, QString>> icons;
    {
        const DbConnectionParams cloudParams = m_tools->cloudParams();
        if (cloudParams.user.isEmpty())
            return false; // no company account: the client would log in as the system user
        StatementRunner cloud(cloudParams, CloudConnection);
        if (!cloud.isOpen())
            return false;
        StatementRunner local(m_tools->localParams(), LocalConnection);
        if (!local.isOpen())
            return false;

        const SqlBindings company { { QStringLiteral(":idCloudSociete"), C } };
        counts.a = cloud
                       .select(QStringLiteral("SELECT idFicheCloud FROM fiche WHERE idCloudSociete2 = :idCloudSociete "
                                              "AND idCloudUser2 = 0 AND send = 0"),
                           company, nullptr)
                       .size();
        const SqlBindings both { { QStringLiteral(":idCloudSociete"), C }, { QStringLiteral(":idCloudSociete2"), C },
            { QStringLiteral(":idCloudUser"), U }, { QStringLiteral(":idCloudUser2"), U } };
        const SqlRows localRows = local.select(
            QStringLiteral("SELECT idCloudFiche, avancement, idFiche, send, idCloudUser2 FROM fiche WHERE send <> 2 "
                           "AND (idCloudSociete = :idCloudSociete OR idCloudSociete2 = :idCloudSociete2) AND "
                           "(idCloudUser1 = :idCloudUser OR idCloudUser2 = :idCloudUser2) AND idCloudFiche > 0"),
            both, nullptr);
        const SqlRows cloudRows = cloud.select(
            QStringLiteral("SELECT idFicheCloud, avancement, send, idCloudUser2 FROM fiche WHERE (idCloudSociete = "
                           ":idCloudSociete OR idCloudSociete2 = :idCloudSociete2) AND ((idCloudUser1 = :idCloudUser "
                           "AND avancement <> 3 AND avancement <> 4) OR idCloudUser2 = :idCloudUser2)"),
            both, nullptr);

        QHash<uint, int> localById;
        for (int i = 0; i < localRows.size(); ++i)
            localById.insert(localRows.at(i).value(0).toUInt(), i);
        QSet<uint> cloudIds;
        for (const QSqlRecord& r : cloudRows) {
            const uint id = r.value(0).toUInt();
            const uint rState = r.value(1).toUInt();
            const uint rSend = r.value(2).toUInt();
            const uint rUser2 = r.value(3).toUInt();
            cloudIds.insert(id);
            bool matched = false;
            bool behind = false;
            const auto found = localById.constFind(id);
            if (found != localById.constEnd()) {
                const QSqlRecord& l = localRows.at(*found);
                const uint lState = l.value(1).toUInt();
                const uint idFiche = l.value(2).toUInt();
                const uint lSend = l.value(3).toUInt();
                const SqlBindings byId { { QStringLiteral(":idCloudFiche"), id } };
                // At most one of the two facts is copied per case and poll; if both are new, the
                // send flag goes first. The icon is noted only when the local update succeeded.
                if (lSend == 0 && rSend != 0) {
                    if (local.exec(
                            QStringLiteral("UPDATE fiche SET send = 1 WHERE idCloudFiche = :idCloudFiche"), byId))
                        icons.append({ idFiche, Cloud2Icon });
                } else if (lSend != 0 && l.value(4).toUInt() == 0 && rUser2 != 0) {
                    if (local.exec(
                            QStringLiteral(
                                "UPDATE fiche SET idCloudUser2 = :idCloudUser2 WHERE idCloudFiche = :idCloudFiche"),
                            { { QStringLiteral(":idCloudUser2"), rUser2 }, { QStringLiteral(":idCloudFiche"), id } }))
                        icons.append({ idFiche, Cloud3Icon });
                }
                if (rState == 1 && lState == 2)
                    ++counts.b;
                // Cloud 2 against local 1 counts as behind, and so does cloud 0 against local 1,
                // the one step back that is counted. Cloud 1 against local 2 was counted in b
                // above and is taken as matched.
                if (rState > lState || (rState == 0 && lState == 1)) {
                    ++counts.a;
                    behind = true;
                } else {
                    matched = true;
                }
            }
            // A case found locally is either matched or behind by now, so only cloud rows that the
            // local query did not return can count here.
            if (!matched && !behind && rState != 2 && rState != 3 && rState != 4 && rUser2 == U)
                ++counts.d;
        }
        for (const QSqlRecord& l : localRows) {
            const uint lState = l.value(1).toUInt();
            // A cloud row left out by the query's own filter also counts as gone: a case the user
            // sent, at 3 on the cloud but still 1 locally, adds to c.
            if (!cloudIds.contains(l.value(0).toUInt()) && lState != 3 && lState != 4) {
                ++counts.c;
                qDebug().noquote() << QString(90, QLatin1Char('!'));
            }
        }
    }
    for (const auto& icon : icons)
        emit FicheUIsetIcon(icon.first, QIcon(icon.second));
    qDebug() << counts.a << counts.b << counts.c << counts.d;
    if (out)
        *out = counts;
    // Emitted after every completed poll, even with a total of 0, so that an earlier number can be
    // cleared.
    emit setIconFicheOnCloud(counts.total());
    return true;
}
