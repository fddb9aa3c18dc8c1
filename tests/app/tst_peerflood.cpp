// A device of the network floods a port of the program with tiny datagrams or
// connections, as fast as it can: the log, written by the program's own
// handler with its size cap, keeps what it held before, and the flood takes a
// few lines a second.
#include "app/loghandler.h"
#include "core/config.h"
#include "core/logtext.h"
#include "core/peerlograte.h"
#include "devices/mobileappserver.h"
#include "devices/wifi_device.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/fakewificamera.h"
#include "tests/support/testhome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QTcpServer>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

// Each row floods this long. Thirty seconds per row, as a real flood would last,
// is too long for the suite: the old code wrote some tens of thousands of lines
// in this time, enough to replace a log of LogLimit bytes several times over.
constexpr int FloodMs = 5000;
// The lines one sender may cost each second of the flood and of the summary's
// wait, and the lines of the program around the flood.
int maxFloodLines()
{
    const PeerLogRate::Limits limits = PeerLogRate::limits();
    return limits.linesPerSender * ((FloodMs + 1500) / limits.intervalMs + 2) + 20;
}
constexpr qint64 LogLimit = 128 * 1024;
// Each closed connection holds a port of the machine for a minute: the
// connection floods stop there, far beyond the lines the flood may take.
constexpr int MaxConnections = 800;
// The flood comes from another device than the camera (127.0.0.1).
const char* const Flooder = "127.0.0.2";

// Connects from one address to another, sends payload and waits for the
// program to close the connection; then resets it rather than closing it
// where it can: fewer ports of the machine held for a minute after the flood.
// Whether the connection was made.
bool connectOnce(const sockaddr_in& from, const sockaddr_in& to, const QByteArray& payload)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A connection the queue has no room for is given up soon, not
    // retried for minutes.
    const timeval limit { 0, 200000 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    const bool made = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    if (made) {
        if (!payload.isEmpty())
            ::send(fd, payload.constData(), size_t(payload.size()), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char byte = 0;
        while (::recv(fd, &byte, 1, 0) > 0) { }
    }
    const linger reset { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    return made;
}

// Sends tiny datagrams, or opens and closes connections, to 127.0.0.1:port
// from Flooder until ms have passed; counts what was sent.
void flood(quint16 port, bool tcp, const QByteArray& payload, int ms, std::atomic_int* sent)
{
    sockaddr_in from {};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, Flooder, &from.sin_addr);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QElapsedTimer clock;
    clock.start();
    if (!tcp) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        while (clock.elapsed() < ms)
            if (::sendto(
                    fd, payload.constData(), size_t(payload.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to)
                >= 0)
                ++*sent;
        ::close(fd);
        return;
    }
    // Nothing to send; the program answers by closing.
    while (clock.elapsed() < ms && *sent < MaxConnections)
        if (connectOnce(from, to, QByteArray()))
            ++*sent;
}

// Sends what the process writes to its standard output to nowhere while it lives.
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        mSaved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(mSaved, STDOUT_FILENO);
        ::close(mSaved);
    }

private:
    int mSaved = -1;
};

// The sources of the flood from many devices: 127.0.0.10 to 127.0.0.29.
constexpr int FloodAddresses = 20;
QByteArray floodAddress(int i)
{
    return "127.0.0." + QByteArray::number(10 + i % FloodAddresses);
}

// Floods 127.0.0.1:port from all the flood addresses in turn until stop is
// set: datagrams in short bursts, or connections that send payload and wait
// for the program to close them. Counts what was sent.
void floodFromMany(
    quint16 port, bool tcp, const QByteArray& payload, const std::atomic_bool* stop, std::atomic_int* sent)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto from = [](int i) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, floodAddress(i).constData(), &address.sin_addr);
        return address;
    };
    if (!tcp) {
        std::vector<int> fds;
        for (int i = 0; i < FloodAddresses; ++i) {
            fds.push_back(::socket(AF_INET, SOCK_DGRAM, 0));
            const sockaddr_in source = from(i);
            ::bind(fds.back(), reinterpret_cast<const sockaddr*>(&source), sizeof source);
        }
        for (int i = 0; !*stop; ++i) {
            if (::sendto(fds[size_t(i % FloodAddresses)], payload.constData(), size_t(payload.size()), 0,
                    reinterpret_cast<sockaddr*>(&to), sizeof to)
                >= 0)
                ++*sent;
            // Bursts: the program's reading loops end now and then.
            if (i % 40 == 39)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const int fd : fds)
            ::close(fd);
        return;
    }
    for (int i = 0; !*stop; ++i)
        if (connectOnce(from(i), to, payload))
            ++*sent;
}

