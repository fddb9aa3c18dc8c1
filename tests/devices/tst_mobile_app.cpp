#include "core/config.h"
#include "core/logtext.h"
#include "core/peerlograte.h"
#include "core/phonephoto.h"
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "devices/mobilephotos.h"
#include "devices/peeraddress.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/logcapture.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include <zlib.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace
{

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    QDataStream length(&png, QIODevice::Append);
    length << quint32(data.size());
    const QByteArray body = QByteArray(type) + data;
    png += body;
    QDataStream crc(&png, QIODevice::Append);
    crc << quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
}

// A PNG whose header states width x height, with one small data chunk: its
// size reads from the header, its pixels never decode.
QByteArray pngStating(quint32 width, quint32 height)
{
    QByteArray ihdr;
    QDataStream s(&ihdr, QIODevice::WriteOnly);
    s << width << height << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", QByteArray(16, '\0'));
    appendChunk(png, "IEND", QByteArray());
    return png;
}

// A whole black RGB PNG of width x height: a few hundred kilobytes that
// decode to width * height * 4 bytes.
QByteArray blackPng(quint32 width, quint32 height)
{
    QByteArray ihdr;
    QDataStream s(&ihdr, QIODevice::WriteOnly);
    s << width << height << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    z_stream z {};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const QByteArray row(int(width) * 3 + 1, '\0'); // filter byte, then the pixels
    QByteArray idat;
    QByteArray out(1 << 16, '\0');
    const auto drain = [&](int flush) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const int result = deflate(&z, flush);
        idat.append(out.constData(), out.size() - int(z.avail_out));
        return result;
    };
    for (quint32 y = 0; y < height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = uInt(row.size());
        while (z.avail_in > 0)
            drain(Z_NO_FLUSH);
    }
    while (drain(Z_FINISH) != Z_STREAM_END) { }
    deflateEnd(&z);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

// The process's peak of resident memory, in KiB, since the last resetPeakMemory().
qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Counts the turns of a timer on the GUI thread and the longest time between two.
struct GuiTicks {
    GuiTicks()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            maxGapMs = qMax(maxGapMs, clock.restart());
            ++ticks;
        });
        clock.start();
        timer.start();
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 maxGapMs = 0;
    int ticks = 0;
};

// Every file under the test's home folder.
QStringList filesUnderHome()
{
    QStringList files;
    QDirIterator it(TestHome::path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// A connection that holds a place by sending one byte every 200 ms.
QSharedPointer<FakeMobileApp> trickle(quint16 port)
{
    auto app = QSharedPointer<FakeMobileApp>::create();
    app->sendPaced(port, "OrvelTaneSendData;Phone;VISAGE;100000;;;" + QByteArray(100000, 't'), 1, 200);
    return app;
}

QStringList setFolders()
{
    return QDir(MobileDataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether a set of that client is stored with that photo.
bool storedSetOf(const QString& client, const QString& view)
{
    const QStringList folders = setFolders().filter(QRegularExpression(QLatin1Char('^') + client + QLatin1Char(' ')));
    return folders.size() == 1 && QFile::exists(MobileDataDir() + folders.first() + QLatin1Char('/') + view + ".jpg");
}

// The four views the app sends, each with the same photo.
QList<QPair<QString, QByteArray>> fourViews(const QByteArray& photo)
{
    return { { "VISAGE", photo }, { "GROSPLAN", photo }, { "ECARTEUR", photo }, { "ECARTEUR2", photo } };
}

QList<View> asViews(const QList<QPair<QString, QByteArray>>& pairs)
{
    QList<View> views;
    for (const auto& pair : pairs)
        views.append({ pair.first, pair.second });
    return views;
}

// What each connection of a crowd sends: firstBytes at once (0: one chunk),
// then chunkBytes every intervalMs.
struct CrowdPace {
    int firstBytes = 0;
    int chunkBytes = 922;
    int intervalMs = 100;
};

// Connections that take every place and every waiting slot and are opened
// again as soon as the desktop closes them, as devices that want to lock the
// phones out do. Each sends nothing, or a large set at 9 KiB/s: above the
// rate floor of a transfer, far below what a phone sends.
class Crowd
{
public:
    // All from one address (127.0.0.1): the holders, then the waiters.
    Crowd(quint16 port, bool pacedHolders, bool pacedWaiters)
        : mPort(port)
    {
        for (int i = 0; i < MobileLink::MaxTransfersAtOnce; ++i)
            mPaced << pacedHolders;
        for (int i = 0; i < MobileLink::MaxWaiting; ++i)
            mPaced << pacedWaiters;
        for (int i = 0; i < mPaced.size(); ++i)
            mAddresses << QHostAddress(QHostAddress::LocalHost);
        init();
    }

    // perAddress connections at 9 KiB/s from each of addresses loopback
    // addresses from 127.0.0.10 on, taken in turn.
    Crowd(quint16 port, int addresses, int perAddress, CrowdPace pace = CrowdPace())
        : mPort(port)
        , mPace(pace)
    {
        for (int i = 0; i < addresses * perAddress; ++i) {
            mPaced << true;
            mAddresses << QHostAddress(QHostAddress(QStringLiteral("127.0.0.10")).toIPv4Address() + quint32(i % addresses));
        }
        init();
    }

    // The connections one after the other: each of the first ones once it
    // has a place, while places are free, then the others, which wait (those
    // beyond the waiting slots are refused and keep coming back); false when
    // the server did not take them so.
    bool open(const MobileAppServer& server)
    {
        const int taken = server.transfersInProgress();
        const int holders = qMin(int(mPaced.size()), MobileLink::MaxTransfersAtOnce - taken);
        for (int i = 0; i < holders; ++i) {
            mApps << connectOne(mApps.size());
            if (!QTest::qWaitFor([&] { return server.transfersInProgress() == taken + i + 1; }, OpenMs))
                return false;
        }
        while (mApps.size() < mPaced.size())
            mApps << connectOne(mApps.size());
        // Those closed meanwhile come back at once: holders past their grace
        // period may have given their places to the waiters already.
        mReopen.start();
        const int waiters = qMin(int(mPaced.size()) - holders, MobileLink::MaxWaiting);
        return QTest::qWaitFor(
            [&] {
                return server.transfersInProgress() == taken + holders && server.connectionsWaiting() == waiters;
            },
            OpenMs);
    }

    // All the connections at once, opened again as soon as they are closed.
    void press()
    {
        while (mApps.size() < mPaced.size())
            mApps << connectOne(mApps.size());
        mReopen.start();
    }

    int reopened = 0;

private:
    // Generous: the places turn over while the crowd comes back, and a loaded
    // machine takes long to show them all full at once.
    static constexpr int OpenMs = 60000;

    void init()
    {
        mReopen.setInterval(50);
        QObject::connect(&mReopen, &QTimer::timeout, [this] {
            for (int i = 0; i < mApps.size(); ++i) {
                if (mApps.at(i)->isFinished() || mApps.at(i)->wasClosedByPeer()) {
                    mApps[i] = connectOne(i);
                    ++reopened;
                }
            }
        });
    }

    QSharedPointer<FakeMobileApp> connectOne(int i)
    {
        static const QByteArray set = "OrvelTaneSendData;Phone;VISAGE;8000000;;;" + QByteArray(8000000, 'p');
        auto app = QSharedPointer<FakeMobileApp>::create();
        app->setLocalAddress(mAddresses.at(i));
        app->setFirstChunk(0, mPace.firstBytes);
        if (mPaced.at(i))
            app->sendPaced(mPort, set, mPace.chunkBytes, mPace.intervalMs);
        else
            app->send(mPort, QByteArray(), false);
        return app;
    }

    quint16 mPort;
    CrowdPace mPace;
    QList<bool> mPaced;
    QList<QHostAddress> mAddresses;
    QList<QSharedPointer<FakeMobileApp>> mApps;
    QTimer mReopen;
};

// Asks the discovery port every 200 ms while it lives: the longest time an
// answer took, or a question has been waiting for one.
class DiscoveryProbe
{
public:
    explicit DiscoveryProbe(quint16 port)
    {
        mSocket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&mSocket, &QUdpSocket::readyRead, [this] {
            while (mSocket.hasPendingDatagrams()) {
                QByteArray reply(int(qMax<qint64>(0, mSocket.pendingDatagramSize())), '\0');
                mSocket.readDatagram(reply.data(), reply.size());
                if (mAsked.isValid() && reply.startsWith("OrvelTaneServer")) {
                    mWorstMs = qMax(mWorstMs, mAsked.elapsed());
                    mAsked.invalidate();
                    ++answers;
                }
            }
        });
        mTimer.setInterval(200);
        QObject::connect(&mTimer, &QTimer::timeout, [this, port] {
            if (mAsked.isValid())
                return;
            mSocket.writeDatagram("SearchOrvelTaneServer", QHostAddress(QHostAddress::LocalHost), port);
            mAsked.start();
        });
        mTimer.start();
    }
    qint64 worstMs() const { return qMax(mWorstMs, mAsked.isValid() ? mAsked.elapsed() : qint64(0)); }
    int answers = 0;

private:
    QUdpSocket mSocket;
    QTimer mTimer;
    QElapsedTimer mAsked;
    qint64 mWorstMs = 0;
};

// A phone that sends its set from 127.0.0.2 at its pace, as the link takes
// it (no more than the pace, and nothing while the system still holds what
// it wrote), and stops sending for stallMs once half of it is sent, as a
// phone whose Wi-Fi stalls; then goes on and closes its sending side after
// the last byte.
class StallingPhone : public QObject
{
public:
    StallingPhone(quint16 port, const QByteArray& set, qint64 bytesPerSecond, int stallMs)
        : mSet(set)
        , mBytesPerSecond(bytesPerSecond)
        , mStallMs(stallMs)
    {
        mPacer.setInterval(20);
        QObject::connect(&mPacer, &QTimer::timeout, this, [this] { writeDue(); });
        QObject::connect(&mSocket, &QTcpSocket::connected, this, [this] {
            mClock.start();
            mPacer.start();
            writeDue();
        });
        QObject::connect(&mSocket, &QTcpSocket::disconnected, this, [this] {
            mPacer.stop();
            closedBeforeTheEnd = closedBeforeTheEnd || !sentAll();
        });
        mSocket.bind(QHostAddress(QStringLiteral("127.0.0.2")));
        mSocket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
    // Its socket's end signals nothing to a phone being destroyed.
    ~StallingPhone() override
    {
        mSocket.disconnect(this);
        mSocket.abort();
    }
    bool sentAll() const { return mAt >= mSet.size(); }
    bool closedBeforeTheEnd = false;

private:
    void writeDue()
    {
        if (mSocket.state() != QAbstractSocket::ConnectedState || sentAll())
            return;
        const qint64 now = mClock.elapsed();
        // What the pace allows since the last turn, a tenth of a second at most.
        mCredit = qMin(mCredit + (now - mLast) * mBytesPerSecond / 1000, mBytesPerSecond / 10);
        mLast = now;
        if (mStallFrom < 0 && mAt >= mSet.size() / 2)
            mStallFrom = now;
        if (mStallFrom >= 0 && now - mStallFrom < mStallMs) {
            mCredit = 0;
            return;
        }
        if (mSocket.bytesToWrite() > 0)
            return;
        qint64 until = qMin<qint64>(mSet.size(), mAt + mCredit);
        // The first half is sent whole before the stall.
        if (mStallFrom < 0)
            until = qMin<qint64>(until, mSet.size() / 2);
        if (until > mAt) {
            mSocket.write(mSet.constData() + mAt, until - mAt);
            mCredit -= until - mAt;
            mAt = until;
        }
        if (sentAll()) {
            mPacer.stop();
            mSocket.flush();
            ::shutdown(int(mSocket.socketDescriptor()), SHUT_WR);
        }
    }

    QByteArray mSet;
    qint64 mBytesPerSecond;
    int mStallMs;
    QTcpSocket mSocket;
    QTimer mPacer;
    QElapsedTimer mClock;
    qint64 mLast = 0;
    qint64 mCredit = 0;
    qint64 mAt = 0;
    qint64 mStallFrom = -1;
};

// A device from address that keeps a phone's pace (128 KiB/s, however late
// its timer comes) for its first keptMs, then sends burstBytes at once every
// burstEveryMs (none: it goes silent, its connection open): its last second
// is at a phone's pace after each burst, its whole time far below it.
class BurstingDevice : public QObject
{
public:
    BurstingDevice(quint16 port, const QHostAddress& address, int keptMs, int burstBytes, int burstEveryMs)
        : mKeptMs(keptMs)
        , mBurstBytes(burstBytes)
        , mBurstEveryMs(burstEveryMs)
    {
        mPacer.setInterval(100);
        QObject::connect(&mPacer, &QTimer::timeout, this, [this] { writeDue(); });
        QObject::connect(&mSocket, &QTcpSocket::connected, this, [this] {
            mClock.start();
            mSocket.write("OrvelTaneSendData;Device;VISAGE;60000000;;;");
            mPacer.start();
        });
        mSocket.bind(address);
        mSocket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
    ~BurstingDevice() override
    {
        mSocket.disconnect(this);
        mSocket.abort();
    }
    bool closedByPeer() const { return mSocket.state() != QAbstractSocket::ConnectedState && mClock.isValid(); }

private:
    void writeDue()
    {
        if (mSocket.state() != QAbstractSocket::ConnectedState)
            return;
        const qint64 now = mClock.elapsed();
        if (now < mKeptMs) {
            const qint64 due = 128 * 1024 * now / 1000 - mKeptSent;
            if (due > 0) {
                mSocket.write(QByteArray(int(due), 'k'));
                mKeptSent += due;
            }
            return;
        }
        if (mBurstBytes > 0 && now - mLastBurst >= mBurstEveryMs) {
            mLastBurst = now;
            mSocket.write(QByteArray(mBurstBytes, 'b'));
        }
    }
    int mKeptMs;
    int mBurstBytes;
    int mBurstEveryMs;
    qint64 mLastBurst = 0;
    qint64 mKeptSent = 0;
    QTcpSocket mSocket;
    QTimer mPacer;
    QElapsedTimer mClock;
};

} // namespace

// The mobile app's link: discovery, the transfer's parsing and its storage
// as JPEG files, names that must stay one path component, and the server's
// start and stop.
class tst_MobileApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void discovery_data();
    void discovery();
    void parse_data();
    void parse();
    void refusedHeaders_data();
    void refusedHeaders();
    void hostileSizes_data();
    void hostileSizes();
    void cutTransfer_data();
    void cutTransfer();
    void hostileSenders_data();
    void hostileSenders();
    void tricklersGiveWayToAPhone();
    void anAddressBeyondItsShareGivesWay();
    void oneAddressCannotLockOutAPhone_data();
    void oneAddressCannotLockOutAPhone();
    void idleWaiterIsClosed_data();
    void idleWaiterIsClosed();
    void unknownViewsRefused_data();
    void unknownViewsRefused();
    void heavySetsWaitTheirTurn();
    void receivedSetsAreNeverDroppedForRoom_data();
    void receivedSetsAreNeverDroppedForRoom();
    void slowHoldersGiveWayWhateverTheirAddresses_data();
    void slowHoldersGiveWayWhateverTheirAddresses();
    void steadyPhoneKeepsItsPlace_data();
    void steadyPhoneKeepsItsPlace();
    void phoneOnAPoorWifiGetsPastSlowDevices_data();
    void phoneOnAPoorWifiGetsPastSlowDevices();
    void burstsThenTricklesGiveWayToAPhone();
    void phoneStallingMidSetKeepsItsPlace_data();
    void phoneStallingMidSetKeepsItsPlace();
    void phoneStallBehindPacedWaiters_data();
    void phoneStallBehindPacedWaiters();
    void photoRefusedForMemorySaysSo_data();
    void photoRefusedForMemorySaysSo();
    void reservationRefusedKeepsTheProgram_data();
    void reservationRefusedKeepsTheProgram();
    void phoneClosedOnceItsSetIsInTheLibrary_data();
    void phoneClosedOnceItsSetIsInTheLibrary();
    void waiterThatSentAllTakesAPlace_data();
    void waiterThatSentAllTakesAPlace();
    void wholeSetsKeepTheirWaitingSlots_data();
    void wholeSetsKeepTheirWaitingSlots();
    void setSentBehindFullSlotsStoredOnItsFirstTry_data();
    void setSentBehindFullSlotsStoredOnItsFirstTry();
    void devicesHoldingEveryPlaceLetAPhoneIn_data();
    void devicesHoldingEveryPlaceLetAPhoneIn();
    void largestTransfersKeepTheWindowAnswering();
    void linkWithoutAThreadOfItsOwn();
    void devicesOfAddresses_data();
    void devicesOfAddresses();
    void pacedSenders_data();
    void pacedSenders();
    void libraryBounds_data();
    void libraryBounds();
    void setDeletedDuringDecodingMakesRoom();
    void unsafeNames_data();
    void unsafeNames();
    void endToEnd();
    void oversizedPhotoRefused_data();
    void oversizedPhotoRefused();
    void heavyPhotoRefused();
    void transferOverTheCap();
    void startTwiceThenStopWithClients();

private:
    // The program's transfer limits with that grace period (0: the
    // program's), for the connections from now on.
    MobileLink::TransferLimits useGracePeriod(int graceMs)
    {
        MobileLink::TransferLimits limits;
        if (graceMs > 0)
            limits.graceMs = graceMs;
        server->setTransferLimits(limits);
        return limits;
    }

    // A phone of 127.0.0.2 sends a set while crowd presses: it is stored
    // within ms.
    void phoneStoredWithin(int ms, const Crowd& crowd)
    {
        QElapsedTimer clock;
        clock.start();
        FakeMobileApp phone;
        phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
        phone.send(quint16(mPort + 1),
            FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } }));
        QTRY_VERIFY_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")), ms);
        qDebug() << "phone's set stored after" << clock.elapsed() << "ms;" << crowd.reopened << "connections reopened";
        QVERIFY(!phone.wasClosedByPeer() || phone.isFinished());
    }

    // A transfer the server refuses, sent whole: no set is received or stored.
    void sendRefused(const QByteArray& data)
    {
        QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
        FakeMobileApp app;
        app.send(quint16(mPort + 1), data);
        QTRY_VERIFY(app.isFinished());
        QTRY_COMPARE(server->findChildren<MobileAppClient*>().size(), 0);
        QVERIFY(server->waitForStored(60000));
        QCOMPARE(received.size(), 0);
        QVERIFY(setFolders().isEmpty());
    }

    quint16 mPort = 0;
    QScopedPointer<MobileAppServer> server;
};

