/*
 * Runs the mail servers as a Python child process and talks to it through three channels:
 * command-line arguments carry the settings in, one READY line on its standard output brings the
 * four ports back, and files in the "out" folder report what happened. The reading methods parse
 * those files afresh at each call and keep no copy, so their results grow as the script writes and
 * are empty again after clear(). start() must succeed before the ports mean anything, and closing
 * the child's input is the signal to end.
 */
#include "tests/support/testsmtpserver.h"

#include "tests/support/loopbackports.h"
#include "tests/support/testcerts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <algorithm>

// These values are handed to the script by start(), so the tests and the servers share one
// definition.
const QString TestSmtpServer::User = QStringLiteral("cabinet@test.example");
const QString TestSmtpServer::Password = QStringLiteral("s3cret-Mot-de-passe");
const QString TestSmtpServer::RefusedSender = QStringLiteral("refused-sender@test.example");
const QString TestSmtpServer::RefusedRecipient = QStringLiteral("refused@lab.example");
const QString TestSmtpServer::RefusedSubject = QStringLiteral("REFUSE-554");
const QString TestSmtpServer::SilentAfterDataRecipient = QStringLiteral("silent-after-data@lab.example");

namespace
{

QString scriptPath()
{
    // KV_SOURCE_DIR in the environment wins; otherwise the path is built from the KV_SQL_DIR macro
    // fixed at compile time.
    const QString source = qEnvironmentVariable("KV_SOURCE_DIR");
    if (!source.isEmpty())
        return source + QStringLiteral("/tests/support/testsmtpserver.py");
    return QStringLiteral(KV_SQL_DIR "/../tests/support/testsmtpserver.py");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a log that does not exist yet simply yields
    // an empty list in jsonLines().
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file of one JSON object per line.
QList<QJsonObject> jsonLines(const QString& path)
{
    QList<QJsonObject> list;
    for (const QByteArray& line : readAll(path).split('\n')) {
        if (!line.trimmed().isEmpty())
            list << QJsonDocument::fromJson(line).object();
    }
    return list;
}

int messageNumber(const QString& fileName)
{
    // "msg-12.json" becomes "12.json" after the dash, then "12" before the dot, then 12; text that
    // is not a number gives 0.
    return fileName.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toInt();
}

} // namespace

TestSmtpServer::TestSmtpServer() = default;

TestSmtpServer::~TestSmtpServer()
{
    // The script is ended here, before the members go: m_process is destroyed first and m_dir,
    // declared before it, last, so the folder outlives the process that writes in it.
    stop();
}

bool TestSmtpServer::start()
{
    // A second call while the script runs changes nothing and keeps the same ports and
    // certificates.
    if (m_process.state() != QProcess::NotRunning)
        return true;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const TestCertificates chain = testcerts::makeServerChain();
    // Only the CA certificate of this second chain is written out; a client that trusts it alone
    // has a valid CA file that does not match the servers.
    const TestCertificates other = testcerts::makeServerChain(QStringLiteral("kv-test-other-ca"));
    if (!chain.isValid() || !other.isValid() || !testcerts::writeFile(m_dir.filePath("ca.pem"), chain.caCertPem)
        || !testcerts::writeFile(m_dir.filePath("other-ca.pem"), other.caCertPem)
        || !testcerts::writeFile(m_dir.filePath("server.pem"), chain.serverCertPem)
        || !testcerts::writeFile(m_dir.filePath("server.key"), chain.serverKeyPem)) {
        m_error = QStringLiteral("certificates not made");
        return false;
    }
    QDir().mkpath(m_dir.filePath("out"));

    // Standard error is kept apart so that Python's warnings cannot mix with the READY line parsed
    // below.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"),
        { scriptPath(), QStringLiteral("--out"), m_dir.filePath("out"), QStringLiteral("--cert"),
            m_dir.filePath("server.pem"), QStringLiteral("--key"), m_dir.filePath("server.key"),
            QStringLiteral("--user"), User, QStringLiteral("--password"), Password, QStringLiteral("--refused-sender"),
            RefusedSender, QStringLiteral("--refused-recipient"), RefusedRecipient, QStringLiteral("--refused-subject"),
            RefusedSubject, QStringLiteral("--silent-after-data-recipient"), SilentAfterDataRecipient,
            QStringLiteral("--trickle-ms"), QString::number(TrickleIntervalMs), QStringLiteral("--trickle-for-ms"),
            QString::number(TrickleForMs), QStringLiteral("--flood-bytes"), QString::number(FloodBytes) });
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return false;
    }
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // Being started only means that the interpreter runs; the ports are known once a full line has
    // arrived. The wait goes in steps of 200 ms for up to 30 s and stops early when the script
    // dies.
    while (!out.contains('\n') && timer.elapsed() < 30000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
    }
    const QList<QByteArray> words = out.trimmed().split(' ');
    // A good line has five words, such as "READY 4001 4002 4003 4004": plain, TLS, trickle and
    // flood port, in that order.
    if (words.size() != 5 || words.at(0) != "READY") {
        m_error = QStringLiteral("mail server did not start: ") + QString::fromUtf8(out)
            + QString::fromUtf8(m_process.readAllStandardError());
        // The script may still be running after an unexpected line; it is stopped so that a later
        // start() does not take it for a working server.
        stop();
        return false;
    }
    m_plainPort = quint16(words.at(1).toUInt());
    m_tlsPort = quint16(words.at(2).toUInt());
    m_tricklePort = quint16(words.at(3).toUInt());
    m_floodPort = quint16(words.at(4).toUInt());
    return true;
}

void TestSmtpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the script ends when its input closes
    // Up to 10 s for an orderly end, then a kill and up to 5 s more to collect the process.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString TestSmtpServer::caFile() const
{
    return m_dir.filePath("ca.pem");
}

QString TestSmtpServer::otherCaFile() const
{
    return m_dir.filePath("other-ca.pem");
}

QList<TestSmtpServer::Message> TestSmtpServer::messages() const
{
    QDir out(m_dir.filePath("out"));
    QStringList names = out.entryList({ QStringLiteral("msg-*.json") }, QDir::Files);
    // Sorted by number, since by name "msg-10.json" would come before "msg-9.json" and break the
    // oldest-first order.
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return messageNumber(a) < messageNumber(b); });
    QList<Message> list;
    for (const QString& name : names) {
        const QJsonObject facts = QJsonDocument::fromJson(readAll(out.filePath(name))).object();
        Message m;
        // Dropping the 5 characters of ".json" pairs "msg-7.json" with "msg-7.eml", the raw text
        // of the same message.
        m.raw = readAll(out.filePath(name.left(name.size() - 5) + QStringLiteral(".eml")));
        m.server = facts.value("server").toString();
        m.encrypted = facts.value("encrypted").toBool();
        m.startTls = facts.value("starttls").toBool();
        m.mailFrom = facts.value("mail_from").toString();
        for (const QJsonValue& v : facts.value("rcpt_tos").toArray())
            m.rcptTos << v.toString();
        m.authUser = facts.value("auth_user").toString();
        list << m;
    }
    return list;
}

QList<TestSmtpServer::AuthAttempt> TestSmtpServer::authAttempts() const
{
    QList<AuthAttempt> list;
    // The order is that of the lines in the log. A key absent from a line gives an empty string or
    // false.
    for (const QJsonObject& o : jsonLines(m_dir.filePath("out/auth.log")))
        list << AuthAttempt { o.value("server").toString(), o.value("mechanism").toString(), o.value("user").toString(),
            o.value("ok").toBool(), o.value("encrypted").toBool() };
    return list;
}

QList<TestSmtpServer::PeerSession> TestSmtpServer::peerSessions() const
{
    QList<PeerSession> list;
    // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53, far above
    // FloodBytes (67108864).
    for (const QJsonObject& o : jsonLines(m_dir.filePath("out/peers.log")))
        list << PeerSession { o.value("peer").toString(), qint64(o.value("sent").toDouble()),
            o.value("closed_by_client").toBool() };
    return list;
}

void TestSmtpServer::clear()
{
    QDir out(m_dir.filePath("out"));
    // Only the files go; the folder itself stays for the running script to write in.
    for (const QString& name : out.entryList(QDir::Files))
        out.remove(name);
}

quint16 TestSmtpServer::refusedPort()
{
    return freeLoopbackTcpUdpPort();
}
