/*
 * Serves PUT, GET and DELETE of in-memory objects over a small HTTP/1.1 parser, with replies that
 * can be slowed, cut short or failed on request. Bytes from a socket gather in its connection's
 * input; processInput cuts out one request at a time, handle checks it and reads or changes the
 * objects, and reply frames the answer, leaving slow bodies to sendNextChunk. The connection table
 * has no lock and belongs to the server's thread, while settings, objects and log share one mutex.
 * ObjectStore owns that thread and opens and destroys the server on it.
 */
#include "tests/support/objectstore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace
{

// Bounds the input held for a client whose header has not yet ended with a blank line.
constexpr int MaxHeaderBytes = 64 * 1024;

// A status without a case of its own, such as the 500 of a failing object, goes out as "500
// Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    default:
        return "Status";
    }
}

// Code and message go in unescaped, so they must hold no XML markup; the callers pass fixed texts.
QByteArray errorDocument(const QByteArray& code, const QByteArray& message)
{
    return "<?xml version='1.0' encoding='UTF-8'?><Error><Code>" + code + "</Code><Message>" + message
        + "</Message></Error>";
}

// Must give the same key that handle cuts from a request path: bucket "b" and name "dir/a.txt"
// give "b/dir/a.txt", as does "/b/dir/a.txt" without its first slash.
QString objectKey(const QString& bucket, const QString& name)
{
    return bucket + QLatin1Char('/') + name;
}

} // namespace

// While busy is set, input still grows but is not parsed, so the reply to a later request cannot
// land inside the body being sent.
struct ObjectStoreServer::Connection {
    QByteArray input;
    QByteArray pendingBody; // throttled reply body still to send
    bool busy = false; // a throttled reply is being sent
};

ObjectStoreServer::ObjectStoreServer(QObject* parent)
    : QObject(parent)
    , m_nowSecs([] { return QDateTime::currentSecsSinceEpoch(); })
{
}

// Has to run on the server's thread, because close() touches the sockets.
ObjectStoreServer::~ObjectStoreServer()
{
    close();
    EVP_PKEY_free(m_publicKey);
}

bool ObjectStoreServer::setPublicKey(const QByteArray& pem)
{
    // The BIO reads pem in place without copying it, so it must not outlive this call.
    std::unique_ptr<BIO, decltype(&BIO_free_all)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free_all);
    EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    // The new key is parsed before the old one is touched: a text that does not parse leaves the
    // earlier key in force.
    if (!key)
        return false;
    // checkSignature holds this mutex while it verifies, so the old key is not freed under it.
    QMutexLocker lock(&m_mutex);
    EVP_PKEY_free(m_publicKey);
    m_publicKey = key;
    return true;
}

void ObjectStoreServer::setServiceAccount(const QString& account)
{
    QMutexLocker lock(&m_mutex);
    m_account = account;
}

// The function is called with the mutex held, so it must not call back into a locking method of
// this server, which would deadlock. It must not be empty either.
void ObjectStoreServer::setClock(std::function<qint64()> nowSecs)
{
    QMutexLocker lock(&m_mutex);
    m_nowSecs = std::move(nowSecs);
}

void ObjectStoreServer::setThrottle(int chunkBytes, int delayMs)
{
    QMutexLocker lock(&m_mutex);
    m_chunkBytes = chunkBytes;
    m_delayMs = delayMs;
}

void ObjectStoreServer::setFraming(Framing framing)
{
    QMutexLocker lock(&m_mutex);
    m_framing = framing;
}

void ObjectStoreServer::setFraming(const QString& objectName, Framing framing)
{
    QMutexLocker lock(&m_mutex);
    // Without an entry the object follows the general framing, so it goes back to Content-Length
    // only while the general one is Length.
    if (framing == Framing::Length)
        m_objectFraming.remove(objectName);
    else
        m_objectFraming.insert(objectName, framing);
}