void tst_MobileApp::initTestCase()
{
    TestHome::setUp();
}

void tst_MobileApp::init()
{
    // Each test begins a new interval of the peers' log budget: what an
    // earlier one wrote from the same loopback address is not charged here.
    PeerLogRate::setClock(nullptr);
    // Two free ports in a row: discovery and transfer.
    mPort = FakeMobileApp::useLoopbackPort();
    QVERIFY(mPort);
    QDir(MobileDataDir()).removeRecursively();
    server.reset(new MobileAppServer);
    QCOMPARE(server->port(), mPort);
    server->start();
    QVERIFY(server->isUdpOpen());
    QVERIFY(server->isTcpListening());
}

void tst_MobileApp::cleanup()
{
    server.reset();
    mPort = 0;
}

void tst_MobileApp::discovery_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("request") << QByteArray("SearchOrvelTaneServer") << QString()
                             << QByteArray("OrvelTaneServer;Default server name");
    QTest::newRow("request and any text") << QByteArray("SearchOrvelTaneServer;iPhone de Marie") << QString()
                                          << QByteArray("OrvelTaneServer;Default server name");
    QTest::newRow("company name set") << QByteArray("SearchOrvelTaneServer") << QStringLiteral("Cabinet Müller")
                                      << QStringLiteral("OrvelTaneServer;Cabinet Müller").toUtf8();
    QTest::newRow("prefix later in the text") << QByteArray("xxSearchOrvelTaneServer") << QString() << QByteArray();
    QTest::newRow("NUL before the prefix") << QByteArray("\0SearchOrvelTaneServer", 22) << QString() << QByteArray();
}

void tst_MobileApp::discovery()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, name);
    QFETCH(QByteArray, reply);
    if (!name.isEmpty())
        server->setServerName(name);
    LogCapture log;
    QCOMPARE(FakeMobileApp::discover(mPort, datagram, reply.isEmpty() ? 300 : 2000), reply);
    QVERIFY(log.contains(QStringLiteral("Read datagram")));
    QCOMPARE(log.contains(QStringLiteral("Send server list to")), !reply.isEmpty());
}

void tst_MobileApp::parse_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("bytes");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("two photos") << QByteArray("OrvelTaneSendData;Phone;VISAGE;3;GROSPLAN;2;;;abcde") << 6
                                << QStringList { "VISAGE", "GROSPLAN" } << QList<QByteArray> { "abc", "de" } << "";
    QTest::newRow("two fields") << QByteArray("OrvelTaneSendData;Phone;;;abcde") << 2 << QStringList {}
                                << QList<QByteArray> {} << "";
    QTest::newRow("bad second size") << QByteArray("OrvelTaneSendData;Phone;VISAGE;3;GROSPLAN;2x;;;abcde") << 6
                                     << QStringList { "VISAGE" } << QList<QByteArray> { "abc" } << "Invalid file size";
    QTest::newRow("no end of header") << QByteArray("OrvelTaneSendData;Phone;VISAGE;3abc") << 0 << QStringList {}
                                      << QList<QByteArray> {} << "";
    QTest::newRow("end of header first") << QByteArray(";;;OrvelTaneSendData;Phone;VISAGE;3;;;abc") << 0
                                         << QStringList {} << QList<QByteArray> {} << "";
    QTest::newRow("other prefix") << QByteArray("OrvelTaneSendDat;Phone;VISAGE;3;;;abc") << 0 << QStringList {}
                                  << QList<QByteArray> {} << "Invalid query data";
    QTest::newRow("bytes after the last photo ignored")
        << QByteArray("OrvelTaneSendData;Phone;VISAGE;3;GROSPLAN;1;;;abcde") << 6
        << QStringList { "VISAGE", "GROSPLAN" } << QList<QByteArray> { "abc", "d" } << "";
    QTest::newRow("lone name ignored") << QByteArray("OrvelTaneSendData;Phone;VISAGE;3;GROSPLAN;;;abc") << 5
                                       << QStringList { "VISAGE" } << QList<QByteArray> { "abc" } << "";
}

void tst_MobileApp::parse()
{
    QFETCH(QByteArray, data);
    QFETCH(int, fields);
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, bytes);
    QFETCH(QString, logLine);
    LogCapture log;
    const QStringList header = MobileAppClient::parseHeader(data);
    QCOMPARE(header.size(), fields);
    if (fields > 0)
        QCOMPARE(header.at(1), QStringLiteral("Phone"));
    const QList<View> views
        = fields >= 4 ? MobileAppClient::parseViews(header, data, data.indexOf(";;;") + 3) : QList<View>();
    QStringList gotNames;
    QList<QByteArray> gotBytes;
    for (const View& v : views) {
        gotNames << v.name;
        gotBytes << v.bytes;
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotBytes, bytes);
    if (!logLine.isEmpty())
        QVERIFY(log.contains(logLine));

    // Through the socket: a transfer with fewer than four fields stores nothing.
    FakeMobileApp app;
    app.send(quint16(mPort + 1), data);
    QTRY_VERIFY(app.isFinished());
    QTest::qWait(100);
    if (fields < 4)
        QVERIFY(setFolders().isEmpty());
    if (fields == 2)
        QVERIFY(log.contains(QStringLiteral("Invalid query data : missing fields")));
}

// Headers the app never sends are refused whole, before any work or log line
// per view: more views than the app has, an empty view, a view named twice,
// and a header of a million empty views (4 MB). The refusal takes
// milliseconds and a line of log, and a set sent right after is stored at once.
void tst_MobileApp::refusedHeaders_data()
{
    QTest::addColumn<QStringList>("names");
    // A size below 0 stands for a real photo of that view.
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("repeat");
    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine << QStringLiteral("VIEW%1").arg(i);
    QTest::newRow("nine views") << nine << QVector<int>(9, -1).toList() << 1;
    QTest::newRow("an empty view") << QStringList { "VISAGE", "GROSPLAN" } << QList<int> { 0, -1 } << 1;
    QTest::newRow("a view named twice") << QStringList { "VISAGE", "VISAGE" } << QList<int> { -1, -1 } << 1;
    QTest::newRow("a million empty views") << QStringList { "V" } << QList<int> { 0 } << 1000000;
}

void tst_MobileApp::refusedHeaders()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, sizes);
    QFETCH(int, repeat);
    const QByteArray photo = testPhoto(Qt::red);
    QByteArray pairs;
    QByteArray payload;
    for (int i = 0; i < names.size(); ++i) {
        pairs += ';' + names.at(i).toUtf8() + ';' + QByteArray::number(sizes.at(i) < 0 ? photo.size() : sizes.at(i));
        if (sizes.at(i) < 0)
            payload += photo;
    }
    const QByteArray data = "OrvelTaneSendData;Phone" + pairs.repeated(repeat) + ";;;" + payload.repeated(repeat);

    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    bool refused = false;
    const QStringList header = MobileAppClient::parseHeader(data, &refused);
    QList<View> views;
    if (!refused)
        views = MobileAppClient::parseViews(header, data, data.indexOf(";;;") + 3, &refused);
    const qint64 elapsedMs = clock.elapsed();
    QVERIFY(refused);
    QVERIFY(views.isEmpty());
    // Generous: parsing a million views took tens of seconds.
    QVERIFY2(elapsedMs < 1000, qPrintable(QStringLiteral("%1 ms").arg(elapsedMs)));
    QVERIFY2(log.messages().size() <= 2, qPrintable(log.messages().mid(0, 5).join(QLatin1Char('\n'))));

    // Through the link: nothing stored, the window goes on, the next set is
    // stored at once.
    log.clear();
    const quint16 port = quint16(mPort + 1);
    QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
    GuiTicks gui;
    FakeMobileApp hostile;
    hostile.send(port, data);
    QTRY_VERIFY_WITH_TIMEOUT(hostile.isFinished(), 30000);
    clock.restart();
    FakeMobileApp app;
    app.send(port, FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } }));
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 60000);
    QVERIFY(server->waitForStored(60000));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("stored after %1 ms").arg(clock.elapsed())));
    QCOMPARE(received.size(), 1);
    QCOMPARE(setFolders().size(), 1);
    QVERIFY(setFolders().first().startsWith(QStringLiteral("Tablet ")));
    QVERIFY2(gui.maxGapMs < 1000, qPrintable(QStringLiteral("GUI thread stopped for %1 ms").arg(gui.maxGapMs)));
    QVERIFY2(log.messages().size() < 10, qPrintable(QString::number(log.messages().size())));
}

