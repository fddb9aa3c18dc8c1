#include "store/sql_tools.h"

#include "cloudstorage/cloud_storage.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "core/ownevents.h"
#include "core/progress.h"
#include "core/roadpulse.h"
#include "core/threadpool.h"
#include "store/dbsettings.h"
#include "store/localserver.h"
#include "store/localtransaction.h"
#include "store/roadwrites.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlError>
#include <QThread>
#include <QTimer>


#include <cmath>

const QString SQL_tools::LocalConnectionName = QStringLiteral("local");
const QString SQL_tools::CloudConnectionName = QStringLiteral("cloud");

namespace
{
// A cloud server that does not answer must not freeze the caller for minutes,
// nor one that stops answering once connected hold a task for ever.
const QString CloudConnectOptions
    = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=30")
          .arg(SQL_tools::CloudReadTimeoutS);
const QString LocalConnectOptions = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5");
// The GUI thread's own cloud connections: a road that did not check the cloud
// first waits at most the check's time-out for a silent one, once.
const QString GuiCloudConnectOptions = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                                      "MYSQL_OPT_WRITE_TIMEOUT=30")
                                           .arg(SQL_tools::CloudCheckTimeoutS)
                                           .arg(SQL_tools::CloudReadTimeoutS);
// Client-side errors of a connection (no server answered), as against a
// server's refusal.
bool isUnanswered(const QSqlError& error)
{
    return error.nativeErrorCode().toInt() >= 2000;
}
// Of those, the ones that say the server went quiet or away: no connection,
// a read or write that timed out, a connection lost in a statement.
bool isLostOrTimedOut(const QSqlError& error)
{
    switch (error.nativeErrorCode().toInt()) {
    case 2002: // CR_CONNECTION_ERROR
    case 2003: // CR_CONN_HOST_ERROR
    case 2006: // CR_SERVER_GONE_ERROR
    case 2013: // CR_SERVER_LOST
    case 2055: // CR_SERVER_LOST_EXTENDED
        return true;
    default:
        return false;
    }
}
// The server's rollback of a statement to end a deadlock with another
// session; InnoDB tells it as a failed read of the auto-increment counter
// when the deadlock came on that counter's lock.
bool isDeadlockVictim(const QSqlError& error)
{
    switch (error.nativeErrorCode().toInt()) {
    case 1213: // ER_LOCK_DEADLOCK
    case 1467: // ER_AUTOINC_READ_FAILED
        return true;
    default:
        return false;
    }
}
// How many times a deadlock's victim runs again before its failure is told.
constexpr int MaxDeadlockRetries = 3;
} // namespace

SQL_tools::SQL_tools()
    : QObject(nullptr)
{
    // A new run knows nothing of the cloud yet.
    setCloudState(CloudState::Unknown);
    storage = std::make_unique<cloud_storage>();

    cloud = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), CloudConnectionName);

    QSqlDatabase local = kvAddMysqlConnection(LocalConnectionName, localParams());
    KvLocalServer::registerConnection(local.driver(), LocalConnectionName);
    if (local.userName().isEmpty()) {
        qWarning() << "-> db : Local failed to open: no account";
    } else if (!local.open()) {
        qWarning().noquote() << "-> db : Local failed to open:"
                             << logExcerpt(local.lastError().text(), MaxLoggedTextChars);
    } else if (!KvLocalServer::isOwnServer(local)) {
        // Another folder's server on the socket: nothing may be read from or
        // written into its databases.
        local.close();
        qWarning() << "-> db : Local closed: not this folder's server";
    } else {
        upgradeLocalSchema();
    }

    cloudHost = DbSettings::cloudHost(BuildLabel);
    cloudDatabaseName = DbSettings::cloudSchema();
    cloudPort = DbSettings::cloudPort();
}

SQL_tools::~SQL_tools()
{
    // The send of marked edits that a check started uses this object.
    QFuture<void> sending;
    {
        QMutexLocker lock(&pendingSendMutex);
        sending = pendingSend;
    }
    sending.waitForFinished();
    releaseConnections();
}