// Call it on the thread this object lives on, since the QTcpServer is made here as its child. When
// already listening it returns true and ignores port.
bool ObjectStoreServer::listen(quint16 port)
{
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &ObjectStoreServer::onNewConnection);
    }
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, port);
}

void ObjectStoreServer::close()
{
    if (m_server)
        m_server->close();
    // The table is emptied first and the loop runs over a copy of its keys, so a timer that fires
    // later finds no connection and leaves its socket pointer alone.
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket* socket : sockets) {
        // abort() emits disconnected at once; cutting the connections to this object first keeps
        // the handler from running during the loop.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

quint16 ObjectStoreServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

// Stores directly, with no signature check and no entry in the request log.
void ObjectStoreServer::putObject(const QString& bucket, const QString& name, const QByteArray& data)
{
    QMutexLocker lock(&m_mutex);
    m_objects.insert(objectKey(bucket, name), data);
}

// A missing object and an empty one both come back empty; contains() tells them apart.
QByteArray ObjectStoreServer::object(const QString& bucket, const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    return m_objects.value(objectKey(bucket, name));
}

bool ObjectStoreServer::contains(const QString& bucket, const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    return m_objects.contains(objectKey(bucket, name));
}

int ObjectStoreServer::objectCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_objects.size();
}

// Returns a snapshot: requests logged later do not show in it.
QList<ObjectStoreServer::Request> ObjectStoreServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void ObjectStoreServer::logRequest(const QString& method, const QString& path, int status)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append({ method, path, status });
}

void ObjectStoreServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, std::make_shared<Connection>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { processInput(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            // The socket is still emitting its signal here, so it is deleted later from the event
            // loop.
            socket->deleteLater();
        });
    }
}

// Parses as many complete requests as the input holds, one at a time.
void ObjectStoreServer::processInput(QTcpSocket* socket)
{
    // The local shared pointer keeps the input alive even if the connection leaves the table while
    // a request is handled.
    const auto connection = m_connections.value(socket);
    if (!connection)
        return;
    connection->input += socket->readAll();
    // Both conditions can change inside handle: a throttled reply sets busy, and a closed socket
    // leaves the table.
    while (!connection->busy && m_connections.contains(socket)) {
        QByteArray& in = connection->input;
        const int headerEnd = in.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (in.size() > MaxHeaderBytes) {
                reply(socket, 431, errorDocument("RequestHeaderTooLarge", "Header too large."), "application/xml");
                socket->disconnectFromHost();
            }
            return;
        }
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // below takes off.
        const QList<QByteArray> lines = in.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
            reply(socket, 400, errorDocument("InvalidArgument", "Malformed request line."), "application/xml");
            socket->disconnectFromHost();
            return;
        }
        QHash<QByteArray, QByteArray> headers;
        // Names are kept in lower case for the lookups that follow. A line with no colon, or
        // nothing before it, is skipped, and a repeated header keeps its last value.
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        // Only Content-Length delimits a body here; a chunked one would count as length 0 and its
        // bytes be read as the next request.
        if (headers.contains("transfer-encoding")) {
            reply(socket, 501, errorDocument("NotImplemented", "Chunked bodies are not accepted."), "application/xml");
            socket->disconnectFromHost();
            return;
        }
        bool lengthOk = true;
        const qint64 length
            = headers.contains("content-length") ? headers.value("content-length").toLongLong(&lengthOk) : 0;
        // The upper bound of 536870912 bytes also keeps the int conversions below within range.
        if (!lengthOk || length < 0 || length > MaxBodyBytes) {
            reply(socket, 413, errorDocument("EntityTooLarge", "Bad body length."), "application/xml");
            socket->disconnectFromHost();
            return;
        }
        // With the blank line at 40 and a length of 5, the body starts at 44 and the request takes
        // 49 bytes off the input.
        const int bodyStart = headerEnd + 4;
        if (in.size() - bodyStart < length)
            return; // wait for the rest of the body
        const QByteArray body = in.mid(bodyStart, int(length));
        // Removed before handling, so that when sendNextChunk resumes parsing, the input starts at
        // the next request.
        in.remove(0, bodyStart + int(length));
        handle(socket, requestLine.at(0), requestLine.at(1), headers, body);
    }
}

