// How a phone's connection ends tells the phone whether its set is in the
// library: the end that follows a set stored, or a reset (RST) for a set not
// stored, whatever the cause: the library full, a photo that is no picture
// or over the phone photo rule, no thread to store it, no memory for the
// set's bytes, its photos or a photo's pixels, a header refused. The phone
// is a plain socket: Qt's own tells a reset as that end. What is refused for
// want of memory is refused in one line, before any Qt code takes the size,
// and the program goes on: the next phone's set is stored.
#include "core/peerlograte.h"
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/logcapture.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"

#include <QDataStream>
#include <QDir>
#include <QtTest>

#include <zlib.h>

namespace
{
void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    QDataStream length(&png, QIODevice::Append);
    length << quint32(data.size());
    const QByteArray body = QByteArray(type) + data;
    png += body;
    QDataStream crc(&png, QIODevice::Append);
    crc << quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
}

// A PNG whose header states width x height; its pixels never decode.
QByteArray pngStating(quint32 width, quint32 height)
{
    QByteArray ihdr;
    QDataStream s(&ihdr, QIODevice::WriteOnly);
    s << width << height << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", QByteArray(16, '\0'));
    appendChunk(png, "IEND", QByteArray());
    return png;
}

QStringList setFolders()
{
    return QDir(MobileDataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}
} // namespace

