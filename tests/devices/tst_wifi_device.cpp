/*
 * Tests the Wi-Fi link end to end on loopback: a fake camera answers UDP discovery, receives text
 * commands and pushes its answers over TCP to the device's data port, and a scripted prompter
 * stands in for the user. Each test gets a fresh local database, loopback ports, a device and a
 * camera from init(), and most then go through getListFiche(), which lists the memory, offers
 * slots and imports or erases the chosen ones. Results are judged from three sides: the signals
 * and boxes raised, the commands and slot states the camera recorded, and the rows left in the
 * database. The camera numbers slots from 0 while the chooser numbers them from 1, so setSlot(0)
 * is offered as slot 1.
 */
#include "devices/simcamera.h"
#include "devices/usb_clock.h"
#include "devices/usb_device.h"
#include "devices/usb_prompter.h"
#include "devices/wifi_device.h"
#include "store/sql_tools.h"
#include "tests/store/peoplefixture.h"
#include "tests/store/storefixture.h"
#include "tests/support/fakewificamera.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Answers the transfer's boxes and chooser as a test says.
class FakePrompter : public DevicePrompter
{
public:
    QList<Box> boxes;
    // The tests pair 1 with a list of ticked slots, 2 with every offered slot ticked, and 3 with
    // the erase mode.
    int chooserResult = 0;
    QVector<int> tick; // slots ticked when the chooser returns
    bool tickAllOffered = false;
    bool confirm = true;
    // One entry per opening of the chooser, in the order the slots were offered. An empty list
    // therefore proves that the chooser was never opened.
    QList<QVector<int>> offeredSlots;
    QStringList progress;

    // Records the box before answering, so a test can check its title and text even when the
    // answer is Cancel. Only OkCancel boxes depend on confirm; the rest get Ok, so a plain message
    // never blocks a transfer.
    Answer ask(const Box& box) override
    {
        boxes << box;
        if (box.buttons == Buttons::OkCancel)
            return confirm ? Answer::Ok : Answer::Cancel;
        return Answer::Ok;
    }
    // Notes the slot numbers offered, then returns the scripted result. With tickAllOffered the
    // ticks are exactly what was offered; otherwise tick is returned unchanged, even if it names a
    // slot that was not offered.
    CameraMemory::ChooserAnswer chooseMemory(const CameraMemory::ChooserRequest& request) override
    {
        QVector<int> offered;
        for (const auto& e : request.entries)
            offered << e.slot;
        offeredSlots << offered;
        return { chooserResult, tickAllOffered ? offered : tick };
    }
    void progressOpen(const QString& title) override { progress << title; }
    // Joins format and value into one entry, such as "Suppression fiche 1 / 3 @33", so that
    // eraseMode() can compare the whole sequence of title, steps and close as a single list.
    void progressSet(const QString& format, int value) override
    {
        progress << format + QStringLiteral(" @") + QString::number(value);
    }
    void progressClose() override { progress << "close"; }
};

using namespace PeopleFixture;

constexpr uint Anne = 1;
// Same shape as the text deviceDiscoverResponse reports: address, then camera name, then the rest,
// split by semicolons. The commands sent to the camera carry only the middle field, Cam1$SN.
const QString Device = QStringLiteral("127.0.0.1;Cam1$SN;x");

} // namespace

// The Wi-Fi link against a camera played on loopback: discovery, the read of
// one push, and the memory transfer into a real database.
class tst_WifiDevice : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests in declaration order, apart from these three:
    // initTestCase() runs once, init() and cleanup() around each test and each data row. A slot
    // named after a test with _data appended supplies its rows.
    void initTestCase();
    void init();
    void cleanup();

    void discovery_data();
    void discovery();
    void twentyFirstCameraIgnored();
    void pushServerBusyIsReported();
    void getKVData_data();
    void getKVData();
    void staleAnswerDropped_data();
    void staleAnswerDropped();
    void pushFromOtherAddressRefused();
    void keepConnectingPeerDoesNotHoldTheCommand();

    void downloadTwoSlots();
    void sameBytesAsTheUsbImport();
    void failedStoreKeepsCapture();
    void corruptBlockIsAFailedTurn();
    void answerOfAnotherSlotRefused();
    void transferRefusals_data();
    void transferRefusals();
    void eraseMode();
    void prosthesisModeReadsNothing();

