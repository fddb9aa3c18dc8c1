#include "core/peerlograte.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace
{
thread_local bool muted = false;

const QString OtherSenders = QStringLiteral("other addresses");

// Events not logged from one sender on one topic within the interval.
struct Untold {
    QString topic;
    QString what;
    QString sender;
    qint64 count = 0;
};

// The one budget of all topics, and what it has counted in the current
// interval. Guarded by mutex.
struct Ledger {
    QMutex mutex;
    PeerLogRate::Limits limits;
    std::function<qint64()> clock;
    QElapsedTimer steady;
    bool open = false;
    qint64 startMs = 0;
    int lines = 0;
    QHash<QString, int> senderLines;
    // The lines of the senders beyond maxSenders, together.
    int otherLines = 0;
    // The senders with a line of this interval that was not owed to them.
    QSet<QString> heard;
    // When the last intervals with an event of each sender began (written
    // about or not): a sender heard of within recentMs before this interval
    // is not owed a line first. Bounded, as many as the addresses of a large
    // network (an IPv6 device is one sender whatever its addresses): beyond
    // MaxRemembered senders the others are not remembered, and count as
    // heard of late, so that a flood of more addresses than that never
    // passes for senders new to the log.
    struct Seen {
        qint64 last = -1;
        qint64 before = -1;
    };
    static constexpr int MaxRemembered = 65536;
    QHash<QString, Seen> recent;
    // Keyed by topic and sender; the senders beyond maxSenders count under
    // OtherSenders, one entry per topic.
    QHash<QString, Untold> untold;

    Ledger() { steady.start(); }

    qint64 now() const { return clock ? clock() : steady.elapsed(); }

    // The lines left for the lines admitted: the summaries of the interval
    // are kept room for.
    int admittable() const { return qMax(0, limits.maxLinesPerInterval - (qMax(0, limits.namedSenders) + 1)); }

    // The lines left for any line: the last ones are kept for the lines
    // owed to senders not heard of late.
    int forEveryLine() const { return qMax(0, admittable() - qMax(0, limits.linesKeptForOwed)); }

    bool heardOfLate(const QString& sender, qint64 nowMs) const
    {
        if (heard.contains(sender))
            return true;
        const auto it = recent.constFind(sender);
        if (it == recent.cend())
            return recent.size() >= MaxRemembered;
        const qint64 earlier = it->last < startMs ? it->last : it->before;
        return earlier >= 0 && nowMs - earlier < limits.recentMs;
    }

    // An event of sender in this interval.
    void see(const QString& sender)
    {
        if (!recent.contains(sender) && recent.size() >= MaxRemembered)
            return;
        Seen& seen = recent[sender];
        if (seen.last != startMs) {
            seen.before = seen.last;
            seen.last = startMs;
        }
    }

    bool over(qint64 nowMs) const { return open && nowMs - startMs >= limits.intervalMs; }

    // The summary lines of entries: the namedSenders largest counts each on
    // its line, the others all on one.
    QStringList summaries(QList<Untold> entries) const
    {
        std::sort(entries.begin(), entries.end(), [](const Untold& a, const Untold& b) {
            if (a.count != b.count)
                return a.count > b.count;
            return a.topic != b.topic ? a.topic < b.topic : a.sender < b.sender;
        });
        QStringList lines;
        const int named = qMax(0, limits.namedSenders);
        for (int i = 0; i < entries.size() && i < named; ++i) {
            const Untold& e = entries.at(i);
            lines << QStringLiteral("%1: %2 more %3 from %4").arg(e.topic).arg(e.count).arg(e.what, e.sender);
        }
        if (entries.size() > named) {
            QStringList topics;
            QStringList whats;
            qint64 count = 0;
            for (int i = named; i < entries.size(); ++i) {
                const Untold& e = entries.at(i);
                if (!topics.contains(e.topic))
                    topics << e.topic;
                if (!whats.contains(e.what))
                    whats << e.what;
                count += e.count;
            }
            topics.sort();
            whats.sort();
            lines << QStringLiteral("%1: %2 more %3 from %4")
                         .arg(topics.join(QStringLiteral(", ")))
                         .arg(count)
                         .arg(whats.join(QStringLiteral(" and ")), OtherSenders);
        }
        return lines;
    }

    // Ends the interval at nowMs: its summaries, and a fresh count. The
    // senders heard of are remembered for recentMs.
    QStringList close(qint64 nowMs)
    {
        const QStringList lines = summaries(untold.values());
        for (auto it = recent.begin(); it != recent.end();) {
            if (nowMs - it->last >= limits.recentMs)
                it = recent.erase(it);
            else
                ++it;
        }
        open = false;
        this->lines = 0;
        otherLines = 0;
        senderLines.clear();
        heard.clear();
        untold.clear();
        return lines;
    }

    // The summaries of the current interval when it is over at nowMs.
    QStringList closeIfOver(qint64 nowMs) { return over(nowMs) ? close(nowMs) : QStringList(); }

    // Takes the counts of topic out and returns their summaries.
    QStringList takeTopic(const QString& topic)
    {
        QList<Untold> taken;
        for (auto it = untold.begin(); it != untold.end();) {
            if (it.value().topic == topic) {
                taken << it.value();
                it = untold.erase(it);
            } else {
                ++it;
            }
        }
        return summaries(taken);
    }

    bool hasUntold() const { return !untold.isEmpty(); }
};

Ledger& ledger()
{
    static Ledger shared;
    return shared;
}

void write(const QStringList& lines)
{
    for (const QString& line : lines)
        qDebug().noquote() << line;
}

QString key(const QString& topic, const QString& sender)
{
    return topic + QChar(0) + sender;
}

// The sender an address stands for: an IPv6 address is its /64 network,
// which one device takes as many addresses of as it likes; any other text
// is itself.
QString senderOf(const QString& address)
{
    if (!address.contains(QLatin1Char(':')))
        return address;
    QByteArray text = address.toLatin1();
    const int scope = text.indexOf('%');
    if (scope >= 0)
        text.truncate(scope);
    in6_addr bytes {};
    if (::inet_pton(AF_INET6, text.constData(), &bytes) != 1)
        return address;
    // An IPv4 address in IPv6 form is that IPv4 address.
    if (IN6_IS_ADDR_V4MAPPED(&bytes)) {
        char v4[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, bytes.s6_addr + 12, v4, sizeof v4))
            return QString::fromLatin1(v4);
        return address;
    }
    std::memset(bytes.s6_addr + 8, 0, 8);
    char network[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET6, &bytes, network, sizeof network))
        return address;
    return QString::fromLatin1(network) + QStringLiteral("/64");
}
} // namespace