// Sizes that no whole transfer can have refuse the transfer before any
// arithmetic on them: nothing is handed over, nothing stored.
void tst_MobileApp::hostileSizes_data()
{
    QTest::addColumn<QByteArray>("sizes");
    QTest::addColumn<int>("payload");
    QTest::newRow("64-bit limit after a photo") << QByteArray("VISAGE;3;GROSPLAN;9223372036854775807") << 5;
    QTest::newRow("64-bit limit first") << QByteArray("VISAGE;9223372036854775807;GROSPLAN;2") << 5;
    QTest::newRow("two halves of the limit")
        << QByteArray("VISAGE;4611686018427387904;GROSPLAN;4611686018427387904") << 5;
    QTest::newRow("beyond 64 bits") << QByteArray("VISAGE;3;GROSPLAN;99999999999999999999") << 5;
    QTest::newRow("lowest 64-bit number") << QByteArray("VISAGE;-9223372036854775808") << 5;
    QTest::newRow("negative") << QByteArray("VISAGE;3;GROSPLAN;-2;ECARTEUR;2") << 5;
    QTest::newRow("past 32 bits") << QByteArray("VISAGE;4294967299") << 5;
    QTest::newRow("one byte more than sent") << QByteArray("VISAGE;3;GROSPLAN;3") << 5;
    QTest::newRow("above the transfer cap")
        << QByteArray("VISAGE;" + QByteArray::number(MobileLink::MaxTransferBytes + 1)) << 5;
}

void tst_MobileApp::hostileSizes()
{
    QFETCH(QByteArray, sizes);
    QFETCH(int, payload);
    const QByteArray data = "OrvelTaneSendData;Phone;" + sizes + ";;;" + QByteArray(payload, 'x');
    LogCapture log;
    const QStringList header = MobileAppClient::parseHeader(data);
    QVERIFY(header.size() >= 4);
    bool refused = false;
    QVERIFY(MobileAppClient::parseViews(header, data, data.indexOf(";;;") + 3, &refused).isEmpty());
    QVERIFY(refused);
    QVERIFY(log.contains(QStringLiteral("Invalid file size")));

    sendRefused(data);
}

// An app that sends half of a stated photo and then closes its sending side,
// resets the connection, stalls and resets, or stalls past the idle time-out:
// no set is stored, not even a folder.
void tst_MobileApp::cutTransfer_data()
{
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("stallPastIdle");
    QTest::newRow("half, then the sending side closed") << 0 << false << false;
    QTest::newRow("half, then reset") << 0 << true << false;
    QTest::newRow("half, a stall, then reset") << 1500 << true << false;
    QTest::newRow("half, a stall past the idle time-out") << 0 << false << true;
}

void tst_MobileApp::cutTransfer()
{
    QFETCH(int, stallMs);
    QFETCH(bool, reset);
    QFETCH(bool, stallPastIdle);
    server->setIdleTimeout(stallPastIdle ? 1000 : 30000);
    QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
    const QByteArray face = testPhoto(Qt::red, QSize(640, 480));
    const QByteArray whole = FakeMobileApp::transfer(
        QStringLiteral("Phone"), { { "VISAGE", face }, { "GROSPLAN", testPhoto(Qt::green) } });
    // The header, then half of the first photo.
    const QByteArray half = whole.left(whole.indexOf(";;;") + 3 + face.size() / 2);
    FakeMobileApp app;
    app.send(quint16(mPort + 1), half, !reset && !stallPastIdle);
    QTRY_COMPARE(app.bytesWritten(), qint64(half.size()));
    if (reset) {
        // The desktop has the bytes before the reset comes.
        QTest::qWait(300 + stallMs);
        app.reset();
    }
    if (stallPastIdle)
        QTRY_VERIFY_WITH_TIMEOUT(app.wasClosedByPeer(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(server->findChildren<MobileAppClient*>().size(), 0, 30000);
    QVERIFY(server->waitForStored(60000));
    QCOMPARE(received.size(), 0);
    QVERIFY(!QDir(MobileDataDir()).exists() || setFolders().isEmpty());
    QCOMPARE(server->transfersInProgress(), 0);
}

// Senders that try to freeze or bloat the program: a picture that would decode
// to 400 MB, connections that send a little and then hold, a crowd of
// connections, and a real photo at the pixel cap. Meanwhile a timer on the GUI
// thread keeps firing, the memory peak stays near what one photo takes, and a
// normal set is stored afterwards.
void tst_MobileApp::hostileSenders_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("maxGrowthMb");
    QTest::newRow("decode bomb") << "bomb" << 30000 << 150;
    QTest::newRow("idle holders") << "holders" << 1000 << 250;
    QTest::newRow("many connections") << "crowd" << 8000 << 150;
    QTest::newRow("photo at the pixel cap") << "capped" << 30000 << 450;
}

void tst_MobileApp::hostileSenders()
{
    QFETCH(QString, sender);
    QFETCH(int, idleMs);
    QFETCH(int, maxGrowthMb);
    server->setIdleTimeout(idleMs);
    const quint16 port = quint16(mPort + 1);
    // What the senders send is made before the measures start.
    QByteArray payload;
    if (sender == QLatin1String("bomb")) {
        const QByteArray bomb = blackPng(10000, 10000);
        QVERIFY(bomb.size() < 1024 * 1024);
        payload = FakeMobileApp::transfer(
            QStringLiteral("Phone"), { { "VISAGE", bomb }, { "ECARTEUR", testPhoto(Qt::blue) } });
    } else if (sender == QLatin1String("holders")) {
        // States a large photo and sends only part of it.
        payload = "OrvelTaneSendData;Phone;VISAGE;" + QByteArray::number(48 << 20) + ";;;" + QByteArray(16 << 20, 'h');
    } else if (sender == QLatin1String("capped")) {
        QVERIFY(7000 * 7000 <= MobileLink::MaxPhotoPixels);
        payload = FakeMobileApp::transfer(QStringLiteral("Phone"), { { "VISAGE", blackPng(7000, 7000) } });
    }
    LogCapture log;
    resetPeakMemory();
    const qint64 startKb = peakMemoryKb();
    GuiTicks gui;
    int ticksAtReception = -1;

    if (sender == QLatin1String("bomb")) {
        FakeMobileApp app;
        app.send(port, payload);
        QTRY_COMPARE_WITH_TIMEOUT(setFolders().size(), 1, 60000);
        QVERIFY(server->waitForStored(60000));
        QCOMPARE(QDir(MobileDataDir() + setFolders().first()).entryList(QDir::Files), QStringList { "ECARTEUR.jpg" });
        QVERIFY(log.contains(QStringLiteral("VISAGE refused, stated size")));
    } else if (sender == QLatin1String("holders")) {
        // Each sends its part and holds the connection.
        QList<QSharedPointer<FakeMobileApp>> holders;
        for (int i = 0; i < 3; ++i) {
            holders << QSharedPointer<FakeMobileApp>::create();
            holders.last()->send(port, payload, false);
        }
        for (const auto& holder : holders)
            QTRY_VERIFY_WITH_TIMEOUT(holder->wasClosedByPeer(), 60000);
        QVERIFY(log.contains(QStringLiteral("idle for")));
    } else if (sender == QLatin1String("crowd")) {
        QList<QSharedPointer<FakeMobileApp>> crowd;
        for (int i = 0; i < 12; ++i) {
            crowd << QSharedPointer<FakeMobileApp>::create();
            crowd.last()->send(port, "OrvelTaneSendData;Phone;VISAGE;10", false);
        }
        const auto closed = [&crowd] {
            return int(std::count_if(crowd.begin(), crowd.end(), [](const auto& a) { return a->wasClosedByPeer(); }));
        };
        // All are taken from the system: those waiting that send nothing more
        // are judged slow long before any idle time-out and wait behind the
        // others; none is closed while a slot is free.
        const int waiting = 12 - MobileLink::MaxTransfersAtOnce;
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionsHeldBack(), waiting, 30000);
        QCOMPARE(server->connectionsWaiting(), waiting);
        QCOMPARE(closed(), 0);
        QCOMPARE(server->transfersInProgress(), MobileLink::MaxTransfersAtOnce);
        // The taken ones go at their idle time-out, then those that waited.
        QTRY_COMPARE_WITH_TIMEOUT(closed(), 12, 60000);
    } else {
        connect(server.data(), &MobileAppServer::receiveViews, this, [&] { ticksAtReception = gui.ticks; });
        FakeMobileApp app;
        app.send(port, payload);
        QTRY_VERIFY_WITH_TIMEOUT(ticksAtReception >= 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(server->transfersInProgress(), 0, 120000);
        // The photo was decoded and written while the GUI thread went on.
        QVERIFY2(gui.ticks - ticksAtReception >= 2, qPrintable(QString::number(gui.ticks - ticksAtReception)));
        QCOMPARE(setFolders().size(), 1);
        QCOMPARE(QImageReader(MobileDataDir() + setFolders().first() + QStringLiteral("/VISAGE.jpg")).size(),
            QSize(7000, 7000));
    }

    QTRY_COMPARE_WITH_TIMEOUT(server->transfersInProgress(), 0, 60000);
    const qint64 growthMb = (peakMemoryKb() - startKb) / 1024;
    qDebug() << "longest GUI gap" << gui.maxGapMs << "ms, memory peak grew by" << growthMb << "MB";
    // Generous: the frozen window of an unbounded server lasts tens of seconds.
    QVERIFY2(gui.maxGapMs < 5000, qPrintable(QStringLiteral("GUI thread stopped for %1 ms").arg(gui.maxGapMs)));
    QVERIFY2(growthMb < maxGrowthMb, qPrintable(QStringLiteral("memory peak grew by %1 MB").arg(growthMb)));

    // The server still takes a normal set.
    QDir(MobileDataDir()).removeRecursively();
    FakeMobileApp app;
    app.send(port, FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } }));
    QTRY_COMPARE_WITH_TIMEOUT(setFolders().size(), 1, 30000);
    QVERIFY(server->waitForStored(60000));
    QTRY_VERIFY(QFile::exists(MobileDataDir() + setFolders().first() + QStringLiteral("/GROSPLAN.jpg")));
}

// Connections that hold the places by sending a byte now and then: past the
// grace time their average rate is below the floor and they are closed, and a
// phone that came meanwhile is served then, long before any idle time-out.
void tst_MobileApp::tricklersGiveWayToAPhone()
{
    MobileLink::TransferLimits limits;
    limits.graceMs = 1500;
    server->setTransferLimits(limits);
    const quint16 port = quint16(mPort + 1);
    LogCapture log;
    QList<QSharedPointer<FakeMobileApp>> tricklers;
    for (int i = 0; i < MobileLink::MaxTransfersAtOnce; ++i)
        tricklers << trickle(port);
    QTRY_COMPARE(server->transfersInProgress(), MobileLink::MaxTransfersAtOnce);
    QElapsedTimer clock;
    clock.start();
    QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
    FakeMobileApp app;
    app.send(port, FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } }));
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 20000);
    QVERIFY(server->waitForStored(60000));
    QVERIFY2(clock.elapsed() < limits.graceMs + 3000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QCOMPARE(setFolders().size(), 1);
    QVERIFY(setFolders().first().startsWith(QStringLiteral("Tablet ")));
    for (const auto& trickler : tricklers)
        QTRY_VERIFY(trickler->wasClosedByPeer());
    QVERIFY(log.contains(QStringLiteral("too slow")));
}

// One address holding every place gives one up at once to a phone of
// another address (both on loopback), long before the rate floor applies.
void tst_MobileApp::anAddressBeyondItsShareGivesWay()
{
    MobileLink::TransferLimits limits;
    limits.graceMs = 60000;
    server->setTransferLimits(limits);
    const quint16 port = quint16(mPort + 1);
    QList<QSharedPointer<FakeMobileApp>> holders;
    for (int i = 0; i < MobileLink::MaxTransfersAtOnce; ++i) {
        holders << trickle(port);
        // One after the other, so the newest is known.
        QTRY_COMPARE(server->transfersInProgress(), i + 1);
    }
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
    FakeMobileApp other;
    other.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
    other.send(port, FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } }));
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 20000);
    QVERIFY(server->waitForStored(60000));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QVERIFY(setFolders().first().startsWith(QStringLiteral("Tablet ")));
    // The newest holder gave way; the others go on.
    QTRY_VERIFY(holders.last()->wasClosedByPeer());
    for (int i = 0; i + 1 < holders.size(); ++i)
        QVERIFY(!holders.at(i)->wasClosedByPeer());
    QVERIFY(log.contains(QStringLiteral("gives its place to")));
}

// One address holding every place and every waiting slot, and opening its
// connections again as soon as they are closed, does not lock out a phone of
// another address: the phone takes one of its waiting slots, then one of its
// places, and its set is stored long before any of the crowd's connections
// would have ended by itself.
void tst_MobileApp::oneAddressCannotLockOutAPhone_data()
{
    QTest::addColumn<bool>("pacedHolders");
    QTest::addColumn<bool>("pacedWaiters");
    QTest::newRow("idle holders and waiters") << false << false;
    QTest::newRow("9 KiB/s holders, idle waiters") << true << false;
    QTest::newRow("9 KiB/s holders and waiters") << true << true;
}

