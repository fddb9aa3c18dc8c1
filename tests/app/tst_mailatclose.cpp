// The laboratory's notification mail of a cloud send is never lost at the
// program's end: a practice that sends and closes at once (the window's
// close, or SIGTERM) still mails the laboratory; a mail server out of reach
// at the close leaves the mail kept, and the next start sends it, once, also
// one kept before its address was known; a mail the server accepted before
// the end cut its dialogue is not sent again; a refusal for good is said in
// the window's banner; and a mail or an upload still going out when the
// process ends leaves nothing at its server.
// Each run of the program is a child process that ends as the program does
// (kvMain's leave, which ends the process without waiting for pool tasks).
#include "app/kvmain.h"
#include "app/signalcloser.h"
#include "cloud/cloudexchange.h"
#include "cloud/notificationoutbox.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "cloudstorage/socket_upload.h"
#include "core/config.h"
#include "core/threadpool.h"
#include "dispatch/smtp.h"
#include "store/dbsettings.h"
#include "store/sql_tools.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/cloud/sendcase.h"
#include "tests/support/bannertexts.h"
#include "tests/support/slowrelay.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testsmtpserver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <signal.h>
#include <sys/types.h>

using namespace CloudFixture;
using namespace SendCase;

namespace
{
const QString LabMail = QStringLiteral("labo@test.example");
const char* ChildFlag = "--kv-child";
constexpr int OrderPhotoBytes = 48 * 1024;
constexpr int UploadBytes = 64 * 1024;

// The child's stand-in for the main window: its close ends the event loop,
// as the main window's close handling does.
class ClosingWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        QCoreApplication::exit(0);
    }
};

// One run of the program: "send" sends the case and then closes ("close")
// or waits for SIGTERM ("signal"); "start" starts and closes at once;
// "ordermail" starts an order mail with a photo of OrderPhotoBytes to the
// laboratory on a task of its own and waits for SIGTERM; "upload" starts an
// upload of UploadBytes to the store on the port given last, on a task of
// its own, and waits for SIGTERM.
int childMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(2);
    const QString end = args.value(3);
    // The test's database server, reached through its socket.
    DbSettings::useLocalSocket(args.value(4));
    SignalCloser closer;
    ClosingWindow window;
    closer.setWindow(&window);
    NotificationOutbox::sendKeptLater();
    if (mode == QLatin1String("send")) {
        SQL_tools tools;
        tools.setLogin(PracticeLogin);
        tools.setCredential(Credential);
        tools.setVersion(1.201f);
        CloudSendParams p = caseToSend();
        p.strings[CloudSendParams::SendMail] = QStringLiteral("sendMail");
        const auto result = CloudExchange(&tools).sendCase(p, CloudExchange::NotificationMail::Apart);
        if (result.status != CloudExchange::SendResult::Status::Sent)
            std::_Exit(2);
    }
    if (mode == QLatin1String("ordermail")) {
        QtConcurrent::run(kvNetworkPool(), [] {
            Smtp smtp(SmtpSettings::notificationAccount());
            smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("Commande du cas Durand"));
            smtp.setAttachments(QByteArray(OrderPhotoBytes, 'p'), {}, {}, {}, {});
            smtp.sendOrderMail(LabMail, true);
        });
    }
    if (mode == QLatin1String("upload")) {
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/photo").arg(args.value(5)));
        QtConcurrent::run(
            kvNetworkPool(), [url] { socket_upload::put(url, QByteArray(UploadBytes, 'u'), 600000, 100); });
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (end == QLatin1String("close"))
        QTimer::singleShot(0, &window, [&window] { window.close(); });
    const int code = app.exec();
    leaveWithoutWaitingForCloudCalls(code);
    std::_Exit(code);
}
} // namespace

class tst_MailAtClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void sentThenClosed_data();
    void sentThenClosed();
    void serverOutOfReachAtTheClose();
    void acceptedThenCutIsNotSentAgain();
    void mailUnderWayAtTheEnd();
    void uploadUnderWayAtTheEnd();
    void keptMailSentByTheStart_data();
    void keptMailSentByTheStart();

