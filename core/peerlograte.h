#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Lines that a peer of the network can cause at will (one per datagram, one
// per connection) go through one of these, one per port or topic, keyed by
// the sender's address. All of them share one budget, so a flood on every
// port from many addresses at once costs the log no more than one on a
// single port:
//
//  - in each interval, all peers on all topics together get at most
//    maxLinesPerInterval lines, the summaries of the interval and the lines
//    senders are owed (admitOwn) included;
//  - one sender gets at most linesPerSender of them, whatever the topic;
//  - the last linesKeptForOwed of them are kept for the lines owed to a
//    sender not heard of late (no event of it in the intervals of the last
//    recentMs before this one, no line of it written in this one but owed
//    ones): a phone's refusal goes first, before the lines of senders that
//    keep sending;
//  - the events not logged are counted and told once the interval is over:
//    one line for each of the namedSenders senders with the most, and one
//    line for all the others:
//
//        "Mobile discovery port: 5210 more datagrams from 192.168.1.20"
//        "Mobile discovery port, Wifi data port: 81230 more datagrams and
//         connections from other addresses"
//
//  - the senders followed one by one are bounded too (maxSenders); beyond
//    them the others share one count per topic;
//  - a sender is an address, an IPv6 address's /64 network: one device.
//
//     if (mDatagramLog.admit(sender.toString()))
//         qDebug() << "Read datagram " << logExcerpt(datagram);
//
// admit() may be called from any thread; the summaries of an interval are
// written when it is over, from the thread an object that counted lives in
// (which runs an event loop), or at the next admit(), or when that object
// goes.
class PeerLogRate : public QObject
{
    Q_OBJECT
public:
    struct Limits {
        // Six transfers of a phone (the transfer's line and its set's), or six
        // datagrams and their answers.
        int linesPerSender = 12;
        int maxLinesPerInterval = 24;
        int namedSenders = 3;
        int intervalMs = 1000;
        int maxSenders = 16;
        int linesKeptForOwed = 4;
        int recentMs = 60000;
    };

    // topic begins each summary line; what names the events ("datagrams").
    // Each event admitted takes linesPerEvent lines of the budget: the lines
    // written about it at most (a datagram and the answer to it).
    PeerLogRate(const QString& topic, const QString& what, int linesPerEvent, QObject* parent = nullptr);
    PeerLogRate(const QString& topic, const QString& what, QObject* parent = nullptr);
    ~PeerLogRate() override;

    // The budget all topics share.
    static void setLimits(const Limits& limits);
    static Limits limits();
    // The clock of the budget, in milliseconds: tests pass their own to run
    // minutes of a flood in seconds; null restores the steady clock. What is
    // counted so far is told first.
    static void setClock(std::function<qint64()> nowMs);

    // Whether the lines about one more event from sender may be written now.
    // Summaries of an interval that is over are written first.
    bool admit(const QString& sender);
    // The same for an event that writes lines lines.
    bool admit(const QString& sender, int lines);
    // The same for lines the sender is owed (the refusal of what it sent):
    // within the budget all share too, but first: a sender not heard of
    // late may take the lines kept for them, which no other line takes.
    bool admitOwn(const QString& sender, int lines = 1);
    // Writes the summaries of an interval that is over.
    void flush();

private:
    bool admit(const QString& address, int lines, bool own);
    void armTimer();

    const QString mTopic;
    const QString mWhat;
    const int mLinesPerEvent;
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