void tst_MobileApp::oneAddressCannotLockOutAPhone()
{
    QFETCH(bool, pacedHolders);
    QFETCH(bool, pacedWaiters);
    MobileLink::TransferLimits limits;
    limits.graceMs = 1500;
    server->setTransferLimits(limits);
    const quint16 port = quint16(mPort + 1);
    Crowd crowd(port, pacedHolders, pacedWaiters);
    QVERIFY(crowd.open(*server));
    // Generous: a locked-out phone is refused at once and never stored.
    phoneStoredWithin(limits.graceMs + 10000, crowd);
}

// A connection that waits for a place and sends nothing for the idle limit is
// closed; one that has sent its whole set waits on and is served.
void tst_MobileApp::idleWaiterIsClosed_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("closed");
    QTest::newRow("nothing") << QByteArray() << true;
    QTest::newRow("part of a header") << QByteArray("OrvelTaneSendData;Pho") << true;
    QTest::newRow("a whole set") << FakeMobileApp::transfer(
        QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } })
                                 << false;
}

void tst_MobileApp::idleWaiterIsClosed()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, closed);
    // Long enough that the paced holders, on a loaded machine, are never idle.
    const int idleMs = 3000;
    server->setIdleTimeout(idleMs);
    const quint16 port = quint16(mPort + 1);
    // Every place held by senders at a phone's pace (256 KiB/s), which never
    // give their places up, for longer than the test.
    QList<QSharedPointer<FakeMobileApp>> holders;
    const QByteArray big = "OrvelTaneSendData;Phone;VISAGE;16000000;;;" + QByteArray(16000000, 'p');
    for (int i = 0; i < MobileLink::MaxTransfersAtOnce; ++i) {
        holders << QSharedPointer<FakeMobileApp>::create();
        holders.last()->sendPaced(port, big, 256 * 1024 / 10, 100);
    }
    QTRY_COMPARE(server->transfersInProgress(), MobileLink::MaxTransfersAtOnce);
    LogCapture log;
    FakeMobileApp waiter;
    waiter.send(port, sent, !sent.isEmpty() && !closed);
    QTRY_COMPARE(server->connectionsWaiting(), 1);
    if (closed) {
        // Generous: without a limit it waits as long as the holders hold.
        QTRY_VERIFY_WITH_TIMEOUT(waiter.wasClosedByPeer(), idleMs + 5000);
        QTRY_COMPARE(server->connectionsWaiting(), 0);
        QCOMPARE(server->transfersInProgress(), MobileLink::MaxTransfersAtOnce);
        return;
    }
    // Its end of the connection is closed once all is read, but it still waits.
    QTest::qWait(3 * idleMs);
    QCOMPARE(server->connectionsWaiting(), 1);
    QVERIFY(!storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")));
    for (const auto& holder : holders)
        holder->abort();
    QTRY_VERIFY_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")), 10000);
}

// A set names only the views the app sends: a header naming any other view
// is refused whole before any photo is decoded, and nothing is stored.
void tst_MobileApp::unknownViewsRefused_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("a fifth view") << QStringList { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2", "PROFIL" };
    QTest::newRow("another view beside a known one") << QStringList { "VISAGE", "PROFIL" };
    QTest::newRow("lower case") << QStringList { "visage" };
    QTest::newRow("with a space") << QStringList { "GROSPLAN " };
    QTest::newRow("with the file's extension") << QStringList { "ECARTEUR.jpg" };
    QTest::newRow("a third retractor view") << QStringList { "ECARTEUR3" };
    QTest::newRow("a name of 60,000 characters") << QStringList { QString(60000, QLatin1Char('V')) };
}

void tst_MobileApp::unknownViewsRefused()
{
    QFETCH(QStringList, names);
    QList<QPair<QString, QByteArray>> views;
    for (const QString& name : names)
        views.append({ name, testPhoto(Qt::red) });
    const QByteArray data = FakeMobileApp::transfer(QStringLiteral("Phone"), views);
    LogCapture log;
    bool refused = false;
    const QStringList header = MobileAppClient::parseHeader(data, &refused);
    QList<View> parsed;
    if (!refused)
        parsed = MobileAppClient::parseViews(header, data, data.indexOf(";;;") + 3, &refused);
    QVERIFY(refused);
    QVERIFY(parsed.isEmpty());
    QVERIFY2(log.contains(QStringLiteral("Mobile transfer refused")), qPrintable(log.messages().join('\n')));
    // The name reaches the log cut short, whatever its length.
    for (const QString& line : log.messages())
        QVERIFY2(line.size() < 2 * MaxLoggedPeerChars, qPrintable(line.left(300)));

    sendRefused(data);
}

// Sets of photos that are slow to decode (single-colour PNGs, small on the
// wire), sent at once from one address, do not keep a phone of another
// address waiting behind all of them: its set waits for three of them at
// most, and none of theirs received whole is given up for it, neither in a
// place nor in a waiting slot.
void tst_MobileApp::heavySetsWaitTheirTurn()
{
    const QByteArray heavy = blackPng(7071, 7071);
    QVERIFY(heavy.size() < 256 * 1024);
    const QList<QPair<QString, QByteArray>> views = fourViews(heavy);
    // What one of them takes to store, alone.
    QElapsedTimer clock;
    clock.start();
    server->receiveViewsFromMobileClient(QStringLiteral("Heavy"), asViews(views));
    QVERIFY(server->waitForStored(120000));
    const qint64 oneSetMs = clock.elapsed();
    QVERIFY(storedSetOf(QStringLiteral("Heavy"), QStringLiteral("ECARTEUR2")));
    QDir(MobileDataDir()).removeRecursively();

    const quint16 port = quint16(mPort + 1);
    const QByteArray set = FakeMobileApp::transfer(QStringLiteral("Heavy"), views);
    QList<QSharedPointer<FakeMobileApp>> senders;
    const int waiting = 4;
    for (int i = 0; i < MobileLink::MaxTransfersAtOnce + waiting; ++i) {
        senders << QSharedPointer<FakeMobileApp>::create();
        senders.last()->send(port, set);
    }
    // Four received and waiting to be stored, four waiting for a place.
    QTRY_COMPARE(server->connectionsWaiting(), waiting);
    QTRY_COMPARE(server->findChildren<MobileAppClient*>().size(), 0);
    QCOMPARE(server->transfersInProgress(), MobileLink::MaxTransfersAtOnce);
    LogCapture log;
    clock.restart();
    FakeMobileApp phone;
    phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
    phone.send(port, FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } }));
    // A set received whole keeps its place and its waiting slot: the
    // phone's waits for a place, then for the set being stored when it got
    // one.
    // Generous: behind all of them it waits eight times as long, or is refused.
    QTRY_VERIFY_WITH_TIMEOUT(
        storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")), oneSetMs * 4 + 5000);
    qDebug() << "one heavy set" << oneSetMs << "ms; the phone's set stored after" << clock.elapsed() << "ms";
    // The sets received whole wait for the worker: the phone waited for a
    // place instead of taking one of theirs, or one of their waiting slots.
    QVERIFY2(!log.contains(QStringLiteral("dropped")), qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY2(!log.contains(QStringLiteral("its waiting slot goes to")), qPrintable(log.messages().join(QLatin1Char('\n'))));
}

// A set received whole keeps its place until it is stored, whatever comes
// after it: while one device's heavy set keeps the worker busy, a phone's two
// sets wait behind it, and slow connections that come meanwhile, from other
// addresses or from one, wait for a place or take one another's.
void tst_MobileApp::receivedSetsAreNeverDroppedForRoom_data()
{
    QTest::addColumn<QStringList>("slowAddresses");
    QTest::newRow("three slow addresses") << QStringList { "127.0.0.3", "127.0.0.4", "127.0.0.5" };
    QTest::newRow("one slow address, three connections") << QStringList { "127.0.0.3", "127.0.0.3", "127.0.0.3" };
    QTest::newRow("five slow addresses") << QStringList { "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6",
        "127.0.0.7" };
}

void tst_MobileApp::receivedSetsAreNeverDroppedForRoom()
{
    QFETCH(QStringList, slowAddresses);
    MobileLink::TransferLimits limits;
    limits.graceMs = 1000;
    server->setTransferLimits(limits);
    const quint16 port = quint16(mPort + 1);
    const QByteArray heavy = blackPng(7071, 7071);
    FakeMobileApp busy;
    busy.send(port, FakeMobileApp::transfer(QStringLiteral("Heavy"), { { "VISAGE", heavy }, { "ECARTEUR2", heavy } }));
    QTRY_VERIFY(busy.isFinished());
    QTRY_COMPARE(server->findChildren<MobileAppClient*>().size(), 0);
    QCOMPARE(server->transfersInProgress(), 1);

    LogCapture log;
    QList<QSharedPointer<FakeMobileApp>> phones;
    for (const QString& client : { QStringLiteral("TabletA"), QStringLiteral("TabletB") }) {
        phones << QSharedPointer<FakeMobileApp>::create();
        phones.last()->setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
        phones.last()->send(port, FakeMobileApp::transfer(client, { { "GROSPLAN", testPhoto(Qt::green) } }));
        QTRY_VERIFY(phones.last()->isFinished());
        QTRY_COMPARE(server->findChildren<MobileAppClient*>().size(), 0);
    }
    QCOMPARE(server->transfersInProgress(), 3);

    QList<QSharedPointer<FakeMobileApp>> slow;
    const QByteArray set = "OrvelTaneSendData;Phone;VISAGE;8000000;;;" + QByteArray(8000000, 's');
    for (const QString& address : slowAddresses) {
        slow << QSharedPointer<FakeMobileApp>::create();
        slow.last()->setLocalAddress(QHostAddress(address));
        slow.last()->sendPaced(port, set, 922, 100);
    }
    // Each in a place, waiting, or turned away at the door.
    QTRY_VERIFY(server->findChildren<MobileAppClient*>().size() + server->connectionsWaiting()
        + int(std::count_if(slow.begin(), slow.end(), [](const auto& a) { return a->wasClosedByPeer(); }))
        >= slowAddresses.size());
    // Past the slow ones' grace, while they take one another's place.
    QTest::qWait(limits.graceMs * 2);
    QVERIFY(server->waitForStored(180000));
    QVERIFY2(storedSetOf(QStringLiteral("TabletA"), QStringLiteral("GROSPLAN")),
        qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY2(storedSetOf(QStringLiteral("TabletB"), QStringLiteral("GROSPLAN")),
        qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY(storedSetOf(QStringLiteral("Heavy"), QStringLiteral("ECARTEUR2")));
    QVERIFY(!log.contains(QStringLiteral("dropped")));
}

// Slow holders from several addresses, each below its share, lock a phone
// out no longer: past their grace period the places of those sending slower
// than a phone does turn over, and a phone that comes while they press gets
// its set stored within the grace period and a few seconds, whether they use
// one address for all their connections or one each.
void tst_MobileApp::slowHoldersGiveWayWhateverTheirAddresses_data()
{
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("perAddress");
    // 0: the program's.
    QTest::addColumn<int>("graceMs");
    QTest::newRow("8 addresses x 1") << 8 << 1 << 1500;
    QTest::newRow("4 addresses x 2") << 4 << 2 << 1500;
    QTest::newRow("4 addresses x 1") << 4 << 1 << 1500;
    QTest::newRow("1 address x 8") << 1 << 8 << 1500;
    QTest::newRow("8 addresses x 1, the program's grace period") << 8 << 1 << 0;
    // Far more addresses than places and waiting slots, all coming back at
    // once when closed: none is marked by its address, each is judged by
    // what it sends.
    QTest::newRow("64 addresses x 1") << 64 << 1 << 1500;
    QTest::newRow("256 addresses x 1") << 256 << 1 << 1500;
}

void tst_MobileApp::slowHoldersGiveWayWhateverTheirAddresses()
{
    QFETCH(int, addresses);
    QFETCH(int, perAddress);
    QFETCH(int, graceMs);
    const MobileLink::TransferLimits limits = useGracePeriod(graceMs);
    const quint16 port = quint16(mPort + 1);
    Crowd crowd(port, addresses, perAddress);
    QVERIFY(crowd.open(*server));
    // The crowd presses past its first grace period, as an attack that goes on.
    QTest::qWait(limits.graceMs + 1000);
    phoneStoredWithin(limits.graceMs + 10000, crowd);
}

// A phone that sends at a real phone's pace keeps its place however long its
// set takes, while slow holders from many addresses press for places and
// take one another's.
void tst_MobileApp::steadyPhoneKeepsItsPlace_data()
{
    QTest::addColumn<int>("graceMs");
    QTest::addColumn<int>("bytesPerSecond");
    QTest::newRow("256 KiB/s, short grace") << 1500 << 256 * 1024;
    QTest::newRow("512 KiB/s, the program's grace period") << 0 << 512 * 1024;
}

void tst_MobileApp::steadyPhoneKeepsItsPlace()
{
    QFETCH(int, graceMs);
    QFETCH(int, bytesPerSecond);
    const MobileLink::TransferLimits limits = useGracePeriod(graceMs);
    const quint16 port = quint16(mPort + 1);
    // Sent over two grace periods: a phone's JPEG, its tail padded.
    QByteArray photo = testPhoto(Qt::red, QSize(320, 240));
    photo.append(QByteArray(int(qint64(bytesPerSecond) * limits.graceMs * 2 / 1000) - photo.size(), '\0'));
    FakeMobileApp phone;
    phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
    phone.sendPaced(port, FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "VISAGE", photo } }),
        bytesPerSecond / 10, 100);
    QTRY_COMPARE(server->transfersInProgress(), 1);
    LogCapture log;
    Crowd crowd(port, 8, 1);
    QVERIFY(crowd.open(*server));
    // Generous: the time it takes to send, and the crowd's load.
    QTRY_VERIFY2_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("VISAGE")),
        qPrintable(log.messages().join(QLatin1Char('\n'))), limits.graceMs * 2 + 20000);
    QVERIFY(!log.contains(QStringLiteral("from 127.0.0.2 gives its place")));
    // The slow ones were judged so meanwhile: they wait behind the others.
    QVERIFY(server->connectionsHeldBack() > 0);
}