private:
    void sendReply(const QByteArray& datagram, const QString& from);
    FakeWifiCamera* camera() { return mCamera.data(); }

    quint16 mCommandPort = 0;
    quint16 mReplyPort = 0;
    quint16 mDataPort = 0;
    // Declared before mDevice because the device is given the raw pointer: members are destroyed
    // in reverse order, so the device goes before the database object it was built on.
    QScopedPointer<SQL_tools> sql;
    QScopedPointer<wifi_device> mDevice;
    QScopedPointer<FakeWifiCamera> mCamera;
    // Filled once in initTestCase() and shared by the tests, so it must stay unchanged. A test
    // that needs altered pictures edits a copy, as corruptBlockIsAFailedTurn() does.
    synth::Capture mCapture;
    QByteArray mBlock; // Dupont, 2024-03-01 09:30
    QByteArray mBlockDurand; // Durand, 2024-03-01 09:20
};

// Starts the database server and builds the two capture blocks once for the whole run. The blocks
// share pictures and calibration and differ only in name, tooth and time, which is what lets a
// test tell one capture from the other.
void tst_WifiDevice::initTestCase()
{
    QVERIFY(TestDbServer::start());
    mCapture = synth::makeToothCapture();
    mBlock = FakeWifiCamera::caseBlock(mCapture.photo_dent, mCapture.carte_dent, mCapture.matrice_calibration, true,
        QStringLiteral("Dupont"), QStringLiteral("21"), QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC));
    mBlockDurand = FakeWifiCamera::caseBlock(mCapture.photo_dent, mCapture.carte_dent, mCapture.matrice_calibration,
        true, QStringLiteral("Durand"), QStringLiteral("11"), QDateTime(QDate(2024, 3, 1), QTime(9, 20), Qt::UTC));
}

// Order matters here: the loopback settings come first because the device is already listening
// when its constructor returns, and the camera comes last because it is given the three ports. A
// failed check in init() makes Qt Test skip the test body.
void tst_WifiDevice::init()
{
    QVERIFY(freshLocal(sql));
    const FakeWifiCamera::Ports ports = FakeWifiCamera::useLoopbackSettings();
    mCommandPort = ports.command;
    mReplyPort = ports.reply;
    mDataPort = ports.data;
    QVERIFY(mCommandPort && mReplyPort && mDataPort);
    mDevice.reset(new wifi_device(sql.data()));
    QVERIFY(mDevice->isServerListening());
    // Short limits, in milliseconds, keep the tests with a missing or held-open answer quick.
    // getKVData() relies on this value: its 1400 ms threshold sits just under it.
    mDevice->setWaitLimits(1500, 1500);
    mCamera.reset(new FakeWifiCamera(mCommandPort, mReplyPort, mDataPort));
    QVERIFY(mCamera->isListening());
}

// Frees the data port before the next init() builds a device, and drops the device while the
// database object it points to still exists.
void tst_WifiDevice::cleanup()
{
    mCamera.reset();
    mDevice.reset();
}

void tst_WifiDevice::sendReply(const QByteArray& datagram, const QString& from)
{
    QUdpSocket socket;
    QVERIFY(socket.bind(QHostAddress(from), 0));
    QCOMPARE(
        socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), mReplyPort), qint64(datagram.size()));
}

void tst_WifiDevice::discovery_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<QStringList>("senders");
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("camera answers the request")
        << QList<QByteArray> {} << QStringList {} << QStringList { "127.0.0.1;Cam1$SN;x" };
    QTest::newRow("no prefix skipped") << QList<QByteArray> { "garbage", "Hello Kelvorante;Cam2$B;y" }
                                       << QStringList { "127.0.0.2", "127.0.0.3" }
                                       << QStringList { "127.0.0.1;Cam1$SN;x", "127.0.0.3;Cam2$B;y" };
    QTest::newRow("no dollar not reported") << QList<QByteArray> { "Hello Kelvorante;Cam2;y" }
                                            << QStringList { "127.0.0.2" } << QStringList { "127.0.0.1;Cam1$SN;x" };
    QTest::newRow("duplicate address one signal")
        << QList<QByteArray> { "Hello Kelvorante;Cam2$B", "Hello Kelvorante;Other$C" }
        << QStringList { "127.0.0.1", "127.0.0.1" } << QStringList { "127.0.0.1;Cam1$SN;x" };
}

void tst_WifiDevice::discovery()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(QStringList, senders);
    QFETCH(QStringList, reported);
    QSignalSpy spy(mDevice.data(), &wifi_device::deviceDiscoverResponse);
    mDevice->startScanDevices();
    // The camera's own reply must be in first, or its place in the list compared below would
    // depend on timing.
    QTRY_COMPARE(spy.size(), 1);
    for (int i = 0; i < datagrams.size(); ++i)
        sendReply(datagrams.at(i), senders.at(i));
    // Replies are read in the order they came: once a last camera is
    // reported, every datagram before it has been handled.
    const QString last = QStringLiteral("127.0.0.9;Last$L");
    sendReply("Hello Kelvorante;Last$L", QStringLiteral("127.0.0.9"));
    const auto got = [&spy] {
        QStringList texts;
        for (const auto& args : spy)
            texts << args.at(0).toString();
        return texts;
    };
    QTRY_COMPARE(got(), reported + QStringList { last });
    QCOMPARE(camera()->commands(), QStringList { "Kelvorante Identification" });
    // The list holds two entries per camera, and the marker camera counts as one more: with two
    // cameras reported, 2 * (2 + 1) = 6.
    QCOMPARE(mDevice->foundDevices.size(), 2 * (reported.size() + 1));

    // A new scan forgets them: the camera is reported again.
    mDevice->startScanDevices();
    // The count is the reported cameras, the marker, and the camera once more after the second
    // scan.
    QTRY_COMPARE(spy.size(), reported.size() + 2);
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("127.0.0.1;Cam1$SN;x"));
}

