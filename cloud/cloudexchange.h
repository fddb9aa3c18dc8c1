#pragma once

#include "cloud/begunsteps.h"
#include "cloud/cloudrecords.h"
#include "store/cloudsendparams.h"
#include "store/sql_tools.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QSqlQuery;
class SQL_tools;
class StatementRunner;

// The cloud side of the database layer: the queries of what the cloud
// publishes to every installation (shade guides, versions, change log,
// notifications, the laboratory directory), and the exchange of cases
// (send, delete, accept, reject, ship, finish). Each query runs on the calling
// thread's cloud connection of the SQL_tools it was given (the member "cloud"
// on the GUI thread, opened for the call and closed on every path), copies its
// rows out and returns plain data; failures are logged and give the empty
// result.
class CloudExchange
{
public:
    explicit CloudExchange(SQL_tools* tools);

    SQL_tools* tools() const { return m_tools; }

    // The column map of the query's remaining rows.
    static CloudColumnMap queryToMap(QSqlQuery* query);

    // ---- Published information ----------------------------------------------
    // Every cloud shade guide; empty when the cloud cannot be read.
    QList<CloudShadeGuideRow> getCloudShadeGuides();
    // The file content of one guide; empty when unreadable or unknown.
    QByteArray getCloudShadeGuideData(uint idShadeGuide);
    // The published versions above the running one, by publication order.
    // Nothing (and no cloud access) while the running version is unset (-1).
    CloudColumnMap getNewerVersions();
    // Change-log entries of the interface language up to this release,
    // newest version first.
    QList<ChangelogEntry> getChangelogs();
    // Notifications of the interface language, oldest first.
    QList<NotificationEntry> getNotifications();

    // ---- Laboratory directory ------------------------------------------------
    // Laboratories with an address strictly inside the area (degrees, south-west
    // then north-east corner), restricted to collaborationLogins when not empty;
    // best rank first, at most MaxLaboratories, LaboratoryColumns in order.
    CloudColumnMap findLaboratoriesInBounds(
        float latMin, float lonMin, float latMax, float lonMax, const QStringList& collaborationLogins);
    // The same with the name or the cloud id containing filter ("%" and "_"
    // in filter are wildcards) instead of the area.
    CloudColumnMap findLaboratoriesByFilter(const QString& filter, const QStringList& collaborationLogins);
    static constexpr int MaxLaboratories = 100;
    static const QStringList LaboratoryColumns;
    // A bound in degrees as stored (whole millionths, truncated toward zero).
    static qint64 microDegrees(float degrees);

    // ---- Cases --------------------------------------------------------------
    // Sends a validated case to its laboratory; a pool task (any thread) on
    // connections of its own ("cloudtmp"/"localtmp" + the case id). The row is
    // written unpublished, the six pictures stored in order, the row published
    // to the laboratory, the order row written, the local case moved to state
    // 1 and, when asked, the laboratory mailed. A failure up to the local
    // update leaves neither a cloud case nor a changed local case. Emits
    // SQL_tools' ficheloadingStart, sendUnselectFiche, then exactly one
    // ficheloadingStop with the state the local case has. Always 0.
    uint sendFicheToCloud(
        QVector<int> ints, QVector<QDateTime> dates, QVector<QByteArray> bytes, QVector<QString> strings);
    uint sendFicheToCloud(const CloudSendParams& params);