// A phone on a poor Wi-Fi: its first bytes come a while after it connected,
// then pieces with pauses between them. Eight slow devices that take every
// place and every waiting slot and come back as soon as they are closed do
// not shut it out: it is stored within seconds, on its first try or one of
// the next, and the discovery is answered throughout.
void tst_MobileApp::phoneOnAPoorWifiGetsPastSlowDevices_data()
{
    QTest::addColumn<int>("firstByteMs");
    QTest::newRow("first byte after 100 ms") << 100;
    QTest::newRow("first byte after 300 ms") << 300;
    QTest::newRow("first byte after 1500 ms") << 1500;
}

void tst_MobileApp::phoneOnAPoorWifiGetsPastSlowDevices()
{
    QFETCH(int, firstByteMs);
    useGracePeriod(0);
    const quint16 port = quint16(mPort + 1);
    DiscoveryProbe discovery(mPort);
    Crowd crowd(port, 8, 1);
    QVERIFY(crowd.open(*server));
    LogCapture log;
    // Four photos of 64 KiB sent in pieces of 32 KiB 300 ms apart: about
    // 100 KiB/s, the pace of a phone on a poor Wi-Fi.
    QByteArray photo = testPhoto(Qt::green);
    photo.append(QByteArray(64 * 1024 - photo.size(), '\0'));
    const QByteArray set = FakeMobileApp::transfer(QStringLiteral("Tablet"), fourViews(photo));
    QElapsedTimer clock;
    clock.start();
    FakeMobileApp phone;
    int tries = 0;
    const auto sendSet = [&] {
        ++tries;
        phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
        phone.setFirstChunk(firstByteMs);
        phone.sendPaced(port, set, 32 * 1024, 300);
    };
    sendSet();
    // As the app does, it tries again when the desktop closed it before it sent all.
    QTimer retry;
    retry.setInterval(50);
    connect(&retry, &QTimer::timeout, [&] {
        if (phone.wasClosedByPeer() && phone.bytesWritten() < set.size())
            sendSet();
    });
    retry.start();
    QTRY_VERIFY2_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("ECARTEUR2")),
        qPrintable(QStringLiteral("%1 tries\n").arg(tries) + log.messages().mid(0, 40).join(QLatin1Char('\n'))), 30000);
    qDebug() << "phone's set stored after" << clock.elapsed() << "ms," << tries << "tries;" << crowd.reopened
             << "connections reopened; discovery answered within" << discovery.worstMs() << "ms";
    QVERIFY2(discovery.answers > 0, "the discovery was never answered");
    QVERIFY2(discovery.worstMs() < 500, qPrintable(QStringLiteral("%1 ms").arg(discovery.worstMs())));
    QVERIFY2(!log.contains(QStringLiteral("from 127.0.0.2 closed")), qPrintable(log.messages().join(QLatin1Char('\n'))));
    QCOMPARE(tries, 1);
}

// Devices that send a burst (a header and 128 KiB at once), then 5 bytes
// every 5 s, from 64 addresses, and come back when closed: each arrives with
// a full buffer, then trickles. Judged by their pace of the last moments,
// they give their places and their slots as soon as they trickle, and a
// phone's set is stored within seconds while the discovery is answered.
void tst_MobileApp::burstsThenTricklesGiveWayToAPhone()
{
    useGracePeriod(0);
    const quint16 port = quint16(mPort + 1);
    DiscoveryProbe discovery(mPort);
    CrowdPace burst;
    burst.firstBytes = 128 * 1024 + 64;
    burst.chunkBytes = 5;
    burst.intervalMs = 5000;
    Crowd crowd(port, 64, 1, burst);
    crowd.press();
    // They hold every place and every slot, and press past their first turns.
    QTRY_COMPARE_WITH_TIMEOUT(server->transfersInProgress(), MobileLink::MaxTransfersAtOnce, 30000);
    QTest::qWait(3000);
    QElapsedTimer clock;
    clock.start();
    FakeMobileApp phone;
    phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
    phone.send(port, FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } }));
    QTRY_VERIFY_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")), 45000);
    qDebug() << "phone's set stored after" << clock.elapsed() << "ms;" << crowd.reopened
             << "connections reopened; discovery answered within" << discovery.worstMs() << "ms";
    QVERIFY2(discovery.worstMs() < 500, qPrintable(QStringLiteral("%1 ms").arg(discovery.worstMs())));
}

// A phone that sends a set of several megabytes at its pace and whose Wi-Fi
// stalls for two seconds halfway keeps its place: devices at 9 KiB/s that
// take every other place and slot and come back as soon as they are closed,
// or devices that send a burst and then trickle, never take it. Stored on
// its first try; the phone alone gives the reference time.
void tst_MobileApp::phoneStallingMidSetKeepsItsPlace_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<bool>("bursts");
    QTest::newRow("alone") << 0 << false;
    QTest::newRow("8 devices at 9 KiB/s") << 8 << false;
    QTest::newRow("64 devices at 9 KiB/s") << 64 << false;
    QTest::newRow("64 devices, a burst then a trickle") << 64 << true;
}

void tst_MobileApp::phoneStallingMidSetKeepsItsPlace()
{
    QFETCH(int, devices);
    QFETCH(bool, bursts);
    useGracePeriod(0);
    const quint16 port = quint16(mPort + 1);
    CrowdPace pace;
    if (bursts) {
        pace.firstBytes = 128 * 1024 + 64;
        pace.chunkBytes = 5;
        pace.intervalMs = 1000;
    }
    QScopedPointer<Crowd> crowd;
    if (devices > 0) {
        crowd.reset(new Crowd(port, devices, 1, pace));
        if (bursts) {
            crowd->press();
            QTRY_COMPARE_WITH_TIMEOUT(server->transfersInProgress(), MobileLink::MaxTransfersAtOnce, 30000);
            QTest::qWait(3000);
        } else {
            QVERIFY(crowd->open(*server));
            // The phone stalls when the waiting ones have filled what a
            // waiting slot holds, at their pace (64 KiB in about 7 s).
            QTest::qWait(3000);
        }
    }
    LogCapture log;
    // Four photos of 1 MiB at 512 KiB/s, a stall of 2 s once 2 MiB are sent.
    QByteArray photo = testPhoto(Qt::green);
    photo.append(QByteArray(1024 * 1024 - photo.size(), '\0'));
    const QByteArray set = FakeMobileApp::transfer(QStringLiteral("Tablet"), fourViews(photo));
    QElapsedTimer clock;
    clock.start();
    StallingPhone phone(port, set, 512 * 1024, 2000);
    QTRY_VERIFY2_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("ECARTEUR2")) || phone.closedBeforeTheEnd,
        qPrintable(log.messages().mid(0, 40).join(QLatin1Char('\n'))), 60000);
    qDebug() << "phone's set with a 2 s stall stored after" << clock.elapsed() << "ms against" << devices
             << "devices;" << (crowd ? crowd->reopened : 0) << "connections reopened";
    QVERIFY2(!phone.closedBeforeTheEnd, qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY(phone.sentAll());
    QVERIFY2(!log.contains(QStringLiteral("from 127.0.0.2 gives its place")), qPrintable(log.messages().join(QLatin1Char('\n'))));
}

// A phone at 300 KiB/s whose Wi-Fi stalls halfway through its 4.2 MB set,
// while devices that filled their waiting slots at a phone's pace wait for a
// place: through a stall of up to 5 s it keeps its place, its set stored on
// its first try; a longer stall gives its place up, with a line that names
// the whole stall, not its last second.
void tst_MobileApp::phoneStallBehindPacedWaiters_data()
{
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<bool>("kept");
    QTest::newRow("a stall of 5 s") << 5000 << true;
    QTest::newRow("a stall of 12 s") << 12000 << false;
}

void tst_MobileApp::phoneStallBehindPacedWaiters()
{
    QFETCH(int, stallMs);
    QFETCH(bool, kept);
    useGracePeriod(0);
    const quint16 port = quint16(mPort + 1);
    const auto addressOf
        = [](int i) { return QHostAddress(QHostAddress(QStringLiteral("127.0.0.10")).toIPv4Address() + quint32(i)); };
    LogCapture log;
    // Three places held at a phone's pace for longer than the test.
    QList<QSharedPointer<FakeMobileApp>> holders;
    static const QByteArray big = "OrvelTaneSendData;Device;VISAGE;32000000;;;" + QByteArray(32000000, 'p');
    for (int i = 0; i < MobileLink::MaxTransfersAtOnce - 1; ++i) {
        holders << QSharedPointer<FakeMobileApp>::create();
        holders.last()->setLocalAddress(addressOf(i));
        holders.last()->sendPaced(port, big, 256 * 1024 / 10, 100);
        QTRY_COMPARE_WITH_TIMEOUT(server->transfersInProgress(), i + 1, 30000);
    }
    QByteArray photo = testPhoto(Qt::green);
    photo.append(QByteArray(1050 * 1024 - photo.size(), '\0'));
    const QByteArray set = FakeMobileApp::transfer(QStringLiteral("Tablet"), fourViews(photo));
    StallingPhone phone(port, set, 300 * 1024, stallMs);
    QTRY_COMPARE_WITH_TIMEOUT(server->transfersInProgress(), MobileLink::MaxTransfersAtOnce, 30000);
    // Devices that fill their waiting slots at a phone's pace, then wait.
    QList<QSharedPointer<BurstingDevice>> waiting;
    for (int i = 0; i < 8; ++i)
        waiting << QSharedPointer<BurstingDevice>::create(port, addressOf(100 + i), 800, 0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(server->connectionsWaiting(), 8, 30000);
    const QString givenUp = QStringLiteral("from 127.0.0.2 gives its place");
    QTRY_VERIFY2_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("ECARTEUR2")) || phone.closedBeforeTheEnd,
        qPrintable(log.messages().mid(0, 40).join(QLatin1Char('\n'))), 90000);
    const QStringList lines = log.messages().filter(givenUp);
    if (kept) {
        QVERIFY2(!phone.closedBeforeTheEnd && phone.sentAll() && lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        return;
    }
    QVERIFY(phone.closedBeforeTheEnd);
    QCOMPARE(lines.size(), 1);
    // "..., N bytes in the last M ms": the stall so far, longer than a phone's.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d+) bytes in the last (\\d+) ms")).match(lines.first());
    QVERIFY2(match.hasMatch() && match.captured(2).toLongLong() >= 5000
            && match.captured(1).toLongLong() * 1000 < MobileLink::PhoneBytesPerSecond * match.captured(2).toLongLong(),
        qPrintable(lines.first()));
}

// A photo the system has no memory to decode (the reservation of its pixels
// refused, as an address space too small for them does) is refused as such,
// not as no picture; the other photos of the set are stored, the program
// goes on.
void tst_MobileApp::photoRefusedForMemorySaysSo_data()
{
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<QSize>("size");
    QTest::newRow("a PNG of 7071 x 7071") << blackPng(7071, 7071) << QSize(7071, 7071);
    QTest::newRow("a JPEG of 4000 x 3000") << testPhoto(Qt::blue, QSize(4000, 3000)) << QSize(4000, 3000);
}

void tst_MobileApp::photoRefusedForMemorySaysSo()
{
    QFETCH(QByteArray, photo);
    QFETCH(QSize, size);
    QVERIFY(photo.size() < 4 * 1024 * 1024);
    // The system gives no block of 16 MiB or more.
    MobileLink::setReservationCheck([](qint64 bytes) { return bytes < 16 * 1024 * 1024; });
    const auto restore = qScopeGuard([] { MobileLink::setReservationCheck(nullptr); });
    LogCapture log;
    FakeMobileApp phone;
    phone.send(quint16(mPort + 1),
        FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "VISAGE", photo }, { "GROSPLAN", testPhoto(Qt::green) } }));
    QTRY_VERIFY_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")), 60000);
    QVERIFY(server->waitForStored(60000));
    QVERIFY(!storedSetOf(QStringLiteral("Tablet"), QStringLiteral("VISAGE")));
    QVERIFY2(log.contains(QStringLiteral("VISAGE refused, no memory to decode its QSize(%1, %2)")
                              .arg(size.width())
                              .arg(size.height())),
        qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY(!log.contains(QStringLiteral("no picture")));
    QVERIFY(log.contains(QStringLiteral("1 of 2 photos stored")));
}

// A transfer whose buffer cannot be reserved (the system has no room for
// what its header states) is refused, with its line, and the program goes
// on: the next phone's set is stored.
void tst_MobileApp::reservationRefusedKeepsTheProgram_data()
{
    QTest::addColumn<bool>("wholeTransfer");
    QTest::newRow("a header alone, stating the largest sizes") << false;
    QTest::newRow("a whole transfer") << true;
}