private:
    // Runs the program once; its exit code (-1 when it did not end). With
    // endWhen, the SIGTERM waits until it holds.
    int runProgram(const QString& mode, const QString& end, const std::function<bool()>& endWhen = {});
    int mailsToTheLab() const { return mailsTo(LabMail); }
    int mailsTo(const QString& address) const;
    // Waits until bytes() has not moved for 5 s; false when it kept moving.
    static bool cameToAStandstill(const std::function<qint64()>& bytes);

    CloudRig rig;
    TestSmtpServer smtp;
    // The store a child's upload goes to ("upload").
    quint16 uploadPort = 0;
    // The mail server answering late: a mail takes seconds, as over a real link.
    std::unique_ptr<SlowRelay> lateMail;
};

void tst_MailAtClose::initTestCase()
{
    // The server, and the start of a real main window (keptMailSentByTheStart).
    QVERIFY(MainWindowFixture::setUpServer());
    QVERIFY(rig.start());
    QVERIFY2(smtp.start(), qPrintable(smtp.errorString()));
    lateMail = std::make_unique<SlowRelay>(smtp.tlsPort(), SlowRelay::Shape::late(300, 300));
}

void tst_MailAtClose::init()
{
    QVERIFY(TestDbServer::resetLocal());
    TestDbServer::applySettings();
    rig.applyStorageSettings();
    SQL_tools sql;
    QVERIFY(resetCloudFor(sql));
    KvConfig::set(KvConfig::Key::SmtpCaFile, smtp.caFile());
    KvConfig::set(KvConfig::Key::SmtpPort, lateMail->port());
    KvConfig::set(KvConfig::Key::NotificationMailAddress, TestSmtpServer::User);
    KvConfig::set(KvConfig::Key::NotificationMailPassword, TestSmtpServer::Password);
    KvConfig::set(KvConfig::Key::NotificationMailServer, QStringLiteral("127.0.0.1"));
    smtp.clear();
    QDir(NotificationOutbox::folder()).removeRecursively();
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO societe (idSocieteCloud, nom, login, type, mail) VALUES (%1, 'Cabinet', '%3', "
                       "'0', ''), (%2, 'Labo', '%4', '1', '%5')")
            .arg(PracticeId)
            .arg(LabId)
            .arg(PracticeLogin, LabLogin, LabMail)));
    QVERIFY(TestDbServer::execLocal(
        QStringLiteral("INSERT INTO fiche (idFiche, avancement, nom) VALUES (%1, 0, 'Durand')").arg(LocalCase)));
    for (const QString& suffix : CloudObjectName::allSuffixes())
        sql.getCloudStorage()->deleteObject(CloudObjectName::make(1, suffix));
}

int tst_MailAtClose::runProgram(const QString& mode, const QString& end, const std::function<bool()>& endWhen)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(),
        { QString::fromLatin1(ChildFlag), mode, end, TestDbServer::socketPath(), QString::number(uploadPort) });
    if (!program.waitForStarted(30000))
        return -1;
    // Generous: a send under the sanitizer on a loaded machine.
    QElapsedTimer waited;
    waited.start();
    while (!program.canReadLine() && program.state() == QProcess::Running && waited.elapsed() < 120000)
        program.waitForReadyRead(100);
    if (program.readLine().trimmed() != "ready") {
        program.kill();
        program.waitForFinished(10000);
        return program.exitCode() != 0 ? program.exitCode() : -1;
    }
    if (endWhen && !QTest::qWaitFor(endWhen, 120000)) {
        program.kill();
        program.waitForFinished(10000);
        return -1;
    }
    if (end == QLatin1String("signal"))
        ::kill(pid_t(program.processId()), SIGTERM);
    if (!program.waitForFinished(120000)) {
        program.kill();
        return -1;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

bool tst_MailAtClose::cameToAStandstill(const std::function<qint64()>& bytes)
{
    // Whatever the system still held after the end goes through the relay
    // within seconds of standstill; the server then has all it will ever get.
    qint64 seen = -1;
    QElapsedTimer still;
    still.start();
    QElapsedTimer bound;
    bound.start();
    while (still.elapsed() < 5000 && bound.elapsed() < 180000) {
        if (bytes() != seen) {
            seen = bytes();
            still.restart();
        }
        QTest::qWait(100);
    }
    return still.elapsed() >= 5000;
}

int tst_MailAtClose::mailsTo(const QString& address) const
{
    int n = 0;
    for (const TestSmtpServer::Message& m : smtp.messages())
        n += m.rcptTos.contains(address) ? 1 : 0;
    return n;
}

void tst_MailAtClose::sentThenClosed_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("window's close") << QStringLiteral("close");
    QTest::newRow("SIGTERM") << QStringLiteral("signal");
}