    // What one send did.
    struct SendResult {
        enum class Status {
            Sent, // the local case is in state 1, linked to its cloud case
            Failed, // not sent: the local case is as it was (the log says why)
            InFlight, // a send of the same case still runs: nothing done
            AlreadySent, // the local case had left preparation: nothing done
            // The case's publishing began and whether it landed is not known
            // (a statement did not answer): the case stays marked as a send
            // under way until settleSendsUnderWay finds out.
            Uncertain
        };
        Status status = Status::Failed;
        int state = 0; // the local case's state afterwards
        uint idCloudFiche = 0;
    };
    // The same send without the transfer signals, for a caller that waits for
    // it (any thread). A case is sent once: while a send of it runs in this
    // process another one is refused, a case that left preparation is not
    // sent again, and the cloud case that an earlier send cut before the
    // local update left behind (found by the sender, the local id and the
    // creation date) is taken over instead of a second one inserted.
    // The send works for the calling thread's road, if any (core/roadpulse.h):
    // the bar shows the pictures' bytes and count; a road given up before the
    // case is published stops the send there, its cloud case withdrawn; once
    // publishing began, the case's publishing, order row and local update
    // run to their end. The case is marked as a send under way
    // (store/sendmarks.h) from just before its publishing until its landing
    // is known. The laboratory's notification mail is kept on disk before the
    // send returns, and sent (Within) or, with Apart, on a pool task of its
    // own, so that the caller does not wait for the mail server; a mail cut
    // or refused is sent by a later run (cloud/notificationoutbox.h).
    enum class NotificationMail { Within, Apart };
    SendResult sendCase(const CloudSendParams& params, NotificationMail mail = NotificationMail::Within);
    // Settles company C's sends under way (all, or onlyCase alone) whose
    // landing was not known: a case found on the cloud by its key (sender,
    // local id, creation date) and published moves here to sent as the send
    // does (its order row written when missing; ficheloadingStop emitted with
    // state 1); one never published is withdrawn; none found clears the mark.
    // A mark whose case cannot be looked up (the cloud silent) stays. A send
    // of the same case running now is left to settle itself. Returns the
    // local ids that turned out sent. A pool task.
    QList<uint> settleSendsUnderWay(uint idCloudSociete, uint onlyCase = 0);

    // Removes a case this user sent from the cloud (the receiving side never
    // deletes a case: it removes its own local copy only), then its six sent
    // pictures (only when a row went). On the calling thread's cloud
    // connection. True when the statement ran, whether or not a row matched.
    bool deleteCloudFiche(uint idCloudFiche, uint idCloudUser);

    // ---- What a step found -----------------------------------------------------
    // A step (an acceptance, a refusal, a ship, a finish) moves a case only
    // from the state this computer saw. When its statement changed nothing,
    // the case is read back and the outcome says what it became (another
    // computer of the company, or the other side, made a step first); the
    // step then wrote nothing and kept no record.
    struct StepOutcome {
        enum class Step { Accept, Refuse, Ship, Finish };
        enum class Kind {
            Landed, // the step's change is on the cloud, made from this computer
            NotReached, // the cloud was not reached or a statement failed: nothing known
            NotBegun, // the step's record could not be kept here: nothing written
            // The statement changed nothing; the cloud case is now:
            NotAccepted, // sent, taken by no user
            AcceptedBy, // sent, taken by user (name in userName when the cloud has one)
            Refused, // sent back to the practice (its row at 0, or gone with its order row at -1)
            Shipped, // shipped on when, for delivery on deliver
            Finished, // finished by the practice (gone with its order row at 3)
            Gone // no longer on the cloud for this company
        };
        Step step = Step::Accept;
        Kind kind = Kind::NotReached;
        uint user = 0;
        QString userName;
        QDateTime when;
        QDateTime deliver;
        // Shipped: by an earlier ship from this computer (whose record stays
        // for the refresh to complete), not by another computer.
        bool shippedHere = false;
        // The local copy left, without an archive, as the next refresh would
        // take it (a received copy of a case shipped, refused or gone; a
        // practice's copy of a case finished elsewhere).
        bool copyLeft = false;
        // Why the step record could not be kept (NotBegun), for the person.
        QString problem;

        bool landed() const { return kind == Kind::Landed; }
        // The cloud answered that the case is no longer where this computer
        // saw it: told with text(), never as a failure to retry.
        bool refused() const { return kind != Kind::Landed && kind != Kind::NotReached && kind != Kind::NotBegun; }
        // Told with text() as itself: refused by the cloud, or not begun
        // because its record could not be kept.
        bool toldAsItself() const { return refused() || kind == Kind::NotBegun; }
        // What to tell the person, in the words of the step's side; empty for
        // Landed and NotReached (the caller's own texts).
        QString text() const;
    };

