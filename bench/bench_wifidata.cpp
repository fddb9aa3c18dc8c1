// Time for the Wi-Fi link to take one capture block (1,540,500 bytes) pushed
// by a camera on loopback, beside a bare QTcpSocket read of the same push in
// the same run. Prints the medians and their ratio.
#include "devices/wifi_device.h"
#include "tests/support/fakewificamera.h"
#include "tests/support/loopbackports.h"
#include "tests/support/testhome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// The bare read is checked against this size and getKVData is asked for exactly this many bytes,
// so both sides time the same amount.
constexpr int BlockBytes = 1540500;
constexpr int Runs = 21;

// Takes a copy, so the sort leaves the caller's list in run order. The list must not be empty;
// with 21 runs the result is element 10, the middle one.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The baseline: accept one connection and read it until the peer closes.
double bareRead(FakeWifiCamera& camera, QTcpServer& server, const QByteArray& block)
{
    QElapsedTimer clock;
    clock.start();
    camera.push(block);
    QEventLoop loop;
    QByteArray got;
    QTcpSocket* socket = nullptr;
    auto connection = QObject::connect(&server, &QTcpServer::newConnection, &loop, [&] {
        socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&] { got += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    });
    // Ends the wait after 10 s if the peer never connects or never closes. The timer is tied to
    // this loop, so one left over from a finished run cannot quit the loop of a later run.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // Picks up what is still buffered when the loop ends; the socket is null when no connection
    // came in.
    if (socket)
        got += socket->readAll();
    const double ms = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    // The socket is a child of the server and would otherwise stay until the server goes, one more
    // for each run.
    delete socket;
    // A short read is reported, but its time still counts in the median.
    if (got.size() != BlockBytes)
        std::fprintf(stderr, "bare read: %d bytes\n", int(got.size()));
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    TestHome::setUp();
    QCoreApplication app(argc, argv);
    const FakeWifiCamera::Ports ports = FakeWifiCamera::useLoopbackSettings();

    wifi_device link(nullptr);
    link.setCameraAddress(QHostAddress(QHostAddress::LocalHost));
    FakeWifiCamera camera(ports.command, ports.reply, ports.data);

    QTcpServer bare;
    // Port 0 lets the system choose a free port; serverPort() then gives it to the second camera.
    bare.listen(QHostAddress::LocalHost, 0);
    FakeWifiCamera bareCamera(freeLoopbackTcpUdpPort(), ports.reply, bare.serverPort());

    QByteArray block(BlockBytes, '\0');
    // The low byte of i * 31 runs through all 256 values before it repeats: byte 9 is 279 - 256 =
    // 23.
    for (int i = 0; i < BlockBytes; ++i)
        block[i] = char(i * 31);

    std::vector<double> viaLink;
    std::vector<double> viaSocket;
    // Both ways are timed in turn, so a slow moment of the machine weighs on both medians.
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        camera.push(block);
        QByteArray out;
        const bool ok = link.getKVData(&out, BlockBytes);
        viaLink.push_back(clock.nsecsElapsed() / 1e6);
        if (!ok)
            std::fprintf(stderr, "getKVData failed: %d bytes\n", int(out.size()));
        viaSocket.push_back(bareRead(bareCamera, bare, block));
    }
    const double link_ms = median(viaLink);
    const double bare_ms = median(viaSocket);
    std::printf("getKVData, 1540500-byte push, median of %d: %.2f ms\n", Runs, link_ms);
    std::printf("bare QTcpSocket read, same push, median of %d: %.2f ms\n", Runs, bare_ms);
    std::printf("ratio: %.2f (aim: within 1.5)\n", link_ms / bare_ms);
    return 0;
}
