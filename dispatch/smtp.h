#pragma once

#include "core/linkmeter.h"
#include "core/notice.h"
#include "dispatch/mailmessage.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector>

class QSslSocket;

// The mail account a client sends with.
struct SmtpSettings {
    QString user; // sender address and AUTH LOGIN user name
    QString password; // AUTH LOGIN password; never logged
    QString server; // host name of the mail server
    int security = 0; // 0: port 587 upgraded with STARTTLS; other: TLS from the first byte on 465
    int timeout = 30000; // ms, for the connection and for the TLS handshake

    // The program's own account for the new-case notifications (settings),
    // with TLS from the first byte.
    static SmtpSettings notificationAccount();
};

// The reply the dialogue waits for.
enum class SmtpState {
    AwaitGreeting,
    AwaitPlainHello,
    AwaitStartTls,
    AwaitTlsHello,
    AwaitSecureHello,
    AwaitUserPrompt,
    AwaitPasswordPrompt,
    AwaitAuthOk,
    AwaitSenderOk,
    AwaitRecipientOk,
    AwaitDataGo,
    AwaitMessageOk,
    Closing
};

// Whose a mail server's refusal for good (a 5xx) is, by the command it
// answered: the sending side's (the greeting, the hello, STARTTLS, AUTH, MAIL
// FROM: the account the program sends with, or its server), the recipient's
// address (RCPT TO), or the message itself (DATA and its end).
enum class SmtpRefused { None, Sender, Recipient, Message };

// Sends one mail to one recipient over SMTP with TLS (from the first byte, or
// after STARTTLS) and AUTH LOGIN, verifying the server's certificate against
// the system's CAs and the CA file of the settings. Each send runs the whole
// dialogue on the calling thread and returns when it has ended: the socket is
// made, used and deleted there. Signals reach receivers on other threads queued.
//
//     Smtp smtp(mail, password, server, security, 30000);
//     smtp.setMessage(subject, body);
//     const bool ok = smtp.sendHtmlMail(to);
class Smtp : public QObject
{
    Q_OBJECT
public:
    // Each reply, all its lines, must have come within this long after the
    // client's last bytes left this computer (and the time a relay that took
    // them at once needs to pass them on over the slowest link); a server
    // that stays silent, a link that carries nothing, or a reply trickled
    // without an end is given up and the send fails.
    static constexpr int ReplyLimitMs = 30000;
    // A reply longer than this, all its lines, is no mail server's: the send fails.
    static constexpr int MaxReplyBytes = 8 * 1024;

    Smtp(const QString& user, const QString& password, const QString& server, int security, int timeout);
    explicit Smtp(const SmtpSettings& settings);
    ~Smtp() override;

    void setMessage(const QString& subject, const QString& body);
    void setAttachments(const QByteArray& facePhoto, const QByteArray& smilePhoto, const QByteArray& retractorPhoto1,
        const QByteArray& retractorPhoto2, const QByteArray& orderPdf);
    void setFicheIds(uint idFiche, uint idCloudSociete2, uint idCloudFiche);

    // The order mail (text with the PDF and, when withPhotos, the photos).
    void sendOrderMail(const QString& to, bool withPhotos);
    // A text/html mail; true when the server accepted it.
    bool sendHtmlMail(const QString& to);
    // A text/plain mail to check an account; true when the server accepted
    // it. testMailResult() gives the box a window shows afterwards.
    bool sendTestMail(const QString& to);

    // The box a window shows after a test mail: valid or invalid account.
    static Notice testMailResult(bool success);

    int port() const { return m_port; }
    SmtpState state() const { return m_state; }
    // The reply by which the server refused the last send for good (a 5xx),
    // bounded for a person to read; empty when it was accepted or may pass
    // later (no link, a silence, a 4xx).
    QString refusal() const { return m_refusal; }
    // Whose that refusal is; None when there was none.
    SmtpRefused refusedSide() const { return m_refusedSide; }
    // Shortens the reply limit (tests).
    void setReplyLimit(int ms) { m_replyLimit = ms; }

public slots:
    void errorReceived(QAbstractSocket::SocketError socketError);
    void disconnected();
    void connected();
    void readyRead();
    void connectSocketEncripted(const QString& host, int port);
    void connectSocket(const QString& host, int port);

signals:
    void status(const QString& text);
    void ficheloadingStart(uint idFiche);
    void ficheloadingStop(uint idFiche, uint idCloudSociete2, int avancement);
    void askconnectSocketEncripted(const QString& host, int port);
    void askconnectSocket(const QString& host, int port);
    // The server accepted the message (its reply to the data), before the
    // dialogue's end: what comes after cannot take it back. A caller that
    // must never send twice counts it sent from here (a direct connection),
    // the program's end may come before the send returns.
    void sendSuccess();
    void FicheUIsetAvancement(uint idFiche, int avancement);
    void update_fiche_to_avancement_4(QVector<uint> ficheInt);
    void FicheUIsetAvancementShunt(uint idFiche, int avancement);

private:
    bool send(MailContent::Kind kind, const QString& to, bool withPhotos);
    void runDialogue();
    void handleReply(const QByteArray& code);
    void writeCommand(const QByteArray& command);
    // Writes the client's turn; its reply is awaited from when it has left.
    void writeTurn(const QByteArray& bytes);
    // Looks at what of the client's bytes left this computer.
    void watchLink();
    void fail();
    void onEncrypted();
    void emitStopOnce();

    QSslSocket* m_socket = nullptr;
    int m_timeout = 30000;
    int m_replyLimit = ReplyLimitMs;
    // Since the client last wrote or its bytes last left: the wait for the
    // reply, which starts once the link is no longer busy with them.
    QElapsedTimer m_sinceWrite;
    KvLinkMeter m_meter;
    // The mark of the dialogue's connection while it runs.
    KvLinkUnderWay* m_underWay = nullptr;
    qint64 m_busyAtWrite = 0; // how long the link was still busy with what left then
    bool m_success = false;
    QString m_refusal;
    SmtpRefused m_refusedSide = SmtpRefused::None;
    QByteArray m_message;
    uint m_idFiche = uint(-1);
    uint m_idCloudSociete2 = uint(-1);
    uint m_idCloudFiche = uint(-1);
    OrderMail m_documents;
    QString m_subject;
    QString m_body;
    QString m_from;
    QString m_to;
    QByteArray m_response; // reply lines since the last step, for the log
    QByteArray m_pending; // bytes of a line not yet complete
    QString m_user;
    QString m_password;
    QString m_server;
    int m_port = 587;
    bool m_startTls = true;
    SmtpState m_state = SmtpState::Closing;
    bool m_stopEmitted = false;
    bool m_ehloOnEncrypted = false;
};
