/*
 * Drives the mail client through whole sends against local servers and checks three sides of each
 * outcome: what reached the server, which signals came out and what the log holds. Most cases talk
 * to one shared server, started once and emptied before each test function or data row. A scripted
 * peer on its own thread, or a relay put in front of the shared server, supplies answers and link
 * speeds it cannot give itself. The port and CA file reach the client through the settings, so a
 * test sets these before it sends. A failure must end in one stop signal with state 0, and the
 * client's refusal text separates a server's final no from a fault that a later try may get past.
 */
#include "core/config.h"
#include "core/logtext.h"
#include "core/roadpulse.h"
#include "dispatch/smtp.h"
#include "tests/dispatch/mimeparts.h"
#include "tests/support/logcapture.h"
#include "tests/support/onworker.h"
#include "tests/support/slowrelay.h"
#include "tests/support/testcerts.h"
#include "tests/support/testhome.h"
#include "tests/support/testsmtpserver.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Lets this type travel inside a QVariant, which is how QSignalSpy stores signal arguments and how
// orderMail() reads them back with value().
Q_DECLARE_METATYPE(QVector<uint>)

namespace
{

const QString Lab = QStringLiteral("labo@lab.example");
const QString Host = QStringLiteral("127.0.0.1");

// Hands each accepted connection over as a bare descriptor, so that the
// peer can speak TLS on it.
class Listener : public QTcpServer
{
public:
    // Stays negative until a connection is handed over; run() takes a negative value as no
    // connection.
    qintptr descriptor = -1;

protected:
    // Replaces the base version, which would build a QTcpSocket around the descriptor and queue
    // it. A descriptor can be adopted by one socket, and here that has to be the QSslSocket made
    // in run().
    void incomingConnection(qintptr fd) override { descriptor = fd; }
};

// A server on 127.0.0.1 that plays one scripted SMTP dialogue on a thread of
// its own, for replies the real server cannot give.
class ScriptedPeer
{
public:
    // SplitEhlo plays a full dialogue with the EHLO answer cut in two, and LongEhlo the same with
    // a very long one. SlowReplies delays each write by 300 ms and also takes the split EHLO
    // branch. Greeting554 turns the client away in its first line, and SilentAfterGreeting greets
    // and then answers nothing.
    enum Script { SplitEhlo, LongEhlo, SlowReplies, Greeting554, SilentAfterGreeting };

    // Nothing runs yet: acceptWaitMs may still be changed until start() launches the thread that
    // reads it.
    ScriptedPeer(Script script, bool implicitTls, const TestCertificates& certs)
        : m_script(script)
        , m_implicitTls(implicitTls)
        , m_certs(certs)
    {
    }
    // The thread works on this object's members, so it has to be waited for before they are
    // destroyed, also when a failed check leaves the test early.
    ~ScriptedPeer() { wait(); }

    // Starts listening on the peer's thread; the port is known on return.
    quint16 start()
    {
        // The listener and the socket are created inside run(), hence on the thread that uses
        // them. Qt sockets must not be driven from a thread other than their own.
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
        // Blocks until run() has listened and stored the port. The semaphore also orders the two
        // threads: m_port is written before the release and read after the acquire.
        m_ready.acquire();
        return m_port;
    }
    void wait()
    {
        // Without start() there is no thread and this returns at once. A second call, such as the
        // destructor's after a test's own, finds the thread finished and returns at once too.
        if (m_thread)
            m_thread->wait(30000);
    }
    // What the client sent, one line each (read after wait()).
    QList<QByteArray> lines;
    // Written on the peer's thread, so read it after wait(), like the lines.
    bool accepted = false;
    int acceptWaitMs = 20000;
    // The 1 KiB kept free has to hold the last filler line's overshoot and the closing line of the
    // reply.
    static constexpr int LongEhloBytes = Smtp::MaxReplyBytes - 1024;

private:
    void run()
    {
        Listener server;
        // Port 0 lets the system pick a free port, so that test programs running side by side do
        // not collide.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        m_ready.release();
        // With no client in time, run() ends and accepted stays false, which is the result
        // unsafeRecipient() looks for.
        if (!server.waitForNewConnection(acceptWaitMs) || server.descriptor < 0)
            return;
        accepted = true;
        QSslSocket socket;
        socket.setSocketDescriptor(server.descriptor);
        socket.setLocalCertificate(QSslCertificate(m_certs.serverCertPem));
        socket.setPrivateKey(QSslKey(m_certs.serverKeyPem, QSsl::Rsa));
        if (m_implicitTls) {
            // With TLS from the first byte the handshake comes before the greeting. A greeting
            // written earlier would go out in clear to a client that expects TLS.
            socket.startServerEncryption();
            if (!socket.waitForEncrypted(10000))
                return;
        }
        // This thread runs no event loop, so each write is flushed and waited for here. That also
        // keeps the two halves of a split reply from being gathered into one write.
        auto send = [&socket, this](const QByteArray& bytes) {
            if (m_script == SlowReplies)
                QThread::msleep(300);
            socket.write(bytes);
            socket.flush();
            socket.waitForBytesWritten(2000);
        };
        if (m_script == Greeting554) {
            send("554 5.7.1 No service here\r\n");
            // Keeps reading for up to 3 s after the refusal, so that a command sent in spite of it
            // would be recorded. greetingRefused() expects none.
            readUntilClosed(socket, 3000);
            return;
        }
        send("220 scripted ready\r\n");
        if (m_script == SilentAfterGreeting) {
            readUntilClosed(socket, 20000);
            return;
        }
        // Place in the login: 0 before it, 1 when the user name is due, 2 when the password is
        // due, 3 once accepted. It is tested ahead of the commands because those two lines are
        // encoded data, not commands.
        int authStep = 0;
        bool inData = false;
        QElapsedTimer timer;
        timer.start();
        // Bounds the dialogue at about 20 s, so a client that stalls cannot hold the thread for
        // ever.
        while (timer.elapsed() < 20000 && socket.state() == QAbstractSocket::ConnectedState) {
            // Lines already buffered are taken first: waitForReadyRead() waits for new data and
            // would sit out its 200 ms although a line is there. The short wait also lets the loop
            // notice a closed link soon.
            if (!socket.canReadLine() && !socket.waitForReadyRead(200))
                continue;
            while (socket.canReadLine()) {
                const QByteArray line = socket.readLine();
                // Message lines are swallowed up to the lone dot and not recorded, so the recorded
                // dialogue goes from DATA straight to QUIT. A body line made of one dot does not
                // end the message early, because SMTP clients send it with a second dot in front.
                if (inData) {
                    if (line == ".\r\n") {
                        inData = false;
                        send("250 accepted\r\n");
                    }
                    continue;
                }
                // Recorded before it is handled, in its original case; the upper-case copy below
                // serves the comparisons. The two login lines are recorded this way as well.
                lines << line.trimmed();
                const QByteArray cmd = line.trimmed().toUpper();
                if (authStep == 1) {
                    authStep = 2;
                    send("334 UGFzc3dvcmQ6\r\n");
                } else if (authStep == 2) {
                    authStep = 3;
                    send("235 2.7.0 Authenticated\r\n");
                } else if (cmd.startsWith("EHLO") && m_script == LongEhlo) {
                    // Far longer than any real server's answer, yet within the client's limit.
                    QByteArray reply;
                    // Each round adds 98 bytes, so the loop passes LongEhloBytes by at most 97.
                    // With the 16 bytes of the final line the reply exceeds it by at most 113 and
                    // stays at least 911 bytes below Smtp::MaxReplyBytes.
                    while (reply.size() < LongEhloBytes)
                        reply += "250-X-" + QByteArray(90, 'L') + "\r\n";
                    send(reply + "250 AUTH LOGIN\r\n");
                } else if (cmd.startsWith("EHLO")) {
                    // One reply in two writes, cut inside a line.
                    send(m_implicitTls || socket.isEncrypted() ? "250-scripted\r\n250-AU" : "250-scripted\r\n250-STA");
                    // Gives the first half time to arrive alone, so the client has to keep the
                    // unfinished line and join it with the next read.
                    QThread::msleep(150);
                    // Completes the word begun above: on a clear link 250-STA becomes
                    // 250-STARTTLS, on an encrypted one 250-AU becomes 250-AUTH LOGIN. Both writes
                    // test the same condition, so the halves match.
                    send(m_implicitTls || socket.isEncrypted() ? "TH LOGIN\r\n250 HELP\r\n" : "RTTLS\r\n250 HELP\r\n");
                } else if (cmd == "STARTTLS") {
                    send("220 go ahead\r\n");
                    // The handshake starts after the 220 has left in clear. The other way round
                    // the client would wait for a reply line and get TLS bytes.
                    socket.startServerEncryption();
                    if (!socket.waitForEncrypted(10000))
                        return;
                } else if (cmd == "AUTH LOGIN") {
                    authStep = 1;
                    send("334 VXNlcm5hbWU6\r\n");
                } else if (cmd.startsWith("MAIL FROM") || cmd.startsWith("RCPT TO")) {
                    send("250 ok\r\n");
                } else if (cmd == "DATA") {
                    // From here lines count as message text until the lone dot, so a body line
                    // that looks like a command is not answered.
                    inData = true;
                    send("354 go\r\n");
                } else if (cmd == "QUIT") {
                    send("221 bye\r\n");
                    socket.disconnectFromHost();
                    return;
                } else {
                    // An unforeseen command is answered with an error but also stays in the
                    // recorded lines, where a comparison with the expected dialogue shows it.
                    send("500 what\r\n");
                }
            }
        }
    }