void SQL_tools::releaseConnections()
{
    if (connectionsReleased)
        return;
    connectionsReleased = true;
    {
        QSqlDatabase local = QSqlDatabase::database(LocalConnectionName, false);
        KvLocalServer::unregisterConnection(local.driver());
        local.close();
    }
    qDebug() << "-> db : Local off";
    cloud.close();
    cloud = QSqlDatabase();
    // Removed so that a later SQL_tools (tests) starts from fresh connections.
    QSqlDatabase::removeDatabase(LocalConnectionName);
    QSqlDatabase::removeDatabase(CloudConnectionName);
}

void SQL_tools::setLogin(QString value)
{
    QMutexLocker lock(&accountMutex);
    login = value;
}

void SQL_tools::setCredential(QString credential)
{
    QMutexLocker lock(&accountMutex);
    CloudCredential = credential;
}

QString SQL_tools::getLogin() const
{
    QMutexLocker lock(&accountMutex);
    return login;
}

QString SQL_tools::getCredential() const
{
    QMutexLocker lock(&accountMutex);
    return CloudCredential;
}

DbConnectionParams SQL_tools::localParams() const
{
    DbConnectionParams p;
    // Through the folder's socket only: no login ever goes to a TCP listener.
    const QString socket = DbSettings::localSocket();
    p.host = DbSettings::LocalSocketHost;
    p.database = DbSettings::LocalSchema;
    p.connectOptions = DbSettings::socketConnectOptions(socket, LocalConnectOptions);
    if (p.connectOptions.isEmpty()) {
        // The driver would connect elsewhere (the path cut or changed): no account, nothing opens.
        return p;
    }
    p.user = DbSettings::LocalUser;
    p.password = DbSettings::localPassword();
    return p;
}

DbConnectionParams SQL_tools::cloudAccountParams() const
{
    DbConnectionParams p;
    p.host = cloudHost;
    p.port = cloudPort;
    p.database = cloudDatabaseName;
    p.user = DbSettings::cloudUser(getLogin());
    p.password = DbSettings::cloudPassword(getCredential());
    p.connectOptions = CloudConnectOptions;
    return p;
}

DbConnectionParams SQL_tools::cloudParams() const
{
    DbConnectionParams p = cloudAccountParams();
    if (QThread::currentThread() != thread())
        return p;
    p.connectOptions = GuiCloudConnectOptions;
    // A connection of this thread's own would wait out its time-out here too:
    // no account, so nothing is opened.
    if (cloudState() == CloudState::Silent) {
        qDebug() << "-> db : Cloud not opened: it did not answer the last check";
        p.user.clear();
        p.password.clear();
    }
    return p;
}

QSqlDatabase SQL_tools::localDatabase() const
{
    // Opened again when closed, and then checked like the first time.
    QSqlDatabase local = QSqlDatabase::database(LocalConnectionName, false);
    if (local.isValid() && !local.isOpen() && !local.userName().isEmpty() && local.open()
        && !KvLocalServer::isOwnServer(local)) {
        local.close();
        qWarning() << "-> db : Local closed: not this folder's server";
    }
    return local;
}

bool SQL_tools::openCloud()
{
    if (cloud.isOpen())
        return true;
    // Its connection would wait out the whole time-out on this thread; the
    // next check of a window's road tells whether it answers again.
    if (cloudState() == CloudState::Silent) {
        qDebug() << "-> db : Cloud not opened: it did not answer the last check";
        return false;
    }
    const DbConnectionParams p = cloudParams();
    noteCloudOpen();
    if (p.user.isEmpty()) {
        // The client library would otherwise log in as the system user.
        qWarning() << "-> db : Cloud failed to open"
                   << "no company login";
        return false;
    }
    kvSetConnectionParams(cloud, p);
    if (cloud.open()) {
        cloudOpenFlag = true;
        qDebug() << "-> db : Cloud on";
        return true;
    }
    qWarning().noquote() << "-> db : Cloud failed to open" << logExcerpt(cloud.lastError().text(), MaxLoggedTextChars);
    // The next calls of this thread are refused at once until a check answers.
    if (isUnanswered(cloud.lastError()))
        noteCloudAnswer(false);
    return false;
}