// Checks the cap of twenty cameras. Addresses .2 to .23 make 22 replies, so .21 is the twentieth
// and last accepted, and .22 and .23 are ignored. No scan is started, so the fake camera adds no
// answer of its own to the count.
void tst_WifiDevice::twentyFirstCameraIgnored()
{
    QSignalSpy spy(mDevice.data(), &wifi_device::deviceDiscoverResponse);
    for (int i = 2; i <= 23; ++i) {
        sendReply("Hello Kelvorante;Cam" + QByteArray::number(i) + "$S", QStringLiteral("127.0.0.%1").arg(i));
        QTest::qWait(5);
    }
    QTRY_COMPARE(spy.size(), 20);
    // Later replies would come after the twentieth: none does.
    QTest::qWait(200);
    QCOMPARE(spy.size(), 20);
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("127.0.0.21;Cam21$S"));
    QCOMPARE(mDevice->foundDevices.size(), 40);
}

// mDevice already listens on the data port, so a second device cannot. It still constructs, logs
// the failure, and reports the port it wanted, which is what a caller needs to tell the user.
void tst_WifiDevice::pushServerBusyIsReported()
{
    LogCapture log;
    wifi_device second(sql.data());
    QVERIFY(!second.isServerListening());
    QCOMPARE(second.dataPort(), mDataPort);
    QVERIFY(log.contains(QStringLiteral("Server didn't start")));
}

// The reader always expects 5000 bytes. A push cut by 10 fails but leaves its 4990 bytes in the
// output, while one with 10 too many fails and leaves nothing, so callers must go by the returned
// value and not by the size of the output.
void tst_WifiDevice::getKVData_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("received");
    QTest::newRow("exact, closed") << 0 << 0 << false << false << true << 5000;
    QTest::newRow("exact, held open") << 0 << 0 << true << false << true << 5000;
    QTest::newRow("short") << 10 << 0 << false << false << false << 4990;
    QTest::newRow("long: refused, nothing kept") << 0 << 10 << false << false << false << 0;
    QTest::newRow("none") << 0 << 0 << false << true << false << 0;
}

void tst_WifiDevice::getKVData()
{
    QFETCH(int, cut);
    QFETCH(int, extra);
    QFETCH(bool, hold);
    QFETCH(bool, silent);
    QFETCH(bool, ok);
    QFETCH(int, received);
    camera()->setCutBytes(cut);
    camera()->setExtraBytes(extra);
    camera()->setHoldOpen(hold);
    camera()->setSilent(silent);
    // The address has to be set before the command: it is also the one address a push is accepted
    // from, as pushFromOtherAddressRefused() shows.
    mDevice->setCameraAddress(QHostAddress(QHostAddress::LocalHost));
    mDevice->sendKVCommand(WifiLink::listCommand(QStringLiteral("Cam1$SN")));
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    QCOMPARE(mDevice->getKVData(&out, 5000), ok);
    QCOMPARE(out.size(), received);
    if (ok)
        QCOMPARE(out, camera()->memoryList());
    // Held open, the answer ends after the idle limit; closed, at once.
    if (hold)
        QVERIFY(clock.elapsed() >= 1400);
    else if (!silent)
        QVERIFY(clock.elapsed() < 1400);
    // With the hold flag the camera does not end the push itself, so the count falls to 0 only
    // once the device has let go of the connection.
    QTRY_COMPARE(camera()->openPushes(), 0);
}

void tst_WifiDevice::staleAnswerDropped_data()
{
    QTest::addColumn<bool>("eventsRun");
    QTest::newRow("taken in by the event loop") << true;
    // The program was storing a capture: the connection waits in the system's queue.
    QTest::newRow("while no event is processed") << false;
}