    // Records what the client sends without answering, until it closes the link or the time is up.
    // The 100 ms waits let the loop see a closing soon instead of at the end of the period.
    void readUntilClosed(QSslSocket& socket, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(100);
            while (socket.canReadLine())
                lines << socket.readLine().trimmed();
        }
        // Bytes that came without a line end are kept as one more entry, so that half a command
        // does not pass for silence.
        const QByteArray rest = socket.readAll().trimmed();
        if (!rest.isEmpty())
            lines << rest;
    }

    Script m_script;
    bool m_implicitTls;
    // A copy of its own, so the peer's thread does not depend on the caller's object.
    TestCertificates m_certs;
    quint16 m_port = 0;
    QSemaphore m_ready;
    std::unique_ptr<QThread> m_thread;
};

// The signals of one client, recorded.
struct Spies {
    // A spy counts from its construction on, so build this after the client and before the send to
    // be observed.
    explicit Spies(Smtp& smtp)
        : start(&smtp, &Smtp::ficheloadingStart)
        , stop(&smtp, &Smtp::ficheloadingStop)
        , success(&smtp, &Smtp::sendSuccess)
        , state4(&smtp, &Smtp::update_fiche_to_avancement_4)
        , shunt(&smtp, &Smtp::FicheUIsetAvancementShunt)
    {
    }
    QSignalSpy start;
    // Carries the two ids given to setFicheIds() and the resulting state: 4 once the server took
    // an order mail, 0 in the failures tested here.
    QSignalSpy stop;
    QSignalSpy success;
    // Carries a vector, which orderMail() expects to be 0 followed by the id of the case, {0, 17}
    // for case 17.
    QSignalSpy state4;
    QSignalSpy shunt;
};

} // namespace

// Qt Test calls init() before each data row as well as before each plain test, so counts such as
// one message hold per row although the server is shared.
class TestSmtp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void ports_data();
    void ports();
    void orderMail_data();
    void orderMail();
    void htmlAndTestMail_data();
    void htmlAndTestMail();
    void refusedByServer_data();
    void refusedByServer();
    void acceptedThenSilent();
    void untrustedCertificate_data();
    void untrustedCertificate();
    void refusedPort();
    void unsafeRecipient_data();
    void unsafeRecipient();
    void splitEhloReply_data();
    void splitEhloReply();
    void slowServerWithinReplyLimit();
    void orderMailOnWorker();
    void greetingRefused();
    void replyNotInTime_data();
    void replyNotInTime();
    void floodingReply();
    void notificationAccount();
    void slowUplink_data();
    void slowUplink();
    void takenWholeThenSilent();
    void givenUpIsNotDelivered();

private:
    void usePort(int security);

    // Runs from initTestCase() to cleanupTestCase(). Its CA file is the one init() makes the
    // client trust.
    TestSmtpServer m_server;
    // Signed by a CA apart from the shared server's. A test that speaks TLS to a ScriptedPeer must
    // therefore point SmtpCaFile at this chain's CA certificate.
    TestCertificates m_peerCerts;
};

void TestSmtp::initTestCase()
{
    qRegisterMetaType<QVector<uint>>();
    TestHome::setUp();
    // A failed check in initTestCase() makes Qt Test skip the test functions, so they do not all
    // fail one by one for want of a server.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_peerCerts = testcerts::makeServerChain(QStringLiteral("kv-test-peer-ca"));
    QVERIFY(m_peerCerts.isValid());
}

void TestSmtp::init()
{
    // Clearing comes first, since it would also remove the CA file set on the next line. It leaves
    // no SmtpPort from an earlier test, which ports() relies on for the default ports.
    TestHome::clearSettings();
    KvConfig::set(KvConfig::Key::SmtpCaFile, m_server.caFile());
    m_server.clear();
}

void TestSmtp::cleanupTestCase()
{
    m_server.stop();
}

void TestSmtp::usePort(int security)
{
    // Splits the values as the client does: 0 is STARTTLS on the plain port, anything else TLS
    // from the first byte.
    KvConfig::set(KvConfig::Key::SmtpPort, security == 0 ? m_server.plainPort() : m_server.tlsPort());
}

