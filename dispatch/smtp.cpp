#include "dispatch/smtp.h"

#include "core/config.h"
#include "core/logtext.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

namespace
{

constexpr int StandardPort = 587;
constexpr int TlsPort = 465;
// What the socket takes in ahead of the client's reading.
constexpr qint64 ReadBufferBytes = 64 * 1024;

QByteArray expectedCode(SmtpState state)
{
    switch (state) {
    case SmtpState::AwaitGreeting:
    case SmtpState::AwaitStartTls:
        return "220";
    case SmtpState::AwaitPlainHello:
    case SmtpState::AwaitTlsHello:
    case SmtpState::AwaitSecureHello:
    case SmtpState::AwaitSenderOk:
    case SmtpState::AwaitRecipientOk:
    case SmtpState::AwaitMessageOk:
        return "250";
    case SmtpState::AwaitUserPrompt:
    case SmtpState::AwaitPasswordPrompt:
        return "334";
    case SmtpState::AwaitAuthOk:
        return "235";
    case SmtpState::AwaitDataGo:
        return "354";
    case SmtpState::Closing:
        break;
    }
    return QByteArray();
}

// Whose a 5xx answering the command that state waits on is.
SmtpRefused refusedSideOf(SmtpState state)
{
    switch (state) {
    case SmtpState::AwaitRecipientOk:
        return SmtpRefused::Recipient;
    case SmtpState::AwaitDataGo:
    case SmtpState::AwaitMessageOk:
        return SmtpRefused::Message;
    case SmtpState::Closing:
        return SmtpRefused::None;
    default:
        // The greeting, the hellos, STARTTLS, AUTH and MAIL FROM: the
        // account this client sends with, or its server.
        return SmtpRefused::Sender;
    }
}

// The system's CAs plus those of the CA file setting, when one is set.
QSslConfiguration tlsConfiguration()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = KvConfig::getString(KvConfig::Key::SmtpCaFile);
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (extra.isEmpty())
            qWarning() << "Smtp : no certificate read from the CA file" << logExcerpt(caFile, MaxLoggedTextChars);
        conf.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    return conf;
}

} // namespace

SmtpSettings SmtpSettings::notificationAccount()
{
    SmtpSettings s;
    s.user = KvConfig::getString(KvConfig::Key::NotificationMailAddress);
    s.password = KvConfig::getString(KvConfig::Key::NotificationMailPassword);
    s.server = KvConfig::getString(KvConfig::Key::NotificationMailServer);
    s.security = 1;
    s.timeout = 30000;
    return s;
}

Smtp::Smtp(const QString& user, const QString& password, const QString& server, int security, int timeout)
    : m_timeout(timeout)
    , m_from(user)
    , m_user(user)
    , m_password(password)
    , m_server(server)
    , m_port(security == 0 ? StandardPort : TlsPort)
    , m_startTls(security == 0)
{
    const int port = KvConfig::getInt(KvConfig::Key::SmtpPort);
    if (port > 0)
        m_port = port;
    // The result signals cross threads queued: their argument type must be known.
    qRegisterMetaType<QVector<uint>>();
    connect(this, &Smtp::askconnectSocket, this, &Smtp::connectSocket, Qt::DirectConnection);
    connect(this, &Smtp::askconnectSocketEncripted, this, &Smtp::connectSocketEncripted, Qt::DirectConnection);
}

Smtp::Smtp(const SmtpSettings& settings)
    : Smtp(settings.user, settings.password, settings.server, settings.security, settings.timeout)
{
}

Smtp::~Smtp()
{
    delete m_socket;
}

void Smtp::setMessage(const QString& subject, const QString& body)
{
    m_subject = subject;
    m_body = body;
}

void Smtp::setAttachments(const QByteArray& facePhoto, const QByteArray& smilePhoto, const QByteArray& retractorPhoto1,
    const QByteArray& retractorPhoto2, const QByteArray& orderPdf)
{
    m_documents.facePhoto = facePhoto;
    m_documents.smilePhoto = smilePhoto;
    m_documents.retractorPhoto1 = retractorPhoto1;
    m_documents.retractorPhoto2 = retractorPhoto2;
    m_documents.pdf = orderPdf;
}

void Smtp::setFicheIds(uint idFiche, uint idCloudSociete2, uint idCloudFiche)
{
    m_idFiche = idFiche;
    m_idCloudSociete2 = idCloudSociete2;
    m_idCloudFiche = idCloudFiche;
}