// A leftover answer must not be taken for the answer to the next command. The stale push has the
// expected size and comes from the camera's own address, so neither of those checks could reject
// it; it has to be dropped when the next command is sent. The two rows cover a connection already
// taken in by the device and one still waiting in the system.
void tst_WifiDevice::staleAnswerDropped()
{
    QFETCH(bool, eventsRun);
    mDevice->setCameraAddress(QHostAddress(QHostAddress::LocalHost));
    // A late answer of the same size arrives before the next command.
    QTcpSocket late;
    if (eventsRun) {
        camera()->push(QByteArray(5000, 'S'));
        // Pushed whole and closed: the camera's push socket is gone.
        QTRY_VERIFY(camera()->findChildren<QTcpSocket*>().isEmpty());
    } else {
        // Waits on this socket alone: the program's event loop does not run.
        late.connectToHost(QHostAddress(QHostAddress::LocalHost), mDataPort);
        // Succeeds without the device accepting anything: the system completes the handshake for a
        // listening socket and queues the connection, and the bytes written wait there with it.
        QVERIFY(late.waitForConnected(5000));
        late.write(QByteArray(5000, 'S'));
        QVERIFY(late.waitForBytesWritten(5000));
    }
    mDevice->sendKVCommand(WifiLink::listCommand(QStringLiteral("Cam1$SN")));
    QByteArray out;
    QVERIFY(mDevice->getKVData(&out, 5000));
    QCOMPARE(out, camera()->memoryList());
}

void tst_WifiDevice::pushFromOtherAddressRefused()
{
    mDevice->setCameraAddress(QHostAddress(QHostAddress::LocalHost));
    camera()->setFromAddress(QHostAddress(QStringLiteral("127.0.0.2")));
    LogCapture log;
    mDevice->sendKVCommand(WifiLink::listCommand(QStringLiteral("Cam1$SN")));
    QByteArray out;
    QVERIFY(!mDevice->getKVData(&out, 5000));
    QVERIFY(out.isEmpty());
    QVERIFY(log.contains(QStringLiteral("push refused from")));
}

// A device of the network that keeps connecting to the data port (from other
// threads, while the program's thread is busy in the command): the command
// goes out while it still connects, and one line tells what was dropped.
void tst_WifiDevice::keepConnectingPeerDoesNotHoldTheCommand()
{
    mDevice->setCameraAddress(QHostAddress(QHostAddress::LocalHost));
    // Longer than the 10 s or so allowed below for the first 20 connections. It also ends the
    // threads if the command never returns while they connect, so the test fails instead of
    // hanging.
    constexpr int PeerMs = 15000;
    constexpr int Peers = 8;
    const quint16 port = mDataPort;
    std::atomic_bool stop { false };
    std::atomic_int made { 0 };
    std::atomic_int running { 0 };
    std::vector<std::thread> peers;
    for (int t = 0; t < Peers; ++t) {
        // Counted before the thread starts, so running equals Peers from the outset and falls only
        // when a thread leaves its loop.
        ++running;
        peers.emplace_back([&] {
            QElapsedTimer clock;
            clock.start();
            while (!stop && clock.elapsed() < PeerMs) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                // A connection the queue has no room for is given up soon,
                // not retried for minutes.
                const timeval limit { 0, 100000 };
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
                sockaddr_in to {};
                to.sin_family = AF_INET;
                to.sin_port = htons(port);
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
                    ++made;
                // Reset rather than closed: no port of the machine is held
                // for a minute after each connection.
                const linger reset { 1, 0 };
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(fd);
            }
            --running;
        });
    }
    // Some connections wait in the system's queue, as the command goes out;
    // the program's thread processes no events meanwhile.
    for (int waited = 0; made < 20 && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QVERIFY(made >= 20);
    LogCapture log;
    mDevice->sendKVCommand(WifiLink::listCommand(QStringLiteral("Cam1$SN")));
    // Read before stop is set. Had the command drained connections until none came, it would have
    // returned only after the threads ran out their 15 s, and running would be below 8 here.
    const bool peersStillGoing = running == Peers;
    stop = true;
    // Joined before the checks that follow: a failed check returns from the test, and the threads
    // use locals of this function by reference.
    for (std::thread& peer : peers)
        peer.join();
    QVERIFY2(peersStillGoing, "the command went out only once the device stopped connecting");
    QCOMPARE(log.count(QStringLiteral("stale answer")), 1);
    QCOMPARE(log.count(QStringLiteral("Wifi sendKVCommand")), 1);
    // Bounds the whole log, so that dropped connections do not each write a line: the two lines
    // counted above and at most one more.
    QVERIFY2(log.messages().size() <= 3, qPrintable(log.messages().mid(0, 5).join(QLatin1Char('\n'))));
}

namespace
{

// Number of cases in the local database, used to show that a refused or failed transfer stored
// nothing.
int caseCount()
{
    return localCount(QStringLiteral("fiche"));
}

} // namespace