void TestSmtp::ports_data()
{
    QTest::addColumn<int>("security");
    QTest::addColumn<int>("port");
    QTest::newRow("STARTTLS") << 0 << 587;
    QTest::newRow("TLS") << 1 << 465;
    // Not a mode of its own: whatever is not 0 falls to the TLS port.
    QTest::newRow("any other value") << 2 << 465;
}

void TestSmtp::ports()
{
    QFETCH(int, security);
    QFETCH(int, port);
    QCOMPARE(Smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, security, 30000).port(), port);
    // A port in the settings wins over the default in both modes. The comparison before it ran
    // with no port set.
    KvConfig::set(KvConfig::Key::SmtpPort, 2525);
    QCOMPARE(Smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, security, 30000).port(), 2525);
}

void TestSmtp::orderMail_data()
{
    QTest::addColumn<int>("security");
    QTest::newRow("STARTTLS on the plain port") << 0;
    QTest::newRow("TLS from the first byte") << 1;
}

void TestSmtp::orderMail()
{
    QFETCH(int, security);
    usePort(security);
    const QByteArray pdf = "%PDF-1.4\n" + randomBytes(150000, 1);
    // The four photos differ in length, so swapped attachments would show. Their lengths leave 2,
    // 0, 1 and 2 modulo 3, which covers the three ways base64 ends: 20000 bytes give one padding
    // sign, 20001 none and 20002 two.
    const QByteArray face = randomBytes(20000, 2);
    const QByteArray smile = randomBytes(20001, 3);
    const QByteArray retractor1 = randomBytes(20002, 4);
    const QByteArray retractor2 = randomBytes(20003, 5);

    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, security, 30000);
    smtp.setAttachments(face, smile, retractor1, retractor2, pdf);
    // The body holds a line that is a lone dot and one that starts with two. Both must come back
    // unchanged, which fails if the dots are not doubled on the way out or if the lone one ends
    // the message.
    smtp.setMessage(
        QStringLiteral("Commande Kelvorante™ - Dupont"), QStringLiteral("Bonjour,\n.\nci-joint la commande.\n..fin\n"));
    smtp.setFicheIds(17, 33, 0);
    Spies spies(smtp);
    // Captures from here on, so it has to stand before the send.
    LogCapture log;
    smtp.sendOrderMail(Lab, true);

    QCOMPARE(spies.start.count(), 1);
    QCOMPARE(spies.start.first().at(0).toUInt(), 17u);
    QCOMPARE(spies.success.count(), 1);
    QCOMPARE(spies.state4.count(), 1);
    QCOMPARE(spies.state4.first().at(0).value<QVector<uint>>(), (QVector<uint> { 0, 17 }));
    QCOMPARE(spies.shunt.count(), 1);
    QCOMPARE(spies.shunt.first(), (QList<QVariant> { 17u, 4 }));
    QCOMPARE(spies.stop.count(), 1);
    QCOMPARE(spies.stop.first(), (QList<QVariant> { 17u, 33u, 4 }));
    QVERIFY(!log.contains(TestSmtpServer::Password));
    // AUTH LOGIN sends the password in base64, so a log of the raw dialogue would give it away in
    // this form and not in the plain one checked above.
    QVERIFY(!log.contains(QString::fromLatin1(TestSmtpServer::Password.toUtf8().toBase64())));

    const auto messages = m_server.messages();
    QCOMPARE(messages.size(), 1);
    const TestSmtpServer::Message& m = messages.first();
    QCOMPARE(m.server, security == 0 ? QStringLiteral("plain") : QStringLiteral("tls"));
    // Holds for both rows: on the plain port the link must have been upgraded before the mail. The
    // next check tells the two ways apart.
    QVERIFY(m.encrypted);
    QCOMPARE(m.startTls, security == 0);
    QCOMPARE(m.authUser, TestSmtpServer::User);
    QCOMPARE(m.mailFrom, TestSmtpServer::User);
    QCOMPARE(m.rcptTos, QStringList { Lab });
    // Every login went over the encrypted link.
    const auto auths = m_server.authAttempts();
    QCOMPARE(auths.size(), 1);
    QVERIFY(auths.first().ok && auths.first().encrypted);
    QCOMPARE(auths.first().mechanism, QStringLiteral("LOGIN"));

    // Equal counts mean that no line feed stands without its carriage return. A text with one
    // proper line end and one bare line feed would count 2 against 1.
    QVERIFY(!m.raw.contains("\n\n") && m.raw.count('\n') == m.raw.count("\r\n"));
    const ParsedMail mail = parseMail(m.raw);
    QCOMPARE(mail.headers.value("to"), Lab.toUtf8());
    QCOMPARE(mail.headers.value("from"), TestSmtpServer::User.toUtf8());
    QCOMPARE(decodeHeader(mail.headers.value("subject")), QStringLiteral("Commande Kelvorante™ - Dupont"));
    QVERIFY(!mail.headers.value("date").isEmpty());
    QVERIFY(!mail.headers.value("message-id").isEmpty());
    QVERIFY(mail.closed);
    // One text part and five attachments.
    QCOMPARE(mail.parts.size(), 6);
    QCOMPARE(QString::fromUtf8(mail.parts.at(0).decoded()),
        QStringLiteral("Bonjour,\r\n.\r\nci-joint la commande.\r\n..fin\r\n"));
    // The order in the mail, which is not that of setAttachments(): the PDF is handed over last
    // but comes first. Part 0 is the text, hence the i + 1 in the loop.
    const QList<QPair<QByteArray, QByteArray>> expected { { "Commande.pdf", pdf }, { "Photo_visage.jpg", face },
        { "Photo_sourir.jpg", smile }, { "Photo_ecarteur_1.jpg", retractor1 }, { "Photo_ecarteur_2.jpg", retractor2 } };
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(mail.parts.at(i + 1).headers.value("content-disposition"),
            "attachment; filename=" + expected.at(i).first + ";");
        QCOMPARE(mail.parts.at(i + 1).decoded(), expected.at(i).second);
    }
}

void TestSmtp::htmlAndTestMail_data()
{
    QTest::addColumn<int>("security");
    QTest::addColumn<bool>("html");
    QTest::newRow("notification, TLS") << 1 << true;
    QTest::newRow("notification, STARTTLS") << 0 << true;
    QTest::newRow("test mail, STARTTLS") << 0 << false;
}

