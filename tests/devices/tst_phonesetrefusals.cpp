// A phone's set of which no photo goes into the library is refused in one
// line that says what was refused and why (the peer's names and fields as
// bounded excerpts), never with a count of photos stored; a set of which
// some photos are stored tells its count and what was dropped. The line
// refusing a set goes through the phone's share of the log like every
// other refusal of a set: owed to it even when its other lines are not.
#include "core/logtext.h"
#include "core/peerlograte.h"
#include "devices/mobileappserver.h"
#include "devices/mobilelinkthread.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/logcapture.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"

#include <QDir>
#include <QtTest>

namespace
{
QStringList setFolders()
{
    return QDir(MobileDataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The bytes of a transfer whose header is written as given, then the photos.
QByteArray transferWithHeader(const QByteArray& pairs, const QByteArray& photos)
{
    return QByteArray(MobileLink::HeaderPrefix) + ";Phone;" + pairs + ";;;" + photos;
}
} // namespace

class tst_PhoneSetRefusals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestHome::setUp();
        mBudget = PeerLogRate::limits();
    }
    void init()
    {
        // Every line the rows look for is written, however fast they follow.
        PeerLogRate::Limits roomy = mBudget;
        roomy.linesPerSender = 1000;
        roomy.maxLinesPerInterval = 10000;
        PeerLogRate::setLimits(roomy);
    }
    void cleanup()
    {
        MobileLink::setReservationCheck(nullptr);
        PeerLogRate::setLimits(mBudget);
    }

    void setLineSaysWhatWasRefused_data()
    {
        const QByteArray photo = testPhoto();
        const QByteArray n = QByteArray::number(photo.size());
        const QByteArray junk = "no picture at all";
        const QByteArray nj = QByteArray::number(junk.size());
        QTest::addColumn<QByteArray>("transfer");
        QTest::addColumn<bool>("stored");
        // Every text the set's lines must hold.
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("first size not a number")
            << transferWithHeader("VISAGE;abc", photo) << false
            << QStringList { "Mobile transfer refused: Invalid file size: the size of view VISAGE is not a number: "
                             "abc, no view before it" };
        QTest::newRow("first size a number and a letter")
            << transferWithHeader("VISAGE;" + n + "x;GROSPLAN;" + n, photo + photo) << false
            << QStringList { "the size of view VISAGE is not a number: " + n + "x, no view before it" };
        QTest::newRow("first size empty") << transferWithHeader("VISAGE;;GROSPLAN;" + n, photo) << false
                                          << QStringList { "the size of view VISAGE is not a number: , no view" };
        QTest::newRow("first size with a line break, long")
            << transferWithHeader("GROSPLAN;1\n2" + QByteArray(300, '7') + "x", photo) << false
            << QStringList { "the size of view GROSPLAN is not a number: 1\\n2777", "no view before it" };
        QTest::newRow("second size not a number: the first stored")
            << transferWithHeader("VISAGE;" + n + ";GROSPLAN;2x", photo + "ab") << true
            << QStringList { "the size of view GROSPLAN is not a number: 2x, it and the views after it dropped",
                   "1 of 1 photos stored" };
        QTest::newRow("its one photo no picture")
            << transferWithHeader("VISAGE;" + nj, junk) << false
            << QStringList { " refused: VISAGE refused, no picture" };
        QTest::newRow("its two photos no picture")
            << transferWithHeader("VISAGE;" + nj + ";ECARTEUR;" + nj, junk + junk) << false
            << QStringList { " refused: VISAGE refused, no picture; ECARTEUR refused, no picture" };
        QTest::newRow("one photo no picture, the other stored")
            << transferWithHeader("VISAGE;" + nj + ";ECARTEUR;" + n, junk + photo) << true
            << QStringList { "1 of 2 photos stored", "VISAGE refused, no picture" };
        QTest::newRow("no memory for its photo's pixels")
            << transferWithHeader("ECARTEUR2;" + QByteArray::number(testPhoto(Qt::blue, QSize(4000, 3000)).size()),
                   testPhoto(Qt::blue, QSize(4000, 3000)))
            << false << QStringList { " refused: ECARTEUR2 refused, no memory to decode its QSize(4000, 3000)" };
    }

