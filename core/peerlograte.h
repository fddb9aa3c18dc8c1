#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

// Lines that a peer of the network can cause at will (one per datagram, one
// per connection) go through one of these, keyed by the sender's address: a
// few lines per sender and interval are written, the rest are counted and
// told in one summary line per sender and interval:
//
//     "<topic>: 5210 more datagrams from 192.168.1.20"
//
// A flood then costs the log a few lines a second instead of replacing it.
// The number of senders followed at once is bounded too: beyond it the others
// share one count, and all senders together get at most maxLinesPerInterval
// lines, so that many forged addresses cost no more than a few.
//
//     if (mDatagramLog.admit(sender.toString()))
//         qDebug() << "Read datagram " << logExcerpt(datagram);
//
// admit() may be called from any thread; the summary of an interval is
// written when the interval is over, from the thread the object lives in
// (which runs an event loop), or at the next admit(), or when it goes.
class PeerLogRate : public QObject
{
    Q_OBJECT
public:
    struct Limits {
        int linesPerSender = 3;
        int maxLinesPerInterval = 12;
        int intervalMs = 1000;
        int maxSenders = 16;
    };

    // topic begins each summary line; what names the events ("datagrams").
    PeerLogRate(const QString& topic, const QString& what, QObject* parent = nullptr);
    ~PeerLogRate() override;

    void setLimits(const Limits& limits);
    Limits limits() const;

    // Whether the line about one more event from sender may be written now.
    // Summaries of intervals that are over are written first.
    bool admit(const QString& sender);
    // Writes the summaries of the intervals that are over.
    void flush();

    // The summary line of count events not logged from sender.
    QString summaryLine(qint64 count, const QString& sender) const;

private:
    struct Window {
        qint64 startMs = 0;
        int lines = 0;
        qint64 more = 0;
    };
    // The summaries due at nowMs, taken out of the windows (mutex held).
    QStringList takeDueSummaries(qint64 nowMs);
    void armTimer();

    const QString mTopic;
    const QString mWhat;
    mutable QMutex mMutex;
    Limits mLimits;
    QElapsedTimer mClock;
    QHash<QString, Window> mSenders;
    // Beyond maxSenders, every other sender counts here.
    Window mOthers;
    bool mOthersUsed = false;
    // All senders together within the current interval.
    qint64 mTotalStartMs = 0;
    int mTotalLines = 0;
    QTimer mTimer;
};

// While one lives on a thread, the lines of that thread that go through
// PeerLogMute::allows() are not written: the lines about one connection whose
// sender is over its rate, in functions that do not know the connection.
class PeerLogMute
{
public:
    explicit PeerLogMute(bool mute);
    ~PeerLogMute();
    PeerLogMute(const PeerLogMute&) = delete;
    PeerLogMute& operator=(const PeerLogMute&) = delete;

    static bool allows();

private:
    bool mWas;
};