void tst_MobileApp::reservationRefusedKeepsTheProgram()
{
    QFETCH(bool, wholeTransfer);
    const quint16 port = quint16(mPort + 1);
    // The system gives no block of a megabyte or more.
    MobileLink::setReservationCheck([](qint64 bytes) { return bytes < 1024 * 1024; });
    const auto restore = qScopeGuard([] { MobileLink::setReservationCheck(nullptr); });
    LogCapture log;
    QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
    QByteArray photo = testPhoto(Qt::red);
    photo.append(QByteArray(4 * 1024 * 1024 - photo.size(), '\0'));
    QList<QSharedPointer<FakeMobileApp>> hostile;
    for (int i = 0; i < 2 * MobileLink::MaxTransfersAtOnce; ++i) {
        hostile << QSharedPointer<FakeMobileApp>::create();
        if (wholeTransfer)
            hostile.last()->send(port, FakeMobileApp::transfer(QStringLiteral("Big%1").arg(i), { { "VISAGE", photo } }));
        else
            hostile.last()->send(port,
                "OrvelTaneSendData;Big;VISAGE;" + QByteArray::number(MobileLink::MaxTransferBytes - 1024) + ";;;",
                false);
    }
    for (const auto& app : hostile)
        QTRY_VERIFY_WITH_TIMEOUT(app->wasClosedByPeer(), 30000);
    QVERIFY2(log.contains(QStringLiteral("could not be reserved")), qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY(setFolders().isEmpty());
    QCOMPARE(received.size(), 0);

    FakeMobileApp phone;
    phone.send(port, FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } }));
    QTRY_VERIFY_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")), 30000);
}

// The phone's connection ends once its set is in the library (or refused),
// never while it is being written: a phone that sees its connection end
// knows the set is there.
void tst_MobileApp::phoneClosedOnceItsSetIsInTheLibrary_data()
{
    QTest::addColumn<bool>("libraryFull");
    // Whether every place is held when it comes: it sends all and closes its
    // side while it waits for one.
    QTest::addColumn<bool>("waits");
    QTest::newRow("stored") << false << false;
    QTest::newRow("stored, sent whole while it waited") << false << true;
    QTest::newRow("refused, the library full") << true << false;
}

void tst_MobileApp::phoneClosedOnceItsSetIsInTheLibrary()
{
    QFETCH(bool, libraryFull);
    QFETCH(bool, waits);
    QList<QSharedPointer<FakeMobileApp>> holders;
    for (int i = 0; waits && i < MobileLink::MaxTransfersAtOnce; ++i) {
        holders << QSharedPointer<FakeMobileApp>::create();
        holders.last()->send(quint16(mPort + 1), QByteArray(), false);
        QTRY_COMPARE(server->transfersInProgress(), i + 1);
    }
    MobileLink::LibraryLimits limits;
    limits.minFreeBytes = 0;
    limits.maxSets = libraryFull ? 0 : 50;
    server->setLibraryLimits(limits);
    // The store stops at its first step until the test lets it go on.
    QSemaphore reached;
    QSemaphore goOn;
    MobileLink::setStoreProbe([&](MobileLink::StoreStep step) {
        if (step != MobileLink::StoreStep::FolderMade)
            return;
        reached.release();
        goOn.acquire();
    });
    const auto restore = qScopeGuard([&] {
        goOn.release(100);
        server->waitForStored(60000);
        MobileLink::setStoreProbe(nullptr);
    });
    QSignalSpy stored(server.data(), &MobileAppServer::setStored);
    FakeMobileApp phone;
    phone.send(quint16(mPort + 1), FakeMobileApp::transfer(QStringLiteral("Tablet"), fourViews(testPhoto(Qt::green))));
    QTRY_VERIFY(phone.isFinished());
    if (waits)
        QCOMPARE(server->connectionsWaiting(), 1);
    if (!libraryFull) {
        QTRY_COMPARE_WITH_TIMEOUT(reached.available(), 1, 30000);
        QTest::qWait(300);
        QVERIFY(!phone.wasClosedByPeer());
        goOn.release();
        QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, 30000);
        QVERIFY(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("ECARTEUR2")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(phone.wasClosedByPeer(), 30000);
    QCOMPARE(setFolders().size(), libraryFull ? 0 : 1);
}

// A phone that sends its whole set and closes while it waits for a place
// is read at once when a slow holder gives the place up: its set is stored,
// and it never gives the place up for sending nothing more.
void tst_MobileApp::waiterThatSentAllTakesAPlace_data()
{
    QTest::addColumn<int>("photoBytes");
    QTest::newRow("a set within what a waiter holds") << 0;
    QTest::newRow("a set beyond what a waiter holds") << 200 * 1024;
}

void tst_MobileApp::waiterThatSentAllTakesAPlace()
{
    QFETCH(int, photoBytes);
    const MobileLink::TransferLimits limits = useGracePeriod(4000);
    const quint16 port = quint16(mPort + 1);
    // One holder from each of four addresses: none beyond its share, so the
    // phone waits until their grace period is over.
    Crowd crowd(port, MobileLink::MaxTransfersAtOnce, 1);
    QVERIFY(crowd.open(*server));
    LogCapture log;
    // A phone's JPEG, its tail padded up to the size: still one picture.
    QByteArray photo = testPhoto(Qt::green);
    photo.append(QByteArray(qMax(0, photoBytes - photo.size()), '\0'));
    const QByteArray set = FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", photo } });
    FakeMobileApp phone;
    phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
    phone.send(port, set);
    QTRY_COMPARE(server->connectionsWaiting(), 1);
    QTRY_COMPARE(phone.bytesWritten(), qint64(set.size()));
    QCOMPARE(server->connectionsWaiting(), 1);
    // Generous: the holders' grace period, and the machine's load.
    QTRY_VERIFY2_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")),
        qPrintable(log.messages().join(QLatin1Char('\n'))), limits.graceMs + 10000);
    QVERIFY2(log.contains(QStringLiteral("gives its place to 127.0.0.2")), qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY2(!log.contains(QStringLiteral("from 127.0.0.2 gives its place")), qPrintable(log.messages().join(QLatin1Char('\n'))));
}

// Sets a phone sent whole while it waits for a place are received sets:
// slow connections from new addresses that come meanwhile never take their
// waiting slots, and every one of them is stored once places turn over.
void tst_MobileApp::wholeSetsKeepTheirWaitingSlots_data()
{
    QTest::addColumn<int>("photoBytes");
    QTest::newRow("sets within what a waiter holds") << 0;
    QTest::newRow("sets beyond what a waiter holds") << 200 * 1024;
}

void tst_MobileApp::wholeSetsKeepTheirWaitingSlots()
{
    QFETCH(int, photoBytes);
    const MobileLink::TransferLimits limits = useGracePeriod(3000);
    const quint16 port = quint16(mPort + 1);
    // Four slow holders, one per address, take the places.
    Crowd holders(port, MobileLink::MaxTransfersAtOnce, 1);
    QVERIFY(holders.open(*server));
    LogCapture log;
    QByteArray photo = testPhoto(Qt::green);
    photo.append(QByteArray(qMax(0, photoBytes - photo.size()), '\0'));
    const QStringList clients { "TabletA", "TabletB", "TabletC" };
    QList<QSharedPointer<FakeMobileApp>> phone;
    for (const QString& client : clients) {
        phone << QSharedPointer<FakeMobileApp>::create();
        phone.last()->setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
        phone.last()->send(port, FakeMobileApp::transfer(client, { { "GROSPLAN", photo } }));
        QTest::qWait(300);
    }
    QTest::qWait(1000);
    // Four slow senders from new addresses.
    QList<QSharedPointer<FakeMobileApp>> newcomers;
    const QByteArray big = "OrvelTaneSendData;Phone;VISAGE;8000000;;;" + QByteArray(8000000, 'n');
    for (int i = 0; i < 4; ++i) {
        newcomers << QSharedPointer<FakeMobileApp>::create();
        newcomers.last()->setLocalAddress(QHostAddress(QStringLiteral("127.0.0.%1").arg(100 + i)));
        newcomers.last()->sendPaced(port, big, 922, 100);
    }
    // Generous: the holders' grace period, then three sets stored in turn.
    for (const QString& client : clients)
        QTRY_VERIFY2_WITH_TIMEOUT(storedSetOf(client, QStringLiteral("GROSPLAN")),
            qPrintable(client + QLatin1Char('\n') + log.messages().join(QLatin1Char('\n'))), limits.graceMs + 20000);
    QVERIFY2(!log.contains(QStringLiteral("from 127.0.0.2 closed")), qPrintable(log.messages().join(QLatin1Char('\n'))));
}

// A phone that connects while every place and every waiting slot is taken,
// and sends its whole set at once: the system holds its bytes until a slot
// frees, so they are all there when its connection is taken. What came
// before this side read it is what the phone sent from its first instant:
// it shows a phone's pace, takes a place from a slow holder and is stored
// on its first try.
void tst_MobileApp::setSentBehindFullSlotsStoredOnItsFirstTry_data()
{
    QTest::addColumn<int>("photoBytes");
    QTest::newRow("a set within what a waiter holds") << 0;
    QTest::newRow("a set beyond what a waiter holds") << 200 * 1024;
}

void tst_MobileApp::setSentBehindFullSlotsStoredOnItsFirstTry()
{
    QFETCH(int, photoBytes);
    const quint16 port = quint16(mPort + 1);
    // Four devices at 9 KiB/s hold every place and every waiting slot.
    Crowd crowd(port, MobileLink::MaxTransfersAtOnce,
        (MobileLink::MaxTransfersAtOnce + MobileLink::MaxWaiting) / MobileLink::MaxTransfersAtOnce);
    QVERIFY(crowd.open(*server));
    LogCapture log;
    QByteArray photo = testPhoto(Qt::green);
    photo.append(QByteArray(qMax(0, photoBytes - photo.size()), '\0'));
    const QByteArray set = FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", photo } });
    QElapsedTimer clock;
    clock.start();
    FakeMobileApp phone;
    phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
    phone.send(port, set);
    // Generous: the crowd's waiters are judged slow within a few of their
    // windows, the phone's slot and place follow at once.
    QTRY_VERIFY2_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")),
        qPrintable(log.messages().filter(QStringLiteral("127.0.0.2")).join(QLatin1Char('\n'))), 30000);
    qDebug() << "phone's set stored after" << clock.elapsed() << "ms";
    QVERIFY2(!log.contains(QStringLiteral("from 127.0.0.2 closed")),
        qPrintable(log.messages().filter(QStringLiteral("127.0.0.2")).join(QLatin1Char('\n'))));
    QVERIFY2(!log.contains(QStringLiteral("from 127.0.0.2 gives its place")),
        qPrintable(log.messages().filter(QStringLiteral("127.0.0.2")).join(QLatin1Char('\n'))));
}

// Devices that hold every place for as long as they may, none of them below
// a phone's pace in its last second: four at 88 KiB/s whose sets, as their
// headers state them, cannot be in before the deadline; four that keep a
// phone's pace for two seconds, then send 80 KiB at once every 4.5 s; one
// address holding every place at a phone's pace; or places held at a
// phone's pace and 64 connections that filled their waiting buffer once and
// then went silent. A phone's set is stored within a minute, on its first
// or second try, and its wait is told once.
void tst_MobileApp::devicesHoldingEveryPlaceLetAPhoneIn_data()
{
    QTest::addColumn<QString>("devices");
    QTest::newRow("four at 88 KiB/s stating 66 MB") << "declared";
    QTest::newRow("four at 80 KiB/s past a stated 600 KB") << "past";
    QTest::newRow("four bursting 80 KiB every 4.5 s") << "bursts";
    QTest::newRow("one address at a phone's pace") << "one address";
    QTest::newRow("64 waiting buffers filled once") << "filled once";
}