void tst_MailAtClose::sentThenClosed()
{
    QFETCH(QString, end);
    QCOMPARE(runProgram(QStringLiteral("send"), end), 0);
    QCOMPARE(cloudRead(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudSociete2 = %1").arg(LabId)).toInt(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(mailsToTheLab(), 1, 10000);
    QVERIFY(NotificationOutbox::kept().isEmpty());
}

void tst_MailAtClose::serverOutOfReachAtTheClose()
{
    // A port that nobody listens on: the mail server is out of reach.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    KvConfig::set(KvConfig::Key::SmtpPort, closedPort);
    QCOMPARE(runProgram(QStringLiteral("send"), QStringLiteral("close")), 0);
    QCOMPARE(mailsToTheLab(), 0);
    QCOMPARE(NotificationOutbox::kept().size(), 1);

    // The next start, closed at once: the mail goes, and only once.
    KvConfig::set(KvConfig::Key::SmtpPort, lateMail->port());
    QCOMPARE(runProgram(QStringLiteral("start"), QStringLiteral("close")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(mailsToTheLab(), 1, 10000);
    QVERIFY(NotificationOutbox::kept().isEmpty());
    QCOMPARE(runProgram(QStringLiteral("start"), QStringLiteral("close")), 0);
    QTest::qWait(500);
    QCOMPARE(mailsToTheLab(), 1);
}

// The server accepts the mail and then never answers QUIT: the program ends
// (its close's wait for the mail runs out) before the dialogue does. The
// mail counts as sent from the acceptance: the next start does not send it
// again.
void tst_MailAtClose::acceptedThenCutIsNotSentAgain()
{
    const QString silent = TestSmtpServer::SilentAfterDataRecipient;
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("UPDATE societe SET mail = '%1' WHERE idSocieteCloud = %2").arg(silent).arg(LabId)));
    QCOMPARE(runProgram(QStringLiteral("send"), QStringLiteral("close")), 0);
    QCOMPARE(mailsTo(silent), 1);
    QVERIFY(NotificationOutbox::kept().isEmpty());
    QCOMPARE(runProgram(QStringLiteral("start"), QStringLiteral("close")), 0);
    QTest::qWait(500);
    QCOMPARE(mailsTo(silent), 1);
}

// An order mail over a slow uplink, its message going out when the program
// ends: the end takes it back whole. Otherwise the system passes what it
// queued on after the process, and the laboratory gets an order that the
// practice was never told sent, and sends again.
void tst_MailAtClose::mailUnderWayAtTheEnd()
{
    // Slow enough that the end, which may come seconds after the signal on a
    // loaded machine, still comes in the middle of the message.
    SlowRelay uplink(smtp.tlsPort(), SlowRelay::Shape::uplink(4 * 1024));
    KvConfig::set(KvConfig::Key::SmtpPort, uplink.port());
    // Past the dialogue before the message (a few KB), well short of the
    // message (the photo alone, base64, is over 60 KB).
    const qint64 intoTheMessage = 24 * 1024;
    QCOMPARE(runProgram(QStringLiteral("ordermail"), QStringLiteral("signal"),
                 [&uplink, intoTheMessage] { return uplink.bytesSent() > intoTheMessage; }),
        0);
    const qint64 atTheEnd = uplink.bytesSent();
    QVERIFY2(atTheEnd < OrderPhotoBytes, qPrintable(QString::number(atTheEnd)));
    QVERIFY(cameToAStandstill([&uplink] { return uplink.bytesSent(); }));
    QCOMPARE(smtp.messages().size(), 0);
}

// An upload of a patient's photo over a slow uplink, going out when the
// program ends: the end takes it back whole. Otherwise the system passes what
// it queued on after the process, and the store keeps a photo whose case the
// program never saw sent.
void tst_MailAtClose::uploadUnderWayAtTheEnd()
{
    // The store: takes everything and counts it, never answers.
    QTcpServer store;
    QVERIFY(store.listen(QHostAddress::LocalHost));
    qint64 stored = 0;
    QList<QTcpSocket*> connections;
    connect(&store, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* in = store.nextPendingConnection()) {
            connections.append(in);
            connect(in, &QTcpSocket::readyRead, this, [&stored, in] { stored += in->readAll().size(); });
        }
    });
    SlowRelay uplink(store.serverPort(), SlowRelay::Shape::uplink(4 * 1024));
    uploadPort = uplink.port();
    const qint64 intoTheBody = 24 * 1024;
    QCOMPARE(runProgram(QStringLiteral("upload"), QStringLiteral("signal"),
                 [&uplink, intoTheBody] { return uplink.bytesSent() > intoTheBody; }),
        0);
    QVERIFY(cameToAStandstill([&stored] { return stored; }));
    QVERIFY2(stored < UploadBytes, qPrintable(QString::number(stored)));
    qDeleteAll(connections);
}

