/*
 * Decides whether a writing statement may run, from the road the calling thread works for and a
 * flag kept per thread. keptStep() begins the road's step quietly ahead of a write, while
 * allowed() looks at each statement and reports a write that comes without one before trying to
 * begin it. Untold raises the flag for a scope, which makes both answer true. Reports go to one
 * replaceable handler shared by all threads.
 */
#include "store/roadwrites.h"

#include "core/logtext.h"
#include "core/roadpulse.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <utility>

namespace
{
thread_local bool untold = false;

QMutex& handlerMutex()
{
    static QMutex mutex;
    return mutex;
}

KvRoadWrites::Handler& handler()
{
    static KvRoadWrites::Handler current;
    return current;
}

void reportUnbegun(const QString& statement)
{
    // The handler is copied under the lock and called outside it, so it may itself call
    // setUnbegunHandler without a deadlock.
    KvRoadWrites::Handler told;
    {
        QMutexLocker lock(&handlerMutex());
        told = handler();
    }
    if (told) {
        told(statement);
        return;
    }
#ifdef KV_CHECK_ROAD_WRITES
    qFatal("a road writes without beginning its kept step (KvRoad::beginKeptStep): %s",
        qPrintable(logExcerpt(statement, MaxLoggedStatementChars)));
#else
    qWarning().noquote() << "Cloud : a road writes without beginning its kept step:"
                         << logExcerpt(statement, MaxLoggedStatementChars);
#endif
}
} // namespace

namespace KvRoadWrites
{
bool isWrite(const QString& statement)
{
    // Only the first word counts, after any white space: "  update t" matches, while a SELECT that
    // mentions UPDATE later does not.
    static const QRegularExpression verb(
        QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|REPLACE)\\b"), QRegularExpression::CaseInsensitiveOption);
    return verb.match(statement).hasMatch();
}

bool keptStep()
{
    const std::shared_ptr<KvRoadPulse> pulse = KvRoad::current();
    if (!pulse || untold || pulse->keptStepBegun())
        return true;
    return KvRoad::beginKeptStep();
}

bool allowed(const QString& statement)
{
    const std::shared_ptr<KvRoadPulse> pulse = KvRoad::current();
    // The pattern match comes last, so it is spared on threads without a road and once the step
    // has begun.
    if (!pulse || untold || pulse->keptStepBegun() || !isWrite(statement))
        return true;
    reportUnbegun(statement);
    if (KvRoad::beginKeptStep())
        return true;
    qWarning().noquote() << "Cloud : write refused, its road was given up:"
                         << logExcerpt(statement, MaxLoggedStatementChars);
    return false;
}

Untold::Untold()
    : m_previous(untold)
{
    // The former value is kept so that leaving an inner Untold does not end an outer one on the
    // same thread.
    untold = true;
}

Untold::~Untold()
{
    untold = m_previous;
}

Handler setUnbegunHandler(Handler replacement)
{
    QMutexLocker lock(&handlerMutex());
    return std::exchange(handler(), std::move(replacement));
}
} // namespace KvRoadWrites
