#pragma once

#include "core/notice.h"
#include "core/progress.h"
#include "store/backupreport.h"
#include "store/contactrecord.h"
#include "store/ficherecord.h"
#include "store/taskconnection.h"

#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <memory>

class cloud_storage;
class shade_guide;
struct FileInfoStruct;

// Rows copied out of a query: they stay readable after the connection that
// produced them is closed or removed. Read columns by position with
// rows[i].value(col) or by name with rows[i].value("nom").
using SqlRows = QVector<QSqlRecord>;

// Named values bound to a prepared statement: {{":idFiche", idFiche}, ...}.
using SqlBindings = QVector<QPair<QString, QVariant>>;

// A user's cases in states 0 to 2 (in progress) and in states 3 and 4 (finished).
struct FicheCounts {
    uint enCours = 0;
    uint terminees = 0;
};

// The single database access object: the connections "local" (local server,
// open for the whole run) and "cloud" (opened around each cloud operation),
// the company account, the running version and the connectivity test. Every
// SQL statement of the program is one method of this class; the statement
// methods are declared below by area and defined in store/sql_tools_<area>.cpp.
//
// Conventions every statement method follows:
// - GUI thread: local statements on localDatabase() ("local"); cloud methods
//   call openCloud() first (on failure: run nothing, return the failure
//   value) and closeCloud() last, on every path on which they opened it.
// - Worker task: a TaskConnection of its own (localParams() or cloudParams(),
//   named TaskConnection::localName(id) / cloudName(id)); rows meant for the
//   caller are copied out with fetchRows() before the connection goes.
// - Statements are prepared with named placeholders and every value is bound
//   (execPrepared); no statement text is built from values; no transaction.
// - A failed statement logs the driver error and the statement
//   (logQueryError, done by execPrepared) and the method returns its failure
//   value: false, 0, an empty string or list, or the unpositioned query.
// - New ids come from QSqlQuery::lastInsertId() of the insert itself.
// - Version columns are bound with versionValue().
class SQL_tools : public QObject
{
    Q_OBJECT
public:
    // Opens "local" (the outcome is asked later with isLocalOpen()).
    SQL_tools();
    ~SQL_tools() override;

    static const QString LocalConnectionName; // "local"
    static const QString CloudConnectionName; // "cloud"
    static constexpr int ConnectivityTimeoutMs = 3000;

    // ---- Company account ---------------------------------------------------
    void setLogin(QString login);
    void setCredential(QString credential);
    QString getLogin() const;
    QString getCredential() const;

    // ---- Connections -------------------------------------------------------
    // Opens "cloud" unless it is open; true when it is open afterwards.
    bool openCloud();
    bool openCloudConnection() { return openCloud(); }
    // Whether "cloud" is open; safe to ask from any thread.
    bool isCloudOpen() const;
    // Closes "cloud" whatever its state.
    void closeCloud();
    // Fetches "local" (reopening it when closed, or when the server dropped it)
    // and tells whether it is open.
    bool isLocalOpen();
    // Adds to the local database the indexes of the schema file that an earlier version's
    // database lacks and drops those it replaced (run by the constructor once "local" is open).
    // False when a statement failed; the program works without them, only slower.
    bool upgradeLocalSchema();

    // The GUI thread's connections.
    QSqlDatabase localDatabase() const;
    QSqlDatabase cloudDatabase() const { return cloud; }

    // Parameters of "local" and "cloud", for TaskConnections and the cloud
    // poller. The cloud account and password follow the current login and
    // credential; on this object's (the GUI) thread the cloud's carry none
    // while the cloud is known silent. Safe to call from any thread.
    DbConnectionParams localParams() const;
    DbConnectionParams cloudParams() const;
    QString getCloudHost() const { return cloudHost; }
    QString getCloudDatabaseName() const { return cloudDatabaseName; }
    int getCloudPort() const { return cloudPort; }

    // The cloud-storage client, owned for the whole run.
    cloud_storage* getCloudStorage() const { return storage.get(); }

    // ---- Version and server date -------------------------------------------
    // Keeps the running version and writes it to the company row.
    void setVersion(float version);
    float getVersion() const { return KelvoranteVersion; }
    // The cloud server's date; a null date when the cloud is unavailable.
    QDate getCloudDate();