// A mail kept before its laboratory's address was read (the cloud silent at
// the send, or the program ended first): the real main window's start reads
// the address as a send does and sends it, without waiting for a send. A
// server that refuses the address for good: the banner says so, and once the
// laboratory's address is corrected the next run sends the mail and the
// notice goes.
void tst_MailAtClose::keptMailSentByTheStart_data()
{
    QTest::addColumn<QString>("address"); // the laboratory's on the cloud at the start
    QTest::newRow("the laboratory's address") << LabMail;
    QTest::newRow("an address refused for good") << TestSmtpServer::RefusedRecipient;
}

void tst_MailAtClose::keptMailSentByTheStart()
{
    QFETCH(QString, address);
    constexpr uint Lab = 50;
    QVERIFY(MainWindowFixture::resetServer());
    QVERIFY(MainWindowFixture::addCompany(true));
    QVERIFY(MainWindowFixture::addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO societe (idSocieteCloud, nom, login, type, mail) "
                                                   "VALUES (%1, 'Labo', '%2', '1', '%3')")
                                        .arg(Lab)
                                        .arg(LabLogin, address)));
    NotificationOutbox::Mail owed;
    owed.idCloudFiche = 61;
    owed.laboratory = Lab;
    owed.subject = QStringLiteral("Kelvorante Cloud - 61");
    owed.body = QStringLiteral("<p>case 61</p>");
    QVERIFY(NotificationOutbox::keep(owed));

    std::unique_ptr<Orvel_Tane> window = MainWindowFixture::startWindow();
    QVERIFY(window);
    const auto refusalShown = [&window] {
        for (const QString& text : bannerTexts(window->findChild<messenger*>()))
            if (text.contains(TestSmtpServer::RefusedRecipient))
                return true;
        return false;
    };
    if (address == LabMail) {
        QTRY_COMPARE_WITH_TIMEOUT(mailsToTheLab(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!NotificationOutbox::sending(), 30000);
        QVERIFY(NotificationOutbox::kept().isEmpty());
        QVERIFY(!refusalShown());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(refusalShown(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!NotificationOutbox::sending(), 30000);
    QCOMPARE(NotificationOutbox::kept().size(), 1);
    QCOMPARE(smtp.messages().size(), 0);

    // The laboratory corrects its address; the next run (a send's) sends it.
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("UPDATE societe SET mail = '%1' WHERE idSocieteCloud = %2").arg(LabMail).arg(Lab)));
    QCOMPARE(NotificationOutbox::sendKept(), 1);
    QCOMPARE(mailsToTheLab(), 1);
    QVERIFY(NotificationOutbox::kept().isEmpty());
    QTRY_VERIFY(!refusalShown());
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], ChildFlag) == 0)
        return childMain(argc, argv);
    QApplication app(argc, argv);
    tst_MailAtClose test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mailatclose.moc"
