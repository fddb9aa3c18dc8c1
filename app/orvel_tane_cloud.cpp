#include "app/orvel_tane.h"

#include "cloud/watchdog.h"

// The background status poller: built with the shared records, run on its
// own thread for the whole process; its results come back queued.
void Orvel_Tane::startWatchDog()
{
    mWatchDog = new watchDog(mSqlTools, mUtilisateur, mSociete);
    mWatchDog->moveToThread(&watchDogThread);
    connect(&watchDogThread, &QThread::finished, mWatchDog, &QObject::deleteLater);
    connect(this, &Orvel_Tane::watchDogGo, mWatchDog, &watchDog::go);
    connect(mWatchDog, &watchDog::FicheUIsetIcon, this, &Orvel_Tane::FicheUIsetIcon);
    watchDogThread.start(QThread::InheritPriority);
    emit watchDogGo();
}

void Orvel_Tane::stopWatchDog()
{
    // The loop ends at its next turn, once a poll in progress has finished;
    // the thread's wait that follows covers it.
    if (mWatchDog)
        mWatchDog->stopRunning();
    mWatchDog = nullptr;
}