    // ---- Connectivity test ---------------------------------------------------
    // GET of the connectivity-test address, at most ConnectivityTimeoutMs; true
    // when a reply without error came. Runs a local event loop (GUI thread)
    // and records the outcome.
    bool checkInternet();
    // The same test with nothing recorded, on any thread that may run a local
    // event loop (a pool task).
    static bool reachesConnectivityTest();
    // Closes and removes "local" and "cloud" (once; the destructor does it when
    // nobody did). Pool tasks still running keep their own connections and
    // may still use this object, which then outlives them.
    void releaseConnections();
    // 0 no result yet, 1 reachable, -1 unreachable or timed out.
    qint8 getConnectionState() const { return connectionState; }

    // ---- Cloud database check ------------------------------------------------
    // A cloud database that takes connections and never answers holds a call
    // for the connection's whole time-out; the web test above says nothing of
    // it. So a window's road asks this check, run on the network pool, before
    // any cloud statement of its own on the GUI thread; the last answer gates
    // the GUI thread's cloud connection (openCloud refuses at once while the
    // cloud is known silent).
    static constexpr int CloudCheckTimeoutS = 3;
    // How long a window waits for the check (the start's deadline).
    static constexpr int CloudCheckDeadlineMs = 4000;
    enum class CloudState { Unknown, Answers, Silent };
    // The cloud server's date read on a connection of this call alone, whose
    // connection and reads give up after CloudCheckTimeoutS; a null date when
    // the cloud did not answer. Any thread; records the answer.
    QDate checkCloudDatabase();
    // The database check on the network pool, with the web test beside it for
    // the roads that also take it: the cloud's date when all answered, else a
    // null date.
    enum class CloudCheck { DatabaseOnly, WithWebTest };
    QFuture<QDate> startCloudCheck(CloudCheck kind);
    // On the GUI thread: runs startCloudCheck, the bar saying "Connexion au
    // cloud…", and waits for it in a local event loop (the windows answer) at
    // most deadlineMs; true when the cloud answered in time.
    bool cloudAnswers(CloudCheck kind, int deadlineMs = CloudCheckDeadlineMs);
    // The check run on the calling pool thread (the web test beside it for
    // WithWebTest): the cloud's date when all answered, else a null date.
    QDate checkCloudOnThisThread(CloudCheck kind);
    // The same check, its two parts told apart: the database's date (null
    // when it did not answer) and whether the web test answered (true when
    // not taken).
    struct CheckAnswer {
        QDate date;
        bool webAnswered = true;
        bool answered() const { return date.isValid() && webAnswered; }
    };
    CheckAnswer checkCloudParts(CloudCheck kind);
    // The last answer of the check or of any cloud connection. One cloud for
    // the whole process: every connection's time-out marks it silent.
    static CloudState cloudState() { return CloudState(cloudStateValue.load()); }
    // A cloud connection timed out or lost its server (any thread): the cloud
    // is silent until a check answers; counted for the calling thread.
    static void noteCloudTimeout();
    // noteCloudTimeout when error says the cloud's server went quiet or away.
    static void noteCloudConnectionFailure(const QSqlError& error);
    // How many cloud time-outs the calling thread has met (a road's work
    // tells by it whether it was cut).
    static quint64 cloudTimeoutsOnThisThread();
    // Cloud connections opened on the application's (the windows') thread
    // since the start, and in the pool tasks that thread waits for outside a
    // road (kvRunBlocking, kvRunPolled): the windows' roads run theirs on the
    // network pool, so a window test finds this unchanged over any road.
    // Each is logged.
    static quint64 windowThreadCloudOpens();
    static void noteCloudOpen();
    // Reads of the cloud connections give up after this many seconds: a
    // statement that holds marks the cloud silent and frees its road soon.
    static constexpr int CloudReadTimeoutS = 5;
    // The cloud's date from the last check that answered.
    QDate checkedCloudDate() const;

    // ---- Statement helpers -----------------------------------------------------
    // Statements run through a StatementRunner (store/statementrunner.h),
    // which picks the calling thread's connection; these are its pieces.
    // Prepares statement on query's connection, binds by name, executes; on
    // failure logs the driver error and the statement and returns false.
    static bool execPrepared(QSqlQuery& query, const QString& statement, const SqlBindings& bindings = {});
    // Logs a failed query: the driver error followed by the statement text.
    static void logQueryError(const QSqlQuery& query);
    // Copies every remaining row of an executed query.
    static SqlRows fetchRows(QSqlQuery& query);
    // A version as bound to version columns: rounded to five decimals, so
    // that 1.201f is stored and compared as 1.201.
    static QVariant versionValue(float version);

    // ==== Statement methods ===================================================
    // Each area adds its declarations in its own group below, bodies in its
    // own source file.