void Smtp::sendOrderMail(const QString& to, bool withPhotos)
{
    emit ficheloadingStart(m_idFiche);
    send(MailContent::Kind::Order, to, withPhotos);
}

bool Smtp::sendHtmlMail(const QString& to)
{
    return send(MailContent::Kind::Html, to, false);
}

bool Smtp::sendTestMail(const QString& to)
{
    return send(MailContent::Kind::Text, to, false);
}

Notice Smtp::testMailResult(bool success)
{
    if (success)
        return Notice::information(tr("Adresse Email valide"),
            tr("Les paramètres de messagerie sont valides.") + QLatin1Char('\n')
                + tr("Vous pouvez à présent envoyer des commandes par Email avec votre logiciel.") + QLatin1Char('\n')
                + tr("Un Email de vérification a été envoyé à votre adresse Email."));
    return Notice::error(tr("Adresse Email invalide"),
        tr("La configuration a échoué.") + QLatin1Char('\n')
            + tr("Veuillez vérifier votre connexion internet et/ou vos identifiants Email."));
}

bool Smtp::send(MailContent::Kind kind, const QString& to, bool withPhotos)
{
    m_success = false;
    m_refusal.clear();
    m_refusedSide = SmtpRefused::None;
    m_stopEmitted = false;
    m_ehloOnEncrypted = false;
    m_response.clear();
    m_pending.clear();
    m_to = to;
    m_state = SmtpState::Closing;

    // The recipient may come from another company's row: nothing that could
    // end a command or a header line goes out.
    if (to.trimmed().isEmpty() || !MailMessage::isSafeAddress(to) || !MailMessage::isSafeAddress(m_from)
        || !MailMessage::isSafeSubject(m_subject)) {
        qWarning() << "Smtp : recipient, sender or subject refused; nothing sent";
        emitStopOnce();
        return false;
    }

    MailContent content;
    content.kind = kind;
    content.from = m_from;
    content.to = to;
    content.subject = m_subject;
    content.body = m_body;
    if (kind == MailContent::Kind::Order) {
        content.documents = m_documents;
        content.withPhotos = withPhotos;
    }
    m_message = MailMessage::build(content);

    delete m_socket;
    m_socket = new QSslSocket; // belongs to the thread that runs this send
    m_socket->setSslConfiguration(tlsConfiguration());
    m_socket->setReadBufferSize(ReadBufferBytes);
    connect(m_socket, &QSslSocket::readyRead, this, &Smtp::readyRead, Qt::DirectConnection);
    connect(m_socket, &QSslSocket::connected, this, &Smtp::connected, Qt::DirectConnection);
    connect(m_socket, &QSslSocket::disconnected, this, &Smtp::disconnected, Qt::DirectConnection);
    connect(m_socket, &QSslSocket::encrypted, this, &Smtp::onEncrypted, Qt::DirectConnection);
    // The server answers once it has everything: the wait for a reply starts
    // when the client's bytes have left this computer, not when the system
    // took them.
    m_meter = KvLinkMeter();
    connect(
        m_socket, &QSslSocket::bytesWritten, this,
        [this](qint64 n) {
            m_meter.handed(n, m_socket->isEncrypted() ? 0 : n);
            watchLink();
        },
        Qt::DirectConnection);
    connect(
        m_socket, &QSslSocket::encryptedBytesWritten, this,
        [this](qint64 n) {
            m_meter.handed(0, n);
            watchLink();
        },
        Qt::DirectConnection);
    connect(
        m_socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
        [](const QList<QSslError>& errors) {
            for (const QSslError& e : errors)
                qWarning() << "Smtp : certificate refused:" << logExcerpt(e.errorString(), MaxLoggedTextChars);
        },
        Qt::DirectConnection);

    m_state = SmtpState::AwaitGreeting;
    if (m_startTls)
        emit askconnectSocket(m_server, m_port);
    else
        emit askconnectSocketEncripted(m_server, m_port);

    if (!m_socket->waitForConnected(m_timeout)) {
        qWarning() << "Smtp : no connection to" << m_server << m_port << ":"
                   << logExcerpt(m_socket->errorString(), MaxLoggedTextChars);
        m_state = SmtpState::Closing;
        m_socket->abort();
    } else {
        // Until the dialogue ends, the program's end takes the mail back.
        KvLinkUnderWay underWay(m_socket->socketDescriptor());
        m_underWay = &underWay;
        runDialogue();
        m_underWay = nullptr;
    }

    m_socket->disconnect(this);
    m_socket->abort();
    delete m_socket;
    m_socket = nullptr;
    emitStopOnce();
    return m_success;
}