class tst_PhoneSetEnds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestHome::setUp();
        // Every line the rows look for is written, however fast they follow.
        mBudget = PeerLogRate::limits();
        PeerLogRate::Limits roomy = mBudget;
        roomy.linesPerSender = 1000;
        roomy.maxLinesPerInterval = 10000;
        PeerLogRate::setLimits(roomy);
    }
    void cleanupTestCase() { PeerLogRate::setLimits(mBudget); }
    void cleanup()
    {
        MobileLink::setReservationCheck(nullptr);
        MobileLink::setWorkerStartCheck(nullptr);
    }

    void setEndsAsItWasHandled_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("end");
        // The line that tells the refusal, once; empty: the set is stored.
        QTest::addColumn<QString>("line");
        QTest::newRow("stored") << "stored" << int(PlainPhone::End::Closed) << QString();
        QTest::newRow("library full at its sets")
            << "library full" << int(PlainPhone::End::Reset) << "Mobile set refused, the library is full";
        QTest::newRow("a photo that is no picture")
            << "no picture" << int(PlainPhone::End::Reset) << "VISAGE refused, no picture";
        QTest::newRow("a photo over the pixels a phone takes")
            << "too many pixels" << int(PlainPhone::End::Reset) << "VISAGE refused, stated size QSize(8000, 7000)";
        QTest::newRow("no thread to store it")
            << "no thread" << int(PlainPhone::End::Reset) << "Mobile set refused, no thread to store it";
        QTest::newRow("a client name not usable")
            << "bad name" << int(PlainPhone::End::Reset) << "client name not usable as a folder name";
        QTest::newRow("no memory for the set's bytes")
            << "no memory, bytes" << int(PlainPhone::End::Reset) << "could not be reserved";
        QTest::newRow("no memory for its photos")
            << "no memory, photos" << int(PlainPhone::End::Reset) << "Mobile set refused, no memory for its photos";
        QTest::newRow("no memory for a photo's pixels")
            << "no memory, pixels" << int(PlainPhone::End::Reset) << "VISAGE refused, no memory to decode";
    }

    void setEndsAsItWasHandled()
    {
        QFETCH(QString, cause);
        QFETCH(int, end);
        QFETCH(QString, line);
        const quint16 port = FakeMobileApp::useLoopbackPort();
        QVERIFY(port);
        QDir(MobileDataDir()).removeRecursively();

        QByteArray photo = testPhoto();
        QString client = QStringLiteral("Phone");
        MobileLink::LibraryLimits limits;
        limits.minFreeBytes = 0;
        if (cause == QLatin1String("library full"))
            limits.maxSets = 0;
        else if (cause == QLatin1String("no picture"))
            photo = "no picture at all";
        else if (cause == QLatin1String("too many pixels"))
            photo = pngStating(8000, 7000);
        else if (cause == QLatin1String("bad name"))
            client = QStringLiteral("..");
        else if (cause == QLatin1String("no thread"))
            MobileLink::setWorkerStartCheck([] { return false; });
        else if (cause == QLatin1String("no memory, bytes"))
            photo.append(QByteArray(2 * 1024 * 1024, '\0'));
        else if (cause == QLatin1String("no memory, pixels"))
            photo = testPhoto(Qt::blue, QSize(4000, 3000));
        const QByteArray set = FakeMobileApp::transfer(client, { { "VISAGE", photo } });
        // The system's answers: no block of a megabyte (the set's bytes);
        // none of the photos' size alone (cut from the set); none of 16 MiB
        // (a photo's pixels).
        if (cause == QLatin1String("no memory, bytes"))
            MobileLink::setReservationCheck([](qint64 bytes) { return bytes < 1024 * 1024; });
        else if (cause == QLatin1String("no memory, photos"))
            MobileLink::setReservationCheck([size = photo.size()](qint64 bytes) { return bytes != size; });
        else if (cause == QLatin1String("no memory, pixels"))
            MobileLink::setReservationCheck([](qint64 bytes) { return bytes < 16 * 1024 * 1024; });

        LogCapture log;
        MobileLinkThread link;
        QVERIFY(link.hasOwnThread());
        link.call([&link, limits] { link.server()->setLibraryLimits(limits); });
        QVERIFY(link.start(QStringLiteral("Cabinet")));

        // Each phone from an address of its own: every row's lines are
        // within its sender's share of the log.
        static quint32 host = 0;
        const quint32 base = QHostAddress(QStringLiteral("127.0.4.1")).toIPv4Address();
        PlainPhone phone(quint16(port + 1), QHostAddress(base + host++));
        QVERIFY(phone.isConnected());
        // A set refused, the desktop may end the connection before the
        // phone has sent it all or closed its sending side.
        QVERIFY(phone.send(set) || !line.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(phone.end() != PlainPhone::End::StillOpen, 60000);
        QVERIFY2(phone.end() == PlainPhone::End(end),
            qPrintable(QStringLiteral("%1, %2 expected\n%3")
                           .arg(QLatin1String(endName(phone.end())), QLatin1String(endName(PlainPhone::End(end))),
                               log.messages().join(QLatin1Char('\n')))));
        QCOMPARE(setFolders().size(), line.isEmpty() ? 1 : 0);
        if (!line.isEmpty()) {
            QTRY_VERIFY2_WITH_TIMEOUT(log.count(line) == 1, qPrintable(log.messages().join(QLatin1Char('\n'))), 10000);
            // Refused in its own line, with no other for want of memory.
            QCOMPARE(log.count(QStringLiteral("No memory in")), 0);
        }

        // The program goes on: the next phone's set is stored, and its
        // connection ends as after a set stored.
        MobileLink::setReservationCheck(nullptr);
        MobileLink::setWorkerStartCheck(nullptr);
        limits.maxSets = 50;
        link.call([&link, limits] { link.server()->setLibraryLimits(limits); });
        PlainPhone next(quint16(port + 1), QHostAddress(base + host++));
        QVERIFY(next.isConnected());
        QVERIFY(next.send(FakeMobileApp::transfer(QStringLiteral("Next"), { { "VISAGE", testPhoto() } })));
        QTRY_VERIFY_WITH_TIMEOUT(next.end() != PlainPhone::End::StillOpen, 60000);
        QCOMPARE(next.end(), PlainPhone::End::Closed);
        QVERIFY(link.stop());
    }

private:
    PeerLogRate::Limits mBudget;
};

QTEST_GUILESS_MAIN(tst_PhoneSetEnds)
#include "tst_phonesetends.moc"