    // ---- Cases: rows, lists, fields (store/sql_tools_cases*.cpp) -------------
    // Every case method works on "local" when called on the GUI thread and on a
    // TaskConnection of its own from a worker, except those that hand back a live
    // QSqlQuery (GUI thread only; elsewhere they log and return an inactive query).

    // A new case from a camera capture, stamped with the running version. ints:
    // [0] existing case id (must be 0), [1] avancement, [2] exigence, [3] idUser,
    // [4] idCloudSociete, [5] id_dent, [6] exigenceTrans, [7] idCloudSociete2,
    // [8] idCloudUser1, [9] isIntensityLambdas; strings: [0] nom_societe1, [1] nom,
    // [2] nom_societe2, [3] listeDents, [4] unused, [5] typeMoignon; pictures:
    // [0] photo_dent, [1] carte_dent, compressed. An invalid creation date means
    // now (UTC). Returns the new id, 0 when nothing was created.
    uint addFiche(const QVector<int>& ints, const QStringList& strings, const QVector<QByteArray>& pictures,
        QDateTime creation, const QByteArray& calibration);
    // The whole case; a null record (isNull()) when it is missing or unreadable.
    FicheRecord getFicheById(uint idFiche);

    // One page of the user's case list (15 list columns, newest change first). The
    // filter matches names, company names, the id and the creation date, as data.
    QSqlQuery getFicheList(
        uint idUser, const QString& filter, uint idCloudUser, uint idCloudSociete, int page, int pageSize);
    // Whether case idFiche is in the user's list on any page, whatever the
    // search. False when it is not, or when the store cannot tell (logged).
    bool isFicheListed(uint idFiche, uint idUser, uint idCloudUser, uint idCloudSociete);
    // How many rows getFicheList has over all its pages.
    uint countFicheList(uint idUser, const QString& filter, uint idCloudUser, uint idCloudSociete);
    // The cases the cloud user exchanged (sent, received, or addressed to the company),
    // send != 2: the list columns with idUser in place of isIntensityLambdas.
    QSqlQuery getCloudUserFiches(uint idCloudUser, uint idCloudSociete);
    // The user's cases in states 0 to 2, and in states 3 and 4: both counts from one statement.
    FicheCounts countFiches(uint idUser, uint idCloudUser);
    uint countFichesEnCours(uint idUser, uint idCloudUser);
    uint countFichesTerminees(uint idUser, uint idCloudUser);
    // Deletes the user's finished cases; returns how many rows were deleted.
    uint deleteFichesTerminees(uint idUser, uint idCloudUser);
    // avancement, idCloudUser2, nom, prenom, idUser, send, idCloudSociete2 of the case.
    QSqlQuery getFicheAvancement(uint idFiche);
    // idCloudFiche of the case; 0 when missing.
    uint getFicheIdCloud(uint idFiche);

    // Field setters: false when the statement failed or the case does not exist.
    bool setFicheExigenceTrans(uint idFiche, int exigenceTrans);
    bool setFichePatient(uint idFiche, const QString& nom, const QString& prenom);
    bool setFicheIdDent(uint idFiche, int idDent);
    bool setFicheTypeCommande(uint idFiche, const QByteArray& order);
    bool setFicheNoteCommande(uint idFiche, const QString& note);
    bool setFicheNoteRealisation(uint idFiche, const QString& note);
    bool setFicheExigence(uint idFiche, uint exigence);
    bool setFicheListeDents(uint idFiche, const QByteArray& teeth);
    bool setFicheTypeContour(uint idFiche, const QByteArray& contour);
    // index 1 to 4: contexte1 to contexte4; any other index writes nothing.
    bool setFicheContexte(uint idFiche, const QByteArray& photo, int index);
    bool setFicheSexeAge(uint idFiche, ushort sexeAge);
    // Stored at 00:00:00; an invalid date clears it.
    bool setFicheDateDeliver(uint idFiche, const QDate& date);
    bool setFicheIdCloudUser1(uint idFiche, uint idCloudUser1);
    bool setFicheIdCloudSociete(uint idFiche, uint idCloudSociete);
    bool setFicheSender(uint idFiche, uint idCloudUser, uint idCloudSociete);
    // The receiver: a cloud laboratory (any of its users), or a manual contact.
    bool setFicheCollaborateurSociete(uint idFiche, uint idCloudSociete2, const QString& nomSociete2);
    bool setFicheCollaborateurContact(uint idFiche, uint idContact, const QString& name);
    // VARCHAR1 = "numBonCommande:" + number; false for case id 0.
    bool setFicheNumBonCommande(uint idFiche, const QString& number);
    // The receiver read from the cloud company idSocieteCloud: its row (nom,
    // idSocieteCloud), empty when unknown; an unreachable cloud changes nothing.
    SqlRows setFicheCollaborateurFromCloud(uint idSocieteCloud, uint idFiche);