void TestSmtp::htmlAndTestMail()
{
    QFETCH(int, security);
    QFETCH(bool, html);
    usePort(security);
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, security, 30000);
    // Attachments never leave with these two.
    smtp.setAttachments("face", "smile", "r1", "r2", "%PDF");
    const QString body
        = html ? QStringLiteral("<p>#SOC# a envoyé une fiche</p>") : QStringLiteral("Kelvorante™ test Email : OK");
    smtp.setMessage(QStringLiteral("Kelvorante™ Cloud - 2026.03.09"), body);
    Spies spies(smtp);
    QVERIFY(html ? smtp.sendHtmlMail(Lab) : smtp.sendTestMail(TestSmtpServer::User));
    // These two sends give no start signal yet do give a stop, so a receiver must cope with a stop
    // that had no start.
    QCOMPARE(spies.start.count(), 0);
    QCOMPARE(spies.success.count(), 1);
    QCOMPARE(spies.stop.count(), 1);

    const auto messages = m_server.messages();
    QCOMPARE(messages.size(), 1);
    const ParsedMail mail = parseMail(messages.first().raw);
    // One part although five attachments were set: an HTML or test mail leaves them out.
    QCOMPARE(mail.parts.size(), 1);
    QCOMPARE(mail.parts.first().headers.value("content-type"),
        html ? QByteArray("text/html; charset=\"UTF-8\"") : QByteArray("text/plain; charset=\"UTF-8\""));
    QCOMPARE(QString::fromUtf8(mail.parts.first().decoded()), body);
    QCOMPARE(messages.first().rcptTos, QStringList { html ? Lab : TestSmtpServer::User });
}

void TestSmtp::refusedByServer_data()
{
    QTest::addColumn<int>("security");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("reply");
    // Whose refusal it is: the account this client sends with, the
    // recipient's address, or the message.
    QTest::addColumn<int>("side");
    const QString user = TestSmtpServer::User;
    const QString password = TestSmtpServer::Password;
    // The rows follow the dialogue: login, MAIL FROM, RCPT TO, then the message itself. Each
    // expects the code the server answers with and the side that this code is charged to.
    QTest::newRow("wrong password, STARTTLS") << 0 << user << "mauvais" << Lab << "Commande"
                                              << "535" << int(SmtpRefused::Sender);
    QTest::newRow("wrong password, TLS") << 1 << user << "mauvais" << Lab << "Commande"
                                         << "535" << int(SmtpRefused::Sender);
    QTest::newRow("sender refused at MAIL FROM") << 1 << TestSmtpServer::RefusedSender << password << Lab << "Commande"
                                                 << "550" << int(SmtpRefused::Sender);
    QTest::newRow("recipient refused") << 1 << user << password << TestSmtpServer::RefusedRecipient << "Commande"
                                       << "550" << int(SmtpRefused::Recipient);
    QTest::newRow("message refused") << 0 << user << password << Lab << "Commande " + TestSmtpServer::RefusedSubject
                                     << "554" << int(SmtpRefused::Message);
}

void TestSmtp::refusedByServer()
{
    QFETCH(int, security);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, to);
    QFETCH(QString, subject);
    QFETCH(QString, reply);
    QFETCH(int, side);
    usePort(security);
    Smtp smtp(user, password, Host, security, 30000);
    // Empty arrays stand for photos that were not taken; the order then carries the PDF alone.
    smtp.setAttachments(QByteArray(), QByteArray(), QByteArray(), QByteArray(), "%PDF-1.4");
    smtp.setMessage(subject, QStringLiteral("corps"));
    smtp.setFicheIds(5, 6, 0);
    Spies spies(smtp);
    LogCapture log;
    smtp.sendOrderMail(to, false);

    QCOMPARE(spies.success.count(), 0);
    QCOMPARE(spies.state4.count(), 0);
    QCOMPARE(spies.shunt.count(), 0);
    QCOMPARE(spies.start.count(), 1);
    QCOMPARE(spies.stop.count(), 1);
    // The stop signal comes on failure too, with the ids and state 0, so whoever shows the case as
    // loading is released.
    QCOMPARE(spies.stop.first(), (QList<QVariant> { 5u, 6u, 0 }));
    QVERIFY(m_server.messages().isEmpty());
    QCOMPARE(smtp.state(), SmtpState::Closing);
    // The server's reply is in the log, the password is not.
    QVERIFY(log.contains(QStringLiteral("Smtp : dialogue ended by the reply")));
    QVERIFY(log.contains(reply));
    QVERIFY(!log.contains(password));
    // A refusal for good, as the server worded it, and whose it is.
    QVERIFY2(smtp.refusal().startsWith(reply), qPrintable(smtp.refusal()));
    QCOMPARE(int(smtp.refusedSide()), side);

    // The same refusal through the bool sends.
    Smtp again(user, password, Host, security, 30000);
    again.setMessage(subject, QStringLiteral("corps"));
    QVERIFY(!again.sendHtmlMail(to));
    QVERIFY2(again.refusal().startsWith(reply), qPrintable(again.refusal()));
    QCOMPARE(int(again.refusedSide()), side);
    // The next send of the same client starts without it.
    again.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
    // A refusal of the sender lies in the account, and this client would meet it again. In the
    // other rows a good recipient and subject are enough to get through, which shows that the
    // earlier refusal was cleared.
    if (side != int(SmtpRefused::Sender)) {
        QVERIFY(again.sendHtmlMail(Lab));
        QCOMPARE(again.refusal(), QString());
        QCOMPARE(again.refusedSide(), SmtpRefused::None);
    }
}

// The server accepts the message and then never answers QUIT: the caller is
// told at the acceptance, before the dialogue is given up, and the send
// counts as accepted.
void TestSmtp::acceptedThenSilent()
{
    usePort(1);
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, 1, 30000);
    // Short, so that waiting in vain for the answer to QUIT costs the test 2 s.
    smtp.setReplyLimit(2000);
    smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
    QElapsedTimer timer;
    timer.start();
    qint64 acceptedAt = -1;
    // Direct, so the time is taken inside the send at the moment of the signal. Through a queue it
    // would be taken after the send had returned, and the difference below would be lost.
    connect(
        &smtp, &Smtp::sendSuccess, this, [&] { acceptedAt = timer.elapsed(); }, Qt::DirectConnection);
    QVERIFY(smtp.sendHtmlMail(TestSmtpServer::SilentAfterDataRecipient));
    const qint64 returnedAt = timer.elapsed();
    QVERIFY(acceptedAt >= 0);
    // The gap is the reply limit spent on the answer to QUIT. It shows that the success was
    // reported before that wait and not after it.
    QVERIFY2(returnedAt - acceptedAt >= 2000, qPrintable(QStringLiteral("%1 %2").arg(acceptedAt).arg(returnedAt)));
    QCOMPARE(smtp.refusal(), QString());
    QCOMPARE(m_server.messages().size(), 1);
}

void TestSmtp::untrustedCertificate_data()
{
    QTest::addColumn<int>("security");
    QTest::addColumn<bool>("otherCa");
    QTest::newRow("STARTTLS, system CAs only") << 0 << false;
    QTest::newRow("TLS, system CAs only") << 1 << false;
    QTest::newRow("STARTTLS, another CA") << 0 << true;
    QTest::newRow("TLS, another CA") << 1 << true;
}

