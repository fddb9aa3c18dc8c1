// No peer's bytes are taken beyond what was asked. Qt reads a socket or a
// network reply into a buffer of its own without bound unless told
// otherwise, and readAll() takes whatever it holds; a device of the network
// or a server that sends without end would fill the memory. This reads the
// program's sources (all of them but the tests, tools and benches) and
// finds each route that takes a peer's bytes without a bound:
//
//  - a server of plain QTcpServer, whose accepted sockets read without
//    bound before anyone looks at them (a subclass makes each socket with a
//    bounded read buffer, or closes it unread);
//  - a socket made with no read buffer size set on it;
//  - a network reply asked for whose body is neither read through ReplyBody
//    (core/replybody.h) nor given a read buffer size;
//  - readAll(), or a read of all bytesAvailable(), of a socket or reply that
//    has no read buffer size set on it.

#include "tests/core/codeonly.h"
#include "tests/core/programsources.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace
{

// The names that the file gives a read buffer size.
QSet<QString> boundedNames(const QString& code)
{
    QSet<QString> names;
    static const QRegularExpression set(QStringLiteral(R"(\b(\w+)\s*(?:\.|->)\s*setReadBufferSize\s*\()"));
    for (auto m = set.globalMatch(code); m.hasNext();)
        names.insert(m.next().captured(1));
    // A reply read through ReplyBody: ReplyBody(reply, ...) or ReplyBody>(reply, ...).
    static const QRegularExpression body(QStringLiteral(R"(\bReplyBody\b\s*>?\s*(?:\w+\s*)?\(\s*(\w+)\s*,)"));
    for (auto m = body.globalMatch(code); m.hasNext();)
        names.insert(m.next().captured(1));
    return names;
}

// The peer reads of a file's text without a bound: line and what.
QVector<QPair<int, QString>> unboundedPeerReads(const QString& src)
{
    QVector<QPair<int, QString>> found;
    const QString code = codeOnly(src);
    const QSet<QString> bounded = boundedNames(code);

    static const QRegularExpression plainServer(
        QStringLiteral(R"(\bnew\s+QTcpServer\b|(?<![\w:<*&])QTcpServer\s+\w+\s*[;({])"));
    for (auto m = plainServer.globalMatch(code); m.hasNext();)
        found.append({ codeLineAt(code, m.next().capturedStart()), QStringLiteral("a plain QTcpServer") });

    static const QRegularExpression newSocket(
        QStringLiteral(R"(\b(\w+)\s*[=(]\s*(?:[^;{}()=]*\?\s*)?\bnew\s+(QTcpSocket|QSslSocket)\b)"));
    for (auto m = newSocket.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        if (!bounded.contains(match.captured(1)))
            found.append({ codeLineAt(code, match.capturedStart()),
                QStringLiteral("%1 made without a read buffer size").arg(match.captured(1)) });
    }
    static const QRegularExpression stackSocket(QStringLiteral(R"(\b(?:QTcpSocket|QSslSocket)\s+(\w+)\s*[;({])"));
    for (auto m = stackSocket.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        if (!bounded.contains(match.captured(1)))
            found.append({ codeLineAt(code, match.capturedStart()),
                QStringLiteral("%1 made without a read buffer size").arg(match.captured(1)) });
    }

    // Requests of a network access manager: the reply each one is kept in.
    static const QRegularExpression manager(QStringLiteral(R"(\bQNetworkAccessManager\b\s*\*?\s*(\w+)\s*[;({=])"));
    QSet<QString> managers;
    for (auto m = manager.globalMatch(code); m.hasNext();)
        managers.insert(m.next().captured(1));
    static const QRegularExpression request(QStringLiteral(
        R"(\b(?:(\w+)\s*=\s*)?(\w+)\s*(?:\.|->)\s*(?:get|post|put|deleteResource|sendCustomRequest|head)\s*\()"));
    for (auto m = request.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        if (!managers.contains(match.captured(2)) && !match.captured(2).contains(QLatin1String("anager")))
            continue;
        const QString reply = match.captured(1);
        if (reply.isEmpty() || !bounded.contains(reply))
            found.append({ codeLineAt(code, match.capturedStart()),
                QStringLiteral("the reply of %1 read without a bound").arg(match.captured(2)) });
    }

    // readAll() of a socket or a reply, or a read of all it holds: the
    // names the file declares with a network type, and any named so.
    static const QRegularExpression declared(QStringLiteral(
        R"(\b(?:QTcpSocket|QSslSocket|QAbstractSocket|QNetworkReply|QLocalSocket)\b\s*>?\s*[*&]*\s*(\w+))"));
    QSet<QString> peers;
    for (auto m = declared.globalMatch(code); m.hasNext();)
        peers.insert(m.next().captured(1));
    static const QRegularExpression readsAll(QStringLiteral(
        R"(\b(\w+)\s*(?:\.|->)\s*(?:readAll\s*\(\s*\)|read\s*\(\s*(\w+)\s*(?:\.|->)\s*bytesAvailable\s*\(\s*\)\s*\)))"));
    static const QRegularExpression peerName(QStringLiteral("socket|reply"), QRegularExpression::CaseInsensitiveOption);
    for (auto m = readsAll.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        const QString name = match.captured(1);
        if ((peers.contains(name) || peerName.match(name).hasMatch()) && !bounded.contains(name))
            found.append({ codeLineAt(code, match.capturedStart()),
                QStringLiteral("all of %1 read, its buffer unbounded").arg(name) });
    }
    return found;
}

} // namespace