    QString getFicheNoteCommande(uint idFiche);
    bool deleteFiche(uint idFiche);
    // Deletes the copies of the cloud case that the cloud user sent or received.
    bool deleteFicheByIdCloud(uint idCloudFiche, uint idCloudUser);
    // Has case idFiche archived (archiveFiche, served before anything is deleted),
    // then deletes that copy (of cloud case idCloudFiche, sent or received by
    // the cloud user), only once a receiver answered that the archive is whole
    // on disk (otherwise nothing is deleted: false). No such copy: nothing
    // archived nor deleted, true; the copy not read: nothing done, false.
    // Called on the GUI thread, the receivers
    // run during the call and the delete runs on the pool; from a worker, the call
    // returns at once and the GUI thread serves the archive, then starts the delete,
    // when it next runs its events (it may be waiting for that worker meanwhile).
    // The future carries the delete's outcome; false at once for cloud id 0.
    QFuture<bool> archiveAndDeleteFiche(uint idCloudFiche, uint idCloudUser, uint idFiche);

    // ---- Comparison (defined in compare/comparatorloader.cpp) -----------------
    // Rebuilds a stored case of the newer camera format into a prepared record
    // (compare/fileinfo.h), its guides calibrated with the case's alpha matrix.
    // False for the sentinel id, a missing row, an older capture or a damaged
    // picture, spectral block or calibration. GUI thread.
    bool loadComparatorFiche(uint idFiche, FileInfoStruct& file, QVector<shade_guide> guides);
    // The same for the one case of a case file, checked whole first and loaded
    // through one temporary row of table fiche that is deleted on every path.
    bool loadComparatorFicheFromFile(QString path, FileInfoStruct& file, QVector<shade_guide> guides);

    // ---- Company and users, local and cloud ------------------------------------
    // store/sql_tools_company.cpp (company) and store/sql_tools_users.cpp
    // (users). Callable on the GUI thread ("local", the member "cloud") and in
    // pool tasks (task connections of their own); rows come back copied out.
    // Cloud statements that change a company or user row also require the
    // current login to own it. The mail password never goes to the cloud.

    // Local company row. getSociete's columns are SocieteColumns, in order.
    static const QStringList SocieteColumns;
    uint countSocietes();
    SqlRows getSociete();
    // nom, complement_nom, description, telephone, cloud credential (stored
    // protected), login, type, marketURL.
    bool addSociete(const QString (&values)[8]);
    // nom, complement_nom, description, telephone, type, marketURL, mail.
    bool updateSociete(const QString (&values)[7]);
    bool incrementNbUtil(uint idSociete);
    bool decrementNbUtil(uint idSociete);
    // Rewrites the stored cloud credential in protected form.
    bool protectSocieteCredential(uint idSociete, const QString& credential);

    // Company on the cloud. registerSocieteOnCloud: the cloud id (the row with
    // the current login, else a new one), also written locally; 0 on failure.
    uint registerSocieteOnCloud(uint idSociete);
    // texts: nom, complement_nom, adresse, code_postal, ville, telephone,
    // login, type, description, rawAdresseData, pays, lat, lon (degrees),
    // idPlace, marketURL, version, mail; uints: nb_util, idCloud; dates:
    // date, derniere_modification. The row is chosen by the current login.
    bool updateCloudSociete(const QString (&texts)[17], const uint (&uints)[2], const QDateTime (&dates)[2]);
    bool incrementCloudNbUtil();
    bool decrementCloudNbUtil();
    // AdresseData locally, then on the cloud row when idCloud is not 0;
    // the result is the local update's. The cloud is opened only for a
    // company on it, and only once the local row is written.
    bool setSocieteAdresse(const QStringList& values, uint idCloud);
    // This computer's company: its cloud id, 0 when it has none (or no row);
    // ran tells whether the read ran.
    uint localSocieteCloudId(bool* ran = nullptr);

