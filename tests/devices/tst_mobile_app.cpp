#include "core/config.h"
#include "devices/mobileappserver.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/logcapture.h"
#include "tests/support/loopbackports.h"
#include "tests/support/testhome.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

#include <zlib.h>

namespace
{

QByteArray jpeg(QColor colour, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A PNG whose header states width x height (only the header and no data).
QByteArray pngStating(quint32 width, quint32 height)
{
    QByteArray ihdr("IHDR");
    QDataStream s(&ihdr, QIODevice::Append);
    s << width << height << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QDataStream p(&png, QIODevice::Append);
    p << quint32(13);
    png += ihdr;
    QDataStream c(&png, QIODevice::Append);
    c << quint32(crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), uInt(ihdr.size())));
    return png;
}

// Every file under the test's home folder.
QStringList filesUnderHome()
{
    QStringList files;
    QDirIterator it(TestHome::path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QStringList setFolders()
{
    return QDir(MobileDataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The mobile app's link: discovery, the transfer's parsing and its storage
// as JPEG files, names that must stay one path component, and the server's
// start and stop.
class tst_MobileApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void discovery_data();
    void discovery();
    void parse_data();
    void parse();
    void unsafeNames_data();
    void unsafeNames();
    void endToEnd();
    void oversizedPhotoRefused();
    void transferOverTheCap();
    void startTwiceThenStopWithClients();

private:
    quint16 mPort = 0;
    QScopedPointer<MobileAppServer> server;
};

void tst_MobileApp::initTestCase()
{
    TestHome::setUp();
}

void tst_MobileApp::init()
{
    // Two free ports in a row: discovery and transfer.
    for (int attempt = 0; attempt < 50 && !mPort; ++attempt) {
        const quint16 p = freeLoopbackTcpUdpPort();
        QTcpServer next;
        if (p && p < 65535 && next.listen(QHostAddress::Any, quint16(p + 1)))
            mPort = p;
    }
    QVERIFY(mPort);
    KvConfig::set(KvConfig::Key::MobileAppPort, mPort);
    QDir(MobileDataDir()).removeRecursively();
    server.reset(new MobileAppServer);
    QCOMPARE(server->port(), mPort);
    server->start();
    QVERIFY(server->isUdpOpen());
    QVERIFY(server->isTcpListening());
}

void tst_MobileApp::cleanup()
{
    server.reset();
    mPort = 0;
}

void tst_MobileApp::discovery_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("request") << QByteArray("SearchOrvelTaneServer") << QString()
                             << QByteArray("OrvelTaneServer;Default server name");
    QTest::newRow("request and any text") << QByteArray("SearchOrvelTaneServer;iPhone de Marie") << QString()
                                          << QByteArray("OrvelTaneServer;Default server name");
    QTest::newRow("company name set") << QByteArray("SearchOrvelTaneServer") << QStringLiteral("Cabinet Müller")
                                      << QStringLiteral("OrvelTaneServer;Cabinet Müller").toUtf8();
    QTest::newRow("prefix later in the text") << QByteArray("xxSearchOrvelTaneServer") << QString() << QByteArray();
    QTest::newRow("NUL before the prefix") << QByteArray("\0SearchOrvelTaneServer", 22) << QString() << QByteArray();
}

void tst_MobileApp::discovery()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, name);
    QFETCH(QByteArray, reply);
    if (!name.isEmpty())
        server->setServerName(name);
    LogCapture log;
    QCOMPARE(FakeMobileApp::discover(mPort, datagram, reply.isEmpty() ? 300 : 2000), reply);
    QVERIFY(log.contains(QStringLiteral("Read datagram")));
    QCOMPARE(log.contains(QStringLiteral("Send server list to")), !reply.isEmpty());
}

