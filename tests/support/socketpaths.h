#pragma once

// Socket paths that the database driver would not reach whole, and a listener
// that counts the connections made to the path it would reach instead.

#include "store/dbsettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Accepts connections on a Unix socket path on a thread of its own (the
// driver's connect blocks the test's thread) and closes each at once, so the
// client fails quickly; counts them.
class CountingSocketListener
{
public:
    explicit CountingSocketListener(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        sockaddr_un address {};
        if (m_path.isEmpty() || size_t(m_path.size()) >= sizeof(address.sun_path))
            return;
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        ::unlink(m_path.constData());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(m_fd, 8) != 0) {
            closeSocket();
            return;
        }
        m_thread = std::thread([this] {
            for (;;) {
                const int peer = ::accept(m_fd, nullptr, nullptr);
                if (peer < 0)
                    return;
                ++m_count;
                ::close(peer);
            }
        });
    }

    ~CountingSocketListener()
    {
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        closeSocket();
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }

    CountingSocketListener(const CountingSocketListener&) = delete;
    CountingSocketListener& operator=(const CountingSocketListener&) = delete;

    bool isListening() const { return m_fd >= 0; }
    int count() const { return m_count; }

private:
    void closeSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QByteArray m_path;
    int m_fd = -1;
    std::atomic<int> m_count { 0 };
    std::thread m_thread;
};

namespace SocketPaths
{

// The tail of every database folder's socket path.
inline const QString SocketTail = QStringLiteral("/BDD/run/mysql.sock");

// A database folder under base ("<base>/<middle>/BDD") whose socket path is
// exactly bytes long (middle made of "d"); empty when base is too long for it.
inline QString folderWithSocketBytes(const QString& base, int bytes)
{
    const int middle = bytes - int(QFile::encodeName(base).size()) - 1 - int(SocketTail.size());
    if (middle < 1)
        return QString();
    return base + QLatin1Char('/') + QString(middle, QLatin1Char('d')) + QStringLiteral("/BDD");
}

// The socket path the client library reaches when given path in the driver's
// connect options without any check: the options are split at ";", their
// values simplified, and the path cut to a socket address (107 bytes; newer
// client libraries refuse a longer path instead).
inline QString pathTheDriverReaches(const QString& path)
{
    QString reached = path.section(QLatin1Char(';'), 0, 0).simplified();
    QByteArray bytes = QFile::encodeName(reached);
    if (bytes.size() > int(sizeof(sockaddr_un::sun_path)) - 1)
        bytes.truncate(int(sizeof(sockaddr_un::sun_path)) - 1);
    return QFile::decodeName(bytes);
}

// Rows of database folders under base (a short folder of its own, such as
// "/tmp/kvsock-XXXXXX"): the folder, and the problem its socket path has.
// The folders of the rows are not made; makeFolders makes the one of a row
// and the folder of the path the driver would reach.
inline void addFolderRows(const QString& base)
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("problem");
    using P = DbSettings::SocketPathProblem;
    QTest::newRow("socket path of 107 bytes") << folderWithSocketBytes(base, 107) << int(P::None);
    QTest::newRow("socket path of 108 bytes") << folderWithSocketBytes(base, 108) << int(P::TooLong);
    QTest::newRow("one blank") << base + QStringLiteral("/Mes Documents/BDD") << int(P::None);
    QTest::newRow("semicolon") << base + QStringLiteral("/Doc;uments/BDD") << int(P::DriverText);
    QTest::newRow("semicolon at the end of a name") << base + QStringLiteral("/Docs;/BDD") << int(P::DriverText);
    QTest::newRow("two blanks") << base + QStringLiteral("/Mes  Documents/BDD") << int(P::DriverText);
    QTest::newRow("non-breaking space") << base + QStringLiteral("/Mes\u00a0Documents/BDD") << int(P::DriverText);
    QTest::newRow("tab") << base + QStringLiteral("/Mes\tDocuments/BDD") << int(P::DriverText);
    // The driver takes backslashes as they are (the server's option file
    // is written so that its reader does too).
    QTest::newRow("backslashes") << base + QStringLiteral("/Mes\\new\\sauvegardes/BDD") << int(P::None);
    QTest::newRow("backslash at the end of a name") << base + QStringLiteral("/Docs\\/BDD") << int(P::None);
}

inline bool makeFolders(const QString& dbPath)
{
    const QString socket = dbPath + QStringLiteral("/run/mysql.sock");
    return QDir().mkpath(dbPath + QStringLiteral("/run"))
        && QDir().mkpath(QFileInfo(pathTheDriverReaches(socket)).absolutePath());
}

} // namespace SocketPaths