    // The company address kept here that the cloud has not taken yet, marked
    // as the preferences are (below) under its own setting, keyed by the
    // company's cloud id.
    static const QString PendingAdresseSetting; // "Cloud/addressToSend"
    static void markAdressePending(uint idSocieteCloud);
    // Sends this computer's company's stored address when it is marked, with
    // connections of the calling (pool) thread; another company's mark is
    // left to its own program.
    enum class PendingSend;
    PendingSend sendPendingAdresse();
    // While held (by the address's own road), a check leaves it alone.
    static void holdPendingAdresse(bool held);
    static Notice pendingAdresseSentNotice();
    // The company's mail; "" when it has none, "error" when the cloud failed.
    QString getCloudSocieteMail(uint idSocieteCloud);
    // {idSocieteCloud, version} of the current login's row; {"0", "0"} otherwise.
    QStringList getCloudSocieteByLogin();
    // Every column of the cloud company idCloudSociete, keyed by column name,
    // one value per row; empty when the cloud cannot be opened or the
    // statement fails (logged).
    QMap<QString, QVariantList> getCloudSociete(uint idCloudSociete);

    // Local users. getUtilisateurs: nom, prenom, date, idUtilisateur,
    // telephone of every user by date (GUI thread). getUtilisateur: the whole
    // row (column order of the table), no row when there is none.
    QSqlQuery getUtilisateurs();
    SqlRows getUtilisateur(uint idUtilisateur);
    uint countUtilisateurs();
    // nom, prenom, title. The server numbers the user: ids are never reused.
    bool addUtilisateur(const QString (&values)[3], uint idSociete);
    bool updateUtilisateur(const QString (&values)[3], uint idUtilisateur);
    // The password is stored protected (SecretStore); an empty one as NULL.
    bool setUtilisateurMail(
        const QString& mail, const QString& password, const QString& server, int mailType, uint idUtilisateur);
    bool clearUtilisateurMail(uint idUtilisateur);
    bool setUtilisateurTeintier(uint idUtilisateur, const QString& teintier);
    bool setUtilisateurDefShade(uint idUtilisateur, uint defShade);

    // Users on the cloud. registerUtilisateurOnCloud: the cloud id, also
    // written locally; 0 on failure (never a user without its company).
    uint registerUtilisateurOnCloud(uint idUser);
    // values: nom, prenom, title, idSocieteCloud, idUtilisateur, mail,
    // mailServer, mailType; date: the user's creation date.
    bool updateCloudUtilisateur(const QStringList& values, const QDateTime& date, uint idCloudUser);
    // "Dr. F N"; "" when there is no row or the cloud failed.
    QString getCloudUtilisateurFullName(uint idCloudUser);
    // {nom, prenom}; two empty texts for no row, an empty list on failure.
    QStringList getCloudUtilisateurName(uint idCloudUser);
    // {nom, prenom, telephone}; three empty texts for no row or failure.
    QStringList getCloudUtilisateur(uint idCloudUser);

    // ---- Company preferences (store/sql_tools_preferences.cpp) ----------------
    // The ProsthesistPreferences text of a company, keyed by its cloud id, in
    // societeData locally and on the cloud. GUI thread.
    // The cloud text; "" when the company has none, "error" when the cloud
    // cannot be opened or the read fails.
    QString getCloudPreferences(uint idSocieteCloud);
    // Replaces the cloud text; only the current login's own company row can be
    // written. False for id 0, an unreachable cloud or a failed write.
    bool setCloudPreferences(uint idSocieteCloud, const QString& preferences);
    // The local text; "" when there is none or the read fails.
    QString getLocalPreferences(uint idSocieteCloud);
    // Replaces the local text; false for id 0 or a failed write.
    bool setLocalPreferences(uint idSocieteCloud, const QString& preferences);
    // Whether the local text selects the universal (US) tooth chart.
    bool isTeethNumberChartUS(uint idSocieteCloud);

    // Preferences kept here that the cloud has not taken yet: the company's
    // cloud id stays marked in this setting, across runs, until its local
    // text is on the cloud. The setting may hold several companies' ids (two
    // data folders under one account); each program sends and takes away
    // only its own company's. A check that answers starts their send on a
    // task of its own (sendPendingEditsAfterCheck) and notice() says so.
    static const QString PendingPreferencesSetting; // "Cloud/preferencesToSend"
    // Marks the company (any thread; before its text is sent, so that a cut
    // send leaves the mark).
    static void markPreferencesPending(uint idSocieteCloud);
    // The first marked company, 0 when nothing waits; every marked company.
    static uint pendingPreferencesCompany();
    static QList<uint> pendingPreferencesCompanies();
    enum class PendingSend {
        Nothing, // nothing of this computer's company was marked
        Sent, // its marked edit is on the cloud
        NotSent // the cloud did not take it: the mark stays
    };
    // Sends this computer's company's local text when it is marked, with task
    // connections of the calling (pool) thread; its mark goes unless it was
    // marked again meanwhile. One send at a time; a cloud write that was cut
    // and is made again replaces the same row.
    PendingSend sendPendingPreferences();
    // While held (by a save that sends them itself), a check leaves the
    // marked preferences alone. GUI thread.
    static void holdPendingPreferences(bool held);
    // The hook of a check that answered, on its (pool) thread: unless nothing
    // is marked, a save holds it or a send runs, starts the marked edits'
    // send (preferences, then the address) on a network pool task of its
    // own, so that the check's road does not spend its deadline on them. The
    // object waits for that task before it goes.
    void sendPendingEditsAfterCheck();
    // Whether that send runs now.
    bool isSendingPendingEdits() const;
    // What the person is told once they went.
    static Notice pendingPreferencesSentNotice();

