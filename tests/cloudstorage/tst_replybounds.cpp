#include "cloudstorage/cloud_storage.h"
#include "tests/support/endlesspeer.h"
#include "tests/support/logcapture.h"
#include "tests/support/testhome.h"

#include <QtTest>

namespace
{
constexpr qint64 Max = cloud_storage::MaxObjectBytes;
// What a refused reply may have made the system take: one read-ahead and the
// two ends' buffers on loopback.
constexpr qint64 Slack = 24LL * 1024 * 1024;

QByteArray head(const QByteArray& status, qint64 length)
{
    QByteArray h = "HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\n";
    h += length >= 0 ? "Content-Length: " + QByteArray::number(length) + "\r\n" : QByteArray("Connection: close\r\n");
    return h + "\r\n";
}
} // namespace

// An object is taken from the store no further than a picture may weigh: a
// reply that announces more is refused before its body, one without end once
// it passed the bound, each in one line; one that fits is taken whole.
class tst_ReplyBounds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestHome::setUp(); }

    void objectBoundedBySize_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("bodyBytes"); // what the store sends, -1 without end
        QTest::addColumn<bool>("whole");
        QTest::newRow("exactly the bound") << head("200 OK", Max) << Max << true;
        QTest::newRow("one byte over, announced") << head("200 OK", Max + 1) << Max + 1 << false;
        QTest::newRow("2 GB announced, sent without end") << head("200 OK", 2147483648LL) << qint64(-1) << false;
        QTest::newRow("no length, sent without end") << head("200 OK", -1) << qint64(-1) << false;
        QTest::newRow("an error document without end") << head("500 Internal Server Error", -1) << qint64(-1)
                                                        << false;
    }
    void objectBoundedBySize()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, bodyBytes);
        QFETCH(bool, whole);
        constexpr qint64 Endless = 512LL * 1024 * 1024;
        EndlessPeer store;
        QVERIFY(store.serve(head, bodyBytes < 0 ? Endless : head.size() + bodyBytes, 8000));
        CloudStorageSettings settings;
        settings.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(store.port());
        settings.serviceAccount = QStringLiteral("tests@example.invalid");
        const cloud_storage storage(settings);

        LogCapture log;
        cloud_storage::Fetch fetch = cloud_storage::Fetch::Whole;
        const QByteArray body = storage.getObject(QStringLiteral("12_pd"), &fetch);
        QCOMPARE(fetch, whole ? cloud_storage::Fetch::Whole : cloud_storage::Fetch::Failed);
        QCOMPARE(body.size(), whole ? int(Max) : 0);
        QTRY_VERIFY_WITH_TIMEOUT(store.finished(), 20000);
        if (!whole) {
            QVERIFY2(store.sent() < Max + Slack, qPrintable(QString::number(store.sent())));
            QVERIFY(store.closed());
        }
        // Refused in one line, the transport's error on the abort not told again.
        QCOMPARE(log.count(QStringLiteral("12_pd refused")), whole ? 0 : 1);
        QCOMPARE(log.count(QStringLiteral("cloud_storage : HTTP")), 0);
        QVERIFY(!log.contains(QStringLiteral("Signature=")));
    }
};

QTEST_GUILESS_MAIN(tst_ReplyBounds)
#include "tst_replybounds.moc"