    // The current login's laboratory accepts a case addressed to it: ids =
    // {idFiche (not read), idFicheCloud, idCloudUser2}. The local copy takes
    // the user only once the cloud row is this user's, and only while goOn()
    // (when given) still holds: a caller that gave the acceptance up
    // meanwhile (its deadline, the program's close) finds the local copy as
    // it was. A cloud that could not be reached, or a case another user
    // holds, changes nothing here. True when both rows changed.
    // The case must be sent (state 1), addressed to this company and taken
    // by no user, or already by this user (the same acceptance, idempotent);
    // otherwise *outcome says what it became (a received copy of a case
    // refused, shipped or gone leaves).
    bool setFicheReceivingUser(
        QVector<uint> ids, const std::function<bool()>& goOn = {}, StepOutcome* outcome = nullptr);
    // Gives back a case the user accepted but did not ship: the receiving
    // user goes back to 0 on the cloud row (only while it is still this
    // user's, in state 1) and on the local copy. True when both statements ran.
    // GUI thread.
    bool withdrawReceivingUser(uint idFicheCloud, uint idCloudUser2);
    // Returns an unaccepted case (still carrying idCloudUser2) addressed to the
    // current login's company, with the reason; its order row goes to -1.
    // False, nothing else changed, when no row matched. GUI thread.
    // Only from state 1. A statement that changed nothing is taken as this
    // computer's own refusal landed late only when this process began a
    // refusal of that case with the same reason; otherwise *outcome says
    // what the case became (a received copy of a case refused, shipped or
    // gone leaves here).
    bool rejectCloudFiche(
        uint idFicheCloud, uint idCloudUser2, QString noteRealisation, StepOutcome* outcome = nullptr);
    // An acceptance that landed on the cloud after its road was given up (a
    // held table freed its update later): when the cloud row of that case,
    // addressed to the current login's company and still sent (state 1),
    // holds idCloudUser2, the local copy not yet accepted takes it. True when
    // the local copy was marked here.
    bool takeLandedAcceptance(uint idFicheCloud, uint idCloudUser2, uint idCloudSociete);
    // The local copy of a case received by company idCloudSociete and not yet
    // accepted here takes idCloudUser2, as its cloud row says; true when it
    // changed.
    bool markAcceptedHere(uint idFicheCloud, uint idCloudUser2, uint idCloudSociete);
    // What a ship or a finish leaves on this computer once its cloud change
    // landed (the case's archive): true once it stands whole on disk. The
    // local copy goes only then, in the same local transaction; the record is
    // kept only while the program still makes local writes.
    using StepRecord = std::function<bool()>;
    // ids = {idFicheCloud, idFiche}. Ships a case addressed to the current
    // login's company and deletes the local copy once keepRecord() (when
    // given) has its record; false and nothing changed when no row matched.
    // The step is kept in BegunSteps before its cloud statement (not begun
    // when it cannot be), and its record ends once its end is known here:
    // not landed, or landed and whole (order row written, local copy gone).
    // A ship whose archive or local delete did not happen, or whose statement's
    // outcome is not known, keeps the local copy and the record, which the next
    // refresh completes. Start / unselect / stop (2 once the local copy went,
    // else its state).
    // Only a case sent (state 1) and accepted within this company. A
    // statement that changed nothing is this computer's ship landed late
    // only when its record was kept here before this call and the cloud holds
    // the same delivery date; otherwise *outcome says what the case became
    // (a copy of a case shipped, refused or gone elsewhere leaves here).
    bool shipCloudFiche(
        QVector<uint> ids, QDateTime dateDeliver, const StepRecord& keepRecord = {}, StepOutcome* outcome = nullptr);
    // ids = {idFicheCloud, idFiche}. Removes a case the current login's
    // company sent: cloud row, order row to 3, its nine pictures, then the
    // local row as a ship does (keepRecord), its step kept in BegunSteps as a
    // ship's. Local id 0 or 4294967295: false, no signal. Stop with 3 once the
    // local copy went.
    // Only a case shipped (state 2) that this company sent. A row found gone
    // with its order row at 3 is this computer's finish landed late only
    // when its record was kept here before this call; otherwise *outcome says
    // what the case became (a copy of a case finished elsewhere leaves here).
    bool finishCloudFiche(QVector<uint> ids, const StepRecord& keepRecord = {}, StepOutcome* outcome = nullptr);