    // ---- Contacts and collaborators (store/sql_tools_contacts.cpp) ------------
    // A user's laboratories (table contact, ContactRecord::fromRecord reads a
    // whole row) and the collaborator reads of the case editor. GUI thread;
    // rows come back copied out, cloud rows before the cloud is closed.

    // Whole contact rows: a user's contacts, newest write first; one contact;
    // the copies of a cloud company (whichever user holds them).
    SqlRows getContacts(uint idUser);
    SqlRows getContactById(uint idContact);
    SqlRows getContactByIdCloud(uint contactIdCloud);
    SqlRows findContactByIdCloud(uint contactIdCloud);
    // "" when there is no row or the read fails.
    QString getContactName(uint idContact);
    // The local copy's name, else the cloud company's current name.
    QString getContactNameByIdCloud(uint contactIdCloud);
    // "" when there is no row or the cloud failed.
    QString getCloudSocieteName(uint idSocieteCloud);

    // Copies a cloud company into the user's list, replacing his earlier copy
    // (which is kept when the new one cannot be written).
    bool addCloudContact(uint idUser, uint idSocieteCloud);
    // fields: name, name complement, postal code, town, telephone, mail, address.
    bool addManualContact(uint idUser, const QStringList& fields);
    // Changes a manual contact (never a cloud copy) and renames the cases
    // addressed to it.
    bool updateManualContact(uint idContact, const QStringList& fields);
    // Rewrites the user's copy of a cloud company from the cloud; true for a
    // manual contact (id 0), false when the company is gone or unreachable.
    bool refreshCloudContact(uint idUser, uint idSocieteCloud);
    // Refreshes every copy of the user in server order, up to the first failure.
    bool refreshCloudContacts(uint idUser);
    // Results of the contact deletes.
    static constexpr int ContactDeleted = 0;
    static constexpr int ContactDeleteRefused = 1; // a case of the user names it
    static constexpr int ContactDeleteFailed = -1; // a statement failed; nothing deleted
    int deleteCloudContact(uint idContact, uint idUser, uint idCloudSociete);
    int deleteManualContact(uint idContact, uint idUser);

    // Collaborator details by position. A local contact: name, complement,
    // address, postal code, town, "", telephone, "", mail. A cloud company:
    // name, complement, address, postal code, town, registration date,
    // telephone, type. With a cloud user: company name, user's prenom and nom
    // (NULL when he has no row), address, postal code, town, registration
    // date, telephone, type. No rows when the read fails or the cloud cannot
    // be opened; ran tells a failed read from one that found nothing.
    SqlRows getCollaborateurContact(uint idContact, bool* ran = nullptr);
    SqlRows getCollaborateurSociete(uint idSocieteCloud, bool* ran = nullptr);
    SqlRows getCollaborateurSocieteUser(uint idSocieteCloud, uint idCloudUser, bool* ran = nullptr);
    // The laboratory of the user's most recent case sent to a cloud
    // laboratory, when that company is still a laboratory on the cloud.
    // ran tells whether the reads ran (false: the cloud could not be read).
    LastCollaborateur getLastCollaborateur(uint idCloudSociete, uint idCloudUser, bool* ran = nullptr);
    // Logins of the laboratories declared for a practice on the cloud: plain
    // entries first, then the logins that match each entry containing "%"
    // (matched literally: the stored "%" and "_" are not wildcards).
    QStringList getCollaborations(const QString& loginPraticien);