bool SQL_tools::isCloudOpen() const
{
    return cloudOpenFlag;
}

void SQL_tools::closeCloud()
{
    cloud.close();
    cloudOpenFlag = false;
    qDebug() << "-> db : Cloud off";
}

bool SQL_tools::isLocalOpen()
{
    QSqlDatabase local = localDatabase();
    if (local.isOpen()) {
        // An open handle may belong to a server that has gone away since.
        QSqlQuery probe(local);
        if (!probe.exec(QStringLiteral("SELECT 1"))) {
            probe.finish();
            local.close();
            local = localDatabase();
            if (!local.isOpen())
                qWarning().noquote() << "-> db : Local failed to open:"
                                     << logExcerpt(local.lastError().text(), MaxLoggedTextChars);
        }
    }
    return local.isOpen();
}

void SQL_tools::setVersion(float version)
{
    KelvoranteVersion = version;
    QSqlQuery query(localDatabase());
    execPrepared(query, QStringLiteral("UPDATE societe SET version = :KelvoranteVersion"),
        { { QStringLiteral(":KelvoranteVersion"), versionValue(version) } });
}

QDate SQL_tools::getCloudDate()
{
    QDate date;
    if (!openCloud())
        return date;
    {
        QSqlQuery query(cloud);
        if (execPrepared(query, QStringLiteral("SELECT CURDATE()")) && query.next())
            date = query.value(0).toDate();
    }
    closeCloud();
    return date;
}

bool SQL_tools::checkInternet()
{
    connectionState = 0;
    connectionState = reachesConnectivityTest() ? 1 : -1;
    return connectionState == 1;
}

void SQL_tools::noteCloudAnswer(bool answered, const QDate& date)
{
    {
        QMutexLocker lock(&checkMutex);
        if (answered)
            lastCheckedDate = date;
    }
    const int now = int(answered ? CloudState::Answers : CloudState::Silent);
    if (cloudStateValue.exchange(now) != now)
        qDebug() << "-> db : Cloud" << (answered ? "answers" : "did not answer the check");
}

void SQL_tools::setCloudState(CloudState state)
{
    cloudStateValue = int(state);
}

namespace
{
thread_local quint64 cloudTimeoutsHere = 0;
}

void SQL_tools::noteCloudConnectionFailure(const QSqlError& error)
{
    if (isLostOrTimedOut(error))
        noteCloudTimeout();
}

void SQL_tools::noteCloudTimeout()
{
    ++cloudTimeoutsHere;
    if (cloudStateValue.exchange(int(CloudState::Silent)) != int(CloudState::Silent))
        qDebug() << "-> db : Cloud timed out, taken as silent until a check answers";
}

namespace
{
std::atomic<quint64> windowThreadOpens { 0 };
}

void SQL_tools::noteCloudOpen()
{
    // A pool task that the window's thread waits for without a road
    // (kvRunBlocking, kvRunPolled) holds the window as if it opened it itself.
    if (kvWindowWaitsOnThisTask()) {
        ++windowThreadOpens;
        qWarning() << "-> db : cloud connection opened in a task the window's thread waits for";
        return;
    }
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    ++windowThreadOpens;
    qDebug() << "-> db : cloud connection opened on the window's thread";
}

quint64 SQL_tools::windowThreadCloudOpens()
{
    return windowThreadOpens;
}

quint64 SQL_tools::cloudTimeoutsOnThisThread()
{
    return cloudTimeoutsHere;
}

QDate SQL_tools::checkedCloudDate() const
{
    QMutexLocker lock(&checkMutex);
    return lastCheckedDate;
}