void tst_MobileApp::parse_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("bytes");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("two photos") << QByteArray("OrvelTaneSendData;Phone;VISAGE;3;GROSPLAN;2;;;abcde") << 6
                                << QStringList { "VISAGE", "GROSPLAN" } << QList<QByteArray> { "abc", "de" } << "";
    QTest::newRow("two fields") << QByteArray("OrvelTaneSendData;Phone;;;abcde") << 2 << QStringList {}
                                << QList<QByteArray> {} << "";
    QTest::newRow("bad second size") << QByteArray("OrvelTaneSendData;Phone;VISAGE;3;GROSPLAN;2x;;;abcde") << 6
                                     << QStringList { "VISAGE" } << QList<QByteArray> { "abc" } << "Invalid file size";
    QTest::newRow("no end of header") << QByteArray("OrvelTaneSendData;Phone;VISAGE;3abc") << 0 << QStringList {}
                                      << QList<QByteArray> {} << "";
    QTest::newRow("end of header first") << QByteArray(";;;OrvelTaneSendData;Phone;VISAGE;3;;;abc") << 0
                                         << QStringList {} << QList<QByteArray> {} << "";
    QTest::newRow("other prefix") << QByteArray("OrvelTaneSendDat;Phone;VISAGE;3;;;abc") << 0 << QStringList {}
                                  << QList<QByteArray> {} << "Invalid query data";
    QTest::newRow("data shorter than declared")
        << QByteArray("OrvelTaneSendData;Phone;VISAGE;3;GROSPLAN;10;;;abcde") << 6
        << QStringList { "VISAGE", "GROSPLAN" } << QList<QByteArray> { "abc", "de" } << "";
    QTest::newRow("negative size ends the list")
        << QByteArray("OrvelTaneSendData;Phone;VISAGE;3;GROSPLAN;-2;ECARTEUR;2;;;abcde") << 8
        << QStringList { "VISAGE" } << QList<QByteArray> { "abc" } << "Invalid file size";
    QTest::newRow("lone name ignored") << QByteArray("OrvelTaneSendData;Phone;VISAGE;3;GROSPLAN;;;abc") << 5
                                       << QStringList { "VISAGE" } << QList<QByteArray> { "abc" } << "";
}

void tst_MobileApp::parse()
{
    QFETCH(QByteArray, data);
    QFETCH(int, fields);
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, bytes);
    QFETCH(QString, logLine);
    LogCapture log;
    const QStringList header = MobileAppClient::parseHeader(data);
    QCOMPARE(header.size(), fields);
    if (fields > 0)
        QCOMPARE(header.at(1), QStringLiteral("Phone"));
    const QList<View> views
        = fields >= 4 ? MobileAppClient::parseViews(header, data, data.indexOf(";;;") + 3) : QList<View>();
    QStringList gotNames;
    QList<QByteArray> gotBytes;
    for (const View& v : views) {
        gotNames << v.name;
        gotBytes << v.bytes;
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotBytes, bytes);
    if (!logLine.isEmpty())
        QVERIFY(log.contains(logLine));

    // Through the socket: a transfer with fewer than four fields stores nothing.
    FakeMobileApp app;
    app.send(quint16(mPort + 1), data);
    QTRY_VERIFY(app.isFinished());
    QTest::qWait(100);
    if (fields < 4)
        QVERIFY(setFolders().isEmpty());
    if (fields == 2)
        QVERIFY(log.contains(QStringLiteral("Invalid query data : missing fields")));
}

void tst_MobileApp::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent then x") << "../x";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("two periods") << "..";
    QTest::newRow("one period") << ".";
    QTest::newRow("empty") << "";
}

void tst_MobileApp::unsafeNames()
{
    QFETCH(QString, name);
    const QStringList before = filesUnderHome();
    const QList<View> views { { QStringLiteral("VISAGE"), jpeg(Qt::red) } };
    // As the client's name: nothing stored at all.
    server->receiveViewsFromMobileClient(name, views);
    QCOMPARE(filesUnderHome(), before);
    QVERIFY(!QDir(MobileDataDir()).exists() || setFolders().isEmpty());
    // As a view's name: that view alone is left out.
    server->receiveViewsFromMobileClient(QStringLiteral("Phone"), { { name, jpeg(Qt::red) }, views.first() });
    const QStringList folders = setFolders();
    QCOMPARE(folders.size(), 1);
    QCOMPARE(QDir(MobileDataDir() + folders.first()).entryList(QDir::Files), QStringList { "VISAGE.jpg" });
    QStringList after = filesUnderHome();
    after.removeOne(MobileDataDir() + folders.first() + QStringLiteral("/VISAGE.jpg"));
    QCOMPARE(after, before);
}