// Follows a full download of two slots from the list request to the stored rows. Each capture is
// read, stored and only then erased on the camera, one slot after the other. The new cases take
// their laboratory from the user's latest case, which is why an older case is inserted first.
void tst_WifiDevice::downloadTwoSlots()
{
    QVERIFY(setUpCloud(*sql));
    // Anne's last case went to Labo Beta (a laboratory on the cloud).
    QVERIFY(TestDbServer::execLocal(QStringLiteral(
        "INSERT INTO fiche (nom, idUser, idCloudUser1, idCloudSociete, idCloudSociete2, nom_societe2, avancement, "
        "date_modif) VALUES ('old', 1, 11, 1, 3, 'Labo Beta', 1, '2024-01-01 00:00:00')")));
    // Unlike the first block, this one carries only the first 168 bytes of calibration and a false
    // intensity flag. The stored rows must reflect that: 168 bytes and 0 here, against 220 and 1
    // for the other.
    const QByteArray block2
        = FakeWifiCamera::caseBlock(mCapture.photo_dent, mCapture.carte_dent, mCapture.matrice_calibration.left(168),
            false, QStringLiteral("Martin"), QStringLiteral("11"), QDateTime(QDate(2024, 3, 2), QTime(10, 0), Qt::UTC));
    camera()->setSlot(0,
        FakeWifiCamera::Slot::shade("Dupont", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC), mBlock));
    camera()->setSlot(4,
        FakeWifiCamera::Slot::shade("Martin", "2Paul", QDateTime(QDate(2024, 3, 2), QTime(10, 0), Qt::UTC), block2, 1));
    FakePrompter prompter;
    prompter.chooserResult = 1;
    // Ticked as 5 then 1, yet the commands below treat slot 1 first: the transfer does not follow
    // the order of the ticks.
    prompter.tick = { 5, 1 };
    mDevice->setPrompter(&prompter);
    QSignalSpy texts(mDevice.data(), &wifi_device::loadingText);
    QSignalSpy rebuilt(mDevice.data(), &wifi_device::build_fiche_list);
    QSignalSpy errors(mDevice.data(), &wifi_device::MessTransferError);

    mDevice->getListFiche(Device, 0, Anne, OwnSociete, QStringLiteral("Cabinet Martin"), CloudAnne, false);

    // Newest capture first: slot 5 dates from 2 March, slot 1 from 1 March.
    QCOMPARE(prompter.offeredSlots, QList<QVector<int>> { QVector<int>({ 5, 1 }) });
    // The slot travels as a letter counted from A at 0, so slot 1 is B and slot 5 is F. Slot 5,
    // set up with the extra last argument 1, is read with GetFicheIntensity instead of GetFiche.
    QCOMPARE(camera()->commands(),
        QStringList(
            { "Kelvorante GetInfosFiches;Cam1$SN", "Kelvorante GetFiche;Cam1$SN;B", "Kelvorante DeleteFiche;Cam1$SN;B",
                "Kelvorante GetFicheIntensity;Cam1$SN;F", "Kelvorante DeleteFiche;Cam1$SN;F" }));
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("Téléchargement de la fiche 1 / 2"));
    QCOMPARE(texts.at(1).at(0).toString(), QStringLiteral("Téléchargement de la fiche 2 / 2"));
    QCOMPARE(rebuilt.size(), 1);
    QCOMPARE(errors.size(), 0);
    QVERIFY(prompter.boxes.isEmpty());
    // A kind of 255 marks an erased slot; 0 is a shade capture and 1 a prosthesis.
    QCOMPARE(camera()->slot(0).kind, uchar(255));
    QCOMPARE(camera()->slot(4).kind, uchar(255));

    QSqlQuery q(TestDbServer::adminDatabase());
    QVERIFY(q.exec(QStringLiteral("SELECT nom, nom_societe1, nom_societe2, idCloudSociete2, id_dent, idUser, "
                                  "idCloudUser1, idCloudSociete, isIntensityLambdas, LENGTH(matrice_calibration), "
                                  "date_creation, photo_dent, carte_dent, avancement FROM %1.fiche WHERE nom <> 'old' "
                                  "ORDER BY idFiche")
                       .arg(TestDbServer::localDatabaseName())));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Dupont"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("Cabinet Martin"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("Labo Beta"));
    QCOMPARE(q.value(3).toUInt(), LaboBeta);
    QCOMPARE(q.value(4).toUInt(), 21u);
    QCOMPARE(q.value(5).toUInt(), Anne);
    QCOMPARE(q.value(6).toUInt(), CloudAnne);
    QCOMPARE(q.value(7).toUInt(), OwnSociete);
    QCOMPARE(q.value(8).toInt(), 1);
    QCOMPARE(q.value(9).toInt(), 220);
    QCOMPARE(q.value(10).toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
        QStringLiteral("2024-03-01 09:30:00"));
    // The pictures are stored compressed by qCompress, so they are unpacked before the comparison
    // with the capture.
    QVERIFY(qUncompress(q.value(11).toByteArray()) == mCapture.photo_dent);
    QVERIFY(qUncompress(q.value(12).toByteArray()) == mCapture.carte_dent);
    QCOMPARE(q.value(13).toInt(), 0);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Martin"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("Labo Beta"));
    QCOMPARE(q.value(4).toUInt(), 11u);
    QCOMPARE(q.value(8).toInt(), 0);
    QCOMPARE(q.value(9).toInt(), 168);
    QVERIFY(!q.next());
}

