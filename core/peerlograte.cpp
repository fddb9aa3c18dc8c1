#include "core/peerlograte.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

namespace
{
thread_local bool muted = false;

const QString OtherSenders = QStringLiteral("other addresses");
} // namespace

PeerLogRate::PeerLogRate(const QString& topic, const QString& what, QObject* parent)
    : QObject(parent)
    , mTopic(topic)
    , mWhat(what)
{
    mClock.start();
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &PeerLogRate::flush);
}

PeerLogRate::~PeerLogRate()
{
    QStringList lines;
    {
        QMutexLocker lock(&mMutex);
        // Every interval counts as over: nothing is left untold.
        lines = takeDueSummaries(mClock.elapsed() + mLimits.intervalMs);
    }
    for (const QString& line : qAsConst(lines))
        qDebug().noquote() << line;
}

void PeerLogRate::setLimits(const Limits& limits)
{
    QMutexLocker lock(&mMutex);
    mLimits = limits;
    mLimits.intervalMs = qMax(1, limits.intervalMs);
}

PeerLogRate::Limits PeerLogRate::limits() const
{
    QMutexLocker lock(&mMutex);
    return mLimits;
}

QString PeerLogRate::summaryLine(qint64 count, const QString& sender) const
{
    return QStringLiteral("%1: %2 more %3 from %4").arg(mTopic).arg(count).arg(mWhat, sender);
}

QStringList PeerLogRate::takeDueSummaries(qint64 nowMs)
{
    QStringList lines;
    const auto over = [&](const Window& w) { return nowMs - w.startMs >= mLimits.intervalMs; };
    for (auto it = mSenders.begin(); it != mSenders.end();) {
        if (!over(it.value())) {
            ++it;
            continue;
        }
        if (it.value().more > 0)
            lines << summaryLine(it.value().more, it.key());
        it = mSenders.erase(it);
    }
    if (mOthersUsed && over(mOthers)) {
        if (mOthers.more > 0)
            lines << summaryLine(mOthers.more, OtherSenders);
        mOthers = Window();
        mOthersUsed = false;
    }
    return lines;
}

bool PeerLogRate::admit(const QString& sender)
{
    QStringList due;
    bool admitted = false;
    bool counted = false;
    {
        QMutexLocker lock(&mMutex);
        const qint64 now = mClock.elapsed();
        due = takeDueSummaries(now);
        if (now - mTotalStartMs >= mLimits.intervalMs) {
            mTotalStartMs = now;
            mTotalLines = 0;
        }
        Window* window = nullptr;
        if (mSenders.contains(sender) || mSenders.size() < mLimits.maxSenders) {
            window = &mSenders[sender];
            if (window->lines == 0 && window->more == 0)
                window->startMs = now;
        } else {
            window = &mOthers;
            if (!mOthersUsed) {
                mOthers = Window();
                mOthers.startMs = now;
                mOthersUsed = true;
            }
        }
        if (window->lines < mLimits.linesPerSender && mTotalLines < mLimits.maxLinesPerInterval) {
            ++window->lines;
            ++mTotalLines;
            admitted = true;
        } else {
            ++window->more;
            counted = true;
        }
    }
    for (const QString& line : qAsConst(due))
        qDebug().noquote() << line;
    if (counted)
        armTimer();
    return admitted;
}

void PeerLogRate::flush()
{
    QStringList due;
    bool pending = false;
    {
        QMutexLocker lock(&mMutex);
        due = takeDueSummaries(mClock.elapsed());
        for (const Window& w : qAsConst(mSenders))
            pending = pending || w.more > 0;
        pending = pending || (mOthersUsed && mOthers.more > 0);
    }
    for (const QString& line : qAsConst(due))
        qDebug().noquote() << line;
    if (pending)
        armTimer();
}

void PeerLogRate::armTimer()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &PeerLogRate::armTimer, Qt::QueuedConnection);
        return;
    }
    if (!mTimer.isActive())
        mTimer.start(limits().intervalMs);
}

PeerLogMute::PeerLogMute(bool mute)
    : mWas(muted)
{
    muted = muted || mute;
}

PeerLogMute::~PeerLogMute()
{
    muted = mWas;
}

bool PeerLogMute::allows()
{
    return !muted;
}