void tst_MobileApp::devicesHoldingEveryPlaceLetAPhoneIn()
{
    QFETCH(QString, devices);
    const quint16 port = quint16(mPort + 1);
    // Shorter than the program's, so that the silent ones go within the test.
    server->setIdleTimeout(3000);
    LogCapture log;
    QList<QSharedPointer<FakeMobileApp>> apps;
    QList<QSharedPointer<BurstingDevice>> bursting;
    const auto addressOf
        = [](int i) { return QHostAddress(QHostAddress(QStringLiteral("127.0.0.10")).toIPv4Address() + quint32(i)); };
    for (int i = 0; i < MobileLink::MaxTransfersAtOnce; ++i) {
        if (devices == QLatin1String("bursts")) {
            bursting << QSharedPointer<BurstingDevice>::create(port, addressOf(i), 2200, 80 * 1024, 4500);
        } else {
            apps << QSharedPointer<FakeMobileApp>::create();
            apps.last()->setLocalAddress(devices == QLatin1String("one address") ? addressOf(0) : addressOf(i));
            if (devices == QLatin1String("declared")) {
                // 66 MB stated; far fewer bytes than that sent within the test.
                static const QByteArray stated
                    = "OrvelTaneSendData;Device;VISAGE;66000000;;;" + QByteArray(8000000, 'd');
                apps.last()->sendPaced(port, stated, 88 * 1024 / 10, 100);
            } else if (devices == QLatin1String("past")) {
                // 600 KB stated, then on and on above a phone's pace: its
                // stated end falls inside a chunk.
                static const QByteArray past
                    = "OrvelTaneSendData;Device;VISAGE;600000;;;" + QByteArray(8000000, 'd');
                apps.last()->sendPaced(port, past, 80 * 1024 / 10, 100);
            } else {
                // At a phone's pace for longer than the test (one address), or
                // for about sixteen seconds.
                const int bytes = devices == QLatin1String("one address") ? 32000000 : 4000000;
                const QByteArray set
                    = "OrvelTaneSendData;Device;VISAGE;" + QByteArray::number(bytes) + ";;;" + QByteArray(bytes, 'p');
                apps.last()->sendPaced(port, set, 256 * 1024 / 10, 100);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(server->transfersInProgress(), i + 1, 30000);
    }
    if (devices == QLatin1String("filled once")) {
        // Each fills its waiting buffer at a phone's pace, then goes silent.
        for (int i = 0; i < MobileLink::MaxWaiting; ++i)
            bursting << QSharedPointer<BurstingDevice>::create(port, addressOf(100 + i), 800, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionsWaiting(), MobileLink::MaxWaiting, 30000);
    }
    // Past their first seconds, where a phone's pace shows.
    QTest::qWait(3000);
    QElapsedTimer clock;
    clock.start();
    FakeMobileApp phone;
    int tries = 0;
    const QByteArray set = FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } });
    const auto sendSet = [&] {
        ++tries;
        phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
        phone.send(port, set);
    };
    sendSet();
    // As the app does, it tries again when the desktop closed it before its set was stored.
    QTimer retry;
    retry.setInterval(50);
    connect(&retry, &QTimer::timeout, [&] {
        if (phone.wasClosedByPeer() && !storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")))
            sendSet();
    });
    retry.start();
    QTRY_VERIFY2_WITH_TIMEOUT(storedSetOf(QStringLiteral("Tablet"), QStringLiteral("GROSPLAN")),
        qPrintable(QStringLiteral("%1 tries\n").arg(tries) + log.messages().mid(0, 40).join(QLatin1Char('\n'))), 60000);
    qDebug() << "phone's set stored after" << clock.elapsed() << "ms," << tries << "tries";
    QVERIFY2(tries <= 2, qPrintable(QStringLiteral("%1 tries").arg(tries)));
    QVERIFY2(log.count(QStringLiteral("Mobile connection from 127.0.0.2 waits for a place")) <= tries,
        qPrintable(log.messages().join(QLatin1Char('\n'))));
    if (devices == QLatin1String("past")) {
        // The phone's first try; each device refused once it went past what
        // it stated, in one line.
        QCOMPARE(tries, 1);
        for (int i = 0; i < MobileLink::MaxTransfersAtOnce; ++i) {
            const QString from = QStringLiteral("Mobile transfer from %1 ").arg(addressOf(i).toString());
            QTRY_COMPARE_WITH_TIMEOUT(log.count(from), 1, 30000);
            QVERIFY2(log.count(from + QStringLiteral("refused, ")) == 1
                    && log.messages().filter(from).first().contains(QStringLiteral("past the 600041 bytes")),
                qPrintable(log.messages().filter(from).join(QLatin1Char('\n'))));
            // Its connection ended long before its 8 MB were sent.
            QTRY_VERIFY_WITH_TIMEOUT(apps.at(i)->isFinished(), 10000);
        }
    }
}

// Eight peers each sending the largest transfer taken, from threads of their
// own at a fast network's pace, to the link as the program serves it, on a
// thread of its own: the window's thread is never held while the bytes come,
// are cut into views and stored, and the discovery is answered meanwhile.
void tst_MobileApp::largestTransfersKeepTheWindowAnswering()
{
    const int senders = 8;
    const QByteArray jpeg = testPhoto(Qt::red);
    const qint64 viewBytes = MobileLink::MaxTransferBytes - 1024 * 1024;
    QByteArray photo = jpeg;
    photo.append(QByteArray(int(viewBytes) - jpeg.size(), '\0'));
    // One photo for all senders, read only while they run; each sends it
    // under a name of its own.
    QVERIFY(photo.size() + 1024 <= MobileLink::MaxTransferBytes);
    // The ports go to the link served on its own thread.
    server.reset();
    MobileLinkThread link;
    QVERIFY(link.hasOwnThread());
    link.start(QStringLiteral("Cabinet"));
    QVERIFY(link.call([&link] { return link.server()->isTcpListening(); }));
    int stored = 0;
    connect(link.server(), &MobileAppServer::setStored, this, [&stored] { ++stored; });
    GuiStallWatch gui;
    // A phone looking for the desktop meanwhile, from a thread of its own.
    std::atomic<bool> transfersOver { false };
    std::atomic<qint64> slowestDiscoveryMs { 0 };
    std::atomic<int> discoveries { 0 };
    std::atomic<int> unanswered { 0 };
    const quint16 discoveryPort = mPort;
    std::thread looking([&] {
        QUdpSocket socket;
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        while (!transfersOver) {
            QElapsedTimer answer;
            answer.start();
            socket.writeDatagram("SearchOrvelTaneServer", QHostAddress(QHostAddress::LocalHost), discoveryPort);
            QByteArray reply;
            if (socket.waitForReadyRead(10000)) {
                reply.resize(int(socket.pendingDatagramSize()));
                socket.readDatagram(reply.data(), reply.size());
            }
            if (reply != QByteArray("OrvelTaneServer;Cabinet"))
                ++unanswered;
            slowestDiscoveryMs = std::max(slowestDiscoveryMs.load(), answer.elapsed());
            ++discoveries;
            QThread::msleep(100);
        }
    });
    const auto stopLooking = qScopeGuard([&] {
        transfersOver = true;
        looking.join();
    });
    QAtomicInt sent;
    std::vector<std::thread> threads;
    const quint16 port = quint16(mPort + 1);
    for (int i = 0; i < senders; ++i) {
        threads.emplace_back([&photo, &sent, port, i] {
            QTcpSocket socket;
            socket.bind(QHostAddress(QHostAddress(QStringLiteral("127.0.0.20")).toIPv4Address() + quint32(i)));
            socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
            if (!socket.waitForConnected(60000))
                return;
            const QByteArray header = "OrvelTaneSendData;Big" + QByteArray::number(i) + ";VISAGE;"
                + QByteArray::number(photo.size()) + ";;;";
            socket.write(header);
            // At most what a fast network gives one phone, so that the
            // senders on this machine do not take the window's processor.
            const qint64 bytesPerSecond = 32 * 1024 * 1024;
            const qint64 chunk = 1024 * 1024;
            QElapsedTimer clock;
            clock.start();
            for (qint64 at = 0; at < photo.size(); at += chunk) {
                socket.write(photo.constData() + at, qMin(chunk, qint64(photo.size()) - at));
                while (socket.bytesToWrite() > 0)
                    if (!socket.waitForBytesWritten(120000))
                        return;
                const qint64 dueMs = (at + chunk) * 1000 / bytesPerSecond;
                if (clock.elapsed() < dueMs)
                    QThread::msleep(quint64(dueMs - clock.elapsed()));
            }
            ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
            sent.fetchAndAddOrdered(1);
            socket.waitForDisconnected(300000);
        });
    }
    // Generous: eight times 63 MiB on a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(stored, senders, 240000);
    for (std::thread& thread : threads)
        thread.join();
    transfersOver = true;
    QCOMPARE(sent.loadAcquire(), senders);
    QCOMPARE(setFolders().size(), senders);
    qDebug() << "longest GUI stall with" << senders << "largest transfers:" << gui.longest() << "ms ("
             << gui.measured() << "ms measured); slowest of" << discoveries.load() << "discoveries:"
             << slowestDiscoveryMs.load() << "ms";
    QVERIFY2(gui.longest() < GuiStallWatch::BoundMs / 2,
        qPrintable(QStringLiteral("GUI thread stopped for %1 ms").arg(gui.longest())));
    QVERIFY(discoveries.load() > 0);
    QCOMPARE(unanswered.load(), 0);
    // A hang shows as a discovery left for seconds; the figure is printed above.
    QVERIFY2(slowestDiscoveryMs.load() < 5000,
        qPrintable(QStringLiteral("discovery answered after %1 ms").arg(slowestDiscoveryMs.load())));
}

// A link whose thread the system does not give is served on the thread that
// made it, and says so once: the discovery is answered and a set is stored.
void tst_MobileApp::linkWithoutAThreadOfItsOwn()
{
    server.reset();
    LogCapture log;
    MobileLinkThread::setThreadStartCheck([] { return false; });
    const auto restore = qScopeGuard([] { MobileLinkThread::setThreadStartCheck(nullptr); });
    MobileLinkThread link;
    QVERIFY(!link.hasOwnThread());
    QCOMPARE(link.server()->thread(), QThread::currentThread());
    link.start(QStringLiteral("Cabinet"));
    QCOMPARE(log.count(QStringLiteral("Mobile link : no thread of its own, the link is served on the window's thread")), 1);
    QSignalSpy stored(link.server(), &MobileAppServer::setStored);
    QCOMPARE(FakeMobileApp::discover(mPort), QByteArray("OrvelTaneServer;Cabinet"));
    FakeMobileApp phone;
    phone.send(quint16(mPort + 1), FakeMobileApp::transfer(QStringLiteral("Phone"), { { "VISAGE", testPhoto() } }));
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, 30000);
}

// Who counts as one device for the shares: an IPv4 address, the same address
// mapped in IPv6, and the IPv6 addresses of one /64 network.
void tst_MobileApp::devicesOfAddresses_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::newRow("one IPv4 address") << "127.0.0.2" << "127.0.0.2" << true;
    QTest::newRow("two IPv4 addresses") << "127.0.0.2" << "127.0.0.3" << false;
    QTest::newRow("IPv4 and the same mapped in IPv6") << "127.0.0.2" << "::ffff:127.0.0.2" << true;
    QTest::newRow("IPv4 and another mapped in IPv6") << "127.0.0.2" << "::ffff:127.0.0.3" << false;
    QTest::newRow("IPv6, one /64") << "2001:db8:1:2::10" << "2001:db8:1:2:abcd:ef01:2345:6789" << true;
    QTest::newRow("IPv6, two /64") << "2001:db8:1:2::10" << "2001:db8:1:3::10" << false;
    QTest::newRow("IPv6 link-local, one /64") << "fe80::1" << "fe80::2" << true;
    QTest::newRow("IPv6 loopback and IPv4 loopback") << "::1" << "127.0.0.1" << false;
}

void tst_MobileApp::devicesOfAddresses()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    const QString a = peerDeviceText(QHostAddress(first));
    const QString b = peerDeviceText(QHostAddress(second));
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QCOMPARE(a == b, same);
}

// A phone on a slow but real link gets its set through; a sender below the
// rate floor, or one still going at the whole-transfer deadline, is closed
// and nothing of it is stored.
void tst_MobileApp::pacedSenders_data()
{
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("photoBytes");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<bool>("stored");
    QTest::newRow("steady at 256 KiB/s") << 256 * 1024 << 768 * 1024 << 20000 << true;
    QTest::newRow("steady at 4 KiB/s") << 4 * 1024 << 64 * 1024 << 60000 << false;
    QTest::newRow("steady, past the deadline") << 256 * 1024 << 768 * 1024 << 1500 << false;
}

void tst_MobileApp::pacedSenders()
{
    QFETCH(int, bytesPerSecond);
    QFETCH(int, photoBytes);
    QFETCH(int, deadlineMs);
    QFETCH(bool, stored);
    // The program's rate floor, with a short grace and deadline.
    MobileLink::TransferLimits limits;
    limits.graceMs = 1000;
    limits.deadlineMs = deadlineMs;
    server->setTransferLimits(limits);
    // A phone's JPEG, its tail padded up to the size: still one picture.
    QByteArray photo = testPhoto(Qt::red, QSize(320, 240));
    photo.append(QByteArray(photoBytes - photo.size(), '\0'));
    QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
    FakeMobileApp app;
    app.sendPaced(quint16(mPort + 1), FakeMobileApp::transfer(QStringLiteral("Phone"), { { "VISAGE", photo } }),
        bytesPerSecond / 10, 100);
    if (stored) {
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 30000);
        QVERIFY(server->waitForStored(60000));
        QCOMPARE(setFolders().size(), 1);
        QVERIFY(QFile::exists(MobileDataDir() + setFolders().first() + QStringLiteral("/VISAGE.jpg")));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(app.wasClosedByPeer(), qMin(deadlineMs, limits.graceMs) + 5000);
        QTRY_COMPARE(server->transfersInProgress(), 0);
        QCOMPARE(received.size(), 0);
        QVERIFY(setFolders().isEmpty());
    }
}

// The sets waiting in the library are bounded in number, in bytes and by the
// disk's free space: beyond a bound a new set is refused with one log line and
// nothing of it is written; a set picked into a case frees its place.
void tst_MobileApp::libraryBounds_data()
{
    QTest::addColumn<int>("maxSets");
    // The byte bound in sets of one photo, and a half (0: the default).
    QTest::addColumn<int>("setsOfBytes");
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<int>("fit");
    // Whether the late set's photos are pictures: the count and the free space
    // are checked before any photo is decoded, so the refusal is the
    // library's whatever the photos hold.
    QTest::addColumn<bool>("latePictures");
    QTest::newRow("number of sets") << 3 << 0 << false << 3 << true;
    QTest::newRow("number of sets, photos not decoded") << 3 << 0 << false << 3 << false;
    QTest::newRow("bytes of the sets") << 50 << 2 << false << 2 << true;
    QTest::newRow("free space of the disk") << 50 << 0 << true << 0 << true;
    QTest::newRow("free space of the disk, photos not decoded") << 50 << 0 << true << 0 << false;
}