// Imports the same capture over Wi-Fi and over USB and compares the two rows column by column. The
// USB camera holds the calibration in two parts, split at byte 168, and both routes must store it
// as the same single value.
void tst_WifiDevice::sameBytesAsTheUsbImport()
{
    const QDateTime taken(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);
    QVERIFY(mDevice->importFiche(0, 1, 1, QStringLiteral("Cabinet"), 11, mBlock));

    const QVector<QByteArray> packed = FakeWifiCamera::packedPictures(mCapture.photo_dent, mCapture.carte_dent);
    SimCamera sim;
    sim.setSlot(1,
        SimCamera::captureSlot(packed, mCapture.matrice_calibration.left(168), mCapture.matrice_calibration.mid(168),
            true, QStringLiteral("Dupont"), QStringLiteral("1Marie"), QStringLiteral("21"), taken));
    // In place before the USB device is opened, so that openDevice() reaches the simulated camera.
    ScopedD2xxBackend backend(&sim);
    VirtualDeviceClock clock;
    usb_device usb(sql.data());
    QVERIFY(usb.openDevice());
    QCOMPARE(usb.importFiche(0, 1, 1, QStringLiteral("Cabinet"), 11, 1), uchar(usb_device::ImportDone));
    usb.closeDevice();

    QSqlQuery q(TestDbServer::adminDatabase());
    QVERIFY(q.exec(QStringLiteral("SELECT nom, nom_societe1, id_dent, date_creation, isIntensityLambdas, "
                                  "matrice_calibration, photo_dent, carte_dent FROM %1.fiche ORDER BY idFiche")
                       .arg(TestDbServer::localDatabaseName())));
    QVERIFY(q.next());
    QVariantList wifiRow;
    for (int c = 0; c < 8; ++c)
        wifiRow << (c >= 6 ? QVariant(qUncompress(q.value(c).toByteArray())) : q.value(c));
    QVERIFY(q.next());
    for (int c = 0; c < 8; ++c) {
        const QVariant usbValue = c >= 6 ? QVariant(qUncompress(q.value(c).toByteArray())) : q.value(c);
        QVERIFY2(usbValue == wifiRow.at(c), qPrintable(QStringLiteral("column %1").arg(c)));
    }
    QVERIFY(wifiRow.at(6).toByteArray() == mCapture.photo_dent);
    QVERIFY(!q.next());
}

// A capture may be erased from the camera only once it is stored. With every insert refused, both
// slots keep their kind 0, no erase command is sent, and a single error message covers both
// failures with the count 2.
void tst_WifiDevice::failedStoreKeepsCapture()
{
    camera()->setSlot(0,
        FakeWifiCamera::Slot::shade("Dupont", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC), mBlock));
    camera()->setSlot(1,
        FakeWifiCamera::Slot::shade(
            "Durand", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 20), Qt::UTC), mBlockDurand));
    // Every insert into fiche fails.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("CREATE TRIGGER wifi_refuse BEFORE INSERT ON fiche FOR EACH ROW "
                                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")));
    FakePrompter prompter;
    prompter.chooserResult = 2;
    prompter.tickAllOffered = true;
    mDevice->setPrompter(&prompter);
    QSignalSpy errors(mDevice.data(), &wifi_device::MessTransferError);
    mDevice->getListFiche(Device, 0, 1, 1, QStringLiteral("Cabinet"), 11, false);
    // Dropped before the checks, because a failed check would leave the function with the trigger
    // still in place.
    QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TRIGGER wifi_refuse")));

    QVERIFY(!camera()->commands().join('\n').contains(QStringLiteral("DeleteFiche")));
    QCOMPARE(camera()->slot(0).kind, uchar(0));
    QCOMPARE(camera()->slot(1).kind, uchar(0));
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().at(0).toString().startsWith(QStringLiteral("Erreur de transfert Wi-Fi : 2 fiche(s)")));
    QCOMPARE(caseCount(), 0);
}