class tst_PeerReads : public QObject
{
    Q_OBJECT
private slots:
    // What the scan takes for an unbounded read of a peer, and what it leaves.
    void scanFinds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("reads");
        QTest::newRow("plain server") << "mServer = new QTcpServer();" << 1;
        QTest::newRow("plain server on the stack") << "QTcpServer server;\nserver.listen();" << 1;
        QTest::newRow("server subclass") << "class Door : public QTcpServer {};\nmServer = new Door(this);" << 0;
        QTest::newRow("socket without bound") << "auto* socket = new QTcpSocket(this);\nsocket->connectToHost(h, p);"
                                              << 1;
        QTest::newRow("socket with bound")
            << "auto* socket = new QTcpSocket(this);\nsocket->setReadBufferSize(65536);" << 0;
        QTest::newRow("either socket") << "std::unique_ptr<QTcpSocket> socket(tls ? new QSslSocket : new QTcpSocket);"
                                       << 1;
        QTest::newRow("socket on the stack") << "QTcpSocket probe;\nprobe.connectToHost(h, p);" << 1;
        QTest::newRow("reply kept whole")
            << "QNetworkAccessManager manager;\nQNetworkReply* reply = manager.get(request);" << 1;
        QTest::newRow("reply not kept") << "QNetworkAccessManager* m_manager;\nm_manager->get(QNetworkRequest(url));"
                                        << 1;
        QTest::newRow("reply through ReplyBody")
            << "QNetworkAccessManager manager;\nreply = manager.deleteResource(request);\n"
               "const ReplyBody body(reply, Max, what);"
            << 0;
        QTest::newRow("reply made shared")
            << "QNetworkAccessManager* m_manager;\nQNetworkReply* reply = m_manager->get(r);\n"
               "m_body = std::make_shared<ReplyBody>(reply, Max, what);"
            << 0;
        QTest::newRow("reply status only")
            << "QNetworkAccessManager manager;\nQNetworkReply* reply = manager.get(r);\nreply->setReadBufferSize(1);"
            << 0;
        QTest::newRow("readAll of a reply") << "m_buffer = m_currentReply->readAll();" << 1;
        QTest::newRow("readAll of a socket") << "reader.feed(socket->readAll());" << 1;
        QTest::newRow("read of all a socket holds") << "out += sock.read(sock.bytesAvailable());\nQTcpSocket& sock = s;"
                                                    << 1;
        QTest::newRow("readAll of a bounded socket")
            << "m_socket->setReadBufferSize(ReadBufferBytes);\nm_socket->readAll();" << 0;
        QTest::newRow("bounded read") << "out->append(socket->read(qMin(n, expected + 1 - out->size())));" << 0;
        QTest::newRow("socket made in an accept")
            << "void incomingConnection(qintptr d) override\n{\n    run([this, d] {\n"
               "        auto* socket = new QTcpSocket(this);\n        socket->setReadBufferSize(Chunk);"
            << 0;
        QTest::newRow("file") << "QFile file(path);\nconst QByteArray bytes = file.readAll();" << 0;
        QTest::newRow("comment and text") << "// socket->readAll() here\nconst char* t = \"new QTcpServer\";" << 0;
    }
    void scanFinds()
    {
        QFETCH(QString, source);
        QFETCH(int, reads);
        QCOMPARE(unboundedPeerReads(source).size(), reads);
    }

    void everyPeerReadIsBounded()
    {
        const QVector<SourceFile> files = programSources(QStringLiteral("core/threadpool.h"));
        QStringList report;
        for (const SourceFile& file : files) {
            for (const auto& read : unboundedPeerReads(file.text))
                report << QStringLiteral("%1:%2: %3").arg(file.path).arg(read.first).arg(read.second);
        }
        QVERIFY(files.size() > 100);
        for (const QString& line : qAsConst(report))
            qWarning().noquote() << line;
        QVERIFY2(report.isEmpty(),
            qPrintable(QStringLiteral("%1 read(s) of a peer without a bound (listed above)").arg(report.size())));
    }
};

QTEST_GUILESS_MAIN(tst_PeerReads)
#include "tst_peerreads.moc"
