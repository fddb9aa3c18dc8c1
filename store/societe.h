#pragma once

#include "core/notice.h"
#include "store/cloudroad.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QEventLoop;
class SQL_tools;

// The installation's company: the single row of the local table societe, held
// in memory and shared by pointer. Components read the members directly.
// Called on the GUI thread; local statements run on the global thread pool
// while the caller blocks or polls (loadingInc(1) on the progress reporter of
// SQL_tools and a 1500 us sleep per turn), cloud ones through the cloud road
// (store/cloudroad.h) or on the network pool, never waited for otherwise.
class societe : public QObject
{
    Q_OBJECT
public:
    explicit societe(SQL_tools* sqlTools);
    ~societe() override;

    // Loads the row (exactly one must exist) and hands the login and the
    // cloud credential to SQL_tools.
    bool connectSociete();
    // Inserts the company row; the members are not changed.
    bool addLocal(QString nom, QString complement_nom, QString description, QString telephone, QString CloudCredential,
        QString login, QString type, QString marketURL);
    // Registers the company on the cloud: the cloud id (also kept in idCloud and
    // the local row), its user count sent with it and the install written to
    // the cloud's install log. The registration runs on the pool while the
    // caller's thread runs its events (the loading bar shows), and is given up
    // after registrationDeadlineMs; a registration still running then is
    // waited for by the next call rather than started again.
    // The cloud id, 0 on failure after a warning notice.
    uint registerOnCloud();
    // Ends the registration wait under way at once (the registration goes on
    // alone on the pool, taken up by the next call): registerOnCloud returns
    // 0 without its notice.
    void abandonRegistrationWait();
    // A company created while the cloud did not answer is registered once it
    // answers, as above. True when the company has a cloud id; no notice.
    bool ensureOnCloud();
    // The registration, started on the pool when none runs (a running one is
    // taken up) and not waited for: a finished future once the company has
    // a cloud id or no row. ensureOnCloud takes its result in once it ends.
    QFuture<uint> startRegistration();
    // Whether a registration was started and not yet taken in.
    bool isRegistering() const { return m_registering; }
    // The registration itself on the calling (pool) thread: the cloud id,
    // the install written to the cloud's log once the company has one; 0 on
    // failure.
    static uint registerWithInstallLog(SQL_tools* tools, uint idSociete);
    // The whole time a registration is waited for (tests shorten it).
    static int registrationDeadlineMs();
    static void setRegistrationDeadlineMs(int ms);
    static constexpr int DefaultRegistrationDeadlineMs = 15000;
    void setVersion(float version);
    // Writes the cloud row from the members and waits for it without events:
    // never on the windows' thread.
    bool syncCloudFromLocal();
    // The same on the pool, not waited for: the values are copied now.
    QFuture<bool> startCloudSync();
    // The same as work to run on any thread (a road's pool thread, with
    // connections of its own): the values are copied by this call.
    std::function<bool()> cloudSyncWork() const;
    // nom, complement_nom, description, telephone, type, marketURL, mail; the
    // members are not changed.
    bool updateLocal(const QString (&values)[7]);
    QString getMail() const;
    void setMail(const QString& mail);
    // The user count, locally and on the cloud (the cloud's true when it
    // changed there; false without a cloud id).
    bool incrementNbUtil();
    // The same, the cloud's count changed on the network pool and not waited
    // for: a count that does not reach it goes with the company's next
    // synchronisation.
    QFuture<bool> startNbUtilIncrement();
    // Lowers the count here (the result) and then on the cloud through the
    // cloud road (the window answering; a count that does not reach the cloud
    // goes with the company's next synchronisation).
    bool decrementNbUtil();
    // The count after a user's removal, as work for a road's pool thread:
    // lowered here and then on the cloud only when that removal took his
    // user row away here (so a removal run again lowers nothing twice); true
    // when the count here was lowered.
    // takeNbUtilDecrement takes that into nb_util afterwards (GUI thread).
    std::function<bool(const SQL_tools::UserRemoval& removal)> nbUtilDecrementWork() const;
    void takeNbUtilDecrement(bool lowered);
    uint countUtilisateurs();
    // AdresseData, already copied into the members by the caller. Stored here
    // at once (the result); with a cloud id, then sent to the cloud through
    // the cloud road (sendAdresseToCloud).
    bool saveAdresse(const QStringList& values);
    // The stored address to the cloud through the cloud road, the window
    // answering. Kept marked until the cloud has it: what this road could
    // not send goes at the next check that answers, and notice() says so now.
    CloudRoad::Outcome sendAdresseToCloud();
    static const QString AdresseRoad;
    static const QString NbUtilRoad;
    // Stores and sends an address as saveAdresse does and, when it was
    // stored here, takes it into the members.
    bool setAdresse(QString rawAdresseData, QString pays, QString ville, QString code_postal, QString adresse,
        QString lat, QString lon, QString idPlace);

    // The seventeen texts that syncCloudFromLocal sends (for tests and logs).
    QStringList cloudTexts() const;

    uint idSociete = 0;
    QString nom;
    QString complement_nom;
    QString description;
    QString telephone;
    QDateTime date;
    uint nb_util = 0;
    uint idCloud = 0;
    QString CloudCredential;
    QDateTime derniere_modification;
    QString login;
    QString type;
    QString marketURL;
    QString rawAdresseData;
    QString pays;
    QString ville;
    QString code_postal;
    QString adresse;
    double lat = 0;
    double lon = 0;
    QString idPlace;
    float version = -1.0f;
    SQL_tools* sqlTools;
    QString mail;

private:
    uint registerNow();
    // Runs events until the registration ends or the deadline passes; true
    // when it has ended.
    bool waitForRegistration();

    QFuture<uint> m_registration;
    bool m_registering = false;
    QEventLoop* m_waitLoop = nullptr;
    bool m_waitAbandoned = false;

signals:
    // Something the person must be told (the cloud registration failed); the
    // window that called shows it.
    void notice(const Notice& notice);
};