QDate SQL_tools::checkCloudDatabase()
{
    static std::atomic<quint64> serial { 0 };
    DbConnectionParams p = cloudAccountParams();
    QDate date;
    if (p.user.isEmpty()) {
        qDebug() << "-> db : Cloud not checked: no company login";
        noteCloudAnswer(false);
        return date;
    }
    p.connectOptions
        = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1")
              .arg(CloudCheckTimeoutS);
    {
        TaskConnection check(p, QStringLiteral("cloudcheck-%1").arg(++serial));
        if (check.isOpen()) {
            QSqlQuery query(check.database());
            if (execPrepared(query, QStringLiteral("SELECT CURDATE()")) && query.next())
                date = query.value(0).toDate();
        }
    }
    noteCloudAnswer(date.isValid(), date);
    // What was kept here while the cloud was silent goes now, on a task of
    // its own: the road that asked this check does not wait for it.
    if (date.isValid())
        sendPendingEditsAfterCheck();
    return date;
}

QFuture<QDate> SQL_tools::startCloudCheck(CloudCheck kind)
{
    return kvPoolRun("the cloud's check", kvNetworkPool(), [this, kind] { return checkCloudOnThisThread(kind); });
}

QDate SQL_tools::checkCloudOnThisThread(CloudCheck kind)
{
    const CheckAnswer answer = checkCloudParts(kind);
    return answer.answered() ? answer.date : QDate();
}

SQL_tools::CheckAnswer SQL_tools::checkCloudParts(CloudCheck kind)
{
    CheckAnswer answer;
    if (kind == CloudCheck::DatabaseOnly) {
        answer.date = checkCloudDatabase();
        return answer;
    }
    // The database on the calling thread, so that its answers count for the
    // road that runs there; the web test beside it.
    QFuture<bool> web = kvPoolRun("the web test", kvNetworkPool(), &SQL_tools::reachesConnectivityTest);
    answer.date = checkCloudDatabase();
    answer.webAnswered = web.result();
    return answer;
}

bool SQL_tools::cloudAnswers(CloudCheck kind, int deadlineMs)
{
    KvProgress* bar = progress();
    emit bar->loadingStart();
    emit bar->loadingText(tr("Connexion au cloud…"));
    const QFuture<QDate> check = startCloudCheck(kind);
    const bool ended = kvWaitAnswering(bar, check, deadlineMs, 100);
    emit bar->loadingStop();
    if (!ended) {
        qDebug() << "-> db : Cloud check not ended within" << deadlineMs << "ms";
        noteCloudAnswer(false);
        return false;
    }
    return check.result().isValid();
}

bool SQL_tools::reachesConnectivityTest()
{
    // Objects of this call alone, so that it runs on any thread with an event loop.
    QEventLoop loop;
    // Single shot: the wait ends at the first time-out, told apart from a
    // reply by no reply having come.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QNetworkAccessManager manager;
    qint8 state = 0;
    connect(&manager, &QNetworkAccessManager::finished, &loop, [&loop, &state](QNetworkReply* reply) {
        if (reply->error() != QNetworkReply::NoError) {
            qDebug().noquote() << "connection Error" << logExcerpt(reply->errorString(), MaxLoggedTextChars);
            state = -1;
        } else {
            qDebug() << "connection OK";
            state = 1;
        }
        loop.quit();
    });
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ConnectivityTimeoutMs);
    QNetworkReply* reply = manager.get(QNetworkRequest(DbSettings::connectivityTestUrl()));
    // The answer's status is all the test needs: the body is never taken
    // (nothing read ahead of it either), the request ends once the status is in.
    reply->setReadBufferSize(16 * 1024);
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&loop, &state, &manager, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (state != 0 || !status.isValid())
            return;
        // As the transport judges a whole reply: an HTTP error from 400 on.
        if (status.toInt() >= 400) {
            // The reason phrase is the server's text.
            qDebug().noquote() << "connection Error HTTP" << status.toInt()
                               << logExcerpt(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                                      MaxLoggedTextChars);
            state = -1;
        } else {
            qDebug() << "connection OK";
            state = 1;
        }
        // Aborted once the loop has returned, never from inside the reply's
        // own signal: the reply reports nothing more.
        manager.disconnect();
        loop.quit();
    });
    if (state == 0)
        KvEvents::exec(loop);
    if (state == 0) {
        qDebug() << "connection Error connection too long";
        state = -1;
    }
    // The aborted request must not report any more.
    manager.disconnect();
    reply->disconnect();
    reply->abort();
    return state == 1;
}