void TestSmtp::untrustedCertificate()
{
    QFETCH(int, security);
    QFETCH(bool, otherCa);
    usePort(security);
    // Either way the server's CA is not among the trusted ones: another CA takes its place, or no
    // file is set and the system's CAs remain.
    if (otherCa)
        KvConfig::set(KvConfig::Key::SmtpCaFile, m_server.otherCaFile());
    else
        KvConfig::remove(KvConfig::Key::SmtpCaFile);
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, security, 30000);
    smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
    Spies spies(smtp);
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!smtp.sendHtmlMail(Lab));
    // Given up on the certificate, well before the 30 s timeout given to the client.
    QVERIFY(timer.elapsed() < 15000);
    // The link is dropped before the login, so neither name nor password goes to a server that
    // could not prove who it is.
    QVERIFY(m_server.authAttempts().isEmpty());
    QVERIFY(m_server.messages().isEmpty());
    QCOMPARE(spies.success.count(), 0);
    QCOMPARE(spies.stop.count(), 1);
    QVERIFY(log.contains(QStringLiteral("Smtp : certificate refused")));
    // The server did not say no, so no refusal is reported; the reason is in the log alone.
    QCOMPARE(smtp.refusal(), QString());
}

void TestSmtp::refusedPort()
{
    KvConfig::set(KvConfig::Key::SmtpPort, TestSmtpServer::refusedPort());
    // Both modes, since a failed connection has to end the same way with and without TLS from the
    // first byte.
    for (int security : { 0, 1 }) {
        Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, security, 30000);
        smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
        smtp.setFicheIds(8, 9, 0);
        Spies spies(smtp);
        QElapsedTimer timer;
        timer.start();
        smtp.sendOrderMail(Lab, true);
        // A refused connection is known at once and must not be waited out for the 30 s timeout.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(spies.start.count(), 1);
        QCOMPARE(spies.stop.count(), 1);
        QCOMPARE(spies.stop.first(), (QList<QVariant> { 8u, 9u, 0 }));
        QCOMPARE(spies.success.count(), 0);
        // No server now: not a refusal, a later try may pass.
        QCOMPARE(smtp.refusal(), QString());
    }
}

void TestSmtp::unsafeRecipient_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("subject");
    // The rows put in characters with a meaning in the dialogue. A line break would start a new
    // command or header, and a > would close the address and turn the rest into parameters of RCPT
    // TO.
    QTest::newRow("recipient with CR LF")
        << Lab + "\r\nRCPT TO:<x@other.example>" << TestSmtpServer::User << "Commande";
    QTest::newRow("recipient with >") << Lab + "> NOTIFY=NEVER" << TestSmtpServer::User << "Commande";
    QTest::newRow("sender with LF") << Lab << TestSmtpServer::User + "\nBcc: x@other.example"
                                    << "Commande";
    QTest::newRow("subject with CR LF") << Lab << TestSmtpServer::User << "Commande\r\nBcc: x@other.example";
    // Nothing to inject here, but without a recipient there is no mail to send, so the client must
    // stop just as early.
    QTest::newRow("empty recipient") << QString() << TestSmtpServer::User << "Commande";
}

void TestSmtp::unsafeRecipient()
{
    QFETCH(QString, to);
    QFETCH(QString, from);
    QFETCH(QString, subject);
    // A peer that would see any connection.
    ScriptedPeer peer(ScriptedPeer::SplitEhlo, true, m_peerCerts);
    // Set before start(), as the thread reads it when it begins to wait. It is also the time each
    // row takes, because the expected outcome is that nobody connects.
    peer.acceptWaitMs = 1000;
    KvConfig::set(KvConfig::Key::SmtpPort, peer.start());
    Smtp smtp(from, TestSmtpServer::Password, Host, 1, 30000);
    smtp.setMessage(subject, QStringLiteral("corps"));
    smtp.setFicheIds(3, 4, 0);
    Spies spies(smtp);
    smtp.sendOrderMail(to, false);
    // The start and stop signals stay paired although the input is turned down before any
    // connection.
    QCOMPARE(spies.start.count(), 1);
    QCOMPARE(spies.stop.count(), 1);
    QCOMPARE(spies.stop.first(), (QList<QVariant> { 3u, 4u, 0 }));
    QCOMPARE(spies.success.count(), 0);
    // Lets the peer's full waiting time pass, so a late connection would still be seen, and makes
    // its result readable from this thread.
    peer.wait();
    QVERIFY(!peer.accepted);
}

void TestSmtp::splitEhloReply_data()
{
    QTest::addColumn<int>("script");
    QTest::addColumn<int>("security");
    QTest::newRow("plain EHLO before STARTTLS") << int(ScriptedPeer::SplitEhlo) << 0;
    QTest::newRow("EHLO over TLS") << int(ScriptedPeer::SplitEhlo) << 1;
    // The long answer does not name STARTTLS, yet the expected dialogue has the client ask for it:
    // the security setting decides, not the server's offer.
    QTest::newRow("long EHLO answers") << int(ScriptedPeer::LongEhlo) << 0;
}

void TestSmtp::splitEhloReply()
{
    QFETCH(int, script);
    QFETCH(int, security);
    // The peer's certificate comes from its own CA, so the file that init() set would make the
    // client refuse it.
    KvConfig::set(KvConfig::Key::SmtpCaFile,
        testcerts::writeFile(TestHome::path() + "/peer-ca.pem", m_peerCerts.caCertPem)
            ? TestHome::path() + "/peer-ca.pem"
            : QString());
    ScriptedPeer peer(ScriptedPeer::Script(script), security != 0, m_peerCerts);
    KvConfig::set(KvConfig::Key::SmtpPort, peer.start());
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, security, 30000);
    smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
    Spies spies(smtp);
    LogCapture log;
    QVERIFY(smtp.sendHtmlMail(Lab));
    peer.wait();
    QCOMPARE(spies.success.count(), 1);
    // The server's replies reach the log as excerpts, however long they are.
    for (const QString& message : log.messages())
        QVERIFY2(message.size() < 2 * MaxLoggedPeerChars + 100, qPrintable(message.left(300)));
    // A second EHLO once the link is encrypted: after STARTTLS, or again on
    // the link that was encrypted from the start.
    QList<QByteArray> expected { "EHLO localhost" };
    if (security == 0)
        expected << "STARTTLS";
    // The order is strict: login after the second EHLO, hence on the encrypted link, first the
    // user name and then the password, both in base64.
    expected << "EHLO localhost"
             << "AUTH LOGIN" << TestSmtpServer::User.toUtf8().toBase64() << TestSmtpServer::Password.toUtf8().toBase64()
             << "MAIL FROM:<" + TestSmtpServer::User.toUtf8() + ">"
             << "RCPT TO:<" + Lab.toUtf8() + ">"
             << "DATA"
             << "QUIT";
    // Compares the whole dialogue, so an extra, missing or misplaced command fails as well as a
    // wrong one.
    QCOMPARE(peer.lines, expected);
}