    // ---- Removing a user, restoring a company (store/sql_tools_removal.cpp) ---
    // Both run as pool tasks (or on the GUI thread) with connections of their
    // own; the cloud statements run first, the local ones together in one
    // local transaction.
    // Removes a user for good: his cases, his cloud user row (only a user of
    // the current login's company), his local row and his contacts. Refused
    // (false, nothing changed) while a cloud case names him. idCloudUser 0:
    // local rows only, no cloud needed. removal, when given, tells which of
    // his user rows this call removed itself (a row an earlier call removed
    // is not counted again): the company's counts follow those only.
    struct UserRemoval {
        bool done = false; // he is gone (now or by an earlier call)
        bool localRow = false; // his local user row was removed by this call
        bool cloudRow = false; // his cloud user row was removed by this call
    };
    bool deleteUtilisateur(uint idUser, uint idCloudUser, UserRemoval* removal = nullptr);
    // Copies the current login's cloud company and every one of its users
    // into the local database. Safe to run again: an existing row of the same
    // company and users already copied are reused, never doubled; a local row
    // of another company refuses the restore.
    bool restoreSocieteFromCloud(uint idSocieteCloud);

    // ---- Case and contact files, backups (store/sql_tools_files*.cpp) ---------
    // The local database server writes and reads these files itself, every
    // field encrypted under the key text setting (DbSettings::fileKeyText), so
    // the server must be allowed to write and read the chosen folders. A file
    // read back is checked whole before anything is stored: a refused file
    // changes nothing. Names are cleaned and dated as in store/exportnames.h;
    // a name already taken (a second save within the minute) gets " (2)", ...
    // Callable on the GUI thread ("local") and in pool tasks (a connection of
    // their own); the notices of the export, the import and the restore go out
    // through notice() for the window to show (queued when called from a task).

    // A user's contacts into baseDir + "Contacts/" + name + date +
    // "_save.contacts-NORVA"; true when the server wrote the file.
    bool saveUtilisateurContacts(QString baseDir, uint idUser, QString nom, QString prenom);
    // Results of restoreUtilisateurContacts.
    static constexpr int ContactsRestored = 0;
    static constexpr int ContactsRestoreFailed = -1; // unreadable file or failed statement; nothing added
    static constexpr int ContactsAlreadyThere = -2; // the user has contacts; nothing added
    // Adds the file's contacts to a user who has none, with new ids.
    int restoreUtilisateurContacts(QString path, uint idUser);

    // Case idFiche of user idUser into a new file of dir named after name, the
    // id and the date. asSent: locked (send 2, a foreign cloud id); otherwise
    // without its receiver. A case with no version writes an empty file. True
    // when the server wrote the file; GUI thread (may emit a notice).
    bool exportFiche(QString dir, uint idUser, uint idFiche, bool asSent, QString name);
    // Case idFiche, while it holds cloud id idCloudFiche, into path (which must
    // not exist), with the patient names given. Worker task.
    bool exportPatientFile(QString path, uint idFiche, uint idCloudFiche, QString nom, QString prenom);
    // A case file as a new case of local user idUser (cloud user idCloudUser)
    // of the company idCloudSociete / nomSociete, in state 0. Refused (false,
    // nothing stored; a notice when showMessages) for a file that is unreadable,
    // written under another key, holds no case or several, has a damaged
    // spectral block or comes from a newer major version. GUI thread.
    bool importFiche(
        uint idCloudSociete, uint idUser, uint idCloudUser, QString nomSociete, QString path, bool showMessages);

    // Copies a file, or a folder tree into to (created); existing files are
    // left as they are. True when everything is in place.
    static bool copyDirectory(QString from, QString to);
    // The user's local-only cases in state 0 or 4 into dir + "SavesUnit/" +
    // name + date + "/save.user-NORVA", his archive folder into "old/" beside
    // it. dir ends with "/". True when the server wrote the file. A user with
    // an archive and no such case gets his archive and an empty file (the
    // restore finds the archive beside it); a user with neither gets nothing
    // written, no folder either (false, report->nothingToSave). report, when
    // given, says what was saved and what was not. Worker task.
    bool saveUtilisateurFiches(
        QString dir, uint idUser, uint idCloudUser, QString nom, QString prenom, BackupReport* report = nullptr);
    // The same for every local user who has such cases or an archive into
    // dir + "Saves/Complete/" + date + "/" + name + "/" + name + ".user-NORVA";
    // true when every one of those files was written, and then asks for the
    // folder to be opened (openUrlRequested) unless an archive could not be
    // copied whole. Nothing is written when no user has anything to save
    // (false, report->nothingToSave). Worker task.
    bool saveAllUtilisateursFiches(QString dir, BackupReport* report = nullptr);
    // A saved file into user idUser (cloud idCloudUser) of company
    // idCloudSociete, and its archive copy into his archive folder. -1 when
    // the file cannot be restored (nothing added; an error notice saying
    // whether it is unreadable, damaged throughout or empty of cases, or of a
    // newer version),
    // else how many of its cases were left out for a newer major version.
    // Cases that cannot be read (a damaged line or spectral block) are left
    // out too. report, when given, says what came back (cases, the archive
    // copy) and what did not. Worker task.
    int restoreUtilisateurFiches(
        QString path, uint idUser, uint idCloudUser, uint idCloudSociete, RestoreReport* report = nullptr);
    // Replays the SQL text file sqlFile into the local database with the
    // database folder's command-line client (DocumentsBaseDir() +
    // "BDD/bin/mysql"; the file as its standard input, the password in its
    // environment, never on its command line), waited for without a time
    // limit; its error text is logged. Then detaches the company from the
    // cloud (idCloud 0, empty login) and returns whether that succeeded. A
    // failed client is only logged. Worker task (blocks until the client ends).
    bool restoreDatabaseFromSqlFile(QString sqlFile);

