// What the database servers and the web answer reaches the log on the line of
// the message that carries it, whatever characters it holds: line feeds,
// carriage returns, the Unicode line and paragraph separators, C1 controls,
// direction overrides. Each route runs against a real server on loopback that
// answers with such text.
#include "core/config.h"
#include "core/logtext.h"
#include "store/sql_tools.h"
#include "store/taskconnection.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace
{

const QString Login = QStringLiteral("0cabinet-lines");
const QString Credential = QStringLiteral("lines-secret");

// A text that would forge a line of the program's own if written as it is.
QString forged(const QString& breaker)
{
    return QStringLiteral("refused") + breaker + QStringLiteral("2026-01-01T00:00:00Z - FORGED");
}

// Answers every HTTP request with status 503 and reason, then closes.
class ReasonServer : public QTcpServer
{
public:
    explicit ReasonServer(const QByteArray& reason)
        : m_reason(reason)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                    socket->setProperty("request", request);
                    if (!request.contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 503 " + m_reason + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_reason;
};

} // namespace

class tst_LogRoutes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(TestDbServer::start()); }

    void init()
    {
        TestDbServer::applySettings();
        QVERIFY(TestDbServer::resetCloud());
        QVERIFY(TestDbServer::addCloudAccount(Login, Credential));
    }

    void cleanup() { QVERIFY(TestDbServer::execCloud(QStringLiteral("DROP TRIGGER IF EXISTS refuse_log"))); }

    void serverTextOnOneLine_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("breaker");
        // The message that carries the server's text.
        QTest::addColumn<QString>("carrier");
        const QList<QPair<QString, QString>> breakers { { "line feed", "\n" }, { "carriage return", "\r" },
            { "line separator", QString(QChar(0x2028)) }, { "paragraph separator", QString(QChar(0x2029)) },
            { "next line", QString(QChar(0x85)) }, { "right-to-left override", QString(QChar(0x202e)) } };
        const QList<QPair<QString, QString>> routes {
            // The server's refusal of a statement (a trigger's message): through every statement's error line.
            { "statement refused", "|" },
            // The server's refusal of a login names the account.
            { "cloud login refused", "-> db : Cloud failed to open" },
            { "task connection refused", "failed to open:" },
        };
        for (const auto& route : routes)
            for (const auto& breaker : breakers)
                QTest::newRow(qPrintable(route.first + QStringLiteral(", ") + breaker.first))
                    << route.first << breaker.second << route.second;
    }

    void serverTextOnOneLine()
    {
        QFETCH(QString, route);
        QFETCH(QString, breaker);
        QFETCH(QString, carrier);
        const QString text = forged(breaker);
        LogCapture log;
        if (route == QLatin1String("statement refused")) {
            // The text holds no quote nor backslash: as it is in the literal.
            QSqlQuery admin(TestDbServer::adminDatabase());
            QVERIFY(admin.exec(QStringLiteral("USE `%1`").arg(TestDbServer::cloudDatabaseName())));
            QVERIFY2(admin.exec(QStringLiteral("CREATE TRIGGER refuse_log BEFORE INSERT ON log FOR EACH ROW "
                                               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '%1'")
                                    .arg(text)),
                qPrintable(admin.lastError().text()));
            SQL_tools sql;
            sql.setLogin(Login);
            sql.setCredential(Credential);
            log.clear();
            QVERIFY(!sql.addCloudLog(0, QStringLiteral("dataCorruption"), QStringLiteral("d"), QByteArray("x")));
        } else if (route == QLatin1String("cloud login refused")) {
            SQL_tools sql;
            sql.setLogin(QStringLiteral("0") + text);
            sql.setCredential(Credential);
            log.clear();
            QVERIFY(!sql.openCloud());
        } else {
            TaskConnection connection(
                TestDbServer::cloudParams(QStringLiteral("0") + text, Credential), QStringLiteral("lines-task"));
            QVERIFY(!connection.isOpen());
        }
        const QStringList messages = log.messages();
        int carrying = 0;
        for (const QString& message : messages) {
            QVERIFY2(LogText::firstToEscape(message) < 0, qPrintable(logExcerpt(message, 600)));
            if (message.contains(carrier) && message.contains(QLatin1String("FORGED")))
                ++carrying;
        }
        QVERIFY2(carrying >= 1, qPrintable(logExcerpt(messages.join(QStringLiteral(" | ")), 2000)));
    }

    // The reason phrase of a web reply is the server's text too.
    void reasonPhraseOnOneLine_data()
    {
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("line separator") << forged(QString(QChar(0x2028))).toUtf8();
        QTest::newRow("paragraph separator") << forged(QString(QChar(0x2029))).toUtf8();
        QTest::newRow("right-to-left override") << forged(QString(QChar(0x202e))).toUtf8();
        QTest::newRow("next line, one byte") << QByteArray("refused\x85"
                                                           "2026-01-01T00:00:00Z - FORGED");
        QTest::newRow("vertical tab") << QByteArray("refused\v2026-01-01T00:00:00Z - FORGED");
    }

    void reasonPhraseOnOneLine()
    {
        QFETCH(QByteArray, reason);
        ReasonServer server(reason);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl,
            QStringLiteral("http://127.0.0.1:%1/connectivity").arg(server.serverPort()));
        LogCapture log;
        QVERIFY(!SQL_tools::reachesConnectivityTest());
        const QStringList messages = log.messages();
        int carrying = 0;
        for (const QString& message : messages) {
            QVERIFY2(LogText::firstToEscape(message) < 0, qPrintable(logExcerpt(message, 600)));
            if (message.contains(QLatin1String("connection Error")) && message.contains(QLatin1String("FORGED")))
                ++carrying;
        }
        QVERIFY2(carrying == 1, qPrintable(logExcerpt(messages.join(QStringLiteral(" | ")), 2000)));
    }
};

QTEST_GUILESS_MAIN(tst_LogRoutes)
#include "tst_logroutes.moc"