    // The local writes that follow a cloud change made by a pool task (the
    // acceptance's, the ship's and the finish's) take a place first: once the
    // program's close has given up the local writes of tools
    // (giveUpLocalWrites), a write not yet begun is not made, so that the
    // close stops the local server under none; the close waits at most waitMs
    // for a write under way (one short statement). Any thread but the close's.
    class LocalWrite
    {
    public:
        explicit LocalWrite(SQL_tools* tools);
        ~LocalWrite();
        LocalWrite(const LocalWrite&) = delete;
        LocalWrite& operator=(const LocalWrite&) = delete;
        bool allowed() const { return m_allowed; }

    private:
        const SQL_tools* m_tools;
        bool m_allowed = false;
    };
    // GUI thread, at the program's close; tools' tasks keep their cloud
    // statements, which end on their own time-outs.
    static void giveUpLocalWrites(SQL_tools* tools, int waitMs);
    // The local ids of the cases whose ship or finish runs on tools now
    // (their transfer shows on the list): the close does not wait for them.
    static QList<uint> transitionsRunning(const SQL_tools* tools);

    // ---- Steps begun here (BegunSteps) ----------------------------------------
    // Whether the cloud statement of a step begun here landed: a ship's when
    // its cloud row says shipped or, the row gone, an order row says shipped
    // or finished; a finish's when its cloud row is gone. Unknown when the
    // cloud could not be read. A pool task.
    enum class Landing { Landed, NotLanded, Unknown };
    Landing begunStepLanding(const BegunStep& step);
    // The cloud side of a landed step made whole, as its road makes it: the
    // order row (a ship's state and date, never over a finish's; a finish's
    // state), a finished case's objects deleted or kept for a later
    // deletion. False when the order row could not be written. A pool task.
    bool completeBegunStepOnCloud(const BegunStep& step);
    // Whether the local copy of step is still here: 1, 0, or -1 when it
    // cannot be told. A pool task.
    int begunStepCopy(const BegunStep& step);
    // The local copy of step deleted (only that case, of its cloud case);
    // true when it is gone. Not under the close. A pool task.
    bool deleteBegunStepCopy(const BegunStep& step);
    // A copy whose step was made on another computer (the comparison's
    // *elsewhere): deleted without an archive, only that row of this user's
    // local set. True when it is gone. A pool task.
    bool leaveCopyMadeElsewhere(uint idCloudFiche, uint idFiche, uint idCloudUser, uint idCloudSociete);