    // ---- Cloud logs (store/sql_tools_logs.cpp) ---------------------------------
    // Each works on the calling thread's cloud connection ("cloud" on the GUI
    // thread, a task connection on a pool thread); failures are only logged.
    // One error report in the cloud table log; false when the cloud cannot be
    // opened or the insert fails.
    bool addCloudLog(const int& errorNumber, QString type, QString description, QByteArray data);
    // The same handed to the network pool: the window's thread never waits
    // on the cloud for a report it does not need the outcome of.
    void postCloudLog(int errorNumber, const QString& type, const QString& description, const QByteArray& data);
    // One row of installLog: installType "install" (account created) or
    // "update" (account restored).
    void addInstallLog(QString login, QString installType);
    // The camera last used by the company (kelvoranteToLogin); nothing when
    // either text is empty.
    void addDeviceLog(QString serialNumber, QString firmwareVersion);

public slots:
    // ---- Slots of the statement areas ------------------------------------------
    // Cases: a case sent by mail moves to state 4. ficheInt = {idCloudFiche (must
    // be 0), idFiche}; runs on its own connection, from any thread.
    bool update_fiche_to_avancement_4(QVector<uint> ficheInt);

    // The progress reporter that the company, the user and the statements
    // share; the window's loading bar listens to it.
    KvProgress* progress() const { return m_progress; }

signals:
    // Something the person must be told (a refused import, a restore that
    // failed, ...); the window shows it. Emitted from any thread: the window
    // receives it on its own.
    void notice(const Notice& notice);
    // A folder or file to open with the desktop's opener (the folder of a
    // complete backup); the window opens it.
    void openUrlRequested(const QUrl& url);
    void ficheloadingStart(uint idFiche);
    void ficheloadingStop(uint idFiche, uint idCloudCollaborateur, int avancement);
    void sendUnselectFiche();
    void setConnectionOk();
    void setConnectionNOk();
    // The receiver writes case idFiche's archive and sets *written once it is
    // whole on disk; the case is deleted only then.
    void archiveFiche(uint idFiche, bool* written);
    void connectionOk();
    void connectionNOk();
    void getKelvoranteVersion(float& version);

private:
    KvProgress* m_progress = new KvProgress(this);

    // Guards login and CloudCredential, read by pool tasks through cloudParams().
    mutable QMutex accountMutex;

    QString login;
    QString CloudCredential;
    QSqlDatabase cloud;
    // Kept by openCloud and closeCloud for the cloud poller's thread.
    std::atomic<bool> cloudOpenFlag { false };
    std::unique_ptr<cloud_storage> storage;
    qint8 connectionState = 0;
    static inline std::atomic<int> cloudStateValue { int(CloudState::Unknown) };
    mutable QMutex checkMutex;
    QDate lastCheckedDate;
    void noteCloudAnswer(bool answered, const QDate& date = QDate());
    static void setCloudState(CloudState state);
    // The cloud's parameters whatever the last check said.
    DbConnectionParams cloudAccountParams() const;
    bool connectionsReleased = false;
    float KelvoranteVersion = -1.0f;
    // The send of marked edits that a check started; waited for by the
    // destructor (it uses this object).
    mutable QMutex pendingSendMutex;
    QFuture<void> pendingSend;

    // Set once by the constructor from the settings.
    QString cloudHost;
    QString cloudDatabaseName;
    int cloudPort = 0;
};