// Returns 0 when the request may go on, else the HTTP status, and sets errorCode only in that
// case.
int ObjectStoreServer::checkSignature(const QByteArray& method, const QString& path, const QByteArray& query,
    const QHash<QByteArray, QByteArray>& headers, QByteArray* errorCode) const
{
    // Query values are form-encoded: a "+" that the client failed to escape reads as a blank.
    QHash<QByteArray, QByteArray> items;
    // Blanks are put in before percent-decoding, so an escaped plus survives: "a%2Bb+c" reads as
    // "a+b c". Items without a name or an equals sign are dropped.
    for (const QByteArray& item : query.split('&')) {
        const int equals = item.indexOf('=');
        if (equals > 0)
            items.insert(item.left(equals), QByteArray::fromPercentEncoding(item.mid(equals + 1).replace('+', ' ')));
    }
    const QString account = QString::fromUtf8(items.value("GoogleAccessId"));
    const QString expiresText = QString::fromLatin1(items.value("Expires"));
    const QByteArray signature = QByteArray::fromBase64(items.value("Signature"));
    bool expiresOk = false;
    const qint64 expires = expiresText.toLongLong(&expiresOk);

    // Held to the end, so account, clock and key stay the same through the whole check.
    QMutexLocker lock(&m_mutex);
    if (account.isEmpty() || account != m_account || !expiresOk || signature.isEmpty() || !m_publicKey) {
        *errorCode = "AccessDenied";
        return 403;
    }
    // The expiry second itself still counts: with expires 100, a clock at 100 passes and one at
    // 101 is refused.
    if (m_nowSecs() > expires) {
        *errorCode = "ExpiredToken";
        return 403;
    }
    // Written out here rather than shared with the client, so that a fault in
    // the client's text to sign shows as a refused request. path is "/bucket/name".
    const QByteArray text = method + '\n' + headers.value("content-md5") + '\n' + headers.value("content-type") + '\n'
        + QByteArray::number(expires) + '\n' + path.toUtf8();
    // A GET without those two headers is verified against "GET\n\n\n1700000000\n/b/a.txt": an
    // absent header leaves its line empty, and the path is the decoded one.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Only a result of 1 is a match; OpenSSL reports a mismatch or an error with other values, and
    // both end as a refusal.
    const bool good = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_publicKey) == 1
        && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()))
            == 1;
    if (!good) {
        *errorCode = "SignatureDoesNotMatch";
        return 403;
    }
    return 0;
}

void ObjectStoreServer::setFailingObject(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_failingObject = name;
}

