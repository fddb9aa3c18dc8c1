// Uploads over a slow uplink, the object store behind a link that takes from
// this computer only what it carries: the road an upload works for beats on
// the bytes that actually left, not on those handed to the system at once,
// so a link that keeps moving is never taken for a silent cloud however
// slow it is; a link that carries nothing is told as the link's fault; and
// an upload given up is reset, so that nothing of it lands at the store
// after its caller withdrew it.
#include "cloudstorage/cloud_storage.h"
#include "core/constants.h"
#include "core/roadpulse.h"
#include "tests/support/objectstore.h"
#include "tests/support/slowrelay.h"
#include "tests/support/storagerig.h"
#include "tests/support/testhome.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace
{
QByteArray photoBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator { quint32(size) };
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// One upload on a pool thread, working for pulse's road.
QFuture<bool> putOn(
    const CloudStorageSettings& settings, const QString& name, const QByteArray& body, std::shared_ptr<KvRoadPulse> pulse)
{
    return QtConcurrent::run([settings, name, body, pulse] {
        const KvRoad::Scope scope(pulse);
        return cloud_storage(settings).putObject(name, body);
    });
}

// What the road saw while one upload went.
struct Watched {
    bool stored = false;
    qint64 longestSilenceMs = 0; // of the road, while the upload went
    qint64 mostAheadBytes = 0; // credited to the road beyond what the link passed
    qint64 tookMs = 0;
};
} // namespace

class tst_SlowUplink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void movingLinkIsNoSilence_data();
    void movingLinkIsNoSilence();
    void stillLinkIsTheLinks();
    void takenWholeThenSilentIsSilence();
    void givenUpLeavesNothing();
    void everyUploadGoesByTheBytesThatLeft();

private:
    Watched upload(SlowRelay& relay, const QString& name, const QByteArray& body,
        const std::shared_ptr<KvRoadPulse>& pulse);
    CloudStorageSettings through(const SlowRelay& relay) const
    {
        CloudStorageSettings s = m_rig.settings();
        s.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(relay.port());
        return s;
    }

    StorageRig m_rig;
};

void tst_SlowUplink::initTestCase()
{
    QVERIFY(!TestHome::setUp().isEmpty());
    QVERIFY(m_rig.start());
}

Watched tst_SlowUplink::upload(
    SlowRelay& relay, const QString& name, const QByteArray& body, const std::shared_ptr<KvRoadPulse>& pulse)
{
    Watched watched;
    const qint64 passedBefore = relay.bytesSent();
    QElapsedTimer clock;
    clock.start();
    QFuture<bool> put = putOn(through(relay), name, body, pulse);
    while (!put.isFinished()) {
        watched.longestSilenceMs = qMax(watched.longestSilenceMs, pulse->silentForMs());
        watched.mostAheadBytes
            = qMax(watched.mostAheadBytes, pulse->bytesMoved() - (relay.bytesSent() - passedBefore));
        QTest::qWait(20);
    }
    watched.stored = put.result();
    watched.tookMs = clock.elapsed();
    return watched;
}

void tst_SlowUplink::movingLinkIsNoSilence_data()
{
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("proxyBuffer"); // 0: the link pushes back from its first byte
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inBursts"); // the proxy takes more only once it passed all it took
    QTest::newRow("8 KiB/s") << qint64(8 * 1024) << 96 * 1024 << qint64(0) << QStringLiteral("31_ct2") << false;
    QTest::newRow("300 B/s") << qint64(300) << 3000 << qint64(0) << QStringLiteral("31_ct1") << false;
    // A relay that answers for the link takes the picture's first 288 KiB
    // at once and holds them: the store answers 9 s after the last byte
    // left this computer.
    QTest::newRow("32 KiB/s behind a proxy's buffer")
        << qint64(32 * 1024) << 384 * 1024 << qint64(288 * 1024) << QStringLiteral("31_ct3") << false;
    // The whole picture taken at once: nothing tells the link's pace.
    QTest::newRow("8 KiB/s, all taken by a proxy")
        << qint64(8 * 1024) << 80 * 1024 << qint64(256 * 1024) << QStringLiteral("31_ct4") << false;
    // A relay that takes 112 KiB at a time: this computer's queue moves in
    // bursts 7 s apart, the link moving all along.
    QTest::newRow("16 KiB/s, taken 112 KiB at a time")
        << qint64(16 * 1024) << 224 * 1024 << qint64(112 * 1024) << QStringLiteral("31_ct5") << true;
}

void tst_SlowUplink::movingLinkIsNoSilence()
{
    QFETCH(qint64, rate);
    QFETCH(int, size);
    QFETCH(qint64, proxyBuffer);
    QFETCH(bool, inBursts);
    SlowRelay relay(m_rig.store.port(),
        inBursts              ? SlowRelay::Shape::bursts(rate, proxyBuffer)
            : proxyBuffer > 0 ? SlowRelay::Shape::proxied(rate, proxyBuffer)
                              : SlowRelay::Shape::uplink(rate));
    const QByteArray body = photoBytes(size);
    auto pulse = std::make_shared<KvRoadPulse>();
    QFETCH(QString, name);
    const Watched watched = upload(relay, name, body, pulse);
    qDebug() << "upload of" << size << "bytes at" << rate << "B/s took" << watched.tookMs << "ms, longest silence"
             << watched.longestSilenceMs << "ms, credited ahead of the link" << watched.mostAheadBytes << "bytes";
    QVERIFY(watched.stored);
    QCOMPARE(m_rig.store.server()->object(BuildLabel, name), body);
    QCOMPARE(pulse->bytesMoved(), qint64(size));
    QVERIFY(!pulse->onLink());
    // The link kept moving: the road heard of it all along. What the
    // system took at once counts only as it leaves (a few blocks of the
    // link's own buffers ahead at most, or what a proxy took).
    QVERIFY2(watched.longestSilenceMs < 6000, qPrintable(QString::number(watched.longestSilenceMs)));
    QVERIFY2(watched.mostAheadBytes <= 16 * 1024 + proxyBuffer, qPrintable(QString::number(watched.mostAheadBytes)));
}