void tst_MobileApp::libraryBounds()
{
    QFETCH(int, maxSets);
    QFETCH(int, setsOfBytes);
    QFETCH(bool, diskFull);
    QFETCH(int, fit);
    QFETCH(bool, latePictures);
    const QByteArray photo = testPhoto(Qt::red, QSize(320, 240));
    const QByteArray latePhoto = latePictures ? photo : QByteArray("not a picture");
    // What one photo takes in the library: its JPEG as the server writes it.
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(QImage::fromData(photo).save(&buffer, "JPG"));
    MobileLink::LibraryLimits limits;
    limits.maxSets = maxSets;
    if (setsOfBytes > 0)
        limits.maxBytes = setsOfBytes * written.size() + written.size() / 2;
    limits.minFreeBytes = diskFull ? std::numeric_limits<qint64>::max() / 2 : 0;
    server->setLibraryLimits(limits);
    for (int i = 0; i < fit; ++i) {
        server->receiveViewsFromMobileClient(QStringLiteral("Phone%1").arg(i), { { QStringLiteral("VISAGE"), photo } });
        QVERIFY(server->waitForStored(60000));
    }
    QCOMPARE(setFolders().size(), fit);

    const QStringList before = filesUnderHome();
    LogCapture log;
    server->receiveViewsFromMobileClient(
        QStringLiteral("Late"), { { QStringLiteral("VISAGE"), latePhoto }, { QStringLiteral("GROSPLAN"), latePhoto } });
    QVERIFY(server->waitForStored(60000));
    QCOMPARE(filesUnderHome(), before);
    QCOMPARE(setFolders().size(), fit);
    QCOMPARE(log.messages().size(), 1);
    QVERIFY2(log.contains(QStringLiteral("Mobile set refused")), qPrintable(log.messages().join(QLatin1Char('\n'))));
    if (fit == 0)
        return;

    // The picker deletes the set it attaches to a case.
    QVERIFY(MobilePhotos::deleteSet(MobileDataDir() + setFolders().first()));
    server->receiveViewsFromMobileClient(QStringLiteral("Late"), { { QStringLiteral("VISAGE"), photo } });
    QVERIFY(server->waitForStored(60000));
    const QStringList after = setFolders();
    QCOMPARE(after.size(), fit);
    QCOMPARE(after.filter(QRegularExpression(QStringLiteral("^Late "))).size(), 1);
}

// The library's bounds after decoding are those of the library as it is
// then: a set the picker took meanwhile makes room for the one being decoded.
void tst_MobileApp::setDeletedDuringDecodingMakesRoom()
{
    const QByteArray heavy = blackPng(7071, 7071);
    const QList<View> views { { QStringLiteral("VISAGE"), heavy }, { QStringLiteral("GROSPLAN"), heavy } };
    QElapsedTimer clock;
    clock.start();
    server->receiveViewsFromMobileClient(QStringLiteral("Old"), views);
    QVERIFY(server->waitForStored(120000));
    const qint64 oneSetMs = clock.elapsed();
    QCOMPARE(setFolders().size(), 1);
    const QString old = MobileDataDir() + setFolders().first();
    qint64 oldBytes = 0;
    for (const QFileInfo& file : QDir(old).entryInfoList(QDir::Files))
        oldBytes += file.size();
    // Room for one such set, which the library holds already.
    MobileLink::LibraryLimits limits;
    limits.maxBytes = oldBytes;
    limits.minFreeBytes = 0;
    server->setLibraryLimits(limits);

    LogCapture log;
    server->receiveViewsFromMobileClient(QStringLiteral("New"), views);
    // The worker has read the library and decodes the first photos.
    QTest::qWait(int(oneSetMs / 4));
    QVERIFY(MobilePhotos::deleteSet(old));
    QVERIFY2(server->transfersInProgress() == 1, "the set was stored before the other was deleted");
    QVERIFY(server->waitForStored(120000));
    QVERIFY2(storedSetOf(QStringLiteral("New"), QStringLiteral("GROSPLAN")),
        qPrintable(log.messages().join(QLatin1Char('\n'))));
    QCOMPARE(setFolders().size(), 1);
    QVERIFY(!log.contains(QStringLiteral("refused")));
}

void tst_MobileApp::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent then x") << "../x";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("two periods") << "..";
    QTest::newRow("one period") << ".";
    QTest::newRow("empty") << "";
    // The store's work folders begin so: a set named so would be none.
    QTest::newRow("the store's work prefix") << ".kv-storing-Ab12Cd";
    QTest::newRow("the store's work prefix alone") << ".kv-storing-";
}

void tst_MobileApp::unsafeNames()
{
    QFETCH(QString, name);
    const QStringList before = filesUnderHome();
    const QList<View> views { { QStringLiteral("VISAGE"), testPhoto(Qt::red) } };
    // As the client's name: nothing stored at all.
    server->receiveViewsFromMobileClient(name, views);
    QVERIFY(server->waitForStored(60000));
    QCOMPARE(filesUnderHome(), before);
    QVERIFY(!QDir(MobileDataDir()).exists() || setFolders().isEmpty());
    // As a view's name: that view alone is left out.
    server->receiveViewsFromMobileClient(QStringLiteral("Phone"), { { name, testPhoto(Qt::red) }, views.first() });
    QVERIFY(server->waitForStored(60000));
    const QStringList folders = setFolders();
    QCOMPARE(folders.size(), 1);
    QCOMPARE(QDir(MobileDataDir() + folders.first()).entryList(QDir::Files), QStringList { "VISAGE.jpg" });
    QStringList after = filesUnderHome();
    after.removeOne(MobileDataDir() + folders.first() + QStringLiteral("/VISAGE.jpg"));
    QCOMPARE(after, before);
}

void tst_MobileApp::endToEnd()
{
    QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
    const QList<QPair<QString, QByteArray>> views { { "VISAGE", testPhoto(Qt::red) },
        { "GROSPLAN", testPhoto(Qt::green) }, { "ECARTEUR", testPhoto(Qt::blue) },
        { "ECARTEUR2", testPhoto(Qt::yellow, QSize(30, 90)) } };
    const QDateTime before = QDateTime::currentDateTime();
    FakeMobileApp app;
    app.send(quint16(mPort + 1), FakeMobileApp::transfer(QStringLiteral("Phone"), views));
    QTRY_COMPARE(received.size(), 1);
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(server->waitForStored(60000));
    QCOMPARE(received.first().at(0).toString(), QStringLiteral("Phone"));

    const QStringList folders = setFolders();
    QCOMPARE(folders.size(), 1);
    const QString stamp = folders.first().mid(6);
    QVERIFY(folders.first().startsWith(QStringLiteral("Phone ")));
    QVERIFY(stamp == before.toString(QStringLiteral("hh.mm-dd.MM.yyyy"))
        || stamp == after.toString(QStringLiteral("hh.mm-dd.MM.yyyy")));
    const QDir set(MobileDataDir() + folders.first());
    for (const auto& v : views) {
        QImageReader reader(set.filePath(v.first + QStringLiteral(".jpg")));
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(v.first));
        QCOMPARE(image.size(), QImage::fromData(v.second).size());
        // The photos are the program's own: the account's alone.
        // (Qt's permission bits: 0x0600 is 0600.)
        QCOMPARE(int(QFileInfo(set.filePath(v.first + QStringLiteral(".jpg"))).permissions() & 0x0777), 0x0600);
    }
    for (const QString& folder : { MobileDataDir(), set.path() })
        QCOMPARE(int(QFileInfo(folder).permissions() & 0x0777), 0x0700);
    // The client is gone once its transfer was handled.
    QTRY_COMPARE(server->findChildren<MobileAppClient*>().size(), 0);
}

void tst_MobileApp::oversizedPhotoRefused_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("100 Mpx") << 10000 << 10000;
    QTest::newRow("just over the cap") << 7072 << 7071;
    QTest::newRow("very wide") << 500000 << 101;
    // Few pixels, but a side the case editor does not take.
    QTest::newRow("wider than the editor takes") << PhonePhoto::MaxSide + 1 << 100;
    QTest::newRow("taller than the editor takes") << 100 << PhonePhoto::MaxSide + 1;
}

// Photos stating more pixels than the cap, or a longer side, are refused from
// their header alone.
void tst_MobileApp::oversizedPhotoRefused()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QVERIFY(qint64(width) * height > PhonePhoto::MaxPixels || qMax(width, height) > PhonePhoto::MaxSide);
    // A picture that decodes where it is small enough to make.
    const QByteArray stating = qint64(width) * height <= PhonePhoto::MaxPixels
        ? blackPng(quint32(width), quint32(height))
        : pngStating(quint32(width), quint32(height));
    LogCapture log;
    server->receiveViewsFromMobileClient(QStringLiteral("Phone"),
        { { QStringLiteral("VISAGE"), stating }, { QStringLiteral("GROSPLAN"), QByteArray("not a picture") },
            { QStringLiteral("ECARTEUR"), testPhoto(Qt::red) } });
    QVERIFY(server->waitForStored(60000));
    // One line for the set, with what was refused and why.
    QCOMPARE(log.count(QStringLiteral("Mobile set Phone ")), 1);
    QVERIFY(log.contains(QStringLiteral("1 of 3 photos stored")));
    QVERIFY(log.contains(QStringLiteral("VISAGE refused, stated size QSize(%1, %2)").arg(width).arg(height)));
    QVERIFY(log.contains(QStringLiteral("GROSPLAN refused, no picture")));
    const QStringList folders = setFolders();
    QCOMPARE(folders.size(), 1);
    QCOMPARE(QDir(MobileDataDir() + folders.first()).entryList(QDir::Files), QStringList { "ECARTEUR.jpg" });
}

// A photo within the pixel bounds whose JPEG is larger than the library
// keeps (pure noise): the case editor would refuse it, so it is not stored.
void tst_MobileApp::heavyPhotoRefused()
{
    QImage noise(6500, 5000, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
    QVERIFY(PhonePhoto::sizeAllowed(noise.size()));
    QByteArray heavy;
    QBuffer buffer(&heavy);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(noise.save(&buffer, "JPG"));
    noise = QImage();
    QVERIFY(heavy.size() > PhonePhoto::MaxStoredBytes);
    LogCapture log;
    server->receiveViewsFromMobileClient(QStringLiteral("Phone"),
        { { QStringLiteral("VISAGE"), heavy }, { QStringLiteral("ECARTEUR"), testPhoto(Qt::red) } });
    QVERIFY(server->waitForStored(120000));
    QVERIFY2(log.contains(QStringLiteral("VISAGE refused, ")) && log.contains(QStringLiteral("bytes as JPEG")),
        qPrintable(log.messages().join(QLatin1Char('\n'))));
    const QStringList folders = setFolders();
    QCOMPARE(folders.size(), 1);
    QCOMPARE(QDir(MobileDataDir() + folders.first()).entryList(QDir::Files), QStringList { "ECARTEUR.jpg" });
}

void tst_MobileApp::transferOverTheCap()
{
    LogCapture log;
    QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
    const qint64 size = MobileLink::MaxTransferBytes + 1024;
    QByteArray data = "OrvelTaneSendData;Phone;VISAGE;" + QByteArray::number(size) + ";;;";
    data.append(QByteArray(int(size), 'j'));
    FakeMobileApp app;
    app.send(quint16(mPort + 1), data);
    QTRY_VERIFY_WITH_TIMEOUT(app.isFinished(), 60000);
    QTRY_VERIFY(log.contains(QStringLiteral("Mobile transfer larger than")));
    QTest::qWait(100);
    QCOMPARE(received.size(), 0);
    QVERIFY(setFolders().isEmpty());
    QTRY_COMPARE(server->findChildren<MobileAppClient*>().size(), 0);
}

void tst_MobileApp::startTwiceThenStopWithClients()
{
    server->start();
    QCOMPARE(server->findChildren<QUdpSocket*>().size(), 1);
    QCOMPARE(server->findChildren<QTcpServer*>().size(), 1);
    QVERIFY(server->isUdpOpen() && server->isTcpListening());

    // One app goes away mid-transfer, another keeps its connection open.
    FakeMobileApp gone;
    gone.send(quint16(mPort + 1), "OrvelTaneSendData;Phone;VISAGE;100;;;abc", false);
    FakeMobileApp held;
    held.send(quint16(mPort + 1), "OrvelTaneSendData;Tab;VISAGE;100;;;abc", false);
    QTRY_COMPARE(server->findChildren<MobileAppClient*>().size(), 2);
    QTRY_VERIFY(gone.bytesWritten() > 0 && held.bytesWritten() > 0);
    gone.abort();
    QTest::qWait(100);
    QVERIFY(setFolders().isEmpty());

    LogCapture log;
    server->stop();
    QVERIFY(!server->isUdpOpen());
    QVERIFY(!server->isTcpListening());
    QVERIFY(log.contains(QStringLiteral("Udp socket closed")));
    QVERIFY(log.contains(QStringLiteral("TCP server closed")));
    QTest::qWait(50);
    server.reset();
    QTest::qWait(50);
    // Nothing listens on the two ports any more.
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::Any, mPort));
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::Any, quint16(mPort + 1)));
}

QTEST_GUILESS_MAIN(tst_MobileApp)
#include "tst_mobile_app.moc"
