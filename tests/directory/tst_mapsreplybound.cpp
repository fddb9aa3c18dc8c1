/*
 * Checks that mapApi stops reading a maps reply at MaxReplyBytes. Replies of chosen sizes come
 * from the HTTP server of the shared rig, and endless ones from a separate peer; a debug geocoding
 * request starts the transfer, and the outcome is read from the log and from the completer's
 * model. The rig is started once and prepared anew around every data row, so each request begins
 * from a fresh test setup.
 */
#include "core/config.h"
#include "directory/ui/mapapi.h"
#include "tests/directory/directorytests.h"
#include "tests/directory/mapsfixtures.h"
#include "tests/support/endlesspeer.h"
#include "tests/support/logcapture.h"
#include "tests/support/testhttpserver.h"

#include <QCompleter>
#include <QStringListModel>
#include <QtTest>

using namespace MapsFixtures;

namespace
{
const QString Rivoli = QStringLiteral("10 Rue de Rivoli, 75001 Paris, France");

// The cast is unchecked: it holds only as long as the completer is fed by a QStringListModel.
QStringList modelList(QCompleter* completer)
{
    return static_cast<QStringListModel*>(completer->model())->stringList();
}

// A geocoding reply with Rivoli as its one result, padded with a comment to
// size bytes.
QByteArray paddedReply(int size)
{
    // The padding is what remains after the reply and the 4 + 4 bytes of the comment marks: a
    // reply of 1000 bytes padded to 4096 needs 4096 - 1000 - 8 = 3088. A comment after the root
    // element is still well-formed XML, so the size changes but not the content. If size is too
    // small the reply comes back unpadded, which the caller's size check reveals.
    QByteArray reply = geocodeReply({ result(Rivoli, rivoli()) });
    const QByteArray open = "<!--";
    const QByteArray close = "-->\n";
    const int padding = size - reply.size() - open.size() - close.size();
    return padding < 0 ? reply : reply + open + QByteArray(padding, 'p') + close;
}
} // namespace

// A maps reply is taken no further than a page of results: a longer one is
// refused in one line and yields no result; one that fits is read whole.
class TestMapsReplyBound : public QObject
{
    Q_OBJECT
private:
    DirectoryTests::MapsRig m_maps;

private slots:
    void initTestCase() { m_maps.start(); }
    void init() { QVERIFY(m_maps.startTest(this)); }
    void cleanup() { m_maps.endTest(); }

    void replyBoundedByAPage_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a page of results") << 4096 << true;
        // The two rows around the limit pin it as inclusive: MaxReplyBytes itself is accepted, one
        // byte more is not. The casts give the values the column's type, int.
        QTest::newRow("exactly the bound") << int(mapApi::MaxReplyBytes) << true;
        QTest::newRow("one byte over") << int(mapApi::MaxReplyBytes) + 1 << false;
        QTest::newRow("eight times over") << int(8 * mapApi::MaxReplyBytes) << false;
    }
    void replyBoundedByAPage()
    {
        QFETCH(int, size);
        QFETCH(bool, taken);
        const QByteArray body = paddedReply(size);
        QCOMPARE(body.size(), size);
        m_maps.server->clearRoutes();
        m_maps.server->setReply(200, body, "application/xml");
        mapApi api(&m_maps.company);
        api.setDebugMode(1);
        LogCapture log;
        api.rueDebug_geoloc(QStringLiteral("rivoli"));
        // Either outcome ends the wait: an address was read, or a line starting with "Maps reply"
        // reports a refusal or failure.
        QTRY_VERIFY(log.contains(QStringLiteral("Formatted address")) || log.contains(QStringLiteral("Maps reply")));
        // Leaves time for a surplus message to arrive, so that the exact counts below mean
        // something.
        QTest::qWait(100);
        QCOMPARE(modelList(api.rueDebugCompleter()), taken ? QStringList { Rivoli } : QStringList());
        QCOMPARE(log.count(QStringLiteral("Maps reply refused")), taken ? 0 : 1);
        QCOMPARE(log.count(QStringLiteral("Maps reply failed")), 0);
        // Holds for refused replies as well: the excess must not pile up in memory.
        QVERIFY(api.buffer().size() <= mapApi::MaxReplyBytes);
    }

    // A service whose reply never ends: refused, its connection closed.
    void endlessReplyRefused_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("no length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n"
                                                 "Connection: close\r\n\r\n<GeocodeResponse>");
        // 2147483648 is 2 to the power of 31, one more than a signed 32-bit integer can hold, so
        // the announced length must not be squeezed into an int.
        QTest::newRow("a length of 2 GB") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n"
                                                        "Content-Length: 2147483648\r\n\r\n<GeocodeResponse>");
    }
    void endlessReplyRefused()
    {
        QFETCH(QByteArray, head);
        EndlessPeer service;
        QVERIFY(service.serve(head, 512LL * 1024 * 1024, 4000));
        // The address contains the peer's port, so it is set after serve() and before the request
        // goes out.
        KvConfig::set(KvConfig::Key::MapsBaseUrl, QStringLiteral("http://127.0.0.1:%1").arg(service.port()));
        mapApi api(&m_maps.company);
        api.setDebugMode(1);
        LogCapture log;
        api.rueDebug_geoloc(QStringLiteral("rivoli"));
        QTRY_VERIFY_WITH_TIMEOUT(service.finished(), 20000);
        // The peer may have sent more than the client read, since socket buffers hold the
        // difference. The limit is therefore 24 * 1024 * 1024 = 25165824 bytes and not the reply
        // bound itself.
        QVERIFY2(service.sent() < 24 * 1024 * 1024, qPrintable(QString::number(service.sent())));
        QVERIFY(service.closed());
        QTRY_COMPARE(log.count(QStringLiteral("Maps reply refused")), 1);
        QVERIFY(modelList(api.rueDebugCompleter()).isEmpty());
    }
};

// A full application object is needed here because QCompleter belongs to the widgets module.
QTEST_MAIN(TestMapsReplyBound)
#include "tst_mapsreplybound.moc"
