#pragma once

#include <QIcon>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class SQL_tools;
class societe;
class utilisateur;

// The ids a poll works with, copied on the GUI thread.
struct WatchDogSession {
    uint idUtilisateur = uint(-1); // -1: nobody logged in
    uint idCloudUser = 0;
    uint idCloudSociete = 0;
};

// The counts of one status poll: A new or behind cases, B sent on the cloud
// but shipped locally, C local cases gone from the cloud, D cloud cases of the
// user without a local row.
struct CloudPollCounts {
    int a = 0, b = 0, c = 0, d = 0;
    int total() const { return a + b + c + d; }
};

// The background status poller: on a thread of its own, about every five
// minutes while a user is logged in and no other cloud work runs, it copies
// two facts from the cloud into the local cases (fetched by the laboratory; a
// receiving user took the case), tells which case buttons get a new cloud
// icon and how many cases call for a refresh. Its results leave only through
// its (queued) signals.
class watchDog : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultIntervalMs = 300000;
    static constexpr int DefaultTurnMs = 1000;
    static const QString CloudConnection; // "cloudtmpWatcherFiche"
    static const QString LocalConnection; // "localtmpWatcherFiche"

    // Built on the GUI thread, which keeps copying the user's and the
    // company's ids for the poller while the poller lives.
    watchDog(SQL_tools* tools, utilisateur* currentUser, societe* currentCompany);
    ~watchDog() override;

    bool isRunning() const { return m_run; }

    // Seams (set before go): the clock in ms (it times the polls and the
    // turns), the wait between polls, one turn's sleep, and the names of the
    // database connections in the process.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    void setInterval(qint64 ms) { m_intervalMs = ms; }
    void setTurnMs(int ms) { m_turnMs = ms; }
    void setConnectionNames(std::function<QStringList()> names) { m_connectionNames = std::move(names); }

    // The ids as last copied on the GUI thread.
    WatchDogSession session() const;
    // Copies the ids now (GUI thread; done also by a timer every turn).
    void takeSession();

    // One poll with these ids; false when a connection could not be opened
    // (nothing counted, nothing emitted).
    bool CloudStatusPoll(const WatchDogSession& session, CloudPollCounts* counts = nullptr);

public slots:
    // The polling loop; returns once the run flag is cleared.
    void go();
    void stopRunning() { m_run = false; }

signals:
    void FicheUIsetIcon(uint idFiche, QIcon icon);
    void setIconFicheOnCloud(int nbFiches);

private:
    qint64 now() const;
    void sleepTurn() const;

    // The copy of the ids, shared with the sampler on the GUI thread so that
    // neither outlives what it reads.
    struct SessionCopy {
        QPointer<utilisateur> user;
        QPointer<societe> company;
        mutable QMutex mutex;
        WatchDogSession session;
        void take();
    };

    SQL_tools* m_tools = nullptr;
    std::shared_ptr<SessionCopy> m_copy;
    std::atomic<bool> m_run { true };
    QObject* m_sampler = nullptr; // lives on the GUI thread

    std::function<qint64()> m_clock;
    std::function<QStringList()> m_connectionNames;
    qint64 m_intervalMs = DefaultIntervalMs;
    int m_turnMs = DefaultTurnMs;
};
