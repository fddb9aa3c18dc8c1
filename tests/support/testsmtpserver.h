#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Two mail servers on 127.0.0.1 for the tests, run by Debian's python3-aiosmtpd
// (testsmtpserver.py beside this file, started with /usr/bin/python3): one on
// a plain port that requires STARTTLS before AUTH, one with TLS from the first
// byte. Both accept AUTH LOGIN for User / Password only, and present a
// certificate for "localhost" and 127.0.0.1 from a throwaway CA (caFile()).
// RefusedSender logs in with Password too, and its MAIL FROM answers 550.
// RCPT TO RefusedRecipient answers 550; a message whose subject holds
// RefusedSubject answers 554. A session with RCPT TO SilentAfterDataRecipient
// accepts its message and then never answers QUIT (the link held open until
// the client closes it). Accepted messages are read back with messages().
//
// Beside them, two misbehaving peers on clear links (a client with security 0
// reaches them): after a 220 greeting each answers EHLO with "250-" lines and
// never a final line. The trickling one sends a short line every
// TrickleIntervalMs for TrickleForMs and then closes the link; the flooding
// one sends long lines as fast as the link takes them, up to FloodBytes, and
// then holds the link open, silent. peerSessions() tells how each session ended.
//
//     TestSmtpServer smtp;
//     QVERIFY2(smtp.start(), qPrintable(smtp.errorString()));
//     KvConfig::set(KvConfig::Key::SmtpCaFile, smtp.caFile());
//     KvConfig::set(KvConfig::Key::SmtpPort, smtp.tlsPort());
//     ... send to "127.0.0.1" with TestSmtpServer::User / Password ...
//     QCOMPARE(smtp.messages().size(), 1);
class TestSmtpServer
{
public:
    static const QString User;
    static const QString Password;
    static const QString RefusedSender;
    static const QString RefusedRecipient;
    static const QString RefusedSubject;
    static const QString SilentAfterDataRecipient;
    static constexpr int TrickleIntervalMs = 250;
    static constexpr int TrickleForMs = 30000;
    static constexpr qint64 FloodBytes = 64 * 1024 * 1024;

    struct Message {
        QByteArray raw; // as received, dot-stuffing removed, CR LF kept
        QString server; // "plain" or "tls"
        bool encrypted = false;
        bool startTls = false; // the session was upgraded with STARTTLS
        QString mailFrom;
        QStringList rcptTos;
        QString authUser;
    };
    struct AuthAttempt {
        QString server;
        QString mechanism;
        QString user;
        bool ok = false;
        bool encrypted = false;
    };
    // One session of a misbehaving peer, written when it ended.
    struct PeerSession {
        QString peer; // "trickle" or "flood"
        qint64 bytesSent = 0; // after EHLO
        bool closedByClient = false; // the client closed the link before the peer was done
    };

    TestSmtpServer();
    ~TestSmtpServer();
    TestSmtpServer(const TestSmtpServer&) = delete;
    TestSmtpServer& operator=(const TestSmtpServer&) = delete;

    // Makes the certificates and starts both servers; false (errorString()) on failure.
    bool start();
    void stop();
    QString errorString() const { return m_error; }

    quint16 plainPort() const { return m_plainPort; }
    quint16 tlsPort() const { return m_tlsPort; }
    quint16 tricklePort() const { return m_tricklePort; }
    quint16 floodPort() const { return m_floodPort; }
    // PEM file of the CA that signed the servers' certificate.
    QString caFile() const;
    // PEM file of another CA that signed nothing the servers present.
    QString otherCaFile() const;

    // Accepted messages, oldest first.
    QList<Message> messages() const;
    // Every AUTH attempt, oldest first.
    QList<AuthAttempt> authAttempts() const;
    // Every ended session of the misbehaving peers, oldest first.
    QList<PeerSession> peerSessions() const;
    // Forgets the messages, AUTH attempts and peer sessions so far.
    void clear();

    // A loopback port where nothing listens.
    static quint16 refusedPort();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_plainPort = 0;
    quint16 m_tlsPort = 0;
    quint16 m_tricklePort = 0;
    quint16 m_floodPort = 0;
    QString m_error;
};