void TestSmtp::slowServerWithinReplyLimit()
{
    // Every reply comes 300 ms late: the whole dialogue lasts far longer
    // than the reply limit, but each reply comes within it.
    const QString caFile = TestHome::path() + "/peer-ca.pem";
    QVERIFY(testcerts::writeFile(caFile, m_peerCerts.caCertPem));
    KvConfig::set(KvConfig::Key::SmtpCaFile, caFile);
    ScriptedPeer peer(ScriptedPeer::SlowReplies, true, m_peerCerts);
    KvConfig::set(KvConfig::Key::SmtpPort, peer.start());
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, 1, 30000);
    // The longest reply is the one to EHLO: two writes of 300 ms each and the 150 ms between them,
    // about 750 ms, which still fits.
    smtp.setReplyLimit(1000);
    smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(smtp.sendHtmlMail(Lab));
    // Up to the acceptance the peer writes 12 times, 3.6 s, plus two pauses of 150 ms for the two
    // EHLO answers: about 3.9 s. A limit applied to the dialogue as a whole would have cut it off
    // after 1 s.
    QVERIFY(timer.elapsed() > 2000);
    peer.wait();
}

void TestSmtp::orderMailOnWorker()
{
    // The case editor's way: the client belongs to the GUI thread, the send
    // runs on a worker, the signals arrive on the GUI thread.
    usePort(0);
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, 0, 30000);
    smtp.setAttachments(QByteArray(), QByteArray(), "jpeg", QByteArray(), "%PDF-1.4");
    smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
    smtp.setFicheIds(21, 22, 0);
    // Lives on the test's thread. Signals raised on the worker are therefore queued to it, and the
    // two lists are touched by one thread only.
    QObject receiver;
    QList<QThread*> threads;
    QList<int> stops;
    connect(&smtp, &Smtp::sendSuccess, &receiver, [&] { threads << QThread::currentThread(); });
    connect(&smtp, &Smtp::ficheloadingStop, &receiver, [&](uint, uint, int avancement) {
        threads << QThread::currentThread();
        stops << avancement;
    });
    const bool done = onWorker([&] {
        smtp.sendOrderMail(Lab, true);
        return true;
    });
    QVERIFY(done);
    // Runs the event loop while it waits. The queued signals are not delivered without that, so a
    // plain comparison here could find the list still empty.
    QTRY_COMPARE(stops, QList<int> { 4 });
    // Two entries, the success and the stop, both on this thread and not on the worker.
    QCOMPARE(threads, (QList<QThread*> { QThread::currentThread(), QThread::currentThread() }));
    QCOMPARE(m_server.messages().size(), 1);
    // The text, the PDF and the one photo that has content: empty attachments are left out instead
    // of being sent as empty parts.
    QCOMPARE(parseMail(m_server.messages().first().raw).parts.size(), 3);
}

void TestSmtp::greetingRefused()
{
    KvConfig::set(KvConfig::Key::SmtpCaFile, TestHome::path() + "/peer-ca.pem");
    testcerts::writeFile(TestHome::path() + "/peer-ca.pem", m_peerCerts.caCertPem);
    // With TLS from the first byte the refusal arrives after the handshake, otherwise in clear;
    // the client must treat both alike.
    for (int security : { 0, 1 }) {
        ScriptedPeer peer(ScriptedPeer::Greeting554, security != 0, m_peerCerts);
        KvConfig::set(KvConfig::Key::SmtpPort, peer.start());
        Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, security, 30000);
        smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
        Spies spies(smtp);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!smtp.sendHtmlMail(Lab));
        QVERIFY(timer.elapsed() < 5000);
        peer.wait();
        // Shows that the failure came from the greeting and not from a connection that was never
        // made.
        QVERIFY(peer.accepted);
        // After a refusing greeting the client closes without a word, neither EHLO nor QUIT.
        QCOMPARE(peer.lines, QList<QByteArray>());
        QCOMPARE(spies.stop.count(), 1);
        QCOMPARE(spies.success.count(), 0);
        QVERIFY2(smtp.refusal().startsWith(QStringLiteral("554")), qPrintable(smtp.refusal()));
    }
}

void TestSmtp::replyNotInTime_data()
{
    QTest::addColumn<bool>("trickled");
    QTest::newRow("silent after the greeting") << false;
    QTest::newRow("EHLO answer trickled line by line") << true;
}

void TestSmtp::replyNotInTime()
{
    // Nothing, or a "250-" line every 250 ms and never a final line: each
    // reply as a whole must end within the limit, however often its lines come.
    QFETCH(bool, trickled);
    ScriptedPeer silent(ScriptedPeer::SilentAfterGreeting, false, m_peerCerts);
    // start() is called in the silent row alone. In the other one the peer has no thread, and its
    // destructor has nothing to wait for.
    KvConfig::set(KvConfig::Key::SmtpPort, trickled ? m_server.tricklePort() : silent.start());
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, 0, 30000);
    smtp.setReplyLimit(2000);
    smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
    smtp.setFicheIds(1, 2, 0);
    Spies spies(smtp);
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    smtp.sendOrderMail(Lab, false);
    const qint64 elapsed = timer.elapsed();
    // The lower bound shows that the full limit was granted. The upper one, half the time the
    // server goes on trickling, shows that the client gave up by itself and not because the lines
    // ended.
    QVERIFY2(elapsed >= 2000 && elapsed < TestSmtpServer::TrickleForMs / 2, qPrintable(QString::number(elapsed)));
    QCOMPARE(spies.stop.count(), 1);
    QCOMPARE(spies.stop.first(), (QList<QVariant> { 1u, 2u, 0 }));
    QCOMPARE(spies.success.count(), 0);
    QCOMPARE(spies.state4.count(), 0);
    QVERIFY(log.contains(QStringLiteral("no complete reply")));
    // A server that is too slow has refused nothing, so a later try may pass.
    QCOMPARE(smtp.refusal(), QString());
    if (trickled) {
        // The server's record of the session may come after the send has returned, hence the
        // polling.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.peerSessions().size(), 1, 20000);
        const TestSmtpServer::PeerSession session = m_server.peerSessions().first();
        QCOMPARE(session.peer, QStringLiteral("trickle"));
        QVERIFY(session.closedByClient);
    } else {
        silent.wait();
        // The dialogue stopped at its first command: the client sends nothing more on a link that
        // does not answer.
        QCOMPARE(silent.lines, QList<QByteArray> { "EHLO localhost" });
    }
}

namespace
{

// Reads one figure of this process: for VmRSS a line such as "VmRSS:   5120 kB" gives 5120. The
// colon belongs to the match, so a longer name with the same beginning is not taken. Returns -1
// where the file or the key does not exist, as on systems other than Linux.
qint64 statusKiB(const QByteArray& key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts the peak resident size afresh; false where the system does not allow it.
bool resetPeakResidentSize()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    // Unbuffered, so that write() reports the kernel's own answer. With a buffer it would return 1
    // at once, and a refusal would show up later, unseen.
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write("5") == 1;
}

} // namespace