void tst_MobileApp::endToEnd()
{
    QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
    const QList<QPair<QString, QByteArray>> views { { "VISAGE", jpeg(Qt::red) }, { "GROSPLAN", jpeg(Qt::green) },
        { "ECARTEUR", jpeg(Qt::blue) }, { "ECARTEUR2", jpeg(Qt::yellow, QSize(30, 90)) } };
    const QDateTime before = QDateTime::currentDateTime();
    FakeMobileApp app;
    app.send(quint16(mPort + 1), FakeMobileApp::transfer(QStringLiteral("Phone"), views));
    QTRY_COMPARE(received.size(), 1);
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(received.first().at(0).toString(), QStringLiteral("Phone"));

    const QStringList folders = setFolders();
    QCOMPARE(folders.size(), 1);
    const QString stamp = folders.first().mid(6);
    QVERIFY(folders.first().startsWith(QStringLiteral("Phone ")));
    QVERIFY(stamp == before.toString(QStringLiteral("hh.mm-dd.MM.yyyy"))
        || stamp == after.toString(QStringLiteral("hh.mm-dd.MM.yyyy")));
    const QDir set(MobileDataDir() + folders.first());
    for (const auto& v : views) {
        QImageReader reader(set.filePath(v.first + QStringLiteral(".jpg")));
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(v.first));
        QCOMPARE(image.size(), QImage::fromData(v.second).size());
        // The photos are the program's own: the account's alone.
        // (Qt's permission bits: 0x0600 is 0600.)
        QCOMPARE(int(QFileInfo(set.filePath(v.first + QStringLiteral(".jpg"))).permissions() & 0x0777), 0x0600);
    }
    for (const QString& folder : { MobileDataDir(), set.path() })
        QCOMPARE(int(QFileInfo(folder).permissions() & 0x0777), 0x0700);
    // The client is gone once its transfer was handled.
    QTRY_COMPARE(server->findChildren<MobileAppClient*>().size(), 0);
}

void tst_MobileApp::oversizedPhotoRefused()
{
    LogCapture log;
    server->receiveViewsFromMobileClient(QStringLiteral("Phone"),
        { { QStringLiteral("VISAGE"), pngStating(20000, 10) },
            { QStringLiteral("GROSPLAN"), QByteArray("not a picture") },
            { QStringLiteral("ECARTEUR"), jpeg(Qt::red) } });
    QVERIFY(log.contains(QStringLiteral("Mobile photo refused, stated size")));
    const QStringList folders = setFolders();
    QCOMPARE(folders.size(), 1);
    QCOMPARE(QDir(MobileDataDir() + folders.first()).entryList(QDir::Files), QStringList { "ECARTEUR.jpg" });
    QCOMPARE(log.count(QStringLiteral("false")), 2);
}

void tst_MobileApp::transferOverTheCap()
{
    LogCapture log;
    QSignalSpy received(server.data(), &MobileAppServer::receiveViews);
    const qint64 size = MobileLink::MaxTransferBytes + 1024;
    QByteArray data = "OrvelTaneSendData;Phone;VISAGE;" + QByteArray::number(size) + ";;;";
    data.append(QByteArray(int(size), 'j'));
    FakeMobileApp app;
    app.send(quint16(mPort + 1), data);
    QTRY_VERIFY_WITH_TIMEOUT(app.isFinished(), 60000);
    QTRY_VERIFY(log.contains(QStringLiteral("Mobile transfer larger than")));
    QTest::qWait(100);
    QCOMPARE(received.size(), 0);
    QVERIFY(setFolders().isEmpty());
    QTRY_COMPARE(server->findChildren<MobileAppClient*>().size(), 0);
}

void tst_MobileApp::startTwiceThenStopWithClients()
{
    server->start();
    QCOMPARE(server->findChildren<QUdpSocket*>().size(), 1);
    QCOMPARE(server->findChildren<QTcpServer*>().size(), 1);
    QVERIFY(server->isUdpOpen() && server->isTcpListening());

    // One app goes away mid-transfer, another keeps its connection open.
    FakeMobileApp gone;
    gone.send(quint16(mPort + 1), "OrvelTaneSendData;Phone;VISAGE;100;;;abc", false);
    FakeMobileApp held;
    held.send(quint16(mPort + 1), "OrvelTaneSendData;Tab;VISAGE;100;;;abc", false);
    QTRY_COMPARE(server->findChildren<MobileAppClient*>().size(), 2);
    QTRY_VERIFY(gone.bytesWritten() > 0 && held.bytesWritten() > 0);
    gone.abort();
    QTest::qWait(100);
    QVERIFY(setFolders().isEmpty());

    LogCapture log;
    server->stop();
    QVERIFY(!server->isUdpOpen());
    QVERIFY(!server->isTcpListening());
    QVERIFY(log.contains(QStringLiteral("Udp socket closed")));
    QVERIFY(log.contains(QStringLiteral("TCP server closed")));
    QTest::qWait(50);
    server.reset();
    QTest::qWait(50);
    // Nothing listens on the two ports any more.
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::Any, mPort));
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::Any, quint16(mPort + 1)));
}

QTEST_GUILESS_MAIN(tst_MobileApp)
#include "tst_mobile_app.moc"