void Smtp::runDialogue()
{
    // Reading never pushes the limit back: a reply trickled line by line
    // must still end in time.
    m_sinceWrite.start();
    while (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) {
        watchLink();
        const qint64 left = m_replyLimit + m_busyAtWrite - m_sinceWrite.elapsed();
        if (left <= 0) {
            if (m_meter.leftBytes() < m_meter.handedBytes())
                qWarning() << "Smtp : the link carried nothing for" << m_replyLimit << "ms, the dialogue is given up";
            else
                qWarning() << "Smtp : no complete reply within" << m_replyLimit << "ms, the dialogue is given up";
            m_state = SmtpState::Closing;
            // Nothing of the dialogue reaches the server after it was given
            // up: a mail still queued here is not delivered behind the
            // failure the window tells.
            if (m_underWay)
                m_underWay->release();
            KvLinkMeter::dropUnsentOnClose(m_socket->socketDescriptor());
            m_socket->abort();
            break;
        }
        const int slice = int(qMin<qint64>(left, 200));
        // A closing socket no longer reads; it is driven to its end by this wait.
        if (m_socket->state() == QAbstractSocket::ClosingState)
            m_socket->waitForDisconnected(slice);
        else
            m_socket->waitForReadyRead(slice);
    }
}

void Smtp::errorReceived(QAbstractSocket::SocketError socketError)
{
    emitStopOnce();
    qDebug() << "error " << socketError;
}

void Smtp::disconnected()
{
    qDebug() << "disconneted " << (m_socket ? logExcerpt(m_socket->errorString(), MaxLoggedTextChars) : QString());
    emitStopOnce();
}

void Smtp::connected()
{
    qDebug() << "Connected ";
}