void TestSmtp::floodingReply()
{
    // "250-" lines as fast as the link takes them: the client gives up once a
    // reply outgrows what any server sends, without holding the flood.
    // The link stays clear: no CA file to load, whose reading would weigh in
    // the peak.
    KvConfig::set(KvConfig::Key::SmtpCaFile, QString());
    KvConfig::set(KvConfig::Key::SmtpPort, m_server.floodPort());
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, 0, 30000);
    smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
    Spies spies(smtp);
    {
        // What a first send sets up once (the TLS library, the system CAs) is not the flood's.
        KvConfig::set(KvConfig::Key::SmtpPort, TestSmtpServer::refusedPort());
        Smtp first(TestSmtpServer::User, TestSmtpServer::Password, Host, 0, 30000);
        first.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
        // This send is meant to fail: no server is needed to get the one-time setup done before
        // the memory is measured.
        QVERIFY(!first.sendHtmlMail(Lab));
        KvConfig::set(KvConfig::Key::SmtpPort, m_server.floodPort());
    }
    // The order matters: the peak is set back, the current size is read as the base, and then
    // comes the send. Anything large allocated in between would be charged to the flood.
    const bool peakKnown = resetPeakResidentSize();
    const qint64 residentBefore = statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!smtp.sendHtmlMail(Lab));
    // Read straight after the send, before the polling and the messages below can raise the peak.
    const qint64 peak = statusKiB("VmHWM");
    // Ending before the reply limit means the size of the reply stopped it, not the time.
    QVERIFY2(timer.elapsed() < Smtp::ReplyLimitMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(spies.success.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.peerSessions().size(), 1, 20000);
    const TestSmtpServer::PeerSession session = m_server.peerSessions().first();
    QCOMPARE(session.peer, QStringLiteral("flood"));
    QVERIFY(session.closedByClient);
    // What the link's buffers hold on the way is all the flood gets out.
    QVERIFY2(session.bytesSent < TestSmtpServer::FloodBytes / 4, qPrintable(QString::number(session.bytesSent)));
    qInfo("the flood sent %lld bytes; peak resident size %lld KiB over the start", session.bytesSent,
        peak - residentBefore);
    // Both figures are in KiB, so the bound is 16 MiB. Where the system gives no peak, the memory
    // check is left out and the other checks still count.
    if (peakKnown && residentBefore > 0 && peak > 0)
        QVERIFY2(
            peak - residentBefore < 16 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(peak - residentBefore)));
    else
        qInfo("peak resident size not measurable here");
}

void TestSmtp::notificationAccount()
{
    KvConfig::set(KvConfig::Key::NotificationMailAddress, TestSmtpServer::User);
    KvConfig::set(KvConfig::Key::NotificationMailPassword, TestSmtpServer::Password);
    KvConfig::set(KvConfig::Key::NotificationMailServer, Host);
    const SmtpSettings account = SmtpSettings::notificationAccount();
    QCOMPARE(account.user, TestSmtpServer::User);
    QCOMPARE(account.server, Host);
    // Neither the security nor the timeout was set above: the account fills these in itself, with
    // TLS from the first byte and 30 s.
    QVERIFY(account.security != 0);
    QCOMPARE(account.timeout, 30000);
    // The account holds no port, so the test server's TLS port comes through the settings as for
    // the other clients.
    usePort(1);
    Smtp smtp(account);
    smtp.setMessage(QStringLiteral("Kelvorante™ Cloud"), QStringLiteral("<p>fiche</p>"));
    QVERIFY(smtp.sendHtmlMail(Lab));
    QCOMPARE(m_server.messages().size(), 1);
    QCOMPARE(m_server.messages().first().server, QStringLiteral("tls"));
}