// One unreadable capture must not stop the others: slot 1 fails and stays on the camera, while
// slot 2 is stored and erased. The error message counts 1.
void tst_WifiDevice::corruptBlockIsAFailedTurn()
{
    // One spectral plane cut short: every row of its end is zero.
    QByteArray carte = mCapture.carte_dent;
    // The map holds 160000 records of six 2-byte values, 12 bytes each. The loop clears value 5,
    // the last one, in records 156000 to 159999, that is ten rows of 400: for k = 156000, bytes
    // 1872010 and 1872011.
    for (int k = 160000 - 400 * 10; k < 160000; ++k) {
        carte[12 * k + 2 * 5] = 0;
        carte[12 * k + 2 * 5 + 1] = 0;
    }
    const QByteArray corrupt = FakeWifiCamera::caseBlock(mCapture.photo_dent, carte, mCapture.matrice_calibration, true,
        "Dupont", "21", QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC));
    camera()->setSlot(0,
        FakeWifiCamera::Slot::shade("Dupont", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC), corrupt));
    camera()->setSlot(1,
        FakeWifiCamera::Slot::shade(
            "Durand", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 20), Qt::UTC), mBlockDurand));
    FakePrompter prompter;
    prompter.chooserResult = 1;
    prompter.tick = { 1, 2 };
    mDevice->setPrompter(&prompter);
    QSignalSpy errors(mDevice.data(), &wifi_device::MessTransferError);
    mDevice->getListFiche(Device, 0, 1, 1, QStringLiteral("Cabinet"), 11, false);
    QCOMPARE(camera()->slot(0).kind, uchar(0));
    QCOMPARE(camera()->slot(1).kind, uchar(255));
    QCOMPARE(caseCount(), 1);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().at(0).toString().contains(QStringLiteral(": 1 fiche(s)")));
}

void tst_WifiDevice::answerOfAnotherSlotRefused()
{
    // Slot 2 answers with slot 1's capture, as a late answer to slot 1 would
    // come: same size, another capture. It is not stored and slot 2 stays.
    camera()->setSlot(0,
        FakeWifiCamera::Slot::shade("Dupont", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC), mBlock));
    // The list entry announces one name and time, 09:20, while the block behind it carries those
    // of slot 1, 09:30. That mismatch is the only thing that gives the wrong answer away.
    camera()->setSlot(1,
        FakeWifiCamera::Slot::shade("Durand", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 20), Qt::UTC), mBlock));
    FakePrompter prompter;
    prompter.chooserResult = 1;
    prompter.tick = { 1, 2 };
    mDevice->setPrompter(&prompter);
    QSignalSpy errors(mDevice.data(), &wifi_device::MessTransferError);
    mDevice->getListFiche(Device, 0, 1, 1, QStringLiteral("Cabinet"), 11, false);
    QCOMPARE(camera()->slot(0).kind, uchar(255));
    QCOMPARE(camera()->slot(1).kind, uchar(0));
    QVERIFY(!camera()->commands().contains(QStringLiteral("Kelvorante DeleteFiche;Cam1$SN;C")));
    QCOMPARE(caseCount(), 1);
    QCOMPARE(adminValue(false, QStringLiteral("nom"), QStringLiteral("fiche")).toString(), QStringLiteral("Dupont"));
    QCOMPARE(errors.size(), 1);
}

// The commands column shows how far each refusal gets. A device text with no name field is refused
// before anything is sent (0); the others need the list request to learn the screen, the empty
// memory or the silence (1).
void tst_WifiDevice::transferRefusals_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<uchar>("screen");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("commands");
    QTest::newRow("no device field")
        << "127.0.0.1" << uchar(0) << false << false << "Problème détecté"
        << "Veuillez renseigner un nom d'appareil dans les paramètres pour une utilisation Wifi." << 0;
    QTest::newRow("not on its home screen")
        << Device << uchar(3) << false << false << "Attention"
        << "Pour télécharger une/des fiche(s), veuillez retourner à l'écran d'accueil du Kelvorante™." << 1;
    QTest::newRow("empty memory") << Device << uchar(0) << true << false << "Information"
                                  << "Aucune prise de teinte n'est disponible sur l'appareil." << 1;
    QTest::newRow("no answer") << Device << uchar(0) << false << true << "Erreur"
                               << "Problème réseau" << 1;
}

// Each refusal shows exactly one box and ends there: the chooser never opens and nothing is
// stored, although the prompter would have accepted every slot.
void tst_WifiDevice::transferRefusals()
{
    QFETCH(QString, device);
    QFETCH(uchar, screen);
    QFETCH(bool, empty);
    QFETCH(bool, silent);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, commands);
    if (!empty)
        camera()->setSlot(0,
            FakeWifiCamera::Slot::shade(
                "Dupont", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC), mBlock));
    camera()->setScreenState(screen);
    camera()->setSilent(silent);
    FakePrompter prompter;
    prompter.chooserResult = 2;
    prompter.tickAllOffered = true;
    mDevice->setPrompter(&prompter);
    mDevice->getListFiche(device, 0, 1, 1, QStringLiteral("Cabinet"), 11, false);
    QCOMPARE(prompter.boxes.size(), 1);
    QCOMPARE(prompter.boxes.first().title, title);
    QCOMPARE(prompter.boxes.first().text, text);
    QVERIFY(prompter.offeredSlots.isEmpty());
    QCOMPARE(camera()->commands().size(), commands);
    QCOMPARE(caseCount(), 0);
}