void ObjectStoreServer::handle(QTcpSocket* socket, const QByteArray& method, const QByteArray& target,
    const QHash<QByteArray, QByteArray>& headers, const QByteArray& body)
{
    // The query is split off before decoding, so an escaped question mark stays part of the
    // object's name.
    const int question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    const QByteArray query = question < 0 ? QByteArray() : target.mid(question + 1);
    const QString path = QUrl::fromPercentEncoding(rawPath);
    // The search starts past the leading slash: in "/b/dir/a.txt" it finds position 2, and later
    // slashes belong to the name.
    const int slash = path.indexOf(QLatin1Char('/'), 1);
    const QString methodText = QString::fromLatin1(method);

    // Logs before it replies, so a client that has its answer finds the request in the log. It
    // takes the mutex, so no caller may hold it. Requests that processInput turns away itself are
    // not logged.
    auto answer = [&](int status, const QByteArray& replyBody, const QByteArray& type) {
        logRequest(methodText, path, status);
        reply(socket, status, replyBody, type, slash < 0 ? QString() : path.mid(slash + 1));
    };

    // The root answers anyone: the local cloud points the program's connectivity test here.
    if (method == "GET" && path == QLatin1String("/")) {
        answer(200, "KELVORANTE local object store\n", "text/plain");
        return;
    }
    // Refuses "/bucket" (no second slash), "//name" (empty bucket) and "/bucket/" (empty name).
    if (!path.startsWith(QLatin1Char('/')) || slash < 2 || slash == path.size() - 1) {
        answer(400, errorDocument("InvalidURI", "Expected /bucket/object."), "application/xml");
        return;
    }
    if (method != "GET" && method != "PUT" && method != "DELETE") {
        answer(405, errorDocument("MethodNotAllowed", "Only GET, PUT and DELETE."), "application/xml");
        return;
    }
    QByteArray errorCode;
    if (const int status = checkSignature(method, path, query, headers, &errorCode)) {
        answer(status, errorDocument(errorCode, "The request signature was refused."), "application/xml");
        return;
    }

    const QString key = path.mid(1);
    bool failing = false;
    {
        // Looked up after the signature check, so a badly signed request for the failing object
        // still gets 403, and before the PUT, so nothing is stored.
        QMutexLocker lock(&m_mutex);
        failing = !m_failingObject.isEmpty() && path.mid(slash + 1) == m_failingObject;
    }
    if (failing) {
        answer(500, errorDocument("InternalError", "We encountered an internal error."), "application/xml");
        return;
    }
    if (method == "PUT") {
        {
            QMutexLocker lock(&m_mutex);
            m_objects.insert(key, body);
        }
        answer(200, QByteArray(), QByteArray());
        return;
    }
    bool found = false;
    QByteArray data;
    {
        // Lookup and removal share one lock, so no other thread can change the object between
        // them.
        QMutexLocker lock(&m_mutex);
        found = m_objects.contains(key);
        if (found && method == "DELETE")
            m_objects.remove(key);
        else if (found)
            data = m_objects.value(key);
    }
    if (!found)
        answer(404, errorDocument("NoSuchKey", "The specified key does not exist."), "application/xml");
    else if (method == "DELETE")
        answer(204, QByteArray(), QByteArray());
    else
        answer(200, data, "application/octet-stream");
}