// Gives the tests an event loop without a display. It may stand before the remaining test
// functions because the class is declared above.
QTEST_GUILESS_MAIN(TestSmtp)
namespace
{
// Gives the relay the shape still once it has passed more than bytes. A
// thread of its own watches: a send blocks the test's thread.
class HoldWhenPassed
{
public:
    // The watcher keeps a reference to the relay, so declare this object after the relay: it is
    // then destroyed, and its thread joined, first. The shape is copied and may go away.
    HoldWhenPassed(SlowRelay& relay, qint64 bytes, const SlowRelay::Shape& still)
        : m_watcher([this, &relay, bytes, still] {
            while (!m_done) {
                // Acts once, as m_held stays true from then on. Between two looks the relay can
                // pass a little more than bytes, so the limit is a lower bound and not an exact
                // cut.
                if (!m_held && relay.bytesSent() > bytes) {
                    relay.setShape(still);
                    m_held = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~HoldWhenPassed() { stop(); }
    HoldWhenPassed(const HoldWhenPassed&) = delete;
    HoldWhenPassed& operator=(const HoldWhenPassed&) = delete;
    // May be called again: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing after a test's own.
    void stop()
    {
        m_done = true;
        if (m_watcher.joinable())
            m_watcher.join();
    }
    // Final once stop() has returned. The tests check it to be sure that the link was really held
    // and that the send did not fail for another reason.
    bool held() const { return m_held; }

private:
    std::atomic_bool m_done { false };
    std::atomic_bool m_held { false };
    // Declared last, so both flags are initialised before the thread that reads them starts.
    std::thread m_watcher;
};

// An order mail carrying pdf for case idFiche (its laboratory idFiche + 1),
// whose replies are awaited 1.5 s after the client's bytes left.
void prepareSlowLinkMail(Smtp& smtp, const QByteArray& pdf, uint idFiche)
{
    // Far below the time the mails need on the slow links, so a limit counted from the start of
    // the sending would end them half way.
    smtp.setReplyLimit(1500);
    smtp.setAttachments(QByteArray(), QByteArray(), QByteArray(), QByteArray(), pdf);
    smtp.setMessage(QStringLiteral("Commande"), QStringLiteral("corps"));
    smtp.setFicheIds(idFiche, idFiche + 1, 0);
}
} // namespace

void TestSmtp::slowUplink_data()
{
    QTest::addColumn<qint64>("rate");
    // One column picks the kind of link by its sign: above 0 a proxy's buffer, 0 a plain uplink,
    // below 0 the size of one burst.
    QTest::addColumn<qint64>("proxyBuffer"); // 0: the link pushes back from its first byte
    QTest::addColumn<int>("pdfBytes");
    QTest::addColumn<int>("security");
    // The system's queue holds the mail's last blocks for seconds after the
    // socket handed them over.
    QTest::newRow("4 KiB/s, STARTTLS") << qint64(4 * 1024) << qint64(0) << 24 * 1024 << 0;
    QTest::newRow("4 KiB/s, TLS from the first byte") << qint64(4 * 1024) << qint64(0) << 24 * 1024 << 1;
    // A relay takes the whole mail at once and passes it on: the server's
    // answer comes seconds after the last byte left this computer.
    QTest::newRow("16 KiB/s behind a proxy's buffer, STARTTLS")
        << qint64(16 * 1024) << qint64(512 * 1024) << 64 * 1024 << 0;
    QTest::newRow("16 KiB/s behind a proxy's buffer, TLS from the first byte")
        << qint64(16 * 1024) << qint64(512 * 1024) << 64 * 1024 << 1;
    // A relay that takes 48 KiB at a time: this computer's queue moves in
    // bursts 3 s apart, the link moving all along.
    QTest::newRow("16 KiB/s, taken 48 KiB at a time") << qint64(16 * 1024) << -qint64(48 * 1024) << 96 * 1024 << 0;
}

void TestSmtp::slowUplink()
{
    // A mail whose bytes take several reply limits to cross a slow uplink,
    // moving all along: it is sent, whole, once.
    QFETCH(qint64, rate);
    QFETCH(qint64, proxyBuffer); // below 0: a relay taking that many bytes at a time
    QFETCH(int, pdfBytes);
    QFETCH(int, security);
    // The relay stands between the client and the shared server, which still does the real
    // dialogue. The mode of security therefore has to pick the server's port here, while the
    // client is given the relay's.
    SlowRelay relay(quint16(security == 0 ? m_server.plainPort() : m_server.tlsPort()),
        proxyBuffer > 0       ? SlowRelay::Shape::proxied(rate, proxyBuffer)
            : proxyBuffer < 0 ? SlowRelay::Shape::bursts(rate, -proxyBuffer)
                              : SlowRelay::Shape::uplink(rate));
    KvConfig::set(KvConfig::Key::SmtpPort, relay.port());
    const QByteArray pdf = "%PDF-1.4\n" + randomBytes(pdfBytes, 7);
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, security, 30000);
    prepareSlowLinkMail(smtp, pdf, 5);
    Spies spies(smtp);
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    smtp.sendOrderMail(Lab, false);
    // Base64 adds a third. 24 KiB become 32 KiB and need about 8 s at 4 KiB/s, 64 KiB become some
    // 85 KiB and need about 5.3 s at 16 KiB/s, and 96 KiB become 128 KiB and need about 8 s.
    // Against a limit of 1.5 s that is several times over.
    const qint64 took = timer.elapsed();
    QVERIFY2(spies.success.count() == 1, qPrintable(log.messages().join(QLatin1Char('\n'))));
    QCOMPARE(spies.stop.first(), (QList<QVariant> { 5u, 6u, 4 }));
    // The link was slow: the mail took several reply limits to cross.
    QVERIFY2(took > 3000, qPrintable(QString::number(took)));
    const auto messages = m_server.messages();
    // One message, so the slow crossing did not lead to a second try.
    QCOMPARE(messages.size(), 1);
    const ParsedMail mail = parseMail(messages.first().raw);
    QCOMPARE(mail.parts.size(), 2);
    QCOMPARE(mail.parts.at(1).decoded(), pdf);
}

void TestSmtp::takenWholeThenSilent()
{
    // A relay takes the whole mail at once and never passes its end on: the
    // send is given up once the mail could have crossed at the slowest pace
    // a link keeps and the reply limit went by, not held for ever.
    SlowRelay relay(quint16(m_server.plainPort()), SlowRelay::Shape::proxied(64 * 1024, 512 * 1024));
    KvConfig::set(KvConfig::Key::SmtpPort, relay.port());
    const int pdfBytes = 24 * 1024;
    const QByteArray pdf = "%PDF-1.4\n" + randomBytes(pdfBytes, 8);
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, 0, 30000);
    prepareSlowLinkMail(smtp, pdf, 8);
    Spies spies(smtp);
    LogCapture log;
    // Once the relay has passed part of the mail (the dialogue before it
    // holds far fewer bytes), it passes nothing more.
    SlowRelay::Shape still = SlowRelay::Shape::proxied(64 * 1024, 512 * 1024);
    still.held = true;
    // The PDF alone makes about 32 KiB in base64, so 8 KiB falls well inside the mail.
    HoldWhenPassed hold(relay, 8 * 1024, still);
    QElapsedTimer timer;
    timer.start();
    smtp.sendOrderMail(Lab, false);
    const qint64 took = timer.elapsed();
    // Ends the watcher before its result is read.
    hold.stop();
    QVERIFY(hold.held());
    QCOMPARE(spies.success.count(), 0);
    QCOMPARE(spies.stop.first(), (QList<QVariant> { 8u, 9u, 0 }));
    QVERIFY(log.contains(QStringLiteral("no complete reply")));
    // The mail's size after base64 divided by the slowest accepted pace: 24576 bytes become 32768,
    // which at a pace of 4096 bytes per second, say, would be 8000 ms. It multiplies before it
    // divides, to lose little to rounding.
    const qint64 crossingMs = qint64(pdfBytes) * 4 / 3 * 1000 / KvRoadPulse::SlowestLinkBytesPerSecond;
    // The 20 s on top leave room for the dialogue before the mail, the reply limit and a busy
    // machine.
    QVERIFY2(took < crossingMs + 20000, qPrintable(QString::number(took)));
    QCOMPARE(m_server.messages().size(), 0);
}

void TestSmtp::givenUpIsNotDelivered()
{
    // The link stops carrying part way through the mail, with the rest
    // queued here: the send is given up, and once the link carries again
    // nothing of that dialogue reaches the server, which delivers nothing.
    SlowRelay relay(quint16(m_server.plainPort()), SlowRelay::Shape::uplink(8 * 1024));
    KvConfig::set(KvConfig::Key::SmtpPort, relay.port());
    // About 128 KiB after base64, so with the link held after some 24 KiB most of the mail is
    // still waiting on this side.
    const QByteArray pdf = "%PDF-1.4\n" + randomBytes(96 * 1024, 9);
    Smtp smtp(TestSmtpServer::User, TestSmtpServer::Password, Host, 0, 30000);
    prepareSlowLinkMail(smtp, pdf, 11);
    Spies spies(smtp);
    LogCapture log;
    SlowRelay::Shape still = SlowRelay::Shape::uplink(8 * 1024);
    still.held = true;
    HoldWhenPassed hold(relay, 24 * 1024, still);
    smtp.sendOrderMail(Lab, false);
    hold.stop();
    QVERIFY(hold.held());
    QCOMPARE(spies.success.count(), 0);
    QCOMPARE(spies.stop.first(), (QList<QVariant> { 11u, 12u, 0 }));
    // Another reason than in takenWholeThenSilent(): there the bytes had left and the answer was
    // missing, here the bytes themselves stopped moving.
    QVERIFY(log.contains(QStringLiteral("the link carried nothing")));
    // A shape without the hold, so that whatever the relay or this computer still keeps of the
    // dialogue could now go through.
    relay.setShape(SlowRelay::Shape::uplink(0));
    // Keeps the event loop running for 3 s with the client still alive. A check made at once would
    // pass before any leftover had the time to arrive.
    QTest::qWait(3000);
    QCOMPARE(m_server.messages().size(), 0);
}

#include "tst_smtp.moc"
