/*
 * Logs each feature name once per process, using a static set guarded by a mutex; the line is
 * written after the lock is released.
 */
#include "editor/pendingfeatures.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

bool logPendingFeatureOnce(const QString& feature)
{
    static QMutex mutex;
    static QSet<QString> logged;
    {
        QMutexLocker lock(&mutex);
        if (logged.contains(feature))
            return false;
        logged.insert(feature);
    }
    qDebug().noquote() << "fiche : not in this build yet:" << feature;
    return true;
}