void Smtp::connectSocketEncripted(const QString& host, int port)
{
    m_socket->connectToHostEncrypted(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void Smtp::connectSocket(const QString& host, int port)
{
    m_socket->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void Smtp::readyRead()
{
    qDebug() << "readyRead";
    // A reply ends at its final line (code and a space); a line that is not
    // complete yet waits for the rest. No more is taken in than one reply may
    // hold, whatever the server sends.
    while (m_socket && m_state != SmtpState::Closing && m_socket->bytesAvailable() > 0) {
        m_pending += m_socket->read(MaxReplyBytes + 1 - m_response.size() - m_pending.size());
        int end;
        while (m_state != SmtpState::Closing && (end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end + 1);
            m_pending.remove(0, end + 1);
            m_response += line;
            const QByteArray text = line.trimmed();
            if (text.size() >= 4 && text.at(3) == '-')
                continue;
            qDebug() << "Server response: " << logExcerpt(m_response.trimmed());
            handleReply(text.left(3));
        }
        if (m_state != SmtpState::Closing && m_response.size() + m_pending.size() > MaxReplyBytes) {
            qWarning() << "Smtp : a reply longer than" << MaxReplyBytes << "bytes, the dialogue is given up";
            fail();
        }
    }
    if (m_socket && m_state == SmtpState::Closing && (!m_pending.isEmpty() || m_socket->bytesAvailable() > 0)) {
        // A reply after the end (the answer to QUIT, or anything after a
        // failure) only closes the link.
        m_socket->readAll();
        m_pending.clear();
        m_response.clear();
        m_socket->disconnectFromHost();
    }
}

void Smtp::writeCommand(const QByteArray& command)
{
    writeTurn(command + "\r\n");
}

void Smtp::writeTurn(const QByteArray& bytes)
{
    m_sinceWrite.restart();
    m_busyAtWrite = 0;
    m_socket->write(bytes);
    m_socket->flush();
}

void Smtp::watchLink()
{
    if (!m_socket || m_socket->socketDescriptor() < 0)
        return;
    const qint64 before = m_meter.leftBytes();
    const qint64 left = m_meter.measure(m_socket->socketDescriptor(), m_socket->encryptedBytesToWrite());
    // Bytes still leaving: the client is still sending, the reply cannot
    // have come yet; and a relay that took them at once may still be
    // passing them on over a slow link.
    if (left > before) {
        m_sinceWrite.restart();
        m_busyAtWrite = m_meter.busyForMs();
    }
}

void Smtp::fail()
{
    m_socket->disconnectFromHost();
    qWarning() << "Smtp : dialogue ended by the reply" << logExcerpt(m_response.trimmed());
    m_state = SmtpState::Closing;
    m_success = false;
    m_response.clear();
}

void Smtp::handleReply(const QByteArray& code)
{
    if (m_state == SmtpState::Closing) {
        m_response.clear();
        m_socket->disconnectFromHost();
        return;
    }
    if (code != expectedCode(m_state)) {
        if (code == "221") {
            // The server ends the dialogue.
            m_state = SmtpState::Closing;
            m_socket->disconnectFromHost();
        } else {
            // A 5xx holds for every later try; any other may pass then.
            if (code.startsWith('5')) {
                m_refusal = logExcerpt(QString::fromUtf8(m_response.trimmed().split('\n').last().trimmed()));
                m_refusedSide = refusedSideOf(m_state);
            }
            fail();
        }
        return;
    }
    m_response.clear();

    switch (m_state) {
    case SmtpState::AwaitGreeting:
        writeCommand("EHLO localhost");
        m_state = m_startTls ? SmtpState::AwaitPlainHello : SmtpState::AwaitTlsHello;
        break;
    case SmtpState::AwaitPlainHello:
        writeCommand("STARTTLS");
        m_state = SmtpState::AwaitStartTls;
        break;
    case SmtpState::AwaitStartTls:
        // Anything the server sent in the clear after its 220 is dropped; the
        // next EHLO leaves once the link is encrypted.
        m_pending.clear();
        m_state = SmtpState::AwaitSecureHello;
        m_ehloOnEncrypted = true;
        m_socket->startClientEncryption();
        break;
    case SmtpState::AwaitTlsHello:
        if (!m_socket->isEncrypted()) {
            m_socket->startClientEncryption();
            if (!m_socket->waitForEncrypted(m_timeout)) {
                qWarning() << "Smtp : TLS handshake failed:" << logExcerpt(m_socket->errorString(), MaxLoggedTextChars);
                fail();
                break;
            }
        }
        writeCommand("EHLO localhost");
        m_state = SmtpState::AwaitSecureHello;
        break;
    case SmtpState::AwaitSecureHello:
        if (!m_socket->isEncrypted()) {
            // The login never leaves over a plain link.
            fail();
            break;
        }
        qDebug() << "Auth";
        writeCommand("AUTH LOGIN");
        m_state = SmtpState::AwaitUserPrompt;
        break;
    case SmtpState::AwaitUserPrompt:
        qDebug() << "Username";
        writeCommand(m_user.toUtf8().toBase64());
        m_state = SmtpState::AwaitPasswordPrompt;
        break;
    case SmtpState::AwaitPasswordPrompt:
        qDebug() << "Pass";
        writeCommand(m_password.toUtf8().toBase64());
        m_state = SmtpState::AwaitAuthOk;
        break;
    case SmtpState::AwaitAuthOk:
        qDebug() << "MAIL FROM:<" << m_from << ">";
        writeCommand("MAIL FROM:<" + m_from.toUtf8() + ">");
        m_state = SmtpState::AwaitSenderOk;
        break;
    case SmtpState::AwaitSenderOk:
        writeCommand("RCPT TO:<" + m_to.toUtf8() + ">");
        m_state = SmtpState::AwaitRecipientOk;
        break;
    case SmtpState::AwaitRecipientOk:
        writeCommand("DATA");
        m_state = SmtpState::AwaitDataGo;
        break;
    case SmtpState::AwaitDataGo:
        writeTurn(m_message + "\r\n.\r\n");
        m_state = SmtpState::AwaitMessageOk;
        break;
    case SmtpState::AwaitMessageOk:
        writeCommand("QUIT");
        qDebug() << "Message sent";
        m_success = true;
        m_state = SmtpState::Closing;
        emit update_fiche_to_avancement_4(QVector<uint> { m_idCloudFiche, m_idFiche });
        emit FicheUIsetAvancementShunt(m_idFiche, 4);
        emit sendSuccess();
        qDebug() << "SMTP 250 idFiche" << m_idFiche;
        break;
    case SmtpState::Closing:
        break;
    }
}

void Smtp::onEncrypted()
{
    m_sinceWrite.restart();
    if (m_ehloOnEncrypted) {
        m_ehloOnEncrypted = false;
        writeCommand("EHLO localhost");
    }
}

void Smtp::emitStopOnce()
{
    if (m_stopEmitted)
        return;
    m_stopEmitted = true;
    emit ficheloadingStop(m_idFiche, m_idCloudSociete2, m_success ? 4 : 0);
}
