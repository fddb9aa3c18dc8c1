#include "app/orvel_tane.h"

#include "app/startsplash.h"
#include "app/startupshadeguides.h"
#include "cloud/cloudexchange.h"
#include "cloud/softwareupdate.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "widgets/messenger.h"

#include <QApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

template <typename T, typename Done> void Orvel_Tane::whenStartupTaskEnds(const QFuture<T>& future, Done done)
{
    startupCloudTasks.append(QFuture<void>(future));
    // Owned by the window: once it is gone, nothing is taken in.
    auto* watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcher<T>::finished, this, [this, watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        if (stopped)
            return;
        done(watcher->future());
    });
    watcher->setFuture(future);
}

void Orvel_Tane::startStartupCloudWork(bool companyRecorded)
{
    SQL_tools* tools = mSqlTools;
    startupCloudPending = 0;
    if (companyRecorded) {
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
    whenStartupTaskEnds(
        QtConcurrent::run(QThreadPool::globalInstance(), [tools] { return CloudExchange(tools).getNewerVersions(); }),
        [this](const QFuture<CloudColumnMap>& versions) {
            applySoftwareUpdate(SoftwareUpdate::fromVersions(versions.result()));
            startupCloudPartDone();
        });

    if (companyRecorded) {
        ++startupCloudPending;
        whenStartupTaskEnds(
            QtConcurrent::run(QThreadPool::globalInstance(), [tools] { return kvStartupShadeGuideUpdate(tools); }),
            [this](const QFuture<QString>& notice) {
                if (!notice.result().isEmpty())
                    mMessenger->addMessage(notice.result(), messenger::ShadeGuideMessages);
                startupCloudPartDone();
            });
    }
}

void Orvel_Tane::startCompanySync()
{
    whenStartupTaskEnds(mSociete->startCloudSync(), [this](const QFuture<bool>& synced) {
        if (!synced.result())
            qDebug() << " Problem of synchronisation of local societe on the cloud...";
        startupCloudPartDone();
    });
}

void Orvel_Tane::startupCloudPartDone()
{
    if (startupCloudPending > 0)
        --startupCloudPending;
    if (startupCloudPending == 0 && startupCloudLoop)
        startupCloudLoop->quit();
}

void Orvel_Tane::waitForStartupCloud()
{
    if (startupCloudPending == 0)
        return;
    mSplash->showMessage(tr("Connexion au cloud…"));
    // The splash has run events: the work may have ended meanwhile.
    if (startupCloudPending == 0)
        return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(startupCloudDeadlineMs);
    startupCloudLoop = &loop;
    loop.exec();
    startupCloudLoop = nullptr;
    if (startupCloudPending > 0)
        qDebug() << "OTN : the cloud has not answered within" << startupCloudDeadlineMs
                 << "ms, the start goes on without waiting for it";
}

void Orvel_Tane::waitForStartupCloudTasks()
{
    // The tasks use the database object; they end within the cloud
    // connection's time-outs.
    for (QFuture<void>& task : startupCloudTasks)
        task.waitForFinished();
    startupCloudTasks.clear();
}
