/*
 * Runs the cloud calls of the program's start and of a login in the background and limits how long
 * the person waits for them. whenCloudTaskEnds brings each result back to the window.
 * startupCloudPending counts the start's open parts, which waitForStartupCloud awaits in a nested
 * event loop; loginPending counts the login's, and its zero leads to finishLogin. Both waits use
 * startupCloudDeadlineMs, after which the program goes on and late answers are handled by their
 * own callbacks. loginSerial tells an answer for the present login from one that belongs to an
 * earlier login.
 */
#include "app/orvel_tane.h"

#include "app/startsplash.h"
#include "app/startupshadeguides.h"
#include "app/whenhidden.h"
#include "cloud/cloudexchange.h"
#include "cloud/cloudrecords.h"
#include "cloud/notificationoutbox.h"
#include "cloud/softwareupdate.h"
#include "core/ownevents.h"
#include "core/threadpool.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "ui_orvel_tane.h"
#include "widgets/loadingbar.h"
#include "widgets/messenger.h"

#include <QApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressBar>
#include <QTimer>

// The watcher is both child and context of the window, so done runs through the window's event
// loop and may touch its widgets and counters without a lock. done receives a finished future, so
// its result() does not block.
template <typename T, typename Done> void Orvel_Tane::whenCloudTaskEnds(const QFuture<T>& future, Done done)
{
    // Owned by the window: once it is gone, nothing is taken in.
    auto* watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcher<T>::finished, this, [this, watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        // After the stop, done is skipped, so a callback must not be the only place that releases
        // something.
        if (stopped)
            return;
        done(watcher->future());
    });
    // Set after the connection, so that a future already finished still gets its signal through.
    watcher->setFuture(future);
}

// Each part raises startupCloudPending before it starts and ends in one startupCloudPartDone. With
// a recorded company there are three parts (company, software update, shade guides), without one
// only the update's check.
void Orvel_Tane::startStartupCloudWork(bool companyRecorded)
{
    SQL_tools* tools = mSqlTools;
    // The laboratories' mails that an earlier run could not send: their
    // addresses are read as a send reads them, with the company's account.
    NotificationOutbox::sendKeptLater(NotificationOutbox::cloudAddresses(tools->cloudParams()));
    startupCloudPending = 0;
    if (companyRecorded) {
        // One part covers the registration and the sync that follows it: startCompanySync reports
        // the end on success, the else branch below on failure. Counting the sync again would keep
        // the start waiting until its deadline.
        ++startupCloudPending;
        if (mSociete->idCloud != 0) {
            startCompanySync();
        } else {
            // A company created while the cloud did not answer is registered
            // as soon as it does, then synchronised. A login meanwhile takes
            // the same registration up.
            const QFuture<uint> registration = mSociete->startRegistration();
            auto* watcher = new QFutureWatcher<uint>(this);
            connect(watcher, &QFutureWatcher<uint>::finished, this, [this, watcher] {
                watcher->deleteLater();
                if (stopped)
                    return;
                // Taken in at once: the registration has ended.
                if (mSociete->ensureOnCloud())
                    startCompanySync();
                else
                    startupCloudPartDone();
            });
            watcher->setFuture(registration);
        }
    }

    ++startupCloudPending;
    checkSoftwareUpdate();

    if (companyRecorded) {
        ++startupCloudPending;
        whenCloudTaskEnds(kvPoolRun("the shade guides' update", kvNetworkPool(), [tools] { return kvStartupShadeGuideUpdate(tools); }),
            [this](const QFuture<QString>& notice) {
                // An empty result means there is nothing to tell, yet the part still has to be
                // counted as done.
                if (!notice.result().isEmpty())
                    mMessenger->addMessage(notice.result(), messenger::ShadeGuideMessages);
                startupCloudPartDone();
            });
    }
}

void Orvel_Tane::checkSoftwareUpdate()
{
    SQL_tools* tools = mSqlTools;
    whenCloudTaskEnds(kvPoolRun("the software update's check", kvNetworkPool(), [tools] { return CloudExchange(tools).getNewerVersions(); }),
        [this](const QFuture<CloudColumnMap>& versions) {
            applySoftwareUpdate(SoftwareUpdate::fromVersions(versions.result()));
            startupCloudPartDone();
        });
}

