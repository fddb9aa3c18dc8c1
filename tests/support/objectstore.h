#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QThread;
typedef struct evp_pkey_st EVP_PKEY;

// Our stand-in for the cloud object store: PUT, GET and DELETE of objects
// on 127.0.0.1 through version 2 signed URLs. Every request's signature is
// checked against the service account's public key, its account and its
// expiry time (403 otherwise); a missing object answers 404. Objects live
// in memory. The server lives on the thread that calls listen().
class ObjectStoreServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QString method;
        QString path; // decoded, "/bucket/name"
        int status = 0;
    };

    explicit ObjectStoreServer(QObject* parent = nullptr);
    ~ObjectStoreServer() override;

    // The public key (PEM) that signatures must verify against and the
    // account that must sign them.
    bool setPublicKey(const QByteArray& pem);
    void setServiceAccount(const QString& account);
    // Seconds since the epoch as the server sees them.
    void setClock(std::function<qint64()> nowSecs);
    // Sends bodies of GET replies in chunks of chunkBytes, waiting delayMs
    // between them (0: all at once).
    void setThrottle(int chunkBytes, int delayMs);

    // How a 200 reply with a body is framed: with Content-Length (the
    // default), in chunks without any length, in chunks cut off before the
    // last one (the connection closes mid-reply), or as the first half of the
    // body in chunks closed properly (the transport cannot tell it was cut).
    enum class Framing { Length, Chunked, ChunkedCutShort, ChunkedEndedEarly };
    void setFraming(Framing framing);
    // The framing of the objects of this name alone (in any bucket), over the
    // one above; Length again drops it.
    void setFraming(const QString& objectName, Framing framing);

    // Requests for an object of this name (in any bucket) answer 500 until
    // another name, or an empty one, is set.
    void setFailingObject(const QString& name);

    // Loopback only; port 0 picks a free port.
    bool listen(quint16 port = 0);
    void close();
    quint16 port() const;

    // Thread-safe access to the stored objects and the request log.
    void putObject(const QString& bucket, const QString& name, const QByteArray& data);
    QByteArray object(const QString& bucket, const QString& name) const;
    bool contains(const QString& bucket, const QString& name) const;
    int objectCount() const;
    QList<Request> requests() const;

    static constexpr qint64 MaxBodyBytes = 512LL * 1024 * 1024;

private:
    struct Connection;
    void onNewConnection();
    void processInput(QTcpSocket* socket);
    void handle(QTcpSocket* socket, const QByteArray& method, const QByteArray& target,
        const QHash<QByteArray, QByteArray>& headers, const QByteArray& body);
    int checkSignature(const QByteArray& method, const QString& path, const QByteArray& query,
        const QHash<QByteArray, QByteArray>& headers, QByteArray* errorCode) const;
    void reply(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& contentType,
        const QString& objectName = QString());
    void sendNextChunk(QTcpSocket* socket);
    void logRequest(const QString& method, const QString& path, int status);

    QTcpServer* m_server = nullptr;
    EVP_PKEY* m_publicKey = nullptr;
    QString m_account;
    std::function<qint64()> m_nowSecs;
    int m_chunkBytes = 0;
    int m_delayMs = 0;
    Framing m_framing = Framing::Length;
    QHash<QString, Framing> m_objectFraming;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> m_connections;

    mutable QMutex m_mutex; // guards the objects and the log
    QHash<QString, QByteArray> m_objects;
    QString m_failingObject;
    QList<Request> m_requests;
};

// The object store on a thread of its own, for tests: the client's blocking
// calls can then run on any thread, the test's own included.
class ObjectStore
{
public:
    ObjectStore();
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    bool start(const QByteArray& publicKeyPem, const QString& serviceAccount);
    void stop();

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    ObjectStoreServer* server() const { return m_server; }

    void setThrottle(int chunkBytes, int delayMs);
    void setFraming(ObjectStoreServer::Framing framing);

private:
    QThread* m_thread = nullptr;
    ObjectStoreServer* m_server = nullptr;
    quint16 m_port = 0;
};