void tst_SlowUplink::stillLinkIsTheLinks()
{
    // A link that carries nothing: the road is told it waits on the link.
    SlowRelay::Shape still = SlowRelay::Shape::uplink(1024);
    still.held = true;
    SlowRelay relay(m_rig.store.port(), still);
    auto pulse = std::make_shared<KvRoadPulse>();
    QFuture<bool> put = putOn(through(relay), QStringLiteral("32_pd"), photoBytes(256 * 1024), pulse);
    // The upload ends with the test, whatever happens.
    const auto giveUp = qScopeGuard([pulse, put]() mutable {
        pulse->requestStop();
        put.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(pulse->onLink(), 10000);
    // What the link's own buffers took at first is gone; then nothing moves.
    QTest::qWait(1000);
    const qint64 movedBefore = pulse->bytesMoved();
    QTest::qWait(1500);
    QVERIFY(pulse->onLink());
    QVERIFY2(pulse->bytesMoved() == movedBefore, qPrintable(QString::number(pulse->bytesMoved())));
    QVERIFY(pulse->silentForMs() >= 1000);
    pulse->requestStop();
    QTRY_VERIFY_WITH_TIMEOUT(put.isFinished(), 10000);
    QVERIFY(!put.result());
    QVERIFY(!pulse->onLink());
}

void tst_SlowUplink::takenWholeThenSilentIsSilence()
{
    // A store (or a relay) that takes the whole picture at once and never
    // answers: the road hears nothing once the picture could have crossed
    // at the slowest pace a link keeps.
    SlowRelay::Shape silent = SlowRelay::Shape::proxied(8 * 1024, 256 * 1024);
    silent.held = true;
    SlowRelay relay(m_rig.store.port(), silent);
    auto pulse = std::make_shared<KvRoadPulse>();
    const int size = 16 * 1024;
    QFuture<bool> put = putOn(through(relay), QStringLiteral("34_pd"), photoBytes(size), pulse);
    const auto giveUp = qScopeGuard([pulse, put]() mutable {
        pulse->requestStop();
        put.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(pulse->bytesMoved() == size, 10000);
    QVERIFY(!pulse->onLink());
    const qint64 crossingMs = qint64(size) * 1000 / KvRoadPulse::SlowestLinkBytesPerSecond;
    QTRY_VERIFY_WITH_TIMEOUT(pulse->silentForMs() >= 1000, crossingMs + 10000);
    QVERIFY(!put.isFinished());
    pulse->requestStop();
    QTRY_VERIFY_WITH_TIMEOUT(put.isFinished(), 10000);
    QVERIFY(!put.result());
}

void tst_SlowUplink::givenUpLeavesNothing()
{
    // Given up with most of the picture handed to the system: once the link
    // carries again, nothing of it reaches the store.
    SlowRelay relay(m_rig.store.port(), SlowRelay::Shape::uplink(64 * 1024));
    auto pulse = std::make_shared<KvRoadPulse>();
    const QString name = QStringLiteral("33_pd");
    QFuture<bool> put = putOn(through(relay), name, photoBytes(192 * 1024), pulse);
    const auto giveUp = qScopeGuard([pulse, put]() mutable {
        pulse->requestStop();
        put.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(relay.bytesSent() > 32 * 1024, 20000);
    SlowRelay::Shape still = SlowRelay::Shape::uplink(64 * 1024);
    still.held = true;
    relay.setShape(still);
    pulse->requestStop();
    QTRY_VERIFY_WITH_TIMEOUT(put.isFinished(), 10000);
    QVERIFY(!put.result());
    // The withdraw's delete comes now, after the upload ended (the store
    // reached by another road: this link still carries nothing).
    cloud_storage(m_rig.settings()).deleteObject(name);
    relay.setShape(SlowRelay::Shape::uplink(1024 * 1024));
    QTest::qWait(1500);
    QVERIFY(!m_rig.store.server()->contains(BuildLabel, name));
}

// The program's sources (tests and benches aside): no upload of its own
// (a network manager's put, post or custom request with a body, its upload
// progress, bytes credited unseen) but the one whose pulse is the bytes that
// actually left (cloudstorage/socket_upload.cpp).
void tst_SlowUplink::everyUploadGoesByTheBytesThatLeft()
{
    const QString root = qEnvironmentVariable("KV_SOURCE_DIR");
    QVERIFY2(!root.isEmpty() && QFile::exists(root + QStringLiteral("/cloudstorage/socket_upload.cpp")),
        qPrintable(root));
    const QRegularExpression upload(QStringLiteral(
        R"((\.|->)\s*(put|post|sendCustomRequest)\s*\(|uploadProgress|KvRoad::inFlight\s*\()"));
    QStringList found;
    int files = 0;
    QDirIterator it(root, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (relative.startsWith(QLatin1String("tests/")) || relative.startsWith(QLatin1String("bench/"))
            || relative.startsWith(QLatin1String("build")) || relative.startsWith(QLatin1Char('.'))
            || relative == QLatin1String("cloudstorage/socket_upload.cpp"))
            continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QString code = lines.at(i).section(QStringLiteral("//"), 0, 0);
            if (upload.match(code).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(lines.at(i).trimmed());
        }
    }
    QVERIFY(files > 100);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_SlowUplink)
#include "tst_slowuplink.moc"