void Orvel_Tane::startCompanySync()
{
    whenCloudTaskEnds(mSociete->startCloudSync(), [this](const QFuture<bool>& synced) {
        if (!synced.result())
            qDebug() << " Problem of synchronisation of local societe on the cloud...";
        // A failed sync counts as done too: the start waits for an answer, not for a success.
        startupCloudPartDone();
    });
}

void Orvel_Tane::startupCloudPartDone()
{
    if (startupCloudPending > 0)
        --startupCloudPending;
    // The loop pointer is set only while waitForStartupCloud is waiting; a part that ends before
    // or after that wait just lowers the count.
    if (startupCloudPending == 0 && startupCloudLoop)
        startupCloudLoop->quit();
}

void Orvel_Tane::waitForStartupCloud()
{
    if (startupCloudPending == 0)
        return;
    mSplash->showMessage(tr("Connexion au cloud…"));
    qDebug() << "OTN : the start waits for the cloud";
    // The splash has run events: the work may have ended meanwhile.
    if (startupCloudPending == 0)
        return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(startupCloudDeadlineMs);
    // No events run between the last look at the count and this line, so no part can end unseen
    // before the loop is there to be quit. The pointer is cleared right after exec because the
    // loop is a local.
    startupCloudLoop = &loop;
    KvEvents::exec(loop);
    startupCloudLoop = nullptr;
    if (startupCloudPending > 0)
        qDebug() << "OTN : the cloud has not answered within" << startupCloudDeadlineMs
                 << "ms, the start goes on without waiting for it";
}

// Guards what a late answer may change. If login 3 asked and login 4 has begun since, the serials
// differ and the answer is dropped; the user's id also catches a change of user that did not come
// through startLoginCloudWork.
bool Orvel_Tane::isCurrentLogin(int login) const
{
    return !stopped && login == loginSerial && mUtilisateur->idUtilisateur == loginUser;
}

void Orvel_Tane::startLoginCloudWork()
{
    // The new serial makes answers still under way for the previous login stale, so they cannot
    // lower the count that is reset below.
    const int login = ++loginSerial;
    loginUser = mUtilisateur->idUtilisateur;
    loginWaiting = true;
    // 0 means no answer yet, 1 reached, -1 not reached.
    loginCheck = 0;
    loginNotifications = nullptr;
    loginPending = 0;
    SQL_tools* tools = mSqlTools;

    if (mSociete->idCloud != 0 && mUtilisateur->idCloud != 0) {
        ++loginPending;
        whenCloudTaskEnds(mUtilisateur->startCloudSync(mSociete->idCloud), [this, login](const QFuture<bool>& synced) {
            if (synced.result())
                qDebug() << " User synchro on cloud OK";
            loginCloudPartDone(login);
        });
    } else if (mSociete->idCloud != 0) {
        // Registered first: the cloud id it writes into the user's row is
        // also taken by a later login when this one has given up.
        ++loginPending;
        const uint user = mUtilisateur->idUtilisateur;
        const uint company = mSociete->idCloud;
        whenCloudTaskEnds(kvPoolRun("the user's registration", kvNetworkPool(),
                              [tools, user, company] {
                                  // The pool's task works on its own utilisateur, loaded by id
                                  // after the registration, and leaves mUtilisateur to the
                                  // callback in the window's thread.
                                  utilisateur registered(tools);
                                  const uint cloudId = tools->registerUtilisateurOnCloud(user);
                                  if (cloudId != 0 && registered.load(user))
                                      registered.syncCloud(company);
                                  return cloudId;
                              }),
            [this, login](const QFuture<uint>& registered) {
                if (registered.result() != 0)
                    qDebug() << " But has just been, so he's on now";
                // Written before the part is counted as done, because finishLogin refuses a user
                // without a cloud id. Once the wait is over that decision has been made, and the
                // id is left out of the user in memory.
                if (isCurrentLogin(login) && loginWaiting && registered.result() != 0)
                    mUtilisateur->idCloud = registered.result();
                loginCloudPartDone(login);
            });
    }

    // The web test and the cloud database's own check: a database that takes
    // connections and never answers passes the web test.
    ++loginPending;
    whenCloudTaskEnds(tools->startCloudCheck(SQL_tools::CloudCheck::WithWebTest), [this, login](const QFuture<QDate>& checked) {
        if (login != loginSerial)
            return;
        const bool reached = checked.result().isValid();
        // Within the wait the answer is kept for finishLogin; after it the main page is already
        // showing, and the answer is taken in by itself.
        if (loginWaiting) {
            loginCheck = reached ? 1 : -1;
            loginCloudPartDone(login);
        } else if (isCurrentLogin(login)) {
            takeInLateCheck(reached);
        }
    });

    ++loginPending;
    whenCloudTaskEnds(kvPoolRun("the notifications' read", kvNetworkPool(), [tools] { return CloudExchange(tools).getNotifications(); }),
        [this, login](const QFuture<QList<NotificationEntry>>& read) {
            if (login != loginSerial)
                return;
            const QList<NotificationEntry> entries = read.result();
            if (loginWaiting) {
                // Kept rather than shown at once, so that the notifications come after the main
                // page.
                loginNotifications = [this, entries] { showPendingNotifications(entries); };
                loginCloudPartDone(login);
            } else if (isCurrentLogin(login)) {
                showPendingNotifications(entries);
            }
        });

    // One deadline for the login's calls, like the start's.
    QTimer::singleShot(startupCloudDeadlineMs, this, [this, login] {
        if (login != loginSerial || !loginWaiting)
            return;
        qDebug() << "OTN : the cloud has not answered the login within" << startupCloudDeadlineMs
                 << "ms, the main page shows without waiting for it";
        finishLogin(login);
    });
}