    void setLineSaysWhatWasRefused()
    {
        QFETCH(QByteArray, transfer);
        QFETCH(bool, stored);
        QFETCH(QStringList, lines);
        const quint16 port = FakeMobileApp::useLoopbackPort();
        QVERIFY(port);
        QDir(MobileDataDir()).removeRecursively();
        // The system gives no block of 16 MiB (a large photo's pixels).
        MobileLink::setReservationCheck([](qint64 bytes) { return bytes < 16 * 1024 * 1024; });

        LogCapture log;
        MobileLinkThread link;
        QVERIFY(link.hasOwnThread());
        MobileLink::LibraryLimits limits;
        limits.minFreeBytes = 0;
        link.call([&link, limits] { link.server()->setLibraryLimits(limits); });
        QVERIFY(link.start(QStringLiteral("Cabinet")));
        static quint32 host = 0;
        PlainPhone phone(
            quint16(port + 1), QHostAddress(QHostAddress(QStringLiteral("127.0.5.1")).toIPv4Address() + host++));
        QVERIFY(phone.isConnected());
        QVERIFY(phone.send(transfer) || !stored);
        QTRY_VERIFY_WITH_TIMEOUT(phone.end() != PlainPhone::End::StillOpen, 60000);
        const auto all = [&log] { return log.messages().join(QLatin1Char('\n')); };
        QVERIFY2(phone.end() == (stored ? PlainPhone::End::Closed : PlainPhone::End::Reset), qPrintable(all()));
        QCOMPARE(setFolders().size(), stored ? 1 : 0);
        for (const QString& line : lines)
            QTRY_VERIFY2_WITH_TIMEOUT(log.count(line) == 1, qPrintable(line + QStringLiteral("\n") + all()), 10000);
        QVERIFY(link.stop());
        if (!stored) {
            // Told as refused, in one line: no count of photos stored.
            QVERIFY2(!log.contains(QStringLiteral("photos stored")), qPrintable(all()));
            QVERIFY2(log.count(QStringLiteral("refused")) == 1, qPrintable(all()));
        }
        // The peer's fields are excerpts: no line longer than a few of them.
        for (const QString& message : log.messages())
            QVERIFY2(message.size() < 4 * MaxLoggedPeerChars + MaxLoggedTextChars, qPrintable(message));
    }

    // A set handed over with no photo at all is refused as such.
    void aSetOfNoPhotoIsRefused()
    {
        QDir(MobileDataDir()).removeRecursively();
        LogCapture log;
        MobileAppServer server;
        server.receiveViewsFromMobileClient(QStringLiteral("Phone"), {});
        QVERIFY(server.waitForStored(60000));
        QCOMPARE(setFolders().size(), 0);
        QVERIFY2(log.count(QStringLiteral(" refused: it holds no photo")) == 1,
            qPrintable(log.messages().join(QLatin1Char('\n'))));
        QVERIFY(!log.contains(QStringLiteral("photos stored")));
    }

    // A phone over its share of the log: its transfer's own lines are not
    // written, the line refusing its set is, once, where the set is cut as
    // where it is stored.
    void theRefusalIsOwedToAPhoneOverItsShare_data()
    {
        const QByteArray junk = "no picture at all";
        QTest::addColumn<QByteArray>("transfer");
        QTest::addColumn<QString>("line");
        QTest::newRow("first size not a number")
            << transferWithHeader("VISAGE;abc", testPhoto()) << "the size of view VISAGE is not a number: abc";
        QTest::newRow("its photo no picture")
            << transferWithHeader("VISAGE;" + QByteArray::number(junk.size()), junk)
            << " refused: VISAGE refused, no picture";
    }

    void theRefusalIsOwedToAPhoneOverItsShare()
    {
        QFETCH(QByteArray, transfer);
        QFETCH(QString, line);
        const quint16 port = FakeMobileApp::useLoopbackPort();
        QVERIFY(port);
        QDir(MobileDataDir()).removeRecursively();
        // One line for each phone: less than a transfer's two.
        PeerLogRate::Limits tight = mBudget;
        tight.linesPerSender = 1;
        PeerLogRate::setLimits(tight);

        LogCapture log;
        MobileLinkThread link;
        QVERIFY(link.hasOwnThread());
        QVERIFY(link.start(QStringLiteral("Cabinet")));
        static quint32 host = 0;
        PlainPhone phone(
            quint16(port + 1), QHostAddress(QHostAddress(QStringLiteral("127.0.6.1")).toIPv4Address() + host++));
        QVERIFY(phone.isConnected());
        phone.send(transfer);
        QTRY_VERIFY_WITH_TIMEOUT(phone.end() != PlainPhone::End::StillOpen, 60000);
        QCOMPARE(phone.end(), PlainPhone::End::Reset);
        QTRY_VERIFY2_WITH_TIMEOUT(
            log.count(line) == 1, qPrintable(line + QStringLiteral("\n") + log.messages().join(QLatin1Char('\n'))), 10000);
        QVERIFY(link.stop());
        QVERIFY(!log.contains(QStringLiteral("Client name is")));
        QVERIFY(!log.contains(QStringLiteral("photos stored")));
    }

private:
    PeerLogRate::Limits mBudget;
};

QTEST_GUILESS_MAIN(tst_PhoneSetRefusals)
#include "tst_phonesetrefusals.moc"