// Writes status line, headers and body. Only a 200 with a body can be chunked; with a length, a
// body longer than the throttle's chunk goes out in timed pieces.
void ObjectStoreServer::reply(
    QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& contentType, const QString& objectName)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    Framing framing = Framing::Length;
    {
        QMutexLocker lock(&m_mutex);
        framing = m_objectFraming.value(objectName, m_framing);
    }
    // The MD5 covers the whole body even when only half of it is sent, so a client that compares
    // it can notice the loss.
    if (status != 200 || body.isEmpty())
        framing = Framing::Length;
    else // as the object store does for an object stored whole
        head += "x-goog-hash: crc32c=AAAAAA==, md5="
            + QCryptographicHash::hash(body, QCryptographicHash::Md5).toBase64() + "\r\n";
    // The chunked framings ignore the throttle. A body of 10000 bytes gives pieces of 4096, 4096
    // and 1808, with the hex sizes 1000, 1000 and 710.
    if (framing != Framing::Length) {
        constexpr int PieceBytes = 4096;
        QByteArray framed;
        for (int at = 0; at < body.size(); at += PieceBytes) {
            const QByteArray piece = body.mid(at, PieceBytes);
            framed += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
        if (framing == Framing::ChunkedEndedEarly) {
            // The first half of the pieces, then the closing chunk: the
            // transport sees a reply that ended as it should.
            QByteArray half;
            // For 10000 bytes the half is 5000, sent as 4096 and 904; rounding up makes at least
            // one byte go out.
            for (int at = 0; at < (body.size() + 1) / 2; at += PieceBytes) {
                const QByteArray piece = body.mid(at, qMin(PieceBytes, (body.size() + 1) / 2 - at));
                half += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            socket->write(half + "0\r\n\r\n");
            return;
        }
        // For 10000 bytes the framed text is 10023 long, so 5011 go out: the first chunk whole and
        // the second broken off inside.
        if (framing == Framing::ChunkedCutShort) {
            // The first half of the pieces, no closing chunk, then the line drops.
            socket->write(framed.left(framed.size() / 2));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        socket->write(framed + "0\r\n\r\n");
        return;
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket->write(head);

    int chunk = 0;
    {
        QMutexLocker lock(&m_mutex);
        chunk = m_chunkBytes;
    }
    const auto connection = m_connections.value(socket);
    if (chunk <= 0 || body.size() <= chunk || !connection) {
        socket->write(body);
        return;
    }
    connection->busy = true;
    connection->pendingBody = body;
    sendNextChunk(socket);
}

// Sends one piece and sets a timer for the next: 2500 bytes at 1000 go out as 1000, 1000 and 500,
// with two waits between.
void ObjectStoreServer::sendNextChunk(QTcpSocket* socket)
{
    // The socket may have gone while the timer ran, so its pointer is looked up before it is used.
    const auto connection = m_connections.value(socket);
    if (!connection)
        return;
    int chunk = 0;
    int delay = 0;
    {
        QMutexLocker lock(&m_mutex);
        // The throttle is read anew for each piece and may be 0 by now; at least one byte must go,
        // or the pending body would never shrink.
        chunk = qMax(1, m_chunkBytes);
        delay = m_delayMs;
    }
    socket->write(connection->pendingBody.left(chunk));
    connection->pendingBody.remove(0, chunk);
    if (connection->pendingBody.isEmpty()) {
        connection->busy = false;
        // Requests that came in while busy may bring no further readyRead, so parsing is started
        // again, through the event loop and not nested in this call.
        QTimer::singleShot(0, this, [this, socket] { processInput(socket); });
        return;
    }
    QTimer::singleShot(delay, this, [this, socket] { sendNextChunk(socket); });
}

ObjectStore::ObjectStore() = default;

ObjectStore::~ObjectStore()
{
    stop();
}

// Starts afresh each time, with no objects, log or settings from an earlier run. On failure
// everything is taken down again.
bool ObjectStore::start(const QByteArray& publicKeyPem, const QString& serviceAccount)
{
    stop();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("objectstore"));
    // Made without a parent, because Qt does not move an object that has one to another thread.
    m_server = new ObjectStoreServer;
    m_server->setServiceAccount(serviceAccount);
    if (!m_server->setPublicKey(publicKeyPem)) {
        stop();
        return false;
    }
    m_server->moveToThread(m_thread);
    m_thread->start();
    bool listening = false;
    // Blocks until the lambda has run, so the reference to the local stays valid.
    QMetaObject::invokeMethod(
        m_server, [this, &listening] { listening = m_server->listen(0); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        stop();
        return false;
    }
    // The port is copied here so that port() need not touch the QTcpServer from another thread.
    QMetaObject::invokeMethod(
        m_server, [this] { m_port = m_server->port(); }, Qt::BlockingQueuedConnection);
    return true;
}

// May be called again or before start, but not from the store's own thread, where the blocking
// call would wait for itself.
void ObjectStore::stop()
{
    // With its thread running, the server is deleted there, since its sockets belong to that
    // thread; only then may the thread quit. When the key was refused the thread never ran, and a
    // plain delete does.
    if (m_server && m_thread && m_thread->isRunning()) {
        ObjectStoreServer* server = m_server;
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    } else {
        delete m_server;
    }
    m_server = nullptr;
    m_port = 0;
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

quint16 ObjectStore::port() const
{
    return m_server ? m_port : 0;
}

QString ObjectStore::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// Has no effect before start, and start makes a new server, so it has to be set after each start.
void ObjectStore::setThrottle(int chunkBytes, int delayMs)
{
    if (m_server)
        m_server->setThrottle(chunkBytes, delayMs);
}

void ObjectStore::setFraming(ObjectStoreServer::Framing framing)
{
    if (m_server)
        m_server->setFraming(framing);
}