void Orvel_Tane::loginCloudPartDone(int login)
{
    if (login != loginSerial || !loginWaiting)
        return;
    if (loginPending > 0)
        --loginPending;
    if (loginPending == 0)
        finishLogin(login);
}

// Reached from the last part or from the deadline, whichever comes first.
void Orvel_Tane::finishLogin(int login)
{
    // Cleared first: the deadline's timer and later parts test it, so the same login is not
    // finished twice.
    loginWaiting = false;
    if (stopped || login != loginSerial)
        return;
    mLoading->loadingStop();
    ui->UserWidget->setEnabled(true);
    // The company is on the cloud but the user has no id there, because the registration failed or
    // did not answer in time: the login is refused and its notifications are dropped.
    if (mUtilisateur->idCloud == 0 && mSociete->idCloud != 0) {
        loginNotifications = nullptr;
        refuseLogin(true);
        return;
    }
    // No answer (0) and a failed check (-1) both show the page as not reached.
    showMainPageAfterLogin(loginCheck == 1);
    if (loginNotifications) {
        // Moved out and cleared before the call, so the member is already free if showing the
        // notifications leads to another login.
        const std::function<void()> show = std::move(loginNotifications);
        loginNotifications = nullptr;
        show();
    }
}

void Orvel_Tane::takeInLateCheck(bool reached)
{
    if (!reached)
        return;
    qDebug() << "OTN : the cloud answered after the login's deadline, the cases are refreshed from it";
    // A box or a dialog open: the refresh would change the cases under it.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        modal = QApplication::activePopupWidget();
    // The box may stay open across a change of login; the serial taken now lets the delayed
    // refresh be dropped in that case.
    const int login = loginSerial;
    if (modal) {
        // The cloud may have gone silent meanwhile: asked again then.
        whenHidden(modal, this, [this, login] {
            if (isCurrentLogin(login))
                on_refreshFiches_clicked();
        });
        return;
    }
    // With a loading or a case transfer under way, this late refresh is given up, not postponed.
    if (mLoadingBar->isVisible() || !downloadingFiches.isEmpty())
        return;
    refreshFiches(true);
}
