#include "core/config.h"
#include "store/sql_tools.h"
#include "tests/support/endlesspeer.h"
#include "tests/support/logcapture.h"
#include "tests/support/testhome.h"

#include <QtTest>

// The connectivity test reads the answer's status and takes none of its
// body: a web address that answers without end is reached (or not) by its
// status, and its connection is closed at once.
class tst_ConnectivityBody : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestHome::setUp(); }

    void endlessAnswerJudgedByStatus_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("reached");
        QTest::newRow("200, no length") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") << true;
        QTest::newRow("200, 2 GB announced")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n") << true;
        QTest::newRow("301, no length")
            << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: /elsewhere\r\nConnection: close\r\n\r\n")
            << true;
        QTest::newRow("503, no length")
            << QByteArray("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n\r\n") << false;
    }
    void endlessAnswerJudgedByStatus()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, reached);
        EndlessPeer web;
        QVERIFY(web.serve(head, 512LL * 1024 * 1024, 6000));
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, QStringLiteral("http://127.0.0.1:%1/").arg(web.port()));
        LogCapture log;
        QCOMPARE(SQL_tools::reachesConnectivityTest(), reached);
        QVERIFY(!log.contains(QStringLiteral("too long")));
        QTRY_VERIFY_WITH_TIMEOUT(web.finished(), 20000);
        QVERIFY(web.closed());
        // The two ends' buffers on loopback, no body taken.
        QVERIFY2(web.sent() < 24 * 1024 * 1024, qPrintable(QString::number(web.sent())));
    }
};

QTEST_GUILESS_MAIN(tst_ConnectivityBody)
#include "tst_connectivitybody.moc"