// The last argument of getListFiche() selects erasing. Shades and prostheses are offered together,
// newest first: slots 7, 3 and 2 at 09:06, 09:02 and 09:01, then the prosthesis in slot 10 at
// 08:00.
void tst_WifiDevice::eraseMode()
{
    for (int i : { 1, 2, 6 })
        camera()->setSlot(
            i, FakeWifiCamera::Slot::shade("P", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, i), Qt::UTC), mBlock));
    FakeWifiCamera::Slot prosthesis
        = FakeWifiCamera::Slot::shade("Q", "2Paul", QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC));
    prosthesis.kind = 1;
    camera()->setSlot(9, prosthesis);
    // The last chosen slot's erase is not confirmed.
    camera()->setFailEraseOf(10);
    FakePrompter prompter;
    prompter.chooserResult = 3;
    prompter.tick = { 10, 2, 7 };
    mDevice->setPrompter(&prompter);
    mDevice->getListFiche(Device, 0, 1, 1, QStringLiteral("Cabinet"), 11, true);

    QCOMPARE(prompter.offeredSlots.first(), QVector<int>({ 7, 3, 2, 10 }));
    // The value is the share done before each erase, in whole percent: 0, then 100 / 3 = 33, then
    // 200 / 3 = 66. The failed third erase still closes the progress display.
    QCOMPARE(prompter.progress,
        QStringList({ "Suppression de fiche dans la memoire du KELVORANTE™", "Suppression fiche 0 / 3 @0",
            "Suppression fiche 1 / 3 @33", "Suppression fiche 2 / 3 @66", "close" }));
    QCOMPARE(camera()->slot(1).kind, uchar(255));
    QCOMPARE(camera()->slot(6).kind, uchar(255));
    QCOMPARE(camera()->slot(9).kind, uchar(1));
    // Offered but not ticked, so it must survive.
    QCOMPARE(camera()->slot(2).kind, uchar(0));
    // The failing last erase ends with the network box.
    QCOMPARE(prompter.boxes.size(), 2);
    QCOMPARE(prompter.boxes.at(0).title, QStringLiteral("Attention :"));
    QCOMPARE(prompter.boxes.at(1).title, QStringLiteral("Erreur"));
    QCOMPARE(prompter.boxes.at(1).text, QStringLiteral("Problème réseau"));
    QVERIFY(!camera()->commands().join('\n').contains(QStringLiteral("GetFiche;")));

    // Cancelled at the confirmation: nothing is erased.
    camera()->clearCommands();
    prompter.confirm = false;
    prompter.boxes.clear();
    mDevice->getListFiche(Device, 0, 1, 1, QStringLiteral("Cabinet"), 11, true);
    QCOMPARE(camera()->commands(), QStringList { "Kelvorante GetInfosFiches;Cam1$SN" });
    QCOMPARE(prompter.boxes.size(), 1);
}

// A non-zero second argument, here 42, switches to picking a prosthesis for an existing case. Only
// the prosthesis in slot 4 is offered, not the shade in slot 5. The choice is answered by a reload
// signal carrying 42, with the list request as the only command and no new row.
void tst_WifiDevice::prosthesisModeReadsNothing()
{
    FakeWifiCamera::Slot prosthesis
        = FakeWifiCamera::Slot::shade("Q", "2Paul", QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC), mBlock);
    prosthesis.kind = 1;
    camera()->setSlot(3, prosthesis);
    camera()->setSlot(
        4, FakeWifiCamera::Slot::shade("P", "1Marie", QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC), mBlock));
    FakePrompter prompter;
    prompter.chooserResult = 1;
    prompter.tick = { 4 };
    mDevice->setPrompter(&prompter);
    QSignalSpy reload(mDevice.data(), &wifi_device::reloadFicheApresAjoutProthese);
    mDevice->getListFiche(Device, 42, 1, 1, QStringLiteral("Cabinet"), 11, false);
    QCOMPARE(prompter.offeredSlots.first(), QVector<int> { 4 });
    QCOMPARE(reload.size(), 1);
    QCOMPARE(reload.first().at(0).toUInt(), 42u);
    QCOMPARE(camera()->commands().size(), 1);
    QCOMPARE(caseCount(), 0);
}

// Runs the tests under a QCoreApplication, so no display is needed while the sockets still get
// their event loop. The include after it is required because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_WifiDevice)
#include "tst_wifi_device.moc"