    // ---- Refresh from the cloud -------------------------------------------------
    // The differences between the cloud and the local cases of company C and
    // user U, appended to the four (empty) lists: new received cases and cases
    // behind their cloud state (id, target state); local cases returned or gone
    // on the cloud; cloud cases to copy locally; cases sent on the cloud but
    // shipped locally. In *elsewhere (when given), the (cloud id, local id) of
    // the user's copies whose step was made on another computer of the
    // company: a received copy (its sender another user, addressed to C)
    // whose case was sent back, shipped or finished (its cloud row at 0, 2 or
    // 3, but a shipped copy's at 3 is applied as finished; or the row gone
    // with its order row at -1, 0, 2 or 3), and the user's own
    // sent copy whose case is gone with its order row finished (3); such a
    // copy leaves, with no archive, and is in no other list. The user's own
    // copy whose case left the cloud any other way takes the rejection path
    // (localNotOnCloud); in *refusedElsewhere (when given) those of them whose
    // order row says refused (-1): another computer of the company took the
    // refusal and its reason with the cloud row.
    // The copies whose step this computer began (BegunSteps) are left out of
    // every list: their record decides. Returns the number held back by the
    // version gate, 0 (and the lists emptied, *complete false) when a set
    // could not be read or a cloud statement timed out. A pool task.
    uint compareCloudFiches(uint idCloudSociete, uint idCloudUser, QList<QPair<uint, uint>>* toUpdate,
        QList<uint>* localNotOnCloud, QList<uint>* cloudNotOnLocal, QList<uint>* deletedFromCloud,
        bool* complete = nullptr, QList<QPair<uint, uint>>* elsewhere = nullptr,
        QList<uint>* refusedElsewhere = nullptr);
    // Whether a case of caseVersion may be fetched by a program running
    // runningVersion: the whole parts compared (truncated).
    static bool passesVersionGate(double caseVersion, double runningVersion);
    // (idFiche, idCloudFiche) of the received cases of company C that no user
    // accepted yet; empty when the statement fails.
    QList<QPair<uint, uint>> getUnassignedReceivedFiches(uint idCloudSociete);
    // Target 0: fetches a new received case (row and pictures); 2: the
    // practice's copy in state 1 becomes shipped; 3: the laboratory's copy in
    // state 2 becomes finished and the case leaves the cloud. A pool task.
    // picturesMissing: set when the case stays on the cloud because its
    // pictures were not received.
    void applyCloudFiche(uint idCloudFiche, uint target, bool* picturesMissing = nullptr);
    // Copies a cloud case the user sees back to the local table (a returned
    // case as a plain local case, then deleted from the cloud). False when
    // the cloud cannot be opened or nothing was inserted (picturesMissing
    // set when its pictures were not received). A pool task.
    bool saveCloudFicheOnLocal(uint idCloudFiche, uint idUser, bool* picturesMissing = nullptr);
    // A returned or vanished case: the receiver's copy is deleted, the
    // sender's goes back to preparation without cloud links.
    bool detachCloudFiche(uint idCloudFiche, uint idCloudUser);
    // The user's local copy of a cloud case: idFiche, nom_societe2, nom,
    // prenom, idCloudFiche, idUser, avancement, note_realisation. Empty for
    // user 0 or a failed statement.
    SqlRows getFicheByIdCloud(uint idCloudFiche, uint idCloudUser);
    // The local id of company C's received copy of a cloud case that no user
    // accepted, 0 when there is none.
    uint getUnacceptedCopy(uint idCloudFiche, uint idCloudSociete);

    // ---- Interface language ----------------------------------------------------
    // "fr" for a French locale, else the locale's language when langDir holds a
    // file of that base name, else "en".
    static QString interfaceLanguage(const QString& localeName, const QString& langDir);
    // The code the change log and the notifications are read in; by default
    // from the system locale and the folder "lang" beside the program.
    QString interfaceLanguage() const;
    void setLanguageSource(const QString& localeName, const QString& langDir);

private:
    CloudColumnMap findLaboratories(const QString& condition, const QList<QPair<QString, QVariant>>& bindings,
        const QStringList& collaborationLogins);

    // The local case's state (fallback when it cannot be read).
    int localAvancement(uint idFiche, int fallback) const;
    // What the cloud case became, read back after a step's statement that
    // changed nothing (kind NotReached when it could not be read).
    // *ownCompany: the current login's company; *leaves: whether this
    // computer's copy of the case leaves, as the next refresh would take it.
    StepOutcome readStepOutcome(
        const StatementRunner& cloud, uint idFicheCloud, StepOutcome::Step step, uint* ownCompany, bool* leaves) const;
    // The copy of a case that left this company, deleted without an archive:
    // local case idFiche (0: this company's received copies of the cloud case).
    bool leaveCopyHere(uint idFicheCloud, uint idFiche, uint ownCompany);
    // sendCase once the case's place in the sends under way is taken.
    SendResult sendTaken(const CloudSendParams& params, NotificationMail mail);
    // Keeps the laboratory's notification mail of a case just sent and sends
    // it (cloud/notificationoutbox.h): here (Within) or on a task of the
    // network pool (Apart).
    void oweNotificationMail(const CloudSendParams& params, uint idCloudFiche, NotificationMail mail);

    SQL_tools* m_tools = nullptr;
    QString m_localeName;
    QString m_langDir;
};