namespace
{
bool runPrepared(QSqlQuery& query, const QString& statement, const SqlBindings& bindings)
{
    if (!query.prepare(statement))
        return false;
    for (const auto& binding : bindings)
        query.bindValue(binding.first, binding.second);
    return query.exec();
}
} // namespace

bool SQL_tools::execPrepared(QSqlQuery& query, const QString& statement, const SqlBindings& bindings)
{
    // A statement runs again when what ended it kept nothing of it: the
    // server rolled it back to end a deadlock, or the local server went and
    // is back. Inside a transaction that ended the transaction's earlier
    // writes too: there it is never run again alone.
    const bool alone = !kvInTransaction(query.driver());
    bool recovered = false;
    for (int deadlocks = 0;;) {
        // A road given up writes nothing it did not begin (store/roadwrites.h).
        if (!KvRoadWrites::allowed(statement))
            return false;
        // An answer, a refusal included, is a beat of the road this thread
        // works for: only a silence gives the road up.
        if (runPrepared(query, statement, bindings)) {
            KvRoad::beat();
            return true;
        }
        const QSqlError error = query.lastError();
        if (!isLostOrTimedOut(error))
            KvRoad::beat();
        logQueryError(query);
        // The server ended a deadlock with another session by rolling this
        // statement back; once the other session is through it runs.
        if (alone && isDeadlockVictim(error) && deadlocks < MaxDeadlockRetries) {
            ++deadlocks;
            qWarning() << "-> db : the server rolled the statement back to end a deadlock; it runs again";
            continue;
        }
        const QString connection = KvLocalServer::connectionNameOf(query.driver());
        // Any connection but a local one is the cloud's: one that timed out or
        // lost its server makes every road take its offline way until a check
        // answers.
        if (connection.isEmpty() && isLostOrTimedOut(error))
            noteCloudTimeout();
        if (connection.isEmpty() || !KvLocalServer::isConnectionLost(error) || recovered)
            return false;
        if (!alone) {
            // Its next statement outside the transaction brings the server back.
            qWarning().noquote() << "-> db : connection" << connection << "lost its server in a transaction";
            return false;
        }
        // A local connection whose server has gone: the server is started
        // again (once) and the statement runs again on the reopened connection.
        qWarning().noquote() << "-> db : connection" << connection << "lost its server";
        if (!KvLocalServer::recover())
            return false;
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
        if (!db.open()) {
            qWarning().noquote() << "-> db :" << connection
                                 << "failed to open again:" << logExcerpt(db.lastError().text(), MaxLoggedTextChars);
            return false;
        }
        const bool forwardOnly = query.isForwardOnly();
        query = QSqlQuery(db);
        query.setForwardOnly(forwardOnly);
        recovered = true;
    }
}

void SQL_tools::logQueryError(const QSqlQuery& query)
{
    qWarning().noquote() << logExcerpt(query.lastError().text(), MaxLoggedTextChars) << "|"
                         << logExcerpt(query.lastQuery(), MaxLoggedStatementChars);
}

SqlRows SQL_tools::fetchRows(QSqlQuery& query)
{
    SqlRows rows;
    while (query.next())
        rows.append(query.record());
    return rows;
}

QVariant SQL_tools::versionValue(float version)
{
    return QVariant(std::round(double(version) * 100000.0) / 100000.0);
}
