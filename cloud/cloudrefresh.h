#pragma once

#include "cloud/begunsteps.h"
#include "store/cloudroad.h"
#include "store/sql_tools.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

// How a refresh went. outcome: Done when every step reached the cloud; else
// how the step that stopped it ended (Offline or TimedOut: the refresh stopped
// there, what it did before stays; Busy: another refresh runs; Abandoned: the
// program closes).
struct CloudRefreshReport {
    CloudRoad::Outcome outcome = CloudRoad::Outcome::Done;
    // Cases held back by the version gate.
    uint heldBack = 0;
    // Cloud cases left on the cloud, their pictures not received (a later
    // refresh takes them).
    uint leftOut = 0;
    // Set when the record of the steps begun here (BegunSteps) could not be
    // read: why, for the person (the file's path and what is wrong with it).
    // The refresh then ran nothing, neither on the cloud nor here, and
    // outcome is Offline.
    QString unreadable;
};

// One pass that brings the local cases in line with the cloud for a user and
// his company: the comparison, then each case of the four lists, each as one
// cloud road (store/cloudroad.h: the cloud check and the work on the network
// pool while the GUI thread runs events, with a deadline), with the progress
// texts and, for a returned case, the rejection dialog. The first road that
// does not get done ends the pass: the cases not reached wait for a later
// refresh. Runs on the GUI thread; the windows are reached through its
// signals and the two dialog functions.
class CloudRefresh : public QObject
{
    Q_OBJECT
public:
    // What the rejection dialog shows of a returned case.
    struct Rejection {
        uint idFiche = 0;
        QString nomSociete2;
        QString nom;
        QString prenom;
        QString noteRealisation;
        // The laboratory refused the case and another computer of the
        // company took the refusal back, its reason with the cloud row: the
        // reason was shown there (noteRealisation is not it).
        bool reasonTakenElsewhere = false;
    };
    using MessageBox = std::function<void(const QString& title, const QString& text)>;
    using RejectionDialog = std::function<void(const Rejection& rejection)>;

    // C and U: the company's and the user's cloud ids; idUser the local user.
    CloudRefresh(SQL_tools* tools, uint idCloudSociete, uint idCloudUser, uint idUser, QObject* parent = nullptr);

    void setMessageBox(MessageBox box) { m_box = std::move(box); }
    void setRejectionDialog(RejectionDialog dialog) { m_rejection = std::move(dialog); }
    // The check asked before the comparison (the later steps ask the
    // database's alone).
    void setCheck(SQL_tools::CloudCheck check) { m_check = check; }

    // Fills the four lists (and elsewhere, when given: the copies whose step
    // was made on another computer; refusedElsewhere: the returned cases
    // whose refusal another computer took) through the comparison; its
    // held-back count. The lists stay empty when the comparison did not get
    // done (outcome); *unreadable (when given) then says why when it was the
    // record of the steps begun here, read before anything else.
    uint listCloudChanges(QList<QPair<uint, uint>>* toUpdate, QList<uint>* localNotOnCloud,
        QList<uint>* cloudNotOnLocal, QList<uint>* deletedFromCloud, CloudRoad::Outcome* outcome = nullptr,
        QList<QPair<uint, uint>>* elsewhere = nullptr, QList<uint>* refusedElsewhere = nullptr,
        QString* unreadable = nullptr);
    // The steps this computer began (BegunSteps) of the user whose end was
    // not seen here: each one whose statement landed completed whole (the
    // order row, a finished case's objects, its archive once, then its local
    // copy), each one whose statement did not land dropped; a step that
    // cannot be settled now is kept. The first road not done ends it.
    CloudRoad::Outcome completeBegunSteps(const QList<uint>& fichesInTransfer);
    // The whole refresh, giving way to the cases in fichesInTransfer.
    CloudRefreshReport run(const QList<uint>& fichesInTransfer);

    // The longest silence of the cloud that a step of the refresh takes: every
    // statement answered and every block of a picture received starts it
    // again, so a slow link that keeps moving never cuts a step. By default
    // a cloud road's deadline.
    static int stepSilenceMs();
    static void setStepSilenceMs(int ms);
    // run's held-back count (leftOut: its count of cases left on the cloud).
    uint refreshFromCloud(const QList<uint>& fichesInTransfer, uint* leftOut = nullptr);

signals:
    void loadingStartPrincipal();
    void loadingTextPrincipal(QString text);
    void loadingIncPrincipal(int value);
    void loadingStopPrincipal();
    void setUiActive();
    void setUiInactive();
    void reloadFiche(uint idFiche);
    void disableFiche(uint idFiche);
    void ficheCloseUpdate(uint idFiche);

private:
    // Runs one task of local statements on the pool and waits for it while
    // the window answers (a local statement has no time-out: a table held by
    // another session would hold the window with it). What task returned;
    // nothing when the program's close gave the wait up (*outcome then
    // Abandoned, the task left to end on its own). Every wait of the refresh
    // for its local work is this one.
    template <typename F> auto localStep(F task, CloudRoad::Outcome* outcome) -> std::optional<decltype(task())>;
    // One cloud step of the refresh: work on the network pool, the bar with
    // text; what work returned when done, else nothing (outcome says why).
    template <typename F>
    auto cloudStep(const QString& text, SQL_tools::CloudCheck check, F work, CloudRoad::Outcome* outcome)
        -> std::optional<decltype(work())>;
    // Runs task(i) for each of the n cases with the progress texts, the
    // window disabled meanwhile; stops at the first step not done (its
    // outcome returned).
    CloudRoad::Outcome runList(
        const QString& text, int n, const std::function<CloudRoad::Outcome(int, const QString&)>& task);

    // completeBegunSteps' work, the window disabled meanwhile.
    CloudRoad::Outcome completeEach(
        const QList<BegunStep>& steps, const QList<uint>& fichesInTransfer, const QList<uint>& running);

    SQL_tools* m_tools = nullptr;
    uint m_company = 0;
    uint m_user = 0;
    uint m_localUser = 0;
    SQL_tools::CloudCheck m_check = SQL_tools::CloudCheck::DatabaseOnly;
    MessageBox m_box;
    RejectionDialog m_rejection;
};