PeerLogRate::PeerLogRate(const QString& topic, const QString& what, int linesPerEvent, QObject* parent)
    : QObject(parent)
    , mTopic(topic)
    , mWhat(what)
    , mLinesPerEvent(qMax(1, linesPerEvent))
{
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &PeerLogRate::flush);
}

PeerLogRate::PeerLogRate(const QString& topic, const QString& what, QObject* parent)
    : PeerLogRate(topic, what, 1, parent)
{
}

PeerLogRate::~PeerLogRate()
{
    // Nothing counted on this topic is left untold.
    Ledger& shared = ledger();
    QStringList lines;
    {
        QMutexLocker lock(&shared.mutex);
        lines = shared.closeIfOver(shared.now());
        lines += shared.takeTopic(mTopic);
    }
    write(lines);
}

void PeerLogRate::setLimits(const Limits& limits)
{
    Ledger& shared = ledger();
    QMutexLocker lock(&shared.mutex);
    shared.limits = limits;
    shared.limits.intervalMs = qMax(1, limits.intervalMs);
}

PeerLogRate::Limits PeerLogRate::limits()
{
    Ledger& shared = ledger();
    QMutexLocker lock(&shared.mutex);
    return shared.limits;
}

void PeerLogRate::setClock(std::function<qint64()> nowMs)
{
    Ledger& shared = ledger();
    QStringList lines;
    {
        QMutexLocker lock(&shared.mutex);
        lines = shared.close(shared.now());
        // Times of another clock are not this one's.
        shared.recent.clear();
        shared.clock = std::move(nowMs);
    }
    write(lines);
}

bool PeerLogRate::admit(const QString& sender)
{
    return admit(sender, mLinesPerEvent);
}

bool PeerLogRate::admit(const QString& sender, int lines)
{
    return admit(sender, lines, false);
}

bool PeerLogRate::admitOwn(const QString& sender, int lines)
{
    return admit(sender, lines, true);
}

bool PeerLogRate::admit(const QString& address, int lines, bool own)
{
    const QString sender = senderOf(address);
    lines = qMax(1, lines);
    Ledger& shared = ledger();
    QStringList due;
    bool admitted = false;
    {
        QMutexLocker lock(&shared.mutex);
        const qint64 now = shared.now();
        due = shared.closeIfOver(now);
        if (!shared.open) {
            shared.open = true;
            shared.startMs = now;
        }
        const bool followed
            = shared.senderLines.contains(sender) || shared.senderLines.size() < shared.limits.maxSenders;
        // A line owed to a sender beyond those followed is its first of the
        // interval: once written, the sender is followed (the budget bounds
        // how many are).
        const int senderLines
            = followed ? shared.senderLines.value(sender) : (own ? 0 : shared.otherLines);
        const int room = own && !shared.heardOfLate(sender, now) ? shared.admittable() : shared.forEveryLine();
        shared.see(sender);
        if (senderLines + lines <= shared.limits.linesPerSender && shared.lines + lines <= room) {
            if (followed || own)
                shared.senderLines[sender] = senderLines + lines;
            else
                shared.otherLines += lines;
            if (!own)
                shared.heard.insert(sender);
            shared.lines += lines;
            admitted = true;
        } else {
            const QString who = followed ? sender : OtherSenders;
            Untold& entry = shared.untold[key(mTopic, who)];
            if (entry.count == 0)
                entry = { mTopic, mWhat, who, 0 };
            ++entry.count;
        }
    }
    write(due);
    if (!admitted)
        armTimer();
    return admitted;
}

void PeerLogRate::flush()
{
    Ledger& shared = ledger();
    QStringList due;
    bool pending = false;
    {
        QMutexLocker lock(&shared.mutex);
        due = shared.closeIfOver(shared.now());
        pending = shared.hasUntold();
    }
    write(due);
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