QStringList logLines()
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The lines of the program before a flood: far less than the log holds, all
// of them must stay.
void writeHistory()
{
    for (int i = 0; i < 20; ++i)
        qDebug().noquote() << QStringLiteral("Before the flood, line %1").arg(i);
}

// Which line of the history lines lack; empty when all are there.
QString historyGone(const QStringList& lines)
{
    for (int i = 0; i < 20; ++i)
        if (lines.filter(QRegularExpression(QStringLiteral(" - Before the flood, line %1$").arg(i))).size() != 1)
            return QStringLiteral("line %1 of the history is gone; the log holds %2 lines").arg(i).arg(lines.size());
    return QString();
}
} // namespace

class tst_PeerFlood : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestHome::setUp();
        setLogSizeLimit(LogLimit);
        qInstallMessageHandler(logMessageHandler);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(nullptr);
        setLogSizeLimit(DefaultLogSizeLimit);
    }

    void floodKeepsTheLog_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("summary"); // what the summary lines say
        QTest::newRow("phone discovery port, 1-byte datagrams")
            << QStringLiteral("mobile discovery") << false << QByteArray("x") << QStringLiteral("more datagrams");
        QTest::newRow("phone discovery port, search requests")
            << QStringLiteral("mobile discovery") << false << QByteArray("SearchOrvelTaneServer")
            << QStringLiteral("more datagrams");
        QTest::newRow("phone transfer port, empty connections")
            << QStringLiteral("mobile transfer") << true << QByteArray() << QStringLiteral("more connections");
        QTest::newRow("camera reply port, 1-byte datagrams")
            << QStringLiteral("camera reply") << false << QByteArray("x") << QStringLiteral("more datagrams");
        QTest::newRow("camera reply port, replies without $")
            << QStringLiteral("camera reply") << false << QByteArray("Hello Kelvorante;Cam9")
            << QStringLiteral("more datagrams");
        QTest::newRow("camera data port, connections during a read")
            << QStringLiteral("camera data") << true << QByteArray() << QStringLiteral("more connections");
    }

    void floodKeepsTheLog()
    {
        QFETCH(QString, port);
        QFETCH(bool, tcp);
        QFETCH(QByteArray, payload);
        QFETCH(QString, summary);
        QFile::remove(logFilePath());

        QScopedPointer<MobileAppServer> mobile;
        QScopedPointer<wifi_device> camera;
        quint16 target = 0;
        if (port.startsWith(QLatin1String("mobile"))) {
            const quint16 first = FakeMobileApp::useLoopbackPort();
            QVERIFY(first);
            mobile.reset(new MobileAppServer);
            mobile->start();
            QVERIFY(mobile->isUdpOpen() && mobile->isTcpListening());
            target = port == QLatin1String("mobile discovery") ? first : quint16(first + 1);
        } else {
            const FakeWifiCamera::Ports ports = FakeWifiCamera::useLoopbackSettings();
            camera.reset(new wifi_device(nullptr));
            QVERIFY(camera->isServerListening());
            camera->setCameraAddress(QHostAddress(QHostAddress::LocalHost));
            target = port == QLatin1String("camera reply") ? ports.reply : ports.data;
        }

        writeHistory();
        const int before = logLines().size();

        std::atomic_int sent { 0 };
        {
            const QuietStdout quiet;
            // Connections are slow to open on loopback: several at once.
            std::vector<std::thread> flooders;
            for (int t = 0; t < (tcp ? 16 : 1); ++t)
                flooders.emplace_back(flood, target, tcp, payload, FloodMs, &sent);
            if (port == QLatin1String("camera data")) {
                // The program waits for the camera's answer while the device connects.
                camera->setWaitLimits(FloodMs, 1000);
                QByteArray out;
                QVERIFY(!camera->getKVData(&out, WifiLink::MemoryListBytes));
            } else {
                QTest::qWait(FloodMs);
            }
            for (std::thread& flooder : flooders)
                flooder.join();
            // The summary of the last interval.
            QTest::qWait(1500);
        }
        // Far more than the lines the flood may take.
        QVERIFY2(sent > 2 * maxFloodLines(), qPrintable(QString::number(sent)));

        const QStringList lines = logLines();
        QVERIFY2(historyGone(lines).isEmpty(), qPrintable(historyGone(lines)));
        const int floodLines = lines.size() - before;
        QVERIFY2(floodLines <= maxFloodLines(),
            qPrintable(QStringLiteral("%1 lines for %2 sent").arg(floodLines).arg(int(sent))));
        // The flood was seen, and told.
        QVERIFY2(!lines.filter(summary + QStringLiteral(" from ") + QLatin1String(Flooder)).isEmpty(),
            qPrintable(lines.mid(before).join(QLatin1Char('\n'))));
    }

    // Every port flooded at once from many addresses, with the text that
    // weighs most in the log, for five minutes of the log budget's clock:
    // the lines from before the flood stay, and the flood takes no more
    // lines than the one budget of all peers allows in that time.
    void sustainedFloodOnEveryPort()
    {
        QFile::remove(logFilePath());
        setLogSizeLimit(DefaultLogSizeLimit);
        struct Restore {
            ~Restore()
            {
                PeerLogRate::setClock(nullptr);
                setLogSizeLimit(LogLimit);
            }
        } restore;
        // The budget's clock goes on by a step at each event it is asked
        // about: every interval of it sees a flood of events, however fast
        // the program reads them.
        constexpr qint64 StepMs = 10;
        std::atomic<qint64> budgetMs { 0 };
        PeerLogRate::setClock([&budgetMs] { return budgetMs.fetch_add(StepMs) + StepMs; });
        const PeerLogRate::Limits limits = PeerLogRate::limits();
        constexpr int FloodSeconds = 5 * 60;

        const quint16 mobilePort = FakeMobileApp::useLoopbackPort();
        QVERIFY(mobilePort);
        MobileAppServer mobile;
        mobile.start();
        QVERIFY(mobile.isUdpOpen() && mobile.isTcpListening());
        const FakeWifiCamera::Ports ports = FakeWifiCamera::useLoopbackSettings();
        wifi_device camera(nullptr);
        QVERIFY(camera.isServerListening());
        camera.setCameraAddress(QHostAddress(QHostAddress::LocalHost));

        writeHistory();
        const int before = logLines().size();

        // Bytes that the log escapes, and names of line breaks.
        const QByteArray nuls(2000, '\0');
        const QByteArray transfer
            = FakeMobileApp::transfer(QString(300, QLatin1Char('\n')), { { QStringLiteral("VISAGE"), "x" } });
        std::atomic_bool stop { false };
        std::atomic_int sent { 0 };
        {
            const QuietStdout quiet;
            std::vector<std::thread> flooders;
            flooders.emplace_back(floodFromMany, mobilePort, false, "SearchOrvelTaneServer" + nuls, &stop, &sent);
            flooders.emplace_back(floodFromMany, quint16(mobilePort + 1), true, transfer, &stop, &sent);
            flooders.emplace_back(floodFromMany, ports.reply, false, nuls, &stop, &sent);
            flooders.emplace_back(floodFromMany, ports.data, true, QByteArray(), &stop, &sent);
            // The program reads from the camera meanwhile, so its data port takes connections.
            camera.setWaitLimits(300, 300);
            while (budgetMs < FloodSeconds * 1000) {
                QByteArray out;
                camera.getKVData(&out, WifiLink::MemoryListBytes);
            }
            stop = true;
            for (std::thread& flooder : flooders)
                flooder.join();
            // The summaries of the last interval.
            budgetMs += limits.intervalMs;
            QTest::qWait(2 * limits.intervalMs);
        }
        const QStringList lines = logLines();
        QVERIFY2(historyGone(lines).isEmpty(), qPrintable(historyGone(lines)));
        // The program's own lines about its reads from the camera are not the flood's.
        const QRegularExpression own(QStringLiteral(" - getKVData (waiting|no KV connected)"));
        const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ - "));
        int floodLines = 0;
        for (const QString& line : lines.mid(before)) {
            if (line.contains(own))
                continue;
            ++floodLines;
            QVERIFY2(line.contains(stamped), qPrintable(logExcerpt(line, 300)));
        }
        // The flood goes on while the program's last read ends: the
        // budget's time is what its clock counted, five minutes at least.
        const qint64 floodMs = budgetMs;
        QVERIFY(floodMs >= FloodSeconds * 1000);
        const qint64 bound = limits.maxLinesPerInterval * (floodMs / limits.intervalMs + 2);
        QVERIFY2(floodLines <= bound,
            qPrintable(QStringLiteral("%1 lines for %2 sent in %3 s, at most %4")
                           .arg(floodLines)
                           .arg(int(sent))
                           .arg(floodMs / 1000)
                           .arg(bound)));
        QVERIFY2(sent > bound, qPrintable(QString::number(sent)));
        // The flood was seen on every port, and told.
        for (const char* seen : { "Read datagram", "Wrong datagram", "Mobile", "push refused from" })
            QVERIFY2(!lines.mid(before).filter(QString::fromLatin1(seen)).isEmpty(), seen);
        QVERIFY2(!lines.mid(before).filter(QStringLiteral("from other addresses")).isEmpty(),
            qPrintable(lines.mid(before, 50).join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(tst_PeerFlood)
#include "tst_peerflood.moc"
