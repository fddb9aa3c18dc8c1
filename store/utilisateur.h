#pragma once

#include "store/sql_tools.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>

// The logged-in user: his row of the local table utilisateur, held in memory
// and shared by pointer; idUtilisateur is -1 while nobody is logged in.
// Called on the GUI thread; local statements run on the global thread pool
// while the caller blocks or polls (loadingInc(1) on the progress reporter of
// SQL_tools and a 1500 us sleep per turn), cloud ones through the cloud road
// (store/cloudroad.h) or on the network pool, never waited for otherwise.
class utilisateur : public QObject
{
    Q_OBJECT
public:
    explicit utilisateur(SQL_tools* sqlTools);
    ~utilisateur() override;

    static constexpr uint NoUser = uint(-1);

    // Loads the user's row; false (members untouched) when there is none.
    bool load(uint idUtilisateur);
    // The user's cloud id (also kept in idCloud), 0 on failure; through the
    // cloud road, the window answering. Nothing without a company cloud id.
    uint registerOnCloud(uint idSocieteCloud);
    // Writes the cloud row from the members and waits for it without events:
    // never on the windows' thread.
    bool syncCloud(uint idSocieteCloud);
    // The same on the pool, not waited for: the values are copied now.
    QFuture<bool> startCloudSync(uint idSocieteCloud);
    // The same as work to run on any thread (a road's pool thread, with
    // connections of its own): the values are copied by this call.
    std::function<bool()> cloudSyncWork(uint idSocieteCloud) const;
    // Adds a user; the members are not changed (nobody is logged in by it).
    bool addLocal(QString nom, QString prenom, QString title, uint idSociete);
    // The add-user command's form: the three middle texts are not stored.
    bool addLocal(QString nom, QString prenom, QString title, QString, QString, QString, uint idSociete);
    // The members are not changed.
    bool updateLocal(QString nom, QString prenom, QString title, uint idUtilisateur);
    // Stores the mail account (the password protected); the members take the
    // new values only when it was stored. An empty server is derived from the
    // address ("smtp." + domain).
    bool setMail(QString mail, QString password, QString server, int mailType);
    void clearMail();
    // Removes the logged-in user for good (his cases, cloud row, row and
    // contacts). A user with a cloud id goes through the cloud road (Busy, a
    // road cut or a cloud that does not answer: false, nothing asked again).
    // removal tells which of his rows this call removed.
    bool deleteUtilisateur(SQL_tools::UserRemoval* removal = nullptr);
    // The same as work for a road's pool thread: the ids are copied now.
    std::function<SQL_tools::UserRemoval()> deletionWork() const;
    static const QString DeletionRoad;
    // nbFichesEnCours and nbFichesTerminees of the user.
    void countFiches();
    bool setDefShade(uint defShade);
    // Deletes the user's finished cases; when any went, nobody is logged in.
    uint purgeFinishedFiches();

    // Stored form of a mail password: protected bytes (SecretStore), NULL for
    // none. decode also reads the compressed form of older databases;
    // anything unreadable gives an empty password.
    static bool encodeMailPassword(const QString& password, QByteArray* stored, QString* error);
    static QString decodeMailPassword(const QByteArray& stored);

    SQL_tools* sqlTools;
    uint idUtilisateur = NoUser;
    QString prenom;
    QString nom;
    QDateTime date;
    QString telephone;
    uint idCloud = 0;
    QString teintier;
    QString mail;
    QString mailMdp;
    QString mailServer;
    int mailType = 0;
    uint nbFichesEnCours = 0;
    uint nbFichesTerminees = 0;
};
