#pragma once

#include "store/taskconnection.h"

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class QNetworkReply;
class cloud_storage;

// Rows copied out of a query: they stay readable after the connection that
// produced them is closed or removed. Read columns by position with
// rows[i].value(col) or by name with rows[i].value("nom").
using SqlRows = QVector<QSqlRecord>;

// Named values bound to a prepared statement: {{":idFiche", idFiche}, ...}.
using SqlBindings = QVector<QPair<QString, QVariant>>;

// The single database access object: the connections "local" (local server,
// open for the whole run) and "cloud" (opened around each cloud operation),
// the company account, the running version and the connectivity test. Every
// SQL statement of the program is one method of this class; the statement
// methods are declared below by area and defined in store/sql_tools_<area>.cpp
// (local) or cloud/sql_tools_<area>.cpp (cloud).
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
class SQL_tools : public QObject {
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
    bool isCloudOpen() const;
    // Closes "cloud" whatever its state.
    void closeCloud();
    // Fetches "local" (reopening it when closed, or when the server dropped it)
    // and tells whether it is open.
    bool isLocalOpen();

    // The GUI thread's connections.
    QSqlDatabase localDatabase() const;
    QSqlDatabase cloudDatabase() const { return cloud; }

    // Parameters of "local" and "cloud", for TaskConnections and the cloud
    // poller. The cloud account and password follow the current login and
    // credential. Safe to call from any thread.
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
    // when a reply without error came. Runs a local event loop (GUI thread).
    bool checkInternet();
    // 0 no result yet, 1 reachable, -1 unreachable or timed out.
    qint8 getConnectionState() const { return connectionState; }

    // ---- Statement helpers -----------------------------------------------------
    // Prepares statement on query's connection, binds by name, executes; on
    // failure logs the driver error and the statement and returns false.
    static bool execPrepared(QSqlQuery& query, const QString& statement, const SqlBindings& bindings = {});
    // Logs a failed query: the driver error followed by the statement text.
    static void logQueryError(const QSqlQuery& query);
    // Copies every remaining row of an executed query.
    static SqlRows fetchRows(QSqlQuery& query);
    // Runs one statement on a task connection of its own (added, opened,
    // closed and removed inside) and returns its rows copied out; for worker
    // tasks that read. ok, when given, tells whether it ran.
    static SqlRows selectOnTaskConnection(const DbConnectionParams& params, const QString& connectionName,
        const QString& statement, const SqlBindings& bindings = {}, bool* ok = nullptr);
    // One cloud statement on the GUI thread: opens "cloud", runs it, copies
    // the rows out and closes "cloud" again (also when it fails). ok, when
    // given, tells whether the statement ran; nothing runs when the cloud
    // cannot be opened.
    SqlRows selectOnCloud(const QString& statement, const SqlBindings& bindings = {}, bool* ok = nullptr);
    // The same for a statement without rows; lastInsertId, when given,
    // receives the new id of an insert.
    bool execOnCloud(const QString& statement, const SqlBindings& bindings = {}, QVariant* lastInsertId = nullptr);
    // A version as bound to version columns: rounded to five decimals, so
    // that 1.201f is stored and compared as 1.201.
    static QVariant versionValue(float version);

    // ==== Statement methods ===================================================
    // Each area adds its declarations in its own group below, bodies in its
    // own source file.

    // ---- Cases: rows, lists, fields (store/sql_tools_fiche*.cpp) -------------

    // ---- Company (store/sql_tools_societe.cpp) --------------------------------

    // ---- Users (store/sql_tools_utilisateur.cpp) ------------------------------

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
    // the result is the local update's.
    bool setSocieteAdresse(const QStringList& values, uint idCloud);
    // The company's mail; "" when it has none, "error" when the cloud failed.
    QString getCloudSocieteMail(uint idSocieteCloud);
    // {idSocieteCloud, version} of the current login's row; {"0", "0"} otherwise.
    QStringList getCloudSocieteByLogin();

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
    bool setUtilisateurMail(const QString& mail, const QString& password, const QString& server, int mailType,
        uint idUtilisateur);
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

    // ---- Contacts and collaborators (store/sql_tools_contact.cpp) -------------

    // ---- Case and contact files, backups (store/sql_tools_export.cpp) ---------

    // ---- Cloud: company and users (store/sql_tools_cloud_societe.cpp) ---------

    // ---- Cloud exchange: cases, guides, versions, logs (cloud/sql_tools_*.cpp) -

public slots:
    // Records the outcome of the connectivity test.
    void replyFinished(QNetworkReply* reply);

    // ---- Slots of the statement areas ------------------------------------------

signals:
    void loadingStart();
    void loadingInc(int step);
    void loadingStop();
    void ficheloadingStart(uint idFiche);
    void ficheloadingStop(uint idFiche, uint idCloudCollaborateur, int avancement);
    void sendUnselectFiche();
    void setConnectionOk();
    void setConnectionNOk();
    void archiveFiche(uint idFiche);
    void connectionOk();
    void connectionNOk();
    void getKelvoranteVersion(float& version);

private:
    // Guards login and CloudCredential, read by pool tasks through cloudParams().
    mutable QMutex accountMutex;

    QString login;
    QString CloudCredential;
    QSqlDatabase cloud;
    std::unique_ptr<cloud_storage> storage;
    qint8 connectionState = 0;
    float KelvoranteVersion = -1.0f;

    // Set once by the constructor from the settings.
    QString cloudHost;
    QString cloudDatabaseName;
    int cloudPort = 0;
};
